#include "KELMClient.h"

#include "../board/StepLength.h"
#include "../game/PackageCheck.h"
#include "../game/StepBytes.h"

namespace KELM {

KELMClient::KELMClient() = default;
KELMClient::KELMClient(const KELMClient& other) = default;
KELMClient& KELMClient::operator=(const KELMClient& other) = default;
KELMClient::~KELMClient() = default;

bool KELMClient::BeginGame(const Gc_Game_Ruler& ruler) {
    // Only the module's own ruler carries the values a game begins with.
    const auto* own = dynamic_cast<const KELMRuler*>(&ruler);
    if (own == nullptr || !m_Game._BeginGame(*own))
        return false;
    m_nActiveUser = -1;
    return true;
}

int KELMClient::CheckStep(int user, const Gc_Game_Step& step) const {
    const auto* own = dynamic_cast<const KELMStep*>(&step);
    return own ? m_Game._CheckStep(user, *own) : -1;
}

Gc_Game_StepResult KELMClient::Step(int user, const unsigned char* data, unsigned int len) {
    // Judged in place: the step machine reads the host's bytes, so nothing is copied.
    const int length = detail::StepLength(data, len);
    if (length < 0 || detail::CheckStepBytes(m_Game, user, data, length) != 0)
        return GSR_INVALID;
    return detail::DoStepBytes(m_Game, user, data);
}

void KELMClient::EndGame() {
    m_Game._EndGame();
    SetActiveUser(-1);
}

bool KELMClient::RestoreGame(unsigned char* data, unsigned int len, int) {
    // Loaded without the step checks, so it is judged whole first, as a start step is: a package
    // no game of this module could have produced is refused and the game left as it was.
    if (!detail::IsSoundStartPackage(data, len))
        return false;
    m_Game.DoInitStep(0, *reinterpret_cast<const KELMStartPackage*>(data));
    // The winner is in no package: the previous game's must not outlive it.
    m_Game.m_nWinner = -1;
    return true;
}

bool KELMClient::IsUserOnStep(int user) const {
    return m_Game._IsUserOnStep(user);
}

bool KELMClient::SetGameStatus(const unsigned char*, unsigned int) {
    return true;
}

bool KELMClient::SetActiveUser(int user) {
    return Gc_Game_Client::SetActiveUser(user);
}

bool KELMClient::Retract(unsigned int) {
    return true;
}

}  // namespace KELM
