// A table run the way the host runs it: the library opened with dlopen, the factories resolved by
// their plain names, two seated users, every accepted step relayed to clients that follow it, a
// late joiner, the settlement, and the next game with the colours swapped.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KELMLogic.h"
#include "support/HostFixtures.h"

using namespace KELM;
using namespace fixtures;

namespace {

using RulerFactory = Gc_Game_Ruler* (*)();
using ServerFactory = Gc_Game_Server* (*)();

template <class Function> Function Resolve(void* library, const char* name) {
    void* symbol = dlsym(library, name);
    Function function = nullptr;
    if (symbol != nullptr)
        std::memcpy(&function, &symbol, sizeof function);
    return function;
}

class HostSimulation : public ::testing::Test {
protected:
    void SetUp() override {
        m_Library = dlopen(KELM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_Library, nullptr) << dlerror();
        const auto createServer = Resolve<ServerFactory>(m_Library, "CreateGameServerObject");
        const auto createRuler = Resolve<RulerFactory>(m_Library, "CreateRulerObject");
        ASSERT_NE(createServer, nullptr) << "CreateGameServerObject is not exported under its plain name";
        ASSERT_NE(createRuler, nullptr) << "CreateRulerObject is not exported under its plain name";
        // The clock seam reaches the host's servers only if its handle is the library this test links.
        ASSERT_TRUE(createServer == &CreateGameServerObject);

        m_Server.reset(createServer());
        m_Ruler.reset(createRuler());
        ASSERT_NE(m_Server, nullptr);
        ASSERT_NE(m_Ruler, nullptr);
        m_View = dynamic_cast<KELMServer*>(m_Server.get());
        ASSERT_NE(m_View, nullptr);
        ASSERT_NE(dynamic_cast<KELMRuler*>(m_Ruler.get()), nullptr);

        ASSERT_TRUE(m_Server->SetUserInfos(2, m_Users));
        for (KELMClient& seat : m_Seats) {
            ASSERT_TRUE(seat.SetUserInfos(2, m_Users));
            m_Followers.push_back(&seat);
        }
    }

    void TearDown() override {
        m_Server.reset();
        m_Ruler.reset();
        if (m_Library != nullptr)
            dlclose(m_Library);
    }

    const KELMGame& Game() const { return m_View->m_Game; }
    int Turn() const { return Game().m_nTurn; }
    int Black() const { return Game().m_nBlackUser; }
    int Red() const { return Game().m_nBlackUser == 0 ? 1 : 0; }

    Bytes LastStep() {
        const int length = m_Server->GetLastStep(0, nullptr, 0, 0, 0);
        if (length < 0)
            return {};
        Bytes bytes(static_cast<std::size_t>(length));
        EXPECT_EQ(m_Server->GetLastStep(0, bytes.data(), length, 0, 0), length);
        return bytes;
    }

    // The host's road of one step: the server judges it; only an accepted step is relayed, and every
    // client applies the relayed bytes as the sender's step, a start package as the step of whoever
    // the client's own game has on turn. From the start package on, every client holds the server's game.
    Gc_Game_StepResult Send(int sender, const Bytes& step) {
        const Bytes before = LastStep();
        const Gc_Game_StepResult result =
            m_Server->Step(sender, step.data(), static_cast<unsigned>(step.size()));
        if (result == GSR_INVALID) {
            EXPECT_EQ(LastStep(), before) << "a refused step replaced the step to relay";
            return result;
        }
        const Bytes relay = LastStep();
        const bool start = !relay.empty() && relay[0] == STEP_START;
        if (!start) {
            EXPECT_EQ(relay, step);
        }
        for (std::size_t i = 0; i < m_Followers.size(); ++i) {
            KELMClient& client = *m_Followers[i];
            const bool noTurn = client.m_Game.m_nTurn == -1;
            const int user = start ? client.m_Game.m_nTurn : sender;
            const Gc_Game_StepResult followed =
                client.Step(user, relay.data(), static_cast<unsigned>(relay.size()));
            if (start || Game().m_bStarted) {
                EXPECT_EQ(followed, result) << "client " << i;
                EXPECT_TRUE(SameGame(Game(), client.m_Game)) << "client " << i;
            } else if (noTurn) {
                EXPECT_EQ(followed, GSR_INVALID) << "client " << i << " without a turn took a settings step";
            }
        }
        return result;
    }

    // One move of the user on move, with the piece code read from the board.
    Gc_Game_StepResult Play(int fromRow, int fromCol, int toRow, int toCol) {
        return Send(Turn(), MoveBytes(Game().m_nCurMap[fromRow][fromCol], fromRow, fromCol, toRow, toCol));
    }
    Gc_Game_StepResult Play(const std::string& iccs) {
        return Send(Turn(), MoveBytes(IccsMove(iccs, Game().m_nCurMap)));
    }

