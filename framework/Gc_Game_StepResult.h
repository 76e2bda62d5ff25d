#pragma once

// What applying a step did.
enum Gc_Game_StepResult {
    GSR_CONTINUE = 0,  // accepted, play goes on
    GSR_INVALID = 1,   // refused, nothing changed
    GSR_GAMEOVER = 2,  // accepted, the game has ended
};
