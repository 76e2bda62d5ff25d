#pragma once

#include "../framework/Gc_Game_StepResult.h"
#include "KELMGame.h"

// The step machine on a step's bytes, kind byte first: _CheckStep and _DoStep come here, and so
// do the owners, which judge the bytes a host hands them in place instead of copying them into a
// KELMStep first. length is the step's whole length as its kind and count give it (at least 1);
// DoStepBytes acts only on bytes that CheckStepBytes accepted with that length.
namespace KELM::detail {

// The turn test that opens both operations and that _IsUserOnStep answers; inline, since every
// server step asks it.
inline bool IsOnTurn(const KELMGame& game, int user) {
    return user == game.m_nTurn;
}

int CheckStepBytes(const KELMGame& game, int user, const unsigned char* step, int length);
Gc_Game_StepResult DoStepBytes(KELMGame& game, int user, const unsigned char* step);

}  // namespace KELM::detail