    Gc_Game_StepResult Request(int user, unsigned char kind) {
        return Send(user, RequestBytes(kind, static_cast<unsigned char>(user)));
    }
    Gc_Game_StepResult Answer(int user, unsigned char kind, bool accept) {
        return Send(user, RequestBytes(kind, accept ? static_cast<unsigned char>(user) : 0xFF));
    }

    void BeginGame() {
        ASSERT_TRUE(m_Server->BeginGame(*m_Ruler, 0));
        for (KELMClient* client : m_Followers) {
            client->SetActiveUser(1);
            ASSERT_TRUE(client->BeginGame(*m_Ruler));
            EXPECT_EQ(client->GetActiveUser(), -1);
        }
    }

    // The relayed step is the start package: 126 bytes, no moves.
    void ExpectStartPackage(int black, int limit) {
        const Bytes start = LastStep();
        ASSERT_EQ(start.size(), 126u);
        EXPECT_EQ(start[0], STEP_START);
        EXPECT_EQ(start[1], Turn());
        EXPECT_EQ(start[7], black);
        EXPECT_EQ(ReadLe32(&start[118]), limit);
        EXPECT_EQ(ReadLe32(&start[122]), 0);
        EXPECT_EQ(Black(), black);
    }

    // A user who comes to the table late restores from the status package and follows from then on.
    void Join(int user) {
        m_Late = std::make_unique<KELMClient>();
        ASSERT_TRUE(m_Late->SetUserInfos(2, m_Users));
        ASSERT_TRUE(m_Late->BeginGame(*m_Ruler));
        const int need = m_Server->GetGameStatus(user, nullptr, 0, false, 0, 0);
        ASSERT_EQ(need, 125 + 5 * static_cast<int>(Game().m_Steps.size()));
        Bytes status(static_cast<std::size_t>(need));
        ASSERT_EQ(m_Server->GetGameStatus(user, status.data(), static_cast<unsigned>(need), false, 0, 0),
                  need);
        ASSERT_TRUE(m_Late->RestoreGame(status.data(), static_cast<unsigned>(need), 0));
        EXPECT_TRUE(SameGame(Game(), m_Late->m_Game));
        m_Followers.push_back(m_Late.get());
    }

    void Settle(const Gc_Game_Score& expected0, const Gc_Game_Score& expected1) {
        Gc_Game_Score records[2];
        std::memset(records, 0x5A, sizeof records);
        ASSERT_TRUE(m_Server->SettleGame(records, 2));
        EXPECT_TRUE(SameScore(expected0, records[0]));
        EXPECT_TRUE(SameScore(expected1, records[1]));
    }

    // Clients learn a game only from its start package, so only a game that started ends equal.
    void EndGame() {
        const bool started = Game().m_bStarted != 0;
        m_Server->EndGame();
        for (KELMClient* client : m_Followers) {
            client->EndGame();
            EXPECT_EQ(client->GetActiveUser(), -1);
            if (started) {
                EXPECT_TRUE(SameGame(Game(), client->m_Game));
            }
        }
    }

    FakeClock m_Clock{1700000000};  // frozen: the clients keep no clock, so equal games need no charge
    LayoutValuesGuard m_Layouts;
    void* m_Library = nullptr;
    std::unique_ptr<Gc_Game_Server> m_Server;
    std::unique_ptr<Gc_Game_Ruler> m_Ruler;
    KELMServer* m_View = nullptr;
    Gc_Game_User m_Users[2] = {MakeUser("alice", 101, 4000, 17),
                               MakeUser("bob", 202, 7000, 29)};  // multiplier 2
    KELMClient m_Seats[2];
    std::unique_ptr<KELMClient> m_Late;
    std::vector<KELMClient*> m_Followers;
};

}  // namespace

