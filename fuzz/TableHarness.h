#pragma once

// The table harness (harness/) for the fuzzers: a broken check prints what broke and aborts where
// it broke, which the fuzzer reports as a crash; the move candidates, with the moves refused for
// perpetual check, and GetLegalSteps held against the moves CheckNormalStep accepts one by one.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KELMLogic.h"
#include "harness/Clock.h"
#include "harness/Table.h"

namespace harness {

using namespace KELM;

[[noreturn]] inline void AbortBroken(const std::string& what) {
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// Every fuzzer of this folder aborts on a broken check: set up in each target's own translation
// unit, and so before its entry point runs.
namespace {
[[maybe_unused]] const bool kAbortsOnBroken = (OnBroken(&AbortBroken), true);
}

// GetLegalSteps against the moves CheckNormalStep accepts one by one, in board order: the same
// list; and its safe part, the moves after which the mover's general stands unattacked or that
// take a general, in the same order.
inline void ExpectLegalSteps(const KELMGame& g, int user, const std::vector<KELMStepPackage>& listed) {
    std::vector<KELMStepPackage> legal, safeListed;
    JudgedMoves(g, user, MOVE_LEGAL, legal);
    Expect(legal == listed, "GetLegalSteps differs from the moves CheckNormalStep accepts");
    Expect(g.GetLegalSteps(user, g.m_nCurMap, nullptr, 0, false) == static_cast<int>(legal.size()),
           "GetLegalSteps counts differently");
    LegalMoves(g, user, safeListed, true);
    std::size_t next = 0;
    for (const KELMStepPackage& m : legal) {
        char after[10][9];
        std::memcpy(after, g.m_nCurMap, sizeof after);
        const bool takesGeneral = KindOf(after[m.to.row][m.to.col]) == ITEM_GENERAL;
        after[m.from.row][m.from.col] = 0;
        after[m.to.row][m.to.col] = m.item;
        const bool kept = takesGeneral || g.GetJiangStatus(1 - user, after) == JIANG_NONE;
        const bool listedSafe = next < safeListed.size() && safeListed[next] == m;
        Expect(kept == listedSafe, "GetLegalSteps with safeOnly keeps a move it must not, or drops one");
        next += listedSafe ? 1 : 0;
    }
    Expect(next == safeListed.size(), "GetLegalSteps with safeOnly lists a move that is not legal");
    // The pieces that slide: nothing between a chariot and its target, or a general and the one it
    // takes; one screen for a cannon's capture, none for its move.
    for (const KELMStepPackage& m : legal) {
        const unsigned kind = KindOf(m.item);
        if (kind != ITEM_CHARIOT && kind != ITEM_CANNON && kind != ITEM_GENERAL)
            continue;
        const bool capture = g.m_nCurMap[m.to.row][m.to.col] != 0;
        const int between = g.GetCountsBetween(m.from, m.to, g.m_nCurMap);
        Expect(between == (kind == ITEM_CANNON && capture ? 1 : 0), "GetCountsBetween differs from the move");
    }
}

// The moves the user may make now (GetLegalSteps); moves refused only for perpetual check go to
// `perpetual`. With crossCheck, the list is held against the moves judged one by one.
inline void Candidates(const KELMGame& g, int user, std::vector<KELMStepPackage>& legal,
                       std::vector<KELMStepPackage>* perpetual, bool crossCheck = true) {
    LegalMoves(g, user, legal);
    if (perpetual)
        JudgedMoves(g, user, MOVE_PERPETUAL_CHECK, *perpetual);
    if (crossCheck)
        ExpectLegalSteps(g, user, legal);
}

}  // namespace harness
