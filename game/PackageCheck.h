#pragma once

#include <cstddef>

namespace KELM::detail {

// Whether a start or status package of length bytes is one that a game of this module could
// have produced, and so may be loaded: whole for its move count, which is at most
// MAX_PACKAGE_MOVES; turn, started flag and black user in range; a mode of 0..3 once play has
// begun; a take-back or draw offer pending exactly when a user made it; and a history the rules
// accept move by move. A package that fails changes nothing, since it is never loaded.
bool IsSoundStartPackage(const unsigned char* package, std::size_t length);

// What the replay of a sound package's history gives: the board after its last move and each
// user's check status, as ReplayMoves gives them, and the index of the first move that took a
// general (the move count when none did).
struct ReplayedHistory {
    char board[10][9];
    unsigned char status[2];
    std::size_t firstTaking;
};

// The same judgement, and when the package is sound, its replay, made by the pass that judges the
// moves: a loader that compares a board and statuses with the replay pays for one pass, not two.
bool IsSoundStartPackage(const unsigned char* package, std::size_t length, ReplayedHistory& replayed);

}  // namespace KELM::detail
