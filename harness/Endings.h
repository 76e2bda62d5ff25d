#pragma once

// How a game at a table ends, and what the settlement rules give for it.
#include "KELMLogic.h"

namespace harness {

enum Ending { kCapture, kMoveLimit, kDraw, kResign, kLose, kDeclined, kEscape, kTimeout, kEndings };
// "general taken", "move limit", ...: the words kelm selfplay and the fuzzers' tallies print.
const char* EndingName(Ending ending);

// The records SettleGame must write for the server's game (all zero before play began).
void ExpectedSettlement(const KELM::KELMServer& server, Gc_Game_Score out[2]);
// The records SettleEscape must write when user leaves.
void ExpectedEscape(const KELM::KELMServer& server, int user, Gc_Game_Score out[2]);

}  // namespace harness
