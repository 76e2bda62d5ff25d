#pragma once

#include <cstddef>

namespace KELM::detail {

// Whether a start or status package of length bytes is one that a game of this module could
// have produced, and so may be loaded: whole for its move count, which is at most
// MAX_PACKAGE_MOVES; turn, started flag and black user in range; a mode of 0..3 once play has
// begun; a take-back or draw offer pending exactly when a user made it; and a history the rules
// accept move by move. A package that fails changes nothing, since it is never loaded.
bool IsSoundStartPackage(const unsigned char* package, std::size_t length);

}  // namespace KELM::detail
