// kelm selfplay: random whole games at many tables, each through a server and two clients that
// follow every relayed step, with the table's invariants checked after every step.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Cli.h"
#include "Commands.h"
#include "Json.h"
#include "KELMLogic.h"
#include "Options.h"
#include "Progress.h"
#include "harness/Clock.h"
#include "harness/Table.h"

namespace kelm {

namespace {

using namespace KELM;
using harness::Bytes;
using harness::Ending;

// The module's contract lets it rely on the host to begin and start games one at a time.
std::mutex g_StartLock;

// The wall clock stands still (harness::UseClock): the servers' colour draws, seeded from it, and
// so a run repeat with the seed. Nothing is charged, so no time runs out.
constexpr std::time_t kStillClock = 1700000000;

// Every table is handed the address of the same mutex, so tables on different threads start their
// games one at a time. With a mutex for each table they could overlap in the module's start code.
harness::TableOptions Options(bool migrate) {
    harness::TableOptions options;
    options.migrate = migrate;
    options.startLock = &g_StartLock;
    return options;
}

// One table and the random choices of its users: moves from the module's list, take-backs, draw
// offers and their answers, resignations, declared losses, declined settings, a user leaving, a
// late joiner taking a seat.
class Table {
public:
    // Members are initialised in the order they are declared, so m_Random has to stay declared
    // before m_Table: Seat draws from it while the arguments for m_Table are made. The array Seat
    // returns lives only until the constructor of m_Table is done.
    Table(int index, std::uint64_t seed, bool migrate)
        : m_Random(seed), m_Index(index), m_Table(Seat(index, m_Random).data(), Options(migrate)) {}

    const harness::Tally& Tally() { return m_Table.Counts(); }
    int Index() const { return m_Index; }
    bool InGame() const { return m_InGame; }

    void Begin() {
        m_Table.Begin(static_cast<int>(Pick(6)));
        m_InGame = true;
    }

