#pragma once

// Sets of board points, and the few primitives that read them from the 90 board bytes: the only
// processor-specific code of the rules. rules/Core.cpp compiles the whole core once per route,
// each in a namespace of its own (KELM_ROUTE_NS), so that no code built for one processor is ever
// shared with another; the library chooses among the routes it holds when it loads (rules/Rules.h).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "../board/Pieces.h"
#include "Copies.h"

#if !defined(KELM_ROUTE_NS)
#error "the rules' core is compiled per route, by rules/Core.cpp"
#endif

#if defined(KELM_ROUTE_AVX2)
#include <immintrin.h>
#elif defined(KELM_ROUTE_SSE2)
#include <emmintrin.h>
#endif

namespace KELM::rules::KELM_ROUTE_NS {

#if defined(KELM_ROUTE_AVX2)
inline constexpr const char* kRoute = "avx2";
#elif defined(KELM_ROUTE_SSE2)
inline constexpr const char* kRoute = "sse2";
#else
inline constexpr const char* kRoute = "portable";
#endif

constexpr int Popcount(std::uint64_t x) {
#if defined(KELM_ROUTE_AVX2)
    return std::popcount(x);  // one instruction here
#else
    // Without the instruction, bits summed in place: cheaper than the library call.
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
#endif
}

// The bits of one file in each word: rows 0..6 of lo, rows 7..9 of hi, column 0.
constexpr std::uint64_t kFileLow = 0x0040201008040201u;
constexpr std::uint64_t kFileHigh = 0x0000000000040201u;

// Points 0..62 (rows 0..6) in lo, points 63..89 (rows 7..9) in hi: whole rows in each word, so that
// a row is one shift.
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
    constexpr int Count() const { return Popcount(lo) + Popcount(hi); }
    constexpr Bits operator|(Bits b) const { return {lo | b.lo, hi | b.hi}; }
    constexpr Bits operator&(Bits b) const { return {lo & b.lo, hi & b.hi}; }
    constexpr Bits operator~() const { return {~lo, ~hi}; }
    constexpr Bits& operator|=(Bits b) { return *this = *this | b; }
    constexpr Bits& operator&=(Bits b) { return *this = *this & b; }
    // The lowest point, of a set that has one.
    constexpr int First() const { return lo != 0 ? std::countr_zero(lo) : SPLIT + std::countr_zero(hi); }
    // The highest point, -1 for none.
    constexpr int Last() const { return hi != 0 ? SPLIT + std::bit_width(hi) - 1 : std::bit_width(lo) - 1; }
    // A row's nine bits as points, and a file's ten: the inverse of Row and File.
    static constexpr Bits FromRow(int row, unsigned bits) {
        return row < 7 ? Bits{std::uint64_t{bits} << (BOARD_COLS * row), 0}
                       : Bits{0, std::uint64_t{bits} << (BOARD_COLS * (row - 7))};
    }
    static constexpr Bits FromFile(int col, unsigned bits) {
#if defined(KELM_ROUTE_AVX2)
        if (!std::is_constant_evaluated())
            return Bits{_pdep_u64(bits, kFileLow << col), _pdep_u64(bits >> 7, kFileHigh << col)};
#endif
        // The low seven bits spread nine apart by one multiply whose partial products never meet.
        const std::uint64_t low = (std::uint64_t{bits & 0x7Fu} * 0x0101010101010101u) & 0x0040201008040201u;
        const std::uint64_t high =
            (bits >> 7 & 1u) | std::uint64_t{bits >> 8 & 1u} << 9 | std::uint64_t{bits >> 9 & 1u} << 18;
        return Bits{low << col, high << col};
    }
    // The nine bits of a row, bit c for column c.
    constexpr unsigned Row(int row) const {
        return static_cast<unsigned>((row < 7 ? lo >> (BOARD_COLS * row) : hi >> (BOARD_COLS * (row - 7))) &
                                     0x1FF);
    }
    // The ten bits of a file, bit r for row r.
    constexpr unsigned File(int col) const {
#if defined(KELM_ROUTE_AVX2)
        if (!std::is_constant_evaluated())
            return static_cast<unsigned>(_pext_u64(lo, kFileLow << col) | _pext_u64(hi, kFileHigh << col)
                                                                              << 7);
#endif
        // Each word's points of the file gathered by one multiply.
        const std::uint64_t low = ((lo >> col) & 0x0040201008040201u) * 0x0101010101010101u >> 56;
        const std::uint64_t high = hi >> col;
        return static_cast<unsigned>((low & 0x7F) | (high & 1) << 7 | (high >> 8 & 2) << 7 |
                                     (high >> 16 & 4) << 7);
    }
};

