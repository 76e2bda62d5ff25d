// The cost of the judgement of a move and of a server's move step, one source timed natively and
// as WebAssembly under Node: web/bench/run builds both and compares them in one run. Each figure
// is the median of five timed rounds of about a tenth of a second, in nanoseconds per call.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Table.h"
#include "harness/Moves.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

struct NamedPosition {
    const char* name;
    const char* fen;
};

// As in bench/step_bench.cpp: the opening, a middle game and an endgame of the real games and the
// published perft positions, and a side in check.
constexpr NamedPosition kPositions[] = {
    {"opening", "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w"},
    {"middle_game_A40", "1Ccakab2/9/4b1n1c/r3p3p/2p6/1R3NP2/P3P3P/B1N1n4/4A4/4KAB2 w"},
    {"endgame_perft4", "5a3/3k5/3aR4/9/5r3/5n3/9/3A1A3/5K3/2BC2B2 w"},
    {"in_check_A35", "C2akab2/9/2c1b1n1c/2r1p3p/2p6/1R4P2/P1n1P3P/B1N1C1N2/4A4/4KAB2 b"},
};

volatile int g_Sink;

// Runs body(reps) in rounds of about 0.1 s; the median nanoseconds per unit of work.
template <class Body> double Median(long long unitsPerRep, Body body) {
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
        rounds.push_back(spent.count() / static_cast<double>(reps * unitsPerRep));
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[2];
}

std::vector<KELMStepPackage> LegalMoves(const KELMGame& game, int user, const char board[10][9]) {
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
    const auto quiet = [](const KELMStepPackage& m, const char board[10][9]) {
        return board[m.to.row][m.to.col] == 0 && KindOf(m.item) != ITEM_GENERAL &&
               KindOf(m.item) != ITEM_ADVISOR;
    };
    for (const KELMStepPackage& a : LegalMoves(game, mover, game.m_nCurMap)) {
        if (!quiet(a, game.m_nCurMap))
            continue;
        KELMGame afterA = game;
        KELMStep stepA = StepOf(a);
        if (afterA._DoStep(mover, stepA) != GSR_CONTINUE)
            continue;
        for (const KELMStepPackage& b : LegalMoves(afterA, 1 - mover, afterA.m_nCurMap)) {
            if (!quiet(b, afterA.m_nCurMap))
                continue;
            const std::vector<KELMStepPackage> cycle{a, b, {a.item, a.to, a.from}, {b.item, b.to, b.from}};
            KELMGame trial = game;
            bool accepted = true;
            for (const KELMStepPackage& move : cycle) {
                KELMStep step = StepOf(move);
                const int user = trial.m_nTurn;
                accepted = accepted && trial._CheckStep(user, step) == 0 &&
                           trial._DoStep(user, step) == GSR_CONTINUE;
            }
            if (accepted && std::memcmp(trial.m_nCurMap, game.m_nCurMap, sizeof trial.m_nCurMap) == 0)
                return cycle;
        }
    }
    return {};
}

}  // namespace

int main() {
    for (const NamedPosition& position : kPositions) {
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
        unsigned char bytes[4][6];
        for (int k = 0; k < 4; ++k) {
            bytes[k][0] = STEP_MOVE;
            std::memcpy(bytes[k] + 1, &cycle[static_cast<std::size_t>(k)], 5);
        }
        const int users[4] = {user, 1 - user, user, 1 - user};
        int refused = 0;
        const double step = Median(4, [&](long long reps) {
            unsigned char relay[16];
            for (long long r = 0; r < reps; ++r) {
                for (int k = 0; k < 4; ++k) {
                    refused += table.Server().Step(users[k], bytes[k], 6) != GSR_CONTINUE;
                    g_Sink = table.Server().GetLastStep(0, relay, sizeof relay, 0, 0);
                }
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
