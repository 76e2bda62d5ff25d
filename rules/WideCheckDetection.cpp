// Check detection in AVX2: one gathered vector holds every point of the target's row and file,
// ordered outward from the target, so that the first and second piece of all four lines come out
// of a few bit operations instead of walks along them.
#include "WideCheckDetection.h"

#if defined(KELM_WIDE_STATUS)

#include <cpuid.h>
#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "../board/StepFormats.h"
#include "BoardLegality.h"
#include "CheckDetection.h"
#include "Geometry.h"

namespace KELM::rules {

#define KELM_WIDE [[gnu::target("avx2,bmi,lzcnt")]]

namespace {

// The board as six sixteen-point chunks, the last overlapping so as not to read past point 89.
constexpr int CHUNKS = 6;
constexpr int kChunkOffsets[CHUNKS] = {0, 16, 32, 48, 64, BOARD_POINTS - 16};
constexpr unsigned char NO_POINT = 0x80;  // a shuffle index that writes 0, an empty point
constexpr unsigned char NO_BLOCK = 0xFF;
constexpr unsigned char OFF_LINES = 32;  // a bit index past the 32 bits of the lines

// Bit layout of the gathered lines, per target: right, left, up, down, each outward from the
// target and closed by two bits that are always set. With every line nonzero, subtracting one at
// each line's first bit borrows inside that line only, which finds the nearest piece of all four
// lines at once; the two closing bits keep that true once the nearest is cleared.
struct Lines {
    alignas(32) unsigned char shuffle[CHUNKS][32];
    std::uint32_t points;  // bits that hold a point of the board
    std::uint32_t closing;
    std::uint32_t starts;  // the first bit of each line
};

// Per colour and target: the line bits from which its general, chariot or cannon reaches the
// target; and its pawns, horses, elephants and advisors in two 32-point windows, each window
// position with the code that must stand there and the leg or eye that must be empty.
struct Reach {
    std::uint32_t general, chariot, cannon;
};
struct ShortRange {
    alignas(32) char codes[2][32];
    alignas(32) unsigned char mask[2][32];
    unsigned char offsets[2];
    unsigned char block[64];
};

// Thirty-two copies of a code: a compare's memory operand, where a constant would be rebuilt in
// registers on every call.
struct Splat {
    alignas(32) char bytes[32];
};
struct Codes {
    Splat enemyGeneral, general, chariot, cannon;
};

class WideTables {
public:
    WideTables();

    Splat empty;
    Codes codes[2];
    bool sound = true;  // every assumption above held for the rule the tables came from
    // Everything one target needs side by side, so that one base address serves every look.
    struct alignas(256) Target {
        Lines lines;
        Reach reach[2];
        ShortRange shorts[2];
    };
    Target targets[BOARD_POINTS];
    unsigned char bitOf[BOARD_POINTS][BOARD_POINTS];  // per target, each point's line bit or OFF_LINES

