// The judgement of one move against a board, and its application.
#include "BoardLegality.h"

namespace KELM::rules {

// Both ends are left out: from row 2 to row 6 the walk looks at rows 3, 4 and 5. The step's sign
// points towards the target, so the loop is sure to end there.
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

// Move rules are not tested here, and the code written comes from the move, not from the start
// point.
Gc_Game_StepResult ApplyMove(const KELMStepPackage& move, char board[10][9]) {
    if (!IsOnBoard(move.from) || !IsOnBoard(move.to))
        return GSR_INVALID;
    // Read before the writes below, which overwrite the piece the result depends on.
    const char taken = board[move.to.row][move.to.col];
    board[move.from.row][move.from.col] = 0;
    board[move.to.row][move.to.col] = move.item;
    return KindOf(taken) == ITEM_GENERAL ? GSR_GAMEOVER : GSR_CONTINUE;
}

}  // namespace KELM::rules
