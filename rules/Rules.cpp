// The route this process runs, and what needs no route: applying a move, the geometry of one move.
#include "Rules.h"

#include "Copies.h"

#include "../board/KELMStep.h"

namespace KELM::rules {

namespace {

constexpr ByteCopies EveryByte() {
    ByteCopies copies{};
    for (int value = 0; value < 256; ++value)
        for (unsigned char& byte : copies.bytes[value])
            byte = static_cast<unsigned char>(value);
    return copies;
}

}  // namespace

constexpr ByteCopies kByteCopies = EveryByte();

#if defined(KELM_HAVE_ROUTE_AVX2)
namespace avx2 {
const Route& Describe();
}
#endif
#if defined(KELM_HAVE_ROUTE_SSE2)
namespace sse2 {
const Route& Describe();
}
#endif
#if defined(KELM_HAVE_ROUTE_PORTABLE)
namespace portable {
const Route& Describe();
}
#endif

namespace {

// The widest route built that this processor runs; a build of one route runs it everywhere.
const Route& Widest() {
#if defined(KELM_HAVE_ROUTE_AVX2) && defined(KELM_HAVE_ROUTE_SSE2)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
        __builtin_cpu_supports("popcnt"))
        return avx2::Describe();
    return sse2::Describe();
#elif defined(KELM_HAVE_ROUTE_AVX2)
    return avx2::Describe();
#elif defined(KELM_HAVE_ROUTE_SSE2)
    return sse2::Describe();
#else
    return portable::Describe();
#endif
}

// The entries of the route that chooses: each asks once, then the chosen route answers.
int JudgeFirst(int user, const KELMStepPackage& move, const char* points, Facts facts) {
    return Choose().judge(user, move, points, facts);
}
unsigned char StatusFirst(int user, const char* points, unsigned char started, unsigned char blackUser) {
    return Choose().status(user, points, started, blackUser);
}
int LegalFirst(int user, const char* points, Facts facts, bool safeOnly, KELMStepPackage* out, int capacity) {
    return Choose().legal(user, points, facts, safeOnly, out, capacity);
}
int BetweenFirst(const char* points, ItemPosition from, ItemPosition to) {
    return Choose().between(points, from, to);
}
bool NormalFirst(const KELMStepPackage& move) {
    return Choose().normal(move);
}

constexpr Route kChoosing{"", JudgeFirst, StatusFirst, LegalFirst, BetweenFirst, NormalFirst};

}  // namespace

std::atomic<const Route*> g_Route{&kChoosing};

const Route& Choose() {
    static const Route& route = Widest();
    g_Route.store(&route, std::memory_order_relaxed);
    return route;
}

Gc_Game_StepResult ApplyMove(const KELMStepPackage& move, char board[10][9]) {
    if (!IsOnBoard(move.from) || !IsOnBoard(move.to))
        return GSR_INVALID;
    const char taken = board[move.to.row][move.to.col];
    board[move.from.row][move.from.col] = 0;
    board[move.to.row][move.to.col] = move.item;
    return KindOf(taken) == ITEM_GENERAL ? GSR_GAMEOVER : GSR_CONTINUE;
}

}  // namespace KELM::rules

namespace KELM {

bool KELMStep::IsNormalAvailable(const KELMStepPackage& move) {
    return rules::Chosen().normal(move);
}

}  // namespace KELM
