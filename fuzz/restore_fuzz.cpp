// Any package into a client that is in the middle of a game, through RestoreGame or as a start
// step: either it is refused and the game is unchanged in every field, or it is loaded and the
// status package the server's writer makes of the loaded game holds the same fields and history.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TableHarness.h"

using namespace harness;

namespace {

// A client in play with a history, a pending request, a check status and a winner to lose.
KELMClient MidGame() {
    const unsigned char moves[3 * MOVE_RECORD_SIZE] = {0x02, 2, 7,    2, 4, 0x83, 9, 7,
                                                       7,    6, 0x02, 2, 4, 6,    4};  // cannon takes pawn
    Bytes status(StartPackageSize(3), 0);
    KELMStartPackage& p = *reinterpret_cast<KELMStartPackage*>(status.data());
    p.nTurn = 1;
    p.bStarted = 1;
    p.bNormal = 1;
    p.nRequest = REQ_DRAW;  // pending
    p.nRequester = 0;
    p.nBlackUser = 1;
    std::memset(p.nRequestLeft, 2, sizeof p.nRequestLeft);
    WriteLe32(p.nTotalTime[0], 900);
    WriteLe32(p.nTotalTime[1], 800);
    WriteLe32(p.nStepTime[0], 30);
    WriteLe32(p.nStepTime[1], 30);
    std::memcpy(p.nMap, STANDARD_OPENING, sizeof p.nMap);
    WriteLe32(p.nMaxSteps, STANDARD_MOVE_LIMIT);
    WriteLe32(p.nStepCount, 3);
    std::memcpy(&status[START_PACKAGE_SIZE], moves, sizeof moves);
    KELMClient c;
    KELMRuler ruler;
    ruler.m_nMode = 2;
    if (!c.BeginGame(ruler) || !c.RestoreGame(status.data(), static_cast<unsigned>(status.size()), 0))
        Fail("the mid-game status package is refused");
    c.m_Game.m_nWinner = 1;
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const KELMClient base = MidGame();
    const unsigned how = data[0];
    Bytes package(data + 1, data + size);

    KELMClient client = base;
    {
        // The host's other client slots on a game in play: an empty step is judged and applied as no
        // step, the active user is the host's alone, and user records from the package's bytes
        // replace the list; none of it touches the game.
        KELMStep empty;
        const int turn = client.m_Game.m_nTurn;
        Expect(client.CheckStep(turn, empty) == -1 && client.m_Game._DoStep(turn, empty) == GSR_INVALID,
               "an empty step was taken");
        Expect(client.SetActiveUser(static_cast<int>(how)) && client.GetActiveUser() == static_cast<int>(how),
               "the active user is not the host's");
        std::vector<Gc_Game_User> users(package.size() / sizeof(Gc_Game_User));
        if (!users.empty())
            std::memcpy(users.data(), package.data(), users.size() * sizeof(Gc_Game_User));
        client.UpdateUserInfos(static_cast<unsigned>(users.size()), users.data());
        if (const char* d = Difference(base.m_Game, client.m_Game))
            Fail(std::string("a host slot changed ") + d);
    }
    bool loaded;
    if (how % 2 == 0) {
        loaded = client.RestoreGame(package.data(), static_cast<unsigned>(package.size()), 0);
    } else {
        // As a start step: a client out of play, on turn, accepts only a start package.
        client.m_Game.m_bStarted = 0;
        const KELMClient before = client;
        Bytes step = package;
        step.insert(step.begin(), STEP_START);
        const int user = client.m_Game.m_nTurn;
        loaded = client.Step(user, step.data(), static_cast<unsigned>(step.size())) == GSR_CONTINUE;
        if (!loaded) {
            if (const char* d = Difference(before.m_Game, client.m_Game))
                Fail(std::string("a refused start step changed ") + d);
            return 0;
        }
    }
    if (!loaded) {
        if (const char* d = Difference(base.m_Game, client.m_Game))
            Fail(std::string("a refused package changed ") + d);
        return 0;
    }
    if (how % 2 == 0)
        Expect(client.m_Game.m_nWinner == -1, "a restored game kept a winner");

    // Written back by the server's writer, the package holds the same bytes.
    KELMServer writer;
    writer.m_Game = client.m_Game;
    const Bytes back = Status(writer, 0);
    Expect(back.size() <= package.size() && std::memcmp(back.data(), package.data(), back.size()) == 0,
           "the status written back differs from the package loaded");
    Expect(BoardIsReplayedHistory(client.m_Game), "the loaded board is not the history replayed");

    // Playing on from what was loaded stays sound: each answer to a pending request, and a move.
    for (const unsigned char answer : {static_cast<unsigned char>(0xFF), static_cast<unsigned char>(0)}) {
        KELMClient next = client;
        const int user = next.m_Game.m_nTurn;
        const unsigned char kind = next.m_Game.m_nRequest;
        const Bytes step = RequestStep(kind, answer);
        unsigned char left[2][2];
        std::memcpy(left, next.m_Game.m_nRequestLeft, sizeof left);
        next.Step(user, step.data(), static_cast<unsigned>(step.size()));
        for (int u = 0; u < 2; ++u)
            for (int k = 0; k < 2; ++k)
                Expect(next.m_Game.m_nRequestLeft[u][k] <= left[u][k], "an allowance went below 0");
        Expect(BoardIsReplayedHistory(next.m_Game), "the board after an answer is not the history replayed");
    }
    std::vector<KELMStepPackage> legal;
    Candidates(client.m_Game, client.m_Game.m_nTurn, legal, nullptr);
    if (!legal.empty()) {
        const Bytes step = MoveStep(legal[size % legal.size()]);
        Expect(client.Step(client.m_Game.m_nTurn, step.data(), static_cast<unsigned>(step.size())) !=
                   GSR_INVALID,
               "a candidate move was refused");
    }
    return 0;
}
