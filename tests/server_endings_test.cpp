// The server's authority over consent and over the end of a game: only the user who did not make a
// request may accept it, and a game that a Step reported over takes no more steps until EndGame,
// whatever the host sends in between.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KELMLogic.h"
#include "support/HostFixtures.h"

using namespace KELM;
using namespace fixtures;

namespace {

constexpr std::time_t kStart = 1000;

// A small layout, red first: each side's horse shuffles out and back, and black's chariot can
// check red's general up file 3 and then take it. The limit of a layout game is 200 moves, and 10
// moves allow a draw offer or a resignation.
LayoutRecord EndingsLayout() {
    LayoutRecord record;
    record.firstMover = 0;
    record.board[0][3] = kRedGeneral;
    record.board[0][0] = kRedHorse;
    record.board[9][4] = kBlackGeneral;
    record.board[9][0] = kBlackHorse;
    record.board[5][8] = kBlackChariot;
    return record;
}

// The horses' four-move cycle, red first, from the layout.
KELMStepPackage Shuffle(std::size_t ply) {
    switch (ply % 4) {
    case 0: return Move(kRedHorse, 0, 0, 2, 1);
    case 1: return Move(kBlackHorse, 9, 0, 7, 1);
    case 2: return Move(kRedHorse, 2, 1, 0, 0);
    default: return Move(kBlackHorse, 7, 1, 9, 0);
    }
}

// A table at which every step is sent as the host sends it; the clock advances by a few seconds
// before each, so that a charge, had there been one, would show.
class Table {
public:
    explicit Table(FakeClock& clock) : m_Clock(clock) {
        m_Users[0] = MakeUser("alice", 11, 500, 7);
        m_Users[1] = MakeUser("bob", 12, 800, 9);
        server.SetUserInfos(2, m_Users);
    }

    KELMServer server;

    const KELMGame& Game() const { return server.m_Game; }
    int Turn() const { return Game().m_nTurn; }

    Gc_Game_StepResult Send(int user, const Bytes& step) {
        m_Clock.Advance(7);
        return server.Step(user, step.data(), static_cast<unsigned>(step.size()));
    }

    // A new game in the layout, agreed; red is on move.
    void Begin() {
        KELMRuler ruler;
        ASSERT_TRUE(server.BeginGame(ruler, 0));
        const Bytes proposal = SettingBytes(1, 600, 20);
        ASSERT_EQ(Send(Turn(), proposal), GSR_CONTINUE);
        ASSERT_EQ(Send(Turn(), proposal), GSR_CONTINUE);
        ASSERT_EQ(Game().m_bStarted, 1);
        ASSERT_EQ(Game().m_bNormal, 0);
    }

    // Shuffle moves until the history holds `moves`; each must be taken and end nothing.
    void ShuffleTo(std::size_t moves) {
        while (Game().m_Steps.size() < moves)
            ASSERT_EQ(Play(Shuffle(Game().m_Steps.size())), GSR_CONTINUE) << Game().m_Steps.size();
    }

    Gc_Game_StepResult Play(const KELMStepPackage& m) { return Send(Turn(), MoveBytes(m)); }
    Gc_Game_StepResult Ask(unsigned char kind) {
        return Send(Turn(), RequestBytes(kind, static_cast<unsigned char>(Turn())));
    }

    // From a shuffle position with red on move: black's chariot checks, and red ignores it.
    void ChariotChecks() {
        ASSERT_EQ(Play(Shuffle(Game().m_Steps.size())), GSR_CONTINUE);
        ASSERT_EQ(Play(Move(kBlackChariot, 5, 8, 5, 3)), GSR_CONTINUE);
        ASSERT_EQ(Play(Shuffle(Game().m_Steps.size())), GSR_CONTINUE);
    }

    Bytes LastStep() {
        const int length = server.GetLastStep(0, nullptr, 0, 0, 0);
        Bytes bytes(length > 0 ? static_cast<std::size_t>(length) : 0);
        if (length > 0) {
            EXPECT_EQ(server.GetLastStep(0, bytes.data(), length, 0, 0), length);
        }
        return bytes;
    }