    // The bit of a point on the target's lines, 0 for a point off them.
    std::uint32_t LineBit(int target, int point) const {
        return static_cast<std::uint32_t>(std::uint64_t{1} << bitOf[target][point]);
    }

private:
    void BuildLines(int target);
    void BuildReach(bool black, int target);
    void BuildShortRange(bool black, int target);
};

bool Reaches(char code, int from, int to) {
    return IsNormalMove(KELMStepPackage{code, PositionOf(from), PositionOf(to)});
}

WideTables::WideTables() : empty{}, codes{}, targets{}, bitOf{} {
    for (const bool black : {false, true}) {
        Codes& own = codes[black];
        std::memset(own.enemyGeneral.bytes, CodeOf(!black, ITEM_GENERAL), sizeof own.enemyGeneral.bytes);
        std::memset(own.general.bytes, CodeOf(black, ITEM_GENERAL), sizeof own.general.bytes);
        std::memset(own.chariot.bytes, CodeOf(black, ITEM_CHARIOT), sizeof own.chariot.bytes);
        std::memset(own.cannon.bytes, CodeOf(black, ITEM_CANNON), sizeof own.cannon.bytes);
    }
    for (int target = 0; target < BOARD_POINTS; ++target) {
        BuildLines(target);
        for (const bool black : {false, true}) {
            BuildReach(black, target);
            BuildShortRange(black, target);
        }
    }
}

void WideTables::BuildLines(int target) {
    Lines& entry = targets[target].lines;
    std::memset(entry.shuffle, NO_POINT, sizeof entry.shuffle);
    std::memset(bitOf[target], OFF_LINES, sizeof bitOf[target]);
    const int row = target / BOARD_COLS, col = target % BOARD_COLS;
    const int steps[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
    int bit = 0;
    for (const auto& step : steps) {
        entry.starts |= 1u << bit;
        for (int r = row + step[0], c = col + step[1]; r >= 0 && r < BOARD_ROWS && c >= 0 && c < BOARD_COLS;
             r += step[0], c += step[1], ++bit) {
            const int point = r * BOARD_COLS + c;
            int chunk = 0;
            while (point >= kChunkOffsets[chunk] + 16)
                ++chunk;
            entry.shuffle[chunk][bit] = static_cast<unsigned char>(point - kChunkOffsets[chunk]);
            entry.points |= 1u << bit;
            bitOf[target][point] = static_cast<unsigned char>(bit);
        }
        entry.closing |= 3u << bit;
        bit += 2;
    }
    // A row and a file hold 17 points besides the target; with 8 closing bits, 25 of the 32.
    sound = sound && bit <= 32;
}

void WideTables::BuildReach(bool black, int target) {
    Reach& entry = targets[target].reach[black];
    for (int from = 0; from < BOARD_POINTS; ++from) {
        const std::uint32_t bit = LineBit(target, from);
        const bool general = Reaches(CodeOf(black, ITEM_GENERAL), from, target);
        const bool chariot = Reaches(CodeOf(black, ITEM_CHARIOT), from, target);
        const bool cannon = Reaches(CodeOf(black, ITEM_CANNON), from, target);
        // Off the lines these pieces would need a test of their own.
        if ((general || chariot || cannon) && bit == 0)
            sound = false;
        entry.general |= general ? bit : 0;
        entry.chariot |= chariot ? bit : 0;
        entry.cannon |= cannon ? bit : 0;
    }
}

void WideTables::BuildShortRange(bool black, int target) {
    ShortRange& entry = targets[target].shorts[black];
    std::memset(entry.block, NO_BLOCK, sizeof entry.block);
    struct Attacker {
        char code;
        int from, block;
    };
    Attacker attackers[BOARD_POINTS * 4];
    int count = 0, low = BOARD_POINTS - 1, high = 0;
    for (const unsigned kind : {ITEM_PAWN, ITEM_HORSE, ITEM_ELEPHANT, ITEM_ADVISOR}) {
        const char code = CodeOf(black, kind);
        for (int from = 0; from < BOARD_POINTS; ++from) {
            if (!Reaches(code, from, target))
                continue;
            const ItemPosition start = PositionOf(from), end = PositionOf(target);
            int block = NO_BLOCK;
            if (kind == ITEM_HORSE)
                block = PointOf(HorseLeg(start, end));
            else if (kind == ITEM_ELEPHANT)
                block = PointOf(ElephantEye(start, end));
            attackers[count++] = Attacker{code, from, block};
            low = from < low ? from : low;
            high = from > high ? from : high;
        }
    }
    const int windows[2] = {low < BOARD_POINTS - 32 ? low : BOARD_POINTS - 32,
                            low + 32 < BOARD_POINTS - 32 ? low + 32 : BOARD_POINTS - 32};
    if (count > 0 && high >= windows[1] + 32)
        sound = false;
    for (int w = 0; w < 2; ++w) {
        entry.offsets[w] = static_cast<unsigned char>(windows[w]);
        for (int i = 0; i < count; ++i) {
            const Attacker& a = attackers[i];
            const int at = a.from - windows[w];
            if (at < 0 || at >= 32)
                continue;
            // One code per point: two kinds that reach the target from one point would need both.
            if (entry.mask[w][at] != 0 && entry.codes[w][at] != a.code)
                sound = false;
            entry.codes[w][at] = a.code;
            entry.mask[w][at] = 0xFF;
            entry.block[32 * w + at] = static_cast<unsigned char>(a.block);
        }
    }
}

const WideTables kWide;

KELM_WIDE inline __m256i Load32(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

KELM_WIDE inline std::uint32_t Matches(__m256i bytes, const Splat& code) {
    const __m256i copies = _mm256_load_si256(reinterpret_cast<const __m256i*>(code.bytes));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, copies)));
}

// Index of the last point holding exactly code, -1 if none.
KELM_WIDE inline int LastPointOf32(const char* points, const Splat& code) {
    const std::uint32_t high = Matches(Load32(points + BOARD_POINTS - 32), code);  // points 58..89
    const std::uint64_t low =
        Matches(Load32(points), code) | std::uint64_t{Matches(Load32(points + 32), code)} << 32;
    return high != 0 ? BOARD_POINTS - 1 - std::countl_zero(high) : 63 - std::countl_zero(low);
}

// LZCNT has its own flag, which not every compiler's __builtin_cpu_supports knows.
bool HasLzcnt() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 5)) != 0;
}

