// A server table driven by hostile steps from both seats, status and relay reads in between,
// host calls of the other slots now and then, and the settlement at every end.
//
// Input: byte 0 picks both users' stake bases (low and high four bits); then records of an op byte
// (signed, % 3: the sender -2..2; bits 4..6: a host call after the step), a length byte, and that
// many step bytes.
#include <cstdint>
#include <cstdio>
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

void Expect(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Around every bracket of the stake multiplier, and the ends of the range.
constexpr std::int32_t kStakeBases[16] = {INT32_MIN, -5,      0,         999,    1000,   4999,
                                          5000,      29999,   30000,     199999, 200000, 1999999,
                                          2000000,   2000001, INT32_MAX, 777};

std::vector<unsigned char> Status(Gc_Game_Server& server, int user) {
    const int need = server.GetGameStatus(user, nullptr, 0, true, 0, 0);
    Expect(need >= static_cast<int>(START_PACKAGE_SIZE), "status length");
    std::vector<unsigned char> status(static_cast<std::size_t>(need));
    Expect(server.GetGameStatus(user, status.data(), static_cast<unsigned int>(status.size()), true, 0, 0) ==
               need,
           "status written");
    return status;
}

// The host's other slots: answers fixed, and nothing changed by asking.
void ReservedSlots(Gc_Game_Server& server, int user) {
    const std::vector<unsigned char> before = Status(server, user);
    Expect(server.Reserved3(user, 1, 2) == -1 && server.Reserved4(user) && !server.Reserved5(user) &&
               server.Reserved8(user) && server.Reserved13(user, 3) == -1 && !server.Reserved14(user, 4) &&
               server.Reserved17(user, 1, 2, 3, 4) == 0,
           "a reserved slot answers other than its fixed value");
    Expect(Status(server, user) == before, "a reserved slot changed the game");
}

// A buffer one byte short of what it must hold is refused and left as it was.
void ShortBuffers(Gc_Game_Server& server, int user) {
    const int last = server.GetLastStep(0, nullptr, 0, 0, 0);
    if (last > 0) {
        std::vector<unsigned char> buffer(static_cast<std::size_t>(last), 0xA5);
        Expect(server.GetLastStep(0, buffer.data(), last - 1, 0, 0) == -1,
               "a short relay buffer was written");
        Expect(buffer == std::vector<unsigned char>(buffer.size(), 0xA5), "a refused relay buffer changed");
    }
    const int need = server.GetGameStatus(user, nullptr, 0, true, 0, 0);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(need), 0xA5);
    Expect(server.GetGameStatus(user, buffer.data(), static_cast<unsigned int>(need - 1), true, 0, 0) == -1,
           "a short status buffer was written");
    Expect(buffer == std::vector<unsigned char>(buffer.size(), 0xA5), "a refused status buffer changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    KELMServer::SetClock(&FakeClock);
    g_Now = 1000;
    Gc_Game_User users[2];
    std::strcpy(users[0].szName, "red");
    std::strcpy(users[1].szName, "black");
    users[0].nUserId = 1;
    users[1].nUserId = 2;
    users[0].nStakeBasis = kStakeBases[data[0] & 0x0F];
    users[1].nStakeBasis = kStakeBases[data[0] >> 4];
    Gc_Game_Server* server = CreateGameServerObject();
    server->SetUserInfos(2, users);
    KELMRuler ruler;
    server->BeginGame(ruler, 0);

    std::size_t at = 1;
    while (at + 2 <= size) {
        const int user = static_cast<signed char>(data[at]) % 3;
        const unsigned call = (data[at] >> 4) & 7;
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const std::uint8_t* bytes = data + at + 2;
        g_Now += data[at + 1] % 7;
        if (server->Step(user, bytes, static_cast<unsigned int>(length)) == GSR_GAMEOVER) {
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
        switch (call) {
        case 4: ReservedSlots(*server, user); break;
        case 5: ShortBuffers(*server, user); break;
        case 6: {  // the users' records replaced by the step's bytes, as many as they fill
            std::vector<Gc_Game_User> records(3);
            std::memcpy(records.data(), bytes, std::min(length, records.size() * sizeof(Gc_Game_User)));
            const unsigned count = static_cast<unsigned>(length / sizeof(Gc_Game_User));
            if (length % 2 == 0)
                server->UpdateUserInfos(count, records.data());
            else
                server->SetUserInfos(static_cast<int>(count), records.data());
            break;
        }
        case 7: {  // a ruler made from the step's bytes begins the next game
            Gc_Game_Ruler* made = CreateRulerObject();
            Expect(made != nullptr, "CreateRulerObject");
            made->Create(bytes, static_cast<unsigned int>(length), 0);
            server->EndGame();
            server->BeginGame(*made, 0);
            delete made;
            break;
        }
        default: break;
        }
        at += 2 + length;
    }
    delete server;
    KELMServer::SetClock(nullptr);
    return 0;
}
