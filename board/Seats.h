#pragma once

// The two seats of a table and the colour each plays.
namespace KELM::detail {

// A seat at the table: the per-user fields of a game hold users 0 and 1 only.
constexpr bool IsUser(int user) {
    return user == 0 || user == 1;
}

// The user who plays red against a black user; a black user outside 0/1 leaves red at 0. Swapping
// the colours makes this the new black user.
constexpr unsigned char RedUser(int blackUser) {
    return blackUser == 0 ? 1 : 0;
}

}  // namespace KELM::detail
