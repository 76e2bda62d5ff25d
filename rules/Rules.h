#pragma once

// The rules as the game calls them: the core compiled once per route of processor instructions
// (rules/Core.cpp), and the one route this process runs, chosen when the library loads: the widest
// this processor has among those built. KELMGame::RulesRoute() names it.
#include <atomic>

#include "../board/StepFormats.h"
#include "../framework/Gc_Game_StepResult.h"
#include "Facts.h"

namespace KELM::rules {

struct Route {
    const char* name;
    int (*judge)(int user, const KELMStepPackage& move, const char* points, Facts facts);
    unsigned char (*status)(int user, const char* points, unsigned char started, unsigned char blackUser);
    int (*legal)(int user, const char* points, Facts facts, bool safeOnly, KELMStepPackage* out,
                 int capacity);
    int (*between)(const char* points, ItemPosition from, ItemPosition to);  // both on the board
    bool (*normal)(const KELMStepPackage& move);                             // the geometry alone
};

// The route once chosen; until the first call, one whose every entry chooses, then forwards. Every
// route is a constant, so any thread may read one as soon as it sees the pointer.
extern std::atomic<const Route*> g_Route;

inline const Route& Chosen() {
    return *g_Route.load(std::memory_order_relaxed);
}

// The route this process runs, chosen on the first call.
const Route& Choose();

// Empties the start, writes the move's code on the target; GSR_GAMEOVER when a general stood there,
// GSR_INVALID, writing nothing, for an off-board point.
Gc_Game_StepResult ApplyMove(const KELMStepPackage& move, char board[10][9]);

}  // namespace KELM::rules
