#pragma once

#include <cstdint>
#include <vector>

#include "Gc_Game_Ruler.h"
#include "Gc_Game_Step.h"
#include "Gc_Game_StepResult.h"
#include "Gc_Game_User.h"
#include "KELMExport.h"

// Host base of the client logic: the user list, the active user and the client slots. The slots
// keep the host's order; each runs on the caller's thread and touches this object alone.
class KELM_API Gc_Game_Client {
public:
    std::int32_t m_nUserCount;          // as last given to SetUserInfos
    std::vector<Gc_Game_User> m_Users;  // copies of the host's records, in its order
    std::int32_t m_nActiveUser;         // set by the host, -1 none; nothing in the module reads it

    // No users, no active user; copies hold lists of their own.
    Gc_Game_Client();
    Gc_Game_Client(const Gc_Game_Client& other);
    Gc_Game_Client& operator=(const Gc_Game_Client& other);

    // Releases the user list.
    /* 0 */ virtual ~Gc_Game_Client();
    // Replaces the list with copies of the count records at users and stores count; always true.
    /* 1 */ virtual bool SetUserInfos(unsigned int count, const Gc_Game_User* const users);
    // Replaces the list, blanking each entry with an empty name or the user id -1, and leaves the
    // count; false when the list did not take exactly count entries.
    /* 2 */ virtual bool UpdateUserInfos(unsigned int count, const Gc_Game_User* users);
    // Opens a new game with these rule settings.
    /* 3 */ virtual bool BeginGame(const Gc_Game_Ruler& ruler) = 0;
    // 0 when user may send step now, else why not; changes nothing.
    /* 4 */ virtual int CheckStep(int user, const Gc_Game_Step& step) const = 0;
    // Applies the step the server relayed, len bytes at data, as sent by user.
    /* 5 */ virtual Gc_Game_StepResult Step(int user, const unsigned char* data, unsigned int len) = 0;
    // Closes the game.
    /* 6 */ virtual void EndGame() = 0;
    // Loads the game from a status package of len bytes at data; ignored is the host's.
    /* 7 */ virtual bool RestoreGame(unsigned char* data, unsigned int len, int ignored) = 0;
    // Whether user's step is the one expected.
    /* 8 */ virtual bool IsUserOnStep(int user) const = 0;
    // Hands the client a status of the host's own, len bytes at data.
    /* 9 */ virtual bool SetGameStatus(const unsigned char* data, unsigned int len) = 0;
    // Stores user as the active user; always true.
    /* 10 */ virtual bool SetActiveUser(int user);
    // The active user, -1 none.
    /* 11 */ virtual int GetActiveUser();
    // The host's request to take back count steps.
    /* 12 */ virtual bool Retract(unsigned int count) = 0;
};
