// The fast routes against the step-by-step ones they replace, which stay here as the reference:
// the server and the client judge a host's bytes in place instead of copying them into a KELMStep
// first; a step reuses its block instead of allocating a fresh one; perft makes and takes back
// moves on one board from tables instead of copying boards and filling lists. A difference in
// any answer, field or byte is a fault of the fast route.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KELMLogic.h"
#include "Perft.h"
#include "support/GameFixtures.h"
#include "support/HostFixtures.h"

namespace {

using namespace KELM;
using namespace kelm;
using namespace fixtures;

// A small deterministic generator, so that a failure can be replayed.
class Random {
public:
    explicit Random(std::uint32_t seed) : m_State(seed) {}
    std::uint32_t Next() {
        m_State = m_State * 1664525u + 1013904223u;
        return m_State >> 8;
    }
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }
    bool OneIn(std::uint32_t n) { return Below(n) == 0; }

private:
    std::uint32_t m_State;
};

// ---- the old route of the server's and the client's Step ---------------------------------------

// The server's Step in the play phase as it was: the bytes copied into a KELMStep, judged and
// applied from it, and kept in a freshly allocated last step; nothing after a game-over result
// (`over`), and no acceptance by the requester. The clock is frozen at the time the game started,
// so the charge the server makes first changes nothing.
Gc_Game_StepResult ReferenceServerStep(KELMServer& server, bool& over, int user, const unsigned char* data,
                                       unsigned len) {
    KELMStep step;
    if (over || !step.Create(data, len) || step.m_pBuffer[0] == STEP_START ||
        server.m_Game._CheckStep(user, step) != 0)
        return GSR_INVALID;
    if (step.m_pBuffer[0] == STEP_REQUEST && server.m_Game.m_nRequester == user && step.m_pPackage[1] != 0xFF)
        return GSR_INVALID;
    const Gc_Game_StepResult result = server.m_Game._DoStep(user, step);
    if (result != GSR_INVALID) {
        server.m_LastStep.Reset();
        server.m_LastStep = step;
    }
    over = result == GSR_GAMEOVER;
    return result;
}

Gc_Game_StepResult ReferenceClientStep(KELMClient& client, int user, const unsigned char* data,
                                       unsigned len) {
    KELMStep step;
    if (!step.Create(data, len) || client.m_Game._CheckStep(user, step) != 0)
        return GSR_INVALID;
    return client.m_Game._DoStep(user, step);
}

// GetLastStep as it was: measured first, then packaged into a buffer big enough.
int ReferenceGetLastStep(KELMServer& server, unsigned char* buffer, int size) {
    const int length = server.m_LastStep.GetStepLength(nullptr, 0);
    if (buffer == nullptr && size == 0)
        return length;
    if (buffer == nullptr || size < length)
        return -1;
    server.m_LastStep.Package(buffer, static_cast<unsigned int>(size));
    return length;
}

// Every size around the length, with and without a buffer: the same answer and the same bytes.
::testing::AssertionResult SameGetLastStep(KELMServer& server) {
    const int length = server.m_LastStep.GetStepLength(nullptr, 0);
    for (const int size : {-1, 0, 1, length - 1, length, length + 7}) {
        for (const bool withBuffer : {false, true}) {
            Bytes fast(256, 0xAA), reference(256, 0xAA);
            const int a = server.GetLastStep(0, withBuffer ? fast.data() : nullptr, size, 0, 0);
            const int b = ReferenceGetLastStep(server, withBuffer ? reference.data() : nullptr, size);
            if (a != b || fast != reference)
                return ::testing::AssertionFailure()
                       << "GetLastStep with size " << size << (withBuffer ? "" : ", no buffer") << ": " << a
                       << ", as it was " << b;
        }
    }
    return ::testing::AssertionSuccess();
}

Bytes LastStep(KELMServer& server) {
    const int length = server.GetLastStep(0, nullptr, 0, 0, 0);
    Bytes bytes(length > 0 ? static_cast<std::size_t>(length) : 0);
    if (length > 0)
        server.GetLastStep(0, bytes.data(), length, 0, 0);
    return bytes;
}

