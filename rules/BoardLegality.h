#pragma once

// The board test of one move, counting between two points, and applying a move.
#include <cstddef>
#include <cstdlib>

#include "../board/Seats.h"
#include "../board/StepFormats.h"
#include "../framework/Gc_Game_StepResult.h"
#include "Geometry.h"

namespace KELM::rules {

// Occupied points strictly between two points of one row or one column; 0 for any other pair,
// an off-board point included.
int CountBetween(ItemPosition from, ItemPosition to, const char board[10][9]);

// Empties the start, writes the move's code on the target; GSR_GAMEOVER when a general stood there,
// GSR_INVALID, writing nothing, for an off-board point.
Gc_Game_StepResult ApplyMove(const KELMStepPackage& move, char board[10][9]);

using detail::IsUser;

// IsOnBoard in one comparison per coordinate: a negative byte reads as 128 or more.
constexpr bool OnBoard(ItemPosition pos) {
    return static_cast<unsigned char>(pos.row) < BOARD_ROWS &&
           static_cast<unsigned char>(pos.col) < BOARD_COLS;
}

// The step from one point to the next along the row or the column that two points share, 0 when
// they share neither (or are one point).
constexpr int LineStep(ItemPosition from, ItemPosition to) {
    if (from.row == to.row && from.col != to.col)
        return from.col < to.col ? 1 : -1;
    if (from.col == to.col && from.row != to.row)
        return from.row < to.row ? BOARD_COLS : -BOARD_COLS;
    return 0;
}

// Whether nothing stands strictly between two points a line step apart; true for no line, as
// CountBetween gives 0 there.
inline bool ClearBetween(const char* points, int from, int to, int step) {
    if (step != 0)
        for (int point = from + step; point != to; point += step)
            if (points[point] != 0)
                return false;
    return true;
}

// The occupied points strictly between two points a line step apart, 0, 1 or 2 for two or more.
inline int ScreensBetween(const char* points, int from, int to, int step) {
    int count = 0;
    if (step != 0)
        for (int point = from + step; point != to; point += step)
            if (points[point] != 0 && ++count == 2)
                break;
    return count;
}

// The point a horse's long leg passes, next to its start; the move is a horse's.
constexpr ItemPosition HorseLeg(ItemPosition from, ItemPosition to) {
    ItemPosition leg = from;
    if (to.row - from.row == 2 || from.row - to.row == 2)
        leg.row = static_cast<signed char>((from.row + to.row) / 2);
    else
        leg.col = static_cast<signed char>((from.col + to.col) / 2);
    return leg;
}

// The point an elephant's diagonal passes; the move is an elephant's.
constexpr ItemPosition ElephantEye(ItemPosition from, ItemPosition to) {
    return ItemPosition{static_cast<signed char>((from.row + to.row) / 2),
                        static_cast<signed char>((from.col + to.col) / 2)};
}

// The tests up to the board test of the piece's kind: all that a capture of a general needs.
// The points are those of the move, on the board once it passes.
inline bool CanCapture(int user, const KELMStepPackage& move, const char* points, unsigned char started,
                       unsigned char blackUser, int& from, int& to) {
    if (!IsUser(user) || !started || !OnBoard(move.from) || !OnBoard(move.to))
        return false;
    from = PointOf(move.from);
    to = PointOf(move.to);
    if (!kReach.Reaches(move.item, from, to))
        return false;
    const char piece = points[from];
    if (piece != move.item)
        return false;
    if (static_cast<unsigned>(IsBlack(piece)) == (blackUser ^ static_cast<unsigned>(user)))
        return false;
    const char target = points[to];
    if (target != 0 && IsBlack(target) == IsBlack(piece))
        return false;

    switch (KindOf(piece)) {
    case ITEM_CANNON: {
        const int between = ScreensBetween(points, from, to, LineStep(move.from, move.to));
        return between == 0 ? target == 0 : (between == 1 && target != 0);
    }
    case ITEM_HORSE: return points[PointOf(HorseLeg(move.from, move.to))] == 0;
    case ITEM_CHARIOT: return ClearBetween(points, from, to, LineStep(move.from, move.to));
    case ITEM_ELEPHANT: return points[PointOf(ElephantEye(move.from, move.to))] == 0;
    case ITEM_GENERAL:
        // Longer than one point is the flying capture along the file: a general, nothing between.
        return std::abs(move.to.row - move.from.row) + std::abs(move.to.col - move.from.col) == 1 ||
               (KindOf(target) == ITEM_GENERAL &&
                ClearBetween(points, from, to, LineStep(move.from, move.to)));
    default: return true;  // pawns and advisors: geometry says it all
    }
}

}  // namespace KELM::rules
