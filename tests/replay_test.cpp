// Loading a start or status package and taking moves back: both rebuild the board from the
// start board and give each user the check status of that user's latest move.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KELMLogic.h"
#include "support/GameFixtures.h"

namespace {

using namespace KELM;
using namespace fixtures;

Board Replayed(Board start, const std::vector<KELMStepPackage>& moves) {
    for (const KELMStepPackage& m : moves)
        ApplyRaw(start, m);
    return start;
}

// A small position in which each side has one checking chariot move.
Board DuelBoard() {
    return BoardWith({{0, 3, kRedGeneral},
                      {3, 0, kRedPawn},
                      {5, 0, kRedChariot},
                      {4, 8, kBlackChariot},
                      {6, 6, kBlackPawn},
                      {9, 4, kBlackGeneral}});
}
const KELMStepPackage kRedChecks = Move(kRedChariot, 5, 0, 5, 4);      // up column 4
const KELMStepPackage kBlackChecks = Move(kBlackChariot, 4, 8, 4, 3);  // down column 3
const KELMStepPackage kBlackEscapes = Move(kBlackGeneral, 9, 4, 9, 5);
const KELMStepPackage kRedQuiet = Move(kRedGeneral, 0, 3, 1, 3);

// ---- DoInitStep -------------------------------------------------------------------------------

// Every field comes from its own offset: distinct values catch swapped or misread fields.
TEST(DoInitStep, PackageWithoutMovesLoadsEveryField) {
    StartFields fields;
    fields.turn = 1;
    fields.started = 1;
    fields.mode = 3;
    fields.normal = 0;
    fields.request = REQ_DRAW;
    fields.requester = 1;
    fields.blackUser = 0;
    fields.requestLeft[0][0] = 4;
    fields.requestLeft[0][1] = 5;
    fields.requestLeft[1][0] = 6;
    fields.requestLeft[1][1] = 7;
    fields.totalTime[0] = 0x01020304;
    fields.totalTime[1] = -5;
    fields.stepTime[0] = 0x7FFFFFFF;
    fields.stepTime[1] = 45;
    fields.map =
        BoardWith({{0, 0, kRedChariot}, {0, 4, kRedGeneral}, {9, 4, kBlackGeneral}, {9, 8, kBlackHorse}});
    fields.maxSteps = 0x12345678;
    const Bytes payload = fields.Payload();  // exactly 125 bytes: a read past them shows under ASan

    KELMGame g;
    ASSERT_TRUE(g._BeginGame(KELMRuler{}));
    g.m_nJiangStatus[0] = JIANG_CHECK;
    g.m_nJiangStatus[1] = JIANG_GENERALS_FACING;
    g.m_nWinner = 0;
    g.m_Steps = {kRedQuiet};
    KELMGame expected = g;

    EXPECT_EQ(g.DoInitStep(1, AsPackage(payload)), GSR_CONTINUE);

    LoadInto(expected, fields);
    // The winner and the ruler untouched; no move in the history, so no check is left over.
    expected.m_nJiangStatus[0] = expected.m_nJiangStatus[1] = JIANG_NONE;
    EXPECT_TRUE(SameGame(expected, g));
}

// Signed one-byte fields: 0xFF is -1 for the turn and the requester.
TEST(DoInitStep, SignedBytesReadAsMinusOne) {
    StartFields fields;
    fields.turn = -1;
    fields.requester = -1;
    const Bytes payload = fields.Payload();
    KELMGame g;
    g.DoInitStep(0, AsPackage(payload));
    EXPECT_EQ(g.m_nTurn, -1);
    EXPECT_EQ(g.m_nRequester, -1);
    EXPECT_TRUE(g._IsUserOnStep(-1));
}

TEST(DoInitStep, RecordedMovesAreReplayedOntoTheStartBoard) {
    StartFields fields;
    Board b = StandardBoard();
    for (const char* text : {"h2e2", "h9g7", "h0g2", "i9h9", "i0h0", "b9c7"}) {
        fields.moves.push_back(IccsMove(text, b.cells));
        ApplyRaw(b, fields.moves.back());
    }
    const Bytes payload = fields.Payload();
    KELMGame g;
    EXPECT_EQ(g.DoInitStep(0, AsPackage(payload)), GSR_CONTINUE);
    EXPECT_EQ(BoardOf(g.m_nStartMap), StandardBoard());
    EXPECT_EQ(BoardOf(g.m_nCurMap), b);
    EXPECT_EQ(g.m_Steps, fields.moves);
}

// The replay writes without judging: the target takes the recorded code, whatever stood there.
TEST(DoInitStep, ReplayWritesRecordedCodesUnjudged) {
    StartFields fields;
    fields.map = DuelBoard();
    fields.moves = {Move(kBlackCannon, 3, 0, 8, 8)};
    const Bytes payload = fields.Payload();
    KELMGame g;
    g.DoInitStep(0, AsPackage(payload));
    Board expected = DuelBoard();
    expected.at(3, 0) = 0;
    expected.at(8, 8) = kBlackCannon;
    EXPECT_EQ(BoardOf(g.m_nCurMap), expected);
}

// A second package replaces the first history instead of extending it.
TEST(DoInitStep, ApplyingAgainReplacesTheHistory) {
    StartFields fields;
    fields.map = DuelBoard();
    fields.moves = {kRedChecks, kBlackEscapes, kRedQuiet};
    const Bytes payload = fields.Payload();
    KELMGame once;
    once.DoInitStep(0, AsPackage(payload));
    KELMGame twice = once;
    twice.DoInitStep(0, AsPackage(payload));
    EXPECT_TRUE(SameGame(once, twice));

    StartFields shorter = fields;
    shorter.moves = {kBlackChecks};
    const Bytes shortPayload = shorter.Payload();
    twice.DoInitStep(0, AsPackage(shortPayload));
    EXPECT_EQ(twice.m_Steps, shorter.moves);
    EXPECT_EQ(BoardOf(twice.m_nCurMap), Replayed(DuelBoard(), shorter.moves));
}

// A negative count is no moves; nothing past the 125 bytes may be read.
TEST(DoInitStep, NegativeCountMeansNoMoves) {
    for (const std::int32_t count : {-1, -2, static_cast<std::int32_t>(0x80000000)}) {
        StartFields fields;
        fields.map = DuelBoard();
        Bytes payload = fields.Payload();
        WriteLe32(&payload[121], count);
        KELMGame g;
        g.m_Steps = {kRedQuiet, kRedQuiet};
        EXPECT_EQ(g.DoInitStep(0, AsPackage(payload)), GSR_CONTINUE);
        EXPECT_TRUE(g.m_Steps.empty()) << count;
        EXPECT_EQ(BoardOf(g.m_nCurMap), DuelBoard()) << count;
    }
}

struct StatusCase {
    const char* name;
    unsigned char blackUser;
    KELMStepPackage lastMove;
    int checkedEntry;  // the entry that must read JIANG_CHECK; the other user has no move
};

class DoInitStepStatus : public ::testing::TestWithParam<StatusCase> {};

// The status of the last move belongs to the user playing its colour, not to a user guessed
// from the move's index; the phase and the colours must be loaded before the replay judges.
TEST_P(DoInitStepStatus, StoredUnderTheUserPlayingThatColour) {
    const StatusCase& c = GetParam();
    StartFields fields;
    fields.blackUser = c.blackUser;
    fields.map = DuelBoard();
    fields.moves = {c.lastMove};
    const Bytes payload = fields.Payload();
    KELMGame g;  // not started, black user 1: both must come from the package
    g.m_nJiangStatus[0] = g.m_nJiangStatus[1] = JIANG_GENERALS_FACING;
    g.DoInitStep(0, AsPackage(payload));
    EXPECT_EQ(g.m_nJiangStatus[c.checkedEntry], JIANG_CHECK);
    EXPECT_EQ(g.m_nJiangStatus[1 - c.checkedEntry], JIANG_NONE)
        << "a user without a move kept a status from before the package";
}

INSTANTIATE_TEST_SUITE_P(Colours, DoInitStepStatus,
                         ::testing::Values(StatusCase{"RedMoveBlackUser1", 1, kRedChecks, 0},
                                           StatusCase{"BlackMoveBlackUser1", 1, kBlackChecks, 1},
                                           StatusCase{"RedMoveBlackUser0", 0, kRedChecks, 1},
                                           StatusCase{"BlackMoveBlackUser0", 0, kBlackChecks, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Out of play nothing can be judged: the replayed moves' statuses are all JIANG_NONE.
TEST(DoInitStep, PackageOutOfPlayGivesNoStatus) {
    StartFields fields;
    fields.started = 0;
    fields.map = DuelBoard();
    fields.moves = {kRedChecks, kBlackChecks};
    const Bytes payload = fields.Payload();
    KELMGame g;
    g.m_bStarted = 1;
    g.m_nJiangStatus[0] = g.m_nJiangStatus[1] = JIANG_CHECK;
    g.DoInitStep(0, AsPackage(payload));
    EXPECT_EQ(g.m_bStarted, 0);
    EXPECT_EQ(g.m_nJiangStatus[0], JIANG_NONE);
    EXPECT_EQ(g.m_nJiangStatus[1], JIANG_NONE);
}

// Each user's status is the one its own latest move gave: red's early check is long over, and when
// red moves twice after black's check (moving instead of answering a request), that check still
// stands. Recomputing only the last two moves lost it, so a late joiner missed the check.
TEST(DoInitStep, EachUserTakesTheStatusOfItsLatestMove) {
    struct Case {
        std::vector<KELMStepPackage> moves;
        unsigned char red;
        unsigned char black;
    };
    const Case cases[] = {
        {{kRedChecks, kBlackEscapes, kRedQuiet}, JIANG_NONE, JIANG_NONE},
        {{kBlackChecks, kRedQuiet, Move(kRedPawn, 3, 0, 4, 0)}, JIANG_NONE, JIANG_CHECK},
    };
    for (const Case& c : cases) {
        StartFields fields;
        fields.map = DuelBoard();
        fields.moves = c.moves;
        const Bytes payload = fields.Payload();
        KELMGame g;
        g.m_nJiangStatus[0] = g.m_nJiangStatus[1] = JIANG_GENERALS_FACING;
        g.DoInitStep(0, AsPackage(payload));
        EXPECT_EQ(g.m_nJiangStatus[0], c.red) << ::testing::PrintToString(c.moves);
        EXPECT_EQ(g.m_nJiangStatus[1], c.black) << ::testing::PrintToString(c.moves);
        EXPECT_EQ(BoardOf(g.m_nCurMap), Replayed(DuelBoard(), fields.moves));
    }
}

// A recorded move naming a point off the board is skipped whole; nothing around the board moves.
TEST(DoInitStep, OffBoardRecordedMovesAreSkipped) {
    const std::vector<KELMStepPackage> offBoard = {
        Move(kRedPawn, 3, 0, 3, 9),       Move(kRedPawn, 3, 0, 10, 0),      Move(kRedPawn, 3, 0, -1, 0),
        Move(kRedChariot, 10, 2, 5, 5),   Move(kRedChariot, 9, 9, 0, 0),    Move(kBlackPawn, 6, 6, 6, -1),
        Move(kBlackPawn, -128, 0, 6, 6),  Move(kBlackPawn, 6, 6, 127, 127), Move(kRedChariot, 5, 0, 12, 2),
        Move(kBlackGeneral, 9, 4, -2, 8),
    };
    StartFields fields;
    fields.map = DuelBoard();
    fields.moves.push_back(kRedChecks);
    fields.moves.insert(fields.moves.end(), offBoard.begin(), offBoard.end());
    fields.moves.push_back(kBlackChecks);
    fields.stepTime[0] = 31;
    fields.stepTime[1] = 32;
    fields.maxSteps = 77;
    const Bytes payload = fields.Payload();

    auto g = std::make_unique<KELMGame>();  // on the heap, so that a write past it shows under ASan
    const Gc_Game_User users[1] = {Gc_Game_User{}};
    g->m_Ruler.SetUserInfos(1, users);
    g->m_Ruler.m_nReserved = 5;
    g->m_Ruler.m_nMode = 2;
    g->m_nWinner = 1;
    EXPECT_EQ(g->DoInitStep(0, AsPackage(payload)), GSR_CONTINUE);

    EXPECT_EQ(BoardOf(g->m_nCurMap), Replayed(DuelBoard(), {kRedChecks, kBlackChecks}));
    EXPECT_EQ(BoardOf(g->m_nStartMap), DuelBoard());
    EXPECT_EQ(g->m_nStepTime[0], 31);
    EXPECT_EQ(g->m_nStepTime[1], 32);
    EXPECT_EQ(g->m_nMaxSteps, 77);
    EXPECT_EQ(g->m_nWinner, 1);
    EXPECT_EQ(g->m_Ruler.m_nReserved, 5);
    EXPECT_EQ(g->m_Ruler.m_nMode, 2);
    EXPECT_EQ(g->m_Ruler.m_Users.size(), 1u);
    KELMGame copy(*g);  // the ruler's table and list must still be sound
    EXPECT_EQ(copy.m_Ruler.m_Users.size(), 1u);
}

// ---- DoRegret ---------------------------------------------------------------------------------

// Everything DoRegret must leave alone set away from its default.
KELMGame GameWithHistory(const std::vector<KELMStepPackage>& moves, unsigned char blackUser = 1) {
    KELMGame g = PlayingGame(DuelBoard(), blackUser, 1);
    g.m_Steps = moves;
    CopyBoard(g.m_nCurMap, Replayed(DuelBoard(), moves));
    g.m_nWinner = 0;
    g.m_nRequest = REQ_REGRET;
    g.m_nRequester = 0;
    g.m_nRequestLeft[0][0] = 1;
    g.m_nRequestLeft[1][1] = 2;
    g.m_nJiangStatus[0] = g.m_nJiangStatus[1] = JIANG_GENERALS_FACING;
    return g;
}

// A take-back to fewer than two moves leaves no status of a user who has no move left: keeping it
// made the table and a late joiner disagree about check.
TEST(DoRegret, EmptyHistoryRestoresTheStartBoardAndClearsTheStatuses) {
    KELMGame g = GameWithHistory({});
    g.m_nCurMap[4][4] = kRedChariot;
    g.m_nCurMap[9][8] = kBlackHorse;
    KELMGame expected = GameWithHistory({});
    expected.m_nJiangStatus[0] = expected.m_nJiangStatus[1] = JIANG_NONE;
    g.DoRegret(0);
    EXPECT_TRUE(SameGame(expected, g));
}

TEST(DoRegret, OneMoveIsRemoved) {
    KELMGame g = GameWithHistory({kRedChecks});
    KELMGame expected = GameWithHistory({});
    expected.m_nJiangStatus[0] = expected.m_nJiangStatus[1] = JIANG_NONE;
    g.DoRegret(1);
    EXPECT_TRUE(g.m_Steps.empty());
    EXPECT_EQ(BoardOf(g.m_nCurMap), DuelBoard());
    EXPECT_TRUE(SameGame(expected, g));
}

class DoRegretColours : public ::testing::TestWithParam<unsigned char> {};

// Two moves go; the first is replayed and its status lands under the user playing red, black has
// none; turn, winner, request and allowances stay as they were.
TEST_P(DoRegretColours, ThreeMovesLeaveTheFirstAndItsStatus) {
    const unsigned char blackUser = GetParam();
    const int redUser = blackUser == 0 ? 1 : 0;
    KELMGame g = GameWithHistory({kRedChecks, kBlackEscapes, kRedQuiet}, blackUser);
    KELMGame expected = GameWithHistory({kRedChecks}, blackUser);
    expected.m_nJiangStatus[redUser] = JIANG_CHECK;
    expected.m_nJiangStatus[blackUser] = JIANG_NONE;  // black's only move was taken back
    g.DoRegret(redUser);
    EXPECT_TRUE(SameGame(expected, g));
}

INSTANTIATE_TEST_SUITE_P(BlackUser, DoRegretColours, ::testing::Values(0, 1),
                         [](const auto& info) { return "BlackUser" + std::to_string(int{info.param}); });

// All 90 points are rebuilt, the corner of row 9 included.
TEST(DoRegret, RebuildsEveryPointOfTheBoard) {
    KELMGame g = PlayingGame(StandardBoard());
    ASSERT_TRUE(PlayIccs(g, {"h2e2", "i9i8", "h0g2", "i8d8", "i0h0", "h9g7"}));
    g.m_nCurMap[9][8] = kBlackChariot;  // stale bytes that only a full rebuild clears
    g.m_nCurMap[0][0] = 0;
    g.DoRegret(0);
    ASSERT_EQ(g.m_Steps.size(), 4u);
    EXPECT_EQ(BoardOf(g.m_nCurMap), Replayed(StandardBoard(), g.m_Steps));
    EXPECT_EQ(g.m_nCurMap[9][8], 0);
}

// With black moving first, the statuses after a take-back are those _DoStep stored when the
// remaining last two moves were played: each under the user who made it. The two moves taken
// back leave the opposite statuses, so a stale or swapped entry shows.
TEST(DoRegret, BlackMovingFirstKeepsEachStatusWithItsMover) {
    for (const unsigned char blackUser : {0, 1}) {
        const int redUser = blackUser ? 0 : 1;
        KELMGame g = PlayingGame(DuelBoard(), blackUser, static_cast<signed char>(blackUser));
        // black pawn, red chariot checks, black pawn: the position to come back to
        ASSERT_TRUE(PlayIccs(g, {"g6g5", "a5e5", "g5g4"}));
        const KELMGame afterThree = g;
        ASSERT_EQ(afterThree.m_nJiangStatus[redUser], JIANG_CHECK);
        ASSERT_EQ(afterThree.m_nJiangStatus[blackUser], JIANG_NONE);
        // red's chariot steps off the file, black's chariot checks along row 0
        ASSERT_TRUE(PlayIccs(g, {"e5d5", "i4i0"}));
        ASSERT_EQ(g.m_nJiangStatus[redUser], JIANG_NONE);
        ASSERT_EQ(g.m_nJiangStatus[blackUser], JIANG_CHECK);

        g.DoRegret(blackUser);
        EXPECT_EQ(g.m_Steps, afterThree.m_Steps) << "black user " << int{blackUser};
        EXPECT_EQ(BoardOf(g.m_nCurMap), BoardOf(afterThree.m_nCurMap));
        EXPECT_EQ(g.m_nJiangStatus[0], afterThree.m_nJiangStatus[0]) << "black user " << int{blackUser};
        EXPECT_EQ(g.m_nJiangStatus[1], afterThree.m_nJiangStatus[1]) << "black user " << int{blackUser};
    }
}

}  // namespace
