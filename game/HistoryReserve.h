#pragma once

#include <cstddef>

#include "Terms.h"

namespace KELM::detail {

// The history is reserved up to the move limit when a game is loaded, and kept between games, but
// never beyond the longest a package carries: a package may carry any limit.
constexpr std::size_t kHistoryReserveMoves = MAX_PACKAGE_MOVES;

}  // namespace KELM::detail
