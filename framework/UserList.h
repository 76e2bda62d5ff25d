#pragma once

#include <vector>

#include "Gc_Game_User.h"

// The user list logic shared by the ruler, client and server bases.
namespace KELM::detail {

// Replaces the list with count copies of users (none when count is 0).
void ReplaceUsers(std::vector<Gc_Game_User>& list, const Gc_Game_User* users, unsigned int count);

// Replaces the list and blanks the entries that describe no user; false when the list did not
// take exactly count entries.
bool UpdateUsers(std::vector<Gc_Game_User>& list, const Gc_Game_User* users, unsigned int count);

}  // namespace KELM::detail
