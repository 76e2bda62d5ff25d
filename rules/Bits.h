#pragma once

// Sets of board points, and the few primitives that read them from the 90 board bytes. These are
// the only processor-specific code of the rules: the route is chosen when the library is built
// (KELM_RULES_ROUTE), never at run time, and KELMGame::RulesRoute() names it.
#include <bit>
#include <cstdint>
#include <cstring>

#include "../board/Pieces.h"

#if defined(KELM_ROUTE_SSE2)
#include <emmintrin.h>
#endif

namespace KELM::rules {

#if defined(KELM_ROUTE_SSE2)
inline constexpr const char* kRoute = "sse2";
#else
inline constexpr const char* kRoute = "portable";
#endif

// Points 0..62 (rows 0..6) in lo, points 63..89 (rows 7..9) in hi: whole rows in each word, so that
// a row is one shift and a file one multiply.
struct Bits {
    std::uint64_t lo = 0, hi = 0;

    static constexpr int SPLIT = 63;

    static constexpr Bits Of(int point) {
        return point < SPLIT ? Bits{std::uint64_t{1} << point, 0}
                             : Bits{0, std::uint64_t{1} << (point - SPLIT)};
    }
    constexpr bool Has(int point) const {
        return point < SPLIT ? (lo >> point) & 1u : (hi >> (point - SPLIT)) & 1u;
    }
    constexpr bool Any() const { return (lo | hi) != 0; }
    constexpr int Count() const { return std::popcount(lo) + std::popcount(hi); }
    constexpr Bits operator|(Bits b) const { return {lo | b.lo, hi | b.hi}; }
    constexpr Bits operator&(Bits b) const { return {lo & b.lo, hi & b.hi}; }
    constexpr Bits operator~() const { return {~lo, ~hi}; }
    constexpr Bits& operator|=(Bits b) { return *this = *this | b; }
    constexpr Bits& operator&=(Bits b) { return *this = *this & b; }
    // The highest point, -1 for none.
    constexpr int Last() const { return hi != 0 ? SPLIT + std::bit_width(hi) - 1 : std::bit_width(lo) - 1; }
    // The points of a row's nine bits, and of a file's ten: the inverse of Row and File, the file's
    // bits spread nine apart by one multiply.
    static constexpr Bits FromRow(int row, unsigned bits) {
        return row < 7 ? Bits{std::uint64_t{bits} << (BOARD_COLS * row), 0}
                       : Bits{0, std::uint64_t{bits} << (BOARD_COLS * (row - 7))};
    }
    static constexpr Bits FromFile(int col, unsigned bits) {
        const std::uint64_t low = (std::uint64_t{bits & 0x7Fu} * 0x0101010101010101u) & 0x0040201008040201u;
        const std::uint64_t high =
            (bits >> 7 & 1u) | std::uint64_t{bits >> 8 & 1u} << 9 | std::uint64_t{bits >> 9 & 1u} << 18;
        return Bits{low << col, high << col};
    }
    // The nine occupancy bits of a row, bit c for column c.
    constexpr unsigned Row(int row) const {
        return static_cast<unsigned>((row < 7 ? lo >> (BOARD_COLS * row) : hi >> (BOARD_COLS * (row - 7))) &
                                     0x1FF);
    }
    // The ten bits of a file, bit r for row r: each word's points of the file, nine apart, gathered by
    // one multiply whose partial products never meet.
    constexpr unsigned File(int col) const {
        const std::uint64_t low = ((lo >> col) & 0x0040201008040201u) * 0x0101010101010101u >> 56;
        const std::uint64_t high = hi >> col;
        return static_cast<unsigned>((low & 0x7F) | (high & 1) << 7 | (high >> 8 & 2) << 7 |
                                     (high >> 16 & 4) << 7);
    }
};

// Calls f(point) for every point of b, in ascending order.
template <typename F> inline void ForEach(Bits b, F&& f) {
    for (std::uint64_t w = b.lo; w != 0; w &= w - 1)
        f(std::countr_zero(w));
    for (std::uint64_t w = b.hi; w != 0; w &= w - 1)
        f(Bits::SPLIT + std::countr_zero(w));
}

// Points 0..63 and 64..89 of the board as read by the primitives, before the split into rows.
struct Words {
    std::uint64_t low, high;
};

constexpr Bits Split(Words w) {
    return Bits{w.low & ~(std::uint64_t{1} << 63), w.low >> 63 | w.high << 1};
}

#if defined(KELM_ROUTE_SSE2)

// Sixteen bytes from offset; the last load, at 74, overlaps so as not to read past point 89.
inline __m128i Load(const char* points, int offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(points + offset));
}

