#pragma once

#include "../game/KELMGame.h"

namespace KELM::detail {

// The 125 bytes of a start or status package before its moves, from a game's record: the fields
// in the package layout, the start board, the move limit and the move count.
void WriteStatusRecord(unsigned char* out, const KELMGame& game);

}  // namespace KELM::detail
