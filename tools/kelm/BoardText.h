#pragma once

// A position drawn for people: on a terminal, or as an SVG diagram.
#include <string>

#include "KELMLogic.h"

namespace kelm {

// The module's name of a piece code, in UTF-8 ("俥", "將"); "？" for a code it cannot name.
std::string PieceName(char code);
// The board as text, black's back rank on top, files a..i and ranks 0..9 around it; red pieces
// in red when colour is set. lastMove, if given, is named under the board.
std::string DrawBoard(const char board[10][9], bool colour, const KELM::KELMStepPackage* lastMove = nullptr);
// A standalone SVG diagram: lines, river, palaces, pieces, and the last move marked.
std::string BoardSvg(const char board[10][9], const KELM::KELMStepPackage* lastMove = nullptr);
// The board's FEN placement, ranks from black's back rank down (no side field).
std::string Placement(const char board[10][9]);

}  // namespace kelm