    Bytes Status() {
        Bytes bytes(static_cast<std::size_t>(server.GetGameStatus(0, nullptr, 0, true, 0, 0)));
        server.GetGameStatus(0, bytes.data(), static_cast<unsigned>(bytes.size()), true, 0, 0);
        return bytes;
    }

private:
    FakeClock& m_Clock;
    Gc_Game_User m_Users[2];
};

// Everything a refused step must leave as it was, the clock included.
struct Snapshot {
    KELMGame game;
    Bytes lastStep;
    int clockTime;

    explicit Snapshot(Table& t)
        : game(t.server.m_Game), lastStep(t.LastStep()), clockTime(t.server.m_nClockTime) {}

    void ExpectUnchanged(Table& t) const {
        EXPECT_TRUE(SameGame(game, t.server.m_Game));
        EXPECT_EQ(lastStep, t.LastStep());
        EXPECT_EQ(clockTime, t.server.m_nClockTime);
    }
};

// A move of `user` that the rules allow now, or an empty step when there is none.
Bytes AnyLegalMove(const KELMGame& g, int user) {
    for (int from = 0; from < 90; ++from) {
        const char piece = g.m_nCurMap[from / 9][from % 9];
        if (piece == 0 || IsBlack(piece) != (user == g.m_nBlackUser))
            continue;
        for (int to = 0; to < 90; ++to) {
            const KELMStepPackage m =
                Move(static_cast<unsigned char>(piece), from / 9, from % 9, to / 9, to % 9);
            if (g.CheckNormalStep(user, m, g.m_nCurMap) == MOVE_LEGAL)
                return MoveBytes(m);
        }
    }
    return {};
}

class ServerEndings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_Dir.Ready());
        m_Dir.Write("map.kelm", LayoutFile(1, {EndingsLayout()}));
    }

    FakeClock m_Clock{kStart};
    LayoutValuesGuard m_Layouts;
    ScratchWorkDir m_Dir;
};

// ---- consent -------------------------------------------------------------------------------

struct ConsentCase {
    const char* name;
    unsigned char kind;
    bool requesterAnswers;  // the other user moves instead of answering, then the requester answers
    unsigned char answer;   // the user byte: 255 refuses, any other value accepts
    Gc_Game_StepResult result;
};

// Catches a server that takes an acceptance from the user who made the request (a draw or a
// take-back the other user never agreed to), whatever user byte it carries, and one that no longer
// lets the requester withdraw its request or the other user accept it.
TEST_F(ServerEndings, OnlyTheOtherUserAcceptsARequest) {
    const ConsentCase cases[] = {
        {"take-back accepted by the other user", REQ_REGRET, false, 0, GSR_CONTINUE},
        {"take-back accepted by its requester", REQ_REGRET, true, 0, GSR_INVALID},
        {"take-back accepted by its requester in the other's name", REQ_REGRET, true, 1, GSR_INVALID},
        {"take-back withdrawn by its requester", REQ_REGRET, true, 0xFF, GSR_CONTINUE},
        {"draw accepted by the other user", REQ_DRAW, false, 1, GSR_GAMEOVER},
        {"draw accepted by its requester", REQ_DRAW, true, 0, GSR_INVALID},
        {"draw accepted by its requester in the other's name", REQ_DRAW, true, 1, GSR_INVALID},
        {"draw withdrawn by its requester", REQ_DRAW, true, 0xFF, GSR_CONTINUE},
    };
    for (const ConsentCase& c : cases) {
        SCOPED_TRACE(c.name);
        Table t(m_Clock);
        ASSERT_NO_FATAL_FAILURE(t.Begin());
        ASSERT_NO_FATAL_FAILURE(t.ShuffleTo(12));
        const int requester = t.Turn();
        ASSERT_EQ(t.Ask(c.kind), GSR_CONTINUE);
        if (c.requesterAnswers) {
            ASSERT_EQ(t.Play(Shuffle(13)), GSR_CONTINUE);  // black's horse: a move instead
        }
        const int answerer = t.Turn();
        ASSERT_EQ(answerer == requester, c.requesterAnswers);
        const std::size_t moves = t.Game().m_Steps.size();
        const Snapshot before(t);
        const Gc_Game_StepResult r = t.Send(answerer, RequestBytes(c.kind, c.answer));
        EXPECT_EQ(r, c.result);
        if (r == GSR_INVALID) {
            // Refused as any step is: the request stays pending; the sender's clock reference moves
            // to now, but nothing is charged while a request is pending.
            EXPECT_TRUE(SameGame(before.game, t.Game()));
            EXPECT_EQ(before.lastStep, t.LastStep());
            EXPECT_EQ(t.server.m_nClockTime, static_cast<int>(m_Clock.Get()));
            continue;
        }
        EXPECT_EQ(t.Game().m_nRequester, -1);
        EXPECT_EQ(t.Game().m_nRequest, 0);
        const bool refused = c.answer == 0xFF;
        EXPECT_EQ(t.Game().m_nRequestLeft[requester][c.kind - 1], refused ? 2 : 3);
        if (c.kind == REQ_REGRET) {
            EXPECT_EQ(t.Game().m_Steps.size(), refused ? moves : moves - 2);
        }
        if (r == GSR_CONTINUE) {
            EXPECT_EQ(t.Turn(), refused ? 1 - answerer : requester);
        }
    }
}

