#pragma once

// Where a piece may go on an empty board: the one rule, and the tables the rest of the rules read,
// built from it at compile time so that the two can never disagree.
#include <initializer_list>

#include "../board/StepFormats.h"
#include "Bits.h"

namespace KELM::rules {

constexpr int Abs(int v) {
    return v < 0 ? -v : v;
}

// The rule itself, from the five bytes of a move alone.
constexpr bool IsNormalMove(const KELMStepPackage& move) {
    const char code = move.item;
    const unsigned kind = KindOf(code);
    if (kind < ITEM_PAWN || kind > ITEM_GENERAL)
        return false;
    if (!IsOnBoard(move.from) || !IsOnBoard(move.to))
        return false;

    const int fr = OwnRow(code, move.from.row), fc = OwnCol(code, move.from.col);
    const int tr = OwnRow(code, move.to.row), tc = OwnCol(code, move.to.col);
    const int dr = tr - fr, dc = tc - fc;
    const int adr = Abs(dr), adc = Abs(dc);
    const auto inPalace = [](int r, int c) { return r <= 2 && c >= 3 && c <= 5; };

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

// Index of a point on the board.
constexpr int PointOf(ItemPosition pos) {
    return pos.row * BOARD_COLS + pos.col;
}
constexpr ItemPosition PositionOf(int point) {
    return ItemPosition{static_cast<signed char>(point / BOARD_COLS),
                        static_cast<signed char>(point % BOARD_COLS)};
}

// Colour codes of one side.
constexpr char CodeOf(bool black, unsigned kind) {
    return static_cast<char>(kind | (black ? ITEM_BLACK : 0));
}

// The point a horse's long leg passes, next to its start; the move is a horse's.
constexpr int HorseLeg(int from, int to) {
    const int dr = to / BOARD_COLS - from / BOARD_COLS, dc = to % BOARD_COLS - from % BOARD_COLS;
    return Abs(dr) == 2 ? from + dr / 2 * BOARD_COLS : from + dc / 2;
}

// The point an elephant's diagonal passes; the move is an elephant's.
constexpr int ElephantEye(int from, int to) {
    return (from + to) / 2;
}

// The points each piece code reaches from each point on an empty board: IsNormalMove's answers.
class ReachTable {
public:
    static constexpr int SLOTS = 15;  // red kinds 1..7, black kinds 1..7, then every other code

    static constexpr int SlotOf(char code) {
        const unsigned kind = KindOf(code);
        return kind >= ITEM_PAWN && kind <= ITEM_GENERAL
                   ? (IsBlack(code) ? 7 : 0) + static_cast<int>(kind) - 1
                   : SLOTS - 1;
    }

    constexpr ReachTable() {
        for (int slot = 0; slot < SLOTS - 1; ++slot) {
            const char code = CodeOf(slot >= 7, static_cast<unsigned>(slot % 7 + 1));
            for (int from = 0; from < BOARD_POINTS; ++from)
                for (int to = 0; to < BOARD_POINTS; ++to)
                    if (IsNormalMove(KELMStepPackage{code, PositionOf(from), PositionOf(to)}))
                        m_Targets[slot][from] |= Bits::Of(to);
        }
    }

    // Both points on the board; any code.
    constexpr Bits From(char code, int from) const { return m_Targets[SlotOf(code)][from]; }
    constexpr bool Reaches(char code, int from, int to) const { return From(code, from).Has(to); }

private:
    Bits m_Targets[SLOTS][BOARD_POINTS]{};
};

inline constexpr ReachTable kReach{};

// What of one colour reaches a target on an empty board: the points its general reaches it from,
// and its short-range pieces (pawns, horses, elephants, advisors), each with the point that must be
// empty (the leg or the eye) or NO_BLOCK.
class AttackTable {
public:
    static constexpr unsigned char NO_BLOCK = 0xFF;
    static constexpr int MAX_GENERALS = 7;    // 3 along the file, 4 in the palace
    static constexpr int MAX_ATTACKERS = 19;  // 8 horse points, 3 pawn, 4 elephant, 4 advisor
    struct Attacker {
        char code;
        unsigned char from;
        unsigned char block;
    };
    struct Entry {
        unsigned char generalCount = 0;
        unsigned char generals[MAX_GENERALS]{};
        unsigned char count = 0;
        Attacker attackers[MAX_ATTACKERS]{};
        Bits points;  // the attackers' points
    };

    constexpr AttackTable() {
        for (const bool black : {false, true}) {
            for (int target = 0; target < BOARD_POINTS; ++target) {
                Entry& entry = m_Entries[black][target];
                for (int from = 0; from < BOARD_POINTS; ++from)
                    if (kReach.Reaches(CodeOf(black, ITEM_GENERAL), from, target))
                        entry.generals[entry.generalCount++] = static_cast<unsigned char>(from);
                for (const unsigned kind : {ITEM_PAWN, ITEM_HORSE, ITEM_ELEPHANT, ITEM_ADVISOR}) {
                    const char code = CodeOf(black, kind);
                    for (int from = 0; from < BOARD_POINTS; ++from) {
                        if (!kReach.Reaches(code, from, target))
                            continue;
                        const int block = kind == ITEM_HORSE      ? HorseLeg(from, target)
                                          : kind == ITEM_ELEPHANT ? ElephantEye(from, target)
                                                                  : NO_BLOCK;
                        entry.attackers[entry.count++] = Attacker{code, static_cast<unsigned char>(from),
                                                                  static_cast<unsigned char>(block)};
                    }
                }
                // Gathered apart: g++ 12, folding |= on this member in the loop above, loses a bit.
                Bits points;
                for (int i = 0; i < entry.count; ++i)
                    points = points | Bits::Of(entry.attackers[i].from);
                entry.points = points;
            }
        }
    }

    constexpr const Entry& Of(bool black, int target) const { return m_Entries[black][target]; }

private:
    Entry m_Entries[2][BOARD_POINTS]{};
};

inline constexpr AttackTable kAttacks{};

}  // namespace KELM::rules