Bytes Status(KELMServer& server) {
    Bytes bytes(static_cast<std::size_t>(server.GetGameStatus(0, nullptr, 0, true, 0, 0)));
    server.GetGameStatus(0, bytes.data(), static_cast<unsigned>(bytes.size()), true, 0, 0);
    return bytes;
}

// A step a host or a hostile user might send in the play phase: mostly moves the rules allow,
// then moves of any bytes, requests and answers of every kind, other kinds, and cut-off bytes.
struct Sent {
    int user;
    Bytes bytes;
    unsigned len;  // the length the host claims, at most the bytes there are
};

Sent NextStep(Random& random, const KELMGame& game) {
    const int turn = game.m_nTurn;
    int user = random.OneIn(8) ? static_cast<int>(random.Below(4)) - 1 : turn;
    Bytes bytes;
    const std::uint32_t pick = random.Below(100);
    if (pick < 55) {
        PerftCounter rules(PerftRules::Module);
        std::vector<PerftMove> legal;
        const bool black = turn == game.m_nBlackUser;
        rules.Generate(game.m_nCurMap, PerftUser(black), legal);
        if (!legal.empty())
            bytes = MoveBytes(legal[random.Below(static_cast<std::uint32_t>(legal.size()))].step);
    } else if (pick < 75) {
        static constexpr unsigned char kCodes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x81, 0x82,
                                                   0x83, 0x84, 0x85, 0x86, 0x87, 0x00, 0x08, 0x80, 0xFF};
        const auto code = kCodes[random.Below(sizeof kCodes)];
        const int fromRow = static_cast<int>(random.Below(11)), fromCol = static_cast<int>(random.Below(10));
        const char onBoard = fromRow < 10 && fromCol < 9 ? game.m_nCurMap[fromRow][fromCol] : 0;
        bytes =
            MoveBytes(random.OneIn(2) && onBoard != 0 ? static_cast<unsigned char>(onBoard) : code, fromRow,
                      fromCol, static_cast<int>(random.Below(11)), static_cast<int>(random.Below(10)));
    } else if (pick < 92) {
        static constexpr unsigned char kUserBytes[] = {0, 1, 0xFF, 2};
        const unsigned char userByte =
            random.OneIn(2) ? static_cast<unsigned char>(turn) : kUserBytes[random.Below(4)];
        bytes = RequestBytes(static_cast<unsigned char>(random.Below(7)), userByte);
    } else if (pick < 95) {
        bytes = SettingBytes(static_cast<unsigned char>(random.Below(4)), 1200, 30);
    } else if (pick < 97) {
        bytes = Bytes(StepSize(STEP_START), 0);
        bytes[0] = STEP_START;
    } else {
        bytes = {static_cast<unsigned char>(4 + random.Below(252))};
    }
    if (bytes.empty())
        bytes = RequestBytes(REQ_LOSE, static_cast<unsigned char>(turn));
    // Now and then the host hands over fewer bytes than the kind needs, or none at all.
    unsigned len = static_cast<unsigned>(bytes.size());
    if (random.OneIn(20))
        len = random.Below(len + 1);
    if (user < -1)
        user = -1;
    return {user, bytes, len};
}

// Two tables driven alike, one through the fast route and one through the reference, game after
// game at the same objects, with every field and byte compared after every step.
class Tables : public ::testing::Test {
protected:
    void SetUp() override {
        const Gc_Game_User users[2] = {MakeUser("red", 1, 100), MakeUser("black", 2, 200)};
        for (KELMServer* server : {&m_Fast, &m_Reference})
            server->SetUserInfos(2, users);
        for (KELMClient* client : {&m_FastClient, &m_ReferenceClient})
            client->SetUserInfos(2, users);
    }

