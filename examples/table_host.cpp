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
KELMClient clients[2], late;  // one per seat, and a spectator who comes later
std::vector<KELMClient*> followers = {&clients[0], &clients[1]};
const KELMGame& Table() {
    return static_cast<KELMServer*>(server)->m_Game;
}  // the server's game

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
        if (c->Step(from, relay.data(), relay.size()) != result || c->m_Game.m_nTurn != Table().m_nTurn ||
            std::memcmp(c->m_Game.m_nCurMap, Table().m_nCurMap, sizeof Table().m_nCurMap) != 0)
            Expect(false, "a follower reaches the server's result, turn and board");
    }
    return result;
}
Bytes Setting(int mode, int total, int perStep) {  // mode 0: the standard opening
    Bytes s = {STEP_SETTING, Byte(mode), 0, 0, 0, 0, 0, 0, 0, 0};
    WriteLe32(&s[2], total), WriteLe32(&s[6], perStep);
    return s;
}
Bytes Move(int user, const char* iccs) {  // "h2e2": files a..i, ranks 0..9 from red's side
    const Byte fromRow = iccs[1] - '0', fromCol = iccs[0] - 'a', toRow = iccs[3] - '0', toCol = iccs[2] - 'a';
    const Byte piece = clients[user].m_Game.m_nCurMap[fromRow][fromCol];  // from the user's own board
    return {STEP_MOVE, piece, fromRow, fromCol, toRow, toCol};
}
Bytes Request(int kind, int userByte) {
    return {STEP_REQUEST, Byte(kind), Byte(userByte)};
}

int main() {
    Gc_Game_User users[2];  // the smaller stake basis, 5200, gives a stake of x4
    std::strcpy(users[0].szName, "lu"), users[0].nUserId = 7, users[0].nStakeBasis = 5200;
    std::strcpy(users[1].szName, "xu"), users[1].nUserId = 9, users[1].nStakeBasis = 31000;
    KELMRuler ruler;
    server->SetUserInfos(2, users);
    server->BeginGame(ruler, 0);  // draws the colours: the red user proposes first
    for (KELMClient& c : clients)
        c.SetUserInfos(2, users), c.BeginGame(ruler);
    const int red = Table().m_nTurn, black = 1 - red;
    Expect(Send(red, Setting(0, 1200, 30)) == GSR_CONTINUE && !Table().m_bStarted,
           "red proposes 20 min, 30 s a move");
    Expect(Send(black, Setting(0, 600, 20)) == GSR_CONTINUE && !Table().m_bStarted,
           "black counters 10 min, 20 s");
    Expect(Send(red, Setting(0, 600, 20)) == GSR_CONTINUE && Table().m_bStarted,
           "red repeats it: the game starts");
    Expect(clients[0].m_Game.m_nBlackUser == black && clients[1].m_Game.m_nTurn == red,
           "the start package names black");

    const char* game =
        "h2e2 h9g7 h0g2 i9h9 g3g4 h7i7 b0c2 c6c5 b2b6 b9c7 b6c6 a9b9 a0b0 c9e7 b0b4 h9h5 c6g6 b7a7 "
        "b4b9 c7b9 i0i1 b9c7 i1b1 c7d5 b1b4 d5c3 g6a6 h5d5 d0e1 d5d6 a6a5 d6c6 c0a2 a7c7 a5a9 c7c9 "
        "g2f4 c6a6 a9b9 c3e2";
    for (std::size_t at = 0; at < std::strlen(game); at += 5)  // the user on move sends each ply
        if (Send(Table().m_nTurn, Move(Table().m_nTurn, game + at)) != GSR_CONTINUE)
            Expect(false, "every move of the game is accepted");
    Expect(Table().m_Steps.size() == 40, "20 moves played, 40 plies, every one relayed to both clients");

    Expect(Send(red, Request(REQ_REGRET, red)) == GSR_CONTINUE && Table().m_nTurn == black,
           "red asks to take back");
    Expect(Send(black, Request(REQ_REGRET, black)) == GSR_CONTINUE && Table().m_Steps.size() == 38 &&
               Table().m_nTurn == red,
           "black accepts: two plies undone, red on move again");
    Expect(Send(red, Move(red, "a9b9")) == GSR_CONTINUE && Send(black, Move(black, "c3e2")) == GSR_CONTINUE,
           "the two plies played again");
    Expect(Send(red, Request(REQ_DRAW, red)) == GSR_CONTINUE, "red offers a draw");
    Expect(Send(red, Move(red, "b9b8")) == GSR_INVALID, "red may not move: black is to answer");
    Expect(Send(black, Request(REQ_DRAW, 255)) == GSR_CONTINUE && Table().m_nRequest == 0 &&
               Table().m_nRequestLeft[red][REQ_DRAW - 1] == 2 && Table().m_nTurn == red,
           "black refuses (byte 2 is 255): red has two draw offers left and is on move");

    // The table moves to another server object, as to another process or machine, and goes on there.
    Bytes saved(TableSnapshotSize(*static_cast<KELMServer*>(server)));
    Gc_Game_Server* moved = CreateGameServerObject();
    Expect(SaveTable(*static_cast<KELMServer*>(server), saved.data(), saved.size()) == saved.size() &&
               LoadTable(*static_cast<KELMServer*>(moved), saved.data(), saved.size()) == TABLE_LOADED,
           "the table moves to a new server object in a snapshot");
    delete server;
    server = moved;

    Bytes status(server->GetGameStatus(-1, nullptr, 0, true, 0, 0));
    Expect(server->GetGameStatus(-1, status.data(), status.size(), true, 0, 0) == 125 + 5 * 40 &&
               late.RestoreGame(status.data(), status.size(), 0) && late.m_Game.m_Steps == Table().m_Steps,
           "a late joiner restores the game from a 325-byte status package");
    followers.push_back(&late);
    Expect(Send(red, Request(REQ_RESIGN, red)) == GSR_GAMEOVER && Table().m_nWinner == black, "red resigns");
    Expect(Send(red, Move(red, "i3i4")) == GSR_INVALID, "the game is over: no move until EndGame");

    Gc_Game_Score scores[2] = {};
    Expect(server->SettleGame(scores, 2) && scores[black].nScoreChange == 5 * 4 &&
               scores[red].nScoreChange == -20 && scores[black].nWinCount == 1 &&
               scores[red].nLoseCount == 1 && scores[red].nGameCount == 1,
           "settled: black's bet 5 x stake 4 moves from red to black");
    server->EndGame();
    for (KELMClient* c : followers)
        c->EndGame();
    delete server;
    return 0;
}
