// The judgement of one move against a board, and its application.
#include <cstdlib>
#include <cstring>

#include "ReferenceRules.h"

namespace reference {

using namespace KELM;

namespace {

constexpr bool IsUser(int user) {
    return user == 0 || user == 1;
}

char At(const char board[10][9], ItemPosition pos) {
    return board[pos.row][pos.col];
}

}  // namespace

// Every point of the board asked in turn whether it lies strictly inside the segment.
int ReferenceRules::GetCountsBetween(ItemPosition from, ItemPosition to, const char board[10][9]) const {
    if (!IsOnBoard(from) || !IsOnBoard(to) || (from.row != to.row && from.col != to.col))
        return 0;
    int count = 0;
    for (int row = 0; row < BOARD_ROWS; ++row)
        for (int col = 0; col < BOARD_COLS; ++col) {
            const bool inside =
                (row - from.row) * (row - to.row) < 0 || (col - from.col) * (col - to.col) < 0;
            const bool onLine = from.row == to.row ? row == from.row : col == from.col;
            count += onLine && inside && board[row][col] != 0;
        }
    return count;
}

// Every point of the board asked in turn what it holds after the move: the piece named on the
// target (even when the target is the start), nothing on the start, the rest as it was.
Gc_Game_StepResult ReferenceRules::DoNormalStep(int, const KELMStepPackage& move, char board[10][9]) const {
    if (!IsOnBoard(move.from) || !IsOnBoard(move.to))
        return GSR_INVALID;
    bool generalTaken = false;
    for (int row = 0; row < BOARD_ROWS; ++row)
        for (int col = 0; col < BOARD_COLS; ++col) {
            char& point = board[row][col];
            if (row == move.to.row && col == move.to.col) {
                generalTaken = KindOf(point) == ITEM_GENERAL;
                point = move.item;
            } else if (row == move.from.row && col == move.from.col) {
                point = 0;
            }
        }
    return generalTaken ? GSR_GAMEOVER : GSR_CONTINUE;
}

// The tests up to the board test of the piece's kind: all that a capture of a general needs.
int ReferenceRules::CanCapture(int user, const KELMStepPackage& move, const char board[10][9]) const {
    if (!IsUser(user) || !m_bStarted || !ReferenceRules::IsNormalAvailable(move))
        return MOVE_ILLEGAL;
    const char piece = At(board, move.from);
    if (piece != move.item)
        return MOVE_ILLEGAL;
    if (static_cast<unsigned>(IsBlack(piece)) == (m_nBlackUser ^ static_cast<unsigned>(user)))
        return MOVE_ILLEGAL;
    const char target = At(board, move.to);
    if (target != 0 && IsBlack(target) == IsBlack(piece))
        return MOVE_ILLEGAL;

    switch (KindOf(piece)) {
    case ITEM_CANNON: {
        const int between = GetCountsBetween(move.from, move.to, board);
        if (between == 0 ? target != 0 : (between != 1 || target == 0))
            return MOVE_ILLEGAL;
        break;
    }
    case ITEM_HORSE:
        if (At(board, BlockOf(move)) != 0)
            return MOVE_ILLEGAL;
        break;
    case ITEM_CHARIOT:
        if (GetCountsBetween(move.from, move.to, board) != 0)
            return MOVE_ILLEGAL;
        break;
    case ITEM_ELEPHANT:
        if (At(board, BlockOf(move)) != 0)
            return MOVE_ILLEGAL;
        break;
    case ITEM_GENERAL:
        // Longer than one point is the flying capture along the file: a general, nothing between.
        if (std::abs(move.to.row - move.from.row) + std::abs(move.to.col - move.from.col) != 1 &&
            (KindOf(target) != ITEM_GENERAL || GetCountsBetween(move.from, move.to, board) != 0))
            return MOVE_ILLEGAL;
        break;
    default: break;  // pawns and advisors: geometry says it all
    }
    return MOVE_LEGAL;
}

int ReferenceRules::CheckNormalStep(int user, const KELMStepPackage& move, const char board[10][9]) const {
    if (CanCapture(user, move, board) != MOVE_LEGAL)
        return MOVE_ILLEGAL;
    // A capture of the general ends the judgement here: nothing after it can matter.
    if (KindOf(At(board, move.to)) == ITEM_GENERAL)
        return MOVE_LEGAL;

    char trial[10][9];
    std::memcpy(trial, board, sizeof trial);
    DoNormalStep(user, move, trial);
    const unsigned char status = GetJiangStatus(user, trial);
    if (status == JIANG_GENERALS_FACING)
        return MOVE_GENERALS_FACING;
    if (status != JIANG_NONE && IsPerpetualCheck(user, move))
        return MOVE_PERPETUAL_CHECK;
    return MOVE_LEGAL;
}

// A checking move that would begin the third round of a four-move cycle the mover keeps checking in.
bool ReferenceRules::IsPerpetualCheck(int user, const KELMStepPackage& move) const {
    const std::size_t n = m_Steps.size();
    if (m_nJiangStatus[user] == JIANG_NONE || n < 8)
        return false;
    const KELMStepPackage* h = m_Steps.data() + (n - 8);
    return h[0] == h[4] && h[1] == h[5] && h[2] == h[6] && h[3] == h[7] && move == h[4];
}

}  // namespace reference
