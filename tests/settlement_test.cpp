// The settlement: the score table of a finished game, the penalty of a user who left, and what
// the host's records hold when nothing is to be settled.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "KELMLogic.h"
#include "harness/Table.h"
#include "support/HostFixtures.h"

using namespace KELM;
using namespace fixtures;

namespace {

const Gc_Game_Score kZero = ScoreRecord(0, 0, 0, 0, 0);

// Three host records filled with a pattern, so that every byte the settlement writes is seen.
struct Records {
    Gc_Game_Score r[3];
    Records() { std::memset(r, 0xA5, sizeof r); }
    bool Untouched(int i) const {
        Gc_Game_Score pattern;
        std::memset(&pattern, 0xA5, sizeof pattern);
        return std::memcmp(&r[i], &pattern, sizeof pattern) == 0;
    }
};

// A finished game as the settlement reads it: started flag, winner, colours, bets, multiplier.
void Finish(KELMServer& server, int black, int winner, int redBet, int blackBet, int rate,
            bool started = true) {
    server.m_Game.m_bStarted = started ? 1 : 0;
    server.m_Game.m_nWinner = winner;
    server.m_Game.m_nBlackUser = static_cast<unsigned char>(black);
    server.m_nCurRedBet = redBet;
    server.m_nCurBlackBet = blackBet;
    server.m_nStakeRate = rate;
}

// The harness's seated server alone, a game started from the standard layout (or in mode).
struct Table : harness::Table {
    Table(std::int32_t stake0, std::int32_t stake1, unsigned char mode = 0)
        : harness::Table(std::array{MakeUser("alice", 11, stake0), MakeUser("bob", 12, stake1)}.data(),
                         harness::ServerAlone()) {
        Begin();
        EXPECT_EQ(Agree(SettingBytes(mode, 600, 20)), GSR_CONTINUE);
        EXPECT_EQ(server.m_Game.m_bStarted, 1);
    }

    // In place before the body above begins the game.
    FakeClock clock{5000};
    LayoutValuesGuard layouts;
    KELMServer& server = Server();

    // Red's central cannon takes the black general once its own pawn has stepped aside.
    void RedCapturesTheGeneral() {
        const int red = Red(), black = Black();
        const Bytes moves[][2] = {
            {MoveBytes(0x02, 2, 7, 2, 4), MoveBytes(0x83, 9, 1, 7, 2)},
            {MoveBytes(0x01, 3, 4, 4, 4), MoveBytes(0x83, 9, 7, 7, 6)},
            {MoveBytes(0x01, 4, 4, 5, 4), MoveBytes(0x84, 9, 0, 8, 0)},
            {MoveBytes(0x01, 5, 4, 5, 3), MoveBytes(0x84, 8, 0, 8, 1)},
        };
        for (const auto& pair : moves) {
            ASSERT_EQ(Send(red, pair[0]), GSR_CONTINUE);
            ASSERT_EQ(Send(black, pair[1]), GSR_CONTINUE);
        }
        ASSERT_EQ(Send(red, MoveBytes(0x02, 2, 4, 9, 4)), GSR_GAMEOVER);
        ASSERT_EQ(server.m_Game.m_nWinner, red);
    }
};

}  // namespace

