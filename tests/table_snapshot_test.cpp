// Table snapshots: a server moved into a fresh server through SaveTable and LoadTable answers every
// later call as the original does, over real games with requests and random whole games; the bytes
// follow the documented format, written out here independently of the library; a snapshot no
// server could have written is refused with the fault named and the server left as it was.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KELMLogic.h"
#include "harness/SnapshotHeader.h"
#include "support/HostFixtures.h"
#include "support/TableScripts.h"

namespace {

using namespace KELM;
using namespace fixtures;
using scripts::HostCall;
using scripts::Op;

// ---- the format, as docs/formats.md gives it --------------------------------------------------------

struct UserField {
    std::int32_t count = 0;
    std::vector<Gc_Game_User> list;
};

// Every field a snapshot holds, read from the server's public members.
struct TableFields {
    std::uint32_t version = 1;
    UserField users;
    StartFields game;  // the game as its status package gives it
    Board board;
    std::int32_t winner = -1;
    unsigned char status[2] = {};
    std::int32_t rulerReserved = 0, rulerMode = 1;
    UserField rulerUsers;
    std::int32_t clock = 0, redBet = 0, blackBet = 0, stakeRate = 0, agreedTotal = 1200, agreedStep = 30;
    unsigned char lastMode = 0;
    Bytes lastStep;

    static TableFields Of(const KELMServer& s) {
        TableFields f;
        const KELMGame& g = s.m_Game;
        f.users = {s.m_nUserCount, s.m_Users};
        f.game.turn = g.m_nTurn;
        f.game.started = g.m_bStarted;
        f.game.mode = g.m_nMode;
        f.game.normal = g.m_bNormal;
        f.game.request = g.m_nRequest;
        f.game.requester = g.m_nRequester;
        f.game.blackUser = g.m_nBlackUser;
        std::memcpy(f.game.requestLeft, g.m_nRequestLeft, 4);
        std::memcpy(f.game.totalTime, g.m_nTotalTime, 8);
        std::memcpy(f.game.stepTime, g.m_nStepTime, 8);
        f.game.map = BoardOf(g.m_nStartMap);
        f.game.maxSteps = g.m_nMaxSteps;
        f.game.moves = g.m_Steps;
        f.board = BoardOf(g.m_nCurMap);
        f.winner = g.m_nWinner;
        std::memcpy(f.status, g.m_nJiangStatus, 2);
        f.rulerReserved = g.m_Ruler.m_nReserved;
        f.rulerMode = g.m_Ruler.m_nMode;
        f.rulerUsers = {g.m_Ruler.m_nUserCount, g.m_Ruler.m_Users};
        f.clock = s.m_nClockTime;
        f.redBet = s.m_nCurRedBet;
        f.blackBet = s.m_nCurBlackBet;
        f.stakeRate = s.m_nStakeRate;
        f.agreedTotal = s.m_nAgreedTotalTime;
        f.agreedStep = s.m_nAgreedStepTime;
        f.lastMode = s.m_nLastMode;
        const int last = s.m_LastStep.GetStepLength(nullptr, 0);
        if (last > 0)
            f.lastStep.assign(s.m_LastStep.m_pBuffer, s.m_LastStep.m_pBuffer + last);
        return f;
    }

    Bytes Encode() const {
        Bytes body;
        const auto users = [&](const UserField& u) {
            scripts::AppendInt(body, u.count);
            scripts::AppendInt(body, static_cast<std::int32_t>(u.list.size()));
            scripts::Append(body, u.list.data(), u.list.size() * sizeof(Gc_Game_User));
        };
        users(this->users);
        const Bytes package = game.Payload();
        body.insert(body.end(), package.begin(), package.end());
        scripts::Append(body, board.cells, 90);
        scripts::AppendInt(body, winner);
        scripts::Append(body, status, 2);
        scripts::AppendInt(body, rulerReserved);
        scripts::AppendInt(body, rulerMode);
        users(rulerUsers);
        for (const std::int32_t v : {clock, redBet, blackBet, stakeRate, agreedTotal, agreedStep})
            scripts::AppendInt(body, v);
        body.push_back(lastMode);
        scripts::AppendInt(body, static_cast<std::int32_t>(lastStep.size()));
        body.insert(body.end(), lastStep.begin(), lastStep.end());
        return Seal(body);
    }

