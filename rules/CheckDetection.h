#pragma once

// Whether one user's pieces can take the enemy general. The answer is the reference order's:
// facing generals if any own general can take it, else check if any other own piece can, where
// the target is the last enemy general in scan order (rows 0..9, columns 0..8). Looking outward
// from that general finds the same pieces as asking every own piece in turn.
#include <bit>
#include <cstdint>

#include "../board/StepFormats.h"
#include "BoardLegality.h"
#include "Geometry.h"
#include "WideCheckDetection.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KELM::rules {

// What of one colour reaches a target on an empty board: the points its general reaches it from,
// and its short-range pieces (pawns, horses, elephants, advisors), each with the point that must
// be empty (the leg or the eye) or NO_BLOCK.
class AttackTable {
public:
    static constexpr unsigned char NO_BLOCK = 0xFF;
    static constexpr int MAX_GENERALS = 7;    // 3 along the file, 4 in the palace
    static constexpr int MAX_ATTACKERS = 19;  // 8 horse points, 3 pawn, 4 elephant, 4 advisor
    struct alignas(4) Attacker {
        char code;
        unsigned char from;
        unsigned char block;
    };
    // Three sixteen-point windows of the board that hold every attacker's point, with the code
    // each such point must hold for the attacker to stand there, and a mask of those points.
    static constexpr int WINDOWS = 3;
    struct Window {
        alignas(16) char codes[16];
        alignas(16) unsigned char mask[16];
    };
    struct General {
        unsigned char from;
        signed char step;  // towards the target, as LineStep gives it
    };
    struct Entry {
        unsigned char generalCount;
        General generals[MAX_GENERALS];
        unsigned char count;
        Attacker attackers[MAX_ATTACKERS];
        unsigned char offsets[WINDOWS];
        Window windows[WINDOWS];
    };

    AttackTable();

    const Entry& Of(bool black, int target) const { return m_Entries[black][target]; }

private:
    Entry m_Entries[2][BOARD_POINTS];
};

extern const AttackTable kAttacks;

// The two lines out of each point along its file (up, down), nearest point first, each closed by
// the point itself: a walk that stops at the first occupied point stops there at the latest, the
// point being occupied.
class LineTable {
public:
    static constexpr int MAX_LENGTH = BOARD_ROWS;
    using Line = unsigned char[MAX_LENGTH];

    LineTable();

    const Line* Of(int point) const { return m_nLines[point]; }

private:
    Line m_nLines[BOARD_POINTS][2];
};

extern const LineTable kLines;

// Colour codes of one side.
constexpr char CodeOf(bool black, unsigned kind) {
    return static_cast<char>(kind | (black ? ITEM_BLACK : 0));
}

// Index of the last point holding exactly code, -1 if none.
inline int LastPointOf(const char* points, char code) {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(code);
    const auto found = [&](int offset) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(points + offset));
        return static_cast<std::uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))));
    };
    // Points 64..89: the last load overlaps so as not to read past the board.
    const std::uint64_t high = found(64) | (found(BOARD_POINTS - 16) >> 6) << 16;
    if (high != 0)
        return 64 + std::bit_width(high) - 1;
    const std::uint64_t low = found(0) | found(16) << 16 | found(32) << 32 | found(48) << 48;
    return std::bit_width(low) - 1;
#else
    int point = BOARD_POINTS - 1;
    while (point >= 0 && points[point] != code)
        --point;
    return point;
#endif
}

// The first occupied point of a line out of an occupied point, the point itself if none.
inline const unsigned char* FirstOn(const char* points, const unsigned char* line) {
    while (points[*line] == 0)
        ++line;
    return line;
}

// Whether an own general of the colour takes the enemy general on target.
inline bool GeneralTakes(const char* points, bool black, int target) {
    const char general = CodeOf(black, ITEM_GENERAL);
    const AttackTable::Entry& entry = kAttacks.Of(black, target);
    for (int i = 0; i < entry.generalCount; ++i) {
        const AttackTable::General& g = entry.generals[i];
        if (points[g.from] == general && ClearBetween(points, g.from, target, g.step))
            return true;
    }
    return false;
}

// Whether an own general of the colour can take the enemy general, the last in scan order.
inline bool GeneralsFace(const char* points, bool black) {
    const int target = LastPointOf(points, CodeOf(!black, ITEM_GENERAL));
    return target >= 0 && GeneralTakes(points, black, target);
}

