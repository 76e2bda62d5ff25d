// The perft command line, shared by kelm-perft and kelm perft: counts the move sequences of a given
// length from a position, every move judged by the module itself (Perft.h gives the two rule
// sets), so that its rules can be checked against published Xiangqi perft counts and other engines.
#include "PerftCli.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Fen.h"
#include "KELMLogic.h"
#include "Perft.h"

using namespace KELM;

namespace kelm {

namespace {

struct Options {
    PerftRules rules = PerftRules::Standard;
    int depth = 3;
    std::string fen{STANDARD_FEN};
    std::string moves;
    bool divide = false;
    bool printFen = false;
    bool exhaustive = false;
    unsigned threads = 0;
    bool hasExpect = false;
    std::uint64_t expect = 0;
};

void Usage(std::FILE* out, const char* name) {
    std::fprintf(out, "usage: %s [--rules standard|module] [--depth N] [--fen FEN] [--moves \"ICCS ...\"]\n",
                 name);
    std::fputs("       [--divide] [--threads N] [--expect COUNT] [--exhaustive] [--print-fen]\n"
               "  --rules      standard: MOVE_LEGAL and the mover's general not left attacked (default);\n"
               "               module: MOVE_LEGAL alone, a capture of a general ends the line\n"
               "  --fen        Xiangqi FEN, w = red to move (default: the standard opening)\n"
               "  --moves      ICCS moves (h2e2 ...) played from the FEN first, each judged by the rules\n"
               "  --divide     the count below each root move\n"
               "  --threads    worker threads (default: all cores)\n"
               "  --expect     exit 1 unless the count equals COUNT\n"
               "  --exhaustive judge every piece to every point with CheckNormalStep, not GetLegalSteps\n"
               "  --print-fen  print the position after --moves and stop\n",
               out);
}

template <typename T> bool ParseNumber(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

enum class Parsed { Run, Help, Error };

Parsed ParseOptions(int argc, char** argv, const char* name, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--divide") {
            options.divide = true;
        } else if (arg == "--exhaustive") {
            options.exhaustive = true;
        } else if (arg == "--print-fen") {
            options.printFen = true;
        } else if (arg == "--help" || arg == "-h") {
            return Parsed::Help;
        } else if (arg == "--rules" || arg == "--depth" || arg == "--fen" || arg == "--moves" ||
                   arg == "--threads" || arg == "--expect") {
            const char* v = value();
            if (v == nullptr) {
                std::fprintf(stderr, "%s: %s needs a value\n", name, argv[i]);
                return Parsed::Error;
            }
            bool ok = true;
            if (arg == "--rules") {
                ok = std::string_view(v) == "standard" || std::string_view(v) == "module";
                options.rules = std::string_view(v) == "module" ? PerftRules::Module : PerftRules::Standard;
            } else if (arg == "--depth") {
                ok = ParseNumber(v, options.depth) && options.depth >= 0 && options.depth <= 64;
            } else if (arg == "--fen") {
                options.fen = v;
            } else if (arg == "--moves") {
                options.moves = v;
            } else if (arg == "--threads") {
                ok = ParseNumber(v, options.threads) && options.threads >= 1 && options.threads <= 1024;
            } else {
                ok = ParseNumber(v, options.expect);
                options.hasExpect = true;
            }
            if (!ok) {
                std::fprintf(stderr, "%s: bad value for %s: %s\n", name, arg.data(), v);
                return Parsed::Error;
            }
        } else {
            std::fprintf(stderr, "%s: unknown argument %s\n", name, argv[i]);
            return Parsed::Error;
        }
    }
    return Parsed::Run;
}

struct Task {
    std::size_t root;  // index of the root move the subtree belongs to
    KELMBoard board;
    int user;
    int depth;
};

// Counts below every root move, the subtrees split among threads, each with its own game.
std::vector<std::uint64_t> CountRoots(PerftCounter& perft, const FenPosition& pos, int depth,
                                      unsigned threads, std::vector<PerftMove>& roots) {
    const int user = PerftUser(pos.blackToMove);
    perft.Generate(pos.board, user, roots);
    std::vector<std::uint64_t> counts(roots.size(), 0);
    // Two plies deep the work comes in about two thousand pieces of similar size, enough to keep
    // every thread busy to the end; one ply deep it is a few dozen of very different size.
    const int split = depth >= 4 ? 2 : 1;
    std::vector<Task> tasks;
    std::vector<PerftMove> children;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (depth == 1 || roots[i].takesGeneral) {
            counts[i] = 1;
            continue;
        }
        Task task{i, {}, 1 - user, depth - 1};
        std::memcpy(task.board, pos.board, sizeof task.board);
        perft.Game().DoNormalStep(user, roots[i].step, task.board);
        if (split == 1) {
            tasks.push_back(task);
            continue;
        }
        perft.Generate(task.board, task.user, children);
        for (const PerftMove& child : children) {
            if (child.takesGeneral) {
                ++counts[i];
                continue;
            }
            Task grandchild{i, {}, user, depth - 2};
            std::memcpy(grandchild.board, task.board, sizeof grandchild.board);
            perft.Game().DoNormalStep(task.user, child.step, grandchild.board);
            tasks.push_back(grandchild);
        }
    }

