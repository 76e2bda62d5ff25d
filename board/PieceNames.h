#pragma once

namespace KELM::detail {

// GBK piece names: entry 0 none, 1..7 red kinds, 8..14 black kinds.
extern const char* const kPieceNames[15];

// Name of a piece code, or null when the code is none of the fourteen pieces.
const char* PieceName(char code);

}  // namespace KELM::detail