// The first and second occupied point of a row's occupancy bits beyond a column, to the right
// (higher columns) or to the left; -1 where there is none.
inline void RightOf(unsigned row, int col, int& first, int& second) {
    const unsigned beyond = row >> (col + 1);
    first = beyond != 0 ? col + 1 + std::countr_zero(beyond) : -1;
    const unsigned rest = beyond & (beyond - 1);
    second = rest != 0 ? col + 1 + std::countr_zero(rest) : -1;
}
inline void LeftOf(unsigned row, int col, int& first, int& second) {
    const unsigned beyond = row & ((1u << col) - 1);
    first = std::bit_width(beyond) - 1;
    const unsigned rest = first >= 0 ? beyond & ~(1u << first) : 0;
    second = std::bit_width(rest) - 1;
}

// Occupancy bits of one row, bit c for column c.
inline unsigned RowBits(const char* points, int row) {
#if defined(__SSE2__)
    const int offset = row * BOARD_COLS <= BOARD_POINTS - 16 ? row * BOARD_COLS : BOARD_POINTS - 16;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(points + offset));
    const auto empty = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
    return (~empty >> (row * BOARD_COLS - offset)) & 0x1FFu;
#else
    unsigned bits = 0;
    for (int col = 0; col < BOARD_COLS; ++col)
        bits |= (points[row * BOARD_COLS + col] != 0 ? 1u : 0u) << col;
    return bits;
#endif
}

// Whether a short-range piece of the colour takes the enemy general on target.
inline bool ShortRangeTakes(const char* points, bool black, int target) {
    const AttackTable::Entry& entry = kAttacks.Of(black, target);
#if defined(__SSE2__)
    // Most of the time no attacker's point holds its attacker: one look at the windows says so.
    unsigned standing = 0;
    for (int k = 0; k < AttackTable::WINDOWS; ++k) {
        const AttackTable::Window& window = entry.windows[k];
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(points + entry.offsets[k]));
        const __m128i same =
            _mm_cmpeq_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(window.codes)));
        standing |= static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(same, _mm_load_si128(reinterpret_cast<const __m128i*>(window.mask)))));
    }
    if (standing == 0)
        return false;
#endif
    for (int i = 0; i < entry.count; ++i) {
        const AttackTable::Attacker& a = entry.attackers[i];
        if (points[a.from] == a.code && (a.block == AttackTable::NO_BLOCK || points[a.block] == 0))
            return true;
    }
    return false;
}

// The status of the colour's pieces, the game being in play.
[[gnu::always_inline]] inline unsigned char StatusOf(const char* points, bool black) {
    const int target = LastPointOf(points, CodeOf(!black, ITEM_GENERAL));
    if (target < 0)
        return JIANG_NONE;
    // The first and second piece on each line out of the target: right, left, up, down. The target
    // stands in for none, since the enemy general there is none of the pieces looked for.
    int first[4], second[4];
    const int row = target / BOARD_COLS, col = target % BOARD_COLS;
    const unsigned rowBits = RowBits(points, row);
    RightOf(rowBits, col, first[0], second[0]);
    LeftOf(rowBits, col, first[1], second[1]);
    for (int d = 0; d < 2; ++d) {
        first[d] = first[d] < 0 ? target : row * BOARD_COLS + first[d];
        second[d] = second[d] < 0 ? target : row * BOARD_COLS + second[d];
    }
    const LineTable::Line* lines = kLines.Of(target);
    for (int d = 0; d < 2; ++d) {
        const unsigned char* line = FirstOn(points, lines[d]);
        first[2 + d] = *line;
        second[2 + d] = *line == target ? target : *FirstOn(points, line + 1);
    }
    const char general = CodeOf(black, ITEM_GENERAL);
    for (const int point : first)
        if (points[point] == general && kReach.Reaches(general, point, target))
            return JIANG_GENERALS_FACING;
    const char chariot = CodeOf(black, ITEM_CHARIOT);
    const char cannon = CodeOf(black, ITEM_CANNON);
    for (int d = 0; d < 4; ++d)
        if ((points[first[d]] == chariot && kReach.Reaches(chariot, first[d], target)) ||
            (points[second[d]] == cannon && kReach.Reaches(cannon, second[d], target)))
            return JIANG_CHECK;
    return ShortRangeTakes(points, black, target) ? JIANG_CHECK : JIANG_NONE;
}

// JIANG_NONE, JIANG_CHECK or JIANG_GENERALS_FACING for the user's pieces on the board.
inline unsigned char JiangStatus(int user, const char board[10][9], unsigned char started,
                                 unsigned char blackUser) {
    // Out of play every capture is refused, and a user outside 0 and 1 has no side.
    if (!IsUser(user) || !started)
        return JIANG_NONE;
    const bool black = user == blackUser;
    if (kWideStatus)
        return black ? WideStatusOfBlack(&board[0][0]) : WideStatusOfRed(&board[0][0]);
    // One copy per colour, each with its codes and tables fixed.
    return black ? StatusOf(&board[0][0], true) : StatusOf(&board[0][0], false);
}

}  // namespace KELM::rules
