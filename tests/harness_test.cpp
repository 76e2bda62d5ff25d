// The table harness's own checks: each can fail, and says what failed. The fuzzers, kelm selfplay
// and kelm play trust them after every step.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KELMLogic.h"
#include "harness/Table.h"
#include "support/HostFixtures.h"

namespace {

using namespace KELM;
using namespace fixtures;

// A game in play with a history of three moves.
KELMGame Played() {
    KELMGame g = PlayingGame(StandardBoard());
    EXPECT_TRUE(PlayIccs(g, {"h2e2", "h9g7", "h0g2"}));
    return g;
}

// Catches a field left out of the comparison, a field named wrongly, and an exception for a copy's
// own fields that leaves out more than those.
TEST(HarnessCompare, EachFieldDiffersAloneAndOnlyACopysOwnFieldsAreLeftOut) {
    struct Case {
        harness::Field field;
        const char* name;
        std::function<void(KELMGame&)> change;
        unsigned own;  // the copies that hold the field as their own, 0 none
    };
    const std::vector<Case> cases = {
        {harness::Field::Turn, "m_nTurn", [](KELMGame& g) { g.m_nTurn = 1 - g.m_nTurn; }, 0},
        {harness::Field::Started, "m_bStarted", [](KELMGame& g) { g.m_bStarted = 0; }, 0},
        {harness::Field::Mode, "m_nMode", [](KELMGame& g) { g.m_nMode = 3; }, 0},
        {harness::Field::Normal, "m_bNormal", [](KELMGame& g) { g.m_bNormal ^= 1; }, 0},
        {harness::Field::Request, "m_nRequest", [](KELMGame& g) { g.m_nRequest = REQ_DRAW; }, 0},
        {harness::Field::Requester, "m_nRequester", [](KELMGame& g) { g.m_nRequester = 0; }, 0},
        {harness::Field::BlackUser, "m_nBlackUser", [](KELMGame& g) { g.m_nBlackUser ^= 1; }, 0},
        {harness::Field::RequestLeft, "m_nRequestLeft", [](KELMGame& g) { g.m_nRequestLeft[1][1] = 0; }, 0},
        {harness::Field::TotalTime, "m_nTotalTime", [](KELMGame& g) { g.m_nTotalTime[1] -= 1; },
         harness::kTimes},
        {harness::Field::StepTime, "m_nStepTime", [](KELMGame& g) { g.m_nStepTime[0] += 1; }, 0},
        {harness::Field::CurMap, "m_nCurMap", [](KELMGame& g) { g.m_nCurMap[4][4] = kRedPawn; }, 0},
        {harness::Field::Ruler, "m_Ruler", [](KELMGame& g) { g.m_Ruler.m_nReserved = 9; }, harness::kRuler},
        {harness::Field::Ruler, "m_Ruler",
         [](KELMGame& g) {
             const Gc_Game_User user = MakeUser("carol", 3, 10);
             g.m_Ruler.SetUserInfos(1, &user);
         },
         harness::kRuler},
        {harness::Field::Winner, "m_nWinner", [](KELMGame& g) { g.m_nWinner = 0; }, harness::kWinner},
        {harness::Field::MaxSteps, "m_nMaxSteps", [](KELMGame& g) { g.m_nMaxSteps = 200; }, 0},
        {harness::Field::StartMap, "m_nStartMap", [](KELMGame& g) { g.m_nStartMap[0][0] = 0; }, 0},
        {harness::Field::JiangStatus, "m_nJiangStatus",
         [](KELMGame& g) { g.m_nJiangStatus[0] = JIANG_CHECK; }, 0},
        {harness::Field::Steps, "m_Steps", [](KELMGame& g) { g.m_Steps.pop_back(); }, 0},
    };
    const KELMGame base = Played();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KELMGame copy = base;
        c.change(copy);
        EXPECT_EQ(harness::Differences(base, copy), std::vector<harness::Field>{c.field});
        ASSERT_NE(harness::Difference(base, copy), nullptr);
        EXPECT_STREQ(harness::Difference(base, copy), c.name);
        EXPECT_STREQ(harness::FieldName(c.field), c.name);
        EXPECT_NE(harness::Describe(base, c.field), harness::Describe(copy, c.field));
        for (const unsigned copyKind : {harness::kFollower, harness::kJoiner, harness::kSpectator}) {
            SCOPED_TRACE(copyKind);
            EXPECT_EQ(harness::SameGame(base, copy, copyKind), (c.own & copyKind) != 0);
        }
    }
    EXPECT_TRUE(harness::SameGame(base, Played()));
}

