// kelm selfplay: random whole games at many tables, each through a server and two clients that
// follow every relayed step, with the table's invariants checked after every step.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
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

namespace kelm {

namespace {

using namespace KELM;
using Bytes = std::vector<unsigned char>;

// A broken invariant: what broke, at which table and step.
struct Broken {
    std::string what;
};

void Expect(bool ok, const char* what) {
    if (!ok)
        throw Broken{what};
}

enum Ending { kCapture, kMoveLimit, kDraw, kResign, kLose, kDeclined, kEscape, kEndings };
constexpr const char* kEndingNames[kEndings] = {"general taken", "move limit",    "draw agreed",
                                                "resignation",   "declared loss", "settings declined",
                                                "user left"};

struct Counts {
    std::uint64_t games = 0, steps = 0, moves = 0, refused = 0, checks = 0, takeBacks = 0, joiners = 0;
    std::uint64_t migrations = 0;
    std::uint64_t endings[kEndings] = {};

    void Add(const Counts& o) {
        games += o.games;
        steps += o.steps;
        moves += o.moves;
        refused += o.refused;
        checks += o.checks;
        takeBacks += o.takeBacks;
        joiners += o.joiners;
        migrations += o.migrations;
        for (int i = 0; i < kEndings; ++i)
            endings[i] += o.endings[i];
    }
};

// The module's contract lets it rely on the host to begin and start games one at a time.
std::mutex g_StartLock;

// A wall clock that stands still: the servers' colour draws, seeded from it, and so a run on one
// thread repeat with the seed. Nothing is charged, so no time runs out.
std::time_t StillClock(std::time_t* out) {
    constexpr std::time_t kNow = 1700000000;
    if (out != nullptr)
        *out = kNow;
    return kNow;
}

// Every field of two records. A client following the relayed steps has its own remaining times,
// since only the server charges the clock; a late joiner has the server's times from the status
// package, but its own winner and ruler.
bool SameGame(const KELMGame& a, const KELMGame& b, bool joiner) {
    return a.m_nTurn == b.m_nTurn && a.m_bStarted == b.m_bStarted && a.m_nMode == b.m_nMode &&
           a.m_bNormal == b.m_bNormal && a.m_nRequest == b.m_nRequest && a.m_nRequester == b.m_nRequester &&
           a.m_nBlackUser == b.m_nBlackUser &&
           std::memcmp(a.m_nRequestLeft, b.m_nRequestLeft, sizeof a.m_nRequestLeft) == 0 &&
           std::memcmp(a.m_nStepTime, b.m_nStepTime, sizeof a.m_nStepTime) == 0 &&
           std::memcmp(a.m_nCurMap, b.m_nCurMap, sizeof a.m_nCurMap) == 0 &&
           (joiner ? std::memcmp(a.m_nTotalTime, b.m_nTotalTime, sizeof a.m_nTotalTime) == 0
                   : a.m_nWinner == b.m_nWinner && a.m_Ruler.m_nMode == b.m_Ruler.m_nMode) &&
           a.m_nMaxSteps == b.m_nMaxSteps &&
           std::memcmp(a.m_nStartMap, b.m_nStartMap, sizeof a.m_nStartMap) == 0 &&
           std::memcmp(a.m_nJiangStatus, b.m_nJiangStatus, sizeof a.m_nJiangStatus) == 0 &&
           a.m_Steps == b.m_Steps;
}

bool BoardIsReplayedHistory(const KELMGame& g) {
    char board[10][9];
    std::memcpy(board, g.m_nStartMap, sizeof board);
    for (const KELMStepPackage& m : g.m_Steps) {
        board[m.from.row][m.from.col] = 0;
        board[m.to.row][m.to.col] = m.item;
    }
    return std::memcmp(board, g.m_nCurMap, sizeof board) == 0;
}

Bytes Setting(unsigned char mode, std::int32_t total, std::int32_t perStep) {
    KELMSettingPackage setting = {mode, {}, {}};
    WriteLe32(setting.nTotalTime, total);
    WriteLe32(setting.nStepTime, perStep);
    Bytes b(StepSize(STEP_SETTING), 0);
    b[0] = STEP_SETTING;
    std::memcpy(&b[1], &setting, sizeof setting);
    return b;
}

Bytes Request(unsigned char kind, unsigned char userByte) {
    return Bytes{STEP_REQUEST, kind, userByte};
}

// The points a piece may reach by its geometry, tried against the board by the module.
void Candidates(const KELMGame& g, int user, std::vector<KELMStepPackage>& out) {
    static constexpr signed char kLines[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    static constexpr signed char kHorse[8][2] = {{2, 1}, {2, -1}, {-2, 1}, {-2, -1},
                                                 {1, 2}, {1, -2}, {-1, 2}, {-1, -2}};
    static constexpr signed char kDiagonal[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    out.clear();
    const bool black = user == g.m_nBlackUser;
    const auto tryMove = [&](char piece, int fr, int fc, int tr, int tc) {
        if (tr < 0 || tr > 9 || tc < 0 || tc > 8)
            return;
        const KELMStepPackage m{piece,
                                {static_cast<signed char>(fr), static_cast<signed char>(fc)},
                                {static_cast<signed char>(tr), static_cast<signed char>(tc)}};
        if (g.CheckNormalStep(user, m, g.m_nCurMap) == MOVE_LEGAL)
            out.push_back(m);
    };
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 9; ++c) {
            const char piece = g.m_nCurMap[r][c];
            if (piece == 0 || IsBlack(piece) != black)
                continue;
            switch (KindOf(piece)) {
            case ITEM_CANNON:
            case ITEM_CHARIOT:
                for (int i = 1; i < 10; ++i) {
                    tryMove(piece, r, c, r + i, c);
                    tryMove(piece, r, c, r - i, c);
                    tryMove(piece, r, c, r, c + i);
                    tryMove(piece, r, c, r, c - i);
                }
                break;
            case ITEM_HORSE:
                for (const auto& d : kHorse)
                    tryMove(piece, r, c, r + d[0], c + d[1]);
                break;
            case ITEM_ELEPHANT:
                for (const auto& d : kDiagonal)
                    tryMove(piece, r, c, r + 2 * d[0], c + 2 * d[1]);
                break;
            case ITEM_ADVISOR:
                for (const auto& d : kDiagonal)
                    tryMove(piece, r, c, r + d[0], c + d[1]);
                break;
            case ITEM_GENERAL:
                for (int tr = 0; tr < 10; ++tr)  // along the file: the flying capture
                    if (tr != r)
                        tryMove(piece, r, c, tr, c);
                tryMove(piece, r, c, r, c + 1);
                tryMove(piece, r, c, r, c - 1);
                break;
            default:
                for (const auto& d : kLines)
                    tryMove(piece, r, c, r + d[0], c + d[1]);
                break;
            }
        }
    }
}

class Table {
public:
    Table(int index, std::uint64_t seed, bool migrate) : m_Random(seed), m_Index(index), m_Migrate(migrate) {
        Gc_Game_User users[2] = {};
        std::snprintf(users[0].szName, sizeof users[0].szName, "table%d-east", index);
        std::snprintf(users[1].szName, sizeof users[1].szName, "table%d-west", index);
        users[0].nUserId = 2 * index + 1;
        users[1].nUserId = 2 * index + 2;
        users[0].nStakeBasis = static_cast<std::int32_t>(Pick(3000000));
        users[1].nStakeBasis = static_cast<std::int32_t>(Pick(3000000));
        std::memcpy(m_Users, users, sizeof users);
        m_Server.SetUserInfos(2, m_Users);
        m_Shadow.SetUserInfos(2, m_Users);
        for (KELMClient& c : m_Clients)
            c.SetUserInfos(2, m_Users);
    }