    // A new game on both tables through the server's own Step: the negotiation is not the route
    // under test. Both clients load the relayed start package.
    void Start() {
        KELMRuler ruler;
        for (KELMServer* server : {&m_Fast, &m_Reference}) {
            server->EndGame();
            ASSERT_TRUE(server->BeginGame(ruler, 0));
            const Bytes settings = SettingBytes(0, 1200, 30);
            const int red = server->m_Game.m_nTurn;
            ASSERT_EQ(server->Step(red, settings.data(), 10), GSR_CONTINUE);
            ASSERT_EQ(server->Step(1 - red, settings.data(), 10), GSR_CONTINUE);
            ASSERT_TRUE(server->m_Game.m_bStarted);
        }
        m_ReferenceOver = false;
        const Bytes start = LastStep(m_Fast);
        for (KELMClient* client : {&m_FastClient, &m_ReferenceClient}) {
            client->EndGame();
            client->BeginGame(ruler);
            ASSERT_NE(client->Step(client->m_Game.m_nTurn, start.data(), static_cast<unsigned>(start.size())),
                      GSR_INVALID);
        }
    }

    FakeClock m_Clock{1700000000};
    KELMServer m_Fast, m_Reference;
    bool m_ReferenceOver = false;
    KELMClient m_FastClient, m_ReferenceClient;
};

TEST_F(Tables, InPlaceStepsAnswerAndStoreAsCopiedSteps) {
    Random random(20261222);
    int judged = 0, games = 0, ownAcceptances = 0;
    ASSERT_NO_FATAL_FAILURE(Start());
    for (int i = 0; i < 20000; ++i) {
        const Sent sent = NextStep(random, m_Reference.m_Game);
        const unsigned char* data = random.OneIn(200) ? nullptr : sent.bytes.data();
        // An acceptance by the requester, which only the server refuses: the clients never see it.
        const KELMGame& game = m_Reference.m_Game;
        const bool ownAcceptance = data != nullptr && sent.len >= 3 && data[0] == STEP_REQUEST &&
                                   game.m_nRequester != -1 && game.m_nRequester == sent.user &&
                                   data[2] != 0xFF;
        const Gc_Game_StepResult fast = m_Fast.Step(sent.user, data, sent.len);
        const Gc_Game_StepResult reference =
            ReferenceServerStep(m_Reference, m_ReferenceOver, sent.user, data, sent.len);
        ASSERT_EQ(fast, reference) << "server, step " << i;
        ASSERT_TRUE(SameGame(m_Reference.m_Game, m_Fast.m_Game)) << "server, step " << i;
        ASSERT_EQ(LastStep(m_Fast), LastStep(m_Reference)) << "server, step " << i;
        ASSERT_TRUE(SameGetLastStep(m_Fast)) << "server, step " << i;
        ASSERT_EQ(Status(m_Fast), Status(m_Reference)) << "server, step " << i;

        ++judged;
        if (ownAcceptance) {
            ++ownAcceptances;
            ASSERT_EQ(fast, GSR_INVALID) << "an acceptance by the requester, step " << i;
            continue;
        }
        ASSERT_EQ(m_FastClient.Step(sent.user, data, sent.len),
                  ReferenceClientStep(m_ReferenceClient, sent.user, data, sent.len))
            << "client, step " << i;
        ASSERT_TRUE(SameGame(m_ReferenceClient.m_Game, m_FastClient.m_Game)) << "client, step " << i;
        ASSERT_TRUE(SameGame(m_Reference.m_Game, m_FastClient.m_Game))
            << "client follows the server, step " << i;
        if (fast == GSR_GAMEOVER) {
            ++games;
            // Now and then the host tries one more step before it ends the game: both refuse it.
            if (random.OneIn(2)) {
                const Sent more = NextStep(random, m_Reference.m_Game);
                ASSERT_EQ(m_Fast.Step(more.user, more.bytes.data(), more.len), GSR_INVALID);
                ASSERT_EQ(
                    ReferenceServerStep(m_Reference, m_ReferenceOver, more.user, more.bytes.data(), more.len),
                    GSR_INVALID);
                ASSERT_TRUE(SameGame(m_Reference.m_Game, m_Fast.m_Game)) << "server, after step " << i;
            }
            ASSERT_NO_FATAL_FAILURE(Start());
        }
    }
    EXPECT_GT(games, 20) << "too few games ended to cover the steps across games";
    EXPECT_GT(ownAcceptances, 0) << "no acceptance by the requester was tried";
    EXPECT_EQ(judged, 20000);
}