// ---- finality ------------------------------------------------------------------------------

struct EndingCase {
    const char* name;
    std::function<void(Table&)> play;   // up to, not including, the step that ends the game
    std::function<Bytes(Table&)> last;  // the step that ends it, sent by the user on move
    int winner;                         // -1 none; else 0 red, 1 black
    bool inPackage;                     // the end shows in the status package (the winner does not)
};

int UserOf(const Table& t, int colour) {
    return colour == 1 ? t.Game().m_nBlackUser : 1 - t.Game().m_nBlackUser;
}

// Catches a game that takes steps after the step that reported its end (and so a winner, a history
// or remaining times that change before the settlement), a refused step that still charges the
// clock, an end decided by anything but the server's fields, a status package of an ended game
// that no longer loads, and an ended game that also blocks the next one.
TEST_F(ServerEndings, AnEndedGameTakesNoStepUntilEndGame) {
    const auto toCheck = [](std::size_t moves) {
        return [moves](Table& t) {
            ASSERT_NO_FATAL_FAILURE(t.ShuffleTo(moves));
            ASSERT_NO_FATAL_FAILURE(t.ChariotChecks());
        };
    };
    const Bytes takesGeneral = MoveBytes(kBlackChariot, 5, 3, 0, 3);
    const std::vector<EndingCase> cases = {
        {"a general taken", toCheck(0), [&](Table&) { return takesGeneral; }, 1, false},
        {"the move limit", [](Table& t) { t.ShuffleTo(199); },
         [](Table& t) { return MoveBytes(Shuffle(t.Game().m_Steps.size())); }, -1, true},
        {"the limit move takes a general", toCheck(196), [&](Table&) { return takesGeneral; }, 1, true},
        {"an accepted draw",
         [](Table& t) {
             ASSERT_NO_FATAL_FAILURE(t.ShuffleTo(12));
             ASSERT_EQ(t.Ask(REQ_DRAW), GSR_CONTINUE);
         },
         [](Table& t) { return RequestBytes(REQ_DRAW, static_cast<unsigned char>(t.Turn())); }, -1, true},
        {"a resignation", [](Table& t) { t.ShuffleTo(12); },
         [](Table& t) { return RequestBytes(REQ_RESIGN, static_cast<unsigned char>(t.Turn())); }, 1, true},
        {"a declared loss", [](Table&) {},
         [](Table& t) { return RequestBytes(REQ_LOSE, static_cast<unsigned char>(t.Turn())); }, 1, true},
        {"a request of a kind above the declared loss, taken as a resignation",
         [](Table& t) { t.ShuffleTo(12); },
         [](Table& t) { return RequestBytes(9, static_cast<unsigned char>(t.Turn())); }, 1, true},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Table t(m_Clock);
        ASSERT_NO_FATAL_FAILURE(t.Begin());
        ASSERT_NO_FATAL_FAILURE(c.play(t));
        ASSERT_EQ(t.Send(t.Turn(), c.last(t)), GSR_GAMEOVER);
        ASSERT_EQ(t.Game().m_nWinner, c.winner == -1 ? -1 : UserOf(t, c.winner));

        // What a host might send before it settles: each refused, nothing changed, no time charged.
        const int onMove = t.Turn();
        const std::vector<std::pair<const char*, std::pair<int, Bytes>>> after = {
            {"a move of the user on move", {onMove, AnyLegalMove(t.Game(), onMove)}},
            {"a declared loss of the user on move",
             {onMove, RequestBytes(REQ_LOSE, static_cast<unsigned char>(onMove))}},
            {"a resignation of the user on move",
             {onMove, RequestBytes(REQ_RESIGN, static_cast<unsigned char>(onMove))}},
            {"a take-back", {onMove, RequestBytes(REQ_REGRET, static_cast<unsigned char>(onMove))}},
            {"a draw offer", {onMove, RequestBytes(REQ_DRAW, static_cast<unsigned char>(onMove))}},
            {"a draw acceptance", {onMove, RequestBytes(REQ_DRAW, 0)}},
            {"a settings proposal", {onMove, SettingBytes(0, 600, 20)}},
            {"a step of an unknown kind", {onMove, Bytes{9}}},
        };
        for (const auto& [what, sent] : after) {
            SCOPED_TRACE(what);
            const Snapshot before(t);
            EXPECT_EQ(t.Send(sent.first, sent.second), GSR_INVALID);
            before.ExpectUnchanged(t);
        }
        EXPECT_EQ(t.Game().m_nWinner, c.winner == -1 ? -1 : UserOf(t, c.winner));

        // A server rebuilt from these fields alone (as a host moving the table would) judges alike;
        // so does one rebuilt from the status package and the relayed step, where the end shows
        // in them.
        const Bytes move = AnyLegalMove(t.Game(), onMove);
        ASSERT_FALSE(move.empty());
        Bytes status = t.Status();
        {
            KELMServer moved;
            moved.m_Game = t.server.m_Game;
            moved.m_LastStep = t.server.m_LastStep;
            EXPECT_EQ(moved.Step(onMove, move.data(), 6), GSR_INVALID) << "the end is not in the fields";
        }
        if (c.inPackage) {
            KELMServer loaded;
            loaded.m_Game.DoInitStep(0, AsPackage(status));
            loaded.m_LastStep = t.server.m_LastStep;
            EXPECT_EQ(loaded.Step(onMove, move.data(), 6), GSR_INVALID) << "the end is not in the package";
        }

        // The status package of the ended game loads, and a late joiner holds the game as it ended.
        KELMClient joiner;
        ASSERT_TRUE(joiner.RestoreGame(status.data(), static_cast<unsigned>(status.size()), 0));
        KELMGame expected = t.Game();
        expected.m_nWinner = -1;
        expected.m_Ruler = joiner.m_Game.m_Ruler;
        EXPECT_TRUE(SameGame(expected, joiner.m_Game));

        // EndGame, and the next game plays again.
        t.server.EndGame();
        ASSERT_NO_FATAL_FAILURE(t.Begin());
        EXPECT_EQ(t.Play(Shuffle(0)), GSR_CONTINUE);
    }
}

