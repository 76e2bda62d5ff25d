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
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Commands.h"
#include "Fen.h"
#include "Json.h"
#include "KELMLogic.h"
#include "Options.h"
#include "Perft.h"
#include "Progress.h"

using namespace KELM;

namespace kelm {

namespace {

// Counts move sequences by cutting the tree below the root moves into subtrees that a pool of
// threads works through. RunPerft fills the options, reads the position, plays the opening moves
// onto it and hands it to Count, which times the work, prints the report and compares the total
// with the expected one. CountRoots does the counting: its counts run parallel to the root moves,
// so both the total and the divided listing come from them. The threads share a task list and an
// atomic cursor, but each has its own PerftCounter and writes only the result slots it draws.
struct Options {
    PerftRules rules = PerftRules::Standard;
    long long depth = 3;
    std::string fen{STANDARD_FEN};
    std::string moves;
    bool divide = false;
    bool printFen = false;
    bool exhaustive = false;
    long long threads = 0;  // 0: every core the process may use
    long long expect = -1;  // -1: no count expected
};

constexpr std::string_view ABOUT =
    "Counts the move sequences of a given length from a position, every move judged by the module\n"
    "itself, so that its rules can be checked against published Xiangqi perft counts and other\n"
    "engines.\n";

struct Task;
// Declared ahead because RunPerft calls it and its body comes after RunPerft.
int Count(const Options& options, const FenPosition& pos, PerftCounter& perft, unsigned threads);

constexpr std::string_view EXITS =
    "exit 0 on success, 1 when the count differs from --expect, 2 on a usage error (a FEN or a\n"
    "move of --moves that does not read or is refused among them)\n";

// A subtree still to be counted. It owns a copy of the board, so a worker needs nothing from the
// position it was split from.
struct Task {
    std::size_t root;  // index of the root move the subtree belongs to
    KELMBoard board;
    // The user to move on board, not the one who made the last move.
    int user;
    // Plies still to be played from board: a count of depth 5 split two plies deep gives tasks of
    // depth 3.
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
        // At depth 1 the root move is itself a whole sequence. A move that takes a general ends
        // its line and counts once, however many plies were left.
        if (depth == 1 || roots[i].takesGeneral) {
            counts[i] = 1;
            continue;
        }
        Task task{i, {}, 1 - user, depth - 1};
        // The move is played on a copy, since pos.board must stay the starting point for the next
        // root move.
        std::memcpy(task.board, pos.board, sizeof task.board);
        perft.Game().DoNormalStep(user, roots[i].step, task.board);
        if (split == 1) {
            tasks.push_back(task);
            continue;
        }
        // With 40 replies of which one takes the general, counts[i] becomes 1 here and 39 tasks
        // are queued. A root move without replies queues none and keeps 0.
        perft.Generate(task.board, task.user, children);
        for (const PerftMove& child : children) {
            if (child.takesGeneral) {
                ++counts[i];
                continue;
            }
            // After two plies the first user is on move again. The split happens only from depth
            // 4, so at least 2 plies remain.
            Task grandchild{i, {}, user, depth - 2};
            std::memcpy(grandchild.board, task.board, sizeof grandchild.board);
            perft.Game().DoNormalStep(task.user, child.step, grandchild.board);
            tasks.push_back(grandchild);
        }
    }

    // One slot per task, written only by the worker that drew its index, so no lock is needed. The
    // slots are read after the threads are joined.
    std::vector<std::uint64_t> results(tasks.size(), 0);
    std::atomic<std::size_t> next{0};
    // Feeds the progress display only; no result depends on it, so relaxed ordering is enough.
    std::atomic<std::uint64_t> done{0};
    const auto work = [&](PerftCounter& worker) {
        // fetch_add hands out each index once. With 3 tasks and 2 workers, 0 to 2 are counted and
        // the draws of 3 and 4 end the two loops.
        for (std::size_t t; (t = next.fetch_add(1)) < tasks.size();) {
            results[t] = worker.Count(tasks[t].board, tasks[t].user, tasks[t].depth);
            done.fetch_add(1, std::memory_order_relaxed);
        }
    };
    // Constructed after done and so destroyed before it: the counter outlives the display that was
    // given it.
    const Progress progress("perft", "subtrees", tasks.size(), done);
    // No more workers than tasks, but at least one: 16 threads and 5 tasks give 5, and an empty
    // list, as at depth 1, gives 1, which finds nothing to do.
    const unsigned workers = std::min<std::size_t>(threads, std::max<std::size_t>(tasks.size(), 1));
    if (workers <= 1) {
        work(perft);
    } else {
        // Sized in full before a thread starts, so the references handed out stay valid, and
        // declared before the pool that uses them.
        std::vector<PerftCounter> perfts(workers, perft);
        std::vector<std::thread> pool;
        for (unsigned w = 0; w < workers; ++w)
            pool.emplace_back(work, std::ref(perfts[w]));
        for (std::thread& thread : pool)
            thread.join();
    }
    // Adds to the sequences already counted while splitting. Several tasks may share a root, and
    // the sums do not depend on which thread finished first.
    for (std::size_t t = 0; t < tasks.size(); ++t)
        counts[tasks[t].root] += results[t];
    return counts;
}

}  // namespace