// The points whose byte passes the test, one compare and mask per sixteen points.
template <typename Test> inline Words Select(const char* points, Test test) {
    const auto mask = [&](int offset) {
        return static_cast<std::uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(test(Load(points, offset)))));
    };
    return Words{mask(0) | mask(16) << 16 | mask(32) << 32 | mask(48) << 48,
                 mask(64) | (mask(BOARD_POINTS - 16) >> 6) << 16};
}

inline Bits Occupied(const char* points) {
    const __m128i zero = _mm_setzero_si128();
    return ~Split(Select(points, [&](__m128i v) { return _mm_cmpeq_epi8(v, zero); })) &
           Bits{~std::uint64_t{0} >> 1, (std::uint64_t{1} << 27) - 1};
}

inline Bits Holding(const char* points, char code) {
    const __m128i wanted = _mm_set1_epi8(code);
    return Split(Select(points, [&](__m128i v) { return _mm_cmpeq_epi8(v, wanted); }));
}

// The points whose byte has the black bit, whatever else it holds.
inline Bits BlackBit(const char* points) {
    return Split(Select(points, [](__m128i v) { return v; }));
}

#else

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
constexpr std::uint64_t kHigh1 = 0x8080808080808080u;

// The high bit of each of eight bytes, packed into eight bits.
constexpr std::uint64_t PackHighBits(std::uint64_t flags) {
    return ((flags & kHigh1) >> 7) * 0x0102040810204080u >> 56;
}

constexpr std::uint64_t NonZeroBytes(std::uint64_t x) {
    return ((x & kLow7) + kLow7) | x;
}

inline std::uint64_t Load8(const char* at) {
    std::uint64_t x;
    std::memcpy(&x, at, sizeof x);
    if constexpr (std::endian::native == std::endian::big)
        x = __builtin_bswap64(x);
    return x;
}

// Eight bytes at a time; the last eight, from 82, overlap so as not to read past point 89.
template <typename Test> inline Words Select(const char* points, Test test) {
    std::uint64_t low = 0, high = 0;
    for (int k = 0; k < 8; ++k)
        low |= PackHighBits(test(Load8(points + 8 * k))) << (8 * k);
    for (int k = 0; k < 2; ++k)
        high |= PackHighBits(test(Load8(points + 64 + 8 * k))) << (8 * k);
    // Points 80..87, then 88 and 89 from the overlapping last eight.
    high |= PackHighBits(test(Load8(points + 80))) << 16 |
            (PackHighBits(test(Load8(points + BOARD_POINTS - 8))) >> 6) << 24;
    return Words{low, high};
}

inline Bits Occupied(const char* points) {
    return Split(Select(points, NonZeroBytes));
}

inline Bits Holding(const char* points, char code) {
    const std::uint64_t copies = std::uint64_t{static_cast<unsigned char>(code)} * 0x0101010101010101u;
    return Split(Select(points, [&](std::uint64_t x) { return ~NonZeroBytes(x ^ copies); }));
}

inline Bits BlackBit(const char* points) {
    return Split(Select(points, [](std::uint64_t x) { return x; }));
}

#endif

}  // namespace KELM::rules