    // The header before a body: magic, version, length, checksum.
    Bytes Seal(const Bytes& body) const { return harness::SealSnapshot(body.data(), body.size(), version); }
};

Bytes Save(const KELMServer& server) {
    const unsigned int size = TableSnapshotSize(server);
    Bytes out(size + 1, 0xEE);
    EXPECT_EQ(SaveTable(server, out.data(), size), size);
    EXPECT_EQ(out[size], 0xEE) << "SaveTable wrote past the size it gave";
    out.resize(size);
    return out;
}

// Modes 2 and 3 reuse the process's last layout: pinned to the standard one, every replay of a
// session chooses what the first play chose.
void PinStandardLayout() {
    const Board standard = StandardBoard();
    KELMIniter::m_bBlackFirst = 0;
    KELMIniter::m_nRedBet = 5;
    KELMIniter::m_nBlackBet = 5;
    KELMIniter::m_bNormal = 1;
    std::memcpy(KELMIniter::m_nMap, standard.cells, 90);
}

const char* OpName(Op op) {
    static const char* const kNames[] = {"Seat",   "UpdateUsers", "Begin",  "Step",
                                         "Status", "Settle",      "Escape", "End"};
    return kNames[static_cast<int>(op)];
}

// A session played once, with the snapshot before each call and the answer of each.
struct Recording {
    std::vector<Bytes> snapshots;  // [i]: before call i; the last after every call
    std::vector<Bytes> answers;
};

Recording Record(const std::vector<HostCall>& calls) {
    Recording rec;
    KELMServer server;
    rec.snapshots.push_back(Save(server));
    for (const HostCall& call : calls) {
        PinStandardLayout();
        rec.answers.push_back(scripts::Perform(server, call));
        rec.snapshots.push_back(Save(server));
        EXPECT_EQ(rec.snapshots.back(), TableFields::Of(server).Encode())
            << "after call " << rec.answers.size() - 1 << " (" << OpName(call.op)
            << "), the snapshot is not the documented layout of the server's fields";
    }
    return rec;
}

// From every point of the session, a fresh server loaded from the snapshot plays the rest of the
// game and the next game's opening calls; each of its answers, and its snapshot after each call,
// must be the original's. Every other fork lands in one reused server instead, whose storage
// already holds an earlier game.
void ExpectEquivalent(const std::vector<HostCall>& calls, const Recording& rec) {
    // The horizon of a call is the next game's opening after the game it is in.
    std::vector<std::size_t> reach(calls.size() + 1, calls.size());
    for (std::size_t i = 0; i <= calls.size(); ++i) {
        std::size_t j = i;
        while (j < calls.size() && calls[j].op != Op::Begin)
            ++j;
        if (j < calls.size())
            ++j;
        while (j < calls.size() && calls[j].op != Op::Begin)
            ++j;
        reach[i] = std::min(calls.size(), j + 4);
    }
    KELMServer reused;
    for (std::size_t i = 0; i <= calls.size(); ++i) {
        auto fresh = std::make_unique<KELMServer>();
        KELMServer& twin = i % 2 == 0 ? *fresh : reused;
        ASSERT_EQ(LoadTable(twin, rec.snapshots[i].data(), static_cast<unsigned>(rec.snapshots[i].size())),
                  TABLE_LOADED)
            << "the snapshot before call " << i << " was refused";
        ASSERT_EQ(Save(twin), rec.snapshots[i]) << "a loaded snapshot saves back differently, call " << i;
        for (std::size_t j = i; j < reach[i]; ++j) {
            PinStandardLayout();
            const Bytes answer = scripts::Perform(twin, calls[j]);
            ASSERT_EQ(answer, rec.answers[j]) << "loaded before call " << i << ", call " << j << " ("
                                              << OpName(calls[j].op) << ") answers otherwise";
            ASSERT_EQ(Save(twin), rec.snapshots[j + 1])
                << "loaded before call " << i << ", the table differs after call " << j;
        }
    }
}

class TableSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_Dir.Ready());
        m_Dir.Write("map.kelm", scripts::LayoutFileOf(RealGames().at('D').startFen, 10, 2));
        scripts::UseScriptClock();
    }
    void TearDown() override { KELMServer::SetClock(nullptr); }

    LayoutValuesGuard m_Layouts;
    ScratchWorkDir m_Dir;
};

TEST_F(TableSnapshotTest, RealGamesWithRequestsResumeFromEveryStep) {
    const std::vector<HostCall> calls = scripts::RealGameSession(RealGames(), "ADBC");
    const Recording rec = Record(calls);
    ExpectEquivalent(calls, rec);
}

