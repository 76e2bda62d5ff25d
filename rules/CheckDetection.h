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

// JIANG_NONE, JIANG_CHECK or JIANG_GENERALS_FACING for the user's pieces on the board.
unsigned char JiangStatus(int user, const char board[10][9], unsigned char started, unsigned char blackUser);

// The short-range pieces of one colour (pawns, horses, elephants, advisors) that reach a target
// on an empty board, each with the point that must be empty (the leg or the eye) or NO_BLOCK.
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
        unsigned char count;
        Attacker attackers[MAX_ATTACKERS];
    };

    AttackTable();

    const Entry& Of(bool black, int target) const { return m_Entries[black][target]; }

private:
    Entry m_Entries[2][BOARD_POINTS];
};

extern const AttackTable kAttacks;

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
    const std::uint64_t high = found(64) | (found(74) >> 6) << 16;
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

// Colour codes of one side.
constexpr char CodeOf(bool black, unsigned kind) {
    return static_cast<char>(kind | (black ? ITEM_BLACK : 0));
}

// One of the four lines out of a point: its step between points and how many points it has.
struct Ray {
    int step;
    int length;
};
inline void RaysFrom(int point, Ray rays[4]) {
    const int row = point / BOARD_COLS, col = point % BOARD_COLS;
    rays[0] = {BOARD_COLS, BOARD_ROWS - 1 - row};
    rays[1] = {-BOARD_COLS, row};
    rays[2] = {1, BOARD_COLS - 1 - col};
    rays[3] = {-1, col};
}

// Whether an own general of the colour can take the enemy general (the last in scan order): the
// first piece on a line out of it, and a general's move.
inline bool GeneralsFace(const char* points, bool black) {
    const int target = LastPointOf(points, CodeOf(!black, ITEM_GENERAL));
    if (target < 0)
        return false;
    const char general = CodeOf(black, ITEM_GENERAL);
    Ray rays[4];
    RaysFrom(target, rays);
    for (const Ray& ray : rays) {
        int point = target;
        for (int left = ray.length; left > 0; --left) {
            point += ray.step;
            if (points[point] != 0) {
                if (points[point] == general && kReach.Reaches(general, point, target))
                    return true;
                break;
            }
        }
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
    Ray rays[4];
    RaysFrom(target, rays);
    // On each line the first piece may be a general or a chariot that takes, the second a cannon.
    for (const Ray& ray : rays) {
        int point = target;
        int left = ray.length;
        while (left > 0 && points[point + ray.step] == 0) {
            point += ray.step;
            --left;
        }
        if (left == 0)
            continue;
        point += ray.step;
        --left;
        const char first = points[point];
        if (first == general && kReach.Reaches(general, point, target))
            return JIANG_GENERALS_FACING;
        if (check)
            continue;
        if (first == chariot && kReach.Reaches(chariot, point, target)) {
            check = true;
            continue;
        }
        while (left > 0) {
            point += ray.step;
            --left;
            if (points[point] != 0) {
                check = points[point] == cannon && kReach.Reaches(cannon, point, target);
                break;
            }
        }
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

}  // namespace KELM::rules
