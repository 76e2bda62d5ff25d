// Whole real games played from their start positions through _CheckStep/_DoStep, with the board,
// the history, the turn and the check status asserted after every ply.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "KELMLogic.h"
#include "harness/Compare.h"
#include "harness/Endings.h"
#include "support/GameFixtures.h"

namespace {

using namespace KELM;
using namespace fixtures;

// The hand-written opening and the library's must be the one the game records start from.
TEST(RealGames, StandardOpeningMatchesTheRecordsFen) {
    EXPECT_EQ(StandardBoard(), FromFen(STANDARD_FEN));
    Board library;
    std::memcpy(library.cells, STANDARD_OPENING, sizeof library.cells);
    EXPECT_EQ(library, FromFen(STANDARD_FEN));
}

TEST(RealGames, FileHoldsTheFourGames) {
    ASSERT_EQ(RealGames().size(), 4u);
    EXPECT_EQ(RealGames().at('A').moves.size(), 143u);
    EXPECT_EQ(RealGames().at('B').moves.size(), 125u);
    EXPECT_EQ(RealGames().at('C').moves.size(), 85u);
    EXPECT_EQ(RealGames().at('D').moves.size(), 75u);
    EXPECT_EQ(RealGames().at('A').announcedChecks, (std::vector<int>{35, 55, 118}));
}

struct GameCase {
    const char* name;
    char id;
    unsigned char blackUser;
    std::vector<int> checks;  // plies that give check
    harness::Ending ending;   // a general taken, an agreed draw or black's resignation
};

// Game A's checks are the ones its header names; those of B, C and D were found by an
// independent engine (fairy-stockfish's "Checkers" after each ply).
const GameCase kGameCases[] = {
    {"A_CaptureAfterResignedPosition", 'A', 1, {35, 55, 118}, harness::kCapture},
    {"B_DrawBlackIsUser0", 'B', 0, {116}, harness::kDraw},
    {"C_Draw", 'C', 1, {42, 46, 50, 55, 81}, harness::kDraw},
    {"D_OddsGameBlackResigns", 'D', 0, {1, 39, 51, 55, 57, 61, 67, 71, 73}, harness::kResign},
};

class RealGamePlay : public ::testing::TestWithParam<GameCase> {};

class Table {
public:
    Table(const RealGame& game, unsigned char blackUser)
        : m_Start(game.startFen.empty() ? StandardBoard() : FromFen(game.startFen)), m_BlackUser(blackUser),
          m_RedUser(blackUser == 0 ? 1 : 0) {}

    // A fresh record, begun, taking the start package from user -1 as a new table does.
    void Open(bool normal) {
        ASSERT_TRUE(m_Game._BeginGame(KELMRuler{}));
        StartFields fields;
        fields.turn = static_cast<signed char>(m_RedUser);
        fields.blackUser = m_BlackUser;
        fields.normal = normal ? 1 : 0;
        fields.map = m_Start;
        fields.maxSteps = 400;
        WireStep start(fields.StepBytes());
        ASSERT_EQ(m_Game._CheckStep(-1, start), 0);
        ASSERT_EQ(m_Game._DoStep(-1, start), GSR_CONTINUE);
        ASSERT_EQ(m_Game.m_nTurn, m_RedUser);
        ASSERT_EQ(m_Game.m_bStarted, 1);
    }

    // One ply by the user on turn; every observable of the record checked afterwards.
    void Ply(int ply, const std::string& text, bool givesCheck, Gc_Game_StepResult result = GSR_CONTINUE) {
        SCOPED_TRACE("ply " + std::to_string(ply) + " " + text);
        const int mover = m_Game.m_nTurn;
        ASSERT_EQ(mover, ply % 2 == 1 ? m_RedUser : m_BlackUser) << "red moves on odd plies";
        const KELMStepPackage move = IccsMove(text, m_Game.m_nCurMap);
        ASSERT_NE(move.item, 0) << "no piece on the start point";
        const unsigned char otherStatus = m_Game.m_nJiangStatus[1 - mover];

        WireStep step(MoveBytes(move));
        ASSERT_EQ(m_Game._CheckStep(mover, step), MOVE_LEGAL);
        ASSERT_EQ(m_Game._DoStep(mover, step), result);

        m_History.push_back(move);
        EXPECT_EQ(BoardOf(m_Game.m_nStartMap), m_Start);
        ASSERT_EQ(m_Game.m_Steps, m_History);
        EXPECT_TRUE(harness::BoardIsReplayedHistory(m_Game)) << "the board is not the history replayed";
        EXPECT_EQ(m_Game.m_nJiangStatus[1 - mover], otherStatus);
        if (result == GSR_CONTINUE) {
            EXPECT_EQ(m_Game.m_nTurn, 1 - mover);
            EXPECT_EQ(m_Game.m_nJiangStatus[mover], givesCheck ? JIANG_CHECK : JIANG_NONE);
            EXPECT_EQ(m_Game.m_nWinner, -1);
        } else {
            EXPECT_EQ(m_Game.m_nTurn, mover);
        }
    }