// A start package (a status package loaded as a game) reserves its history up to the move limit,
// so that the game's moves need no allocation; a hostile limit must not reserve without bound.
struct ReserveCase {
    const char* name;
    std::int32_t maxSteps;
    std::size_t moves;
    std::size_t atLeast;
    std::size_t atMost;
};

class HistoryReserve : public ::testing::TestWithParam<ReserveCase> {};

TEST_P(HistoryReserve, UpToTheMoveLimitWithinABound) {
    const ReserveCase& c = GetParam();
    StartFields fields;
    fields.maxSteps = c.maxSteps;
    KELMGame game;
    game.m_Steps.resize(5000);  // a long history before must not stay with the new game
    for (std::size_t i = 0; i < c.moves; ++i) {
        // Horses out and back: any number of moves on the standard board.
        const KELMStepPackage move = i % 4 == 0   ? Move(kRedHorse, 0, 1, 2, 2)
                                     : i % 4 == 1 ? Move(kBlackHorse, 9, 1, 7, 2)
                                     : i % 4 == 2 ? Move(kRedHorse, 2, 2, 0, 1)
                                                  : Move(kBlackHorse, 7, 2, 9, 1);
        fields.moves.push_back(move);
    }
    const Bytes payload = fields.Payload();
    game.DoInitStep(0, AsPackage(payload));
    EXPECT_EQ(game.m_Steps.size(), c.moves);
    EXPECT_GE(game.m_Steps.capacity(), c.atLeast);
    EXPECT_LE(game.m_Steps.capacity(), c.atMost);
    const std::size_t room = game.m_Steps.capacity();
    game._EndGame();
    EXPECT_EQ(game.m_Steps.capacity(), room) << "the next game would allocate its history again";
}