    // One random step of the user on turn.
    void Step() {
        // While m_bStarted is unset the users are still settling mode and times; after that the
        // same call plays moves and requests.
        const KELMGame& g = m_Table.Game();
        const int user = g.m_nTurn;
        if (!g.m_bStarted) {
            const unsigned roll = Pick(100);
            if (roll == 0)
                return End(Send(user, harness::SettingStep(MODE_DECLINE, 0, 0)), harness::kDeclined);
            // Rolls 1 to 74 send back the mode and times the game now holds, but only if they are
            // in range. Otherwise, and for rolls 75 to 99, a new proposal is drawn. Without the
            // range test, values that no valid proposal has set yet could be sent and break the
            // check below.
            const bool repeat = roll < 75 && g.m_nMode <= MAX_MODE &&
                                static_cast<std::uint32_t>(g.m_nTotalTime[user]) >= MIN_TOTAL_TIME;
            // Pick leaves out its upper bound, hence MAX_MODE + 1 to reach the last mode. The
            // total time is drawn from MIN_TOTAL_TIME up to 2999 above it, the step time from
            // MIN_STEP_TIME up to 99 above it.
            const Bytes step =
                repeat ? harness::SettingStep(g.m_nMode, g.m_nTotalTime[user], g.m_nStepTime[user])
                       : harness::SettingStep(static_cast<unsigned char>(Pick(MAX_MODE + 1)),
                                              MIN_TOTAL_TIME + Pick(3000), MIN_STEP_TIME + Pick(100));
            harness::Expect(Send(user, step) != GSR_INVALID, "a valid settings proposal was refused");
            return;
        }
        // One roll decides the whole step. With a request pending, 0 to 699 answer it, so what
        // falls through is 700 or more and is always a move. With none pending, 0 to 14 ask for a
        // take-back, 15 to 29 offer a draw, 30 to 35 resign, 36 and 37 declare a loss, 38 and 39
        // leave, 40 to 49 rejoin, and the other 950 in 1000 move. New branches must keep the
        // thresholds rising.
        const unsigned roll = Pick(1000);
        if (g.m_nRequester != -1 && roll < 700) {
            // The pending request answered, or else a move instead. The requester, on move again
            // after a move instead of an answer, may only withdraw it.
            const bool accept = Pick(2) == 0 && user != g.m_nRequester;
            const bool takeBack = g.m_nRequest == REQ_REGRET && accept;
            // Taken before Send, because the answer itself shortens m_Steps. An accepted take-back
            // with 41 plies played must leave 39.
            const std::size_t before = g.m_Steps.size();
            // An acceptance carries the answering user's own index, a refusal or withdrawal 0xFF.
            const Gc_Game_StepResult r = Send(
                user, harness::RequestStep(g.m_nRequest, accept ? static_cast<unsigned char>(user) : 0xFF));
            harness::Expect(r != GSR_INVALID, "an answer was refused");
            if (takeBack) {
                ++m_Table.Counts().takeBacks;
                harness::Expect(g.m_Steps.size() == before - 2, "a take-back did not take back two plies");
            }
            // An accepted draw ends the game here. After any other answer that lets play go on,
            // End returns without using kDraw.
            return End(r, harness::kDraw);
        }
        if (roll < 15)
            return Ask(user, REQ_REGRET);
        if (roll < 30)
            return Ask(user, REQ_DRAW);
        if (roll < 36)
            return Ask(user, REQ_RESIGN);
        if (roll < 38)
            return End(Send(user, harness::RequestStep(REQ_LOSE, static_cast<unsigned char>(user))),
                       harness::kLose);
        if (roll < 40)
            return Leave(user);
        if (roll < 50)
            return m_Table.Rejoin(static_cast<int>(Pick(2)));
        harness::LegalMoves(g, user, m_Moves);
        // A user without a legal move declares its loss. This return also keeps Pick below from
        // dividing by zero.
        if (m_Moves.empty())
            return End(Send(user, harness::RequestStep(REQ_LOSE, static_cast<unsigned char>(user))),
                       harness::kLose);
        const KELMStepPackage move = m_Moves[Pick(static_cast<unsigned>(m_Moves.size()))];
        const Gc_Game_StepResult r = Send(user, harness::MoveStep(move));
        harness::Expect(r != GSR_INVALID, "a candidate move was refused");
        // The ending is worked out after each move but used only when r is GSR_GAMEOVER. A
        // finished game with no winner is then put down to the move limit.
        End(r, g.m_nWinner == -1 ? harness::kMoveLimit : harness::kCapture);
    }

private:
    // Static, because it runs while the Table is still being constructed. The generator comes by
    // reference, so the draws made here are used up and play goes on from the next ones.
    static std::array<Gc_Game_User, 2> Seat(int index, std::mt19937_64& random) {
        const std::string east = "table" + std::to_string(index) + "-east";
        const std::string west = "table" + std::to_string(index) + "-west";
        const auto basis = [&] { return static_cast<std::int32_t>(random() % 3000000); };
        const std::int32_t first = basis();
        // The numbers 2 * index + 1 and 2 * index + 2 differ for every seat in the run: table 0
        // has 1 and 2, table 3 has 7 and 8.
        return {harness::MakeUser(east.c_str(), 2 * index + 1, first),
                harness::MakeUser(west.c_str(), 2 * index + 2, basis())};
    }

    // Gives 0 to n - 1; n must not be 0. The C++ standard fixes the output of mt19937_64 but not
    // that of its distributions, so a plain remainder gives the same choices with any standard
    // library.
    unsigned Pick(unsigned n) { return static_cast<unsigned>(m_Random() % n); }

    Gc_Game_StepResult Send(int user, const Bytes& step) { return m_Table.Send(user, step); }

    // A request that the rules may refuse (too early, no allowance left): refused is fine.
    void Ask(int user, unsigned char kind) {
        // kResign matters only when the request itself ends the game; a take-back or draw request
        // that leaves the game running is dropped in End.
        End(Send(user, harness::RequestStep(kind, static_cast<unsigned char>(user))), harness::kResign);
    }

    // Does nothing unless the step ended the game, so callers can pass each result straight in
    // with the ending it would mean.
    void End(Gc_Game_StepResult r, Ending how) {
        if (r != GSR_GAMEOVER)
            return;
        // A request sent as a resignation counts as a declared loss when the game holds REQ_LOSE
        // as its last request.
        if (how == harness::kResign && m_Table.Game().m_nRequest == REQ_LOSE)
            how = harness::kLose;
        Finish(how, -1);
    }

    // Leaving sends no step: the game is settled at once with user as the one who left, where End
    // passes -1 for nobody.
    void Leave(int user) { Finish(harness::kEscape, user); }

    // The game is settled before the table ends it. Clearing m_InGame is what tells Play to count
    // the game and to begin a new one at the next turn.
    void Finish(Ending how, int leaver) {
        m_Table.Settle(how, leaver);
        m_Table.EndGame();
        m_InGame = false;
    }