// Catches a replay check that passes a board the history does not lead to, or reads past the board
// for a recorded move with an off-board point.
TEST(HarnessReplay, BoardMustBeTheStartBoardWithTheHistoryReplayed) {
    const KELMGame played = Played();
    EXPECT_TRUE(harness::BoardIsReplayedHistory(played));

    KELMGame moved = played;
    std::swap(moved.m_nCurMap[0][0], moved.m_nCurMap[1][0]);  // a chariot one row up, unrecorded
    EXPECT_FALSE(harness::BoardIsReplayedHistory(moved));

    KELMGame lost = played;
    lost.m_Steps.pop_back();
    EXPECT_FALSE(harness::BoardIsReplayedHistory(lost));

    KELMGame offBoard = played;
    offBoard.m_Steps.push_back(Move(kRedChariot, 10, 0, 9, 0));
    EXPECT_FALSE(harness::BoardIsReplayedHistory(offBoard));
}

// Catches a list that loses moves when it outgrows the vector it is written to, or that differs
// from the moves judged one by one.
TEST(HarnessMoves, LegalMovesAreTheMovesJudgedOneByOneInBoardOrder) {
    const KELMGame opening = PlayingGame(StandardBoard());
    std::vector<KELMStepPackage> listed(1), judged;
    listed.shrink_to_fit();
    harness::LegalMoves(opening, 0, listed);
    harness::JudgedMoves(opening, 0, MOVE_LEGAL, judged);
    EXPECT_EQ(listed.size(), 44u);
    EXPECT_EQ(listed, judged);
    harness::JudgedMoves(opening, 2, MOVE_ILLEGAL, judged);
    EXPECT_TRUE(judged.empty()) << "no user 2 has pieces";
}

// A checked table after the settings are agreed.
struct CheckedTable : harness::Table {
    CheckedTable() {
        Begin(MODE_STANDARD);
        EXPECT_EQ(Agree(SettingBytes(MODE_STANDARD, 600, 20)), GSR_CONTINUE);
    }
    std::string BrokenBy(const std::function<void()>& call) {
        try {
            call();
        } catch (const harness::Broken& broken) {
            return broken.what();
        }
        return "nothing broke";
    }
};

// Catches a check that cannot fail: a client, the spectator or the board that drifts from the
// server is named in what broke.
TEST(HarnessTable, AChecksFailureNamesWhatDrifted) {
    FakeClock clock(1000);
    {
        CheckedTable t;
        t.Client(1).m_Game.m_nCurMap[4][4] = kRedPawn;
        EXPECT_EQ(t.BrokenBy([&] { t.Send(t.Turn(), MoveBytes(IccsMove("h2e2", t.Game().m_nCurMap))); }),
                  "a client differs from the server in m_nCurMap");
    }
    {
        CheckedTable t;
        t.Watch();
        ASSERT_NE(t.Spectator(), nullptr);
        t.Send(t.Turn(), MoveBytes(IccsMove("h2e2", t.Game().m_nCurMap)));
        t.Spectator()->m_Game.m_nRequester = 0;
        EXPECT_EQ(t.BrokenBy([&] { t.Check(); }), "the spectator differs from the server in m_nRequester");
    }
    {
        CheckedTable t;
        KELMGame* games[3] = {&t.Game(), &t.Client(0).m_Game, &t.Client(1).m_Game};
        for (KELMGame* g : games)
            std::swap(g->m_nCurMap[0][0], g->m_nCurMap[1][0]);
        EXPECT_EQ(t.BrokenBy([&] { t.Check(); }),
                  "the board is not the start board with the history replayed");
    }
}

}  // namespace
