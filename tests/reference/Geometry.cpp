// Where a piece may go on an empty board, described as each kind's steps in its own view: an offset
// from the start, with the points it may start from and end on, and the leg or eye it passes.
#include <cstdlib>

#include "ReferenceRules.h"

namespace reference {

using namespace KELM;

namespace {

struct Point {
    int row, col;
};

bool Among(Point p, std::initializer_list<Point> points) {
    for (const Point& q : points)
        if (q.row == p.row && q.col == p.col)
            return true;
    return false;
}

// Own-view points, each side's back rank row 0 and its right-hand column 0.
const std::initializer_list<Point> kPalace = {{0, 3}, {0, 4}, {0, 5}, {1, 3}, {1, 4},
                                              {1, 5}, {2, 3}, {2, 4}, {2, 5}};
const std::initializer_list<Point> kAdvisorPoints = {{0, 3}, {0, 5}, {1, 4}, {2, 3}, {2, 5}};
const std::initializer_list<Point> kElephantPoints = {{0, 2}, {0, 6}, {2, 0}, {2, 4}, {2, 8}, {4, 2}, {4, 6}};

// One step of a kind: its offset, and the offset of the point it passes (0, 0 for none).
struct Step {
    int dr, dc;
    int blockRow, blockCol;
};

const Step kHorseSteps[] = {{2, 1, 1, 0}, {2, -1, 1, 0}, {-2, 1, -1, 0}, {-2, -1, -1, 0},
                            {1, 2, 0, 1}, {-1, 2, 0, 1}, {1, -2, 0, -1}, {-1, -2, 0, -1}};
const Step kElephantSteps[] = {{2, 2, 1, 1}, {2, -2, 1, -1}, {-2, 2, -1, 1}, {-2, -2, -1, -1}};
const Step kAdvisorSteps[] = {{1, 1, 0, 0}, {1, -1, 0, 0}, {-1, 1, 0, 0}, {-1, -1, 0, 0}};
const Step kGeneralSteps[] = {{1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, -1, 0, 0}};

Point Own(char code, ItemPosition pos) {
    return IsBlack(code) ? Point{9 - pos.row, pos.col} : Point{pos.row, 8 - pos.col};
}

// The step of the list that takes from to to, if any.
template <std::size_t N> const Step* StepOf(const Step (&steps)[N], Point from, Point to) {
    for (const Step& s : steps)
        if (from.row + s.dr == to.row && from.col + s.dc == to.col)
            return &s;
    return nullptr;
}

}  // namespace

bool ReferenceRules::IsNormalAvailable(const KELMStepPackage& move) {
    const char code = move.item;
    if (!IsOnBoard(move.from) || !IsOnBoard(move.to))
        return false;
    const Point from = Own(code, move.from), to = Own(code, move.to);
    switch (KindOf(code)) {
    case ITEM_PAWN: {
        // Forward from the pawn's own rows 3 and 4 on its starting files, and anywhere past the
        // river; sideways only past the river.
        const bool crossed = from.row >= 5;
        const bool forward =
            to.row == from.row + 1 && to.col == from.col &&
            (crossed ||
             (Among(from, {{3, 0}, {3, 2}, {3, 4}, {3, 6}, {3, 8}, {4, 0}, {4, 2}, {4, 4}, {4, 6}, {4, 8}})));
        const bool sideways = crossed && to.row == from.row && std::abs(to.col - from.col) == 1;
        return forward || sideways;
    }
    case ITEM_CANNON:
    case ITEM_CHARIOT: return (from.row == to.row) != (from.col == to.col);
    case ITEM_HORSE: return StepOf(kHorseSteps, from, to) != nullptr;
    case ITEM_ELEPHANT:
        return Among(from, kElephantPoints) && Among(to, kElephantPoints) && StepOf(kElephantSteps, from, to);
    case ITEM_ADVISOR:
        return Among(from, kAdvisorPoints) && Among(to, kAdvisorPoints) && StepOf(kAdvisorSteps, from, to);
    case ITEM_GENERAL:
        // A step inside the palace, or the flight along the file to the far side.
        return (Among(from, kPalace) && Among(to, kPalace) && StepOf(kGeneralSteps, from, to)) ||
               (from.col == to.col && from.row <= 2 && to.row >= 7);
    default: return false;
    }
}

ItemPosition ReferenceRules::BlockOf(const KELMStepPackage& move) {
    const Point from = Own(move.item, move.from), to = Own(move.item, move.to);
    const Step* step =
        KindOf(move.item) == ITEM_HORSE ? StepOf(kHorseSteps, from, to) : StepOf(kElephantSteps, from, to);
    // Back from the own view: black's rows run the other way, red's columns.
    const int dr = IsBlack(move.item) ? -step->blockRow : step->blockRow;
    const int dc = IsBlack(move.item) ? step->blockCol : -step->blockCol;
    return ItemPosition{static_cast<signed char>(move.from.row + dr),
                        static_cast<signed char>(move.from.col + dc)};
}

}  // namespace reference