    const Counts& Tally() const { return m_Counts; }
    int Index() const { return m_Index; }
    bool InGame() const { return m_InGame; }

    void Begin() {
        m_Ruler.m_nMode = static_cast<std::int32_t>(Pick(6));
        {
            const std::lock_guard<std::mutex> lock(g_StartLock);
            Migrate();
            Expect(m_Server.BeginGame(m_Ruler, 0), "BeginGame refused");
            Expect(!m_Migrate || m_Shadow.BeginGame(m_Ruler, 0), "BeginGame refused");
        }
        Mirror();
        for (KELMClient& c : m_Clients)
            Follow(c);
        m_InGame = true;
        Check();
    }

    // One random step of the user on turn; false when it ended the game.
    void Step() {
        const KELMGame& g = m_Server.m_Game;
        const int user = g.m_nTurn;
        if (!g.m_bStarted) {
            const unsigned roll = Pick(100);
            if (roll == 0)
                return End(Send(user, Setting(MODE_DECLINE, 0, 0)), kDeclined);
            const bool repeat = roll < 75 && g.m_nMode <= MAX_MODE &&
                                static_cast<std::uint32_t>(g.m_nTotalTime[user]) >= MIN_TOTAL_TIME;
            const Bytes step = repeat ? Setting(g.m_nMode, g.m_nTotalTime[user], g.m_nStepTime[user])
                                      : Setting(static_cast<unsigned char>(Pick(MAX_MODE + 1)),
                                                static_cast<std::int32_t>(MIN_TOTAL_TIME + Pick(3000)),
                                                static_cast<std::int32_t>(MIN_STEP_TIME + Pick(100)));
            Expect(Send(user, step) != GSR_INVALID, "a valid settings proposal was refused");
            return;
        }
        const unsigned roll = Pick(1000);
        if (g.m_nRequester != -1 && roll < 700) {
            // The pending request answered, or else a move instead. The requester, on move again
            // after a move instead of an answer, may only withdraw it.
            const bool accept = Pick(2) == 0 && user != g.m_nRequester;
            const bool takeBack = g.m_nRequest == REQ_REGRET && accept;
            const std::size_t before = g.m_Steps.size();
            const Gc_Game_StepResult r =
                Send(user, Request(g.m_nRequest, accept ? static_cast<unsigned char>(user) : 0xFF));
            Expect(r != GSR_INVALID, "an answer was refused");
            if (takeBack) {
                ++m_Counts.takeBacks;
                Expect(g.m_Steps.size() == before - 2, "a take-back did not take two moves");
            }
            return End(r, kDraw);
        }
        if (roll < 15)
            return Ask(user, REQ_REGRET);
        if (roll < 30)
            return Ask(user, REQ_DRAW);
        if (roll < 36)
            return Ask(user, REQ_RESIGN);
        if (roll < 38)
            return End(Send(user, Request(REQ_LOSE, static_cast<unsigned char>(user))), kLose);
        if (roll < 40)
            return Leave(user);
        if (roll < 50) {
            ++m_Counts.joiners;
            KELMClient fresh;
            fresh.SetUserInfos(2, m_Users);
            KELMClient& seat = m_Clients[Pick(2)];
            seat = fresh;
            Follow(seat);
            Check();
            return;
        }
        Candidates(g, user, m_Moves);
        if (m_Moves.empty())
            return End(Send(user, Request(REQ_LOSE, static_cast<unsigned char>(user))), kLose);
        const KELMStepPackage move = m_Moves[Pick(static_cast<unsigned>(m_Moves.size()))];
        Bytes step(6);
        step[0] = STEP_MOVE;
        std::memcpy(&step[1], &move, sizeof move);
        const Gc_Game_StepResult r = Send(user, step);
        Expect(r != GSR_INVALID, "a candidate move was refused");
        ++m_Counts.moves;
        if (r == GSR_CONTINUE && g.m_nJiangStatus[user] == JIANG_CHECK)
            ++m_Counts.checks;
        End(r, g.m_nWinner == -1 ? kMoveLimit : kCapture);
    }

private:
    unsigned Pick(unsigned n) { return static_cast<unsigned>(m_Random() % n); }

