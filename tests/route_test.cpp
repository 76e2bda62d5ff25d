// The instructions the rules run on here: the route the library names is the one the build asked
// for, or with auto the widest this processor has of those built, and never one it lacks. Every
// route is held against the reference by the differential test in CI.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "KELMLogic.h"

namespace {

#if defined(__x86_64__)
bool HasWide() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}
#endif

std::string Expected() {
    const std::string asked = KELM_EXPECTED_ROUTE;
    if (asked != "auto")
        return asked;
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
    return HasWide() ? "avx2" : "sse2";
#else
    return "portable";
#endif
}

TEST(RulesRoute, IsTheOneTheBuildAndTheProcessorChose) {
    const std::string route = KELM::KELMGame::RulesRoute();
    std::printf("rules route: %s (asked: %s)\n", route.c_str(), KELM_EXPECTED_ROUTE);
    ::testing::Test::RecordProperty("route", route);
    EXPECT_EQ(route, Expected());
#if defined(__x86_64__)
    if (route == "avx2") {
        EXPECT_TRUE(HasWide());
    }
#endif
}

}  // namespace