// Calls f(point) for every point of b, in ascending order.
template <typename F> [[gnu::always_inline]] inline void ForEach(Bits b, F&& f) {
    for (std::uint64_t w = b.lo; w != 0; w &= w - 1)
        f(std::countr_zero(w));
    for (std::uint64_t w = b.hi; w != 0; w &= w - 1)
        f(Bits::SPLIT + std::countr_zero(w));
}

// The whole board as sets: the occupied points, the black ones, and those of each kind 1..7 of
// either colour (a byte with any of the four bits between the black bit and the kind's set is of
// no kind).
struct Planes {
    Bits occupied, black;
    Bits kinds[8];  // by kind; kinds[0] unused

    [[gnu::always_inline]] constexpr Bits Kind(unsigned kind) const { return kinds[kind]; }
    [[gnu::always_inline]] constexpr Bits Colour(bool isBlack) const {
        return isBlack ? black : occupied & ~black;
    }
    // The points holding a piece code, its kind 1..7.
    [[gnu::always_inline]] constexpr Bits Holding(char code) const {
        return Kind(KindOf(code)) & Colour(IsBlack(code));
    }
};

// The kinds from the three bits of the kind and the set of points whose four bits above them are
// clear.
[[gnu::always_inline]] inline void SetKinds(Planes& planes, Bits bit0, Bits bit1, Bits bit2, Bits plain) {
    for (unsigned kind = 1; kind < 8; ++kind)
        planes.kinds[kind] = plain & ((kind & 1) != 0 ? bit0 : ~bit0) & ((kind & 2) != 0 ? bit1 : ~bit1) &
                             ((kind & 4) != 0 ? bit2 : ~bit2);
}

// The low word holds points 0..62, rows 0..6.
constexpr std::uint64_t kLowPoints = ~std::uint64_t{0} >> 1;

// The points of the four lines out of a point as one set of bits, LineWord: each line is a run of
// bits outward from the point, closed by two bits that are always set. AVX2 and the portable route
// put the lines one after the other in 32 bits, gathering each point's byte: AVX2 shuffles sixteen
// board bytes at a time into place (per chunk, the chunk's byte for each bit, 0x80 for none).
//
// SSE2 has no byte shuffle, so its lines are where two vectors of sixteen bytes put them, one for the
// row at bit 0 and one for the file at bit 18, in 64 bits. Each vector is two halves of loads, one
// reversed, that hold the two lines outward, one beginning at the vector's first byte or ending at its
// last so that the other always has room for its closing bits: the row's loads start next to the
// point, or end there (RowEnds, near the board's end, where a load after the point would read past
// it); the file's rows run from 0 or, from row 5 (FileFromTop), from 9. The vectors' other bytes are
// other points' or closing bits.
#if defined(KELM_ROUTE_SSE2)
using LineWord = std::uint64_t;
#else
using LineWord = std::uint32_t;
#endif

struct LinePoints {
    static constexpr int MAX = 17;  // a row and a file besides the point
    static constexpr int CHUNKS = 6;
    static constexpr int kChunkOffsets[CHUNKS] = {0, 16, 32, 48, 64, BOARD_POINTS - 16};
#if defined(KELM_ROUTE_AVX2)
    alignas(32) unsigned char shuffle[CHUNKS][32];
#elif defined(KELM_ROUTE_SSE2)
    LineWord points;  // the bits of the lines' points
#else
    unsigned char count;
    unsigned char bit[MAX], point[MAX];  // each point's bit and board point, read one by one
#endif

