#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// The host's user record, 76 bytes, copied byte for byte. The module reads the name, the id,
// the stake basis and the seed value; the other fields belong to the host.
struct Gc_Game_User {
    char szName[32] = {};          // NUL-terminated; empty marks a free entry
    std::int32_t nHost32 = -1;     // host field
    std::int32_t nUserId = -1;     // -1 marks a free entry
    std::int32_t nHost40[4] = {};  // host fields
    std::int32_t nStakeBasis = 0;  // the smaller of the two picks the stake multiplier
    std::int32_t nSeedValue = 0;   // passed with the name to the layout provider
    std::int32_t nHost64[2] = {};  // host fields
    std::int16_t nHost72[2] = {};  // host fields
};

static_assert(std::endian::native == std::endian::little, "host records are little-endian");
static_assert(sizeof(Gc_Game_User) == 76);
static_assert(offsetof(Gc_Game_User, nHost32) == 32);
static_assert(offsetof(Gc_Game_User, nUserId) == 36);
static_assert(offsetof(Gc_Game_User, nHost40) == 40);
static_assert(offsetof(Gc_Game_User, nStakeBasis) == 56);
static_assert(offsetof(Gc_Game_User, nSeedValue) == 60);
static_assert(offsetof(Gc_Game_User, nHost64) == 64);
static_assert(offsetof(Gc_Game_User, nHost72) == 72);
