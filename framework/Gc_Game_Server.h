#pragma once

#include <cstdint>
#include <vector>

#include "Gc_Game_Ruler.h"
#include "Gc_Game_Score.h"
#include "Gc_Game_StepResult.h"
#include "Gc_Game_User.h"
#include "KELMExport.h"

// Host base of the server game object: the user list and the server slots. The slots keep the
// host's order. The reserved slots belong to the host's interface: the game only answers their
// fixed values and reads none of their arguments.
class KELM_API Gc_Game_Server {
public:
    std::int32_t m_nUserCount;          // as last given to SetUserInfos, negative counts included
    std::vector<Gc_Game_User> m_Users;  // copies of the host's records, in its order

    // No users; copies hold lists of their own.
    Gc_Game_Server();
    Gc_Game_Server(const Gc_Game_Server& other);
    Gc_Game_Server& operator=(const Gc_Game_Server& other);

    // Releases the user list.
    /* 0 */ virtual ~Gc_Game_Server();
    // Replaces the list with copies of the count records at users (none for a count of 0 or below)
    // and stores count; always true.
    /* 1 */ virtual bool SetUserInfos(int count, const Gc_Game_User* users);
    // Replaces the list, blanking each entry with an empty name or the user id -1, and leaves the
    // count; false when the list did not take exactly count entries.
    /* 2 */ virtual bool UpdateUserInfos(unsigned int count, const Gc_Game_User* users);
    // Reserved: answers -1.
    /* 3 */ virtual int Reserved3(int ignored1, int ignored2, int ignored3);
    // Reserved: answers true.
    /* 4 */ virtual bool Reserved4(int ignored);
    // Reserved: answers false.
    /* 5 */ virtual bool Reserved5(int ignored);
    // Opens a new game at the table with these rule settings; ignored is the host's.
    /* 6 */ virtual bool BeginGame(const Gc_Game_Ruler& ruler, int ignored) = 0;
    // Judges and applies one step that user sent, length bytes at data.
    /* 7 */ virtual Gc_Game_StepResult Step(int user, const unsigned char* data, unsigned int length) = 0;
    // Reserved.
    /* 8 */ virtual bool Reserved8(int ignored) = 0;
    // Writes the settlement of a game that ended in play into count records.
    /* 9 */ virtual bool SettleGame(Gc_Game_Score* records, int count) = 0;
    // Writes the settlement of a game that user left while it ran into count records.
    /* 10 */ virtual int SettleEscape(Gc_Game_Score* records, int count, int user) = 0;
    // Closes the game; the host calls it after the settlement.
    /* 11 */ virtual void EndGame() = 0;
    // The status package for user, who joins late, into buffer (size bytes of room); keepClock
    // false lets the clock forgive the user on move the time away; ignored1 and ignored2 are the
    // host's.
    /* 12 */ virtual int GetGameStatus(int user, unsigned char* buffer, unsigned int size, bool keepClock,
                                       int ignored1, int ignored2) = 0;
    // Reserved.
    /* 13 */ virtual int Reserved13(int ignored1, int ignored2) = 0;
    // Reserved.
    /* 14 */ virtual bool Reserved14(int ignored1, int ignored2) = 0;
    // Whether user's step is the one expected.
    /* 15 */ virtual bool IsUserOnStep(int user) = 0;
    // The step to relay to every client, into buffer (size bytes of room); the ints are the host's.
    /* 16 */ virtual int GetLastStep(int ignored1, unsigned char* buffer, int size, int ignored2,
                                     int ignored3) = 0;
    // Reserved.
    /* 17 */ virtual int Reserved17(int ignored1, int ignored2, int ignored3, int ignored4, int ignored5) = 0;
};
