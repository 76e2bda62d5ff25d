#pragma once

// Where a piece may go on an empty board: the one rule, and the tables the rest of the rules read,
// built from it at compile time so that the two can never disagree.
#include <initializer_list>

#include "../board/StepFormats.h"
#include "Bits.h"

namespace KELM::rules::KELM_ROUTE_NS {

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

// The point a horse's long leg passes, next to its start; the move is a horse's: two rows and a
// column (17 or 19 points apart) or a row and two columns (7 or 11).
constexpr int HorseLeg(int from, int to) {
    const int d = to - from;
    if (Abs(d) > 11)
        return from + (d > 0 ? BOARD_COLS : -BOARD_COLS);
    return from + (d == 11 || d == -7 ? 1 : -1);
}

// The point an elephant's diagonal passes; the move is an elephant's.
constexpr int ElephantEye(int from, int to) {
    return (from + to) / 2;
}

// Whether a chariot (or a general's long move) or a cannon may end on a point of its line, with
// this many pieces strictly between: the board test of every move along a line.
constexpr bool LineAllows(bool cannon, int between, bool targetOccupied) {
    return cannon ? (between == 0 ? !targetOccupied : between == 1 && targetOccupied) : between == 0;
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
        for (int code = 0; code < 256; ++code)
            m_Slot[code] = static_cast<unsigned char>(SlotOf(static_cast<char>(code)));
        for (int slot = 0; slot < SLOTS - 1; ++slot) {
            const char code = CodeOf(slot >= 7, static_cast<unsigned>(slot % 7 + 1));
            for (int from = 0; from < BOARD_POINTS; ++from)
                for (int to = 0; to < BOARD_POINTS; ++to)
                    if (IsNormalMove(KELMStepPackage{code, PositionOf(from), PositionOf(to)}))
                        m_Targets[slot][from] |= Bits::Of(to);
        }
    }

    // Both points on the board; any code.
    constexpr Bits From(char code, int from) const {
        return m_Targets[m_Slot[static_cast<unsigned char>(code)]][from];
    }
    constexpr bool Reaches(char code, int from, int to) const { return From(code, from).Has(to); }

private:
    Bits m_Targets[SLOTS][BOARD_POINTS]{};
    unsigned char m_Slot[256]{};
};

inline constexpr ReachTable kReach{};

// The four lines out of each point, as Lines orders them: right, left, up the file, down the file.
// Each holds the points from the next one to the edge; its next point alone is one step.
class RayTable {
public:
    static constexpr int RIGHT = 0, LEFT = 1, UP = 2, DOWN = 3;

    constexpr RayTable() {
        constexpr int steps[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
        for (int point = 0; point < BOARD_POINTS; ++point)
            for (int d = 0; d < 4; ++d) {
                const int row = point / BOARD_COLS + steps[d][0], col = point % BOARD_COLS + steps[d][1];
                Bits ray;
                for (int r = row, c = col; r >= 0 && r < BOARD_ROWS && c >= 0 && c < BOARD_COLS;
                     r += steps[d][0], c += steps[d][1])
                    ray = ray | Bits::Of(r * BOARD_COLS + c);
                m_Rays[point][d] = ray;
                if (row >= 0 && row < BOARD_ROWS && col >= 0 && col < BOARD_COLS)
                    m_Steps[point] = m_Steps[point] | Bits::Of(row * BOARD_COLS + col);
                m_Cross[point] = m_Cross[point] | ray;
            }
    }

    // The line out of a point that passes another: a direction, -1 for none.
    static constexpr int Direction(int from, int to) {
        if (from / BOARD_COLS == to / BOARD_COLS)
            return to > from ? RIGHT : to < from ? LEFT : -1;
        if (from % BOARD_COLS == to % BOARD_COLS)
            return to > from ? UP : DOWN;
        return -1;
    }
    constexpr Bits Ray(int point, int d) const { return m_Rays[point][d]; }
    // The points strictly between a point and another on its line d.
    constexpr Bits Between(int point, int other, int d) const {
        return m_Rays[point][d] & ~m_Rays[other][d] & ~Bits::Of(other);
    }
    // The points one step away along a row or a file, and all of its row and file.
    constexpr Bits Steps(int point) const { return m_Steps[point]; }
    constexpr Bits Cross(int point) const { return m_Cross[point]; }

private:
    Bits m_Rays[BOARD_POINTS][4]{};
    Bits m_Steps[BOARD_POINTS]{};
    Bits m_Cross[BOARD_POINTS]{};
};

inline constexpr RayTable kRays{};

// The four lines out of each point as LinePoints gathers them (right, left, up the file, down the
// file, each outward), with the masks the status reads: each line's first bit, the two bits that
// close each line, and the bits from which a general of each colour takes a general on the point.
class LineTable {
public:
    static constexpr unsigned char OFF = 0xFF;  // a point off the lines
    struct Entry {
        LinePoints points{};
        LineWord starts = 0, closing = 0;
        LineWord generals[2]{};
    };

