// A status or start package is judged whole before it is loaded: what no game of this module
// could have produced is refused and changes nothing, and everything a server produces through
// its steps loads into a game equal to the server's, check status included.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KELMLogic.h"
#include "support/HostFixtures.h"

namespace {

using namespace KELM;
using namespace fixtures;

const KELMStepPackage kCannonCentre = Move(kRedCannon, 2, 7, 2, 4);
const KELMStepPackage kHorseOut = Move(kBlackHorse, 9, 7, 7, 6);
const KELMStepPackage kCannonTakesPawn = Move(kRedCannon, 2, 4, 6, 4);

// A game in play on the standard opening with three moves made: every case below changes one
// thing of it.
StartFields MidGame() {
    StartFields f;
    f.turn = 1;
    f.moves = {kCannonCentre, kHorseOut, kCannonTakesPawn};
    return f;
}

// Only the general pair and one red chariot between them on the middle file.
Board ScreenedGenerals() {
    return WithGenerals(4, 4, {{4, 4, kRedChariot}, {9, 0, kBlackChariot}});
}

// Horses out and back on the standard board, red first: a legal history of any length.
std::vector<KELMStepPackage> HorseShuffles(std::size_t count) {
    const KELMStepPackage cycle[4] = {Move(kRedHorse, 0, 1, 2, 2), Move(kBlackHorse, 9, 1, 7, 2),
                                      Move(kRedHorse, 2, 2, 0, 1), Move(kBlackHorse, 7, 2, 9, 1)};
    std::vector<KELMStepPackage> moves;
    for (std::size_t i = 0; i < count; ++i)
        moves.push_back(cycle[i % 4]);
    return moves;
}

struct Refusal {
    const char* name;
    const char* fault;  // what loading it let happen
    std::function<void(StartFields&)> change;
};

const Refusal kRefusals[] = {
    {"TurnSeven", "a turn that no user has", [](StartFields& f) { f.turn = 7; }},
    {"TurnMinusTwo", "a turn that no user has", [](StartFields& f) { f.turn = -2; }},
    {"StartedSeven", "a phase that is neither settings nor play", [](StartFields& f) { f.started = 7; }},
    {"Mode200InPlay", "a game in play with a mode no start knows", [](StartFields& f) { f.mode = 200; }},
    {"Mode4InPlay", "a game in play with a mode no start knows", [](StartFields& f) { f.mode = 4; }},
    {"BlackUserFive", "both users moving both colours", [](StartFields& f) { f.blackUser = 5; }},
    {"BlackUser255", "both users moving both colours", [](StartFields& f) { f.blackUser = 255; }},
    {"TakeBackWithoutRequester", "a take-back nobody asked for, answered into a negative index",
     [](StartFields& f) { f.request = REQ_REGRET; }},
    {"DrawWithoutRequester", "a draw offer nobody made", [](StartFields& f) { f.request = REQ_DRAW; }},
    {"RequesterWithoutRequest", "a requester with nothing pending", [](StartFields& f) { f.requester = 0; }},
    {"RequesterOfAResignation", "a resignation pending as if it could be answered",
     [](StartFields& f) {
         f.request = REQ_RESIGN;
         f.requester = 1;
     }},
    {"RequesterFive", "a requester that is no user", [](StartFields& f) { f.requester = 5; }},
    {"HorseFiveRowsUp", "a move the geometry refuses",
     [](StartFields& f) { f.moves = {Move(kRedHorse, 0, 1, 5, 2)}; }},
    {"UnknownPieceCode", "a piece code of no kind",
     [](StartFields& f) {
         f.map.at(2, 7) = 0x55;
         f.moves = {Move(0x55, 2, 7, 2, 4)};
     }},
    {"PieceNotOnItsStartPoint", "a move of a piece that is not there",
     [](StartFields& f) { f.moves = {Move(kRedCannon, 2, 6, 2, 4)}; }},
    {"ChariotTakesItsOwnPawn", "a capture of one's own piece",
     [](StartFields& f) {
         f.map.at(1, 0) = 0;
         f.map.at(2, 0) = 0;
         f.moves = {Move(kRedChariot, 0, 0, 3, 0)};
     }},
    {"CannonTakesWithoutScreen", "a capture the board test refuses",
     [](StartFields& f) {
         f.moves = {kCannonCentre, kHorseOut, Move(kRedCannon, 2, 4, 3, 4)};
     }},
    {"GeneralsLeftFacing", "a move that leaves the generals facing",
     [](StartFields& f) {
         f.map = ScreenedGenerals();
         f.moves = {Move(kRedChariot, 4, 4, 4, 0)};
     }},
    {"IllegalOnlyAfterTheMovesBefore", "a move judged on the start board instead of the board before it",
     [](StartFields& f) {
         f.moves = {kCannonCentre, kHorseOut, Move(kRedCannon, 2, 1, 2, 4)};
     }},
    {"MovesInTheSettingsPhase", "a history in a game that never began",
     [](StartFields& f) {
         f.started = 0;
         f.moves = {kCannonCentre, kHorseOut};
     }},
    {"OffTheBoard", "a move that writes outside the board",
     [](StartFields& f) { f.moves = {Move(kRedCannon, 2, 7, 2, 9)}; }},
    {"HistoryOf1025Moves",
     "a history longer than any server writes, loaded in time and memory without a bound",
     [](StartFields& f) { f.moves = HorseShuffles(1025); }},
};

class PackageRefused : public ::testing::TestWithParam<Refusal> {};

// Refused by RestoreGame and as a start step, the client unchanged in every field.
TEST_P(PackageRefused, ByRestoreAndAsAStartStepLeavingTheGameAsItWas) {
    const Refusal& c = GetParam();
    StartFields fields = MidGame();
    c.change(fields);
    Bytes payload = fields.Payload();
    Bytes step = fields.StepBytes();

    KELMClient playing;
    const Bytes good = MidGame().Payload();
    Bytes goodCopy = good;
    ASSERT_TRUE(playing.RestoreGame(goodCopy.data(), static_cast<unsigned>(goodCopy.size()), 0));
    playing.m_Game.m_nWinner = 1;
    const KELMGame before = playing.m_Game;
    EXPECT_FALSE(playing.RestoreGame(payload.data(), static_cast<unsigned>(payload.size()), 0)) << c.fault;
    EXPECT_TRUE(SameGame(before, playing.m_Game)) << c.fault;

    KELMClient fresh;  // turn -1: the only step it takes is a start package as user -1
    const KELMGame untouched = fresh.m_Game;
    WireStep wire(step);
    EXPECT_NE(fresh.CheckStep(-1, wire), 0) << c.fault;
    EXPECT_EQ(fresh.Step(-1, step.data(), static_cast<unsigned>(step.size())), GSR_INVALID) << c.fault;
    EXPECT_TRUE(SameGame(untouched, fresh.m_Game)) << c.fault;
}

INSTANTIATE_TEST_SUITE_P(Faults, PackageRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

struct Accepted {
    const char* name;
    std::function<void(StartFields&)> change;
};

// What a server writes in play and before it, however odd it looks, still loads.
const Accepted kAccepted[] = {
    {"MidGame", [](StartFields&) {}},
    {"SettingsUnderRulerMode200",
     [](StartFields& f) {
         f.started = 0;
         f.mode = 200;
         f.moves.clear();
     }},
    {"EndedByResignation", [](StartFields& f) { f.request = REQ_RESIGN; }},
    {"EndedByADeclaredLoss", [](StartFields& f) { f.request = REQ_LOSE; }},
    {"TakeBackPending",
     [](StartFields& f) {
         f.request = REQ_REGRET;
         f.requester = 0;
     }},
    {"BlackMovedFirst",
     [](StartFields& f) {
         f.turn = 0;
         f.moves = {kHorseOut, kCannonCentre};
     }},
    // A draw offer answered by a move, then the requester moving again: red three in a row.
    {"OneColourThreeTimesInARow",
     [](StartFields& f) {
         f.request = REQ_DRAW;
         f.requester = 1;
         f.moves = {kCannonCentre, kHorseOut, kCannonTakesPawn, Move(kRedCannon, 2, 1, 2, 2),
                    Move(kRedHorse, 0, 1, 2, 0)};
     }},
    {"MovesAfterAGeneralWasTaken",
     [](StartFields& f) {
         f.map = WithGenerals(4, 3, {{5, 3, kRedChariot}, {6, 8, kBlackPawn}});
         f.moves = {Move(kBlackPawn, 6, 8, 5, 8), Move(kRedChariot, 5, 3, 9, 3),
                    Move(kRedChariot, 9, 3, 8, 3)};
     }},
    {"TurnNobodys", [](StartFields& f) { f.turn = -1; }},
    // Servers once played on past the move limit; the longest history a package may hold.
    {"HistoryOf1024Moves", [](StartFields& f) { f.moves = HorseShuffles(1024); }},
};

class PackageAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(PackageAccepted, LoadsWithEveryFieldAndNoWinner) {
    StartFields fields = MidGame();
    GetParam().change(fields);
    Bytes payload = fields.Payload();
    KELMClient client;
    client.m_Game.m_nWinner = 0;
    ASSERT_TRUE(client.RestoreGame(payload.data(), static_cast<unsigned>(payload.size()), 0));
    KELMGame expected;
    LoadInto(expected, fields);
    // The statuses are the replay's; the rest is the package's.
    std::memcpy(expected.m_nJiangStatus, client.m_Game.m_nJiangStatus, 2);
    EXPECT_TRUE(SameGame(expected, client.m_Game));
    EXPECT_EQ(client.m_Game.m_nWinner, -1) << "the previous game's winner outlived a restore";
}

INSTANTIATE_TEST_SUITE_P(ServerShapes, PackageAccepted, ::testing::ValuesIn(kAccepted),
                         [](const auto& info) { return std::string(info.param.name); });

// A package holding a pending take-back whose requester has none left: refusing it used to wrap
// the allowance from 0 to 255.
TEST(RefusedAnswer, AllowanceNeverGoesBelowZero) {
    for (const unsigned char kind : {REQ_REGRET, REQ_DRAW}) {
        StartFields fields = MidGame();
        fields.request = kind;
        fields.requester = 0;
        fields.requestLeft[0][kind - 1] = 0;
        Bytes payload = fields.Payload();
        KELMClient client;
        ASSERT_TRUE(client.RestoreGame(payload.data(), static_cast<unsigned>(payload.size()), 0));
        const Bytes refuse = RequestBytes(kind, 0xFF);
        ASSERT_EQ(client.Step(1, refuse.data(), 3), GSR_CONTINUE);
        EXPECT_EQ(client.m_Game.m_nRequestLeft[0][kind - 1], 0) << "kind " << int{kind};
    }
}

// ---- packages the server produces -------------------------------------------------------------

// A host table: a server, two clients following the relayed steps, and after every step a late
// joiner restored from the status package, which must equal the server in every field but its
// own winner (-1) and ruler.
class ServerTable {
public:
    ServerTable() {
        m_Users[0] = MakeUser("east", 1, 1000);
        m_Users[1] = MakeUser("west", 2, 1000);
        m_Server.SetUserInfos(2, m_Users);
    }

    KELMServer& Server() { return m_Server; }
    const KELMGame& Game() const { return m_Server.m_Game; }
    int Turn() const { return Game().m_nTurn; }

    void Begin(int rulerMode) {
        KELMRuler ruler;
        ruler.m_nMode = rulerMode;
        ASSERT_TRUE(m_Server.BeginGame(ruler, 0));
        for (KELMClient& c : m_Clients) {
            ASSERT_TRUE(c.BeginGame(ruler));
            Bytes status = Status();
            ASSERT_TRUE(c.RestoreGame(status.data(), static_cast<unsigned>(status.size()), 0));
        }
        ExpectJoinerEqual();
    }

    // Settings agreed in `mode`: the server's start package is relayed and every client takes it.
    void Agree(unsigned char mode) {
        const Bytes proposal = SettingBytes(mode, 1200, 30);
        while (!Game().m_bStarted)
            ASSERT_EQ(Send(Turn(), proposal), GSR_CONTINUE);
    }

    Gc_Game_StepResult Send(int user, const Bytes& step) {
        const Gc_Game_StepResult result =
            m_Server.Step(user, step.data(), static_cast<unsigned>(step.size()));
        if (result != GSR_INVALID) {
            Bytes relay(static_cast<std::size_t>(m_Server.GetLastStep(0, nullptr, 0, 0, 0)));
            m_Server.GetLastStep(0, relay.data(), static_cast<int>(relay.size()), 0, 0);
            const bool start = relay[0] == STEP_START;
            for (KELMClient& c : m_Clients) {
                EXPECT_EQ(c.Step(start ? c.m_Game.m_nTurn : user, relay.data(),
                                 static_cast<unsigned>(relay.size())),
                          result)
                    << (start ? "a client refused the server's start package"
                              : "a client refused a relayed step");
                EXPECT_TRUE(SameGame(Game(), c.m_Game));
            }
        }
        ExpectJoinerEqual();
        return result;
    }

    Gc_Game_StepResult Play(const KELMStepPackage& m) { return Send(Turn(), MoveBytes(m)); }
    Gc_Game_StepResult Play(const char* iccs) { return Play(IccsMove(iccs, Game().m_nCurMap)); }
    Gc_Game_StepResult Ask(unsigned char kind) {
        return Send(Turn(), RequestBytes(kind, static_cast<unsigned char>(Turn())));
    }
    Gc_Game_StepResult Answer(bool accept) {
        return Send(Turn(),
                    RequestBytes(Game().m_nRequest, accept ? static_cast<unsigned char>(Turn()) : 0xFF));
    }

    // A step after the end, which servers once relayed and now refuse: the clients follow it as
    // they follow any relayed step, so their game is what such a server held. Its result is the
    // clients' (both alike).
    Gc_Game_StepResult RelayAfterTheEnd(const Bytes& step) {
        EXPECT_EQ(m_Server.Step(Turn(), step.data(), static_cast<unsigned>(step.size())), GSR_INVALID)
            << "a server took a step after the end";
        const int user = m_Clients[0].m_Game.m_nTurn;
        const Gc_Game_StepResult result =
            m_Clients[0].Step(user, step.data(), static_cast<unsigned>(step.size()));
        EXPECT_EQ(m_Clients[1].Step(user, step.data(), static_cast<unsigned>(step.size())), result);
        return result;
    }
    const KELMGame& Follower() const { return m_Clients[0].m_Game; }

    // The status package a server holding the clients' game writes, restored by a late joiner.
    KELMGame FollowerJoined() {
        KELMServer writer;
        writer.m_Game = m_Clients[0].m_Game;
        Bytes status(static_cast<std::size_t>(writer.GetGameStatus(0, nullptr, 0, true, 0, 0)));
        writer.GetGameStatus(0, status.data(), static_cast<unsigned>(status.size()), true, 0, 0);
        KELMClient joiner;
        EXPECT_TRUE(joiner.RestoreGame(status.data(), static_cast<unsigned>(status.size()), 0))
            << "a package of a game played on after its end was refused";
        return joiner.m_Game;
    }

    Bytes Status() {
        Bytes status(static_cast<std::size_t>(m_Server.GetGameStatus(0, nullptr, 0, true, 0, 0)));
        m_Server.GetGameStatus(0, status.data(), static_cast<unsigned>(status.size()), true, 0, 0);
        return status;
    }

    void ExpectJoinerEqual() {
        Bytes status = Status();
        KELMClient joiner;
        ASSERT_TRUE(joiner.RestoreGame(status.data(), static_cast<unsigned>(status.size()), 0))
            << "a status package of the server was refused after " << Game().m_Steps.size() << " moves";
        KELMGame expected = Game();
        expected.m_nWinner = -1;
        expected.m_Ruler = joiner.m_Game.m_Ruler;
        EXPECT_TRUE(SameGame(expected, joiner.m_Game)) << "after " << Game().m_Steps.size() << " moves";
    }

private:
    Gc_Game_User m_Users[2];
    KELMServer m_Server;
    KELMClient m_Clients[2];
};

// The settings phase loads under any ruler mode, before and after a counter-proposal.
TEST(ServerPackages, SettingsPhaseUnderAnyRulerMode) {
    for (const int mode : {0, 1, 3, 4, 200, 255, 258}) {
        ServerTable t;
        t.Begin(mode);
        EXPECT_EQ(t.Send(t.Turn(), SettingBytes(2, 600, 20)), GSR_CONTINUE) << mode;
        t.Agree(2);
    }
}

// A small layout, red to move: red's chariot can check black's general up the middle file.
class LayoutTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_Dir.Ready());
        LayoutRecord record;
        record.board[0][3] = kRedGeneral;
        record.board[9][4] = kBlackGeneral;
        record.board[5][0] = kRedChariot;
        record.board[6][8] = kBlackPawn;
        m_Dir.Write("map.kelm", LayoutFile(1, {record}));
        m_Table.Begin(1);
        m_Table.Agree(1);
        ASSERT_EQ(m_Table.Game().m_bNormal, 0);
        m_Red = m_Table.Game().m_nBlackUser == 0 ? 1 : 0;
    }

    // The check status of each user as a late joiner restores it.
    const KELMGame Joined() {
        Bytes status = m_Table.Status();
        KELMClient joiner;
        EXPECT_TRUE(joiner.RestoreGame(status.data(), static_cast<unsigned>(status.size()), 0));
        return joiner.m_Game;
    }

    FakeClock m_Clock{5000};
    LayoutValuesGuard m_Values;
    ScratchWorkDir m_Dir;
    ServerTable m_Table;
    int m_Red = 0;
};