struct LiveCase {
    const char* name;
    std::function<void(Table&)> reach;
};

// Catches an end derived where there is none: each state is a live game in which the user on move
// may still move (the step is taken, or ends the game there and then).
TEST_F(ServerEndings, NoLiveGameIsTakenForAnEndedOne) {
    const std::vector<LiveCase> cases = {
        {"a draw offer pending",
         [](Table& t) {
             t.ShuffleTo(12);
             ASSERT_EQ(t.Ask(REQ_DRAW), GSR_CONTINUE);
         }},
        {"a draw offer refused",
         [](Table& t) {
             t.ShuffleTo(12);
             ASSERT_EQ(t.Ask(REQ_DRAW), GSR_CONTINUE);
             ASSERT_EQ(t.Send(t.Turn(), RequestBytes(REQ_DRAW, 0xFF)), GSR_CONTINUE);
         }},
        {"a draw offer withdrawn after a move instead of an answer",
         [](Table& t) {
             t.ShuffleTo(12);
             ASSERT_EQ(t.Ask(REQ_DRAW), GSR_CONTINUE);
             ASSERT_EQ(t.Play(Shuffle(13)), GSR_CONTINUE);
             ASSERT_EQ(t.Send(t.Turn(), RequestBytes(REQ_DRAW, 0xFF)), GSR_CONTINUE);
         }},
        {"a take-back accepted",
         [](Table& t) {
             t.ShuffleTo(6);
             ASSERT_EQ(t.Ask(REQ_REGRET), GSR_CONTINUE);
             ASSERT_EQ(t.Send(t.Turn(), RequestBytes(REQ_REGRET, 1)), GSR_CONTINUE);
             ASSERT_EQ(t.Game().m_Steps.size(), 4u);
         }},
        {"one move before the limit", [](Table& t) { t.ShuffleTo(199); }},
        {"the game after an accepted draw",
         [](Table& t) {
             t.ShuffleTo(12);
             ASSERT_EQ(t.Ask(REQ_DRAW), GSR_CONTINUE);
             ASSERT_EQ(t.Send(t.Turn(), RequestBytes(REQ_DRAW, 1)), GSR_GAMEOVER);
             t.server.EndGame();
             t.Begin();
         }},
        // A host may begin the next game without EndGame: BeginGame ends the game before.
        {"the game begun after a resignation without EndGame",
         [](Table& t) {
             t.ShuffleTo(12);
             ASSERT_EQ(t.Ask(REQ_RESIGN), GSR_GAMEOVER);
             t.Begin();
         }},
        {"the game after a general taken at the move limit",
         [](Table& t) {
             t.ShuffleTo(196);
             t.ChariotChecks();
             ASSERT_EQ(t.Play(Move(kBlackChariot, 5, 3, 0, 3)), GSR_GAMEOVER);
             t.server.EndGame();
             t.Begin();
         }},
        {"a status package loaded into the server, black user 0 and user 1 on move",
         [](Table& t) {
             StartFields fields;
             fields.turn = 1;
             fields.blackUser = 0;
             fields.moves = {Move(kRedHorse, 0, 1, 2, 2), Move(kBlackHorse, 9, 1, 7, 2)};
             const Bytes payload = fields.Payload();
             t.server.EndGame();
             t.server.m_Game.DoInitStep(0, AsPackage(payload));
         }},
        {"a status package with a move limit of 0 and no moves loaded into the server",
         [](Table& t) {
             StartFields fields;
             fields.maxSteps = 0;
             const Bytes payload = fields.Payload();
             t.server.EndGame();
             t.server.m_Game.DoInitStep(0, AsPackage(payload));
         }},
    };
    for (const LiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        Table t(m_Clock);
        ASSERT_NO_FATAL_FAILURE(t.Begin());
        ASSERT_NO_FATAL_FAILURE(c.reach(t));
        const Bytes move = AnyLegalMove(t.Game(), t.Turn());
        ASSERT_FALSE(move.empty());
        EXPECT_NE(t.Send(t.Turn(), move), GSR_INVALID);
    }
}