bool ChooseWide() {
    __builtin_cpu_init();
    const char* isa = std::getenv("KELM_ISA");
    return kWide.sound && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && HasLzcnt() &&
           !(isa != nullptr && std::strcmp(isa, "sse2") == 0);
}

// The points of the target's lines, in the order of their bits.
KELM_WIDE inline __m256i Gather(const char* points, const Lines& line) {
    __m256i gathered = _mm256_setzero_si256();
    for (int k = 0; k < CHUNKS; ++k) {
        const __m256i chunk = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(points + kChunkOffsets[k])));
        gathered = _mm256_or_si256(
            gathered,
            _mm256_shuffle_epi8(chunk, _mm256_load_si256(reinterpret_cast<const __m256i*>(line.shuffle[k]))));
    }
    return gathered;
}

// The nearest occupied bit of each line, a closing bit for a line with none.
inline std::uint32_t Nearest(std::uint32_t occupied, const Lines& line) {
    return occupied & ~(occupied - line.starts);
}

// Whether an own general faces the enemy general once an own piece has moved, judged on the
// board before the move: the enemy generals stand where they stood, and only the two points of
// the move change on the lines.
template <bool Black> KELM_WIDE inline bool FacesAfter32(const char* points, int from, int to, char item) {
    const int target = LastPointOf32(points, kWide.codes[Black].enemyGeneral);
    if (target < 0)
        return false;
    const WideTables::Target& entry = kWide.targets[target];
    const Lines& line = entry.lines;
    const __m256i gathered = Gather(points, line);
    const std::uint32_t left = kWide.LineBit(target, from), entered = kWide.LineBit(target, to);
    constexpr char general = CodeOf(Black, ITEM_GENERAL);
    const std::uint32_t occupied =
        (~Matches(gathered, kWide.empty) & line.points & ~left) | entered | line.closing;
    // The point left is empty now, so never the nearest: no general needs taking off there.
    const std::uint32_t generals =
        Matches(gathered, kWide.codes[Black].general) | (item == general ? entered : 0);
    return (Nearest(occupied, line) & generals & entry.reach[Black].general) != 0;
}

// The status for one colour, its codes fixed.
template <bool Black> KELM_WIDE inline unsigned char StatusOf32(const char* points) {
    const int target = LastPointOf32(points, kWide.codes[Black].enemyGeneral);
    if (target < 0)
        return JIANG_NONE;

    const WideTables::Target& entry = kWide.targets[target];
    const Lines& line = entry.lines;
    const __m256i gathered = Gather(points, line);
    const std::uint32_t occupied = (~Matches(gathered, kWide.empty) & line.points) | line.closing;
    const std::uint32_t first = Nearest(occupied, line);
    const std::uint32_t rest = occupied ^ first;
    const std::uint32_t second = rest & ~(rest - line.starts);
    const Reach& reach = entry.reach[Black];
    if (first & Matches(gathered, kWide.codes[Black].general) & reach.general)
        return JIANG_GENERALS_FACING;
    if ((first & Matches(gathered, kWide.codes[Black].chariot) & reach.chariot) |
        (second & Matches(gathered, kWide.codes[Black].cannon) & reach.cannon))
        return JIANG_CHECK;

    // Most of the time no short-range attacker stands on its point: one look at the windows.
    const ShortRange& near = entry.shorts[Black];
    std::uint64_t standing = 0;
    for (int w = 0; w < 2; ++w) {
        const __m256i same =
            _mm256_cmpeq_epi8(Load32(points + near.offsets[w]),
                              _mm256_load_si256(reinterpret_cast<const __m256i*>(near.codes[w])));
        const __m256i wanted = _mm256_load_si256(reinterpret_cast<const __m256i*>(near.mask[w]));
        standing |=
            std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(same, wanted)))}
            << (32 * w);
    }
    for (; standing != 0; standing &= standing - 1) {
        const unsigned char block = near.block[std::countr_zero(standing)];
        if (block == NO_BLOCK || points[block] == 0)
            return JIANG_CHECK;
    }
    return JIANG_NONE;
}

}  // namespace

const bool kWideStatus = ChooseWide();

KELM_WIDE unsigned char WideStatusOfRed(const char* points) {
    return StatusOf32<false>(points);
}

KELM_WIDE unsigned char WideStatusOfBlack(const char* points) {
    return StatusOf32<true>(points);
}

KELM_WIDE bool WideFacesAfterRed(const char* points, int from, int to, char item) {
    return FacesAfter32<false>(points, from, to, item);
}

KELM_WIDE bool WideFacesAfterBlack(const char* points, int from, int to, char item) {
    return FacesAfter32<true>(points, from, to, item);
}

#undef KELM_WIDE

}  // namespace KELM::rules

#endif
