// The host's base classes: what they do of their own, and their vtables' home.
#include "Gc_Game_Client.h"
#include "Gc_Game_Initer.h"
#include "Gc_Game_Item.h"
#include "Gc_Game_Ruler.h"
#include "Gc_Game_Server.h"
#include "Gc_Game_Step.h"
#include "UserList.h"

using KELM::detail::ReplaceUsers;
using KELM::detail::UpdateUsers;

Gc_Game_Ruler::Gc_Game_Ruler() : m_nUserCount(0) {}
Gc_Game_Ruler::Gc_Game_Ruler(const Gc_Game_Ruler& other) = default;
Gc_Game_Ruler& Gc_Game_Ruler::operator=(const Gc_Game_Ruler& other) = default;
Gc_Game_Ruler::~Gc_Game_Ruler() = default;

// The count is stored as given, apart from the list: null users with count 2 leave m_nUserCount at
// 2 and m_Users empty, and the answer is still true.
bool Gc_Game_Ruler::SetUserInfos(unsigned int count, const Gc_Game_User* const users) {
    m_nUserCount = static_cast<std::int32_t>(count);
    ReplaceUsers(m_Users, users, count);
    return true;
}

// -1 stands as the active user until SetActiveUser stores another value.
Gc_Game_Client::Gc_Game_Client() : m_nUserCount(0), m_nActiveUser(-1) {}
Gc_Game_Client::Gc_Game_Client(const Gc_Game_Client& other) = default;
Gc_Game_Client& Gc_Game_Client::operator=(const Gc_Game_Client& other) = default;
Gc_Game_Client::~Gc_Game_Client() = default;

bool Gc_Game_Client::SetUserInfos(unsigned int count, const Gc_Game_User* const users) {
    m_nUserCount = static_cast<std::int32_t>(count);
    ReplaceUsers(m_Users, users, count);
    return true;
}

// Replaces the list but leaves m_nUserCount as SetUserInfos last set it. Null users with a count
// above 0 empty the list and answer false.
bool Gc_Game_Client::UpdateUserInfos(unsigned int count, const Gc_Game_User* users) {
    return UpdateUsers(m_Users, users, count);
}

// Stores any value without holding it against the list or m_nUserCount.
bool Gc_Game_Client::SetActiveUser(int user) {
    m_nActiveUser = user;
    return true;
}

int Gc_Game_Client::GetActiveUser() {
    return m_nActiveUser;
}

Gc_Game_Server::Gc_Game_Server() : m_nUserCount(0) {}
Gc_Game_Server::Gc_Game_Server(const Gc_Game_Server& other) = default;
Gc_Game_Server& Gc_Game_Server::operator=(const Gc_Game_Server& other) = default;
Gc_Game_Server::~Gc_Game_Server() = default;

bool Gc_Game_Server::SetUserInfos(int count, const Gc_Game_User* users) {
    m_nUserCount = count;
    // count is signed here while ReplaceUsers takes it unsigned: -1 would turn into 4294967295
    // records to copy, so a count below 0 becomes 0 and just empties the list. m_nUserCount keeps
    // the negative value.
    ReplaceUsers(m_Users, users, count > 0 ? static_cast<unsigned int>(count) : 0u);
    return true;
}

bool Gc_Game_Server::UpdateUserInfos(unsigned int count, const Gc_Game_User* users) {
    return UpdateUsers(m_Users, users, count);
}

// This slot and the two after it ignore their arguments and give fixed answers, touching no state.
int Gc_Game_Server::Reserved3(int, int, int) {
    return -1;
}
bool Gc_Game_Server::Reserved4(int) {
    return true;
}
bool Gc_Game_Server::Reserved5(int) {
    return false;
}

Gc_Game_Initer::Gc_Game_Initer() : m_cReserved(0) {}
Gc_Game_Initer::Gc_Game_Initer(const Gc_Game_Initer& other) = default;
Gc_Game_Initer& Gc_Game_Initer::operator=(const Gc_Game_Initer& other) = default;
Gc_Game_Initer::~Gc_Game_Initer() = default;

Gc_Game_Item::~Gc_Game_Item() = default;
// The destructor is the step's one virtual function that is not pure, so its definition here is
// what places the vtable in this translation unit.
Gc_Game_Step::~Gc_Game_Step() = default;
