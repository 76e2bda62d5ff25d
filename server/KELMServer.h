#pragma once

#include <ctime>

#include "../board/KELMStep.h"
#include "../framework/Gc_Game_Server.h"
#include "../framework/KELMExport.h"
#include "../game/KELMGame.h"

namespace KELM {

// The table's authority: colours, stake, negotiation, the start package, the clock, the step to
// relay, the status package for late joiners and the settlement.
class KELM_API KELMServer : public Gc_Game_Server {
public:
    KELMGame m_Game;
    KELMStep m_LastStep;  // the step to relay, or the start package
    int m_nClockTime;     // wall-clock seconds the user on move is charged from
    int m_nCurRedBet;
    int m_nCurBlackBet;
    int m_nStakeRate;        // 1, 2, 4, 10, 20 or 100
    int m_nAgreedTotalTime;  // terms of the last game that started
    int m_nAgreedStepTime;
    unsigned char m_nLastMode;

    KELMServer();
    ~KELMServer() override;

    bool SetUserInfos(int count, const Gc_Game_User* users) override;
    bool BeginGame(const Gc_Game_Ruler& ruler, int) override;
    Gc_Game_StepResult Step(int user, const unsigned char* data, unsigned int length) override;
    bool Reserved8(int) override;
    bool SettleGame(Gc_Game_Score* records, int count) override;
    int SettleEscape(Gc_Game_Score* records, int count, int user) override;
    void EndGame() override;
    int GetGameStatus(int user, unsigned char* buffer, unsigned int size, bool flag, int, int) override;
    int Reserved13(int, int) override;
    bool Reserved14(int, int) override;
    bool IsUserOnStep(int user) override;
    int GetLastStep(int, unsigned char* buffer, int size, int, int) override;
    int Reserved17(int, int, int, int, int) override;

    // The wall clock of every server in the process; null restores the standard library's.
    using ClockFunction = std::time_t (*)(std::time_t*);
    static void SetClock(ClockFunction clock);

private:
    KELM_HIDDEN void ChargeClock();
    KELM_HIDDEN void MakeStartStep(KELMStep& step);
};

}  // namespace KELM
