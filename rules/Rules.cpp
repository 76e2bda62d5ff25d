// The route this process runs, and what needs no route: applying a move, the geometry of one move.
#include "Rules.h"

#include "../board/KELMStep.h"

namespace KELM::rules {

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

}  // namespace

std::atomic<const Route*> g_Route{nullptr};

const Route& Choose() {
    const Route& route = Widest();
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
