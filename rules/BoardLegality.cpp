// The judgement of one move against a board, and its application.
#include "BoardLegality.h"

#include <cstring>

#include "CheckDetection.h"
#include "Geometry.h"

namespace KELM::rules {

namespace {

// The board-free half of the perpetual-check test: the mover checked with its latest move, the
// eight latest moves are one four-move cycle played twice, and this move starts it a third time.
inline bool RepeatsCheckingCycle(const KELMStepPackage& move, unsigned char previousStatus,
                                 const KELMStepPackage* history, std::size_t length) {
    if (previousStatus == JIANG_NONE || length < 8)
        return false;
    const KELMStepPackage* h = history + (length - 8);
    return h[0] == h[4] && h[1] == h[5] && h[2] == h[6] && h[3] == h[7] && move == h[4];
}

// The verdict on the trial board of a move that would start the cycle a third time.
[[gnu::noinline]] int JudgeRepeat(const char* trial, bool black) {
    switch (StatusOf(trial, black)) {
    case JIANG_GENERALS_FACING: return MOVE_GENERALS_FACING;
    case JIANG_NONE: return MOVE_LEGAL;
    default: return MOVE_PERPETUAL_CHECK;
    }
}

}  // namespace

int CountBetween(ItemPosition from, ItemPosition to, const char board[10][9]) {
    if (!IsOnBoard(from) || !IsOnBoard(to))
        return 0;
    int count = 0;
    if (from.col == to.col && from.row != to.row) {
        const int step = to.row > from.row ? 1 : -1;
        for (int row = from.row + step; row != to.row; row += step)
            count += board[row][from.col] != 0;
    } else if (from.row == to.row && from.col != to.col) {
        const int step = to.col > from.col ? 1 : -1;
        for (int col = from.col + step; col != to.col; col += step)
            count += board[from.row][col] != 0;
    }
    return count;
}

Gc_Game_StepResult ApplyMove(const KELMStepPackage& move, char board[10][9]) {
    if (!IsOnBoard(move.from) || !IsOnBoard(move.to))
        return GSR_INVALID;
    const char taken = board[move.to.row][move.to.col];
    board[move.from.row][move.from.col] = 0;
    board[move.to.row][move.to.col] = move.item;
    return KindOf(taken) == ITEM_GENERAL ? GSR_GAMEOVER : GSR_CONTINUE;
}

int JudgeMove(int user, const KELMStepPackage& move, const char board[10][9], unsigned char started,
              unsigned char blackUser, unsigned char previousStatus, const KELMStepPackage* history,
              std::size_t length) {
    const char* points = &board[0][0];
    int from, to;
    if (!CanCapture(user, move, points, started, blackUser, from, to))
        return MOVE_ILLEGAL;
    // A capture of the general ends the judgement here: nothing after it can matter.
    if (KindOf(points[to]) == ITEM_GENERAL)
        return MOVE_LEGAL;

    char trial[BOARD_POINTS];
    std::memcpy(trial, points, sizeof trial);
    trial[from] = 0;
    trial[to] = move.item;
    const bool black = user == blackUser;
    // Without the repeat only facing generals can refuse the move, and that needs no check status.
    if (RepeatsCheckingCycle(move, previousStatus, history, length))
        return JudgeRepeat(trial, black);
    return GeneralsFace(trial, black) ? MOVE_GENERALS_FACING : MOVE_LEGAL;
}

}  // namespace KELM::rules
