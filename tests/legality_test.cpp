// Board legality: counting between two points, applying a move, and the full judgement of one
// move (phase, geometry, identity, ownership, target, board test, facing generals, perpetual check).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KELMLogic.h"
#include "support/GameFixtures.h"

namespace {

using namespace KELM;
using namespace fixtures;

// A board inside a large block, so that any index a signed coordinate pair can form
// (-1280..1270) stays inside the block and a stray read or write can be seen.
struct Arena {
    char bytes[2600];
    static constexpr int kBoardOffset = 1300;

    Arena(const Board& board, char fill) {
        std::memset(bytes, fill, sizeof bytes);
        std::memcpy(bytes + kBoardOffset, board.cells, 90);
    }
    char (*board())[9] { return reinterpret_cast<char(*)[9]>(bytes + kBoardOffset); }
};

ItemPosition At(int row, int col) {
    return ItemPosition{static_cast<signed char>(row), static_cast<signed char>(col)};
}

// ---- GetCountsBetween -------------------------------------------------------------------------

struct BetweenCase {
    const char* name;
    Board board;
    ItemPosition first;
    ItemPosition second;
    int expected;
};

Board FullRow5() {
    Board b;
    for (int col = 0; col < 9; ++col)
        b.at(5, col) = col % 2 ? kBlackPawn : kRedPawn;
    return b;
}

const BetweenCase kBetweenCases[] = {
    {"SamePoint", BoardWith({{4, 4, kRedPawn}}), At(4, 4), At(4, 4), 0},
    {"NeighboursOnARow", BoardWith({{0, 0, kRedChariot}, {0, 1, kRedHorse}}), At(0, 0), At(0, 1), 0},
    {"NeighboursOnAColumn", BoardWith({{3, 0, kRedPawn}, {4, 0, kBlackPawn}}), At(3, 0), At(4, 0), 0},
    // A diagonal walk would count the piece on (1,1).
    {"NoCommonLine", BoardWith({{0, 0, kRedChariot}, {1, 1, kRedPawn}, {2, 2, kBlackPawn}}), At(0, 0),
     At(2, 2), 0},
    {"RowEndsNotCounted",
     BoardWith({{0, 0, kRedChariot}, {0, 1, kRedHorse}, {0, 7, kBlackHorse}, {0, 8, kBlackChariot}}),
     At(0, 0), At(0, 8), 2},
    {"RowWalkedBackwards", BoardWith({{0, 1, kRedHorse}, {0, 7, kBlackHorse}}), At(0, 8), At(0, 0), 2},
    {"ColumnOfTheOpening", StandardBoard(), At(0, 4), At(9, 4), 2},
    {"ColumnWalkedBackwards", StandardBoard(), At(9, 4), At(0, 4), 2},
    {"EmptyEndsStillCountTheMiddle", BoardWith({{5, 3, kBlackPawn}}), At(2, 3), At(8, 3), 1},
    {"FullRow", FullRow5(), At(5, 0), At(5, 8), 7},
};

class CountsBetween : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(CountsBetween, CountsOnlyPointsStrictlyBetween) {
    const BetweenCase& c = GetParam();
    KELMGame g;
    EXPECT_EQ(g.GetCountsBetween(c.first, c.second, c.board.cells), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, CountsBetween, ::testing::ValuesIn(kBetweenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An off-board point must give 0 without walking outside the board (the block around it is
// full of non-zero bytes, so a walk beyond the edge would count them).
TEST(CountsBetweenOffBoard, AnswersZero) {
    const std::pair<ItemPosition, ItemPosition> cases[] = {
        {At(-1, 4), At(5, 4)},
        {At(10, 4), At(0, 4)},
        {At(0, 9), At(0, 0)},
        {At(0, -1), At(0, 8)},
        {At(5, 0), At(5, 9)},
        {At(-128, 0), At(9, 0)},
        {At(127, 8), At(0, 8)},
        {At(4, 127), At(4, 0)},
        {At(9, 8), At(12, 8)},
        {At(-5, -5), At(-5, 3)},
        {At(-128, -128), At(-128, 127)},
    };
    KELMGame g;
    for (const auto& [first, second] : cases) {
        Arena arena(StandardBoard(), 0x11);
        EXPECT_EQ(g.GetCountsBetween(first, second, arena.board()), 0)
            << "(" << int{first.row} << "," << int{first.col} << ")-(" << int{second.row} << ","
            << int{second.col} << ")";
    }
}

// ---- DoNormalStep -----------------------------------------------------------------------------

TEST(DoNormalStep, MovesOntoAnEmptyPoint) {
    KELMGame g;
    Board b = StandardBoard();
    EXPECT_EQ(g.DoNormalStep(0, Move(kRedCannon, 2, 7, 2, 4), b.cells), GSR_CONTINUE);
    Board expected = StandardBoard();
    expected.at(2, 7) = 0;
    expected.at(2, 4) = kRedCannon;
    EXPECT_EQ(b, expected);
}

// Only a general's capture ends the game, of either colour, and the user plays no part.
TEST(DoNormalStep, ReportsTheCaptureOfEitherGeneralOnly) {
    KELMGame g;
    Board b =
        BoardWith({{0, 4, kRedGeneral}, {9, 4, kBlackGeneral}, {5, 4, kRedChariot}, {5, 0, kBlackPawn}});
    Board copy = b;
    EXPECT_EQ(g.DoNormalStep(1, Move(kRedChariot, 5, 4, 9, 4), copy.cells), GSR_GAMEOVER);
    copy = b;
    EXPECT_EQ(g.DoNormalStep(0, Move(kBlackGeneral, 9, 4, 0, 4), copy.cells), GSR_GAMEOVER);
    EXPECT_EQ(copy.at(0, 4), kBlackGeneral);
    EXPECT_EQ(copy.at(9, 4), 0);
    copy = b;
    EXPECT_EQ(g.DoNormalStep(0, Move(kRedChariot, 5, 4, 5, 0), copy.cells), GSR_CONTINUE);
    EXPECT_EQ(copy.at(5, 0), kRedChariot);
}

// The target takes the move's code, not the byte that stood on the start point.
TEST(DoNormalStep, WritesTheMovesCode) {
    KELMGame g;
    Board b = BoardWith({{3, 0, kRedPawn}});
    EXPECT_EQ(g.DoNormalStep(0, Move(kBlackChariot, 3, 0, 7, 0), b.cells), GSR_CONTINUE);
    EXPECT_EQ(b, BoardWith({{7, 0, kBlackChariot}}));
}

// An off-board point must write nothing at all, not even the on-board half of the move.
TEST(DoNormalStep, OffBoardPointWritesNothing) {
    const KELMStepPackage cases[] = {
        Move(kRedChariot, 0, 0, 10, 0),    Move(kRedChariot, 10, 0, 0, 0),  Move(kRedChariot, 0, 0, 0, 9),
        Move(kRedChariot, 0, 8, -1, 8),    Move(kRedChariot, 0, 0, 0, -1),  Move(kRedChariot, -128, 0, 0, 0),
        Move(kRedChariot, 0, 0, 127, 127), Move(kBlackGeneral, 9, 4, 9, 9), Move(kRedChariot, 0, 9, 9, 9),
    };
    KELMGame g;
    for (const KELMStepPackage& m : cases) {
        Arena arena(StandardBoard(), 0x5A);
        const Arena before = arena;
        EXPECT_EQ(g.DoNormalStep(0, m, arena.board()), GSR_INVALID) << ::testing::PrintToString(m);
        EXPECT_EQ(std::memcmp(arena.bytes, before.bytes, sizeof arena.bytes), 0)
            << ::testing::PrintToString(m);
    }
}

// ---- CheckNormalStep: one rule at a time ------------------------------------------------------

struct JudgeCase {
    const char* name;
    Board board;
    int user;
    KELMStepPackage move;
    int expected;
    unsigned char blackUser = 1;
};

// Generals on different columns, so that nothing faces unless a case says so.
Board Sparse(std::initializer_list<Placed> pieces) {
    return WithGenerals(3, 5, pieces);
}

const JudgeCase kJudgeCases[] = {
    // Cannon: a plain move needs no screen, a capture exactly one of either colour.
    {"CannonPlainMove", Sparse({{2, 1, kRedCannon}}), 0, Move(kRedCannon, 2, 1, 2, 8), MOVE_LEGAL},
    {"CannonPlainMoveOverAScreen", Sparse({{2, 1, kRedCannon}, {2, 3, kRedPawn}}), 0,
     Move(kRedCannon, 2, 1, 2, 5), MOVE_ILLEGAL},
    {"CannonCaptureOverOwnScreen", Sparse({{2, 1, kRedCannon}, {2, 3, kRedPawn}, {2, 5, kBlackPawn}}), 0,
     Move(kRedCannon, 2, 1, 2, 5), MOVE_LEGAL},
    {"CannonCaptureOverEnemyScreen", Sparse({{2, 1, kRedCannon}, {5, 1, kBlackPawn}, {7, 1, kBlackCannon}}),
     0, Move(kRedCannon, 2, 1, 7, 1), MOVE_LEGAL},
    {"CannonCaptureWithoutScreen", Sparse({{2, 1, kRedCannon}, {2, 5, kBlackPawn}}), 0,
     Move(kRedCannon, 2, 1, 2, 5), MOVE_ILLEGAL},
    {"CannonCaptureOverTwoScreens",
     Sparse({{2, 1, kRedCannon}, {2, 2, kRedPawn}, {2, 3, kBlackPawn}, {2, 5, kBlackPawn}}), 0,
     Move(kRedCannon, 2, 1, 2, 5), MOVE_ILLEGAL},
    // Horse: the leg is the point next to the start along the long leg.
    {"HorseLegFree", Sparse({{0, 1, kRedHorse}, {0, 2, kRedElephant}}), 0, Move(kRedHorse, 0, 1, 2, 2),
     MOVE_LEGAL},
    {"HorseLegBlockedTargetEmpty", Sparse({{0, 1, kRedHorse}, {1, 1, kBlackPawn}}), 0,
     Move(kRedHorse, 0, 1, 2, 2), MOVE_ILLEGAL},
    {"HorseSideLegFree", Sparse({{0, 1, kRedHorse}, {1, 1, kRedPawn}}), 0, Move(kRedHorse, 0, 1, 1, 3),
     MOVE_LEGAL},
    {"HorseSideLegBlocked", Sparse({{0, 1, kRedHorse}, {0, 2, kRedElephant}}), 0, Move(kRedHorse, 0, 1, 1, 3),
     MOVE_ILLEGAL},
    {"HorseBackwardsLegBlocked", Sparse({{2, 2, kRedHorse}, {1, 2, kRedPawn}}), 0,
     Move(kRedHorse, 2, 2, 0, 1), MOVE_ILLEGAL},
    {"HorseBackwardsOtherLegIrrelevant", Sparse({{2, 2, kRedHorse}, {2, 1, kRedPawn}}), 0,
     Move(kRedHorse, 2, 2, 0, 1), MOVE_LEGAL},
    {"HorseSidewaysLegBlocked", Sparse({{2, 2, kRedHorse}, {2, 1, kRedPawn}}), 0, Move(kRedHorse, 2, 2, 1, 0),
     MOVE_ILLEGAL},
    {"HorseCapture", Sparse({{7, 2, kBlackHorse}, {5, 3, kRedPawn}}), 1, Move(kBlackHorse, 7, 2, 5, 3),
     MOVE_LEGAL},
    // Elephant: the eye must be empty.
    {"ElephantEyeFree", Sparse({{0, 2, kRedElephant}}), 0, Move(kRedElephant, 0, 2, 2, 4), MOVE_LEGAL},
    {"ElephantEyeBlocked", Sparse({{0, 2, kRedElephant}, {1, 3, kBlackPawn}}), 0,
     Move(kRedElephant, 0, 2, 2, 4), MOVE_ILLEGAL},
    {"ElephantOtherEyeIrrelevant", Sparse({{0, 2, kRedElephant}, {1, 1, kRedPawn}}), 0,
     Move(kRedElephant, 0, 2, 2, 4), MOVE_LEGAL},
    {"BlackElephantEyeBlocked", Sparse({{9, 6, kBlackElephant}, {8, 7, kRedPawn}}), 1,
     Move(kBlackElephant, 9, 6, 7, 8), MOVE_ILLEGAL},
    // Chariot: the path must be clear; the target empty or an enemy.
    {"ChariotClearRow", Sparse({{4, 0, kRedChariot}}), 0, Move(kRedChariot, 4, 0, 4, 8), MOVE_LEGAL},
    {"ChariotBlockedRow", Sparse({{4, 0, kRedChariot}, {4, 5, kBlackPawn}}), 0, Move(kRedChariot, 4, 0, 4, 8),
     MOVE_ILLEGAL},
    {"ChariotCaptureUpTheColumn", Sparse({{4, 0, kRedChariot}, {9, 0, kBlackChariot}}), 0,
     Move(kRedChariot, 4, 0, 9, 0), MOVE_LEGAL},
    {"ChariotBlockedColumn", Sparse({{4, 0, kRedChariot}, {6, 0, kBlackPawn}, {9, 0, kBlackChariot}}), 0,
     Move(kRedChariot, 4, 0, 9, 0), MOVE_ILLEGAL},
    // No board test for pawns and advisors.
    {"PawnCapture", Sparse({{5, 4, kRedPawn}, {5, 5, kBlackHorse}}), 0, Move(kRedPawn, 5, 4, 5, 5),
     MOVE_LEGAL},
    {"AdvisorStep", Sparse({{0, 5, kRedAdvisor}}), 0, Move(kRedAdvisor, 0, 5, 1, 4), MOVE_LEGAL},
    // General: one point freely; the long move only onto the enemy general over an open file.
    {"GeneralOnePoint", Sparse({}), 0, Move(kRedGeneral, 0, 3, 1, 3), MOVE_LEGAL},
    {"GeneralTakesGeneralOverOpenFile", BoardWith({{0, 4, kRedGeneral}, {9, 4, kBlackGeneral}}), 0,
     Move(kRedGeneral, 0, 4, 9, 4), MOVE_LEGAL},
    {"BlackGeneralTakesGeneral", BoardWith({{1, 4, kRedGeneral}, {8, 4, kBlackGeneral}}), 1,
     Move(kBlackGeneral, 8, 4, 1, 4), MOVE_LEGAL},
    {"GeneralLongMoveOverAPiece", BoardWith({{0, 4, kRedGeneral}, {5, 4, kBlackPawn}, {9, 4, kBlackGeneral}}),
     0, Move(kRedGeneral, 0, 4, 9, 4), MOVE_ILLEGAL},
    {"GeneralLongMoveOntoAChariot",
     BoardWith({{0, 4, kRedGeneral}, {9, 4, kBlackChariot}, {9, 3, kBlackGeneral}}), 0,
     Move(kRedGeneral, 0, 4, 9, 4), MOVE_ILLEGAL},
    {"GeneralLongMoveOntoEmptyPoint", BoardWith({{0, 4, kRedGeneral}, {9, 3, kBlackGeneral}}), 0,
     Move(kRedGeneral, 0, 4, 8, 4), MOVE_ILLEGAL},
    // Facing generals: stepping onto the open file, or the last piece between leaving it.
    {"GeneralStepsOntoOpenFile", BoardWith({{0, 3, kRedGeneral}, {9, 4, kBlackGeneral}}), 0,
     Move(kRedGeneral, 0, 3, 0, 4), MOVE_GENERALS_FACING},
    {"LastPieceBetweenLeaves", BoardWith({{0, 4, kRedGeneral}, {5, 4, kRedChariot}, {9, 4, kBlackGeneral}}),
     0, Move(kRedChariot, 5, 4, 5, 0), MOVE_GENERALS_FACING},
    {"LastPieceBetweenLeavesCapturing",
     BoardWith({{0, 4, kRedGeneral}, {5, 4, kRedChariot}, {5, 8, kBlackPawn}, {9, 4, kBlackGeneral}}), 0,
     Move(kRedChariot, 5, 4, 5, 8), MOVE_GENERALS_FACING},
    {"BlackLastPieceBetweenLeaves",
     BoardWith({{0, 4, kRedGeneral}, {7, 4, kBlackHorse}, {9, 4, kBlackGeneral}}), 1,
     Move(kBlackHorse, 7, 4, 5, 3), MOVE_GENERALS_FACING},
    {"OneOfTwoPiecesBetweenLeaves",
     BoardWith({{0, 4, kRedGeneral}, {5, 4, kRedChariot}, {7, 4, kBlackHorse}, {9, 4, kBlackGeneral}}), 0,
     Move(kRedChariot, 5, 4, 5, 0), MOVE_LEGAL},
    {"LastPieceBetweenMovesAlongTheFile",
     BoardWith({{0, 4, kRedGeneral}, {5, 4, kRedChariot}, {9, 4, kBlackGeneral}}), 0,
     Move(kRedChariot, 5, 4, 6, 4), MOVE_LEGAL},
    {"LastPieceBetweenTakesTheGeneral",
     BoardWith({{0, 4, kRedGeneral}, {5, 4, kRedChariot}, {9, 4, kBlackGeneral}}), 0,
     Move(kRedChariot, 5, 4, 9, 4), MOVE_LEGAL},
    // The capture of a general is judged before facing: the second black general would face.
    {"CaptureOfAGeneralBeatsTheFacingItOpens",
     BoardWith({{0, 4, kRedGeneral}, {5, 4, kRedChariot}, {5, 8, kBlackGeneral}, {9, 4, kBlackGeneral}}), 0,
     Move(kRedChariot, 5, 4, 5, 8), MOVE_LEGAL},
    // Bytes no game makes are pieces all the same: screens, legs, eyes, targets.
    {"CannonCaptureOverAnOddByte",
     Sparse({{2, 1, kRedCannon}, {2, 3, static_cast<char>(0x80)}, {2, 5, kBlackPawn}}), 0,
     Move(kRedCannon, 2, 1, 2, 5), MOVE_LEGAL},
    {"HorseLegBlockedByAnOddByte", Sparse({{0, 1, kRedHorse}, {1, 1, static_cast<char>(0xFF)}}), 0,
     Move(kRedHorse, 0, 1, 2, 2), MOVE_ILLEGAL},
    {"ElephantEyeBlockedByAnOddByte", Sparse({{0, 2, kRedElephant}, {1, 3, 0x08}}), 0,
     Move(kRedElephant, 0, 2, 2, 4), MOVE_ILLEGAL},
    {"OddByteHasNoMove", Sparse({{4, 0, 0x08}}), 0, Move(0x08, 4, 0, 4, 8), MOVE_ILLEGAL},
    {"CaptureOfAnOddByteOfOwnColour", Sparse({{4, 0, kRedChariot}, {4, 6, 0x7F}}), 0,
     Move(kRedChariot, 4, 0, 4, 6), MOVE_ILLEGAL},
    {"CaptureOfAnOddByteOfTheOtherColour", Sparse({{4, 0, kRedChariot}, {4, 6, static_cast<char>(0xFF)}}), 0,
     Move(kRedChariot, 4, 0, 4, 6), MOVE_LEGAL},
    // Of two enemy generals only the last in scan order can face the mover's.
    {"FacingOnlyTheLastEnemyGeneral",
     BoardWith({{0, 4, kRedGeneral}, {2, 4, kRedChariot}, {4, 4, kBlackGeneral}, {9, 0, kBlackGeneral}}), 0,
     Move(kRedChariot, 2, 4, 2, 0), MOVE_LEGAL},
    {"FacingTheLastEnemyGeneral",
     BoardWith({{0, 4, kRedGeneral}, {2, 4, kRedChariot}, {4, 0, kBlackGeneral}, {9, 4, kBlackGeneral}}), 0,
     Move(kRedChariot, 2, 4, 2, 0), MOVE_GENERALS_FACING},
    // Generals side by side in one palace face each other.
    {"GeneralStepsNextToTheEnemyGeneral", BoardWith({{0, 4, kRedGeneral}, {2, 4, kBlackGeneral}}), 0,
     Move(kRedGeneral, 0, 4, 1, 4), MOVE_GENERALS_FACING},
    {"GeneralTakesTheAdjacentGeneral", BoardWith({{1, 4, kRedGeneral}, {1, 5, kBlackGeneral}}), 0,
     Move(kRedGeneral, 1, 4, 1, 5), MOVE_LEGAL},
    // A black user outside 0 and 1: ownership never refuses, both users play red.
    {"BlackUserTwoUser0MovesBlack", Sparse({{6, 0, kBlackChariot}}), 0, Move(kBlackChariot, 6, 0, 6, 8),
     MOVE_LEGAL, 2},
    {"BlackUserTwoUser1MovesRed", Sparse({{4, 0, kRedChariot}}), 1, Move(kRedChariot, 4, 0, 4, 8), MOVE_LEGAL,
     2},
    // What the opponent attacks is never tested.
    {"LeavesOwnGeneralAttacked", Sparse({{3, 3, kRedChariot}, {5, 3, kBlackChariot}}), 0,
     Move(kRedChariot, 3, 3, 3, 8), MOVE_LEGAL},
    {"GeneralStepsIntoAttack", BoardWith({{0, 4, kRedGeneral}, {5, 3, kBlackChariot}, {9, 5, kBlackGeneral}}),
     0, Move(kRedGeneral, 0, 4, 0, 3), MOVE_LEGAL},
    // Identity, ownership, target, geometry.
    {"WrongColourBitForTheBoard", Sparse({{4, 0, kRedChariot}}), 1, Move(kBlackChariot, 4, 0, 4, 8),
     MOVE_ILLEGAL},
    {"WrongKindForTheBoard", Sparse({{4, 0, kRedChariot}}), 0, Move(kRedCannon, 4, 0, 4, 8), MOVE_ILLEGAL},
    {"EmptyStartPoint", Sparse({}), 0, Move(kRedChariot, 4, 0, 4, 8), MOVE_ILLEGAL},
    {"BlackUserMovesRed", Sparse({{4, 0, kRedChariot}}), 1, Move(kRedChariot, 4, 0, 4, 8), MOVE_ILLEGAL},
    {"RedUserMovesBlack", Sparse({{6, 0, kBlackChariot}}), 0, Move(kBlackChariot, 6, 0, 6, 8), MOVE_ILLEGAL},
    {"SwappedColoursUser0MovesBlack", Sparse({{6, 0, kBlackChariot}}), 0, Move(kBlackChariot, 6, 0, 6, 8),
     MOVE_LEGAL, 0},
    {"SwappedColoursUser0MovesRed", Sparse({{4, 0, kRedChariot}}), 0, Move(kRedChariot, 4, 0, 4, 8),
     MOVE_ILLEGAL, 0},
    {"SwappedColoursUser1MovesRed", Sparse({{4, 0, kRedChariot}}), 1, Move(kRedChariot, 4, 0, 4, 8),
     MOVE_LEGAL, 0},
    {"CaptureOfOwnPiece", Sparse({{4, 0, kRedChariot}, {4, 6, kRedPawn}}), 0, Move(kRedChariot, 4, 0, 4, 6),
     MOVE_ILLEGAL},
    {"GeometryRefused", Sparse({{0, 1, kRedHorse}}), 0, Move(kRedHorse, 0, 1, 2, 3), MOVE_ILLEGAL},
    {"TargetColumnOffBoard", Sparse({{4, 0, kRedChariot}}), 0, Move(kRedChariot, 4, 0, 4, 9), MOVE_ILLEGAL},
    {"TargetRowOffBoard", Sparse({{4, 0, kRedChariot}}), 0, Move(kRedChariot, 4, 0, 10, 0), MOVE_ILLEGAL},
    {"StartRowNegative", Sparse({}), 0, Move(kRedChariot, -1, 0, 4, 0), MOVE_ILLEGAL},
};

class JudgeMove : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeMove, GivesTheVerdictOfItsRule) {
    const JudgeCase& c = GetParam();
    KELMGame g = PlayingGame(c.board, c.blackUser);
    const Board before = c.board;
    EXPECT_EQ(g.CheckNormalStep(c.user, c.move, c.board.cells), c.expected);
    EXPECT_EQ(c.board, before) << "the caller's board changed";
}

INSTANTIATE_TEST_SUITE_P(Rules, JudgeMove, ::testing::ValuesIn(kJudgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Not in play, every move is illegal, the capture of a general included.
TEST(JudgeMovePhase, NotStartedRefusesEverything) {
    KELMGame g = PlayingGame(StandardBoard());
    g.m_bStarted = 0;
    const Board b = StandardBoard();
    EXPECT_EQ(g.CheckNormalStep(0, Move(kRedCannon, 2, 7, 2, 4), b.cells), MOVE_ILLEGAL);
    const Board open = BoardWith({{0, 4, kRedGeneral}, {9, 4, kBlackGeneral}});
    EXPECT_EQ(g.CheckNormalStep(0, Move(kRedGeneral, 0, 4, 9, 4), open.cells), MOVE_ILLEGAL);
}

// A user index other than 0 or 1 would index m_nJiangStatus out of range: refused.
TEST(JudgeMoveUser, UserOutsideZeroAndOneIsIllegal) {
    for (const unsigned char blackUser : {0, 1}) {
        KELMGame g = PlayingGame(StandardBoard(), blackUser);
        const Board b = StandardBoard();
        ASSERT_EQ(g.CheckNormalStep(blackUser ? 0 : 1, Move(kRedCannon, 2, 7, 2, 4), b.cells), MOVE_LEGAL);
        for (const int user : {-1, 2, 3, 255, 256, -256, 1000000}) {
            EXPECT_EQ(g.CheckNormalStep(user, Move(kRedCannon, 2, 7, 2, 4), b.cells), MOVE_ILLEGAL) << user;
            EXPECT_EQ(g.CheckNormalStep(user, Move(kBlackCannon, 7, 7, 7, 4), b.cells), MOVE_ILLEGAL) << user;
        }
    }
}

// ---- CheckNormalStep: perpetual check ---------------------------------------------------------

// Red's chariot shuttles between rows 8 and 9 checking, black's general steps between them.
const KELMStepPackage kA = Move(kRedChariot, 8, 0, 9, 0);    // check along row 9
const KELMStepPackage kB = Move(kBlackGeneral, 9, 3, 8, 3);  // steps out of it
const KELMStepPackage kC = Move(kRedChariot, 9, 0, 8, 0);    // check along row 8
const KELMStepPackage kD = Move(kBlackGeneral, 8, 3, 9, 3);  // back: the position repeats

Board CycleBoard() {
    return BoardWith({{0, 5, kRedGeneral}, {8, 0, kRedChariot}, {9, 3, kBlackGeneral}});
}

KELMGame CycleGame() {
    KELMGame g = PlayingGame(CycleBoard());
    g.m_Steps = {kA, kB, kC, kD, kA, kB, kC, kD};
    g.m_nJiangStatus[0] = JIANG_CHECK;  // kC gave check
    return g;
}

TEST(PerpetualCheck, ThirdStartOfACheckingCycleIsRefused) {
    const KELMGame g = CycleGame();
    const Board b = CycleBoard();
    EXPECT_EQ(g.CheckNormalStep(0, kA, b.cells), MOVE_PERPETUAL_CHECK);
}

// Only the last eight moves count: older history in front must not hide the cycle.
TEST(PerpetualCheck, OlderHistoryInFrontDoesNotMatter) {
    KELMGame g = CycleGame();
    g.m_Steps.insert(g.m_Steps.begin(), {Move(kRedChariot, 5, 0, 8, 0), Move(kBlackGeneral, 9, 4, 9, 3)});
    const Board b = CycleBoard();
    EXPECT_EQ(g.CheckNormalStep(0, kA, b.cells), MOVE_PERPETUAL_CHECK);
}

TEST(PerpetualCheck, SevenMovesOfHistoryAreNotEnough) {
    KELMGame g = CycleGame();
    g.m_Steps.erase(g.m_Steps.begin());
    const Board b = CycleBoard();
    EXPECT_EQ(g.CheckNormalStep(0, kA, b.cells), MOVE_LEGAL);
}

// The move is the cycle's first, but an elephant now blocks the row: no check, no refusal.
TEST(PerpetualCheck, ANonCheckingRepeatIsLegal) {
    const KELMGame g = CycleGame();
    Board b = CycleBoard();
    b.at(9, 2) = kBlackElephant;
    EXPECT_EQ(g.CheckNormalStep(0, kA, b.cells), MOVE_LEGAL);
}

// The mover's own previous status counts, not the opponent's.
TEST(PerpetualCheck, PreviousMoveWithoutCheckIsLegal) {
    KELMGame g = CycleGame();
    g.m_nJiangStatus[0] = JIANG_NONE;
    g.m_nJiangStatus[1] = JIANG_CHECK;
    const Board b = CycleBoard();
    EXPECT_EQ(g.CheckNormalStep(0, kA, b.cells), MOVE_LEGAL);
}

// A different checking move is not the repeat.
TEST(PerpetualCheck, ADifferentCheckingMoveIsLegal) {
    const KELMGame g = CycleGame();
    const Board b = CycleBoard();
    EXPECT_EQ(g.CheckNormalStep(0, Move(kRedChariot, 8, 0, 8, 3), b.cells), MOVE_LEGAL);
}

// Every one of the five bytes of every compared move takes part in the comparison.
TEST(PerpetualCheck, OneDifferentByteAnywhereBreaksTheCycle) {
    const Board b = CycleBoard();
    for (std::size_t index = 0; index < 8; ++index) {
        for (std::size_t byte = 0; byte < 5; ++byte) {
            KELMGame g = CycleGame();
            reinterpret_cast<unsigned char*>(&g.m_Steps[index])[byte] ^= 0x01;
            EXPECT_EQ(g.CheckNormalStep(0, kA, b.cells), MOVE_LEGAL) << "move " << index << ", byte " << byte;
        }
    }
}

// Facing generals is tested before the cycle: a repeat that opens the file answers 2.
TEST(PerpetualCheck, FacingGeneralsWinsOverPerpetualCheck) {
    const Board b = BoardWith({{0, 4, kRedGeneral}, {5, 4, kRedChariot}, {9, 4, kBlackGeneral}});
    const KELMStepPackage x = Move(kRedChariot, 5, 4, 5, 0);
    const KELMStepPackage y = Move(kBlackGeneral, 9, 4, 8, 4);
    const KELMStepPackage z = Move(kRedChariot, 5, 0, 5, 4);
    const KELMStepPackage w = Move(kBlackGeneral, 8, 4, 9, 4);
    KELMGame g = PlayingGame(b);
    g.m_Steps = {x, y, z, w, x, y, z, w};
    g.m_nJiangStatus[0] = JIANG_CHECK;
    EXPECT_EQ(g.CheckNormalStep(0, x, b.cells), MOVE_GENERALS_FACING);
}

}  // namespace