// Red checks; black moves, red asks for a take-back and black moves again instead of answering.
// The last two moves are black's, and a replay of only those lost red's check for a late joiner.
TEST_F(LayoutTable, CheckSurvivesTheOpponentMovingTwiceInARow) {
    ServerTable& t = m_Table;
    ASSERT_NE(t.Play(Move(kRedChariot, 5, 0, 5, 4)), GSR_INVALID);
    ASSERT_EQ(t.Game().m_nJiangStatus[m_Red], JIANG_CHECK);
    ASSERT_NE(t.Play(Move(kBlackPawn, 6, 8, 5, 8)), GSR_INVALID);
    ASSERT_EQ(t.Ask(REQ_REGRET), GSR_CONTINUE);
    ASSERT_NE(t.Play(Move(kBlackPawn, 5, 8, 4, 8)), GSR_INVALID);
    EXPECT_EQ(Joined().m_nJiangStatus[m_Red], JIANG_CHECK);
}

// Red checks, black moves, and a take-back of both leaves no move: the check went with them. The
// server kept it while a late joiner had none.
TEST_F(LayoutTable, TakeBackToNoMovesLeavesNoCheck) {
    ServerTable& t = m_Table;
    ASSERT_NE(t.Play(Move(kRedChariot, 5, 0, 5, 4)), GSR_INVALID);
    ASSERT_NE(t.Play(Move(kBlackPawn, 6, 8, 5, 8)), GSR_INVALID);
    ASSERT_EQ(t.Ask(REQ_REGRET), GSR_CONTINUE);
    ASSERT_EQ(t.Answer(true), GSR_CONTINUE);
    ASSERT_TRUE(t.Game().m_Steps.empty());
    EXPECT_EQ(t.Game().m_nJiangStatus[m_Red], JIANG_NONE);
}