INSTANTIATE_TEST_SUITE_P(Limits, HistoryReserve,
                         ::testing::Values(ReserveCase{"standard_limit", 300, 0, 300, 600},
                                           ReserveCase{"layout_limit", 200, 7, 200, 400},
                                           ReserveCase{"hostile_limit", 0x7FFFFFFF, 0, 0, 4096},
                                           ReserveCase{"negative_limit", -5, 3, 3, 4096},
                                           ReserveCase{"moves_beyond_the_limit", 2, 40, 40, 4096}),
                         [](const ::testing::TestParamInfo<ReserveCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- a step that reuses its block against fresh steps ------------------------------------------

// What a step shows a host: its length, its bytes, whether it has a payload, whether it is
// acceptable, and what its length becomes once a start step's count is raised above its room.
struct StepView {
    int length;
    Bytes bytes;
    bool hasPackage;
    bool available;
    int lengthWithRaisedCount;

    bool operator==(const StepView&) const = default;
};

StepView View(KELMStep& step) {
    StepView view{step.GetStepLength(nullptr, 0), {}, step.m_pPackage != nullptr, step.IsAvailable(), 0};
    if (view.length > 0) {
        view.bytes.resize(static_cast<std::size_t>(view.length));
        step.Package(view.bytes.data(), static_cast<unsigned>(view.length));
    }
    if (view.length >= static_cast<int>(StepSize(STEP_START)) && step.m_pBuffer[0] == STEP_START) {
        // One more move: a step made with no room for it must refuse it, not read past its room.
        unsigned char* field = step.m_pBuffer + START_STEP_COUNT_OFFSET;
        const std::int32_t count = ReadLe32(field);
        WriteLe32(field, count + 1);
        view.lengthWithRaisedCount = step.GetStepLength(nullptr, 0);
        WriteLe32(field, count);
    }
    return view;
}

Bytes RandomStepBytes(Random& random) {
    static constexpr unsigned char kKinds[] = {STEP_SETTING, STEP_START, STEP_MOVE, STEP_REQUEST, 7, 0xFF};
    const unsigned char kind = kKinds[random.Below(sizeof kKinds)];
    std::int32_t count = 0;
    if (kind == STEP_START)
        count = static_cast<std::int32_t>(random.Below(random.OneIn(4) ? 400 : 4));
    Bytes bytes(StepSize(kind, static_cast<std::size_t>(count)) + random.Below(3));
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random.Next());
    bytes[0] = kind;
    if (kind == STEP_START)
        WriteLe32(&bytes[START_STEP_COUNT_OFFSET], random.OneIn(10) ? -1 : count);
    return bytes;
}

TEST(StepReuse, AReusedStepShowsWhatAFreshStepShows) {
    Random random(7);
    KELMStep reused;
    auto reference = std::make_unique<KELMStep>();
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t op = random.Below(6);
        if (op == 0 || op == 1) {
            const Bytes bytes = RandomStepBytes(random);
            const auto len = random.OneIn(8) ? random.Below(static_cast<std::uint32_t>(bytes.size()))
                                             : static_cast<std::uint32_t>(bytes.size());
            auto fresh = std::make_unique<KELMStep>();
            const bool created = fresh->Create(bytes.data(), len);
            ASSERT_EQ(reused.Create(bytes.data(), len), created) << "op " << i;
            if (created)
                reference = std::move(fresh);
        } else if (op == 2) {
            static constexpr unsigned char kKinds[] = {STEP_SETTING, STEP_START, STEP_MOVE, STEP_REQUEST, 9};
            const unsigned char kind = kKinds[random.Below(sizeof kKinds)];
            const int n = static_cast<int>(random.Below(300)) - 3;
            reused.SetStepType(kind, n);
            reference = std::make_unique<KELMStep>(kind, n);
        } else if (op == 3) {
            KELMStep source;
            if (!random.OneIn(4)) {
                const Bytes bytes = RandomStepBytes(random);
                source.Create(bytes.data(), static_cast<unsigned>(bytes.size()));
            }
            reused = source;
            if (source.GetStepLength(nullptr, 0) >= 0) {  // an empty source leaves the target as it was
                reference = std::make_unique<KELMStep>();
                *reference = source;
            }
        } else if (op == 4 && reused.m_pBuffer != nullptr) {
            // The host hands the step its own bytes back.
            const int length = reused.GetStepLength(nullptr, 0);
            if (length > 0) {
                const Bytes own(reused.m_pBuffer, reused.m_pBuffer + length);
                ASSERT_TRUE(reused.Create(reused.m_pBuffer, static_cast<unsigned>(length))) << "op " << i;
                reference = std::make_unique<KELMStep>();
                reference->Create(own.data(), static_cast<unsigned>(own.size()));
            }
        } else {
            reused.Reset();
            reference = std::make_unique<KELMStep>();
        }
        ASSERT_EQ(View(reused), View(*reference)) << "op " << i;
        KELMStep copy(reused), referenceCopy(*reference);
        ASSERT_EQ(View(copy), View(referenceCopy)) << "copy after op " << i;
    }
}

// ---- perft on one board against the step-by-step count -----------------------------------------

// The count as it was made: every point tried as a target, the geometry asked, the move judged,
// a copy of the board for each move, and the opponent's check status for standard rules.
std::uint64_t ReferencePerft(const KELMGame& game, const KELMBoard& board, int user, int depth,
                             bool standard) {
    if (depth == 0)
        return 1;
    const bool black = user == game.m_nBlackUser;
    std::uint64_t total = 0;
    for (int from = 0; from < 90; ++from) {
        const char code = board[from / 9][from % 9];
        if (code == 0 || IsBlack(code) != black)
            continue;
        for (int to = 0; to < 90; ++to) {
            const KELMStepPackage step{
                code,
                {static_cast<signed char>(from / 9), static_cast<signed char>(from % 9)},
                {static_cast<signed char>(to / 9), static_cast<signed char>(to % 9)}};
            if (!KELMStep::IsNormalAvailable(step) || game.CheckNormalStep(user, step, board) != MOVE_LEGAL)
                continue;
            KELMBoard next;
            std::memcpy(next, board, sizeof next);
            if (game.DoNormalStep(user, step, next) == GSR_GAMEOVER) {
                ++total;
                continue;
            }
            if (standard && game.GetJiangStatus(1 - user, next) != JIANG_NONE)
                continue;
            total += ReferencePerft(game, next, 1 - user, depth - 1, standard);
        }
    }
    return total;
}

