#pragma once

// Whether one user's pieces can take the enemy general. The answer is the reference order's:
// facing generals if any own general can take it, else check if any other own piece can, where
// the target is the last enemy general in scan order (rows 0..9, columns 0..8). Looking outward
// from that general finds the same pieces as asking every own piece in turn.
#include <bit>
#include <cstdint>

#include "../board/StepFormats.h"
#include "Geometry.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KELM::rules {

// The short-range pieces of one colour (pawns, horses, elephants, advisors) that reach a target
// on an empty board, each with the point that must be empty (the leg or the eye) or NO_BLOCK.
class AttackTable {
public:
    static constexpr unsigned char NO_BLOCK = 0xFF;
    static constexpr int MAX_ATTACKERS = 19;  // 8 horse points, 3 pawn, 4 elephant, 4 advisor
    struct alignas(4) Attacker {
        char code;
        unsigned char from;
        unsigned char block;
    };
    struct Entry {
        unsigned char count;
        Attacker attackers[MAX_ATTACKERS];
    };

    AttackTable();

    const Entry& Of(bool black, int target) const { return m_Entries[black][target]; }

private:
    Entry m_Entries[2][BOARD_POINTS];
};

extern const AttackTable kAttacks;

// The four lines out of each point (up, down, right, left), nearest point first, each closed by
// the point itself: a walk that stops at the first occupied point stops there at the latest, the
// point being occupied.
class LineTable {
public:
    static constexpr int MAX_LENGTH = BOARD_ROWS;
    using Line = unsigned char[MAX_LENGTH];

    LineTable();

    const Line* Of(int point) const { return m_nLines[point]; }

private:
    Line m_nLines[BOARD_POINTS][4];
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

// Whether an own general of the colour can take the enemy general (the last in scan order): the
// first piece on a line out of it, and a general's move.
inline bool GeneralsFace(const char* points, bool black) {
    const int target = LastPointOf(points, CodeOf(!black, ITEM_GENERAL));
    if (target < 0)
        return false;
    const char general = CodeOf(black, ITEM_GENERAL);
    const LineTable::Line* lines = kLines.Of(target);
    for (int d = 0; d < 4; ++d) {
        const int first = *FirstOn(points, lines[d]);
        if (points[first] == general && kReach.Reaches(general, first, target))
            return true;
    }
    return false;
}

// The status of the colour's pieces, the game being in play.
inline unsigned char StatusOf(const char* points, bool black) {
    const int target = LastPointOf(points, CodeOf(!black, ITEM_GENERAL));
    if (target < 0)
        return JIANG_NONE;
    const char general = CodeOf(black, ITEM_GENERAL);
    const char chariot = CodeOf(black, ITEM_CHARIOT);
    const char cannon = CodeOf(black, ITEM_CANNON);
    bool check = false;
    // On each line the first piece may be a general or a chariot that takes, the second a cannon.
    // The enemy general that closes a line is none of them.
    const LineTable::Line* lines = kLines.Of(target);
    for (int d = 0; d < 4; ++d) {
        const unsigned char* line = FirstOn(points, lines[d]);
        const int first = *line;
        if (points[first] == general && kReach.Reaches(general, first, target))
            return JIANG_GENERALS_FACING;
        if (first == target || check)
            continue;
        const int second = *FirstOn(points, line + 1);
        check = (points[first] == chariot && kReach.Reaches(chariot, first, target)) ||
                (points[second] == cannon && kReach.Reaches(cannon, second, target));
    }
    if (check)
        return JIANG_CHECK;
    const AttackTable::Entry& entry = kAttacks.Of(black, target);
    for (int i = 0; i < entry.count; ++i) {
        const AttackTable::Attacker& a = entry.attackers[i];
        if (points[a.from] == a.code && (a.block == AttackTable::NO_BLOCK || points[a.block] == 0))
            return JIANG_CHECK;
    }
    return JIANG_NONE;
}

// JIANG_NONE, JIANG_CHECK or JIANG_GENERALS_FACING for the user's pieces on the board.
inline unsigned char JiangStatus(int user, const char board[10][9], unsigned char started,
                                 unsigned char blackUser) {
    // Out of play every capture is refused, and a user outside 0 and 1 has no side.
    if ((user != 0 && user != 1) || !started)
        return JIANG_NONE;
    return StatusOf(&board[0][0], user == blackUser);
}

}  // namespace KELM::rules
