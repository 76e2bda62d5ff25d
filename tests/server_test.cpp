// The server game object: colours and stake, the negotiation and the start package, the clock,
// the step to relay, the status package and the fixed answers of the reserved slots.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KELMLogic.h"
#include "harness/Table.h"
#include "support/HostFixtures.h"

using namespace KELM;
using namespace fixtures;

namespace {

constexpr std::time_t kStart = 1000;

// The harness's seated server alone (these tests drive and read the server): two users, the
// first game begun.
struct Table : harness::Table {
    explicit Table(std::int32_t stake0 = 500, std::int32_t stake1 = 800)
        : harness::Table(std::array{MakeUser("alice", 11, stake0, 7), MakeUser("bob", 12, stake1, 9)}.data(),
                         harness::ServerAlone()) {
        Begin();
    }

    KELMServer& server = Server();
    KELMRuler& ruler = Ruler();
    const Gc_Game_User (&users)[2] = Users();

    Gc_Game_StepResult Agree(unsigned char mode, std::int32_t total, std::int32_t perStep) {
        return harness::Table::Agree(SettingBytes(mode, total, perStep));
    }
    Bytes LastStep() { return harness::LastStep(server); }
    Bytes Status(int user, bool flag) { return harness::Status(server, user, flag); }
};

// What a refused call must leave exactly as it was.
struct ServerSnapshot {
    KELMGame game;
    Bytes lastStep;
    int clockTime, redBet, blackBet, stakeRate, agreedTotal, agreedStep;
    unsigned char lastMode;

    explicit ServerSnapshot(Table& t)
        : game(t.server.m_Game), lastStep(t.LastStep()), clockTime(t.server.m_nClockTime),
          redBet(t.server.m_nCurRedBet), blackBet(t.server.m_nCurBlackBet), stakeRate(t.server.m_nStakeRate),
          agreedTotal(t.server.m_nAgreedTotalTime), agreedStep(t.server.m_nAgreedStepTime),
          lastMode(t.server.m_nLastMode) {}

    void ExpectUnchanged(Table& t) const {
        EXPECT_TRUE(SameGame(game, t.server.m_Game));
        EXPECT_EQ(lastStep, t.LastStep());
        EXPECT_EQ(clockTime, t.server.m_nClockTime);
        EXPECT_EQ(redBet, t.server.m_nCurRedBet);
        EXPECT_EQ(blackBet, t.server.m_nCurBlackBet);
        EXPECT_EQ(stakeRate, t.server.m_nStakeRate);
        EXPECT_EQ(agreedTotal, t.server.m_nAgreedTotalTime);
        EXPECT_EQ(agreedStep, t.server.m_nAgreedStepTime);
        EXPECT_EQ(lastMode, t.server.m_nLastMode);
    }
};

class ServerTest : public ::testing::Test {
protected:
    FakeClock m_Clock{kStart};
    LayoutValuesGuard m_Layouts;
};

// The 125 bytes in front of the moves of a package of a standard-layout game in play, with
// nothing pending, every allowance left and the same times for both users.
void ExpectStandardPackage(const unsigned char* p, int turn, int black, std::int32_t total,
                           std::int32_t perStep, std::int32_t moves) {
    EXPECT_EQ(p[0], turn);
    EXPECT_EQ(p[1], 1);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 1);
    EXPECT_EQ(p[4], 0);
    EXPECT_EQ(p[5], 0xFF);
    EXPECT_EQ(p[6], black);
    for (int i = 7; i <= 10; ++i)
        EXPECT_EQ(p[i], 3) << i;
    EXPECT_EQ(ReadLe32(p + 11), total);
    EXPECT_EQ(ReadLe32(p + 15), total);
    EXPECT_EQ(ReadLe32(p + 19), perStep);
    EXPECT_EQ(ReadLe32(p + 23), perStep);
    EXPECT_EQ(std::memcmp(p + 27, StandardBoard().cells, 90), 0);
    EXPECT_EQ(ReadLe32(p + 117), 300);
    EXPECT_EQ(ReadLe32(p + 121), moves);
}

// The central cannon opening, red's first move.
const Bytes kCannonToCentre = MoveBytes(kRedCannon, 2, 7, 2, 4);
const Bytes kHorseReply = MoveBytes(kBlackHorse, 9, 1, 7, 2);

}  // namespace