    // The first bit of line d (right, left, up the file, down the file) out of a point, next being
    // the first bit after the lines before it.
    static constexpr int First(int point, int d, [[maybe_unused]] int next) {
#if defined(KELM_ROUTE_SSE2)
        const int row = point / BOARD_COLS, col = point % BOARD_COLS;
        const bool ends = RowEnds(point), top = FileFromTop(row);
        const int first[4] = {ends ? 8 + col : 0, ends ? 0 : 16 - col, FILE + row + (top ? 7 : 1),
                              FILE + (top ? 10 : 16) - row};
        return first[d];
#else
        (void)point, (void)d;
        return next;
#endif
    }
    static constexpr int FILE = 18;  // where the file's bits begin
    static constexpr bool RowEnds(int point) {
        return point > BOARD_POINTS - 17;
    }
    static constexpr bool FileFromTop(int row) {
        return row >= 5;
    }
};

// The bits of the lines' points that are occupied, and of those holding each of some codes.
template <int N> struct LineSets {
    LineWord occupied;
    LineWord holding[N > 0 ? N : 1];
};

#if defined(KELM_ROUTE_AVX2) || defined(KELM_ROUTE_SSE2)

inline __m128i Load16(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
inline unsigned Mask16(__m128i v) {
    return static_cast<unsigned>(_mm_movemask_epi8(v));
}

#endif

#if defined(KELM_ROUTE_AVX2)

inline std::uint64_t Mask32(__m256i v) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

// Points 0..31, 31..62 and 58..89: the last load overlaps so as not to read past point 89. Each set is
// made from the three loads at once and pinned to general registers: left free, the compiler packs
// the masks of several sets into vectors to combine them, which costs more than it saves.
inline Planes Read(const char* points) {
    const auto load = [&](int at) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(points + at));
    };
    const __m256i a = load(0), b = load(31), c = load(BOARD_POINTS - 32);
    const auto plane = [](__m256i x, __m256i y, __m256i z) {
        std::uint64_t low = Mask32(x), middle = Mask32(y), high = Mask32(z);
        asm("" : "+r"(low), "+r"(middle), "+r"(high));
        return Bits{low | middle << 31, high >> 5};
    };
    const __m256i zero = _mm256_setzero_si256();
    Planes planes;
    planes.occupied =
        ~plane(_mm256_cmpeq_epi8(a, zero), _mm256_cmpeq_epi8(b, zero), _mm256_cmpeq_epi8(c, zero)) &
        Bits{kLowPoints, ~std::uint64_t{0} >> (64 - (BOARD_POINTS - Bits::SPLIT))};
    planes.black = plane(a, b, c);
    const __m256i low7 = _mm256_set1_epi8(0x7F);
    const __m256i ka = _mm256_and_si256(a, low7), kb = _mm256_and_si256(b, low7),
                  kc = _mm256_and_si256(c, low7);
    for (int k = 1; k < 8; ++k) {
        const __m256i code = _mm256_set1_epi8(static_cast<char>(k));
        planes.kinds[k] =
            plane(_mm256_cmpeq_epi8(ka, code), _mm256_cmpeq_epi8(kb, code), _mm256_cmpeq_epi8(kc, code));
    }
    return planes;
}

// Thirty-two copies of a code, a compare's memory operand (Copies.h).
template <char Code> struct Copies {
    static __m256i Get() {
        return _mm256_load_si256(
            reinterpret_cast<const __m256i*>(kByteCopies.bytes[static_cast<unsigned char>(Code)]));
    }
};

template <char Code> inline Bits HoldingOf(const char* points) {
    const __m256i wanted = Copies<Code>::Get();
    const auto same = [&](int at) {
        return Mask32(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(points + at)), wanted));
    };
    return Bits{(same(0) | same(32) << 32) & kLowPoints, same(BOARD_POINTS - 32) >> 5};
}

