#pragma once

#include <ctime>

#include "../board/KELMStep.h"
#include "../framework/Gc_Game_Server.h"
#include "../framework/KELMExport.h"
#include "../game/KELMGame.h"

namespace KELM {

// The table's authority: colours, stake, negotiation, the start package, the clock, the step to
// relay, the status package for late joiners and the settlement. Made by CreateGameServerObject.
// An object is used by one thread at a time; tables on other threads may run at once, since the
// layout choice and the generator it shares take a process-wide lock. No operation reads outside
// the bytes it is given or writes outside the buffer and records it is given, for any argument.
class KELM_API KELMServer : public Gc_Game_Server {
public:
    KELMGame m_Game;
    KELMStep m_LastStep;  // the step to relay, or the start package
    int m_nClockTime;     // wall-clock seconds the user on move is charged from
    int m_nCurRedBet;     // the colours' bets in the running game, from its layout
    int m_nCurBlackBet;
    int m_nStakeRate;           // 1, 2, 4, 10, 20 or 100 (STAKE_ROWS)
    int m_nAgreedTotalTime;     // terms of the last game that started; DEFAULT_TOTAL_TIME before
    int m_nAgreedStepTime;      // and DEFAULT_STEP_TIME
    unsigned char m_nLastMode;  // mode of the last game that started

    // No users, no game begun (turn -1), no step to relay, the default terms.
    KELMServer();

    // The slots of Gc_Game_Server that the server fills, in slot order; 2 to 5 are the base's.
    /* 0 */ ~KELMServer() override;
    // Replaces the user list as the base does; always true.
    /* 1 */ bool SetUserInfos(int count, const Gc_Game_User* users) override;
    // Opens the table's next game in the settings phase: the first game draws the colours (red,
    // who moves first, proposes first), later ones swap them and start from the last agreed mode
    // and times; the stake rate comes from the smaller stake basis of the two users. false,
    // nothing changed, for a ruler that is not a KELMRuler or fewer than two listed users.
    /* 6 */ bool BeginGame(const Gc_Game_Ruler& ruler, int ignored) override;
    // Charges the clock of the user on move when user is that user, judges the bytes in place and
    // applies them: GSR_CONTINUE, GSR_GAMEOVER, or GSR_INVALID, nothing changed but that charge,
    // for bytes that hold no step, a start step, a step the game refuses, the requester accepting
    // its own request, and every step after GSR_GAMEOVER until EndGame or BeginGame. An accepted
    // step becomes the step to relay; the proposal that completes the settings makes the start
    // package from a freshly chosen layout, which is relayed instead. A move allocates nothing.
    /* 7 */ Gc_Game_StepResult Step(int user, const unsigned char* data, unsigned int length) override;
    // Reserved: true.
    /* 8 */ bool Reserved8(int ignored) override;
    // Writes two records for a game that ended in play: a game for each, a win and the winner's
    // bet times the stake rate for the winner, a loss and that much off for the other; a draw moves
    // the difference of the bets. Records all 0 when no game was played; false, nothing written,
    // unless count is 2.
    /* 9 */ bool SettleGame(Gc_Game_Score* records, int count) override;
    // Writes two records for a game that user left: all 0, and with exactly two records and a game
    // in play an escape for the leaver, who pays ESCAPE_PENALTY times the other's bet times the
    // stake rate. 0; -1, nothing written, for a user outside 0 and 1 or fewer than two records.
    /* 10 */ int SettleEscape(Gc_Game_Score* records, int count, int user) override;
    // Closes the game (KELMGame::_EndGame); the step to relay, the bets, terms and stake rate stay
    // until replaced. Call it after the settlement, which reads the ended game.
    /* 11 */ void EndGame() override;
    // The status package of the game for a late joiner, StartPackageSize(moves) bytes: with buffer
    // null and size 0 its length; else written into buffer (size bytes of room), answering the
    // length, or -1, writing nothing, when it does not fit. With keepClock false, the user on move
    // of a game in play asking for it is charged at most STATUS_CHARGE_SECONDS for the time before
    // the call (one who reconnects pays not for the time away); with keepClock true, or for anyone
    // else, the clock stays. The ints are the host's.
    /* 12 */ int GetGameStatus(int user, unsigned char* buffer, unsigned int size, bool keepClock,
                               int ignored1, int ignored2) override;
    // Reserved: -1.
    /* 13 */ int Reserved13(int ignored1, int ignored2) override;
    // Reserved: false.
    /* 14 */ bool Reserved14(int ignored1, int ignored2) override;
    // Whether user is the one whose step is expected.
    /* 15 */ bool IsUserOnStep(int user) override;
    // With buffer null and size 0, the length of the step to relay (-1 before any); else copies it
    // into buffer (size bytes of room) and answers its length, or -1, writing nothing, when it does
    // not fit or buffer is null. The ints are the host's.
    /* 16 */ int GetLastStep(int ignored1, unsigned char* buffer, int size, int ignored2,
                             int ignored3) override;
    // Reserved: 0.
    /* 17 */ int Reserved17(int ignored1, int ignored2, int ignored3, int ignored4, int ignored5) override;

    // The wall clock of every server in the process (tests and tools drive it); null restores the
    // standard library's. Safe to call while tables run on other threads.
    using ClockFunction = std::time_t (*)(std::time_t*);
    static void SetClock(ClockFunction clock);

private:
    KELM_HIDDEN void ChargeClock();
    KELM_HIDDEN void MakeStartStep(KELMStep& step);
};

}  // namespace KELM