// Under the sanitizers, which run every call some fifty times slower, fewer tables.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kRandomTables = 3;
#else
constexpr std::uint64_t kRandomTables = 12;
#endif

TEST_F(TableSnapshotTest, RandomWholeGamesResumeFromEveryStep) {
    for (std::uint64_t seed = 1; seed <= kRandomTables; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::vector<HostCall> calls =
            scripts::RandomSession(seed, 4, {0, 2, 3}, static_cast<int>(seed));
        const Recording rec = Record(calls);
        ExpectEquivalent(calls, rec);
    }
}

// A layout on which black moves first: the turn follows the first mover, not red.
TEST_F(TableSnapshotTest, BlackFirstLayoutGamesResumeFromEveryStep) {
    m_Dir.Write("map.kelm", scripts::LayoutFileOf(RealGames().at('D').startFen, 10, 2, true));
    for (std::uint64_t seed = 1; seed <= kRandomTables / 3 + 1; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::vector<HostCall> calls = scripts::RandomSession(seed, 4, {1}, static_cast<int>(seed));
        const Recording rec = Record(calls);
        ExpectEquivalent(calls, rec);
    }
}

// A snapshot's board and check statuses are judged in the pass that judges its history; a
// client's RestoreGame judges the history and then replays it apart, the route the snapshot took
// before. At every call of real and random sessions in play, the snapshot holding the client's
// replay loads, and one with either status changed to any other value, or one point of the board
// changed, is refused with the fault it has.
TEST_F(TableSnapshotTest, BoardAndCheckStatusAreJudgedAsTheClientsReplayGivesThem) {
    std::vector<std::vector<HostCall>> sessions = {scripts::RealGameSession(RealGames(), "ADBC")};
    for (std::uint64_t seed = 1; seed <= 5; ++seed)  // seed 5 takes a general
        sessions.push_back(scripts::RandomSession(seed, 4, {0, 2, 3}, static_cast<int>(seed)));
    std::size_t judged = 0, checks = 0, generalTaken = 0;
    KELMServer loaded;
    const auto load = [&](const TableFields& f) {
        const Bytes bytes = f.Encode();
        return LoadTable(loaded, bytes.data(), static_cast<unsigned>(bytes.size()));
    };
    for (std::size_t s = 0; s < sessions.size(); ++s) {
        SCOPED_TRACE("session " + std::to_string(s));
        KELMServer server;
        for (std::size_t c = 0; c < sessions[s].size(); ++c) {
            PinStandardLayout();
            scripts::Perform(server, sessions[s][c]);
            if (server.m_Game.m_bStarted != 1)
                continue;
            SCOPED_TRACE("after call " + std::to_string(c));
            TableFields f = TableFields::Of(server);
            Bytes package = f.game.Payload();
            KELMClient client;
            ASSERT_TRUE(client.RestoreGame(package.data(), static_cast<unsigned>(package.size()), 0));
            f.board = BoardOf(client.m_Game.m_nCurMap);
            std::memcpy(f.status, client.m_Game.m_nJiangStatus, 2);
            ASSERT_EQ(load(f), TABLE_LOADED) << "the client's replay was refused";
            ++judged;
            checks += f.status[0] != JIANG_NONE || f.status[1] != JIANG_NONE;
            int generals = 0;
            for (const auto& row : f.board.cells)
                for (const char code : row)
                    generals += (static_cast<unsigned char>(code) & 0x7F) == 7;
            generalTaken += generals < 2;
            for (int user = 0; user < 2; ++user) {
                for (unsigned char value = JIANG_NONE; value <= JIANG_GENERALS_FACING + 1; ++value) {
                    if (value == f.status[user])
                        continue;
                    TableFields other = f;
                    other.status[user] = value;
                    ASSERT_EQ(load(other), TABLE_BAD_CHECK_STATUS)
                        << "user " << user << ", status " << +value;
                }
            }
            TableFields moved = f;
            char& point = moved.board.at(4, 0);
            point = point == 0 ? kRedPawn : 0;
            ASSERT_EQ(load(moved), TABLE_BAD_BOARD);
        }
    }
    // The sessions reach checks, and games whose last move took a general (whose mover's status is
    // what its move before gave).
    EXPECT_GT(judged, 500u);
    EXPECT_GT(checks, 0u);
    EXPECT_GT(generalTaken, 0u);
}