// Catches any divergence between the server's game and the clients that follow the relayed steps,
// and any break in the life of a table across games.
TEST_F(HostSimulation, PlaysATableOfGamesAsTheHostDoes) {
    const Gc_Game_Score kDrawn = ScoreRecord(0, 0, 1, 0, 0);
    const Gc_Game_Score kWon = ScoreRecord(10, 0, 1, 1, 0);  // bet 5 at multiplier 2
    const Gc_Game_Score kLost = ScoreRecord(-10, 0, 1, 0, 1);
    const Gc_Game_Score kNone = ScoreRecord(0, 0, 0, 0, 0);
    auto settleWin = [&](int winner) { Settle(winner == 0 ? kWon : kLost, winner == 1 ? kWon : kLost); };

    // Game 1: the standard layout; negotiation, two take-back requests, a late joiner, a capture.
    int previousBlack;
    {
        SCOPED_TRACE("game 1");
        ASSERT_NO_FATAL_FAILURE(BeginGame());
        const int red = Turn();
        const int black = Black();
        ASSERT_EQ(red, 1 - black);
        EXPECT_EQ(Send(black, SettingBytes(0, 1200, 30)), GSR_INVALID);  // not on move
        EXPECT_EQ(Send(red, SettingBytes(0, 119, 30)), GSR_INVALID);     // under two minutes
        ASSERT_EQ(Send(red, SettingBytes(0, 1200, 30)), GSR_CONTINUE);
        ASSERT_EQ(Send(black, SettingBytes(0, 600, 20)), GSR_CONTINUE);  // a counter-proposal
        ASSERT_EQ(Game().m_bStarted, 0);
        ASSERT_EQ(Send(red, SettingBytes(0, 600, 20)), GSR_CONTINUE);  // repeated: agreed
        ASSERT_NO_FATAL_FAILURE(ExpectStartPackage(black, 300));
        EXPECT_EQ(m_View->m_nStakeRate, 2);

        ASSERT_EQ(Play(2, 7, 2, 4), GSR_CONTINUE);  // central cannon
        ASSERT_EQ(Play(9, 1, 7, 2), GSR_CONTINUE);
        ASSERT_EQ(Play(3, 4, 4, 4), GSR_CONTINUE);
        ASSERT_EQ(Play(9, 7, 7, 6), GSR_CONTINUE);
        EXPECT_EQ(Play(2, 4, 3, 5), GSR_INVALID);  // a cannon does not move diagonally

        ASSERT_EQ(Request(red, REQ_REGRET), GSR_CONTINUE);
        ASSERT_EQ(Answer(black, REQ_REGRET, false), GSR_CONTINUE);
        EXPECT_EQ(Game().m_nRequestLeft[red][0], 2);
        EXPECT_EQ(Game().m_Steps.size(), 4u);
        ASSERT_EQ(Request(red, REQ_REGRET), GSR_CONTINUE);
        ASSERT_NO_FATAL_FAILURE(Join(black));  // arrives while the take-back is pending
        ASSERT_EQ(Answer(black, REQ_REGRET, true), GSR_CONTINUE);
        EXPECT_EQ(Game().m_Steps.size(), 2u);
        EXPECT_EQ(Turn(), red);
        EXPECT_EQ(Game().m_nRequestLeft[red][0], 2);

        ASSERT_EQ(Play(3, 4, 4, 4), GSR_CONTINUE);
        ASSERT_EQ(Play(9, 7, 7, 6), GSR_CONTINUE);
        ASSERT_EQ(Play(4, 4, 5, 4), GSR_CONTINUE);
        ASSERT_EQ(Play(9, 0, 8, 0), GSR_CONTINUE);
        ASSERT_EQ(Play(5, 4, 5, 3), GSR_CONTINUE);  // the pawn steps aside: the cannon checks
        EXPECT_EQ(Game().m_nJiangStatus[red], JIANG_CHECK);
        ASSERT_EQ(Play(8, 0, 8, 1), GSR_CONTINUE);  // black ignores the check
        ASSERT_EQ(Play(2, 4, 9, 4), GSR_GAMEOVER);  // and loses its general
        EXPECT_EQ(Game().m_nWinner, red);
        ASSERT_NO_FATAL_FAILURE(settleWin(red));
        ASSERT_NO_FATAL_FAILURE(EndGame());
        previousBlack = black;
    }

    // Game 2: colours swapped; the layout chosen last; draw offers, one refused, one accepted.
    {
        SCOPED_TRACE("game 2");
        ASSERT_NO_FATAL_FAILURE(BeginGame());
        EXPECT_EQ(Black(), 1 - previousBlack);
        EXPECT_EQ(Turn(), previousBlack);
        EXPECT_EQ(Game().m_nMode, 0);
        EXPECT_EQ(Game().m_nTotalTime[Turn()], 600);
        EXPECT_EQ(Game().m_nStepTime[Turn()], 20);
        const int red = Turn();
        const int black = Black();
        ASSERT_EQ(Send(red, SettingBytes(2, 900, 15)), GSR_CONTINUE);
        ASSERT_EQ(Send(black, SettingBytes(2, 900, 15)), GSR_CONTINUE);
        ASSERT_NO_FATAL_FAILURE(ExpectStartPackage(black, 300));
        EXPECT_EQ(BoardOf(Game().m_nStartMap), StandardBoard());

        const std::vector<std::string>& plies = RealGames().at('A').moves;
        ASSERT_GE(plies.size(), 22u);
        for (int i = 0; i < 19; ++i)
            ASSERT_EQ(Play(plies[i]), GSR_CONTINUE) << "ply " << i + 1;
        EXPECT_EQ(Request(black, REQ_DRAW), GSR_INVALID);  // 19 moves: too early to offer a draw
        ASSERT_EQ(Play(plies[19]), GSR_CONTINUE);
        ASSERT_EQ(Request(red, REQ_DRAW), GSR_CONTINUE);
        ASSERT_EQ(Answer(black, REQ_DRAW, false), GSR_CONTINUE);
        EXPECT_EQ(Game().m_nRequestLeft[red][1], 2);
        ASSERT_EQ(Play(plies[20]), GSR_CONTINUE);
        ASSERT_EQ(Play(plies[21]), GSR_CONTINUE);
        ASSERT_EQ(Request(red, REQ_DRAW), GSR_CONTINUE);
        ASSERT_EQ(Answer(black, REQ_DRAW, true), GSR_GAMEOVER);
        EXPECT_EQ(Game().m_nWinner, -1);
        ASSERT_NO_FATAL_FAILURE(Settle(kDrawn, kDrawn));
        ASSERT_NO_FATAL_FAILURE(EndGame());
        previousBlack = black;
    }

    // Game 3: mode 3, in which the server inverts the colours it drew; a resignation.
    {
        SCOPED_TRACE("game 3");
        ASSERT_NO_FATAL_FAILURE(BeginGame());
        const int drawnBlack = Black();
        EXPECT_EQ(drawnBlack, 1 - previousBlack);
        EXPECT_EQ(Game().m_nMode, 2);
        EXPECT_EQ(Game().m_nTotalTime[Turn()], 900);
        const int first = Turn();
        ASSERT_EQ(Send(first, SettingBytes(3, 1800, 60)), GSR_CONTINUE);
        ASSERT_EQ(Send(1 - first, SettingBytes(3, 1800, 60)), GSR_CONTINUE);
        ASSERT_NO_FATAL_FAILURE(ExpectStartPackage(1 - drawnBlack, 300));
        const int red = Red();
        const int black = Black();
        EXPECT_EQ(Turn(), red);

        const std::vector<std::string>& plies = RealGames().at('C').moves;
        ASSERT_GE(plies.size(), 20u);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(Play(plies[i]), GSR_CONTINUE) << "ply " << i + 1;
        ASSERT_EQ(Request(red, REQ_RESIGN), GSR_GAMEOVER);
        EXPECT_EQ(Game().m_nWinner, black);
        ASSERT_NO_FATAL_FAILURE(settleWin(black));
        ASSERT_NO_FATAL_FAILURE(EndGame());
        previousBlack = black;
    }

    // Game 4: the first proposal is declined; nothing to settle, and the terms of game 3 remain.
    {
        SCOPED_TRACE("game 4");
        ASSERT_NO_FATAL_FAILURE(BeginGame());
        EXPECT_EQ(Black(), 1 - previousBlack);
        EXPECT_EQ(Game().m_nMode, 3);
        EXPECT_EQ(Game().m_nTotalTime[Turn()], 1800);
        ASSERT_EQ(Send(Turn(), SettingBytes(255, 0, 0)), GSR_GAMEOVER);
        EXPECT_EQ(Game().m_bStarted, 0);
        EXPECT_EQ(Game().m_nWinner, -1);
        ASSERT_NO_FATAL_FAILURE(Settle(kNone, kNone));
        previousBlack = Black();
        ASSERT_NO_FATAL_FAILURE(EndGame());
    }

    // Game 5: swapped again from the declined game, still on game 3's terms; a declared loss.
    {
        SCOPED_TRACE("game 5");
        ASSERT_NO_FATAL_FAILURE(BeginGame());
        EXPECT_EQ(Black(), 1 - previousBlack);
        EXPECT_EQ(Turn(), previousBlack);
        EXPECT_EQ(Game().m_nMode, 3);
        EXPECT_EQ(Game().m_nStepTime[Turn()], 60);
        const int red = Turn();
        const int black = Black();
        ASSERT_EQ(Send(red, SettingBytes(0, 1800, 60)), GSR_CONTINUE);
        ASSERT_EQ(Send(black, SettingBytes(0, 1800, 60)), GSR_CONTINUE);
        ASSERT_NO_FATAL_FAILURE(ExpectStartPackage(black, 300));
        ASSERT_EQ(Play(2, 1, 2, 4), GSR_CONTINUE);
        ASSERT_EQ(Request(black, REQ_LOSE), GSR_GAMEOVER);
        EXPECT_EQ(Game().m_nWinner, red);
        ASSERT_NO_FATAL_FAILURE(settleWin(red));
        ASSERT_NO_FATAL_FAILURE(EndGame());
    }
}
