#pragma once

// Where a piece may go on an empty board: the one rule, and a table of its answers for the
// judgement's hot path.
#include <cstdint>

#include "../board/StepFormats.h"

namespace KELM::rules {

// The rule itself, from the five bytes of a move alone.
bool IsNormalMove(const KELMStepPackage& move);

// Index of a point on the board.
constexpr int PointOf(ItemPosition pos) {
    return pos.row * BOARD_COLS + pos.col;
}
constexpr ItemPosition PositionOf(int point) {
    return ItemPosition{static_cast<signed char>(point / BOARD_COLS),
                        static_cast<signed char>(point % BOARD_COLS)};
}

// The answers of IsNormalMove for every piece code with a kind, from every point to every point,
// taken from it once at load, so that the two can never disagree.
class ReachTable {
public:
    ReachTable();

    // Both points on the board; any code.
    bool Reaches(char code, int from, int to) const {
        const std::uint64_t* targets = m_nTargets[m_nSlot[static_cast<unsigned char>(code)]][from];
        return (targets[to >> 6] >> (to & 63)) & 1u;
    }

private:
    static constexpr int SLOTS = 15;  // red kinds 1..7, black kinds 1..7, then every other code
    unsigned char m_nSlot[256];
    std::uint64_t m_nTargets[SLOTS][BOARD_POINTS][2];  // bit (to & 63) of word to >> 6
};

extern const ReachTable kReach;

}  // namespace KELM::rules
