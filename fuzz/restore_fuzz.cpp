// Any package into a client that is in the middle of a game, through RestoreGame or as a start
// step: either it is refused and the game is unchanged in every field, or it is loaded and the
// status package the server's writer makes of the loaded game holds the same fields and history.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "TableHarness.h"

using namespace harness;

namespace {

// A client in play with a history, a pending request, a check status and a winner to lose.
KELMClient MidGame() {
    Bytes status(125 + 5 * 3, 0);
    status[0] = 1;         // turn
    status[1] = 1;         // started
    status[3] = 1;         // normal
    status[4] = REQ_DRAW;  // pending
    status[5] = 0;         // requester
    status[6] = 1;         // black user
    status[7] = status[8] = status[9] = status[10] = 2;
    WriteLe32(&status[11], 900);
    WriteLe32(&status[15], 800);
    WriteLe32(&status[19], 30);
    WriteLe32(&status[23], 30);
    std::memcpy(&status[27], kStandardBoard, 90);
    WriteLe32(&status[117], 300);
    WriteLe32(&status[121], 3);
    const unsigned char moves[15] = {0x02, 2, 7,    2, 4, 0x83, 9, 7,
                                     7,    6, 0x02, 2, 4, 6,    4};  // cannon takes pawn
    std::memcpy(&status[125], moves, sizeof moves);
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
            const std::string d = Difference(before.m_Game, client.m_Game, kAll);
            Expect(d.empty(), "a refused start step changed " + d);
            return 0;
        }
    }
    if (!loaded) {
        const std::string d = Difference(base.m_Game, client.m_Game, kAll);
        Expect(d.empty(), "a refused package changed " + d);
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
        next.Step(user, step.data(), 3);
        for (int u = 0; u < 2; ++u)
            for (int k = 0; k < 2; ++k)
                Expect(next.m_Game.m_nRequestLeft[u][k] <= left[u][k], "an allowance went below 0");
        Expect(BoardIsReplayedHistory(next.m_Game), "the board after an answer is not the history replayed");
    }
    std::vector<KELMStepPackage> legal;
    Candidates(client.m_Game, client.m_Game.m_nTurn, legal, nullptr);
    if (!legal.empty()) {
        const Bytes step = MoveStep(legal[size % legal.size()]);
        Expect(client.Step(client.m_Game.m_nTurn, step.data(), 6) != GSR_INVALID,
               "a candidate move was refused");
    }
    return 0;
}