// The ended-game judgement in its first order, the relayed step measured before its kind byte is
// read: the reference for the server, which rules out a relayed move first.
bool EndedByFields(const KELMGame& game, const KELMStep& relayed) {
    if (game.m_bStarted != 1)
        return false;
    if (game.m_nWinner != -1 || game.m_nRequest >= REQ_RESIGN)
        return true;
    const std::size_t moves = game.m_Steps.size();
    if (moves > 0 && static_cast<long long>(moves) >= game.m_nMaxSteps)
        return true;
    const unsigned char* step = relayed.m_pBuffer;
    return game.m_nRequester == -1 && relayed.GetStepLength(nullptr, 0) > 0 && step[0] == STEP_REQUEST &&
           step[1] == REQ_DRAW && step[2] != 0xFF;
}

// Catches a reordered judgement that parts from the reference on any mix of the fields it reads:
// a game in play where the server's Step is refused before the clock is charged is one it holds
// ended. The one-byte step rewritten to the request kind is too short to be a draw answer, and its
// bytes after the first are not there to read.
TEST_F(ServerEndings, EndedGameJudgementMatchesItsReference) {
    Table t(m_Clock);
    ASSERT_NO_FATAL_FAILURE(t.Begin());
    ASSERT_NO_FATAL_FAILURE(t.ShuffleTo(12));
    const int onMove = t.Turn();
    const Bytes move = AnyLegalMove(t.Game(), onMove);
    ASSERT_FALSE(move.empty());

    // Each relayed step as bytes; none for no step, and a start step of no moves.
    Bytes start(StepSize(STEP_START), 0);
    start[0] = STEP_START;
    struct Relayed {
        const char* name;
        Bytes bytes;
        bool rewrittenToRequest = false;  // a one-byte step whose kind byte is then overwritten
    };
    const std::vector<Relayed> relayed = {
        {"no step", {}},
        {"a move", MoveBytes(Shuffle(11))},
        {"a settings proposal", SettingBytes(1, 600, 20)},
        {"a start step", start},
        {"a draw offer or acceptance, user byte 0", RequestBytes(REQ_DRAW, 0)},
        {"a draw offer or acceptance, user byte 1", RequestBytes(REQ_DRAW, 1)},
        {"a draw refusal", RequestBytes(REQ_DRAW, 0xFF)},
        {"a take-back answer", RequestBytes(REQ_REGRET, 1)},
        {"a resignation", RequestBytes(REQ_RESIGN, 0)},
        {"a step of an unknown kind", Bytes{9}},
        {"a one-byte step rewritten to the request kind", Bytes{9}, true},
    };
    struct History {
        const char* name;
        std::size_t moves;
        std::int32_t limit;
    };
    const History histories[] = {{"below the limit", 12, 200},
                                 {"at the limit", 12, 12},
                                 {"above the limit", 12, 5},
                                 {"empty at a limit of 0", 0, 0}};
    int ended = 0, live = 0;
    for (const Relayed& step : relayed)
        for (const History& h : histories)
            for (const std::int32_t winner : {-1, 0})
                for (const unsigned char request : {0, int{REQ_DRAW}, int{REQ_RESIGN}})
                    for (const signed char requester : {-1, 0, 1}) {
                        SCOPED_TRACE(std::string(step.name) + ", " + h.name + ", winner " +
                                     std::to_string(winner) + ", request " + std::to_string(request) +
                                     ", requester " + std::to_string(requester));
                        KELMServer s;
                        s.m_Game = t.server.m_Game;
                        s.m_Game.m_Steps.resize(h.moves);
                        s.m_Game.m_nMaxSteps = h.limit;
                        s.m_Game.m_nWinner = winner;
                        s.m_Game.m_nRequest = request;
                        s.m_Game.m_nRequester = requester;
                        if (!step.bytes.empty()) {
                            ASSERT_TRUE(s.m_LastStep.Create(step.bytes.data(),
                                                            static_cast<unsigned>(step.bytes.size())));
                        }
                        if (step.rewrittenToRequest)
                            s.m_LastStep.m_pBuffer[0] = STEP_REQUEST;
                        s.m_nClockTime = 0;
                        const bool expected = EndedByFields(s.m_Game, s.m_LastStep);
                        m_Clock.Advance(7);
                        const Gc_Game_StepResult r =
                            s.Step(onMove, move.data(), static_cast<unsigned>(move.size()));
                        const bool refusedUncharged = r == GSR_INVALID && s.m_nClockTime == 0;
                        EXPECT_EQ(refusedUncharged, expected);
                        (expected ? ended : live) += 1;
                    }
    // Both answers occur in the grid, so neither side of the comparison is vacuous.
    EXPECT_GT(ended, 0);
    EXPECT_GT(live, 0);
}

// Catches a declined proposal taken for the end of a game: no game started, so the negotiation may
// go on, and after EndGame the next game negotiates as any other.
TEST_F(ServerEndings, DeclinedSettingsAreLeftAsTheyAre) {
    Table t(m_Clock);
    KELMRuler ruler;
    ASSERT_TRUE(t.server.BeginGame(ruler, 0));
    ASSERT_EQ(t.Send(t.Turn(), SettingBytes(255, 0, 0)), GSR_GAMEOVER);
    EXPECT_EQ(t.Game().m_bStarted, 0);
    EXPECT_EQ(t.Send(t.Turn(), SettingBytes(1, 600, 20)), GSR_CONTINUE);
    t.server.EndGame();
    ASSERT_NO_FATAL_FAILURE(t.Begin());
    EXPECT_EQ(t.Play(Shuffle(0)), GSR_CONTINUE);
}

}  // namespace
