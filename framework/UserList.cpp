/*
 * Fills a user list from a caller's array, either as it stands or with the unusable entries
 * blanked afterwards.
 */
#include "UserList.h"

namespace KELM::detail {

void ReplaceUsers(std::vector<Gc_Game_User>& list, const Gc_Game_User* users, unsigned int count) {
    // Frees the old storage before copying, so users must not point into list.
    std::vector<Gc_Game_User>().swap(list);
    if (count == 0 || users == nullptr)
        return;
    list.assign(users, users + count);
}

bool UpdateUsers(std::vector<Gc_Game_User>& list, const Gc_Game_User* users, unsigned int count) {
    ReplaceUsers(list, users, count);
    // Null users with a count above 0 end here, the list already emptied; count 0 passes.
    if (list.size() != count)
        return false;
    for (Gc_Game_User& user : list) {
        // Blanked in place, not erased, so the other users keep their indices.
        if (user.szName[0] == 0 || user.nUserId == -1)
            user = Gc_Game_User{};
    }
    return true;
}

}  // namespace KELM::detail
