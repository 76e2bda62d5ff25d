// The cost of the judgement of a move and of a server's move step, one source timed natively and
// as WebAssembly under Node: web/bench/run builds both and compares them in one run. Each figure
// is the median of five timed rounds of about a tenth of a second, in nanoseconds per call.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "Positions.h"
#include "Table.h"
#include "harness/Moves.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

// The opening, a middle game, an endgame and a side in check, of the step benchmarks' positions.
constexpr std::string_view kTimed[] = {"opening", "middle_game_A40", "endgame_perft4", "in_check_A35"};

// Writes to a volatile must really happen, so the compiler cannot drop the timed calls whose
// results end up here.
volatile int g_Sink;

// Runs body(reps) in rounds of about 0.1 s; the median nanoseconds per unit of work.
template <class Body> double Median(long long unitsPerRep, Body body) {
    // Doubles reps until one run takes more than 20 ms, then multiplies by 5. If 1024 reps take 25
    // ms, each round runs 5120, about 125 ms. The body is called many times over, so it must leave
    // its state as it found it.
    long long reps = 1;
    for (;;) {
        const auto start = Clock::now();
        body(reps);
        if (Clock::now() - start > std::chrono::milliseconds(20))
            break;
        reps *= 2;
    }
    reps *= 5;
    std::vector<double> rounds;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        body(reps);
        const std::chrono::duration<double, std::nano> spent = Clock::now() - start;
        // One rep may hold several units, such as 20 judged moves, so the time is divided by both
        // to give the cost of a single call.
        rounds.push_back(spent.count() / static_cast<double>(reps * unitsPerRep));
    }
    std::sort(rounds.begin(), rounds.end());
    // Index 2 is the middle of the five sorted rounds and has to change with their number. One
    // slow round does not shift it as it would a mean.
    return rounds[2];
}

std::vector<KELMStepPackage> LegalMoves(const KELMGame& game, int user, const char board[10][9]) {
    // The first call has no buffer and only gives the count, which sizes the vector for the
    // second. Both calls need the same user, board and flag, or the count would not fit the moves.
    std::vector<KELMStepPackage> moves(
        static_cast<std::size_t>(game.GetLegalSteps(user, board, nullptr, 0, true)));
    game.GetLegalSteps(user, board, moves.data(), static_cast<int>(moves.size()), true);
    return moves;
}

KELMStep StepOf(const KELMStepPackage& move) {
    KELMStep step(STEP_MOVE, 0);
    std::memcpy(step.m_pPackage, &move, sizeof move);
    return step;
}

// Four quiet moves, one side, the other, both back, that the game accepts in turn.
std::vector<KELMStepPackage> Cycle(const KELMGame& game) {
    const int mover = game.m_nTurn;
    // A capture cannot be undone by moving the piece back, so only moves to an empty square can
    // belong to a cycle.
    const auto quiet = [](const KELMStepPackage& m, const char board[10][9]) {
        return board[m.to.row][m.to.col] == 0 && KindOf(m.item) != ITEM_GENERAL &&
               KindOf(m.item) != ITEM_ADVISOR;
    };
    for (const KELMStepPackage& a : LegalMoves(game, mover, game.m_nCurMap)) {
        if (!quiet(a, game.m_nCurMap))
            continue;
        // Every try plays on a copy, so the caller's game stays in the position to be timed.
        KELMGame afterA = game;
        KELMStep stepA = StepOf(a);
        if (afterA._DoStep(mover, stepA) != GSR_CONTINUE)
            continue;
        for (const KELMStepPackage& b : LegalMoves(afterA, 1 - mover, afterA.m_nCurMap)) {
            if (!quiet(b, afterA.m_nCurMap))
                continue;
            // The two last moves are the first two with from and to swapped. A soldier's step
            // forward drops out in the trial below, as it cannot go back.
            const std::vector<KELMStepPackage> cycle{a, b, {a.item, a.to, a.from}, {b.item, b.to, b.from}};
            KELMGame trial = game;
            bool accepted = true;
            for (const KELMStepPackage& move : cycle) {
                KELMStep step = StepOf(move);
                const int user = trial.m_nTurn;
                // After the first refusal the && skips the remaining checks and steps.
                accepted = accepted && trial._CheckStep(user, step) == 0 &&
                           trial._DoStep(user, step) == GSR_CONTINUE;
            }
            // Only a cycle that restores the exact board can be repeated any number of times in
            // the timed loop.
            if (accepted && std::memcmp(trial.m_nCurMap, game.m_nCurMap, sizeof trial.m_nCurMap) == 0)
                return cycle;
        }
    }
    return {};
}

}  // namespace

int main() {
    for (const NamedPosition& position : kPositions) {
        if (std::find(std::begin(kTimed), std::end(kTimed), position.name) == std::end(kTimed))
            continue;
        Table table;
        if (!table.Start()) {
            std::fprintf(stderr, "the table did not start\n");
            return 1;
        }
        const FenPosition pos = Position(position.fen);
        table.Place(pos);
        KELMGame& game = table.Game();
        const int user = game.m_nTurn;

        const std::vector<KELMStepPackage> candidates =
            harness::GeometricMoves(game.m_nCurMap, pos.blackToMove);
        // A rep judges each candidate once, so the unit is one CheckNormalStep call.
        const double judge = Median(static_cast<long long>(candidates.size()), [&](long long reps) {
            int sum = 0;
            for (long long r = 0; r < reps; ++r)
                for (const KELMStepPackage& move : candidates)
                    sum += game.CheckNormalStep(user, move, game.m_nCurMap);
            g_Sink = sum;
        });
        std::printf("CheckNormalStep/%s %.2f\n", position.name, judge);

        const std::vector<KELMStepPackage> cycle = Cycle(game);
        if (cycle.empty()) {
            std::fprintf(stderr, "%s: no cycle of quiet moves\n", position.name);
            return 1;
        }
        // A move step is six bytes: the type, then the five of the move package.
        unsigned char bytes[4][6];
        for (int k = 0; k < 4; ++k) {
            bytes[k][0] = STEP_MOVE;
            std::memcpy(bytes[k] + 1, &cycle[static_cast<std::size_t>(k)], 5);
        }
        // The sides alternate in the order Cycle returns its moves: out, out, back, back.
        const int users[4] = {user, 1 - user, user, 1 - user};
        int refused = 0;
        const double step = Median(4, [&](long long reps) {
            unsigned char relay[16];
            for (long long r = 0; r < reps; ++r) {
                for (int k = 0; k < 4; ++k) {
                    // Refusals are only counted here and tested after timing, so the loop has no
                    // early exit. The count covers the runs that set reps as well.
                    refused += table.Server().Step(users[k], bytes[k], 6) != GSR_CONTINUE;
                    // Reading back the step to relay is part of the timed cost of a move.
                    g_Sink = table.Server().GetLastStep(0, relay, sizeof relay, 0, 0);
                }
                // The board is back at the start after four moves, but the history is four plies
                // longer. Clearing it gives every rep the same beginning and keeps m_Steps from
                // growing with reps.
                game.m_Steps.clear();
            }
        });
        if (refused != 0) {
            std::fprintf(stderr, "%s: the server refused a move of the cycle\n", position.name);
            return 1;
        }
        std::printf("ServerStepMove/%s %.2f\n", position.name, step);
    }
    return 0;
}