// The last point holding code, -1 for none: the board's end first, where it usually stands.
template <char Code> inline int LastOf(const char* points) {
    const __m256i wanted = Copies<Code>::Get();
    const auto same = [&](int at) {
        return Mask32(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(points + at)), wanted));
    };
    if (const std::uint64_t high = same(BOARD_POINTS - 32); high != 0)
        return BOARD_POINTS - 32 + std::bit_width(high) - 1;
    return std::bit_width(same(0) | same(32) << 32) - 1;
}

// The lines' bytes by one shuffle of each chunk, then one compare per code.
template <char... Codes>
inline LineSets<sizeof...(Codes)> ReadLines(const char* points, const LinePoints& lines, int /*point*/) {
    __m256i bytes = _mm256_setzero_si256();
    for (int c = 0; c < LinePoints::CHUNKS; ++c) {
        const __m256i chunk = _mm256_broadcastsi128_si256(Load16(points + LinePoints::kChunkOffsets[c]));
        bytes = _mm256_or_si256(
            bytes, _mm256_shuffle_epi8(
                       chunk, _mm256_load_si256(reinterpret_cast<const __m256i*>(lines.shuffle[c]))));
    }
    const auto same = [&](__m256i wanted) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, wanted)));
    };
    return LineSets<sizeof...(Codes)>{~same(_mm256_setzero_si256()), {same(Copies<Codes>::Get())...}};
}

#elif defined(KELM_ROUTE_SSE2)

struct Masks16 {
    std::uint64_t m[6];

    explicit Masks16(const char* at) {
        const __m128i v = Load16(at);
        const __m128i zero = _mm_setzero_si128();
        m[0] = ~Mask16(_mm_cmpeq_epi8(v, zero)) & 0xFFFFu;
        m[1] = Mask16(v);
        m[2] = Mask16(_mm_slli_epi16(v, 7));
        m[3] = Mask16(_mm_slli_epi16(v, 6));
        m[4] = Mask16(_mm_slli_epi16(v, 5));
        m[5] = Mask16(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(0x78)), zero));
    }
};

// Points 0..63 in four loads, 63..89 in two, the last from 74 so as not to read past point 89.
inline Planes Read(const char* points) {
    const Masks16 a(points), b(points + 16), c(points + 32), d(points + 48), e(points + 63),
        f(points + BOARD_POINTS - 16);
    const auto plane = [&](int k) {
        return Bits{(a.m[k] | b.m[k] << 16 | c.m[k] << 32 | d.m[k] << 48) & kLowPoints, e.m[k] | (f.m[k] >> 5)
                                                                                                     << 16};
    };
    Planes planes;
    planes.occupied = plane(0);
    planes.black = plane(1);
    SetKinds(planes, plane(2), plane(3), plane(4), plane(5));
    return planes;
}

template <char Code> inline Bits HoldingOf(const char* points) {
    const __m128i wanted = _mm_set1_epi8(Code);
    const auto same = [&](int at) {
        return std::uint64_t{Mask16(_mm_cmpeq_epi8(Load16(points + at), wanted))};
    };
    return Bits{(same(0) | same(16) << 16 | same(32) << 32 | same(48) << 48) & kLowPoints,
                same(63) | (same(BOARD_POINTS - 16) >> 5) << 16};
}

// The board's end first, where it usually stands: points 64..89, the last load from 74 so as not to
// read past point 89.
template <char Code> inline int LastOf(const char* points) {
    const __m128i wanted = _mm_set1_epi8(Code);
    const auto same = [&](int at) {
        return std::uint64_t{Mask16(_mm_cmpeq_epi8(Load16(points + at), wanted))};
    };
    if (const std::uint64_t high = same(64) | (same(BOARD_POINTS - 16) >> 6) << 16; high != 0)
        return 64 + std::bit_width(high) - 1;
    return std::bit_width(same(0) | same(16) << 16 | same(32) << 32 | same(48) << 48) - 1;
}

// Sixteen bytes in the reverse order.
inline __m128i Reversed(__m128i v) {
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_shuffle_epi32(v, 0x1B), 0xB1), 0xB1);
    return _mm_or_si128(_mm_srli_epi16(v, 8), _mm_slli_epi16(v, 8));
}