// The server after the first call of the real session for which `reached` holds, or else of the
// first random session (standard games) where it does.
std::unique_ptr<KELMServer> ServerWhere(const std::function<bool(const KELMServer&)>& reached) {
    for (std::uint64_t seed = 0; seed <= 40; ++seed) {
        const std::vector<HostCall> calls =
            seed == 0 ? scripts::RealGameSession(RealGames(), "A") : scripts::RandomSession(seed, 4, {0});
        auto server = std::make_unique<KELMServer>();
        for (const HostCall& call : calls) {
            scripts::Perform(*server, call);
            if (reached(*server))
                return server;
        }
    }
    ADD_FAILURE() << "no session reached the state";
    return std::make_unique<KELMServer>();
}

bool InPlayAfterAMove(const KELMServer& s) {
    return s.m_Game.m_bStarted && s.m_Game.m_Steps.size() >= 30 && s.m_LastStep.m_pBuffer != nullptr &&
           s.m_LastStep.m_pBuffer[0] == STEP_MOVE &&
           s.m_Game.m_nRequestLeft[0][1] + s.m_Game.m_nRequestLeft[1][1] < 6;
}

bool Relaying(const KELMServer& s, unsigned char kind) {
    return s.m_LastStep.m_pBuffer != nullptr && s.m_LastStep.m_pBuffer[0] == kind;
}

bool JustStarted(const KELMServer& s) {
    return s.m_Game.m_bStarted && Relaying(s, STEP_START);
}

bool TakeBackAsked(const KELMServer& s) {
    return s.m_Game.m_bStarted && s.m_Game.m_nRequest == REQ_REGRET && Relaying(s, STEP_REQUEST);
}

bool DrawRefused(const KELMServer& s) {
    return s.m_Game.m_bStarted && s.m_Game.m_nRequester == -1 && Relaying(s, STEP_REQUEST) &&
           s.m_LastStep.m_pBuffer[1] == REQ_DRAW && s.m_LastStep.m_pBuffer[2] == 0xFF;
}

bool Resigned(const KELMServer& s) {
    return s.m_Game.m_bStarted && s.m_Game.m_nRequest == REQ_RESIGN;
}

bool GeneralTaken(const KELMServer& s) {
    return s.m_Game.m_bStarted && s.m_Game.m_nWinner != -1 && s.m_Game.m_nRequest < REQ_RESIGN;
}

bool Negotiating(const KELMServer& s) {
    return !s.m_Game.m_bStarted && s.m_LastStep.m_pBuffer != nullptr &&
           s.m_LastStep.m_pBuffer[0] == STEP_SETTING;
}

bool Seated(const KELMServer& s) {
    return s.m_Users.size() == 2;
}

TEST_F(TableSnapshotTest, SaveNeedsTheWholeSizeAndWritesNothingShort) {
    const auto server = ServerWhere(InPlayAfterAMove);
    const unsigned int size = TableSnapshotSize(*server);
    // Header, two users, the game with its moves, the ruler, the server's fields and a move step.
    EXPECT_EQ(size, 16 + 8 + 152 + 125 + 5 * server->m_Game.m_Steps.size() + 96 + 16 + 29 + 6);
    Bytes buffer(size, 0xEE);
    EXPECT_EQ(SaveTable(*server, buffer.data(), size - 1), 0u);
    EXPECT_EQ(SaveTable(*server, nullptr, size), 0u);
    EXPECT_EQ(buffer, Bytes(size, 0xEE)) << "a refused save wrote";
    EXPECT_EQ(SaveTable(*server, buffer.data(), size), size);
}