    Gc_Game_StepResult Request(unsigned char kind, unsigned char userByte) {
        WireStep step(RequestBytes(kind, userByte));
        const int user = m_Game.m_nTurn;
        EXPECT_EQ(m_Game._CheckStep(user, step), 0);
        return m_Game._DoStep(user, step);
    }

    KELMGame m_Game;
    Board m_Start;
    std::vector<KELMStepPackage> m_History;
    unsigned char m_BlackUser;
    int m_RedUser;
};

TEST_P(RealGamePlay, EveryPlyIsJudgedAndAppliedAsPlayed) {
    const GameCase& c = GetParam();
    const RealGame& game = RealGames().at(c.id);
    ASSERT_FALSE(game.moves.empty());
    Table table(game, c.blackUser);
    table.Open(game.startFen.empty());
    ASSERT_FALSE(HasFatalFailure());

    for (std::size_t i = 0; i < game.moves.size(); ++i) {
        const int ply = static_cast<int>(i) + 1;
        const bool check = std::find(c.checks.begin(), c.checks.end(), ply) != c.checks.end();
        table.Ply(ply, game.moves[i], check);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(BoardOf(table.m_Game.m_nCurMap), FromFen(game.finalFen));
    EXPECT_EQ(table.m_Game.m_nTurn, table.m_BlackUser) << "black is to move in every final position";

    const int black = table.m_BlackUser;
    const int red = table.m_RedUser;
    switch (c.ending) {
    case harness::kCapture: {
        // Black plays on from the resigned position and leaves its general to red's chariot:
        // general steps aside, chariot checks up the open file, black ignores it, chariot takes.
        const int next = static_cast<int>(game.moves.size()) + 1;
        table.Ply(next, "e9f9", false);
        table.Ply(next + 1, "e4f4", true);
        table.Ply(next + 2, "e3e2", false);
        table.Ply(next + 3, "f4f9", false, GSR_GAMEOVER);
        EXPECT_EQ(table.m_Game.m_nWinner, red);
        EXPECT_EQ(table.m_Game.m_nTurn, red);
        EXPECT_EQ(table.m_Game.m_nJiangStatus[red], JIANG_CHECK) << "a capture leaves the status alone";
        EXPECT_EQ(table.m_Game.m_nCurMap[9][5], kRedChariot);
        break;
    }
    case harness::kDraw:
        ASSERT_EQ(table.Request(REQ_DRAW, static_cast<unsigned char>(black)), GSR_CONTINUE);
        EXPECT_EQ(table.m_Game.m_nTurn, red);
        EXPECT_EQ(table.Request(REQ_DRAW, static_cast<unsigned char>(red)), GSR_GAMEOVER);
        EXPECT_EQ(table.m_Game.m_nWinner, -1);
        EXPECT_EQ(table.m_Game.m_nTurn, red);
        break;
    case harness::kResign:
        EXPECT_EQ(table.Request(REQ_RESIGN, static_cast<unsigned char>(black)), GSR_GAMEOVER);
        EXPECT_EQ(table.m_Game.m_nWinner, red);
        EXPECT_EQ(table.m_Game.m_nTurn, black);
        break;
    default: ADD_FAILURE() << "the real games end in none but these three ways";
    }
    EXPECT_EQ(table.m_Game.m_Steps, table.m_History);
}

INSTANTIATE_TEST_SUITE_P(Games, RealGamePlay, ::testing::ValuesIn(kGameCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
