// The README's host in brief: one table, the settings agreed, the start package and one move
// relayed to a client. examples/table_host.cpp is the whole life of a table.
#include <cstring>
#include <memory>
#include <vector>

#include "KELMLogic.h"  // the one header; everything else comes with it

int main() {
    std::unique_ptr<Gc_Game_Server> table(CreateGameServerObject());  // one per table
    Gc_Game_User users[2];                                            // 76-byte host records
    std::strcpy(users[0].szName, "lu"), std::strcpy(users[1].szName, "xu");
    users[0].nUserId = 7, users[1].nUserId = 9;
    table->SetUserInfos(2, users);
    KELM::KELMRuler ruler;       // or CreateRulerObject() and Create() from its 8 bytes
    table->BeginGame(ruler, 0);  // draws the colours
    KELM::KELMClient client;     // the client side: follows what the server relays
    client.SetUserInfos(2, users), client.BeginGame(ruler);
    const auto& game = static_cast<KELM::KELMServer&>(*table).m_Game;
    const int red = game.m_nTurn;  // the red user proposes first

    // Settings: mode 0 (the standard opening), 1200 s in all, 30 s a move; the other user
    // repeating the proposal starts the game, and the step to relay is the start package.
    unsigned char setting[10] = {KELM::STEP_SETTING, 0};
    KELM::WriteLe32(setting + 2, 1200), KELM::WriteLe32(setting + 6, 30);
    table->Step(red, setting, sizeof setting);
    if (table->Step(1 - red, setting, sizeof setting) != GSR_CONTINUE || !game.m_bStarted)
        return 1;
    std::vector<unsigned char> relayed(table->GetLastStep(0, nullptr, 0, 0, 0));
    table->GetLastStep(0, relayed.data(), static_cast<int>(relayed.size()), 0, 0);
    // A start package is taken from the user the client expects: -1 before its first game.
    if (client.Step(client.m_Game.m_nTurn, relayed.data(), relayed.size()) != GSR_CONTINUE)
        return 1;

    // Red's cannon from h2 to e2: piece 0x02, from row 2 col 7, to row 2 col 4.
    const unsigned char move[6] = {KELM::STEP_MOVE, 0x02, 2, 7, 2, 4};
    if (table->Step(red, move, sizeof move) != GSR_CONTINUE)
        return 1;
    relayed.resize(table->GetLastStep(0, nullptr, 0, 0, 0));
    table->GetLastStep(0, relayed.data(), static_cast<int>(relayed.size()), 0, 0);
    // Every other step is taken from the user who sent it; the host draws m_nCurMap.
    return client.Step(red, relayed.data(), relayed.size()) == GSR_CONTINUE &&
                   client.m_Game.m_nCurMap[2][4] == 0x02
               ? 0
               : 1;
}