struct PerftBoard {
    std::string name;
    KELMBoard board;
    bool blackToMove;
    int depth;
};

std::vector<PerftBoard> PerftBoards() {
    std::vector<PerftBoard> boards;
    const char* fens[] = {
        "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w",
        "r1ba1a3/4kn3/2n1b4/pNp1p1p1p/4c4/6P2/P1P2R2P/1CcC5/9/2BAKAB2 w",
        "1cbak4/9/n2a5/2p1p3p/5cp2/2n2N3/6PCP/3AB4/2C6/3A1K1N1 w",
        "5a3/3k5/3aR4/9/5r3/5n3/9/3A1A3/5K3/2BC2B2 w",
        "C2akab2/9/2c1b1n1c/2r1p3p/2p6/1R4P2/P1n1P3P/B1N1C1N2/4A4/4KAB2 b",
        "4k4/9/9/9/4P4/9/9/9/9/4K4 w",    // a pawn that may not leave the file between the generals
        "3k5/9/9/9/9/9/9/9/4K4/9 w",      // generals on different files, one step from facing
        "4k4/4a4/9/9/9/9/9/9/4A4/4K4 b",  // generals on one file, screened
    };
    int n = 0;
    for (const char* fen : fens) {
        FenPosition pos;
        EXPECT_TRUE(ParseFen(fen, pos)) << fen;
        PerftBoard b{"fen" + std::to_string(n++), {}, pos.blackToMove, 3};
        std::memcpy(b.board, pos.board, sizeof b.board);
        boards.push_back(b);
    }
    // Boards no game would reach: any byte anywhere, several generals or none, odd codes as screens.
    Random random(99);
    static constexpr unsigned char kCodes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x81, 0x82,
                                               0x83, 0x84, 0x85, 0x86, 0x87, 0x08, 0x80, 0xFF, 0x47};
    for (int i = 0; i < 24; ++i) {
        PerftBoard b{"random" + std::to_string(i), {}, random.OneIn(2), 2};
        const std::uint32_t pieces = 6 + random.Below(20);
        for (std::uint32_t k = 0; k < pieces; ++k)
            b.board[random.Below(10)][random.Below(9)] =
                static_cast<char>(kCodes[random.Below(sizeof kCodes)]);
        if (!random.OneIn(4)) {
            b.board[random.Below(3)][3 + random.Below(3)] = kRedGeneral;
            b.board[7 + random.Below(3)][3 + random.Below(3)] = kBlackGeneral;
        }
        boards.push_back(b);
    }
    return boards;
}

TEST(PerftRoute, CountsAsTheStepByStepReference) {
    const PerftCounter judge(PerftRules::Standard);
    const KELMGame& game = judge.Game();
    std::uint64_t leaves = 0;
    for (const PerftBoard& b : PerftBoards()) {
        for (const bool standard : {true, false}) {
            PerftCounter perft(standard ? PerftRules::Standard : PerftRules::Module);
            const int user = PerftUser(b.blackToMove);
            for (int depth = 1; depth <= b.depth; ++depth) {
                const std::uint64_t expected = ReferencePerft(game, b.board, user, depth, standard);
                ASSERT_EQ(perft.Count(b.board, user, depth), expected)
                    << b.name << (standard ? " standard" : " module") << " depth " << depth;
                leaves += expected;
            }
            // Count leaves the board it was given as it was.
            KELMBoard copy;
            std::memcpy(copy, b.board, sizeof copy);
            perft.Count(copy, user, 2);
            ASSERT_EQ(std::memcmp(copy, b.board, sizeof copy), 0) << b.name;
        }
    }
    EXPECT_GT(leaves, 100000u);
}

}  // namespace