    Bytes Status() {
        const int need = m_Server.GetGameStatus(0, nullptr, 0, true, 0, 0);
        Expect(need >= static_cast<int>(START_PACKAGE_SIZE), "status length");
        Bytes out(static_cast<std::size_t>(need));
        Expect(m_Server.GetGameStatus(0, out.data(), static_cast<unsigned>(need), true, 0, 0) == need,
               "status");
        return out;
    }

    void Follow(KELMClient& c) {
        Expect(c.BeginGame(m_Ruler), "client BeginGame refused");
        Bytes status = Status();
        Expect(c.RestoreGame(status.data(), static_cast<unsigned>(status.size()), 0),
               "a client refused the server's status package");
    }

    // A request that the rules may refuse (too early, no allowance left): refused is fine.
    void Ask(int user, unsigned char kind) {
        End(Send(user, Request(kind, static_cast<unsigned char>(user))), kResign);
    }

    // With --migrate, the table moves into a freshly made server through its snapshot before every
    // call, and a shadow server that never moves takes the same calls: the two must answer alike.
    void Migrate() {
        if (!m_Migrate)
            return;
        const Bytes snapshot = Snapshot(m_Server);
        m_Server.~KELMServer();
        new (&m_Server) KELMServer();
        Expect(LoadTable(m_Server, snapshot.data(), static_cast<unsigned>(snapshot.size())) == TABLE_LOADED,
               "a table's own snapshot was refused");
        Expect(Snapshot(m_Server) == snapshot, "a loaded snapshot saves back differently");
        ++m_Counts.migrations;
    }

