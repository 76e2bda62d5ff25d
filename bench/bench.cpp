// kelm-bench: the cost of the module's hot paths, from one geometry test to a whole served game.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Fen.h"
#include "KELMLogic.h"
#include "Perft.h"
#include "Table.h"
#include "harness/Moves.h"

using namespace KELM;
using namespace kelm;

namespace {

// Game A of the real games, played to ply 40: a middle game with most pieces still on the board.
constexpr const char* MIDDLE_GAME_FEN = "1Ccakab2/9/4b1n1c/r3p3p/2p6/1R3NP2/P3P3P/B1N1n4/4A4/4KAB2 w";
// Game A at ply 35: red's cannon gives check over black's advisor.
constexpr const char* CHECK_FEN = "C2akab2/9/2c1b1n1c/2r1p3p/2p6/1R4P2/P1n1P3P/B1N1C1N2/4A4/4KAB2 b";

FenPosition Position(const char* fen) {
    FenPosition pos;
    ParseFen(fen, pos);
    return pos;
}

std::vector<KELMStepPackage> LegalMoves(const FenPosition& pos) {
    std::vector<PerftMove> legal;
    PerftCounter(PerftRules::Module).Generate(pos.board, PerftUser(pos.blackToMove), legal);
    std::vector<KELMStepPackage> moves;
    for (const PerftMove& move : legal)
        moves.push_back(move.step);
    return moves;
}

KELMGame PlayingGame() {
    KELMGame game;
    game.m_bStarted = 1;
    game.m_nBlackUser = PERFT_BLACK_USER;
    return game;
}

// Every from/to pair of every piece code: mostly refusals, as a fuzzing host would send.
void BM_IsNormalAvailable_AllPairs(benchmark::State& state) {
    std::vector<KELMStepPackage> moves;
    for (const unsigned char code :
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87})
        for (int p = 0; p < BOARD_POINTS; ++p)
            for (int q = 0; q < BOARD_POINTS; ++q)
                moves.push_back(
                    {static_cast<char>(code),
                     {static_cast<signed char>(p / BOARD_COLS), static_cast<signed char>(p % BOARD_COLS)},
                     {static_cast<signed char>(q / BOARD_COLS), static_cast<signed char>(q % BOARD_COLS)}});
    for (auto _ : state) {
        int available = 0;
        for (const KELMStepPackage& move : moves)
            available += KELMStep::IsNormalAvailable(move);
        benchmark::DoNotOptimize(available);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * moves.size()));
}
BENCHMARK(BM_IsNormalAvailable_AllPairs);

// The full judgement of every legal move (trial board and check detection included), or of every
// geometric candidate (most refused by the board tests), of the side to move.
void CheckNormalStep(benchmark::State& state, const char* fen, bool legalOnly) {
    const FenPosition pos = Position(fen);
    const std::vector<KELMStepPackage> moves =
        legalOnly ? LegalMoves(pos) : harness::GeometricMoves(pos.board, pos.blackToMove);
    const KELMGame game = PlayingGame();
    const int user = PerftUser(pos.blackToMove);
    for (auto _ : state) {
        int legal = 0;
        for (const KELMStepPackage& move : moves)
            legal += game.CheckNormalStep(user, move, pos.board) == MOVE_LEGAL;
        benchmark::DoNotOptimize(legal);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * moves.size()));
    state.counters["moves"] = static_cast<double>(moves.size());
}
BENCHMARK_CAPTURE(CheckNormalStep, opening_legal, STANDARD_FEN.data(), true);
BENCHMARK_CAPTURE(CheckNormalStep, opening_candidates, STANDARD_FEN.data(), false);
BENCHMARK_CAPTURE(CheckNormalStep, middle_game_legal, MIDDLE_GAME_FEN, true);
BENCHMARK_CAPTURE(CheckNormalStep, middle_game_candidates, MIDDLE_GAME_FEN, false);

// One side's threat on the enemy general: none found (every piece tried), or check (stops early).
void GetJiangStatus(benchmark::State& state, const char* fen, int user) {
    FenPosition pos = Position(fen);
    const KELMGame game = PlayingGame();
    for (auto _ : state)
        benchmark::DoNotOptimize(game.GetJiangStatus(user, pos.board));
    state.SetItemsProcessed(state.iterations());
    state.counters["status"] = game.GetJiangStatus(user, pos.board);
}
BENCHMARK_CAPTURE(GetJiangStatus, opening, STANDARD_FEN.data(), PERFT_RED_USER);
BENCHMARK_CAPTURE(GetJiangStatus, middle_game, MIDDLE_GAME_FEN, PERFT_RED_USER);
BENCHMARK_CAPTURE(GetJiangStatus, check, CHECK_FEN, PERFT_RED_USER);

