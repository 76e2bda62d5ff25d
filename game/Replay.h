#pragma once

#include <cstddef>

#include "KELMGame.h"

namespace KELM::detail {

// The fields of a start or status package that a game takes as they are: turn, phase, mode, layout
// kind, request and requester, black user, allowances, times, start board and move limit.
void ReadStatusFields(KELMGame& game, const KELMStartPackage& package);

// The replay of a loaded or taken-back game: plays count moves onto board, which holds the start
// board, and gives each user's check status as the game recorded it. The phase and the black user
// are the game's, as the check detection reads them.
void ReplayMoves(unsigned char started, unsigned char blackUser, const KELMStepPackage* moves,
                 std::size_t count, char board[10][9], unsigned char status[2]);

}  // namespace KELM::detail