    static Bytes Snapshot(const KELMServer& server) {
        Bytes out(TableSnapshotSize(server));
        Expect(SaveTable(server, out.data(), static_cast<unsigned>(out.size())) == out.size(), "SaveTable");
        return out;
    }

    void Mirror() {
        if (!m_Migrate)
            return;
        Expect(Snapshot(m_Server) == Snapshot(m_Shadow), "a moved table differs from its shadow");
        for (int user = -1; user <= 2; ++user)
            Expect(m_Server.IsUserOnStep(user) == m_Shadow.IsUserOnStep(user),
                   "a moved table's turn differs");
    }

    Gc_Game_StepResult Send(int user, const Bytes& step) {
        ++m_Counts.steps;
        Migrate();
        Gc_Game_StepResult result;
        if (!m_Server.m_Game.m_bStarted) {
            const std::lock_guard<std::mutex> lock(g_StartLock);  // this step may start the game
            result = m_Server.Step(user, step.data(), static_cast<unsigned>(step.size()));
            Expect(!m_Migrate ||
                       m_Shadow.Step(user, step.data(), static_cast<unsigned>(step.size())) == result,
                   "a moved table answers a step otherwise");
        } else {
            result = m_Server.Step(user, step.data(), static_cast<unsigned>(step.size()));
            Expect(!m_Migrate ||
                       m_Shadow.Step(user, step.data(), static_cast<unsigned>(step.size())) == result,
                   "a moved table answers a step otherwise");
        }
        Mirror();
        if (result == GSR_INVALID) {
            ++m_Counts.refused;
            Check();
            return result;
        }
        const int length = m_Server.GetLastStep(0, nullptr, 0, 0, 0);
        Expect(length > 0, "no step to relay");
        m_Relay.resize(static_cast<std::size_t>(length));
        m_Server.GetLastStep(0, m_Relay.data(), length, 0, 0);
        const bool start = m_Relay[0] == STEP_START;
        Expect(start || m_Relay == step, "the relayed step is not the step sent");
        for (KELMClient& c : m_Clients) {
            const int as = start ? c.m_Game.m_nTurn : user;
            Expect(c.Step(as, m_Relay.data(), static_cast<unsigned>(m_Relay.size())) == result,
                   "a client's result differs from the server's");
        }
        Check();
        return result;
    }

