#pragma once

#include <cstddef>

namespace KELM::detail {

// Whether a start or status package of length bytes is whole and can be loaded without a later
// step reading or writing outside the record: every recorded move on the board, a requester of
// -1, 0 or 1, and a pending request only of a kind that can be answered.
bool IsSoundStartPackage(const unsigned char* package, std::size_t length);

}  // namespace KELM::detail
