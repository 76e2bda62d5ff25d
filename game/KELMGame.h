#pragma once

#include <cstdint>
#include <vector>

#include "../board/KELMStep.h"
#include "../board/StepFormats.h"
#include "../framework/Gc_Game_StepResult.h"
#include "../framework/KELMExport.h"
#include "KELMRuler.h"
#include "Terms.h"

namespace KELM {

// One table's whole game. The owners read and write the fields directly, so all are public and
// stay in this order. A record is used by one thread at a time and copies are deep. No operation
// reads or writes outside the record and the board or step it is given, whatever their contents;
// DoInitStep alone trusts its argument's move count, which its owners judge first.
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

    // ---- The record's life
    // A game never begun: turn -1, the settings phase, allowances REQUEST_ALLOWANCE, no move limit
    // (NO_MOVE_LIMIT), empty boards and history, black user 1.
    KELMGame();
    KELMGame(const KELMGame& other);
    KELMGame& operator=(const KELMGame& other);
    ~KELMGame();

    // Opens a new game: keeps a copy of ruler, takes its mode's low 8 bits, clears the game as
    // _EndGame does and lifts the move limit; always true. The turn, m_bNormal and the colours stay.
    bool _BeginGame(const KELMRuler& ruler);
    // Clears the game to the settings phase: no winner, request or check status, every allowance
    // back, times 0, empty boards and history. The history's storage stays for the next game (up
    // to MAX_PACKAGE_MOVES moves), so its moves allocate nothing. The turn, mode, m_bNormal, the
    // colours, the move limit and the ruler stay.
    void _EndGame();
    // Whether user is the one whose step is expected: user equals m_nTurn, -1 included.
    bool _IsUserOnStep(int user) const;

    // ---- Steps: the state machine
    // 0 when user may send step now; -1 when the game does not take it (the turn, the phase, a user
    // outside 0 and 1, an empty or corrupt step, settings, a request or a package the rules refuse),
    // and for a move CheckNormalStep's verdict. Changes nothing.
    int _CheckStep(int user, const KELMStep& step) const;
    // Applies a step that _CheckStep accepted, as user's: GSR_GAMEOVER when it ended the game (a
    // general taken, the move limit, an agreed draw, a resignation or declared loss, the settings
    // declined), else GSR_CONTINUE; GSR_INVALID, nothing changed, for an empty step, a user not on
    // turn or a move with an off-board point. A move allocates nothing while the history holds its reserved
    // room.
    Gc_Game_StepResult _DoStep(int user, KELMStep& step);

    // ---- One move on a board
    // The judgement of user making move on board: MOVE_LEGAL; MOVE_ILLEGAL out of play, for a user
    // outside 0 and 1, an off-board point, a piece not the user's or a move its geometry or the
    // board forbids; MOVE_GENERALS_FACING for a move that leaves the generals facing; and
    // MOVE_PERPETUAL_CHECK for a checking user who would go round a four-move cycle a third time.
    // A capture of a general is always MOVE_LEGAL. Reads the phase, the colours, the user's check
    // status and the history; allocates nothing.
    int CheckNormalStep(int user, const KELMStepPackage& move, const char board[10][9]) const;
    // The moves CheckNormalStep answers MOVE_LEGAL for, this user on this board, ordered by start
    // point, then by target (points in board order: row * 9 + col). With safeOnly, only those after
    // which GetJiangStatus(1 - user, board after the move) is JIANG_NONE, or that take a general (the
    // game ends with them): the legal moves of standard rules, as kelm perft counts them. Returns the
    // number of moves and writes the first min(number, capacity) of them to out; out may be null and
    // capacity 0 or negative, to count only. Allocates nothing.
    int GetLegalSteps(int user, const char board[10][9], KELMStepPackage* out, int capacity,
                      bool safeOnly) const;
    // The pieces strictly between two points of one row or one column of board; 0 for any other
    // pair, an off-board point included.
    int GetCountsBetween(ItemPosition from, ItemPosition to, const char board[10][9]) const;
    // Plays move onto board unjudged, the start point emptied and the piece put on the target:
    // GSR_GAMEOVER when it took a general, else GSR_CONTINUE; GSR_INVALID, board untouched, for an
    // off-board point. The game is untouched; user is not read.
    Gc_Game_StepResult DoNormalStep(int user, const KELMStepPackage& move, char board[10][9]) const;
    // What user's pieces do to the enemy general on board: JIANG_CHECK, JIANG_GENERALS_FACING, or
    // JIANG_NONE, also out of play and for a user outside 0 and 1. board is only read.
    unsigned char GetJiangStatus(int user, char board[10][9]) const;
    // The route of the rules that runs in this process: "avx2" or "sse2" on x86-64 (the widest of
    // those built that the processor has, chosen once), "portable" elsewhere; a build of one route
    // (KELM_RULES_ROUTE) names that one.
    static const char* RulesRoute();

    // ---- Loading and taking back
    // Loads every field from package and its nStepCount moves, which must follow it
    // (StartPackageSize(n) bytes in all): it is not judged here, so the owners judge it first, as
    // RestoreGame and a start step do. Moves with an off-board point are left out; the board and
    // each user's check status are rebuilt from the start board. Reserves the history up to the
    // move limit, though never beyond MAX_PACKAGE_MOVES unless the package carries more.
    // GSR_CONTINUE; user is not read.
    Gc_Game_StepResult DoInitStep(int user, const KELMStartPackage& package);
    // Takes back the last TAKE_BACK_MOVES moves (fewer when the history is shorter) and rebuilds
    // the board and the check status from the start board; user is not read.
    void DoRegret(int user);

private:
    KELM_HIDDEN void Replay();
};

}  // namespace KELM
