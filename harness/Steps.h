#pragma once

// The bytes a user sends (settings, a move, a request) and the records a host seats, built the
// one way every table of the tree builds them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "KELMLogic.h"

namespace harness {

using Bytes = std::vector<unsigned char>;

inline Bytes SettingStep(unsigned char mode, std::uint32_t total, std::uint32_t perStep) {
    KELM::KELMSettingPackage setting = {mode, {}, {}};
    KELM::WriteLe32(setting.nTotalTime, static_cast<std::int32_t>(total));
    KELM::WriteLe32(setting.nStepTime, static_cast<std::int32_t>(perStep));
    Bytes b(KELM::StepSize(KELM::STEP_SETTING), 0);
    b[0] = KELM::STEP_SETTING;
    std::memcpy(&b[1], &setting, sizeof setting);
    return b;
}

inline Bytes MoveStep(const KELM::KELMStepPackage& m) {
    Bytes b(KELM::StepSize(KELM::STEP_MOVE), 0);
    b[0] = KELM::STEP_MOVE;
    std::memcpy(&b[1], &m, sizeof m);
    return b;
}

// userByte: the user who asks or accepts, 0xFF for a refusal.
inline Bytes RequestStep(unsigned char kind, unsigned char userByte) {
    return Bytes{KELM::STEP_REQUEST, kind, userByte};
}

inline Gc_Game_User MakeUser(const char* name, std::int32_t id, std::int32_t stakeBasis,
                             std::int32_t seed = 0) {
    Gc_Game_User user;  // the host fields keep their defaults
    std::snprintf(user.szName, sizeof user.szName, "%s", name);
    user.nUserId = id;
    user.nStakeBasis = stakeBasis;
    user.nSeedValue = seed;
    return user;
}

}  // namespace harness