// A snapshot of version 1, as this library first wrote it (real game A in play, 30 moves and more,
// a draw offer refused), must load in every later library, every field as the documented layout
// gives it. Rewrite it with KELM_UPDATE_SNAPSHOTS=1 only when the format gains a version, and keep
// the old file beside the new.
TEST_F(TableSnapshotTest, VersionOneSnapshotLoadsAsItsLayoutSays) {
    const std::string path = std::string(KELM_TEST_DATA_DIR) + "/snapshots/v1-game-a-in-play.kelt";
    if (std::getenv("KELM_UPDATE_SNAPSHOTS") != nullptr) {
        const Bytes bytes = Save(*ServerWhere(InPlayAfterAMove));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KELMServer loaded;
    ASSERT_EQ(LoadTable(loaded, file.data(), static_cast<unsigned>(file.size())), TABLE_LOADED);
    EXPECT_EQ(TableFields::Of(loaded).Encode(), file) << "a field did not land where the layout puts it";
    EXPECT_EQ(Save(loaded), file) << "version 1 is the current version: it saves back as it was";
    EXPECT_TRUE(InPlayAfterAMove(loaded));
    EXPECT_EQ(loaded.m_Users.size(), 2u);
}

struct RefusalCase {
    const char* name;
    bool (*base)(const KELMServer&);
    std::function<void(TableFields&)> edit;
    TableLoadResult expected;
};

void ToNewTable(TableFields& f) {
    const UserField users = f.users;
    f = TableFields{};
    f.game = StartFields{};
    f.game.turn = -1;
    f.game.started = 0;
    f.game.blackUser = 1;
    f.game.totalTime[0] = f.game.totalTime[1] = f.game.stepTime[0] = f.game.stepTime[1] = 0;
    f.game.map = Board{};
    f.game.maxSteps = 0x7FFFFFFF;
    f.users = users;
}

// One row per fault that LoadTable stops, each on the state where it shows.
const RefusalCase kRefusals[] = {
    {"NeverBegunButStaked", Seated,
     [](TableFields& f) {
         ToNewTable(f);
         f.stakeRate = 1;
     },
     TABLE_BAD_NEW_TABLE},
    {"NeverBegunButRelaying", Seated,
     [](TableFields& f) {
         ToNewTable(f);
         f.lastStep = scripts::RequestStep(3, 0);
     },
     TABLE_BAD_NEW_TABLE},
    {"TurnTwo", InPlayAfterAMove, [](TableFields& f) { f.game.turn = 2; }, TABLE_BAD_TURN},
    {"StartedTwo", InPlayAfterAMove, [](TableFields& f) { f.game.started = 2; }, TABLE_BAD_PHASE},
    {"PlayInModeFour", InPlayAfterAMove, [](TableFields& f) { f.game.mode = 4; }, TABLE_BAD_MODE},
    {"NegotiatingInAModeNoRulerGave", Negotiating,
     [](TableFields& f) {
         f.game.mode = 7;
         f.rulerMode = 1;
     },
     TABLE_BAD_MODE},
    {"LastModeFour", InPlayAfterAMove, [](TableFields& f) { f.lastMode = 4; }, TABLE_BAD_MODE},
    {"BlackUserTwo", InPlayAfterAMove, [](TableFields& f) { f.game.blackUser = 2; }, TABLE_BAD_BLACK_USER},
    {"OpeningFlagTwo", InPlayAfterAMove, [](TableFields& f) { f.game.normal = 2; }, TABLE_BAD_LAYOUT_KIND},
    {"StandardGameFromAnotherBoard", InPlayAfterAMove, [](TableFields& f) { f.game.map.at(3, 0) = 0; },
     TABLE_BAD_START_BOARD},
    {"BoardBeforePlay", Negotiating, [](TableFields& f) { f.game.map = StandardBoard(); },
     TABLE_BAD_START_BOARD},
    {"MoveLimitNotTheLayouts", InPlayAfterAMove, [](TableFields& f) { f.game.maxSteps = 200; },
     TABLE_BAD_MOVE_LIMIT},
    {"DrawOfferOfNobody", InPlayAfterAMove, [](TableFields& f) { f.game.request = REQ_DRAW; },
     TABLE_BAD_REQUEST},
    {"ResignationPendingWithARequester", InPlayAfterAMove,
     [](TableFields& f) {
         f.game.request = REQ_RESIGN;
         f.game.requester = 0;
     },
     TABLE_BAD_REQUEST},
    {"RequestBeforePlay", Negotiating, [](TableFields& f) { f.game.request = REQ_LOSE; }, TABLE_BAD_REQUEST},
    {"FourTakeBacksLeft", InPlayAfterAMove, [](TableFields& f) { f.game.requestLeft[1][0] = 4; },
     TABLE_BAD_ALLOWANCE},
    {"AllowanceUsedBeforePlay", Negotiating, [](TableFields& f) { f.game.requestLeft[0][1] = 2; },
     TABLE_BAD_ALLOWANCE},
    {"StepTimesDifferInPlay", InPlayAfterAMove, [](TableFields& f) { f.game.stepTime[1] += 1; },
     TABLE_BAD_TIMES},
    {"MoreTimeLeftThanAgreed", InPlayAfterAMove,
     [](TableFields& f) { f.game.totalTime[0] = f.agreedTotal + 1; }, TABLE_BAD_TIMES},
    {"HalfAProposal", Negotiating, [](TableFields& f) { f.game.totalTime[1] = 0; }, TABLE_BAD_TIMES},
    {"WinnerTwo", InPlayAfterAMove, [](TableFields& f) { f.winner = 2; }, TABLE_BAD_WINNER},
    {"WinnerBeforePlay", Negotiating, [](TableFields& f) { f.winner = 0; }, TABLE_BAD_WINNER},
    {"AMoveTheRulesRefuse", InPlayAfterAMove,
     [](TableFields& f) {
         // The first move, a horse, sent two points straight ahead; the boards follow it so that
         // only the move is at fault.
         KELMStepPackage& m = f.game.moves[1];
         f.board.at(m.to.row, m.to.col) = 0;
         m.to.row = static_cast<signed char>(m.from.row - 2);
         m.to.col = m.from.col;
         f.board = f.game.map;
         for (const KELMStepPackage& move : f.game.moves)
             ApplyRaw(f.board, move);
     },
     TABLE_BAD_HISTORY},
    {"MovesBeforePlay", Negotiating, [](TableFields& f) { f.game.moves = {Move(kRedCannon, 2, 7, 2, 4)}; },
     TABLE_BAD_HISTORY},
    {"BoardNotTheHistoryReplayed", InPlayAfterAMove, [](TableFields& f) { f.board.at(4, 4) ^= 0x01; },
     TABLE_BAD_BOARD},
    {"CheckStatusTheHistoryDoesNotGive", InPlayAfterAMove, [](TableFields& f) { f.status[1] ^= 1; },
     TABLE_BAD_CHECK_STATUS},
    {"StakeMultiplierThree", InPlayAfterAMove, [](TableFields& f) { f.stakeRate = 3; }, TABLE_BAD_TERMS},
    {"BetAbove16Bits", InPlayAfterAMove, [](TableFields& f) { f.redBet = 65536; }, TABLE_BAD_TERMS},
    {"AgreedTotalTimeTooShort", Negotiating, [](TableFields& f) { f.agreedTotal = 119; }, TABLE_BAD_TERMS},
    {"RelayingAStepOfKindFour", InPlayAfterAMove, [](TableFields& f) { f.lastStep = {4}; },
     TABLE_BAD_LAST_STEP},
    {"RelayingAMoveNotTheLatest", InPlayAfterAMove,
     [](TableFields& f) { f.lastStep = scripts::MoveStep(f.game.moves[0]); }, TABLE_BAD_LAST_STEP},
    {"RelayingNothingInPlay", InPlayAfterAMove, [](TableFields& f) { f.lastStep.clear(); },
     TABLE_BAD_LAST_STEP},
    {"RelayingAStepCutShort", InPlayAfterAMove, [](TableFields& f) { f.lastStep.pop_back(); },
     TABLE_BAD_LAST_STEP},
    {"RelayingASettingInPlay", InPlayAfterAMove,
     [](TableFields& f) { f.lastStep = scripts::SettingStep(0, 900, 25); }, TABLE_BAD_LAST_STEP},
    {"RelayingAnotherRequestThanTheOneWaiting", TakeBackAsked,
     [](TableFields& f) { f.lastStep = scripts::RequestStep(REQ_DRAW, f.lastStep[2]); }, TABLE_BAD_LAST_STEP},
    {"RelayingARefusalOfATakeBackNobodyCouldAsk", JustStarted,
     [](TableFields& f) { f.lastStep = scripts::RequestStep(REQ_REGRET, 0xFF); }, TABLE_BAD_LAST_STEP},
    {"RelayingTheStartWithAnAllowanceUsed", JustStarted, [](TableFields& f) { f.game.requestLeft[0][1] = 2; },
     TABLE_BAD_LAST_STEP},
    {"RelayingTheOtherUsersResignation", Resigned,
     [](TableFields& f) { f.lastStep[2] = static_cast<unsigned char>(1 - f.game.turn); },
     TABLE_BAD_LAST_STEP},
    // Endings: the winner and the resignation as the ending that stopped the game leaves them.
    {"WinnerWithNoEnding", InPlayAfterAMove, [](TableFields& f) { f.winner = f.game.turn; },
     TABLE_BAD_ENDING},
    {"ResignationWithNoWinner", Resigned, [](TableFields& f) { f.winner = -1; }, TABLE_BAD_ENDING},
    {"DeclaredLossWithNoWinner", Resigned,
     [](TableFields& f) {
         f.game.request = REQ_LOSE;
         f.lastStep[1] = REQ_LOSE;
         f.winner = -1;
     },
     TABLE_BAD_ENDING},
    {"ResignationWonByTheResigner", Resigned, [](TableFields& f) { f.winner = f.game.turn; },
     TABLE_BAD_ENDING},
    {"ResignationRelayedButNotRecorded", InPlayAfterAMove,
     [](TableFields& f) {
         f.lastStep = scripts::RequestStep(REQ_RESIGN, static_cast<unsigned char>(f.game.turn));
     },
     TABLE_BAD_ENDING},
    {"GeneralTakenWonByTheLoser", GeneralTaken, [](TableFields& f) { f.winner = 1 - f.winner; },
     TABLE_BAD_ENDING},
    {"MovesAfterAGeneralWasTaken", GeneralTaken,
     [](TableFields& f) {
         // The taker moves on, a move the rules allow; the boards, its check status and the relay
         // follow it, so that only the move after the end is at fault.
         KELMGame judge;
         judge.m_bStarted = 1;
         judge.m_nBlackUser = f.game.blackUser;
         KELMStepPackage next[128];
         ASSERT_GT(judge.GetLegalSteps(f.winner, f.board.cells, next, 128, false), 0);
         f.game.moves.push_back(next[0]);
         ApplyRaw(f.board, next[0]);
         f.status[f.winner] = judge.GetJiangStatus(f.winner, f.board.cells);
         f.lastStep = scripts::MoveStep(next[0]);
     },
     TABLE_BAD_ENDING},
    {"ResignationBeforeItsMoves", TakeBackAsked,
     [](TableFields& f) {
         f.game.request = REQ_RESIGN;
         f.game.requester = -1;
         f.winner = 1 - f.game.turn;
         f.lastStep = scripts::RequestStep(REQ_RESIGN, static_cast<unsigned char>(f.game.turn));
     },
     TABLE_BAD_ENDING},
    {"DrawAgreedBeforeItsMoves", TakeBackAsked,
     [](TableFields& f) {
         f.game.request = 0;
         f.game.requester = -1;
         f.lastStep = scripts::RequestStep(REQ_DRAW, static_cast<unsigned char>(f.game.turn));
     },
     TABLE_BAD_ENDING},
    // A request waits only with its allowance and its moves.
    {"TakeBackWaitingWithNoneLeft", TakeBackAsked,
     [](TableFields& f) { f.game.requestLeft[f.game.requester][0] = 0; }, TABLE_BAD_REQUEST},
    {"DrawOfferWaitingBeforeItsMoves", TakeBackAsked, [](TableFields& f) { f.game.request = REQ_DRAW; },
     TABLE_BAD_REQUEST},
    // The user on move: passed by every move, request and answer, kept by the endings.
    {"TurnFlippedAfterAMove", InPlayAfterAMove, [](TableFields& f) { f.game.turn ^= 1; },
     TABLE_BAD_TURN_ORDER},
    {"TurnFlippedAfterARefusal", DrawRefused, [](TableFields& f) { f.game.turn ^= 1; }, TABLE_BAD_TURN_ORDER},
    {"TurnKeptByARequest", TakeBackAsked, [](TableFields& f) { f.game.turn ^= 1; }, TABLE_BAD_TURN_ORDER},
    {"TurnPassedByTakingAGeneral", GeneralTaken, [](TableFields& f) { f.game.turn ^= 1; },
     TABLE_BAD_TURN_ORDER},
    {"TurnNotTheStartPackages", JustStarted, [](TableFields& f) { f.game.turn ^= 1; }, TABLE_BAD_TURN_ORDER},
};

class Refusals : public TableSnapshotTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, NameTheFaultAndLeaveTheServerAsItWas) {
    const RefusalCase& c = GetParam();
    const auto source = ServerWhere(c.base);
    TableFields fields = TableFields::Of(*source);
    ASSERT_EQ(fields.Encode(), Save(*source));
    c.edit(fields);
    const Bytes bad = fields.Encode();
    const auto target = ServerWhere(Negotiating);
    const Bytes before = Save(*target);
    EXPECT_EQ(LoadTable(*target, bad.data(), static_cast<unsigned>(bad.size())), c.expected);
    EXPECT_EQ(Save(*target), before);
    EXPECT_EQ(TableFields::Of(*target).Encode(), before);
}