    void Check() {
        const KELMGame& g = m_Server.m_Game;
        for (const KELMClient& c : m_Clients)
            Expect(SameGame(g, c.m_Game, false), "a client differs from the server");
        Expect(BoardIsReplayedHistory(g), "the board is not the start board with the history replayed");
        Bytes status = Status();
        KELMClient joiner;
        Expect(joiner.RestoreGame(status.data(), static_cast<unsigned>(status.size()), 0),
               "a late joiner refused the server's status package");
        Expect(SameGame(g, joiner.m_Game, true) && joiner.m_Game.m_nWinner == -1,
               "a late joiner differs from the server");
    }

    void End(Gc_Game_StepResult r, Ending how) {
        if (r == GSR_GAMEOVER)
            Settle(how, -1);
    }

    void Leave(int user) { Settle(kEscape, user); }

    void Settle(Ending how, int leaver) {
        const KELMGame& g = m_Server.m_Game;
        if (how == kResign && g.m_nRequest == REQ_LOSE)
            how = kLose;
        Gc_Game_Score got[2], want[2];
        std::memset(want, 0, sizeof want);
        const std::int64_t red = m_Server.m_nCurRedBet, black = m_Server.m_nCurBlackBet,
                           rate = m_Server.m_nStakeRate;
        Gc_Game_Score shadow[2];
        if (m_Migrate) {
            Expect(m_Shadow.SettleEscape(shadow, 2, leaver < 0 ? 0 : leaver) == 0, "SettleEscape failed");
            Expect(m_Server.SettleEscape(got, 2, leaver < 0 ? 0 : leaver) == 0 &&
                       std::memcmp(got, shadow, sizeof got) == 0,
                   "a moved table settles an escape otherwise");
            Expect(m_Shadow.SettleGame(shadow, 2) && m_Server.SettleGame(got, 2) &&
                       std::memcmp(got, shadow, sizeof got) == 0,
                   "a moved table settles otherwise");
        }
        if (leaver >= 0) {
            Expect(m_Server.SettleEscape(got, 2, leaver) == 0, "SettleEscape failed");
            if (g.m_bStarted) {
                want[leaver].nEscapeCount = 1;
                want[leaver].nScoreChange =
                    static_cast<std::int32_t>(-2 * (leaver == g.m_nBlackUser ? red : black) * rate);
            }
        } else {
            Expect(m_Server.SettleGame(got, 2), "SettleGame failed");
            for (int i = 0; g.m_bStarted && i < 2; ++i) {
                const bool isBlack = i == g.m_nBlackUser;
                want[i].nGameCount = 1;
                if (g.m_nWinner == i) {
                    want[i].nWinCount = 1;
                    want[i].nScoreChange = static_cast<std::int32_t>((isBlack ? black : red) * rate);
                } else if (g.m_nWinner == 1 - i) {
                    want[i].nLoseCount = 1;
                    want[i].nScoreChange = static_cast<std::int32_t>(-(isBlack ? red : black) * rate);
                } else {
                    want[i].nScoreChange =
                        static_cast<std::int32_t>((isBlack ? black - red : red - black) * rate);
                }
            }
        }
        Expect(std::memcmp(got, want, sizeof got) == 0, "the settlement differs from the settlement rules");
        ++m_Counts.games;
        ++m_Counts.endings[how];
        m_Server.EndGame();
        if (m_Migrate)
            m_Shadow.EndGame();
        Mirror();
        for (KELMClient& c : m_Clients)
            c.EndGame();
        m_InGame = false;
    }

