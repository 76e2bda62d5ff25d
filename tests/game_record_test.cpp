// The game record: construction, deep copies, and the lifecycle calls the owners make between games.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "KELMLogic.h"
#include "support/GameFixtures.h"

namespace {

using namespace KELM;
using namespace fixtures;

Gc_Game_User NamedUser(const char* name, int id) {
    Gc_Game_User u;
    std::strncpy(u.szName, name, sizeof u.szName - 1);
    u.nUserId = id;
    u.nStakeBasis = 100 + id;
    u.nSeedValue = 7 * id;
    return u;
}

// Every field away from its default, so that a copy or a reset that skips one shows.
KELMGame DirtyRecord() {
    KELMGame g;
    g.m_nTurn = 1;
    g.m_bStarted = 1;
    g.m_nMode = 3;
    g.m_bNormal = 0;
    g.m_nRequest = REQ_DRAW;
    g.m_nRequester = 0;
    g.m_nBlackUser = 0;
    g.m_nRequestLeft[0][0] = 0;
    g.m_nRequestLeft[0][1] = 1;
    g.m_nRequestLeft[1][0] = 2;
    g.m_nRequestLeft[1][1] = 9;
    g.m_nTotalTime[0] = 1111;
    g.m_nTotalTime[1] = -2222;
    g.m_nStepTime[0] = 33;
    g.m_nStepTime[1] = 44;
    CopyBoard(g.m_nCurMap, StandardBoard());
    g.m_nCurMap[9][8] = kBlackHorse;
    const Gc_Game_User users[2] = {NamedUser("alice", 11), NamedUser("bob", 22)};
    g.m_Ruler.SetUserInfos(2, users);
    g.m_Ruler.m_nReserved = 77;
    g.m_Ruler.m_nMode = 258;
    g.m_nWinner = 1;
    g.m_nMaxSteps = 150;
    CopyBoard(g.m_nStartMap, StandardBoard());
    g.m_nJiangStatus[0] = JIANG_CHECK;
    g.m_nJiangStatus[1] = JIANG_GENERALS_FACING;
    g.m_Steps = {Move(kRedCannon, 2, 7, 2, 4), Move(kBlackHorse, 9, 7, 7, 6), Move(kRedHorse, 0, 7, 2, 6)};
    return g;
}

// A default that is wrong in any one field (turn, allowance, limit, ...) breaks every later step of the game.
TEST(GameRecord, ConstructionGivesTheDocumentedDefaults) {
    const KELMGame g;
    EXPECT_EQ(g.m_nTurn, -1);
    EXPECT_EQ(g.m_bStarted, 0);
    EXPECT_EQ(g.m_nMode, 0);
    EXPECT_EQ(g.m_bNormal, 1);
    EXPECT_EQ(g.m_nRequest, 0);
    EXPECT_EQ(g.m_nRequester, -1);
    EXPECT_EQ(g.m_nBlackUser, 1);
    for (int u = 0; u < 2; ++u) {
        EXPECT_EQ(g.m_nRequestLeft[u][0], 3);
        EXPECT_EQ(g.m_nRequestLeft[u][1], 3);
        EXPECT_EQ(g.m_nTotalTime[u], 0);
        EXPECT_EQ(g.m_nStepTime[u], 0);
        EXPECT_EQ(g.m_nJiangStatus[u], 0);
    }
    EXPECT_EQ(BoardOf(g.m_nCurMap), Board{});
    EXPECT_EQ(BoardOf(g.m_nStartMap), Board{});
    EXPECT_EQ(g.m_Ruler.m_nUserCount, 0);
    EXPECT_TRUE(g.m_Ruler.m_Users.empty());
    EXPECT_EQ(g.m_Ruler.m_nReserved, 0);
    EXPECT_EQ(g.m_Ruler.m_nMode, 1);
    EXPECT_EQ(g.m_nWinner, -1);
    EXPECT_EQ(g.m_nMaxSteps, 2147483647);
    EXPECT_TRUE(g.m_Steps.empty());
}

// A member-wise copy that forgot a field, or that shared the history or the user list.
TEST(GameRecord, CopyConstructionIsCompleteAndDeep) {
    KELMGame source = DirtyRecord();
    const KELMGame reference = DirtyRecord();
    KELMGame copy(source);
    EXPECT_TRUE(SameGame(reference, copy));

    copy.m_Steps.push_back(Move(kBlackCannon, 7, 7, 7, 4));
    copy.m_nCurMap[0][0] = 0;
    copy.m_nStartMap[9][8] = 0;
    copy.m_Ruler.m_Users[0].szName[0] = 'X';
    copy.m_Ruler.SetUserInfos(0, nullptr);
    EXPECT_TRUE(SameGame(reference, source));
}

// Assignment must replace every field (a longer history included) and leave the source alone.
TEST(GameRecord, AssignmentIsCompleteAndDeep) {
    const KELMGame reference = DirtyRecord();
    KELMGame source = DirtyRecord();
    KELMGame target;
    target.m_Steps.assign(40, Move(kRedPawn, 3, 0, 4, 0));
    const Gc_Game_User one[1] = {NamedUser("carol", 33)};
    target.m_Ruler.SetUserInfos(1, one);

    KELMGame& result = (target = source);
    EXPECT_EQ(&result, &target);
    EXPECT_TRUE(SameGame(reference, target));

    target.m_Steps.clear();
    target.m_Ruler.m_Users.clear();
    target.m_nStartMap[0][4] = 0;
    EXPECT_TRUE(SameGame(reference, source));

    KELMGame& self = source;
    source = self;
    EXPECT_TRUE(SameGame(reference, source));
}

struct BeginModeCase {
    std::int32_t rulerMode;
    unsigned char gameMode;
};

class BeginGameMode : public ::testing::TestWithParam<BeginModeCase> {};

// The game takes only the low 8 bits of the ruler's mode (258 is 2, -1 is 255).
TEST_P(BeginGameMode, TakesLowEightBitsOfRulerMode) {
    KELMRuler ruler;
    ruler.m_nMode = GetParam().rulerMode;
    KELMGame g;
    EXPECT_TRUE(g._BeginGame(ruler));
    EXPECT_EQ(g.m_nMode, GetParam().gameMode);
    EXPECT_EQ(g.m_Ruler.m_nMode, GetParam().rulerMode);
}

// A test name from a signed value: -1 becomes Minus1 (names take letters, digits and _ only).
std::string SignedName(int value) {
    return value < 0 ? "Minus" + std::to_string(-static_cast<long long>(value)) : std::to_string(value);
}

INSTANTIATE_TEST_SUITE_P(Modes, BeginGameMode,
                         ::testing::Values(BeginModeCase{1, 1}, BeginModeCase{0, 0}, BeginModeCase{3, 3},
                                           BeginModeCase{258, 2}, BeginModeCase{257, 1},
                                           BeginModeCase{-1, 255}),
                         [](const auto& info) {
                             return "Ruler" + SignedName(info.param.rulerMode) + "Game" +
                                    std::to_string(info.param.gameMode);
                         });

// _BeginGame must clear what _EndGame clears, reset the move limit, copy the whole ruler,
// and keep the turn, the colours and the layout flag that carry over between games.
TEST(GameRecord, BeginGameResetsTheGameAndCopiesTheRuler) {
    KELMGame g = DirtyRecord();
    KELMRuler ruler;
    const Gc_Game_User users[2] = {NamedUser("dave", 44), NamedUser("erin", 55)};
    ruler.SetUserInfos(2, users);
    ruler.m_nReserved = -9;
    ruler.m_nMode = 2;

    const std::size_t room = g.m_Steps.capacity();
    EXPECT_TRUE(g._BeginGame(ruler));

    KELMGame expected;
    expected.m_nTurn = 1;
    expected.m_bNormal = 0;
    expected.m_nBlackUser = 0;
    expected.m_nMode = 2;
    expected.m_Ruler = ruler;
    EXPECT_TRUE(SameGame(expected, g));
    EXPECT_EQ(g.m_Steps.capacity(), room) << "history storage released: the next game allocates again";

    // The copy is the record's own.
    ruler.SetUserInfos(0, nullptr);
    EXPECT_EQ(g.m_Ruler.m_Users.size(), 2u);
}

// _EndGame must clear the game but keep the values that carry over, the move limit included.
TEST(GameRecord, EndGameClearsTheGameAndKeepsWhatCarriesOver) {
    KELMGame g = DirtyRecord();
    const std::size_t room = g.m_Steps.capacity();
    g._EndGame();

    KELMGame expected = DirtyRecord();
    expected.m_nWinner = -1;
    expected.m_nRequester = -1;
    expected.m_bStarted = 0;
    expected.m_nRequest = 0;
    expected.m_nJiangStatus[0] = expected.m_nJiangStatus[1] = 0;
    expected.m_nRequestLeft[0][0] = expected.m_nRequestLeft[0][1] = 3;
    expected.m_nRequestLeft[1][0] = expected.m_nRequestLeft[1][1] = 3;
    expected.m_nTotalTime[0] = expected.m_nTotalTime[1] = 0;
    expected.m_nStepTime[0] = expected.m_nStepTime[1] = 0;
    std::memset(expected.m_nCurMap, 0, sizeof expected.m_nCurMap);
    std::memset(expected.m_nStartMap, 0, sizeof expected.m_nStartMap);
    expected.m_Steps.clear();
    EXPECT_TRUE(SameGame(expected, g));
    EXPECT_EQ(g.m_Steps.capacity(), room) << "history storage released: the next game allocates again";
}

TEST(GameRecord, EndGameOnANewRecordChangesNothing) {
    KELMGame g;
    g._EndGame();
    EXPECT_TRUE(SameGame(KELMGame{}, g));
}

// The server tells the first game of a table by the turn: neither call may reset it.
TEST(GameRecord, TurnSurvivesEndGameAndBeginGame) {
    KELMGame g = DirtyRecord();
    ASSERT_EQ(g.m_nTurn, 1);
    g._EndGame();
    ASSERT_TRUE(g._BeginGame(KELMRuler{}));
    EXPECT_EQ(g.m_nTurn, 1);
    EXPECT_TRUE(g._IsUserOnStep(1));
    EXPECT_FALSE(g._IsUserOnStep(0));
}

struct OnStepCase {
    signed char turn;
    int user;
    bool expected;
};

class IsUserOnStep : public ::testing::TestWithParam<OnStepCase> {};

// The turn is signed: read as unsigned, a turn of -1 would match user 255 and not -1.
TEST_P(IsUserOnStep, ComparesTheSignedTurn) {
    KELMGame g;
    g.m_nTurn = GetParam().turn;
    EXPECT_EQ(g._IsUserOnStep(GetParam().user), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Turns, IsUserOnStep,
                         ::testing::Values(OnStepCase{-1, -1, true}, OnStepCase{-1, 0, false},
                                           OnStepCase{-1, 1, false}, OnStepCase{-1, 255, false},
                                           OnStepCase{0, 0, true}, OnStepCase{0, 1, false},
                                           OnStepCase{1, 1, true}, OnStepCase{1, 0, false},
                                           OnStepCase{1, 257, false}),
                         [](const auto& info) {
                             return "Turn" + SignedName(info.param.turn) + "User" +
                                    SignedName(info.param.user) +
                                    (info.param.expected ? "OnMove" : "NotOnMove");
                         });

}  // namespace
