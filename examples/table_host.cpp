// A whole table as a host runs it: a server object, two clients and a late joiner, every step the
// server accepts relayed to all of them. Exits 1 at the first thing that is not as expected.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KELMLogic.h"

using namespace KELM;
using Byte = unsigned char;
using Bytes = std::vector<Byte>;

void Expect(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok:  " : "FAIL:", what);
    if (!ok)
        std::exit(1);
}

Gc_Game_Server* server = CreateGameServerObject();
const KELMGame& table = static_cast<KELMServer*>(server)->m_Game;  // the server's game
KELMClient clients[2], late;  // one per seat, and a spectator who comes later
std::vector<KELMClient*> followers = {&clients[0], &clients[1]};

// One step from a user: the server judges it and keeps what the clients are to get.
Gc_Game_StepResult Send(int user, Bytes step) {
    const Gc_Game_StepResult result = server->Step(user, step.data(), step.size());
    if (result == GSR_INVALID)
        return result;                                      // nothing to relay: the server kept nothing
    Bytes relay(server->GetLastStep(0, nullptr, 0, 0, 0));  // how long, then the bytes
    server->GetLastStep(0, relay.data(), relay.size(), 0, 0);
    if (relay[0] == STEP_SETTING)
        return result;                 // a proposal is shown to the other user, not relayed
    for (KELMClient* c : followers) {  // a start package comes as the user the client expects
        const int from = relay[0] == STEP_START ? c->m_Game.m_nTurn : user;
        if (c->Step(from, relay.data(), relay.size()) != result ||
            std::memcmp(c->m_Game.m_nCurMap, table.m_nCurMap, sizeof table.m_nCurMap) != 0)
            Expect(false, "a follower reaches the server's result and board");
    }
    return result;
}
Bytes Setting(int total, int perStep) {  // mode 0: the standard opening
    Bytes s = {STEP_SETTING, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    WriteLe32(&s[2], total), WriteLe32(&s[6], perStep);
    return s;
}
Bytes Move(int user, const char* iccs) {  // "h2e2": files a..i, ranks 0..9 from red's side
    const Byte fromRow = iccs[1] - '0', fromCol = iccs[0] - 'a', toRow = iccs[3] - '0', toCol = iccs[2] - 'a';
    const Byte piece = clients[user].m_Game.m_nCurMap[fromRow][fromCol];  // from the user's own board
    return {STEP_MOVE, piece, fromRow, fromCol, toRow, toCol};
}

int main() {
    Gc_Game_User users[2];  // the smaller stake basis, 5200, gives a stake of x4
    std::strcpy(users[0].szName, "lu"), users[0].nUserId = 7, users[0].nStakeBasis = 5200;
    std::strcpy(users[1].szName, "xu"), users[1].nUserId = 9, users[1].nStakeBasis = 31000;
    KELMRuler ruler;
    server->SetUserInfos(2, users), server->BeginGame(ruler, 0);  // draws the colours
    for (KELMClient& c : clients)
        c.SetUserInfos(2, users), c.BeginGame(ruler);
    const int red = table.m_nTurn, black = 1 - red;  // the red user proposes first
    Expect(Send(red, Setting(1200, 30)) == GSR_CONTINUE, "red proposes 20 min in all, 30 s a move");
    Expect(Send(black, Setting(600, 20)) == GSR_CONTINUE && !table.m_bStarted, "black counters 10 min, 20 s");
    Expect(Send(red, Setting(600, 20)) == GSR_CONTINUE && table.m_bStarted, "red repeats it: agreed");

    const char* game =
        "h2e2 h9g7 h0g2 i9h9 g3g4 h7i7 b0c2 c6c5 b2b6 b9c7 b6c6 a9b9 a0b0 c9e7 b0b4 h9h5 c6g6 b7a7 "
        "b4b9 c7b9 i0i1 b9c7 i1b1 c7d5 b1b4 d5c3 g6a6 h5d5 d0e1 d5d6 a6a5 d6c6 c0a2 a7c7 a5a9 c7c9 "
        "g2f4 c6a6 a9b9 c3e2";
    for (std::size_t at = 0; at < std::strlen(game); at += 5)  // the user on move sends each ply
        if (Send(table.m_nTurn, Move(table.m_nTurn, game + at)) != GSR_CONTINUE)
            Expect(false, "every move of the game is accepted");
    Expect(table.m_Steps.size() == 40, "20 moves played, 40 plies, every one relayed to both clients");

    // A request: kind 3, the request kind, the requester; an answer repeats the kind, 255 refusing.
    Expect(Send(red, {STEP_REQUEST, REQ_REGRET, Byte(red)}) == GSR_CONTINUE, "red asks to take back");
    Expect(Send(black, {STEP_REQUEST, REQ_REGRET, Byte(black)}) == GSR_CONTINUE && table.m_Steps.size() == 38,
           "black accepts: two plies undone");
    Expect(Send(red, {STEP_REQUEST, REQ_DRAW, Byte(red)}) == GSR_CONTINUE, "red offers a draw");
    Expect(Send(black, {STEP_REQUEST, REQ_DRAW, 255}) == GSR_CONTINUE && table.m_nTurn == red,
           "black refuses it: red is on move again");

    Bytes status(server->GetGameStatus(-1, nullptr, 0, true, 0, 0));
    Expect(server->GetGameStatus(-1, status.data(), status.size(), true, 0, 0) == 125 + 5 * 38 &&
               late.RestoreGame(status.data(), status.size(), 0) && late.m_Game.m_Steps == table.m_Steps,
           "a late joiner restores the game from a 315-byte status package");
    followers.push_back(&late);
    Expect(Send(red, {STEP_REQUEST, REQ_RESIGN, Byte(red)}) == GSR_GAMEOVER, "red resigns: black wins");

    Gc_Game_Score scores[2] = {};
    Expect(server->SettleGame(scores, 2) && scores[black].nScoreChange == 20 &&
               scores[red].nScoreChange == -20,
           "settled: black's bet 5 x stake 4 moves from red to black");
    server->EndGame();
    for (KELMClient* c : followers)
        c->EndGame();
    delete server;
}