// What a host does with every received move step: copy it in, measure it, write it out.
void BM_StepCreatePackage_Move(benchmark::State& state) {
    const unsigned char bytes[] = {STEP_MOVE, 0x02, 2, 7, 2, 4};
    unsigned char out[sizeof bytes];
    KELMStep step;
    for (auto _ : state) {
        step.Create(bytes, sizeof bytes);
        const int length = step.Package(nullptr, 0);
        benchmark::DoNotOptimize(step.Package(out, static_cast<unsigned>(length)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sizeof bytes));
}
BENCHMARK(BM_StepCreatePackage_Move);

// Serves game A of the real games through the server's own Step, as the host would: two users,
// the settings 0/1200/30 proposed by each, then every move, each step fetched for the relay.
// Returns the plies accepted, or -1 at the first refusal.
int ServeGame(const std::vector<std::vector<unsigned char>>& moveSteps, std::vector<unsigned char>* status) {
    std::unique_ptr<Gc_Game_Server> server(CreateGameServerObject());
    std::unique_ptr<Gc_Game_Ruler> ruler(CreateRulerObject());
    Gc_Game_User users[2];
    bench::SeatUsers(users);
    server->SetUserInfos(2, users);
    if (!server->BeginGame(*ruler, 0))
        return -1;
    int user = server->IsUserOnStep(0) ? 0 : 1;
    unsigned char settings[10] = {STEP_SETTING, 0};
    WriteLe32(settings + 2, 1200);
    WriteLe32(settings + 6, 30);
    unsigned char relay[1024];
    for (int i = 0; i < 2; ++i, user = 1 - user)
        if (server->Step(user, settings, sizeof settings) != GSR_CONTINUE)
            return -1;
    user = server->IsUserOnStep(0) ? 0 : 1;  // the red user, who moves first
    int plies = 0;
    for (const std::vector<unsigned char>& step : moveSteps) {
        if (server->Step(user, step.data(), static_cast<unsigned>(step.size())) != GSR_CONTINUE)
            return -1;
        benchmark::DoNotOptimize(server->GetLastStep(0, relay, sizeof relay, 0, 0));
        user = 1 - user;
        ++plies;
    }
    if (status != nullptr) {
        status->resize(static_cast<std::size_t>(server->GetGameStatus(user, nullptr, 0, true, 0, 0)));
        server->GetGameStatus(user, status->data(), static_cast<unsigned>(status->size()), true, 0, 0);
    }
    server->EndGame();
    return plies;
}

// The 6-byte move steps of a real game, or empty when its moves do not parse.
std::vector<std::vector<unsigned char>> MoveSteps(char label) {
    std::vector<std::vector<unsigned char>> steps;
    for (const KELMStepPackage& move : bench::RealGameMoves(label))
        steps.push_back({STEP_MOVE, static_cast<unsigned char>(move.item),
                         static_cast<unsigned char>(move.from.row), static_cast<unsigned char>(move.from.col),
                         static_cast<unsigned char>(move.to.row), static_cast<unsigned char>(move.to.col)});
    return steps;
}

// Copying in and writing out the status package of a finished 143-ply game, as a start step.
void BM_StepCreatePackage_Status(benchmark::State& state) {
    std::vector<unsigned char> status;
    if (ServeGame(MoveSteps('A'), &status) < 0) {
        state.SkipWithError("game A was refused by the server");
        return;
    }
    std::vector<unsigned char> bytes{STEP_START};
    bytes.insert(bytes.end(), status.begin(), status.end());
    std::vector<unsigned char> out(bytes.size());
    KELMStep step;
    for (auto _ : state) {
        step.Create(bytes.data(), static_cast<unsigned>(bytes.size()));
        const int length = step.Package(nullptr, 0);
        benchmark::DoNotOptimize(step.Package(out.data(), static_cast<unsigned>(length)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_StepCreatePackage_Status);

// perft(3) from the opening on one thread: 79,666 leaves, every move judged by the module.
void BM_Perft3_Opening(benchmark::State& state) {
    const FenPosition pos = Position(STANDARD_FEN.data());
    PerftCounter perft(PerftRules::Standard);
    std::uint64_t nodes = 0;
    for (auto _ : state) {
        nodes = perft.Count(pos.board, PERFT_RED_USER, 3);
        benchmark::DoNotOptimize(nodes);
    }
    if (nodes != 79666)
        state.SkipWithError("perft(3) from the opening is not 79666");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * nodes));
}
BENCHMARK(BM_Perft3_Opening)->Unit(benchmark::kMillisecond);

// A whole served game: items are the plies of game A.
void BM_ServerGame_RealGameA(benchmark::State& state) {
    const std::vector<std::vector<unsigned char>> steps = MoveSteps('A');
    int plies = 0;
    for (auto _ : state) {
        plies = ServeGame(steps, nullptr);
        if (plies < 0) {
            state.SkipWithError("game A was refused by the server");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * plies);
    state.counters["plies"] = plies;
}
BENCHMARK(BM_ServerGame_RealGameA)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