// The low half of one vector, the high half of another.
inline __m128i Halves(__m128i low, __m128i high) {
    return _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(high), _mm_castsi128_pd(low)));
}

// The row's lines out of a point: right from byte 0 and left to byte 15, or near the board's end
// left from byte 0 and right to byte 15.
[[gnu::always_inline]] inline __m128i RowLines(const char* points, int point, int row) {
    if (!LinePoints::RowEnds(point))
        return Halves(Load16(points + point + 1), Reversed(Load16(points + BOARD_COLS * row)));
    return Halves(Reversed(Load16(points + point - 16)), Load16(points + BOARD_COLS * row - 7));
}

// The file's lines out of a point: its points in bytes 0..9 row by row, from row 0 or (Top) from
// row 9 (rows 0..7, or 7..0, from loads that stay on the board, interleaved; the other two inserted as
// one word), the line away from that end in bytes 0..11 and the other, reversed, to byte 15.
template <bool Top> [[gnu::always_inline]] inline __m128i FileLines(const char* points, int col) {
    const char* at = points + col + (Top ? BOARD_COLS * 7 : 0);
    constexpr int step = Top ? -BOARD_COLS : BOARD_COLS;
    const auto pair = [&](int k) {
        return _mm_unpacklo_epi8(Load16(at + step * k), Load16(at + step * (k + 1)));
    };
    const __m128i eight =
        _mm_unpacklo_epi32(_mm_unpacklo_epi16(pair(0), pair(2)), _mm_unpacklo_epi16(pair(4), pair(6)));
    const int eighth = static_cast<unsigned char>(points[col + BOARD_COLS * 8]),
              ninth = static_cast<unsigned char>(points[col + BOARD_COLS * 9]);
    const __m128i file = Top ? _mm_insert_epi16(_mm_slli_si128(eight, 2), ninth | eighth << 8, 0)
                             : _mm_insert_epi16(eight, eighth | ninth << 8, 4);
    const __m128i low = _mm_set_epi32(0, -1, -1, -1);
    return _mm_or_si128(_mm_and_si128(low, file), _mm_andnot_si128(low, Reversed(file)));
}

// The lines' bits of each code from the masks of the row's and the file's vectors.
template <char... Codes>
[[gnu::always_inline]] inline LineSets<sizeof...(Codes)> ReadLines(const char* points,
                                                                   const LinePoints& lines, int point) {
    const int row = point / BOARD_COLS;
    const int col = point - BOARD_COLS * row;
    const __m128i rowBytes = RowLines(points, point, row);
    const __m128i fileBytes =
        LinePoints::FileFromTop(row) ? FileLines<true>(points, col) : FileLines<false>(points, col);
    const auto same = [&](char code) {
        const __m128i wanted = _mm_set1_epi8(code);
        return LineWord{Mask16(_mm_cmpeq_epi8(rowBytes, wanted))} |
               LineWord{Mask16(_mm_cmpeq_epi8(fileBytes, wanted))} << LinePoints::FILE;
    };
    // Off the lines any bit may read as occupied, as the lines' closing bits do; no code stands there.
    return LineSets<sizeof...(Codes)>{~same(0), {(same(Codes) & lines.points)...}};
}

#else

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
constexpr std::uint64_t kHigh1 = 0x8080808080808080u;

// The high bit of each of eight bytes, packed into eight bits.
constexpr std::uint64_t PackHighBits(std::uint64_t flags) {
    return ((flags & kHigh1) >> 7) * 0x0102040810204080u >> 56;
}

// The high bit of each byte set where the byte is not zero.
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

// The six sets of eight points; bit b of each byte is brought to its top bit for the packing.
struct Masks8 {
    std::uint64_t m[6];

    explicit Masks8(const char* at) {
        const std::uint64_t x = Load8(at);
        const std::uint64_t flags[6] = {NonZeroBytes(x), x,      x << 7,
                                        x << 6,          x << 5, ~NonZeroBytes(x & 0x7878787878787878u)};
        for (int k = 0; k < 6; ++k)
            m[k] = PackHighBits(flags[k]);
    }
};

