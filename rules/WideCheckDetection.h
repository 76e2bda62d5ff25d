#pragma once

// The status of one colour's pieces in AVX2, with the same answers as StatusOf: the four lines
// out of the target gathered into one vector and judged together, the short-range pieces in two
// windows. Chosen once at load where the processor has AVX2; KELM_ISA=sse2 in the environment
// keeps the SSE2 route, so that both stay comparable on one machine.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KELM_WIDE_STATUS 1
#endif

namespace KELM::rules {

#if defined(KELM_WIDE_STATUS)
// True when the wide route runs here: AVX2, BMI and LZCNT present, its tables sound, and the
// environment not saying sse2.
extern const bool kWideStatus;

// JIANG_NONE, JIANG_CHECK or JIANG_GENERALS_FACING for red's or black's pieces, the game in
// play; only where kWideStatus holds.
[[gnu::target("avx2,bmi,lzcnt")]] unsigned char WideStatusOfRed(const char* points);
[[gnu::target("avx2,bmi,lzcnt")]] unsigned char WideStatusOfBlack(const char* points);

// Whether an own general of the colour faces the enemy general once the colour's own piece item
// has moved from one point to another that held no general, judged on the board before the move.
[[gnu::target("avx2,bmi,lzcnt")]] bool WideFacesAfterRed(const char* points, int from, int to, char item);
[[gnu::target("avx2,bmi,lzcnt")]] bool WideFacesAfterBlack(const char* points, int from, int to, char item);
#else
constexpr bool kWideStatus = false;
inline unsigned char WideStatusOfRed(const char*) {
    return 0;
}
inline unsigned char WideStatusOfBlack(const char*) {
    return 0;
}
inline bool WideFacesAfterRed(const char*, int, int, char) {
    return false;
}
inline bool WideFacesAfterBlack(const char*, int, int, char) {
    return false;
}
#endif

}  // namespace KELM::rules