    constexpr LineTable() {
        constexpr int steps[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
        for (int target = 0; target < BOARD_POINTS; ++target) {
            Entry& entry = m_Entries[target];
            for (int point = 0; point < BOARD_POINTS; ++point)
                m_Bit[target][point] = OFF;
#if defined(KELM_ROUTE_AVX2)
            for (auto& chunk : entry.points.shuffle)
                for (unsigned char& index : chunk)
                    index = 0x80;
#endif
            int bit = 0;
            for (int d = 0; d < 4; ++d) {
                const auto& step = steps[d];
                bit = LinePoints::First(target, d, bit);
                entry.starts |= LineWord{1} << bit;
                for (int r = target / BOARD_COLS + step[0], c = target % BOARD_COLS + step[1];
                     r >= 0 && r < BOARD_ROWS && c >= 0 && c < BOARD_COLS;
                     r += step[0], c += step[1], ++bit) {
                    const int point = r * BOARD_COLS + c;
                    LinePoints& points = entry.points;
                    m_Bit[target][point] = static_cast<unsigned char>(bit);
#if defined(KELM_ROUTE_AVX2)
                    const int chunk = point < 80 ? point / 16 : LinePoints::CHUNKS - 1;
                    points.shuffle[chunk][bit] =
                        static_cast<unsigned char>(point - LinePoints::kChunkOffsets[chunk]);
#elif defined(KELM_ROUTE_SSE2)
                    points.points |= LineWord{1} << bit;
#else
                    points.bit[points.count] = static_cast<unsigned char>(bit);
                    points.point[points.count++] = static_cast<unsigned char>(point);
#endif
                }
                entry.closing |= LineWord{3} << bit;
                bit += 2;
            }
            for (const bool black : {false, true})
                for (int from = 0; from < BOARD_POINTS; ++from)
                    if (kReach.Reaches(CodeOf(black, ITEM_GENERAL), from, target)) {
                        m_bOnLines = m_bOnLines && m_Bit[target][from] != OFF;
                        entry.generals[black] |= Bit(target, from);
                    }
        }
    }

    constexpr const Entry& Of(int target) const {
        return m_Entries[target];
    }
    // The bit of a point on the target's lines, 0 for a point off them (the target's own among them).
    constexpr LineWord Bit(int target, int point) const {
        return m_Bit[target][point] != OFF ? LineWord{1} << m_Bit[target][point] : 0;
    }
    // Every point a general takes from lies on the target's lines.
    constexpr bool GeneralsOnLines() const {
        return m_bOnLines;
    }

private:
    Entry m_Entries[BOARD_POINTS]{};
    unsigned char m_Bit[BOARD_POINTS][BOARD_POINTS]{};
    bool m_bOnLines = true;
};

inline constexpr LineTable kLines{};
static_assert(kLines.GeneralsOnLines());

// Where a chariot or a cannon may end along one line from each index for each occupancy of the line:
// LineAllows for every point of it, rows of nine points and files of ten.
class SlideTable {
public:
    constexpr SlideTable() {
        for (int cannon = 0; cannon < 2; ++cannon) {
            for (int col = 0; col < BOARD_COLS; ++col)
                for (unsigned line = 0; line < 512; ++line)
                    m_Row[cannon][col][line] = Targets(cannon != 0, line, col, BOARD_COLS);
            for (int row = 0; row < BOARD_ROWS; ++row)
                for (unsigned line = 0; line < 1024; ++line)
                    m_File[cannon][row][line] = Targets(cannon != 0, line, row, BOARD_ROWS);
        }
    }

    constexpr unsigned Row(bool cannon, int col, unsigned line) const { return m_Row[cannon][col][line]; }
    constexpr unsigned File(bool cannon, int row, unsigned line) const { return m_File[cannon][row][line]; }

private:
    static constexpr unsigned short Targets(bool cannon, unsigned line, int index, int length) {
        unsigned targets = 0;
        for (int to = 0; to < length; ++to) {
            if (to == index)
                continue;
            const int low = to < index ? to : index, high = to ^ index ^ low;
            const int between = std::popcount(line & ((1u << high) - (2u << low)));
            if (LineAllows(cannon, between, (line >> to & 1u) != 0))
                targets |= 1u << to;
        }
        return static_cast<unsigned short>(targets);
    }

