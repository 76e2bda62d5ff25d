#pragma once

#include <cstdint>
#include <vector>

#include "Gc_Game_Ruler.h"
#include "Gc_Game_Score.h"
#include "Gc_Game_StepResult.h"
#include "Gc_Game_User.h"
#include "KELMExport.h"

// Host base of the server game object: the user list and the server slots. The reserved
// slots belong to the host's interface; the game only answers their fixed values.
class KELM_API Gc_Game_Server {
public:
    std::int32_t m_nUserCount;
    std::vector<Gc_Game_User> m_Users;

    Gc_Game_Server();
    Gc_Game_Server(const Gc_Game_Server& other);
    Gc_Game_Server& operator=(const Gc_Game_Server& other);

    /* 0 */ virtual ~Gc_Game_Server();
    /* 1 */ virtual bool SetUserInfos(int count, const Gc_Game_User* users);
    /* 2 */ virtual bool UpdateUserInfos(unsigned int count, const Gc_Game_User* users);
    /* 3 */ virtual int Reserved3(int, int, int);
    /* 4 */ virtual bool Reserved4(int);
    /* 5 */ virtual bool Reserved5(int);
    /* 6 */ virtual bool BeginGame(const Gc_Game_Ruler& ruler, int) = 0;
    /* 7 */ virtual Gc_Game_StepResult Step(int user, const unsigned char* data, unsigned int length) = 0;
    /* 8 */ virtual bool Reserved8(int) = 0;
    /* 9 */ virtual bool SettleGame(Gc_Game_Score* records, int count) = 0;
    /* 10 */ virtual int SettleEscape(Gc_Game_Score* records, int count, int user) = 0;
    /* 11 */ virtual void EndGame() = 0;
    /* 12 */ virtual int GetGameStatus(int user, unsigned char* buffer, unsigned int size, bool flag, int,
                                       int) = 0;
    /* 13 */ virtual int Reserved13(int, int) = 0;
    /* 14 */ virtual bool Reserved14(int, int) = 0;
    /* 15 */ virtual bool IsUserOnStep(int user) = 0;
    /* 16 */ virtual int GetLastStep(int, unsigned char* buffer, int size, int, int) = 0;
    /* 17 */ virtual int Reserved17(int, int, int, int, int) = 0;
};
