#pragma once

// The full judgement of one move: the board test, then the position after the move (facing
// generals, perpetual check). A game passes what it knows besides the board as plain values:
// whether it is in play, which user plays black, the mover's check status after its own latest
// move, and the history of moves, oldest first.
#include <cstddef>
#include <cstring>

#include "../board/StepFormats.h"
#include "BoardLegality.h"
#include "CheckDetection.h"

namespace KELM::rules {

// The board-free half of the perpetual-check test: the mover checked with its latest move, the
// eight latest moves are one four-move cycle played twice, and this move starts it a third time.
inline bool RepeatsCheckingCycle(const KELMStepPackage& move, unsigned char previousStatus,
                                 const KELMStepPackage* history, std::size_t length) {
    if (previousStatus == JIANG_NONE || length < 8)
        return false;
    const KELMStepPackage* h = history + (length - 8);
    return h[0] == h[4] && h[1] == h[5] && h[2] == h[6] && h[3] == h[7] && move == h[4];
}

// The verdict on the board after a move that would start the cycle a third time.
int JudgeRepeat(const char* trial, bool black);

// MOVE_LEGAL, MOVE_ILLEGAL, MOVE_PERPETUAL_CHECK or MOVE_GENERALS_FACING.
inline int JudgeMove(int user, const KELMStepPackage& move, const char board[10][9], unsigned char started,
                     unsigned char blackUser, unsigned char previousStatus, const KELMStepPackage* history,
                     std::size_t length) {
    const char* points = &board[0][0];
    int from, to;
    if (!CanCapture(user, move, points, started, blackUser, from, to))
        return MOVE_ILLEGAL;
    // A capture of the general ends the judgement here: nothing after it can matter.
    if (KindOf(points[to]) == ITEM_GENERAL)
        return MOVE_LEGAL;

    const bool black = user == blackUser;
    const bool repeats = RepeatsCheckingCycle(move, previousStatus, history, length);
    // Without the repeat only facing generals can refuse the move, and that needs no check status.
    // With a piece of the judged colour moving, the enemy generals stay put and the board before
    // the move serves; a black user outside 0 and 1 lets either colour move.
    if (kWideStatus && !repeats && IsBlack(move.item) == black)
        return (black ? WideFacesAfterBlack(points, from, to, move.item)
                      : WideFacesAfterRed(points, from, to, move.item))
                   ? MOVE_GENERALS_FACING
                   : MOVE_LEGAL;
    char trial[BOARD_POINTS];
    std::memcpy(trial, points, sizeof trial);
    trial[from] = 0;
    trial[to] = move.item;
    if (repeats)
        return JudgeRepeat(trial, black);
    return (black ? GeneralsFace(trial, true) : GeneralsFace(trial, false)) ? MOVE_GENERALS_FACING
                                                                            : MOVE_LEGAL;
}

}  // namespace KELM::rules