// A general taken, a move relayed after the end, and take-backs, as servers once relayed them:
// the history then opens with two red moves, and its package must still load (an opening run of
// one colour is no fault).
TEST_F(LayoutTable, TakeBacksPastTheEndLeaveTwoRedMovesFirst) {
    ServerTable& t = m_Table;
    ASSERT_NE(t.Play(Move(kRedChariot, 5, 0, 5, 4)), GSR_INVALID);
    ASSERT_NE(t.Play(Move(kBlackPawn, 6, 8, 5, 8)), GSR_INVALID);
    ASSERT_EQ(t.Play(Move(kRedChariot, 5, 4, 9, 4)), GSR_GAMEOVER);
    ASSERT_NE(t.RelayAfterTheEnd(MoveBytes(kRedChariot, 9, 4, 8, 4)), GSR_INVALID);
    ASSERT_NE(t.RelayAfterTheEnd(MoveBytes(kBlackPawn, 5, 8, 4, 8)), GSR_INVALID);
    for (int i = 0; i < 2; ++i) {
        const int asker = t.Follower().m_nTurn;
        ASSERT_EQ(t.RelayAfterTheEnd(RequestBytes(REQ_REGRET, static_cast<unsigned char>(asker))),
                  GSR_CONTINUE);
        ASSERT_EQ(t.RelayAfterTheEnd(RequestBytes(REQ_REGRET, static_cast<unsigned char>(1 - asker))),
                  GSR_CONTINUE);
    }
    ASSERT_EQ(t.Follower().m_nTurn, m_Red);
    ASSERT_NE(t.RelayAfterTheEnd(MoveBytes(kRedChariot, 5, 4, 5, 3)), GSR_INVALID);
    ASSERT_EQ(t.Follower().m_Steps.size(), 2u);
    EXPECT_FALSE(IsBlack(t.Follower().m_Steps[0].item) || IsBlack(t.Follower().m_Steps[1].item));
    const KELMGame joined = t.FollowerJoined();
    EXPECT_EQ(joined.m_Steps.size(), 2u);
    EXPECT_EQ(std::memcmp(joined.m_nCurMap, t.Follower().m_nCurMap, sizeof joined.m_nCurMap), 0);
}