INSTANTIATE_TEST_SUITE_P(EachFault, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

// The frame around the fields: the header, the length given and the sections.
TEST_F(TableSnapshotTest, FramingFaultsAreRefusedWithTheirOwnResults) {
    const auto source = ServerWhere(InPlayAfterAMove);
    const TableFields fields = TableFields::Of(*source);
    const Bytes good = fields.Encode();
    const Bytes body(good.begin() + 16, good.end());
    const auto target = ServerWhere(Negotiating);
    const Bytes before = Save(*target);
    const auto load = [&](const Bytes& bytes, std::size_t length) {
        return LoadTable(*target, bytes.data(), static_cast<unsigned>(length));
    };
    EXPECT_EQ(LoadTable(*target, nullptr, 0), TABLE_NO_DATA);
    EXPECT_EQ(load(good, 15), TABLE_SHORT);
    Bytes magic = good;
    magic[3] = 'M';
    EXPECT_EQ(load(magic, magic.size()), TABLE_BAD_MAGIC);
    for (const std::uint32_t version : {0u, 2u, 0xFFFFFFFFu}) {
        TableFields newer = fields;
        newer.version = version;
        const Bytes bytes = newer.Seal(body);
        EXPECT_EQ(load(bytes, bytes.size()), TABLE_UNKNOWN_VERSION) << version;
    }
    Bytes longer = good;
    longer.push_back(0);
    EXPECT_EQ(load(longer, longer.size()), TABLE_WRONG_LENGTH);
    EXPECT_EQ(load(good, good.size() - 1), TABLE_WRONG_LENGTH);
    for (const std::size_t at : {std::size_t{16}, good.size() / 2, good.size() - 1}) {
        Bytes flipped = good;
        flipped[at] ^= 0x10;
        EXPECT_EQ(load(flipped, flipped.size()), TABLE_BAD_CHECKSUM) << "byte " << at;
    }
    // Sections that do not fill the body exactly, each sealed with a right checksum.
    Bytes trailing = body;
    trailing.push_back(0);
    Bytes manyUsers = body;
    WriteLe32(&manyUsers[4], 0x7FFFFFFF);
    Bytes negativeMoves = body;
    WriteLe32(&negativeMoves[8 + 152 + 121], -1);
    Bytes longStep = body;
    WriteLe32(&longStep[longStep.size() - 10], 7);
    for (const Bytes* b : {&trailing, &manyUsers, &negativeMoves, &longStep}) {
        const Bytes sealed = fields.Seal(*b);
        EXPECT_EQ(load(sealed, sealed.size()), TABLE_MALFORMED);
    }
    EXPECT_EQ(Save(*target), before);
}

// The library's checksum, on whichever route this build and processor run (the instruction on
// x86-64, its tables in the portable build), against the bit-by-bit one above: bodies of every
// length through several rounds of its three lanes, its words and its tail bytes, at every
// alignment of a word. A body sealed with the reference passes the checksum (and fails later, being
// noise); with any one bit of it changed, it fails the checksum.
TEST_F(TableSnapshotTest, ChecksumIsTheReferenceOnEveryLengthAndAlignment) {
    std::uint32_t state = 12345;
    const auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<unsigned char>(state >> 24);
    };
    const TableFields fields;
    KELMServer target;
    const Bytes before = Save(target);
    for (std::size_t length = 0; length <= 1200; ++length) {
        Bytes body(length);
        for (unsigned char& b : body)
            b = noise();
        const Bytes sealed = fields.Seal(body);
        const std::size_t shift = length % 8;  // where the snapshot starts within a word
        Bytes room(shift + sealed.size());
        std::memcpy(room.data() + shift, sealed.data(), sealed.size());
        unsigned char* at = room.data() + shift;
        const auto load = [&] { return LoadTable(target, at, static_cast<unsigned>(sealed.size())); };
        EXPECT_NE(load(), TABLE_BAD_CHECKSUM) << "length " << length;
        const std::size_t bit = noise() % 32;
        at[12 + bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
        EXPECT_EQ(load(), TABLE_BAD_CHECKSUM) << "length " << length << ", checksum bit " << bit;
    }
    EXPECT_EQ(Save(target), before);
}

}  // namespace
