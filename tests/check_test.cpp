// Check detection: what one user's pieces do to the enemy general.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "KELMLogic.h"
#include "support/GameFixtures.h"

namespace {

using namespace KELM;
using namespace fixtures;

struct JiangCase {
    const char* name;
    Board board;
    int user;
    unsigned char expected;
    unsigned char blackUser = 1;
};

// Generals on different columns, so that nothing faces unless a case says so.
Board Apart(std::initializer_list<Placed> pieces) {
    return WithGenerals(3, 4, pieces);
}

Board OpenedOpening() {
    Board b = StandardBoard();
    b.at(3, 4) = 0;
    b.at(6, 4) = 0;
    return b;
}

// Every other point holds an advisor, which reaches nothing outside its palace: far more
// pieces of one colour than a full set, with the only attacker near the end of the scan.
Board Crowded(char advisor, std::initializer_list<Placed> pieces) {
    Board b;
    std::memset(b.cells, advisor, sizeof b.cells);
    for (const Placed& p : pieces)
        b.at(p.row, p.col) = p.code;
    return b;
}

Board CrowdedRed(char attacker) {
    return Crowded(kRedAdvisor, {{0, 4, kRedGeneral}, {9, 4, kBlackGeneral}, {9, 5, attacker}});
}

// Red's general outside its palace: boards from packages are not validated.
Board CrowdedBlack(char attacker) {
    return Crowded(kBlackAdvisor, {{9, 4, kBlackGeneral}, {8, 8, kRedGeneral}, {9, 8, attacker}});
}

const JiangCase kJiangCases[] = {
    {"OpeningRed", StandardBoard(), 0, JIANG_NONE},
    {"OpeningBlack", StandardBoard(), 1, JIANG_NONE},
    {"OpenedOpeningRed", OpenedOpening(), 0, JIANG_GENERALS_FACING},
    {"OpenedOpeningBlack", OpenedOpening(), 1, JIANG_GENERALS_FACING},
    // The own general is tried first, wherever the scan meets it: a black chariot on row 0
    // (scanned before the black general) also attacks, yet facing is the answer.
    {"FacingWinsOverChariotCheckBlack",
     BoardWith({{0, 4, kRedGeneral}, {0, 0, kBlackChariot}, {9, 4, kBlackGeneral}}), 1,
     JIANG_GENERALS_FACING},
    // A red cannon scanned before the red general uses that general as its screen.
    {"FacingWinsOverCannonCheckRed",
     BoardWith({{0, 4, kRedCannon}, {2, 4, kRedGeneral}, {9, 4, kBlackGeneral}}), 0, JIANG_GENERALS_FACING},
    {"ChariotOnTheGeneralsRow", Apart({{9, 0, kRedChariot}}), 0, JIANG_CHECK},
    {"ChariotOnTheGeneralsRowBlocked", Apart({{9, 0, kRedChariot}, {9, 2, kBlackElephant}}), 0, JIANG_NONE},
    {"ChariotBlockedButAHorseChecks", Apart({{9, 0, kRedChariot}, {9, 2, kBlackElephant}, {7, 5, kRedHorse}}),
     0, JIANG_CHECK},
    {"CannonOverOwnScreen", Apart({{5, 4, kRedCannon}, {7, 4, kRedPawn}}), 0, JIANG_CHECK},
    {"CannonOverEnemyScreen", Apart({{5, 4, kRedCannon}, {8, 4, kBlackAdvisor}}), 0, JIANG_CHECK},
    {"CannonWithoutScreen", Apart({{5, 4, kRedCannon}}), 0, JIANG_NONE},
    {"CannonOverTwoScreens", Apart({{5, 4, kRedCannon}, {7, 4, kRedPawn}, {8, 4, kBlackAdvisor}}), 0,
     JIANG_NONE},
    {"HorseLegFree", Apart({{7, 3, kRedHorse}}), 0, JIANG_CHECK},
    {"HorseLegBlocked", Apart({{7, 3, kRedHorse}, {8, 3, kBlackAdvisor}}), 0, JIANG_NONE},
    {"PawnBelowTheGeneral", Apart({{8, 4, kRedPawn}}), 0, JIANG_CHECK},
    {"PawnBesideTheGeneral", Apart({{9, 3, kRedPawn}}), 0, JIANG_CHECK},
    {"BlackChariotOnRedsColumn", Apart({{5, 3, kBlackChariot}}), 1, JIANG_CHECK},
    {"NoEnemyGeneral", BoardWith({{0, 4, kRedGeneral}, {9, 0, kRedChariot}, {5, 4, kRedCannon}}), 0,
     JIANG_NONE},
    // Enemy attackers of the user's own general never change the answer.
    {"EnemyAttacksDoNotCount",
     Apart({{0, 0, kBlackChariot}, {2, 3, kBlackHorse}, {1, 3, kBlackPawn}, {9, 8, kRedPawn}}), 0,
     JIANG_NONE},
    {"EnemyAttacksDoNotHideACheck", Apart({{0, 0, kBlackChariot}, {1, 3, kBlackPawn}, {9, 0, kRedChariot}}),
     0, JIANG_CHECK},
    // Colours follow m_nBlackUser: user 0 plays black here.
    {"SwappedColoursUser0IsBlack", Apart({{5, 3, kBlackChariot}}), 0, JIANG_CHECK, 0},
    {"SwappedColoursUser1IsRed", Apart({{5, 3, kBlackChariot}}), 1, JIANG_NONE, 0},
    // Bytes no game makes are pieces all the same: screens, blockers and legs.
    {"OddByte0x08AsCannonScreen", Apart({{5, 4, kRedCannon}, {7, 4, 0x08}}), 0, JIANG_CHECK},
    {"OddByte0x80BlocksTheChariot", Apart({{9, 0, kRedChariot}, {9, 2, static_cast<char>(0x80)}}), 0,
     JIANG_NONE},
    {"OddByte0xFFOnTheHorseLeg", Apart({{7, 3, kRedHorse}, {8, 3, static_cast<char>(0xFF)}}), 0, JIANG_NONE},
    // Of two enemy generals the last in scan order is the target.
    {"TwoEnemyGeneralsTheFirstIsNoTarget",
     BoardWith({{0, 3, kRedGeneral}, {7, 0, kBlackGeneral}, {9, 4, kBlackGeneral}, {7, 5, kRedChariot}}), 0,
     JIANG_NONE},
    {"TwoEnemyGeneralsTheLastIsTheTarget",
     BoardWith({{0, 3, kRedGeneral}, {7, 0, kBlackGeneral}, {9, 4, kBlackGeneral}, {9, 8, kRedChariot}}), 0,
     JIANG_CHECK},
    // Layout boards: generals side by side in one palace, checks by pieces that never cross.
    {"AdjacentGeneralsInRedsPalaceRed", BoardWith({{1, 4, kRedGeneral}, {2, 4, kBlackGeneral}}), 0,
     JIANG_GENERALS_FACING},
    {"AdjacentGeneralsInRedsPalaceBlack", BoardWith({{1, 4, kRedGeneral}, {2, 4, kBlackGeneral}}), 1,
     JIANG_NONE},
    {"SideBySideGeneralsInRedsPalaceRed", BoardWith({{1, 4, kRedGeneral}, {1, 5, kBlackGeneral}}), 0,
     JIANG_GENERALS_FACING},
    {"ElephantChecksOnALayoutBoard",
     BoardWith({{0, 5, kRedGeneral}, {2, 4, kBlackGeneral}, {0, 2, kRedElephant}}), 0, JIANG_CHECK},
    {"ElephantEyeBlockedByAnOddByte",
     BoardWith({{0, 5, kRedGeneral}, {2, 4, kBlackGeneral}, {0, 2, kRedElephant}, {1, 3, 0x08}}), 0,
     JIANG_NONE},
    {"AdvisorChecksOnALayoutBoard",
     BoardWith({{0, 5, kRedGeneral}, {1, 4, kBlackGeneral}, {0, 3, kRedAdvisor}}), 0, JIANG_CHECK},
    // Before the river a pawn only goes forward.
    {"PawnBesideTheGeneralBeforeTheRiver",
     BoardWith({{0, 3, kRedGeneral}, {3, 5, kBlackGeneral}, {3, 4, kRedPawn}}), 0, JIANG_NONE},
    {"PawnBelowTheGeneralBeforeTheRiver",
     BoardWith({{0, 3, kRedGeneral}, {4, 4, kBlackGeneral}, {3, 4, kRedPawn}}), 0, JIANG_CHECK},
    // A black user outside 0 and 1 makes both users red.
    {"BlackUserTwoUser1IsRed", Apart({{9, 0, kRedChariot}}), 1, JIANG_CHECK, 2},
    {"BlackUserTwoUser1HasNoBlackPieces", Apart({{5, 3, kBlackChariot}}), 1, JIANG_NONE, 2},
    // More pieces of one colour than a full set: candidate storage must hold them all.
    {"EightyNineRedPiecesOneChecks", CrowdedRed(kRedChariot), 0, JIANG_CHECK},
    {"EightyNineRedPiecesNoneChecks", CrowdedRed(kRedAdvisor), 0, JIANG_NONE},
    {"EightyNineBlackPiecesOneChecks", CrowdedBlack(kBlackChariot), 1, JIANG_CHECK},
    {"EightyNineBlackPiecesNoneChecks", CrowdedBlack(kBlackAdvisor), 1, JIANG_NONE},
};

class JiangStatus : public ::testing::TestWithParam<JiangCase> {};

TEST_P(JiangStatus, AnswersForTheUsersPieces) {
    const JiangCase& c = GetParam();
    KELMGame g = PlayingGame(c.board, c.blackUser);
    Board b = c.board;
    EXPECT_EQ(g.GetJiangStatus(c.user, b.cells), c.expected);
    EXPECT_EQ(b, c.board) << "the board changed";
}

INSTANTIATE_TEST_SUITE_P(Positions, JiangStatus, ::testing::ValuesIn(kJiangCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Out of play the inner judgements all refuse, so nothing is ever reported.
TEST(JiangStatusPhase, NotStartedAnswersNone) {
    for (const Board& board : {OpenedOpening(), Apart({{9, 0, kRedChariot}})}) {
        KELMGame g = PlayingGame(board);
        Board b = board;
        ASSERT_NE(g.GetJiangStatus(0, b.cells), JIANG_NONE);
        g.m_bStarted = 0;
        EXPECT_EQ(g.GetJiangStatus(0, b.cells), JIANG_NONE);
    }
}

// A user index other than 0 or 1 has no colour and no status entry: nothing to report.
TEST(JiangStatusUser, UserOutsideZeroAndOneAnswersNone) {
    for (const unsigned char blackUser : {0, 1}) {
        const Board checks = Apart({{9, 0, kRedChariot}, {5, 3, kBlackChariot}});
        KELMGame g = PlayingGame(checks, blackUser);
        Board b = checks;
        ASSERT_EQ(g.GetJiangStatus(0, b.cells), JIANG_CHECK);
        ASSERT_EQ(g.GetJiangStatus(1, b.cells), JIANG_CHECK);
        for (const int user : {-1, 2, 3, 255, 256, -256, 1000000})
            EXPECT_EQ(g.GetJiangStatus(user, b.cells), JIANG_NONE) << user;
    }
}

}  // namespace
