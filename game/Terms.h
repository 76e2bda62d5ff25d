#pragma once

#include <cstddef>
#include <cstdint>

// The terms a table plays under, each named once: what a settings proposal may ask for, how long a
// game may run, when a user may ask for what, and what a game's stakes are.
namespace KELM {

// Start-position modes, byte 1 of a settings proposal and the argument of KELMIniter::CreateNew.
enum KELMStartMode : unsigned char {
    MODE_STANDARD = 0,      // the standard opening
    MODE_LAYOUT_FILE = 1,   // a random record of the layout file
    MODE_LAST_LAYOUT = 2,   // the layout chosen last in the process
    MODE_LAST_SWAPPED = 3,  // the same, and the server swaps the colours
    MODE_DECLINE = 255,     // no mode: the proposal declines the settings, which ends the game
};
// The highest mode a proposal or a game in play may hold.
constexpr unsigned char MAX_MODE = MODE_LAST_SWAPPED;
// The mode of a fresh or reset KELMRuler.
constexpr std::int32_t RULER_DEFAULT_MODE = MODE_LAYOUT_FILE;

// Seconds of thinking time for the whole game: at least two minutes, below a day.
constexpr std::uint32_t MIN_TOTAL_TIME = 120;
constexpr std::uint32_t MAX_TOTAL_TIME = 86399;
// Seconds allowed for one step: at least ten, below an hour.
constexpr std::uint32_t MIN_STEP_TIME = 10;
constexpr std::uint32_t MAX_STEP_TIME = 3599;
// The times a server gives the first mover of its first game, before any settings were agreed.
constexpr std::int32_t DEFAULT_TOTAL_TIME = 1200;
constexpr std::int32_t DEFAULT_STEP_TIME = 30;
// Seconds before a status request that the user on move may still be charged for.
constexpr int STATUS_CHARGE_SECONDS = 10;

// A take-back removes this many moves from the end of the history, one of each colour in turn.
constexpr std::size_t TAKE_BACK_MOVES = 2;
// Take-back requests and draw offers of each user per game: each refused one uses one up, and with
// none left of a kind the user may not ask for it again.
constexpr unsigned char REQUEST_ALLOWANCE = 3;
// Moves in the history before a draw offer or a resignation is accepted.
constexpr std::size_t STANDARD_REQUEST_MOVES = 20;  // from the standard opening
constexpr std::size_t LAYOUT_REQUEST_MOVES = 10;    // from a layout of the layout file

// Move limits of the games the server starts; reaching one ends the game as a draw. A game no
// start package has loaded has no limit.
constexpr std::int32_t STANDARD_MOVE_LIMIT = 300;
constexpr std::int32_t LAYOUT_MOVE_LIMIT = 200;
constexpr std::int32_t NO_MOVE_LIMIT = 0x7FFFFFFF;

// The longest history a start or status package may carry. No server writes more: a game ends at
// its move limit, 300 at most, and an ended game takes no more steps. It keeps loading a package
// linear in a size that stays small.
constexpr std::int32_t MAX_PACKAGE_MOVES = 1024;

// Each colour's bet with the standard opening; a layout of the file brings its own.
constexpr int STANDARD_BET = 5;
// The stake multiplier, by the smaller stake basis of the two users: the rate of the first row
// whose bound the basis is below, else the last rate.
struct KELMStakeRow {
    std::int32_t below;
    int rate;
};
constexpr KELMStakeRow STAKE_ROWS[] = {{1000, 1}, {5000, 2}, {30000, 4}, {200000, 10}, {2000000, 20}};
constexpr int TOP_STAKE_RATE = 100;
// A user who leaves a game in play pays this many times the bet the other would have won.
constexpr int ESCAPE_PENALTY = 2;

}  // namespace KELM
