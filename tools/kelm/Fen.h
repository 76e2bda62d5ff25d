#pragma once

// Positions and moves in the text forms other Xiangqi software speaks: FEN and ICCS coordinates.
#include <string>
#include <string_view>

#include "KELMLogic.h"

namespace kelm {

// Xiangqi FEN: ten ranks from row 9 (black's back rank) down to row 0, files a..i = columns 0..8,
// upper case red, lower case black; r chariot, n horse, b elephant, a advisor, k general,
// c cannon, p pawn (h and e are read as horse and elephant too). Then the side to move: w or r
// red, b black. Fields after the side (castling, clocks) are ignored.
struct FenPosition {
    KELM::KELMBoard board{};
    bool blackToMove = false;
};

inline constexpr std::string_view STANDARD_FEN =
    "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w";

// False, leaving out unchanged, on an unknown letter, a rank that is not nine points wide, a
// rank count other than ten or a missing or unknown side.
bool ParseFen(std::string_view text, FenPosition& out);
// The placement field alone (ten ranks, black's back rank first), with the reason for a refusal
// in error: an unknown letter, a rank that is not nine points wide, a rank count other than ten.
bool ParseFenBoard(std::string_view placement, KELM::KELMBoard& board, std::string& error);

// Board and side only ("w" or "b"); append " - - 0 1" for engines that want the full record.
std::string FormatFen(const FenPosition& pos);

// Piece code of a FEN letter, 0 for none; and back (any code without a letter gives '?').
char PieceOfFenLetter(char letter);
char FenLetterOf(char code);

// ICCS coordinates, "h2e2": file letter a..i = column 0..8, digit = row 0..9. The piece code of
// the move is the byte at the start point of board. False on malformed text or an empty start.
bool ParseIccs(std::string_view text, const char board[10][9], KELM::KELMStepPackage& move);
std::string FormatIccs(const KELM::KELMStepPackage& move);

}  // namespace kelm
