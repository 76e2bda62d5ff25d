#pragma once

#include <cstddef>
#include <cstdint>

// The terms a table plays under: what a settings proposal may ask for, how long a game may run,
// and when a user may offer a draw or resign.
namespace KELM::detail {

// Start-position modes 0..3; this mode byte declines the settings instead.
constexpr unsigned char kMaxMode = 3;
constexpr unsigned char kDeclineMode = 255;

// Seconds of thinking time for the whole game: at least two minutes, below a day.
constexpr std::uint32_t kMinTotalTime = 120;
constexpr std::uint32_t kMaxTotalTime = 86399;
// Seconds allowed for one step: at least ten, below an hour.
constexpr std::uint32_t kMinStepTime = 10;
constexpr std::uint32_t kMaxStepTime = 3599;

// Moves in the history before a draw offer or a resignation is accepted.
constexpr std::size_t kStandardRequestMoves = 20;  // from the standard opening
constexpr std::size_t kLayoutRequestMoves = 10;    // from a layout of the layout file

// Move limits of the games the server starts; reaching one ends the game as a draw.
constexpr std::int32_t kStandardMoveLimit = 300;
constexpr std::int32_t kLayoutMoveLimit = 200;

// Seconds before a status request that the user on move may still be charged for.
constexpr int kStatusChargeSeconds = 10;

// The longest history a start or status package may carry. No server writes more: a game ends at
// its move limit, 300 at most, and an ended game takes no more steps. It keeps loading a package
// linear in a size that stays small.
constexpr std::int32_t kMaxPackageMoves = 1024;

// The history is reserved up to the move limit when a game is loaded, and kept between games, but
// never beyond the longest a package carries: a package may carry any limit.
constexpr std::size_t kHistoryReserveMoves = kMaxPackageMoves;

}  // namespace KELM::detail
