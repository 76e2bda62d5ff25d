// A table over whole games: the status package of a 100-move game written and restored, the bytes
// a table holds after a 300-move game, and the heap allocations of move steps over hundreds of
// consecutive games at one table.
#include <benchmark/benchmark.h>

#include <memory>

#include "HeapCounter.h"
#include "Table.h"

namespace {

using namespace bench;

// A table whose game has reached the first 100 moves of real game A.
bool PlayHundred(Table& table) {
    const std::vector<KELMStepPackage> moves = RealGameMoves('A');
    if (moves.size() < 100 || !table.Start())
        return false;
    for (std::size_t i = 0; i < 100; ++i)
        if (table.Move(moves[i]) != GSR_CONTINUE)
            return false;
    return true;
}

// The status package for a late joiner, as the server writes it (the flag set: no clock charge).
void BM_GetGameStatus_100Moves(benchmark::State& state) {
    Table table;
    if (!PlayHundred(table)) {
        state.SkipWithError("game A did not reach 100 moves");
        return;
    }
    Gc_Game_Server& server = table.Server();
    std::vector<unsigned char> buffer(harness::Status(server, 0).size());
    for (auto _ : state) {
        const int need = server.GetGameStatus(0, nullptr, 0, true, 0, 0);
        benchmark::DoNotOptimize(
            server.GetGameStatus(0, buffer.data(), static_cast<unsigned>(need), true, 0, 0));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = static_cast<double>(buffer.size());
}
BENCHMARK(BM_GetGameStatus_100Moves);

// A late joiner's client loading that package: every field, the history, and the replay.
void BM_RestoreGame_100Moves(benchmark::State& state) {
    Table table;
    if (!PlayHundred(table)) {
        state.SkipWithError("game A did not reach 100 moves");
        return;
    }
    std::vector<unsigned char> status = harness::Status(table.Server(), 0);
    KELMClient joiner;
    bool restored = true;
    for (auto _ : state)
        restored = joiner.RestoreGame(status.data(), static_cast<unsigned>(status.size()), 0) && restored;
    if (!restored || joiner.m_Game.m_Steps.size() != 100 ||
        std::memcmp(joiner.m_Game.m_nCurMap, table.Game().m_nCurMap, sizeof joiner.m_Game.m_nCurMap) != 0)
        state.SkipWithError("the joiner does not follow the table");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RestoreGame_100Moves);

// The table's whole server state written as a snapshot: no allocation, the body checksummed.
void BM_SaveTable_100Moves(benchmark::State& state) {
    Table table;
    if (!PlayHundred(table)) {
        state.SkipWithError("game A did not reach 100 moves");
        return;
    }
    const KELMServer& server = table.Server();
    std::vector<unsigned char> buffer(TableSnapshotSize(server));
    const std::uint64_t before = Heap().allocations;
    SaveTable(server, buffer.data(), static_cast<unsigned>(buffer.size()));
    const std::uint64_t allocations = Heap().allocations - before;
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveTable(server, buffer.data(), static_cast<unsigned>(buffer.size())));
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = static_cast<double>(buffer.size());
    state.counters["allocs_per_save"] = static_cast<double>(allocations);
}
BENCHMARK(BM_SaveTable_100Moves);

// The same snapshot loaded into a server of another table: judged whole (every move by the rules,
// the board and check statuses against the replay), then every field landed.
void BM_LoadTable_100Moves(benchmark::State& state) {
    Table table;
    if (!PlayHundred(table)) {
        state.SkipWithError("game A did not reach 100 moves");
        return;
    }
    std::vector<unsigned char> snapshot(TableSnapshotSize(table.Server()));
    SaveTable(table.Server(), snapshot.data(), static_cast<unsigned>(snapshot.size()));
    KELMServer other;
    bool loaded = true;
    for (auto _ : state)
        loaded = LoadTable(other, snapshot.data(), static_cast<unsigned>(snapshot.size())) == TABLE_LOADED &&
                 loaded;
    if (!loaded || other.m_Game.m_Steps.size() != 100)
        state.SkipWithError("the snapshot did not load");
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = static_cast<double>(snapshot.size());
}
BENCHMARK(BM_LoadTable_100Moves);

// A whole 300-move game at a new table (a server and two clients), ended by the move limit. The
// counters are the bytes the table holds when the game is over, objects and heap together (the
// table is made on the heap, so that its clients count), and after EndGame.
void BM_TableBytes_300Moves(benchmark::State& state) {
    const std::vector<KELMStepPackage>& moves = LongGame();
    if (moves.size() != 300) {
        state.SkipWithError("no 300-move game");
        return;
    }
    std::int64_t held = 0, afterEnd = 0;
    bool played = true;
    for (auto _ : state) {
        const HeapCount empty = Heap();
        {
            const auto table = std::make_unique<Table>();
            played = table->Start() && played;
            for (std::size_t i = 0; i < moves.size(); ++i)
                played =
                    table->Move(moves[i]) == (i + 1 == moves.size() ? GSR_GAMEOVER : GSR_CONTINUE) && played;
            held = Heap().liveBytes - empty.liveBytes;
            table->EndGame();
            afterEnd = Heap().liveBytes - empty.liveBytes;
        }
    }
    if (!played)
        state.SkipWithError("the table refused the 300-move game");
    state.SetItemsProcessed(state.iterations() * 300);
    state.counters["table_bytes"] = static_cast<double>(held);
    state.counters["table_bytes_after_end"] = static_cast<double>(afterEnd);
    state.counters["object_bytes"] = static_cast<double>(sizeof(KELMServer) + 2 * sizeof(KELMClient));
}
BENCHMARK(BM_TableBytes_300Moves)->Unit(benchmark::kMicrosecond);

// Consecutive games at one table, each the 300-move game or real game A: every move step of the
// server (with its GetLastStep) and of both clients counted, the games' starts and ends not.
// Items are the server's move steps.
void BM_AllocationsPerMoveStep_300Games(benchmark::State& state) {
    const std::vector<KELMStepPackage> games[2] = {LongGame(), RealGameMoves('A')};
    if (games[0].size() != 300 || games[1].empty()) {
        state.SkipWithError("no games to play");
        return;
    }
    std::uint64_t steps = 0, allocations = 0;
    bool played = true;
    for (auto _ : state) {
        Table table;
        for (int g = 0; g < 300 && played; ++g) {
            played = table.Start();
            for (const KELMStepPackage& move : games[g % 2]) {
                const HeapCount before = Heap();
                played = table.Move(move) != GSR_INVALID && played;
                allocations += Heap().allocations - before.allocations;
                ++steps;
            }
            table.EndGame();
        }
    }
    if (!played)
        state.SkipWithError("the table refused a game");
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
    state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(steps);
}
BENCHMARK(BM_AllocationsPerMoveStep_300Games)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
