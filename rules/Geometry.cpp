// Where a piece may go on an empty board, from the five bytes of a move alone.
#include "Geometry.h"

#include <cstdlib>

#include "../board/KELMStep.h"

namespace KELM {

bool KELMStep::IsNormalAvailable(const KELMStepPackage& move) {
    return rules::IsNormalMove(move);
}

namespace rules {

bool IsNormalMove(const KELMStepPackage& move) {
    const char code = move.item;
    const unsigned kind = KindOf(code);
    if (kind < ITEM_PAWN || kind > ITEM_GENERAL)
        return false;
    if (!IsOnBoard(move.from) || !IsOnBoard(move.to))
        return false;

    const int fr = OwnRow(code, move.from.row), fc = OwnCol(code, move.from.col);
    const int tr = OwnRow(code, move.to.row), tc = OwnCol(code, move.to.col);
    const int dr = tr - fr, dc = tc - fc;
    const int adr = std::abs(dr), adc = std::abs(dc);
    auto inPalace = [](int r, int c) { return r <= 2 && c >= 3 && c <= 5; };

    switch (kind) {
    case ITEM_PAWN:
        return (dr == 1 && dc == 0 && (fr >= 5 || ((fr == 3 || fr == 4) && fc % 2 == 0))) ||
               (dr == 0 && adc == 1 && fr >= 5);
    case ITEM_CANNON:
    case ITEM_CHARIOT: return (dr == 0) != (dc == 0);
    case ITEM_HORSE: return adr + adc == 3 && dr != 0 && dc != 0;
    case ITEM_ELEPHANT:
        return adr == 2 && adc == 2 && fr <= 4 && tr <= 4 && fc % 2 == 0 && (fc + fr) % 4 == 2;
    case ITEM_ADVISOR:
        return adr == 1 && adc == 1 && inPalace(fr, fc) && inPalace(tr, tc) && (fc + fr) % 2 == 1;
    case ITEM_GENERAL:
        // One step inside the palace, or the long move along the file that only a capture of the
        // facing general makes legal on a board.
        return (adr + adc == 1 && inPalace(fr, fc) && inPalace(tr, tc)) || (dc == 0 && fr <= 2 && tr >= 7);
    default: return false;
    }
}

ReachTable::ReachTable() : m_nSlot{}, m_nTargets{} {
    for (int code = 0; code < 256; ++code) {
        const unsigned kind = code & 0x7F;
        m_nSlot[code] = static_cast<unsigned char>(
            kind >= ITEM_PAWN && kind <= ITEM_GENERAL ? (code & ITEM_BLACK ? 7 : 0) + kind - 1 : SLOTS - 1);
    }
    // Codes without a kind keep the empty last slot: the rule refuses them everywhere.
    for (int code = 0; code < 256; ++code) {
        const int slot = m_nSlot[code];
        if (slot == SLOTS - 1)
            continue;
        for (int from = 0; from < BOARD_POINTS; ++from)
            for (int to = 0; to < BOARD_POINTS; ++to)
                if (IsNormalMove(KELMStepPackage{static_cast<char>(code), PositionOf(from), PositionOf(to)}))
                    m_nTargets[slot][from][to >> 6] |= std::uint64_t{1} << (to & 63);
    }
}

const ReachTable kReach;

}  // namespace rules

}  // namespace KELM