// A take-back asked by black, answered by red with a move, then refused by black itself: red
// moves three times in a row, the third a check.
TEST_F(LayoutTable, OneUserMovesThreeTimesInARow) {
    ServerTable& t = m_Table;
    ASSERT_NE(t.Play(Move(kRedChariot, 5, 0, 5, 1)), GSR_INVALID);
    ASSERT_NE(t.Play(Move(kBlackPawn, 6, 8, 5, 8)), GSR_INVALID);
    ASSERT_NE(t.Play(Move(kRedChariot, 5, 1, 5, 2)), GSR_INVALID);
    ASSERT_EQ(t.Ask(REQ_REGRET), GSR_CONTINUE);
    ASSERT_NE(t.Play(Move(kRedChariot, 5, 2, 5, 3)), GSR_INVALID);
    ASSERT_EQ(t.Answer(false), GSR_CONTINUE);  // black answers its own request
    ASSERT_EQ(t.Turn(), m_Red);
    ASSERT_NE(t.Play(Move(kRedChariot, 5, 3, 5, 4)), GSR_INVALID);
    EXPECT_EQ(t.Game().m_nJiangStatus[m_Red], JIANG_CHECK);
    EXPECT_EQ(Joined().m_nJiangStatus[m_Red], JIANG_CHECK);
}

