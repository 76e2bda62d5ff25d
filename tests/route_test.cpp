// The instructions the rules run on here: the route the build chose, named by the library, and one
// this processor has. Every route is held against the reference by the differential test in CI.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "KELMLogic.h"

namespace {

TEST(RulesRoute, IsTheOneTheBuildChose) {
    const std::string route = KELM::KELMGame::RulesRoute();
    std::printf("rules route: %s\n", route.c_str());
    ::testing::Test::RecordProperty("route", route);
    EXPECT_EQ(route, KELM_EXPECTED_ROUTE);
#if defined(__x86_64__) || defined(__i386__)
    if (route == "sse2") {
        __builtin_cpu_init();
        EXPECT_TRUE(__builtin_cpu_supports("sse2"));
    }
#endif
}

}  // namespace