// Catches a fresh server that already holds a step to relay, or default terms other than 1200/30.
TEST_F(ServerTest, FreshServerHasNoGameAndTheDefaultTerms) {
    KELMServer server;
    EXPECT_EQ(server.m_Game.m_nTurn, -1);
    EXPECT_EQ(server.GetLastStep(0, nullptr, 0, 0, 0), -1);
    unsigned char buffer[16] = {};
    EXPECT_EQ(server.GetLastStep(0, buffer, sizeof buffer, 0, 0), -1);
    EXPECT_EQ(server.m_nClockTime, 0);
    EXPECT_EQ(server.m_nStakeRate, 0);
    EXPECT_EQ(server.m_nAgreedTotalTime, 1200);
    EXPECT_EQ(server.m_nAgreedStepTime, 30);
    EXPECT_EQ(server.m_nLastMode, 0);
    EXPECT_EQ(server.GetGameStatus(0, nullptr, 0, false, 0, 0), 125);
}

// Catches a colour draw that is not srand(time(0)) and one rand() % 2, or that gives the first
// move to black.
TEST_F(ServerTest, FirstGameDrawsTheColoursFromTheClockSeededGenerator) {
    bool seen[2] = {false, false};
    for (std::time_t now = 1; now <= 24; ++now) {
        SCOPED_TRACE(now);
        m_Clock.Set(now);
        KELMServer server;
        const Gc_Game_User users[2] = {MakeUser("a", 1, 0), MakeUser("b", 2, 0)};
        server.SetUserInfos(2, users);
        KELMRuler ruler;
        ruler.m_nMode = 258;
        ASSERT_TRUE(server.BeginGame(ruler, 0));

        std::srand(static_cast<unsigned>(now));
        const int r = std::rand() % 2;
        seen[r] = true;
        EXPECT_EQ(server.m_Game.m_nTurn, r);
        EXPECT_EQ(server.m_Game.m_nBlackUser, 1 - r);
        EXPECT_EQ(server.m_Game.m_nMode, 2);
        EXPECT_EQ(server.m_Game.m_nTotalTime[r], 1200);
        EXPECT_EQ(server.m_Game.m_nStepTime[r], 30);
        EXPECT_EQ(server.m_Game.m_nTotalTime[1 - r], 0);
        EXPECT_EQ(server.m_Game.m_nStepTime[1 - r], 0);
        EXPECT_EQ(server.m_nClockTime, 0);
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

// Catches a later game that keeps the colours, gives the first proposal to black, or forgets the
// terms of the last game that actually started.
TEST_F(ServerTest, LaterGamesSwapColoursAndStartFromTheLastAgreedTerms) {
    Table t;
    const int firstBlack = t.Black();
    const int firstRed = t.Red();
    ASSERT_EQ(t.Agree(2, 600, 20), GSR_CONTINUE);
    EXPECT_EQ(t.server.m_nLastMode, 2);
    t.server.EndGame();

    ASSERT_TRUE(t.server.BeginGame(t.ruler, 0));
    EXPECT_EQ(t.Black(), firstRed);
    EXPECT_EQ(t.Turn(), firstBlack);
    EXPECT_EQ(t.server.m_Game.m_nMode, 2);  // the ruler's mode 1 counts only in the first game
    EXPECT_EQ(t.server.m_Game.m_nTotalTime[t.Turn()], 600);
    EXPECT_EQ(t.server.m_Game.m_nStepTime[t.Turn()], 20);
    EXPECT_EQ(t.server.m_Game.m_nTotalTime[1 - t.Turn()], 0);
    EXPECT_EQ(t.server.m_Game.m_nStepTime[1 - t.Turn()], 0);
    EXPECT_EQ(t.server.m_nClockTime, 0);

    // A declined game never starts, so it changes none of the remembered terms.
    ASSERT_EQ(t.Send(t.Turn(), SettingBytes(0, 900, 15)), GSR_CONTINUE);
    ASSERT_EQ(t.Send(t.Turn(), SettingBytes(255, 0, 0)), GSR_GAMEOVER);
    t.server.EndGame();
    ASSERT_TRUE(t.server.BeginGame(t.ruler, 0));
    EXPECT_EQ(t.Black(), firstBlack);
    EXPECT_EQ(t.Turn(), firstRed);
    EXPECT_EQ(t.server.m_Game.m_nMode, 2);
    EXPECT_EQ(t.server.m_Game.m_nTotalTime[t.Turn()], 600);
    EXPECT_EQ(t.server.m_Game.m_nStepTime[t.Turn()], 20);
}

// Catches an off-by-one at a bracket boundary, and a rate taken from the larger stake basis.
TEST_F(ServerTest, StakeMultiplierFollowsTheSmallerStakeBasis) {
    struct Case {
        std::int32_t stake0, stake1;
        int rate;
    };
    const std::vector<Case> cases = {
        {999, 5000, 1},          {1000, 3000000, 2},
        {30000, 4999, 2},        {5000, 5000, 4},
        {29999, 200000, 4},      {30000, 30000, 10},
        {2000000, 199999, 10},   {200000, 2000000, 20},
        {1999999, INT_MAX, 20},  {2000000, 2000000, 100},
        {INT_MAX, INT_MAX, 100}, {-5, 3000000, 1},
        {3000000, INT_MIN, 1},   {0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stake0 << " / " << c.stake1);
        Table t(c.stake0, c.stake1);
        EXPECT_EQ(t.server.m_nStakeRate, c.rate);
    }
}

// Catches a BeginGame that reads past a short user list, or that half-begins a game and then refuses.
TEST_F(ServerTest, BeginGameWithFewerThanTwoUsersIsRefusedAndChangesNothing) {
    const Gc_Game_User one = MakeUser("alice", 11, 50000);
    struct Case {
        const char* name;
        int count;  // -100: SetUserInfos never called
    };
    for (const Case c :
         {Case{"no list", -100}, Case{"one user", 1}, Case{"empty list", 0}, Case{"count -2", -2}}) {
        SCOPED_TRACE(c.name);
        {
            KELMServer fresh;
            if (c.count != -100)
                fresh.SetUserInfos(c.count, &one);
            const KELMGame before = fresh.m_Game;
            KELMRuler ruler;
            EXPECT_FALSE(fresh.BeginGame(ruler, 0));
            EXPECT_TRUE(SameGame(before, fresh.m_Game));
            EXPECT_EQ(fresh.m_nStakeRate, 0);
        }
        if (c.count == -100)
            continue;
        Table played;  // a table after a game, with its list cut short
        ASSERT_EQ(played.Agree(0, 600, 20), GSR_CONTINUE);
        ASSERT_EQ(played.Send(played.Turn(), kCannonToCentre), GSR_CONTINUE);
        played.server.SetUserInfos(c.count, &one);
        const ServerSnapshot before(played);
        EXPECT_FALSE(played.server.BeginGame(played.ruler, 0));
        before.ExpectUnchanged(played);
    }
}

// Catches a start of game that reads a missing user's name and seed past the end of the list.
TEST_F(ServerTest, StartOfGameWithAUserMissingStillBuildsTheStartPackage) {
    const Gc_Game_User one = MakeUser("alice", 11, 50000, 3);
    for (int count : {1, 0}) {
        SCOPED_TRACE(count);
        Table t;
        t.server.SetUserInfos(count, &one);
        ASSERT_EQ(t.Agree(0, 600, 20), GSR_CONTINUE);
        const Bytes start = t.LastStep();
        ASSERT_EQ(start.size(), 126u);
        EXPECT_EQ(start[0], STEP_START);
        EXPECT_EQ(std::memcmp(&start[28], StandardBoard().cells, 90), 0);
        EXPECT_EQ(t.server.m_Game.m_bStarted, 1);
    }
}

// Catches a BeginGame that reads a host ruler of another class as a KELMRuler.
TEST_F(ServerTest, BeginGameRefusesARulerThatIsNotAKELMRuler) {
    Table t;
    ASSERT_EQ(t.Agree(0, 600, 20), GSR_CONTINUE);
    t.server.EndGame();
    const ServerSnapshot before(t);
    const ForeignRuler foreign;
    EXPECT_FALSE(t.server.BeginGame(foreign, 0));
    before.ExpectUnchanged(t);
}

// Catches a wrong start package: any field not as the agreement, the layout and the game give it.
TEST_F(ServerTest, AgreementRelaysTheStartPackageInsteadOfTheSettingsStep) {
    Table t;
    const int red = t.Red();
    const int black = t.Black();
    const Bytes proposal = SettingBytes(0, 900, 25);
    ASSERT_EQ(t.Send(red, proposal), GSR_CONTINUE);
    EXPECT_EQ(t.LastStep(), proposal);  // a step that does not complete the agreement is relayed itself
    EXPECT_EQ(t.server.m_nClockTime, 0);

    m_Clock.Set(1234);
    ASSERT_EQ(t.Send(black, proposal), GSR_CONTINUE);
    const Bytes start = t.LastStep();
    ASSERT_EQ(start.size(), 126u);
    const unsigned char* p = start.data() + 1;
    EXPECT_EQ(start[0], STEP_START);
    ExpectStandardPackage(p, red, black, 900, 25, 0);

    EXPECT_EQ(t.server.m_Game.m_bStarted, 1);
    EXPECT_EQ(t.Turn(), red);
    EXPECT_EQ(t.server.m_Game.m_nMaxSteps, 300);
    EXPECT_EQ(BoardOf(t.server.m_Game.m_nCurMap), StandardBoard());
    EXPECT_EQ(t.server.m_nCurRedBet, 5);
    EXPECT_EQ(t.server.m_nCurBlackBet, 5);
    EXPECT_EQ(t.server.m_nAgreedTotalTime, 900);
    EXPECT_EQ(t.server.m_nAgreedStepTime, 25);
    EXPECT_EQ(t.server.m_nLastMode, 0);
    EXPECT_EQ(t.server.m_nClockTime, 1234);

    // A fresh client that applies the relayed package holds the server's game.
    KELMClient client;
    ASSERT_EQ(client.Step(-1, start.data(), static_cast<unsigned>(start.size())), GSR_CONTINUE);
    EXPECT_TRUE(SameGame(t.server.m_Game, client.m_Game));
}

// Catches a file layout that loses its first mover, bets, board or the shorter move limit.
TEST_F(ServerTest, FileLayoutGivesItsBoardBetsFirstMoverAndALimitOf200) {
    ScratchWorkDir dir;
    ASSERT_TRUE(dir.Ready());
    const LayoutRecord record = SmallLayout(1, 2, 8, 4);
    dir.Write("map.kelm", LayoutFile(1, {record}));

    Table t;
    const int black = t.Black();
    ASSERT_EQ(t.Agree(1, 600, 20), GSR_CONTINUE);
    const Bytes start = t.LastStep();
    ASSERT_EQ(start.size(), 126u);
    const unsigned char* p = start.data() + 1;
    EXPECT_EQ(p[0], black);  // black moves first in this layout
    EXPECT_EQ(p[2], 1);
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(p[6], black);
    EXPECT_EQ(std::memcmp(p + 27, record.board, 90), 0);
    EXPECT_EQ(ReadLe32(p + 117), 200);
    EXPECT_EQ(t.Turn(), black);
    EXPECT_EQ(t.server.m_Game.m_bNormal, 0);
    EXPECT_EQ(t.server.m_nCurRedBet, 2);
    EXPECT_EQ(t.server.m_nCurBlackBet, 8);
}

// Catches a mode-3 start without the inversion of the black user (or an inversion in other modes),
// and a later swap that starts from the colours before the inversion.
TEST_F(ServerTest, ModeThreeInvertsTheBlackUserOfTheStartPackage) {
    for (unsigned char mode : {0, 2, 3}) {
        SCOPED_TRACE(int(mode));
        ASSERT_TRUE(KELMIniter().CreateNew(0));  // the layout chosen last is the standard one
        Table t;
        const int chosenBlack = t.Black();
        ASSERT_EQ(t.Agree(mode, 600, 20), GSR_CONTINUE);
        const int black = mode == 3 ? 1 - chosenBlack : chosenBlack;
        const Bytes start = t.LastStep();
        ASSERT_EQ(start.size(), 126u);
        EXPECT_EQ(start[7], black);
        EXPECT_EQ(start[1], black == 0 ? 1 : 0);  // red moves first in the standard layout
        EXPECT_EQ(t.server.m_Game.m_nBlackUser, black);
        EXPECT_EQ(t.server.m_nLastMode, mode);

        t.server.EndGame();
        ASSERT_TRUE(t.server.BeginGame(t.ruler, 0));
        EXPECT_EQ(t.Black(), 1 - black);
    }
}

// Catches a clock that charges the wrong amount, the wrong user, below zero, or empties the
// remaining time when the wall clock went back.
TEST_F(ServerTest, ClockChargesTheUserOnMoveTheTimeSinceTheReference) {
    struct Case {
        const char* name;
        std::time_t later;
        std::int32_t remaining;
    };
    const std::vector<Case> cases = {
        {"no time", 0, 600},
        {"seven seconds", 7, 593},
        {"exactly the remaining time", 600, 0},
        {"more than the remaining time", 601, 0},
        {"a day", 86400, 0},
        {"clock went back", -5, 600},
        {"clock went far back", -1000000, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Clock.Set(kStart);
        Table t;
        ASSERT_EQ(t.Agree(0, 600, 20), GSR_CONTINUE);
        ASSERT_EQ(t.server.m_nClockTime, kStart);
        const int red = t.Red();
        m_Clock.Set(kStart + c.later);
        ASSERT_EQ(t.Send(red, kCannonToCentre), GSR_CONTINUE);
        EXPECT_EQ(t.server.m_Game.m_nTotalTime[red], c.remaining);
        EXPECT_EQ(t.server.m_Game.m_nTotalTime[1 - red], 600);
        EXPECT_EQ(t.server.m_Game.m_nStepTime[red], 20);
        EXPECT_EQ(t.server.m_nClockTime, kStart + c.later);

        // The next charge runs from the new reference, whatever the previous one did.
        m_Clock.Set(kStart + c.later + 4);
        ASSERT_EQ(t.Send(1 - red, kHorseReply), GSR_CONTINUE);
        EXPECT_EQ(t.server.m_Game.m_nTotalTime[1 - red], 596);
    }
}

// Catches a charge that skips refused steps of the user on move, charges the other user, or counts
// the time a request is pending.
TEST_F(ServerTest, ClockChargesOnlyTheSenderOnMoveAndNotWhileARequestIsPending) {
    Table t;
    const int red = t.Red();
    const int black = t.Black();
    m_Clock.Set(kStart - 50);  // the settings phase charges nothing and leaves the reference alone
    ASSERT_EQ(t.Send(red, SettingBytes(0, 600, 20)), GSR_CONTINUE);
    EXPECT_EQ(t.server.m_nClockTime, 0);
    m_Clock.Set(kStart);
    ASSERT_EQ(t.Send(black, SettingBytes(0, 600, 20)), GSR_CONTINUE);

    m_Clock.Set(kStart + 7);
    EXPECT_EQ(t.Send(black, kHorseReply), GSR_INVALID);  // not on move: no charge
    EXPECT_EQ(t.server.m_nClockTime, kStart);
    EXPECT_EQ(t.Send(red, MoveBytes(0x02, 2, 7, 3, 8)), GSR_INVALID);  // refused, yet charged
    EXPECT_EQ(t.server.m_Game.m_nTotalTime[red], 593);
    EXPECT_EQ(t.server.m_nClockTime, kStart + 7);

    ASSERT_EQ(t.Send(red, kCannonToCentre), GSR_CONTINUE);
    m_Clock.Set(kStart + 10);
    ASSERT_EQ(t.Send(black, kHorseReply), GSR_CONTINUE);
    EXPECT_EQ(t.server.m_Game.m_nTotalTime[black], 597);

    m_Clock.Set(kStart + 15);
    ASSERT_EQ(t.Send(red, RequestBytes(REQ_REGRET, static_cast<unsigned char>(red))), GSR_CONTINUE);
    EXPECT_EQ(t.server.m_Game.m_nTotalTime[red], 588);  // nothing pending when it was sent
    m_Clock.Set(kStart + 45);
    ASSERT_EQ(t.Send(black, RequestBytes(REQ_REGRET, 0xFF)), GSR_CONTINUE);
    EXPECT_EQ(t.server.m_Game.m_nTotalTime[black], 597);
    EXPECT_EQ(t.server.m_nClockTime, kStart + 45);
    m_Clock.Set(kStart + 50);
    ASSERT_EQ(t.Send(red, MoveBytes(0x81, 6, 4, 5, 4)), GSR_INVALID);  // charged from the answer on
    EXPECT_EQ(t.server.m_Game.m_nTotalTime[red], 583);
    EXPECT_EQ(t.server.m_Game.m_nStepTime[red], 20);
    EXPECT_EQ(t.server.m_Game.m_nStepTime[black], 20);
}

// Catches a remaining time of zero that ends the game or goes negative.
TEST_F(ServerTest, EmptyClockDoesNotEndTheGame) {
    Table t;
    ASSERT_EQ(t.Agree(0, 120, 10), GSR_CONTINUE);
    const int red = t.Red();
    m_Clock.Set(kStart + 500);
    ASSERT_EQ(t.Send(red, kCannonToCentre), GSR_CONTINUE);
    ASSERT_EQ(t.Send(1 - red, kHorseReply), GSR_CONTINUE);
    m_Clock.Set(kStart + 900);
    EXPECT_EQ(t.Send(red, MoveBytes(0x04, 0, 0, 1, 0)), GSR_CONTINUE);
    EXPECT_EQ(t.server.m_Game.m_nTotalTime[red], 0);
    EXPECT_EQ(t.server.m_Game.m_nTotalTime[1 - red], 120);
    EXPECT_EQ(t.server.m_Game.m_bStarted, 1);
    EXPECT_EQ(t.Turn(), 1 - red);
}

// Catches every way a step must be refused, and a refusal that still replaces the step to relay.
TEST_F(ServerTest, RefusedStepsChangeNothing) {
    struct Case {
        const char* name;
        bool onMove;
        Bytes bytes;
        unsigned len;
    };
    const Bytes start = StartFields().StepBytes();
    const Bytes settings = SettingBytes(0, 600, 20);
    const unsigned startLength = static_cast<unsigned>(start.size());

    for (bool inPlay : {false, true}) {
        Table t;
        ASSERT_EQ(t.Send(t.Turn(), settings), GSR_CONTINUE);
        if (inPlay) {
            ASSERT_EQ(t.Send(t.Turn(), settings), GSR_CONTINUE);
        }
        const int onMove = t.Turn();
        const std::vector<Case> cases =
            inPlay ? std::vector<Case>{
                         {"start package from the user on move", true, start, startLength},
                         {"settings in play", true, settings, 10},
                         {"move cut to 5 bytes", true, kCannonToCentre, 5},
                         {"move of the user not on move", false, kHorseReply, 6},
                         {"cannon moving diagonally", true, MoveBytes(0x02, 2, 7, 3, 8), 6},
                         {"draw offer before 20 moves", true,
                          RequestBytes(REQ_DRAW, static_cast<unsigned char>(onMove)), 3},
                     }
                   : std::vector<Case>{
                         {"start package from the user on move", true, start, startLength},
                         {"settings cut to 9 bytes", true, settings, 9},
                         {"no bytes", true, settings, 0},
                         {"settings from the user not on move", false, settings, 10},
                         {"mode 4", true, SettingBytes(4, 600, 20), 10},
                         {"total time 86400", true, SettingBytes(0, 86400, 20), 10},
                         {"a move before play", true, kCannonToCentre, 6},
                     };
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << (inPlay ? "in play: " : "negotiating: ") << c.name);
            const ServerSnapshot before(t);
            EXPECT_EQ(t.server.Step(c.onMove ? onMove : 1 - onMove, c.bytes.data(), c.len), GSR_INVALID);
            before.ExpectUnchanged(t);
        }
        const ServerSnapshot before(t);
        EXPECT_EQ(t.server.Step(onMove, nullptr, 10), GSR_INVALID);
        before.ExpectUnchanged(t);
    }
}

// Catches a status package with a wrong length, the current board instead of the start board, a
// lost move, or a write into a buffer that is too small.
TEST_F(ServerTest, StatusPackageHoldsTheGameTheStartBoardAndEveryMove) {
    Table t;
    ASSERT_EQ(t.Agree(0, 600, 20), GSR_CONTINUE);
    const int red = t.Red();
    const std::vector<KELMStepPackage> moves = {Move(0x02, 2, 7, 2, 4), Move(0x83, 9, 1, 7, 2),
                                                Move(0x02, 2, 4, 6, 4)};
    for (const KELMStepPackage& m : moves)
        ASSERT_EQ(t.Send(t.Turn(), MoveBytes(m)), GSR_CONTINUE);
    ASSERT_EQ(t.server.GetGameStatus(red, nullptr, 0, true, 0, 0), 140);

    Bytes shortBuffer(139, 0xCD);
    EXPECT_EQ(t.server.GetGameStatus(red, shortBuffer.data(), 139, true, 0, 0), -1);
    EXPECT_EQ(shortBuffer, Bytes(139, 0xCD));
    EXPECT_EQ(t.server.GetGameStatus(red, nullptr, 140, true, 0, 0), -1);

    Bytes status(160, 0xCD);
    ASSERT_EQ(t.server.GetGameStatus(red, status.data(), 160, true, 0, 0), 140);
    const unsigned char* p = status.data();
    ExpectStandardPackage(p, 1 - red, t.Black(), 600, 20, 3);
    for (std::size_t i = 0; i < moves.size(); ++i)
        EXPECT_EQ(std::memcmp(p + 125 + 5 * i, &moves[i], 5), 0) << i;
    EXPECT_EQ(Bytes(status.begin() + 140, status.end()), Bytes(20, 0xCD));

    // A take-back pending shows in the package, and a late joiner restores the same game.
    ASSERT_EQ(t.Send(t.Turn(), RequestBytes(REQ_REGRET, static_cast<unsigned char>(t.Turn()))), GSR_CONTINUE);
    Bytes pending = t.Status(red, true);
    EXPECT_EQ(pending[4], REQ_REGRET);
    EXPECT_EQ(pending[5], 1 - red);
    KELMClient late;
    ASSERT_TRUE(late.RestoreGame(pending.data(), static_cast<unsigned>(pending.size()), 0));
    EXPECT_TRUE(SameGame(t.server.m_Game, late.m_Game));
}

// Catches a status request that moves the reference for the wrong caller, by more than ten seconds,
// or backwards.
TEST_F(ServerTest, StatusForTheUserOnMoveLeavesAtMostTenSecondsUncharged) {
    struct Case {
        const char* name;
        bool onMove;
        bool flag;
        std::time_t later;
        int clockTime;
    };
    const std::vector<Case> cases = {
        {"user on move, 100 s later", true, false, 100, kStart + 90},
        {"user on move, 11 s later", true, false, 11, kStart + 1},
        {"user on move, 10 s later", true, false, 10, kStart},
        {"user on move, 5 s later", true, false, 5, kStart},
        {"user on move asking with the flag", true, true, 100, kStart},
        {"user not on move", false, false, 100, kStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Clock.Set(kStart);
        Table t;
        ASSERT_EQ(t.Agree(0, 600, 20), GSR_CONTINUE);
        const int red = t.Red();
        m_Clock.Set(kStart + c.later);
        t.Status(c.onMove ? red : 1 - red, c.flag);
        EXPECT_EQ(t.server.m_nClockTime, c.clockTime);
        ASSERT_EQ(t.Send(red, kCannonToCentre), GSR_CONTINUE);
        EXPECT_EQ(t.server.m_Game.m_nTotalTime[red], 600 - (kStart + c.later - c.clockTime));
    }

    // Before play, and into a buffer too small, nothing moves.
    m_Clock.Set(kStart);
    Table t;
    m_Clock.Set(kStart + 100);
    t.Status(t.Turn(), false);
    EXPECT_EQ(t.server.m_nClockTime, 0);
    ASSERT_EQ(t.Agree(0, 600, 20), GSR_CONTINUE);
    m_Clock.Set(kStart + 200);
    unsigned char small[10];
    EXPECT_EQ(t.server.GetGameStatus(t.Turn(), small, sizeof small, false, 0, 0), -1);
    EXPECT_EQ(t.server.m_nClockTime, kStart + 100);
}

// Catches a last step that is lost by EndGame or BeginGame, replaced by a refused step, or written
// into a buffer that is too small.
TEST_F(ServerTest, LastStepIsTheLatestAcceptedStepAndSurvivesTheEndOfTheGame) {
    Table t;
    EXPECT_EQ(t.server.GetLastStep(0, nullptr, 0, 0, 0), -1);  // BeginGame relays nothing
    const Bytes proposal = SettingBytes(0, 600, 20);
    ASSERT_EQ(t.Send(t.Turn(), proposal), GSR_CONTINUE);
    EXPECT_EQ(t.server.GetLastStep(0, nullptr, 0, 0, 0), 10);

    Bytes small(9, 0xCD);
    EXPECT_EQ(t.server.GetLastStep(0, small.data(), 9, 0, 0), -1);
    EXPECT_EQ(small, Bytes(9, 0xCD));
    EXPECT_EQ(t.server.GetLastStep(0, small.data(), -1, 0, 0), -1);
    Bytes wide(64, 0xCD);
    EXPECT_EQ(t.server.GetLastStep(0, wide.data(), 64, 0, 0), 10);
    EXPECT_EQ(Bytes(wide.begin(), wide.begin() + 10), proposal);
    EXPECT_EQ(Bytes(wide.begin() + 10, wide.end()), Bytes(54, 0xCD));

    EXPECT_EQ(t.Send(t.Turn(), SettingBytes(9, 600, 20)), GSR_INVALID);
    EXPECT_EQ(t.LastStep(), proposal);

    const Bytes decline = SettingBytes(255, 0, 0);
    ASSERT_EQ(t.Send(t.Turn(), decline), GSR_GAMEOVER);
    EXPECT_EQ(t.LastStep(), decline);
    t.server.EndGame();
    EXPECT_EQ(t.LastStep(), decline);
    ASSERT_TRUE(t.server.BeginGame(t.ruler, 0));
    EXPECT_EQ(t.LastStep(), decline);
}

// Catches an EndGame that leaves the game running or forgets the terms the settlement and the next
// game need.
TEST_F(ServerTest, EndGameResetsTheGameAndKeepsTheTerms) {
    Table t(40000, 60000);
    ASSERT_EQ(t.Agree(0, 600, 20), GSR_CONTINUE);
    ASSERT_EQ(t.Send(t.Turn(), kCannonToCentre), GSR_CONTINUE);
    const int black = t.Black();
    const int turn = t.Turn();
    t.server.EndGame();
    EXPECT_EQ(t.server.m_Game.m_bStarted, 0);
    EXPECT_TRUE(t.server.m_Game.m_Steps.empty());
    EXPECT_EQ(t.server.m_Game.m_nTotalTime[0], 0);
    EXPECT_EQ(t.server.m_Game.m_nCurMap[0][4], 0);
    EXPECT_EQ(t.server.m_Game.m_nBlackUser, black);
    EXPECT_EQ(t.Turn(), turn);
    EXPECT_EQ(t.server.m_nStakeRate, 10);
    EXPECT_EQ(t.server.m_nCurRedBet, 5);
    EXPECT_EQ(t.server.m_nAgreedTotalTime, 600);
    EXPECT_EQ(t.LastStep(), kCannonToCentre);
}

// Catches a reserved slot that answers other than its fixed value or acts on its arguments.
TEST_F(ServerTest, ReservedSlotsAnswerTheirFixedValues) {
    Table t;
    ASSERT_EQ(t.Agree(0, 600, 20), GSR_CONTINUE);
    const ServerSnapshot before(t);
    Gc_Game_Server& base = t.server;
    EXPECT_EQ(base.Reserved3(1, 2, 3), -1);
    EXPECT_TRUE(base.Reserved4(0));
    EXPECT_FALSE(base.Reserved5(1));
    EXPECT_TRUE(base.Reserved8(-1));
    EXPECT_EQ(base.Reserved13(4, 5), -1);
    EXPECT_FALSE(base.Reserved14(6, 7));
    EXPECT_EQ(base.Reserved17(1, 2, 3, 4, 5), 0);
    EXPECT_TRUE(base.IsUserOnStep(t.Red()));
    EXPECT_FALSE(base.IsUserOnStep(t.Black()));
    EXPECT_FALSE(base.IsUserOnStep(-1));
    before.ExpectUnchanged(t);
    EXPECT_TRUE(base.SetUserInfos(2, t.users));
}
