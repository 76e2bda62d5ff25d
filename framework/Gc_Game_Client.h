#pragma once

#include <cstdint>
#include <vector>

#include "Gc_Game_Ruler.h"
#include "Gc_Game_Step.h"
#include "Gc_Game_StepResult.h"
#include "Gc_Game_User.h"
#include "KELMExport.h"

// Host base of the client logic: the user list, the active user and the client slots.
class KELM_API Gc_Game_Client {
public:
    std::int32_t m_nUserCount;
    std::vector<Gc_Game_User> m_Users;
    std::int32_t m_nActiveUser;  // set by the host, -1 none; nothing in the module reads it

    Gc_Game_Client();
    Gc_Game_Client(const Gc_Game_Client& other);
    Gc_Game_Client& operator=(const Gc_Game_Client& other);

    /* 0 */ virtual ~Gc_Game_Client();
    /* 1 */ virtual bool SetUserInfos(unsigned int count, const Gc_Game_User* const users);
    /* 2 */ virtual bool UpdateUserInfos(unsigned int count, const Gc_Game_User* users);
    /* 3 */ virtual bool BeginGame(const Gc_Game_Ruler& ruler) = 0;
    /* 4 */ virtual int CheckStep(int user, const Gc_Game_Step& step) const = 0;
    /* 5 */ virtual Gc_Game_StepResult Step(int user, const unsigned char* data, unsigned int len) = 0;
    /* 6 */ virtual void EndGame() = 0;
    /* 7 */ virtual bool RestoreGame(unsigned char* data, unsigned int len, int) = 0;
    /* 8 */ virtual bool IsUserOnStep(int user) const = 0;
    /* 9 */ virtual bool SetGameStatus(const unsigned char* data, unsigned int len) = 0;
    /* 10 */ virtual bool SetActiveUser(int user);
    /* 11 */ virtual int GetActiveUser();
    /* 12 */ virtual bool Retract(unsigned int) = 0;
};