    unsigned short m_Row[2][BOARD_COLS][512]{};
    unsigned short m_File[2][BOARD_ROWS][1024]{};
};

inline constexpr SlideTable kSlides{};

// A horse's or an elephant's targets from each point grouped by the point that must be empty for
// them (the leg or the eye): four groups, a group without targets blocked by the piece's own point.
class StepTable {
public:
    static constexpr int HORSE = 0, RED_ELEPHANT = 1, BLACK_ELEPHANT = 2;
    struct Entry {
        unsigned char block[4];
        Bits targets[4];
    };

    constexpr StepTable() {
        const char codes[3] = {CodeOf(false, ITEM_HORSE), CodeOf(false, ITEM_ELEPHANT),
                               CodeOf(true, ITEM_ELEPHANT)};
        for (int slot = 0; slot < 3; ++slot)
            for (int from = 0; from < BOARD_POINTS; ++from) {
                Entry& entry = m_Entries[slot][from];
                int groups = 0;
                for (int to = 0; to < BOARD_POINTS; ++to) {
                    if (!kReach.Reaches(codes[slot], from, to))
                        continue;
                    const int block = slot == HORSE ? HorseLeg(from, to) : ElephantEye(from, to);
                    int g = 0;
                    while (g < groups && entry.block[g] != block)
                        ++g;
                    if (g == groups) {
                        entry.block[groups++] = static_cast<unsigned char>(block);
                    }
                    entry.targets[g] = entry.targets[g] | Bits::Of(to);
                }
                for (int g = groups; g < 4; ++g)
                    entry.block[g] = static_cast<unsigned char>(from);
            }
    }

    constexpr const Entry& Of(int slot, int from) const { return m_Entries[slot][from]; }

private:
    Entry m_Entries[3][BOARD_POINTS]{};
};

inline constexpr StepTable kSteps{};

// What of one colour reaches a target on an empty board from short range: its pawns, horses,
// elephants and advisors, each with the point that must be empty (the leg or the eye) or NO_BLOCK;
// and those pieces' points in windows of the board bytes.
class AttackTable {
public:
    static constexpr unsigned char NO_BLOCK = 0xFF;
    static constexpr int MAX_ATTACKERS = 19;  // 8 horse points, 3 pawn, 4 elephant, 4 advisor
    struct Attacker {
        char code;
        unsigned char from;
        unsigned char block;
    };
    struct Entry {
        Window windows[WINDOWS]{};
        Bits points;  // the attackers' points
        unsigned char count = 0;
        Attacker attackers[MAX_ATTACKERS]{};
    };

    constexpr AttackTable() {
        for (const bool black : {false, true}) {
            for (int target = 0; target < BOARD_POINTS; ++target) {
                Entry& entry = m_Entries[black][target];
                int low = BOARD_POINTS, high = -1;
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
                        low = from < low ? from : low;
                        high = from > high ? from : high;
                    }
                }
                // Gathered apart: g++ 12, folding |= on this member in the loop above, loses a bit.
                Bits points;
                for (int i = 0; i < entry.count; ++i)
                    points = points | Bits::Of(entry.attackers[i].from);
                entry.points = points;
                // Horses reach from two rows either side: 39 points at most, within the windows.
                for (int w = 0; w < WINDOWS; ++w) {
                    Window& window = entry.windows[w];
                    const int offset = low + WINDOW * w;
                    window.offset = static_cast<unsigned char>(
                        offset < BOARD_POINTS - WINDOW ? offset : BOARD_POINTS - WINDOW);
                    for (int i = 0; i < entry.count; ++i) {
                        const int at = entry.attackers[i].from - window.offset;
                        if (at >= 0 && at < WINDOW) {
                            window.codes[at] = entry.attackers[i].code;
                            window.care[at] = 0xFF;
                        }
                    }
                }
                m_bWindowed = m_bWindowed && (high < 0 || high < entry.windows[WINDOWS - 1].offset + WINDOW);
            }
        }
    }

    constexpr const Entry& Of(bool black, int target) const { return m_Entries[black][target]; }
    // Every attacker's point lies in its entry's windows.
    constexpr bool Windowed() const { return m_bWindowed; }

private:
    Entry m_Entries[2][BOARD_POINTS]{};
    bool m_bWindowed = true;
};

inline constexpr AttackTable kAttacks{};
static_assert(kAttacks.Windowed());

}  // namespace KELM::rules::KELM_ROUTE_NS