    std::mt19937_64 m_Random;
    int m_Index;
    harness::Table m_Table;
    std::vector<KELMStepPackage> m_Moves;
    bool m_InGame = false;
};

constexpr std::string_view SYNOPSIS =
    "kelm selfplay [--tables N] [--games M] [--threads T] [--seed S] [--migrate]";

constexpr std::string_view ABOUT =
    "Plays random whole games, moves and requests, at N tables, each through a server and two\n"
    "clients, and checks after every step that each client and a late joiner equal the server and\n"
    "that the board is the history replayed; every ending is settled and checked. The games are\n"
    "shared out to the tables in equal parts and each table draws from its own generator, so a\n"
    "seed prints the same on any number of threads (but for the lines naming them or the time).\n"
    "It plays in a scratch directory: mode 1 finds no layout file there.\n";

constexpr std::string_view EXITS = "exit 0 when every check held, 1 when one broke, 2 on a usage error\n";

// Builds the tables, plays them on threads - 1 new threads and the calling one, then adds up their
// tallies and reports. tables and threads must be at least 1, as the first is a divisor and the
// second a loop stride; SelfplayCommand's option limits see to that.
int Play(std::uint64_t tables, std::uint64_t games, std::uint64_t threads, std::uint64_t seed, bool migrate) {
    // The module reads layout files from the current directory: a scratch one holds none, so that
    // a run repeats wherever it is started.
    ScratchDirectory scratch;
    // The workers keep raw pointers to the tables, which stay put because the vector holds them by
    // unique_ptr.
    std::vector<std::unique_ptr<Table>> all;
    // The multiplier keeps the tables of neighbouring seeds apart. With a plain seed + t, table 1
    // of seed 1 and table 0 of seed 2 would both draw from seed 2 and play the same games.
    for (std::uint64_t t = 0; t < tables; ++t)
        all.push_back(
            std::make_unique<Table>(static_cast<int>(t), seed * 0x9E3779B97F4A7C15ULL + t, migrate));

    harness::UseClock(kStillClock);
    // Each table plays its own share of the games, whichever thread runs it.
    const auto share = [&](std::uint64_t t) { return games / tables + (t < games % tables ? 1 : 0); };
    std::atomic<std::uint64_t> done{0};
    std::atomic<bool> broken{false};
    std::mutex reportLock;
    std::string report;
    const auto start = std::chrono::steady_clock::now();
    // Thread first takes every threads-th table: of 8 tables on 3 threads, thread 0 has 0, 3 and
    // 6, thread 1 has 1, 4 and 7, thread 2 has 2 and 5. No table is shared, so tables need no
    // lock; only done, broken and report are written by several threads.
    const auto work = [&](std::uint64_t first) {
        std::vector<std::pair<Table*, std::uint64_t>> mine;  // a table and the games it has left
        for (std::uint64_t t = first; t < tables; t += threads) {
            if (share(t) > 0)
                mine.emplace_back(all[t].get(), share(t));
        }
        std::size_t current = 0;
        // Declared outside the try block so that the handler can name the table whose check
        // failed.
        Table* table = nullptr;
        try {
            while (!mine.empty() && !broken.load(std::memory_order_relaxed)) {
                // Each pass plays one step at one table, then moves to the next. The remainder
                // wraps the index after the last entry, also when that entry was just erased; mine
                // is not empty here, so it never divides by zero.
                current %= mine.size();
                auto& [next, left] = mine[current];
                table = next;
                if (!table->InGame())
                    table->Begin();
                table->Step();
                if (!table->InGame()) {
                    done.fetch_add(1, std::memory_order_relaxed);
                    if (--left == 0) {
                        // Erasing shifts the next table into this place, so current must not
                        // advance: with B done in A, B, C, index 1 is now C. next and left refer
                        // to the erased entry and must not be used after this.
                        mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(current));
                        continue;
                    }
                }
                ++current;
            }
        } catch (const harness::Broken& b) {
            // The other threads see this before their next step and stop. One of them may fail a
            // check of its own before then, so report is built under the lock and joins the
            // messages with "; ".
            broken = true;
            const std::lock_guard<std::mutex> lock(reportLock);
            report += std::string(report.empty() ? "" : "; ") + "check failed at table " +
                      std::to_string(table ? table->Index() : -1) + " after " +
                      std::to_string(table ? table->Tally().steps : 0) + " steps: " + b.what();
        }
    };
    {
        // The inner block ends the progress display after the last join and before the summary is
        // printed.
        const Progress progress("selfplay", "games", games, done);
        std::vector<std::thread> pool;
        for (std::uint64_t t = 1; t < threads; ++t)
            pool.emplace_back(work, t);
        // The calling thread does share 0 itself, so with one thread the pool stays empty.
        work(0);
        for (std::thread& th : pool)
            th.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The still clock is dropped only now that every worker has joined, so no game sees the time
    // jump.
    harness::DropClock();

    harness::Tally total;
    // The tallies are read without a lock, which is sound only after the joins above.
    for (const auto& t : all)
        total.Add(t->Tally());
    Say("selfplay: %llu games at %llu tables on %llu threads, seed %llu\n",
        static_cast<unsigned long long>(total.games), static_cast<unsigned long long>(tables),
        static_cast<unsigned long long>(threads), static_cast<unsigned long long>(seed));
    Say("outcomes:");
    // Every ending but a timeout, which a clock that stands still never brings.
    for (int i = 0; i < harness::kTimeout; ++i)
        Say("%s %s %llu", i ? "," : "", harness::EndingName(static_cast<Ending>(i)),
            static_cast<unsigned long long>(total.endings[i]));
    Say("\nsteps: %llu (%llu plies, %llu checks, %llu take-backs, %llu refused), %llu late joiners\n",
        static_cast<unsigned long long>(total.steps), static_cast<unsigned long long>(total.moves),
        static_cast<unsigned long long>(total.checks), static_cast<unsigned long long>(total.takeBacks),
        static_cast<unsigned long long>(total.refused), static_cast<unsigned long long>(total.joiners));
    if (migrate)
        Say("migrations: %llu, each checked against a shadow server\n",
            static_cast<unsigned long long>(total.migrations));
    Say("time: %.2f s, %.0f steps/s, %.0f games/s\n", seconds, seconds > 0 ? total.steps / seconds : 0.0,
        seconds > 0 ? total.games / seconds : 0.0);
    if (g_Json) {
        JsonObject outcomes;
        // The loop counts on kTimeout standing after the other endings in the enum; an ending
        // added behind it would be missing from the output.
        for (int i = 0; i < harness::kTimeout; ++i)
            outcomes.Unsigned(harness::EndingName(static_cast<Ending>(i)), total.endings[i]);
        JsonObject run;
        run.Unsigned("games", total.games)
            .Unsigned("tables", tables)
            .Unsigned("threads", threads)
            .Unsigned("seed", seed)
            .Raw("outcomes", outcomes.Str())
            .Unsigned("steps", total.steps)
            .Unsigned("plies", total.moves)
            .Unsigned("checks", total.checks)
            .Unsigned("take_backs", total.takeBacks)
            .Unsigned("refused", total.refused)
            .Unsigned("late_joiners", total.joiners);
        if (migrate)
            run.Unsigned("migrations", total.migrations);
        run.Real("seconds", seconds).Bool("ok", report.empty());
        if (report.empty())
            run.Null("error");
        else
            run.Text("error", report);
        run.Print();
    }
    // A broken check fails the command only here, so the counts and the JSON object, with ok false
    // and the error, are already out.
    if (!report.empty())
        Fail(EXIT_REFUSED, report);
    return 0;
}

}  // namespace

int SelfplayCommand(int argc, char** argv) {
    // These hold the defaults until Run has read the options into them; the callback captures them
    // by reference and so sees the values given.
    long long tables = 4, games = 1000, threads = 1, seed = 1;
    bool migrate = false;
    const CommandTable command{
        "kelm selfplay",
        SYNOPSIS,
        ABOUT,
        EXITS,
        {
            Number("--tables", "N", "the tables (default 4)", tables, 1, 4096),
            Number("--games", "M", "the games over all tables (default 1000)", games, 1, 1000000000000LL),
            Number("--threads", "T", "the threads the tables are shared out to (default 1)", threads, 1,
                   4096),
            Number("--seed", "S", "the seed of the tables' generators (default 1)", seed, 0,
                   static_cast<long long>(UINT64_MAX / 10)),
            JsonOption("one JSON object for the run on standard output, and nothing else there"),
            Flag("--migrate",
                 "move every table through its snapshot (SaveTable, LoadTable) into a new\nserver before "
                 "every "
                 "call and check it against a shadow server that never\nmoves",
                 migrate),
        },
    };
    return Run(command, argc, argv, [&](const std::vector<std::string>& operands) {
        if (!operands.empty())
            Fail(EXIT_USAGE, "selfplay takes no operands, not " + Quote(operands[0]));
        // More threads than tables would have nothing to play: 8 threads for 4 tables become 4,
        // and the summary reports 4.
        return Play(static_cast<std::uint64_t>(tables), static_cast<std::uint64_t>(games),
                    static_cast<std::uint64_t>(std::min(threads, tables)), static_cast<std::uint64_t>(seed),
                    migrate);
    });
}

}  // namespace kelm
