#pragma once

#include "../framework/Gc_Game_Client.h"
#include "../framework/KELMExport.h"
#include "../game/KELMGame.h"

namespace KELM {

// Follows one table's game on the client side: every relayed step goes through m_Game, which
// the host draws the board from.
class KELM_API KELMClient : public Gc_Game_Client {
public:
    KELMGame m_Game;

    KELMClient();
    KELMClient(const KELMClient& other);
    KELMClient& operator=(const KELMClient& other);
    ~KELMClient() override;

    bool BeginGame(const Gc_Game_Ruler& ruler) override;
    int CheckStep(int user, const Gc_Game_Step& step) const override;
    Gc_Game_StepResult Step(int user, const unsigned char* data, unsigned int len) override;
    void EndGame() override;
    bool RestoreGame(unsigned char* data, unsigned int len, int) override;
    bool IsUserOnStep(int user) const override;
    bool SetGameStatus(const unsigned char* data, unsigned int len) override;
    bool SetActiveUser(int user) override;
    bool Retract(unsigned int) override;
};

}  // namespace KELM
