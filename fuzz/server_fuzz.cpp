// A server table driven by hostile steps from both seats, status and relay reads in between,
// and the settlement at the end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KELMLogic.h"

using namespace KELM;

namespace {
std::time_t g_Now = 1000;
std::time_t FakeClock(std::time_t* out) {
    if (out)
        *out = g_Now;
    return g_Now;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KELMServer::SetClock(&FakeClock);
    g_Now = 1000;
    Gc_Game_User users[2];
    std::strcpy(users[0].szName, "red");
    std::strcpy(users[1].szName, "black");
    users[0].nUserId = 1;
    users[1].nUserId = 2;
    Gc_Game_Server* server = CreateGameServerObject();
    server->SetUserInfos(2, users);
    KELMRuler ruler;
    server->BeginGame(ruler, 0);

    std::size_t at = 0;
    while (at + 2 <= size) {
        const int user = static_cast<signed char>(data[at]) % 3;
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        g_Now += data[at + 1] % 7;
        if (server->Step(user, data + at + 2, static_cast<unsigned int>(length)) == GSR_GAMEOVER) {
            Gc_Game_Score scores[2];
            server->SettleGame(scores, 2);
            server->SettleEscape(scores, 2, user < 0 ? 0 : user);
            server->EndGame();
            server->BeginGame(ruler, 0);
        }
        const int need = server->GetGameStatus(user, nullptr, 0, false, 0, 0);
        std::vector<unsigned char> status(static_cast<std::size_t>(need > 0 ? need : 0));
        if (server->GetGameStatus(user, status.data(), static_cast<unsigned int>(status.size()), false, 0,
                                  0) != need)
            std::abort();
        KELMClient joiner;
        if (!joiner.RestoreGame(status.data(), static_cast<unsigned int>(status.size()), 0))
            std::abort();  // what the server writes, a client must load
        unsigned char last[4096];
        server->GetLastStep(0, last, sizeof last, 0, 0);
        at += 2 + length;
    }
    delete server;
    KELMServer::SetClock(nullptr);
    return 0;
}
