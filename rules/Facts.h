#pragma once

// What a game knows besides the board, as the rules read it.
#include <cstddef>

#include "../board/StepFormats.h"

namespace KELM::rules {

struct Facts {
    unsigned char started;           // the game is in play
    unsigned char blackUser;         // the user who plays black; outside 0 and 1 neither colour is refused
    unsigned char previousStatus;    // the mover's check status after its own latest move
    const KELMStepPackage* history;  // the moves so far, oldest first
    std::size_t length;
};

}  // namespace KELM::rules