    std::vector<std::uint64_t> results(tasks.size(), 0);
    std::atomic<std::size_t> next{0};
    const auto work = [&](PerftCounter& worker) {
        for (std::size_t t; (t = next.fetch_add(1)) < tasks.size();)
            results[t] = worker.Count(tasks[t].board, tasks[t].user, tasks[t].depth);
    };
    const unsigned workers = std::min<std::size_t>(threads, std::max<std::size_t>(tasks.size(), 1));
    if (workers <= 1) {
        work(perft);
    } else {
        std::vector<PerftCounter> perfts(workers, perft);
        std::vector<std::thread> pool;
        for (unsigned w = 0; w < workers; ++w)
            pool.emplace_back(work, std::ref(perfts[w]));
        for (std::thread& thread : pool)
            thread.join();
    }
    for (std::size_t t = 0; t < tasks.size(); ++t)
        counts[tasks[t].root] += results[t];
    return counts;
}

}  // namespace

int RunPerft(int argc, char** argv, const char* name) {
    Options options;
    switch (ParseOptions(argc, argv, name, options)) {
    case Parsed::Help: Usage(stdout, name); return 0;
    case Parsed::Error: Usage(stderr, name); return 2;
    case Parsed::Run: break;
    }
    FenPosition pos;
    if (!ParseFen(options.fen, pos)) {
        std::fprintf(stderr, "%s: not a Xiangqi FEN: %s\n", name, options.fen.c_str());
        return 2;
    }
    PerftCounter perft(options.rules, options.exhaustive);
    std::string error;
    if (!perft.Play(options.moves, pos, error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return 2;
    }
    if (options.printFen) {
        std::printf("%s\n", FormatFen(pos).c_str());
        return 0;
    }
    unsigned threads = options.threads;
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());

    const auto begin = std::chrono::steady_clock::now();
    std::uint64_t total = 1;
    std::vector<PerftMove> roots;
    std::vector<std::uint64_t> counts;
    if (options.depth > 0) {
        counts = CountRoots(perft, pos, options.depth, threads, roots);
        total = 0;
        for (const std::uint64_t count : counts)
            total += count;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    if (options.divide) {
        for (std::size_t i = 0; i < roots.size(); ++i)
            std::printf("%s: %llu\n", FormatIccs(roots[i].step).c_str(),
                        static_cast<unsigned long long>(counts[i]));
    }
    std::printf("position %s\nrules    %s\n", FormatFen(pos).c_str(),
                options.rules == PerftRules::Standard ? "standard" : "module");
    std::printf("depth %d  %llu nodes  %.3f s  %.2f M nodes/s  %u threads\n", options.depth,
                static_cast<unsigned long long>(total), seconds,
                seconds > 0 ? static_cast<double>(total) / seconds / 1e6 : 0.0, threads);
    if (options.hasExpect && total != options.expect) {
        std::fprintf(stderr, "%s: counted %llu, expected %llu\n", name,
                     static_cast<unsigned long long>(total), static_cast<unsigned long long>(options.expect));
        return 1;
    }
    return 0;
}

}  // namespace kelm