// A general taken, and a move relayed after it as servers once did: the server now refuses it,
// the game record (the clients) does not, and the package of that history still loads.
TEST_F(LayoutTable, MoveRelayedAfterTheGeneralWasTaken) {
    ServerTable& t = m_Table;
    ASSERT_NE(t.Play(Move(kRedChariot, 5, 0, 5, 4)), GSR_INVALID);
    ASSERT_NE(t.Play(Move(kBlackPawn, 6, 8, 5, 8)), GSR_INVALID);  // black ignores the check
    ASSERT_EQ(t.Play(Move(kRedChariot, 5, 4, 9, 4)), GSR_GAMEOVER);
    ASSERT_NE(t.RelayAfterTheEnd(MoveBytes(kRedChariot, 9, 4, 8, 4)), GSR_INVALID);
    EXPECT_EQ(t.Game().m_Steps.size(), 3u);
    EXPECT_EQ(t.FollowerJoined().m_Steps.size(), 4u);
}

// Accepted take-backs, down to no moves at all; a game ended by a declared loss.
TEST(ServerPackages, TakeBacksAndADeclaredLoss) {
    FakeClock clock(5000);
    ServerTable t;
    t.Begin(0);
    t.Agree(0);
    for (const char* m : {"h2e2", "h9g7", "e2e6", "g7e6"})
        ASSERT_NE(t.Play(m), GSR_INVALID) << m;
    ASSERT_EQ(t.Ask(REQ_REGRET), GSR_CONTINUE);
    ASSERT_EQ(t.Answer(true), GSR_CONTINUE);
    ASSERT_EQ(t.Game().m_Steps.size(), 2u);
    ASSERT_EQ(t.Ask(REQ_REGRET), GSR_CONTINUE);
    ASSERT_EQ(t.Answer(true), GSR_CONTINUE);
    ASSERT_TRUE(t.Game().m_Steps.empty());
    EXPECT_EQ(t.Game().m_nJiangStatus[0], JIANG_NONE);
    EXPECT_EQ(t.Game().m_nJiangStatus[1], JIANG_NONE);
    ASSERT_EQ(t.Ask(REQ_LOSE), GSR_GAMEOVER);
}

