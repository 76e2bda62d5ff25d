#pragma once

// The moves a user may make now, as the module lists them, and the moves given some other verdict.
#include <vector>

#include "KELMLogic.h"

namespace harness {

// KELMGame::GetLegalSteps on the game's current board, into out (in its order: by start point,
// then target). Allocates nothing once out has held as many moves.
void LegalMoves(const KELM::KELMGame& game, int user, std::vector<KELM::KELMStepPackage>& out,
                bool safeOnly = false);

// Every piece of the user's colour tried against every point of the current board, in board order:
// the moves CheckNormalStep answers verdict for (none for a user outside 0 and 1). For the refused
// ones, which no list of the module names, and as the slow yardstick of GetLegalSteps.
void JudgedMoves(const KELM::KELMGame& game, int user, int verdict, std::vector<KELM::KELMStepPackage>& out);

}  // namespace harness
