#pragma once

// What a game knows besides the board, as the rules read it: small enough to travel in two registers.
#include "../board/StepFormats.h"

namespace KELM::rules {

struct Facts {
    const KELMStepPackage* latest;  // the eight latest moves, oldest first; null for fewer
    unsigned char started;          // the game is in play
    unsigned char blackUser;        // the user who plays black; outside 0 and 1 neither colour is refused
    unsigned char previousStatus;   // the mover's check status after its own latest move
};

}  // namespace KELM::rules