// Catches a wrong sign, the loser's bet instead of the winner's, a draw that ignores the bets'
// difference, or counts given to the wrong user.
TEST(SettleGame, ScoreTableMovesTheWinnersBetTimesTheMultiplier) {
    struct Case {
        const char* name;
        int black, winner, redBet, blackBet, rate;
        std::int32_t score0, score1;
    };
    const std::vector<Case> cases = {
        {"red user 0 wins", 1, 0, 5, 5, 1, 5, -5},
        {"red user 1 wins", 0, 1, 5, 5, 1, -5, 5},
        {"red wins with the smaller bet", 1, 0, 2, 8, 1, 2, -2},
        {"black user 1 wins", 1, 1, 3, 7, 2, -14, 14},
        {"black user 0 wins", 0, 0, 3, 7, 10, 70, -70},
        {"draw, red user 0 bet less", 1, -1, 2, 8, 10, -60, 60},
        {"draw, red user 1 bet less", 0, -1, 2, 8, 10, 60, -60},
        {"draw, red bet more", 1, -1, 9, 4, 4, 20, -20},
        {"draw, equal bets", 1, -1, 5, 5, 4, 0, 0},
        {"largest bet and multiplier", 0, 1, 65535, 1, 100, -6553500, 6553500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KELMServer server;
        Finish(server, c.black, c.winner, c.redBet, c.blackBet, c.rate);
        const KELMGame before = server.m_Game;
        Records records;
        ASSERT_TRUE(server.SettleGame(records.r, 2));
        EXPECT_TRUE(SameScore(ScoreRecord(c.score0, 0, 1, c.winner == 0, c.winner == 1), records.r[0]));
        EXPECT_TRUE(SameScore(ScoreRecord(c.score1, 0, 1, c.winner == 1, c.winner == 0), records.r[1]));
        EXPECT_TRUE(records.Untouched(2));

        // Settling reads the game only: a second call gives the same records.
        Records again;
        ASSERT_TRUE(server.SettleGame(again.r, 2));
        EXPECT_EQ(std::memcmp(again.r, records.r, 2 * sizeof(Gc_Game_Score)), 0);
        EXPECT_TRUE(SameGame(before, server.m_Game));
    }
}

// Catches bets or a multiplier that do not come from the layout and the users of the table.
TEST(SettleGame, StandardLayoutWinIsWorthFiveTimesTheMultiplier) {
    Table table(900, 700);  // multiplier 1
    ASSERT_NO_FATAL_FAILURE(table.RedCapturesTheGeneral());
    Records records;
    ASSERT_TRUE(table.server.SettleGame(records.r, 2));
    EXPECT_TRUE(SameScore(ScoreRecord(5, 0, 1, 1, 0), records.r[table.Red()]));
    EXPECT_TRUE(SameScore(ScoreRecord(-5, 0, 1, 0, 1), records.r[table.Black()]));
}

// Catches a settlement that ignores the bets of a file layout.
TEST(SettleGame, FileLayoutDeclaredLossPaysTheWinnersBet) {
    ScratchWorkDir dir;
    ASSERT_TRUE(dir.Ready());
    dir.Write("map.kelm", LayoutFile(1, {SmallLayout(1, 2, 8, 3)}));
    Table table(30000, 50000, 1);  // multiplier 10, black moves first
    const int black = table.Black();
    ASSERT_EQ(table.server.m_Game.m_nTurn, black);
    ASSERT_EQ(table.Send(black, RequestBytes(REQ_LOSE, static_cast<unsigned char>(black))), GSR_GAMEOVER);
    Records records;
    ASSERT_TRUE(table.server.SettleGame(records.r, 2));
    EXPECT_TRUE(SameScore(ScoreRecord(20, 0, 1, 1, 0), records.r[table.Red()]));
    EXPECT_TRUE(SameScore(ScoreRecord(-20, 0, 1, 0, 1), records.r[black]));
}

// Catches counts credited for a game that never started or was already ended.
TEST(SettleGame, NothingToSettleGivesZeroRecords) {
    {
        SCOPED_TRACE("declined settings");
        FakeClock clock(5000);
        KELMServer server;
        const Gc_Game_User users[2] = {MakeUser("a", 1, 0), MakeUser("b", 2, 0)};
        server.SetUserInfos(2, users);
        KELMRuler ruler;
        ASSERT_TRUE(server.BeginGame(ruler, 0));
        const Bytes decline = SettingBytes(255, 0, 0);
        ASSERT_EQ(server.Step(server.m_Game.m_nTurn, decline.data(), 10), GSR_GAMEOVER);
        Records records;
        ASSERT_TRUE(server.SettleGame(records.r, 2));
        EXPECT_TRUE(SameScore(kZero, records.r[0]));
        EXPECT_TRUE(SameScore(kZero, records.r[1]));
        Records escape;
        EXPECT_EQ(server.SettleEscape(escape.r, 2, 0), 0);
        EXPECT_TRUE(SameScore(kZero, escape.r[0]));
        EXPECT_TRUE(SameScore(kZero, escape.r[1]));
    }
    {
        SCOPED_TRACE("after EndGame");
        Table table(900, 700);
        ASSERT_NO_FATAL_FAILURE(table.RedCapturesTheGeneral());
        table.server.EndGame();
        Records records;
        ASSERT_TRUE(table.server.SettleGame(records.r, 2));
        EXPECT_TRUE(SameScore(kZero, records.r[0]));
        EXPECT_TRUE(SameScore(kZero, records.r[1]));
        Records escape;
        EXPECT_EQ(table.server.SettleEscape(escape.r, 2, table.Black()), 0);
        EXPECT_TRUE(SameScore(kZero, escape.r[0]));
        EXPECT_TRUE(SameScore(kZero, escape.r[1]));
    }
}

// Catches a settlement that writes records the host did not pass: above 2 as the rule says, and
// below 2, where writing two records would run past the host's array.
TEST(SettleGame, CountOtherThanTwoIsRefusedAndWritesNothing) {
    for (int count : {3, 100, INT_MAX, 1, 0, -1, INT_MIN}) {
        SCOPED_TRACE(count);
        KELMServer server;
        Finish(server, 1, 0, 5, 5, 1);
        Records records;
        EXPECT_FALSE(server.SettleGame(records.r, count));
        EXPECT_TRUE(records.Untouched(0) && records.Untouched(1) && records.Untouched(2));
    }
}

// Catches a penalty charged to the wrong user, of the wrong colour's bet, or credited to the user
// who stayed.
TEST(SettleEscape, LeaverPaysTwiceWhatTheOtherWouldHaveWon) {
    struct Case {
        const char* name;
        int black, leaver, redBet, blackBet, rate;
        std::int32_t penalty;
    };
    const std::vector<Case> cases = {
        {"black user 1 leaves", 1, 1, 5, 5, 4, -40},
        {"black user 0 leaves", 0, 0, 3, 7, 2, -12},
        {"red user 0 leaves", 1, 0, 3, 7, 2, -28},
        {"red user 1 leaves", 0, 1, 2, 8, 10, -160},
        {"largest bet and multiplier", 0, 0, 65535, 1, 100, -13107000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KELMServer server;
        Finish(server, c.black, -1, c.redBet, c.blackBet, c.rate);
        Records records;
        ASSERT_EQ(server.SettleEscape(records.r, 2, c.leaver), 0);
        EXPECT_TRUE(SameScore(ScoreRecord(c.penalty, 1, 0, 0, 0), records.r[c.leaver]));
        EXPECT_TRUE(SameScore(kZero, records.r[1 - c.leaver]));
        EXPECT_TRUE(records.Untouched(2));
    }
}

// Catches the standard example through play: black leaves a started game at multiplier 4.
TEST(SettleEscape, BlackLeavingAStandardGameAtMultiplierFourLosesForty) {
    Table table(5000, 29999);
    ASSERT_EQ(table.server.m_nStakeRate, 4);
    Records records;
    ASSERT_EQ(table.server.SettleEscape(records.r, 2, table.Black()), 0);
    EXPECT_TRUE(SameScore(ScoreRecord(-40, 1, 0, 0, 0), records.r[table.Black()]));
    EXPECT_TRUE(SameScore(kZero, records.r[table.Red()]));
}

// Catches an escape that writes for an unknown user, past a short array, or charges a
// penalty when the count is above 2.
TEST(SettleEscape, BadUserOrShortCountIsRefusedAndCountsAboveTwoPayNothing) {
    for (int user : {-1, 2, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(user);
        KELMServer server;
        Finish(server, 1, -1, 5, 5, 4);
        Records records;
        EXPECT_EQ(server.SettleEscape(records.r, 2, user), -1);
        EXPECT_TRUE(records.Untouched(0) && records.Untouched(1) && records.Untouched(2));
    }
    for (int count : {1, 0, -1, INT_MIN}) {
        SCOPED_TRACE(count);
        KELMServer server;
        Finish(server, 1, -1, 5, 5, 4);
        Records records;
        EXPECT_EQ(server.SettleEscape(records.r, count, 0), -1);
        EXPECT_TRUE(records.Untouched(0) && records.Untouched(1) && records.Untouched(2));
    }
    for (int count : {3, 100}) {
        SCOPED_TRACE(count);
        KELMServer server;
        Finish(server, 1, -1, 5, 5, 4);
        Records records;
        EXPECT_EQ(server.SettleEscape(records.r, count, 1), 0);
        EXPECT_TRUE(SameScore(kZero, records.r[0]));
        EXPECT_TRUE(SameScore(kZero, records.r[1]));
        EXPECT_TRUE(records.Untouched(2));
    }
}
