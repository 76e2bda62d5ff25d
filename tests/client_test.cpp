// The client logic object: following relayed steps, judging without applying, restoring from a
// status package, the active user and the fixed answers.

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "KELMLogic.h"
#include "support/HostFixtures.h"

using namespace KELM;
using namespace fixtures;

namespace {

// Red general (0,4), black general (9,4), a red chariot (5,4) between them; user 0 plays red
// and is on turn.
StartFields ChariotScreen() {
    StartFields record;
    record.map = BoardWith({{0, 4, kRedGeneral}, {9, 4, kBlackGeneral}, {5, 4, kRedChariot}});
    record.turn = 0;
    record.blackUser = 1;
    record.totalTime[0] = record.totalTime[1] = 900;
    record.stepTime[0] = record.stepTime[1] = 25;
    return record;
}

// The standard opening after red's central cannon and black's left horse; user 0 red, on turn.
StartFields TwoMovesPlayed() {
    StartFields record;
    record.moves = {Move(0x02, 2, 7, 2, 4), Move(0x83, 9, 1, 7, 2)};
    record.turn = 0;
    record.blackUser = 1;
    return record;
}

void Restore(KELMClient& client, const StartFields& record) {
    Bytes bytes = record.Payload();
    ASSERT_TRUE(client.RestoreGame(bytes.data(), static_cast<unsigned>(bytes.size()), 0));
}

Gc_Game_StepResult Send(KELMClient& client, int user, const Bytes& step) {
    return client.Step(user, step.data(), static_cast<unsigned>(step.size()));
}

// A host step object of another class: must be refused, never read as a KELMStep.
class ForeignStep : public Gc_Game_Step {
public:
    bool Create(const unsigned char*, unsigned int) override { return true; }
    void Reset() override {}
    int Package(unsigned char*, unsigned int) const override { return 6; }
    bool IsSpecialStep() const override { return false; }
    bool ParseStep(const std::string&) override { return false; }
    std::string ToString() const override { return {}; }
};

// Records every SetActiveUser that reaches the override.
class RecordingClient : public KELMClient {
public:
    std::vector<int> m_Calls;
    bool SetActiveUser(int user) override {
        m_Calls.push_back(user);
        return KELMClient::SetActiveUser(user);
    }
};

}  // namespace

// Catches a client that lets a relayed step through without a turn, or that does not take its
// turn, colours, times and board from the start package.
TEST(ClientStep, FreshClientTakesOnlyAStartPackageSentAsNobody) {
    KELMClient client;
    const KELMGame fresh;
    StartFields record;
    record.turn = 1;
    record.blackUser = 0;
    record.totalTime[0] = 700;
    record.totalTime[1] = 800;
    record.stepTime[0] = 15;
    record.stepTime[1] = 16;
    const Bytes start = record.StepBytes();

    EXPECT_EQ(Send(client, 0, start), GSR_INVALID);
    EXPECT_EQ(Send(client, 1, start), GSR_INVALID);
    // A turn of -1 matches user -1, but settings and moves carry per-user data.
    EXPECT_EQ(Send(client, -1, SettingBytes(0, 1200, 30)), GSR_INVALID);
    EXPECT_EQ(Send(client, -1, MoveBytes(0x02, 2, 7, 2, 4)), GSR_INVALID);
    EXPECT_TRUE(SameGame(fresh, client.m_Game));

    ASSERT_EQ(Send(client, -1, start), GSR_CONTINUE);
    EXPECT_EQ(client.m_Game.m_nTurn, 1);
    EXPECT_EQ(client.m_Game.m_bStarted, 1);
    EXPECT_EQ(client.m_Game.m_nBlackUser, 0);
    EXPECT_EQ(client.m_Game.m_nTotalTime[0], 700);
    EXPECT_EQ(client.m_Game.m_nTotalTime[1], 800);
    EXPECT_EQ(client.m_Game.m_nStepTime[0], 15);
    EXPECT_EQ(client.m_Game.m_nStepTime[1], 16);
    EXPECT_EQ(client.m_Game.m_nMaxSteps, 300);
    EXPECT_EQ(BoardOf(client.m_Game.m_nCurMap), StandardBoard());
    EXPECT_EQ(BoardOf(client.m_Game.m_nStartMap), StandardBoard());
    EXPECT_TRUE(client.m_Game.m_Steps.empty());

    // In play a second start package is refused.
    const KELMGame started = client.m_Game;
    EXPECT_EQ(Send(client, 1, start), GSR_INVALID);
    EXPECT_TRUE(SameGame(started, client.m_Game));
}

