// The step of a move as a table's host makes it: the server's Step with the GetLastStep that
// fetches it for the relay, and a client's Step, on positions of every kind. Each position is
// played in a cycle of four quiet moves that brings it back (one side, the other, and both back),
// the history trimmed after each cycle, so every iteration judges and applies a real move there.
#include <benchmark/benchmark.h>

#include "HeapCounter.h"
#include "Positions.h"
#include "Table.h"

namespace {

using namespace bench;

KELMStepPackage Reverse(const KELMStepPackage& move) {
    return {move.item, move.to, move.from};
}

bool IsQuiet(const KELMStepPackage& move, const KELMBoard& board) {
    return board[move.to.row][move.to.col] == 0;
}

// Four quiet moves from the table's position that the game accepts in turn and that end where
// they began; the heavier pieces first, so that the cycle is not a general stepping to and fro.
std::vector<KELMStepPackage> FindCycle(Table& table, bool blackToMove) {
    PerftCounter rules(PerftRules::Module);
    std::vector<PerftMove> first, second;
    rules.Generate(table.Game().m_nCurMap, PerftUser(blackToMove), first);
    const auto weight = [](const PerftMove& m) {
        const unsigned kind = KindOf(m.step.item);
        return kind == ITEM_GENERAL || kind == ITEM_ADVISOR ? 1 : 0;
    };
    std::stable_sort(first.begin(), first.end(),
                     [&](const PerftMove& a, const PerftMove& b) { return weight(a) < weight(b); });
    for (const PerftMove& a : first) {
        if (!IsQuiet(a.step, table.Game().m_nCurMap))
            continue;
        KELMGame afterA = table.Game();
        afterA.DoNormalStep(0, a.step, afterA.m_nCurMap);
        rules.Generate(afterA.m_nCurMap, PerftUser(!blackToMove), second);
        std::stable_sort(second.begin(), second.end(),
                         [&](const PerftMove& x, const PerftMove& y) { return weight(x) < weight(y); });
        for (const PerftMove& b : second) {
            if (!IsQuiet(b.step, afterA.m_nCurMap))
                continue;
            const std::vector<KELMStepPackage> cycle{a.step, b.step, Reverse(a.step), Reverse(b.step)};
            KELMGame trial = table.Game();
            bool accepted = true;
            for (const KELMStepPackage& move : cycle) {
                KELMStep step(STEP_MOVE, 0);
                std::memcpy(step.m_pPackage, &move, sizeof move);
                const int user = trial.m_nTurn;
                accepted = accepted && trial._CheckStep(user, step) == 0 &&
                           trial._DoStep(user, step) == GSR_CONTINUE;
            }
            if (accepted && std::memcmp(trial.m_nCurMap, table.Game().m_nCurMap, sizeof trial.m_nCurMap) == 0)
                return cycle;
        }
    }
    return {};
}

struct MoveBytes {
    unsigned char bytes[6];
};

std::vector<MoveBytes> Bytes(const std::vector<KELMStepPackage>& cycle) {
    std::vector<MoveBytes> out;
    for (const KELMStepPackage& move : cycle) {
        MoveBytes m{{STEP_MOVE}};
        std::memcpy(m.bytes + 1, &move, sizeof move);
        out.push_back(m);
    }
    return out;
}

// The table at the position, and its cycle as step bytes; none, with the benchmark marked as
// failed, when the table does not start or the position has no cycle.
std::vector<MoveBytes> PlaceCycle(benchmark::State& state, Table& table, const NamedPosition& position) {
    if (!table.Start()) {
        state.SkipWithError("the table did not start");
        return {};
    }
    const FenPosition pos = Position(position.fen);
    table.Place(pos);
    std::vector<MoveBytes> cycle = Bytes(FindCycle(table, pos.blackToMove));
    if (cycle.empty())
        state.SkipWithError("no cycle of quiet moves");
    return cycle;
}

// Steps the mover and the other user in turn through the cycle, each step by step(user, bytes),
// which says whether it was accepted; the history is trimmed after each cycle.
template <class StepFunction>
void RunCycle(benchmark::State& state, KELMGame& game, const std::vector<MoveBytes>& cycle, const char* who,
              StepFunction step) {
    const int mover = game.m_nTurn;
    const int users[4] = {mover, 1 - mover, mover, 1 - mover};
    int refused = 0;
    std::size_t ply = 0;
    const HeapCount before = Heap();
    for (auto _ : state) {
        const std::size_t at = ply & 3;
        refused += !step(users[at], cycle[at].bytes);
        if ((++ply & 3) == 0)
            game.m_Steps.clear();
    }
    const HeapCount after = Heap();
    if (refused != 0)
        state.SkipWithError((std::string("the ") + who + " refused a move of the cycle").c_str());
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_step"] =
        static_cast<double>(after.allocations - before.allocations) / static_cast<double>(state.iterations());
}

void ServerStep(benchmark::State& state, const NamedPosition& position) {
    Table table;
    const std::vector<MoveBytes> cycle = PlaceCycle(state, table, position);
    if (cycle.empty())
        return;
    Gc_Game_Server& server = table.Server();
    unsigned char relay[16];
    RunCycle(state, table.Game(), cycle, "server", [&](int user, const unsigned char(&bytes)[6]) {
        const bool accepted = server.Step(user, bytes, sizeof bytes) == GSR_CONTINUE;
        benchmark::DoNotOptimize(server.GetLastStep(0, relay, sizeof relay, 0, 0));
        return accepted;
    });
}

void ClientStep(benchmark::State& state, const NamedPosition& position) {
    Table table;
    const std::vector<MoveBytes> cycle = PlaceCycle(state, table, position);
    if (cycle.empty())
        return;
    KELMClient& client = table.Client(0);
    RunCycle(state, client.m_Game, cycle, "client", [&](int user, const unsigned char(&bytes)[6]) {
        return client.Step(user, bytes, sizeof bytes) == GSR_CONTINUE;
    });
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const NamedPosition& position : kPositions) {
        benchmark::RegisterBenchmark((std::string("ServerStepMove/") + position.name).c_str(), ServerStep,
                                     position);
        benchmark::RegisterBenchmark((std::string("ClientStepMove/") + position.name).c_str(), ClientStep,
                                     position);
    }
    return true;
}();

}  // namespace
