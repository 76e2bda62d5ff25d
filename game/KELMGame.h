#pragma once

#include <cstdint>
#include <vector>

#include "../board/KELMStep.h"
#include "../board/StepFormats.h"
#include "../framework/Gc_Game_StepResult.h"
#include "../framework/KELMExport.h"
#include "KELMRuler.h"

namespace KELM {

// One table's whole game. The owners read and write the fields directly, so all are public and
// stay in this order.
class KELM_API KELMGame {
public:
    signed char m_nTurn;                   // user whose step is expected, -1 nobody
    unsigned char m_bStarted;              // 0 while the settings are negotiated, 1 in play
    unsigned char m_nMode;                 // start-position mode 0..3
    unsigned char m_bNormal;               // 1 standard opening, 0 layout from the file
    unsigned char m_nRequest;              // pending request kind, 0 none
    signed char m_nRequester;              // who made the pending request, -1 none
    unsigned char m_nBlackUser;            // user playing black; the other plays red
    unsigned char m_nRequestLeft[2][2];    // [user][kind - 1]: take-backs and draw offers left
    std::int32_t m_nTotalTime[2];          // seconds of thinking time left
    std::int32_t m_nStepTime[2];           // seconds allowed per step
    char m_nCurMap[10][9];                 // the current board
    KELMRuler m_Ruler;                     // settings given to the latest _BeginGame
    std::int32_t m_nWinner;                // winning user, -1 none (running, drawn, declined)
    std::int32_t m_nMaxSteps;              // a move that brings the history here ends in a draw
    char m_nStartMap[10][9];               // the board the history is replayed on
    unsigned char m_nJiangStatus[2];       // GetJiangStatus after each user's latest move
    std::vector<KELMStepPackage> m_Steps;  // moves applied so far, oldest first

    KELMGame();
    KELMGame(const KELMGame& other);
    KELMGame& operator=(const KELMGame& other);
    ~KELMGame();

    bool _BeginGame(const KELMRuler& ruler);
    void _EndGame();
    bool _IsUserOnStep(int user) const;

    // 0 when the step may be applied now; for a move the verdict of CheckNormalStep.
    int _CheckStep(int user, const KELMStep& step) const;
    Gc_Game_StepResult _DoStep(int user, KELMStep& step);

    int CheckNormalStep(int user, const KELMStepPackage& move, const char board[10][9]) const;
    // The moves CheckNormalStep answers MOVE_LEGAL for, this user on this board, ordered by start
    // point, then by target (points in board order: row * 9 + col). With safeOnly, only those after
    // which GetJiangStatus(1 - user, board after the move) is JIANG_NONE, or that take a general (the
    // game ends with them): the legal moves of standard rules, as kelm perft counts them. Returns the
    // number of moves and writes the first min(number, capacity) of them to out; out may be null and
    // capacity 0 or negative, to count only. Allocates nothing.
    int GetLegalSteps(int user, const char board[10][9], KELMStepPackage* out, int capacity,
                      bool safeOnly) const;
    int GetCountsBetween(ItemPosition from, ItemPosition to, const char board[10][9]) const;
    Gc_Game_StepResult DoNormalStep(int user, const KELMStepPackage& move, char board[10][9]) const;
    unsigned char GetJiangStatus(int user, char board[10][9]) const;
    // The instructions the rules were built for: "sse2" or "portable" (KELM_RULES_ROUTE).
    static const char* RulesRoute();

    // The package must hold 125 + 5n bytes, n its move count.
    Gc_Game_StepResult DoInitStep(int user, const KELMStartPackage& package);
    void DoRegret(int user);

private:
    KELM_HIDDEN void Replay();
};

}  // namespace KELM
