#pragma once

#include <cstddef>
#include <cstdint>

// The host's settlement record for one user, 816 bytes; the module writes five fields and
// leaves every other byte 0.
struct Gc_Game_Score {
    std::int32_t nHost0;
    std::int32_t nScoreChange;
    std::int32_t nHost8[4];
    std::int32_t nEscapeCount;
    std::int32_t nGameCount;
    std::int32_t nWinCount;
    std::int32_t nLoseCount;
    unsigned char nHost40[776];
};

static_assert(sizeof(Gc_Game_Score) == 816);
static_assert(offsetof(Gc_Game_Score, nScoreChange) == 4);
static_assert(offsetof(Gc_Game_Score, nEscapeCount) == 24);
static_assert(offsetof(Gc_Game_Score, nGameCount) == 28);
static_assert(offsetof(Gc_Game_Score, nWinCount) == 32);
static_assert(offsetof(Gc_Game_Score, nLoseCount) == 36);
static_assert(offsetof(Gc_Game_Score, nHost40) == 40);