// Eight points at a time: 0..63, then 63..86 and 82..89, the last overlapping so as not to read
// past point 89.
inline Planes Read(const char* points) {
    Bits sets[6];
    for (int at = 0; at < 64; at += 8) {
        const Masks8 masks(points + at);
        for (int k = 0; k < 6; ++k)
            sets[k].lo |= masks.m[k] << at;
    }
    for (int at = 63; at < 87; at += 8) {
        const Masks8 masks(points + at);
        for (int k = 0; k < 6; ++k)
            sets[k].hi |= masks.m[k] << (at - 63);
    }
    const Masks8 last(points + BOARD_POINTS - 8);
    for (int k = 0; k < 6; ++k) {
        sets[k].lo &= kLowPoints;
        sets[k].hi |= (last.m[k] >> 5) << 24;
    }
    Planes planes;
    planes.occupied = sets[0];
    planes.black = sets[1];
    SetKinds(planes, sets[2], sets[3], sets[4], sets[5]);
    return planes;
}

template <char Code> inline Bits HoldingOf(const char* points) {
    Bits holding;
    for (int point = 0; point < BOARD_POINTS; ++point)
        if (points[point] == Code)
            holding |= Bits::Of(point);
    return holding;
}

template <char Code> inline int LastOf(const char* points) {
    int point = BOARD_POINTS - 1;
    while (point >= 0 && points[point] != Code)
        --point;
    return point;
}

template <char... Codes>
inline LineSets<sizeof...(Codes)> ReadLines(const char* points, const LinePoints& lines, int /*point*/) {
    LineSets<sizeof...(Codes)> sets{};
    constexpr char codes[] = {0, Codes...};
    for (int k = 0; k < lines.count; ++k) {
        const char byte = points[lines.point[k]];
        const std::uint32_t bit = std::uint32_t{1} << lines.bit[k];
        sets.occupied |= byte != 0 ? bit : 0;
        for (std::size_t i = 0; i < sizeof...(Codes); ++i)
            sets.holding[i] |= byte == codes[i + 1] ? bit : 0;
    }
    return sets;
}

#endif

// A run of points from an offset with the code each must hold, where care is set.
#if defined(KELM_ROUTE_AVX2)
constexpr int WINDOW = 32, WINDOWS = 2;
#else
constexpr int WINDOW = 16, WINDOWS = 3;
#endif
struct Window {
    alignas(WINDOW) char codes[WINDOW];
    alignas(WINDOW) unsigned char care[WINDOW];
    unsigned char offset;
};

// Whether some point of the windows holds its code; where no vector compares them, always (the
// caller then asks point by point).
inline bool Standing([[maybe_unused]] const char* points, [[maybe_unused]] const Window (&windows)[WINDOWS]) {
#if defined(KELM_ROUTE_AVX2)
    __m256i hits = _mm256_setzero_si256();
    for (const Window& w : windows) {
        const __m256i same =
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(points + w.offset)),
                              _mm256_load_si256(reinterpret_cast<const __m256i*>(w.codes)));
        hits = _mm256_or_si256(
            hits, _mm256_and_si256(same, _mm256_load_si256(reinterpret_cast<const __m256i*>(w.care))));
    }
    return !_mm256_testz_si256(hits, hits);
#elif defined(KELM_ROUTE_SSE2)
    __m128i hits = _mm_setzero_si128();
    for (const Window& w : windows) {
        const __m128i same = _mm_cmpeq_epi8(Load16(points + w.offset),
                                            _mm_load_si128(reinterpret_cast<const __m128i*>(w.codes)));
        hits =
            _mm_or_si128(hits, _mm_and_si128(same, _mm_load_si128(reinterpret_cast<const __m128i*>(w.care))));
    }
    return Mask16(hits) != 0;
#else
    return true;
#endif
}

}  // namespace KELM::rules::KELM_ROUTE_NS
