#pragma once

#include "../framework/Gc_Game_Client.h"
#include "../framework/KELMExport.h"
#include "../game/KELMGame.h"

namespace KELM {

// Follows one table's game on the client side: every relayed step goes through m_Game, which the
// host draws the board from. Made by the host's own constructors; used by one thread at a time. No
// operation reads outside the bytes it is given, and a refusal changes nothing.
class KELM_API KELMClient : public Gc_Game_Client {
public:
    KELMGame m_Game;

    // No users, no active user, a game never begun (turn -1).
    KELMClient();
    KELMClient(const KELMClient& other);
    KELMClient& operator=(const KELMClient& other);
    /* 0 */ ~KELMClient() override;

    // Opens a new game as KELMGame::_BeginGame does and clears the active user; false, nothing
    // changed, for a ruler that is not a KELMRuler.
    /* 3 */ bool BeginGame(const Gc_Game_Ruler& ruler) override;
    // The game's verdict on user sending step now, as _CheckStep gives it: 0 when it may be
    // applied; -1 for a step that is not a KELMStep. Changes nothing.
    /* 4 */ int CheckStep(int user, const Gc_Game_Step& step) const override;
    // Judges the relayed bytes in place, copying nothing, and applies them when the game accepts
    // them: GSR_INVALID, nothing changed, for bytes that hold no step or a step refused. A move
    // allocates nothing; a start step reserves the history up to its move limit.
    /* 5 */ Gc_Game_StepResult Step(int user, const unsigned char* data, unsigned int len) override;
    // Closes the game (KELMGame::_EndGame) and clears the active user through SetActiveUser.
    /* 6 */ void EndGame() override;
    // Loads the game from a status package a server of this module could have written (whole for
    // its move count, fields in range, every move legal); false, the game as it was, for any other.
    // The package is read, never written; ignored is the host's.
    /* 7 */ bool RestoreGame(unsigned char* data, unsigned int len, int ignored) override;
    // Whether user is the one whose step is expected (-1 too, before any start).
    /* 8 */ bool IsUserOnStep(int user) const override;
    // The game takes no status but its own packages: true, and nothing changes.
    /* 9 */ bool SetGameStatus(const unsigned char* data, unsigned int len) override;
    // Stores user as the active user; always true.
    /* 10 */ bool SetActiveUser(int user) override;
    // Take-backs go through request steps: true, and nothing changes.
    /* 12 */ bool Retract(unsigned int count) override;
};

}  // namespace KELM
