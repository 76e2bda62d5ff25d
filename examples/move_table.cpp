// A live table moved to another server object in a snapshot, as to another process or machine: the
// client that followed the first server follows the second one on. Exits 1 at the first surprise.
#include <cstdio>
#include <cstring>
#include <vector>

#include "KELMLogic.h"

using namespace KELM;
using Byte = unsigned char;

int Fail(const char* what) {
    std::printf("FAIL: %s\n", what);
    return 1;
}

// One step to the server, and what it keeps relayed to the client; false when either refuses it.
bool Send(Gc_Game_Server& server, KELMClient& client, int user, const std::vector<Byte>& step) {
    if (server.Step(user, step.data(), step.size()) != GSR_CONTINUE)
        return false;
    std::vector<Byte> relay(server.GetLastStep(0, nullptr, 0, 0, 0));
    server.GetLastStep(0, relay.data(), relay.size(), 0, 0);
    const int from = relay[0] == STEP_START ? client.m_Game.m_nTurn : user;  // a start comes as expected
    return relay[0] == STEP_SETTING || client.Step(from, relay.data(), relay.size()) == GSR_CONTINUE;
}

int main() {
    Gc_Game_User users[2];
    std::strcpy(users[0].szName, "lu"), std::strcpy(users[1].szName, "xu");
    KELMRuler ruler;
    Gc_Game_Server* server = CreateGameServerObject();
    KELMClient client;
    server->SetUserInfos(2, users), server->BeginGame(ruler, 0);
    client.SetUserInfos(2, users), client.BeginGame(ruler);
    const int red = static_cast<KELMServer*>(server)->m_Game.m_nTurn, black = 1 - red;
    const std::vector<Byte> setting = {STEP_SETTING, 0, 0xB0, 0x04, 0, 0, 30, 0, 0, 0};  // 1200 s, 30 s
    if (!Send(*server, client, red, setting) || !Send(*server, client, black, setting))
        return Fail("the settings are agreed");
    if (!Send(*server, client, red, {STEP_MOVE, 0x02, 2, 7, 2, 4}))  // red's cannon h2e2
        return Fail("red's first move");

    // Save the table, load it into a new server object and let the first one go.
    KELMServer& saved = *static_cast<KELMServer*>(server);
    std::vector<Byte> snapshot(TableSnapshotSize(saved));
    Gc_Game_Server* moved = CreateGameServerObject();
    if (SaveTable(saved, snapshot.data(), snapshot.size()) != snapshot.size() ||
        LoadTable(*static_cast<KELMServer*>(moved), snapshot.data(), snapshot.size()) != TABLE_LOADED)
        return Fail("the table moves in a snapshot");
    std::printf("ok:   the table moved in a %zu-byte snapshot\n", snapshot.size());
    delete server;

    // Black's horse h9g7 (piece 0x83), then red's horse h0g2 (0x03), on the new server.
    if (!Send(*moved, client, black, {STEP_MOVE, 0x83, 9, 7, 7, 6}) ||
        !Send(*moved, client, red, {STEP_MOVE, 0x03, 0, 7, 2, 6}))
        return Fail("the game goes on at the new server, the client following");
    const KELMGame& table = static_cast<KELMServer*>(moved)->m_Game;
    if (table.m_Steps.size() != 3 ||
        std::memcmp(client.m_Game.m_nCurMap, table.m_nCurMap, sizeof table.m_nCurMap) != 0)
        return Fail("the client's board is the new server's, three plies in");
    std::printf("ok:   three plies played across the move, the client's board the server's\n");
    delete moved;
}
