#pragma once

// The moves a user may make now, as the module lists them, and the moves given some other verdict.
#include <vector>

#include "KELMLogic.h"

namespace harness {

// KELMGame::GetLegalSteps on the game's current board, into out (in its order: by start point,
// then target). Allocates nothing once out has held as many moves.
void LegalMoves(const KELM::KELMGame& game, int user, std::vector<KELM::KELMStepPackage>& out,
                bool safeOnly = false);

// Every piece of one colour on board with every point as its target, in board order (by start
// point, then target), each given to take.
template <class Take> void EachMove(const char board[10][9], bool black, Take&& take) {
    using KELM::BOARD_COLS;
    for (int from = 0; from < KELM::BOARD_POINTS; ++from) {
        const char piece = board[from / BOARD_COLS][from % BOARD_COLS];
        if (piece == 0 || KELM::IsBlack(piece) != black)
            continue;
        for (int to = 0; to < KELM::BOARD_POINTS; ++to)
            take(KELM::KELMStepPackage{
                piece,
                {static_cast<signed char>(from / BOARD_COLS), static_cast<signed char>(from % BOARD_COLS)},
                {static_cast<signed char>(to / BOARD_COLS), static_cast<signed char>(to % BOARD_COLS)}});
    }
}

// The moves of one colour's pieces that their geometry allows on an empty board
// (KELMStep::IsNormalAvailable), legal or not: what a judgement is timed on.
std::vector<KELM::KELMStepPackage> GeometricMoves(const char board[10][9], bool black);

// Every piece of the user's colour tried against every point of the current board, in board order:
// the moves CheckNormalStep answers verdict for (none for a user outside 0 and 1). For the refused
// ones, which no list of the module names, and as the slow yardstick of GetLegalSteps.
void JudgedMoves(const KELM::KELMGame& game, int user, int verdict, std::vector<KELM::KELMStepPackage>& out);

}  // namespace harness