    std::mt19937_64 m_Random;
    int m_Index;
    Gc_Game_User m_Users[2];
    KELMRuler m_Ruler;
    KELMServer m_Server;
    KELMServer m_Shadow;
    KELMClient m_Clients[2];
    std::vector<KELMStepPackage> m_Moves;
    Bytes m_Relay;
    Counts m_Counts;
    bool m_InGame = false;
    bool m_Migrate;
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

int Play(std::uint64_t tables, std::uint64_t games, std::uint64_t threads, std::uint64_t seed, bool migrate) {
    // The module reads layout files from the current directory: a scratch one holds none, so that
    // a run repeats wherever it is started.
    ScratchDirectory scratch;
    std::vector<std::unique_ptr<Table>> all;
    for (std::uint64_t t = 0; t < tables; ++t)
        all.push_back(
            std::make_unique<Table>(static_cast<int>(t), seed * 0x9E3779B97F4A7C15ULL + t, migrate));

    KELMServer::SetClock(&StillClock);
    // Each table plays its own share of the games, whichever thread runs it.
    const auto share = [&](std::uint64_t t) { return games / tables + (t < games % tables ? 1 : 0); };
    std::atomic<std::uint64_t> done{0};
    std::atomic<bool> broken{false};
    std::mutex reportLock;
    std::string report;
    const auto start = std::chrono::steady_clock::now();
    const auto work = [&](std::uint64_t first) {
        std::vector<std::pair<Table*, std::uint64_t>> mine;  // a table and the games it has left
        for (std::uint64_t t = first; t < tables; t += threads) {
            if (share(t) > 0)
                mine.emplace_back(all[t].get(), share(t));
        }
        std::size_t current = 0;
        Table* table = nullptr;
        try {
            while (!mine.empty() && !broken.load(std::memory_order_relaxed)) {
                current %= mine.size();
                auto& [next, left] = mine[current];
                table = next;
                if (!table->InGame())
                    table->Begin();
                table->Step();
                if (!table->InGame()) {
                    done.fetch_add(1, std::memory_order_relaxed);
                    if (--left == 0) {
                        mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(current));
                        continue;
                    }
                }
                ++current;
            }
        } catch (const Broken& b) {
            broken = true;
            const std::lock_guard<std::mutex> lock(reportLock);
            report += std::string(report.empty() ? "" : "; ") + "check failed at table " +
                      std::to_string(table ? table->Index() : -1) + " after " +
                      std::to_string(table ? table->Tally().steps : 0) + " steps: " + b.what;
        }
    };
    {
        const Progress progress("selfplay", "games", games, done);
        std::vector<std::thread> pool;
        for (std::uint64_t t = 1; t < threads; ++t)
            pool.emplace_back(work, t);
        work(0);
        for (std::thread& th : pool)
            th.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    KELMServer::SetClock(nullptr);

    Counts total;
    for (const auto& t : all)
        total.Add(t->Tally());
    Say("selfplay: %llu games at %llu tables on %llu threads, seed %llu\n",
        static_cast<unsigned long long>(total.games), static_cast<unsigned long long>(tables),
        static_cast<unsigned long long>(threads), static_cast<unsigned long long>(seed));
    Say("outcomes:");
    for (int i = 0; i < kEndings; ++i)
        Say("%s %s %llu", i ? "," : "", kEndingNames[i], static_cast<unsigned long long>(total.endings[i]));
    Say("\nsteps: %llu (%llu moves, %llu checks, %llu take-backs, %llu refused), %llu late joiners\n",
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
        for (int i = 0; i < kEndings; ++i)
            outcomes.Unsigned(kEndingNames[i], total.endings[i]);
        JsonObject run;
        run.Unsigned("games", total.games)
            .Unsigned("tables", tables)
            .Unsigned("threads", threads)
            .Unsigned("seed", seed)
            .Raw("outcomes", outcomes.Str())
            .Unsigned("steps", total.steps)
            .Unsigned("moves", total.moves)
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
    if (!report.empty())
        Fail(EXIT_REFUSED, report);
    return 0;
}

}  // namespace

int SelfplayCommand(int argc, char** argv) {
    long long tables = 4, games = 1000, threads = 1, seed = 1;
    bool migrate = false;
    const CommandSpec spec{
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
    return Run(spec, argc, argv, [&](const std::vector<std::string>& operands) {
        if (!operands.empty())
            Fail(EXIT_USAGE, "selfplay takes no operands, not " + Quote(operands[0]));
        return Play(static_cast<std::uint64_t>(tables), static_cast<std::uint64_t>(games),
                    static_cast<std::uint64_t>(std::min(threads, tables)), static_cast<std::uint64_t>(seed),
                    migrate);
    });
}

}  // namespace kelm