// Catches a Step that applies a step whose bytes KELMStep::Create refuses, or reads past them.
TEST(ClientStep, BytesThatDoNotFormAStepAreRefused) {
    KELMClient client;
    ASSERT_NO_FATAL_FAILURE(Restore(client, ChariotScreen()));
    const KELMGame before = client.m_Game;

    StartFields oneMove = ChariotScreen();
    oneMove.moves = {Move(0x04, 5, 4, 6, 4)};
    Bytes startOneShort = oneMove.StepBytes();
    startOneShort.pop_back();
    const Bytes legalMove = MoveBytes(0x04, 5, 4, 6, 4);

    struct Case {
        const char* name;
        Bytes bytes;
        unsigned len;
    };
    const std::vector<Case> cases = {
        {"legal move cut to 5 bytes", legalMove, 5},
        {"settings cut to 9 bytes", SettingBytes(0, 1200, 30), 9},
        {"request cut to 2 bytes", RequestBytes(REQ_LOSE, 0), 2},
        {"start step of 125 bytes", ChariotScreen().StepBytes(), 125},
        {"start step one byte short of its move", startOneShort, static_cast<unsigned>(startOneShort.size())},
        {"no bytes", legalMove, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(client.Step(0, c.bytes.data(), c.len), GSR_INVALID);
        EXPECT_TRUE(SameGame(before, client.m_Game));
    }
    EXPECT_EQ(client.Step(0, nullptr, 6), GSR_INVALID);
    EXPECT_TRUE(SameGame(before, client.m_Game));
}

// Catches a client that ignores the turn, or does not pass on the end of the game.
TEST(ClientStep, AppliesTheStepsOfTheUserOnTurnUpToTheCaptureOfAGeneral) {
    KELMClient client;
    ASSERT_NO_FATAL_FAILURE(Restore(client, ChariotScreen()));
    const KELMGame before = client.m_Game;

    EXPECT_EQ(Send(client, 1, MoveBytes(0x87, 9, 4, 8, 4)), GSR_INVALID);
    EXPECT_TRUE(SameGame(before, client.m_Game));

    ASSERT_EQ(Send(client, 0, MoveBytes(0x04, 5, 4, 6, 4)), GSR_CONTINUE);
    EXPECT_EQ(client.m_Game.m_nTurn, 1);
    EXPECT_EQ(client.m_Game.m_nCurMap[6][4], 0x04);
    EXPECT_EQ(client.m_Game.m_nCurMap[5][4], 0);
    ASSERT_EQ(Send(client, 1, MoveBytes(0x87, 9, 4, 8, 4)), GSR_CONTINUE);
    EXPECT_EQ(client.m_Game.m_nTurn, 0);

    EXPECT_EQ(Send(client, 0, MoveBytes(0x04, 6, 4, 8, 4)), GSR_GAMEOVER);
    EXPECT_EQ(client.m_Game.m_nWinner, 0);
    EXPECT_EQ(client.m_Game.m_nTurn, 0);
    EXPECT_EQ(client.m_Game.m_Steps.size(), 3u);
}

// Catches a CheckStep that hides the move verdict behind a plain refusal, or that changes the game.
TEST(ClientCheckStep, GivesTheVerdictOfTheGameAndChangesNothing) {
    KELMClient client;
    ASSERT_NO_FATAL_FAILURE(Restore(client, ChariotScreen()));
    const KELMGame before = client.m_Game;

    struct Case {
        const char* name;
        int user;
        Bytes bytes;
        int expected;
    };
    const std::vector<Case> cases = {
        {"legal move along the file", 0, MoveBytes(0x04, 5, 4, 6, 4), MOVE_LEGAL},
        {"screen leaves the file between the generals", 0, MoveBytes(0x04, 5, 4, 5, 0), MOVE_GENERALS_FACING},
        {"chariot moving diagonally", 0, MoveBytes(0x04, 5, 4, 6, 5), MOVE_ILLEGAL},
        {"move of the user not on turn", 1, MoveBytes(0x87, 9, 4, 8, 4), -1},
        {"declared loss needs no moves", 0, RequestBytes(REQ_LOSE, 0), 0},
        {"draw offer before 20 moves", 0, RequestBytes(REQ_DRAW, 0), -1},
        {"start package in play", 0, ChariotScreen().StepBytes(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KELMStep step;
        ASSERT_TRUE(step.Create(c.bytes.data(), static_cast<unsigned>(c.bytes.size())));
        EXPECT_EQ(client.CheckStep(c.user, step), c.expected);
        EXPECT_EQ(client.CheckStep(c.user, step), c.expected);
        EXPECT_TRUE(SameGame(before, client.m_Game));
    }

    const ForeignStep foreign;
    EXPECT_EQ(client.CheckStep(0, foreign), -1);
    EXPECT_TRUE(SameGame(before, client.m_Game));
}

// Catches a BeginGame that does not hand the ruler to the game, resets the turn, or reads a foreign
// ruler as a KELMRuler.
TEST(ClientBeginGame, BeginsFromAKELMRulerAndRefusesAnyOther) {
    KELMClient client;
    StartFields record = TwoMovesPlayed();
    record.turn = 1;
    ASSERT_NO_FATAL_FAILURE(Restore(client, record));
    client.SetActiveUser(1);

    const ForeignRuler foreign;
    const KELMGame before = client.m_Game;
    EXPECT_FALSE(client.BeginGame(foreign));
    EXPECT_TRUE(SameGame(before, client.m_Game));
    EXPECT_EQ(client.GetActiveUser(), 1);

    KELMRuler ruler;
    ruler.m_nMode = 258;
    ruler.m_nReserved = 77;
    const Gc_Game_User user = MakeUser("alice", 5, 1000);
    ruler.SetUserInfos(1, &user);
    ASSERT_TRUE(client.BeginGame(ruler));
    EXPECT_EQ(client.m_Game.m_nMode, 2);
    EXPECT_EQ(client.m_Game.m_bStarted, 0);
    EXPECT_TRUE(client.m_Game.m_Steps.empty());
    EXPECT_EQ(client.m_Game.m_nMaxSteps, INT_MAX);
    EXPECT_EQ(client.m_Game.m_nTurn, 1);
    EXPECT_EQ(client.m_Game.m_Ruler.m_nReserved, 77);
    EXPECT_TRUE(SameUsers(client.m_Game.m_Ruler.m_Users, ruler.m_Users));
    EXPECT_EQ(client.GetActiveUser(), -1);
}

// Catches an active user that survives a new game, and an EndGame that bypasses (or a BeginGame
// that goes through) the virtual SetActiveUser of a derived class.
TEST(ClientActiveUser, LastsUntilTheNextBeginGameOrEndGame) {
    RecordingClient client;
    EXPECT_EQ(client.GetActiveUser(), -1);
    EXPECT_TRUE(client.SetActiveUser(7));  // nothing in the module reads it, so no range applies
    EXPECT_EQ(client.GetActiveUser(), 7);

    client.m_Calls.clear();
    KELMRuler ruler;
    ASSERT_TRUE(client.BeginGame(ruler));
    EXPECT_EQ(client.GetActiveUser(), -1);
    EXPECT_TRUE(client.m_Calls.empty());

    client.SetActiveUser(0);
    client.m_Calls.clear();
    client.EndGame();
    EXPECT_EQ(client.GetActiveUser(), -1);
    EXPECT_EQ(client.m_Calls, std::vector<int>{-1});
}

// Catches an EndGame that leaves the history or the allowances of the game behind.
TEST(ClientEndGame, ClearsTheGameAndKeepsTheTurn) {
    KELMClient client;
    StartFields record = TwoMovesPlayed();
    record.requestLeft[0][0] = 1;
    ASSERT_NO_FATAL_FAILURE(Restore(client, record));
    client.EndGame();
    EXPECT_EQ(client.m_Game.m_bStarted, 0);
    EXPECT_TRUE(client.m_Game.m_Steps.empty());
    EXPECT_EQ(client.m_Game.m_nRequestLeft[0][0], 3);
    EXPECT_EQ(client.m_Game.m_nTotalTime[0], 0);
    EXPECT_EQ(client.m_Game.m_nCurMap[0][4], 0);
    EXPECT_EQ(client.m_Game.m_nTurn, 0);
    EXPECT_EQ(client.m_Game.m_nMaxSteps, 300);
}

// Catches a SetGameStatus or Retract that acts on what it is given.
TEST(ClientFixedAnswers, SetGameStatusAndRetractAnswerTrueAndChangeNothing) {
    KELMClient client;
    ASSERT_NO_FATAL_FAILURE(Restore(client, TwoMovesPlayed()));
    const KELMGame before = client.m_Game;
    Bytes other = ChariotScreen().Payload();

    EXPECT_TRUE(client.SetGameStatus(nullptr, 0));
    EXPECT_TRUE(client.SetGameStatus(other.data(), static_cast<unsigned>(other.size())));
    EXPECT_TRUE(client.Retract(0));
    EXPECT_TRUE(client.Retract(2));
    EXPECT_TRUE(client.Retract(UINT_MAX));
    EXPECT_TRUE(SameGame(before, client.m_Game));
}

// Catches a length test that is short by one, or whose 125 + 5n wraps around so that a huge count
// passes and the load reads far past the record.
TEST(ClientRestoreGame, RefusesARecordShorterThanItsMoves) {
    struct Case {
        const char* name;
        unsigned len;
        std::int32_t count;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"124 bytes", 124, 0, false},
        {"125 bytes, no moves", 125, 0, true},
        {"129 bytes, one move", 129, 1, false},
        {"130 bytes, one move", 130, 1, true},
        {"134 bytes, two moves", 134, 2, false},
        {"135 bytes, two moves", 135, 2, true},
        {"count whose 125 + 5n wraps to 124", 130, 858993459, false},
        {"count whose 125 + 5n wraps to 129", 130, 858993460, false},
        {"largest count of a start step", 200, 429496704, false},
        {"largest int count", 200, INT_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KELMClient client;
        ASSERT_NO_FATAL_FAILURE(Restore(client, ChariotScreen()));
        const KELMGame before = client.m_Game;

        StartFields record = TwoMovesPlayed();
        record.moves.resize(c.count >= 0 && c.count < 2 ? static_cast<std::size_t>(c.count) : 2);
        Bytes bytes = record.Payload();
        WriteLe32(&bytes[121], c.count);
        if (bytes.size() < c.len)
            bytes.resize(c.len, 0);
        const Bytes original = bytes;

        EXPECT_EQ(client.RestoreGame(bytes.data(), c.len, 0), c.expected);
        EXPECT_EQ(bytes, original);
        if (!c.expected) {
            EXPECT_TRUE(SameGame(before, client.m_Game));
            continue;
        }
        ASSERT_EQ(client.m_Game.m_Steps.size(), static_cast<std::size_t>(c.count));
        Board board = StandardBoard();
        for (std::size_t i = 0; i < client.m_Game.m_Steps.size(); ++i) {
            const KELMStepPackage& m = record.moves[i];
            EXPECT_EQ(client.m_Game.m_Steps[i], m);
            ApplyRaw(board, m);
        }
        EXPECT_EQ(BoardOf(client.m_Game.m_nCurMap), board);
        EXPECT_EQ(BoardOf(client.m_Game.m_nStartMap), StandardBoard());
        EXPECT_EQ(client.m_Game.m_nTurn, 0);
    }
}

// Catches a restore (or a start package) that loads a record whose move lies off the board or
// whose pending request a later answer would index out of m_nRequestLeft with.
TEST(ClientRestoreGame, RefusesRecordsTheStartHandlingRefuses) {
    struct Case {
        const char* name;
        void (*change)(StartFields&);
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"move from row 10", [](StartFields& r) { r.moves[0].from.row = 10; }, false},
        {"move to column 9", [](StartFields& r) { r.moves[1].to.col = 9; }, false},
        {"move from row -1", [](StartFields& r) { r.moves[1].from.row = -1; }, false},
        {"move to column -128", [](StartFields& r) { r.moves[0].to.col = -128; }, false},
        {"requester 2", [](StartFields& r) { r.requester = 2; }, false},
        {"requester -2", [](StartFields& r) { r.requester = -2; }, false},
        {"requester 127", [](StartFields& r) { r.requester = 127; }, false},
        {"pending request of kind 0",
         [](StartFields& r) {
             r.requester = 0;
             r.request = 0;
         },
         false},
        {"pending resignation",
         [](StartFields& r) {
             r.requester = 1;
             r.request = REQ_RESIGN;
         },
         false},
        {"pending request of kind 200",
         [](StartFields& r) {
             r.requester = 0;
             r.request = 200;
         },
         false},
        {"nothing pending", [](StartFields&) {}, true},
        {"game ended by a resignation", [](StartFields& r) { r.request = REQ_RESIGN; }, true},
        {"take-back pending from user 0",
         [](StartFields& r) {
             r.requester = 0;
             r.request = REQ_REGRET;
             r.turn = 1;
         },
         true},
        {"draw offer pending from user 1",
         [](StartFields& r) {
             r.requester = 1;
             r.request = REQ_DRAW;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartFields record = TwoMovesPlayed();
        c.change(record);
        Bytes bytes = record.Payload();

        KELMClient restored;
        ASSERT_NO_FATAL_FAILURE(Restore(restored, ChariotScreen()));
        const KELMGame before = restored.m_Game;
        EXPECT_EQ(restored.RestoreGame(bytes.data(), static_cast<unsigned>(bytes.size()), 0), c.accepted);

        // The same record as a start package must meet the same judgement.
        KELMClient fresh;
        const KELMGame freshBefore = fresh.m_Game;
        EXPECT_EQ(Send(fresh, -1, record.StepBytes()), c.accepted ? GSR_CONTINUE : GSR_INVALID);

        if (!c.accepted) {
            EXPECT_TRUE(SameGame(before, restored.m_Game));
            EXPECT_TRUE(SameGame(freshBefore, fresh.m_Game));
            continue;
        }
        EXPECT_EQ(restored.m_Game.m_nRequester, record.requester);
        EXPECT_EQ(restored.m_Game.m_nRequest, record.request);
        EXPECT_EQ(restored.m_Game.m_Steps.size(), 2u);
        EXPECT_TRUE(SameGame(fresh.m_Game, restored.m_Game));
    }
}

// Catches a copy that shares the history or drops the active user.
TEST(ClientCopy, CopiesAreIndependentGames) {
    KELMClient original;
    ASSERT_NO_FATAL_FAILURE(Restore(original, ChariotScreen()));
    original.SetActiveUser(1);

    KELMClient copy(original);
    EXPECT_TRUE(SameGame(original.m_Game, copy.m_Game));
    EXPECT_EQ(copy.GetActiveUser(), 1);
    ASSERT_EQ(Send(copy, 0, MoveBytes(0x04, 5, 4, 6, 4)), GSR_CONTINUE);
    EXPECT_TRUE(original.m_Game.m_Steps.empty());
    EXPECT_EQ(original.m_Game.m_nCurMap[5][4], 0x04);

    KELMClient assigned;
    assigned = copy;
    EXPECT_TRUE(SameGame(copy.m_Game, assigned.m_Game));
    EXPECT_EQ(assigned.GetActiveUser(), 1);
}