int RunPerft(int argc, char** argv, const char* name) {
    Options options;
    const std::string synopsis =
        std::string(name) +
        " [--rules standard|module] [--depth N] [--fen FEN] [--moves \"ICCS ...\"] [--divide]\n"
        "       [--threads N] [--expect COUNT] [--exhaustive] [--print-fen]";
    const CommandTable command{
        name,
        synopsis,
        ABOUT,
        EXITS,
        {
            ChoiceOf<PerftRules>("--rules", "standard|module",
                                 "standard: MOVE_LEGAL and the mover's general not left attacked\n(default); "
                                 "module: MOVE_LEGAL alone, a capture of a general ends\nthe line",
                                 {{"standard", PerftRules::Standard}, {"module", PerftRules::Module}},
                                 [&options](PerftRules rules) { options.rules = rules; }),
            Number("--depth", "N", "the length of the sequences counted (default 3)", options.depth, 0, 64),
            Text("--fen", "FEN", "Xiangqi FEN, w = red to move (default: the standard opening)", options.fen),
            Text("--moves", "\"ICCS ...\"",
                 "ICCS moves (h2e2 ...) played from the FEN first, each judged by\nthe rules", options.moves),
            Flag("--divide", "the count below each root move", options.divide),
            Number("--threads", "N", "worker threads (default: every core this process may use)",
                   options.threads, 1, 1024),
            Number("--expect", "COUNT", "exit 1 unless the count equals COUNT", options.expect, 0,
                   std::numeric_limits<long long>::max()),
            Flag("--exhaustive", "try every point as a target, not only the moves GetLegalSteps gives",
                 options.exhaustive),
            Flag("--print-fen", "print the position after --moves and stop", options.printFen),
            JsonOption("one JSON object for the count on standard output, and nothing else there"),
        },
    };
    return Run(command, argc, argv, [&](const std::vector<std::string>& operands) {
        if (!operands.empty())
            Fail(EXIT_USAGE, "perft takes no operands, not " + Quote(operands[0]));
        FenPosition pos;
        if (!ParseFen(options.fen, pos))
            Fail(EXIT_USAGE, "--fen is not a Xiangqi FEN: " + Quote(options.fen));
        PerftCounter perft(options.rules, options.exhaustive);
        std::string error;
        // Play carries pos forward, so both the printed FEN and the count start after these moves.
        if (!perft.Play(options.moves, pos, error))
            Fail(EXIT_USAGE, error);
        if (options.printFen) {
            if (g_Json)
                JsonObject().Text("fen", FormatFen(pos)).Print();
            else
                std::printf("%s\n", FormatFen(pos).c_str());
            return 0;
        }
        // The option accepts 1 to 1024, so 0 can only mean it was not given, and the cast loses
        // nothing.
        const unsigned threads = options.threads > 0 ? static_cast<unsigned>(options.threads) : UsableCores();
        return Count(options, pos, perft, threads);
    });
}

namespace {

int Count(const Options& options, const FenPosition& pos, PerftCounter& perft, unsigned threads) {
    const auto begin = std::chrono::steady_clock::now();
    // Depth 0 keeps this 1, the empty sequence; roots and counts then stay empty and a divided
    // listing has no lines.
    std::uint64_t total = 1;
    std::vector<PerftMove> roots;
    std::vector<std::uint64_t> counts;
    if (options.depth > 0) {
        counts = CountRoots(perft, pos, options.depth, threads, roots);
        total = 0;
        for (const std::uint64_t count : counts)
            total += count;
    }
    // Read before any output, so printing is not timed.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    if (options.divide) {
        for (std::size_t i = 0; i < roots.size(); ++i)
            Say("%s: %llu\n", FormatIccs(roots[i].step).c_str(), static_cast<unsigned long long>(counts[i]));
    }
    Say("position %s\nrules    %s\n", FormatFen(pos).c_str(),
        options.rules == PerftRules::Standard ? "standard" : "module");
    // The rate falls back to 0 when no time was measured, which avoids a division by zero. The
    // thread figure is the number requested; CountRoots may have started fewer.
    Say("depth %lld  %llu nodes  %.3f s  %.2f M nodes/s  %u thread%s\n", options.depth,
        static_cast<unsigned long long>(total), seconds,
        seconds > 0 ? static_cast<double>(total) / seconds / 1e6 : 0.0, threads, threads == 1 ? "" : "s");
    if (g_Json) {
        JsonObject run;
        run.Text("fen", FormatFen(pos))
            .Text("rules", options.rules == PerftRules::Standard ? "standard" : "module")
            .Number("depth", options.depth)
            .Unsigned("nodes", total)
            .Real("seconds", seconds)
            .Unsigned("threads", threads);
        if (options.divide) {
            std::string divide = "[";
            for (std::size_t i = 0; i < roots.size(); ++i)
                divide +=
                    (i == 0 ? "" : ",") +
                    JsonObject().Text("move", FormatIccs(roots[i].step)).Unsigned("nodes", counts[i]).Str();
            run.Raw("divide", divide + "]");
        }
        if (options.expect >= 0)
            run.Number("expected", options.expect);
        // Printed before the check below can fail, so a wrong count still yields its JSON object,
        // with ok false.
        run.Bool("ok", options.expect < 0 || total == static_cast<std::uint64_t>(options.expect)).Print();
    }
    // The sign is tested first because -1 cast to unsigned would become 18446744073709551615 and
    // be compared as a real count.
    if (options.expect >= 0 && total != static_cast<std::uint64_t>(options.expect))
        Fail(EXIT_REFUSED,
             "counted " + std::to_string(total) + ", expected " + std::to_string(options.expect));
    return 0;
}

}  // namespace

int PerftCommand(int argc, char** argv) {
    return RunPerft(argc, argv, "kelm perft");
}

}  // namespace kelm
