// The judgement of one move and check detection, one call per iteration, on openings, middle
// games, endgames and a side in check. Only the exported interface and the tools' FEN reader,
// so that the same cases build against any version of the library.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "Fen.h"
#include "KELMLogic.h"
#include "harness/Moves.h"

using namespace KELM;
using namespace kelm;

namespace {

constexpr int kRedUser = 0;
constexpr int kBlackUser = 1;

struct RulesPosition {
    const char* name;
    const char* fen;
};

// Game A at ply 40 and at ply 35 (red's cannon checks over black's advisor, black to move),
// positions of the published perft table (a crowded middle game, two endgames) and two bare
// endgames.
const RulesPosition kPositions[] = {
    {"opening", "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w"},
    {"middle_game", "1Ccakab2/9/4b1n1c/r3p3p/2p6/1R3NP2/P3P3P/B1N1n4/4A4/4KAB2 w"},
    {"middle_game_crowded", "r1ba1a3/4kn3/2n1b4/pNp1p1p1p/4c4/6P2/P1P2R2P/1CcC5/9/2BAKAB2 w"},
    {"endgame_rook", "5a3/3k5/3aR4/9/5r3/5n3/9/3A1A3/5K3/2BC2B2 w"},
    {"endgame_knights", "CRN1k1b2/3ca4/4ba3/9/2nr5/9/9/4B4/4A4/4KA3 w"},
    {"in_check", "C2akab2/9/2c1b1n1c/2r1p3p/2p6/1R4P2/P1n1P3P/B1N1C1N2/4A4/4KAB2 b"},
    // Bare endgames, where scanning the board for own pieces costs least.
    {"endgame_rook_advisors", "3ak4/4a4/9/9/9/9/9/4R4/9/5K3 w"},
    {"endgame_pawn", "5k3/9/9/4P4/9/9/9/9/9/3K5 w"},
};

struct Prepared {
    FenPosition pos;
    KELMGame game;
    int user = kRedUser;
};

Prepared Prepare(const char* fen) {
    Prepared p;
    ParseFen(fen, p.pos);
    p.game.m_bStarted = 1;
    p.game.m_nBlackUser = kBlackUser;
    p.user = p.pos.blackToMove ? kBlackUser : kRedUser;
    return p;
}

// Every own piece to every point the geometry allows, legal or not.
std::vector<KELMStepPackage> GeometricMoves(const Prepared& p) {
    return harness::GeometricMoves(p.pos.board, p.pos.blackToMove);
}

// Legal moves onto an empty point that give no check.
std::vector<KELMStepPackage> QuietMoves(Prepared& p) {
    std::vector<KELMStepPackage> quiet;
    for (const KELMStepPackage& move : GeometricMoves(p)) {
        if (p.pos.board[move.to.row][move.to.col] != 0 ||
            p.game.CheckNormalStep(p.user, move, p.pos.board) != MOVE_LEGAL)
            continue;
        char after[10][9];
        std::memcpy(after, p.pos.board, sizeof after);
        p.game.DoNormalStep(p.user, move, after);
        if (p.game.GetJiangStatus(p.user, after) == JIANG_NONE)
            quiet.push_back(move);
    }
    return quiet;
}

// One judgement per iteration, going round the moves.
void Judge(benchmark::State& state, Prepared& p, const std::vector<KELMStepPackage>& moves) {
    if (moves.empty()) {
        state.SkipWithError("no moves");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.game.CheckNormalStep(p.user, moves[i], p.pos.board));
        if (++i == moves.size())
            i = 0;
    }
    state.counters["moves"] = static_cast<double>(moves.size());
}

void BM_Rules_CheckNormalStep_Geometric(benchmark::State& state, const char* fen) {
    Prepared p = Prepare(fen);
    Judge(state, p, GeometricMoves(p));
}

void BM_Rules_CheckNormalStep_Quiet(benchmark::State& state, const char* fen) {
    Prepared p = Prepare(fen);
    Judge(state, p, QuietMoves(p));
}

// Both sides' status, one call per iteration.
void BM_Rules_GetJiangStatus(benchmark::State& state, const char* fen) {
    Prepared p = Prepare(fen);
    int user = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.game.GetJiangStatus(user, p.pos.board));
        user ^= 1;
    }
    state.counters["status_mover"] = p.game.GetJiangStatus(p.user, p.pos.board);
    state.counters["status_other"] = p.game.GetJiangStatus(1 - p.user, p.pos.board);
}

// The legal moves of the position in one call, written out or only counted, with safeOnly as
// standard rules count them. A library without GetLegalSteps skips these.
template <typename Game>
concept HasLegalSteps = requires(const Game& g, KELMStepPackage* out) {
    g.GetLegalSteps(0, static_cast<const char(*)[9]>(nullptr), out, 0, true);
};

template <typename Game> void LegalSteps(benchmark::State& state, Game& game, Prepared& p, bool write) {
    if constexpr (HasLegalSteps<Game>) {
        KELMStepPackage out[BOARD_POINTS * 17];
        int count = 0;
        for (auto _ : state) {
            count = game.GetLegalSteps(p.user, p.pos.board, write ? out : nullptr,
                                       write ? BOARD_POINTS * 17 : 0, true);
            benchmark::DoNotOptimize(count);
            benchmark::ClobberMemory();
        }
        state.counters["moves"] = count;
    } else {
        state.SkipWithError("no GetLegalSteps");
    }
}

void BM_Rules_GetLegalSteps(benchmark::State& state, const char* fen) {
    Prepared p = Prepare(fen);
    LegalSteps(state, p.game, p, true);
}

void BM_Rules_GetLegalSteps_Count(benchmark::State& state, const char* fen) {
    Prepared p = Prepare(fen);
    LegalSteps(state, p.game, p, false);
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const RulesPosition& pos : kPositions) {
        const std::string name = pos.name;
        benchmark::RegisterBenchmark(("Rules_CheckNormalStep_geometric/" + name).c_str(),
                                     BM_Rules_CheckNormalStep_Geometric, pos.fen);
        benchmark::RegisterBenchmark(("Rules_CheckNormalStep_quiet/" + name).c_str(),
                                     BM_Rules_CheckNormalStep_Quiet, pos.fen);
        benchmark::RegisterBenchmark(("Rules_GetJiangStatus/" + name).c_str(), BM_Rules_GetJiangStatus,
                                     pos.fen);
        benchmark::RegisterBenchmark(("Rules_GetLegalSteps/" + name).c_str(), BM_Rules_GetLegalSteps,
                                     pos.fen);
        benchmark::RegisterBenchmark(("Rules_GetLegalSteps_count/" + name).c_str(),
                                     BM_Rules_GetLegalSteps_Count, pos.fen);
    }
    return true;
}();

}  // namespace