// Whole real games through a server, with a take-back every few moves and then the moves again.
TEST(ServerPackages, RealGamesWithTakeBacks) {
    FakeClock clock(5000);
    for (const auto& [key, game] : RealGames()) {
        if (!game.startFen.empty())
            continue;
        SCOPED_TRACE(std::string("game ") + key);
        ServerTable t;
        t.Begin(0);
        t.Agree(0);
        std::vector<bool> takenBack(game.moves.size(), false);
        for (std::size_t i = 0; i < game.moves.size(); ++i) {
            if (i >= 2 && i % 9 == 0 && !takenBack[i]) {
                takenBack[i] = true;
                ASSERT_EQ(t.Ask(REQ_REGRET), GSR_CONTINUE);
                ASSERT_EQ(t.Answer(true), GSR_CONTINUE);
                i -= 2;
            }
            ASSERT_NE(t.Play(game.moves[i].c_str()), GSR_INVALID) << game.moves[i];
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// Random whole games in the standard opening and in layout games with black first, with
// take-backs, requests left pending across moves, and every ending.
TEST(ServerPackages, RandomGames) {
    FakeClock clock(5000);
    LayoutValuesGuard values;
    ScratchWorkDir dir;
    ASSERT_TRUE(dir.Ready());
    dir.Write("map.kelm", LayoutFile(2, {SmallLayout(1, 3, 4, 2), SmallLayout(0, 9, 1, 5)}));
    std::mt19937 random(20261222);
    for (int game = 0; game < 60; ++game) {
        SCOPED_TRACE("game " + std::to_string(game));
        ServerTable t;
        t.Begin(game % 5);
        t.Agree(static_cast<unsigned char>(game % 2));
        for (int step = 0; step < 400; ++step) {
            const int user = t.Turn();
            const unsigned roll = random() % 100;
            Gc_Game_StepResult r;
            if (t.Game().m_nRequester != -1 && roll < 50) {
                r = t.Answer(random() % 2 == 0);
            } else if (roll < 6) {
                r = t.Ask(REQ_REGRET);
            } else if (roll < 10) {
                r = t.Ask(REQ_DRAW);
            } else {
                std::vector<KELMStepPackage> legal;
                const bool black = user == t.Game().m_nBlackUser;
                for (int from = 0; from < 90; ++from) {
                    const char piece = t.Game().m_nCurMap[from / 9][from % 9];
                    if (piece == 0 || IsBlack(piece) != black)
                        continue;
                    for (int to = 0; to < 90; ++to) {
                        const KELMStepPackage m =
                            Move(static_cast<unsigned char>(piece), from / 9, from % 9, to / 9, to % 9);
                        if (t.Game().CheckNormalStep(user, m, t.Game().m_nCurMap) == MOVE_LEGAL)
                            legal.push_back(m);
                    }
                }
                if (legal.empty())
                    break;
                r = t.Play(legal[random() % legal.size()]);
                ASSERT_NE(r, GSR_INVALID);
            }
            if (r == GSR_GAMEOVER || ::testing::Test::HasFailure())
                break;
        }
    }
}

}  // namespace
