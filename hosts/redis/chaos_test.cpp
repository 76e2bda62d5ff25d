// The Redis host under crashes: its own redis-server on a Unix socket in a temporary folder (append
// only file on), worker processes, and tables driven through the call stream: real games with
// requests and random whole games. A chaos loop kills a random worker with SIGKILL every few
// hundred milliseconds and starts another; --restart-redis also kills redis-server once and starts
// it again on its files. At the end every table's output stream must equal, call by call, what the
// same calls give on one server in this process, and no call may be left unacknowledged. One
// chaos round in four stops a worker (SIGSTOP) past the claim time instead, then lets it go on. Exit 0
// when all holds, 1 on any difference, 77 (skipped) without redis-server. --bench runs the same
// tables with no chaos and one call of each table in flight, and gives steps per second and the
// step latency.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "RedisLink.h"
#include "TableCall.h"
#include "TempFolder.h"
#include "support/TableScripts.h"

using namespace redishost;
using Clock = std::chrono::steady_clock;

namespace {

// ---- processes: every child dies with this process, and none outlives it --------------------------

std::mutex g_Children;
std::vector<pid_t> g_Pids;  // also read by the watchdog's signal handler
volatile pid_t g_PidList[64];
volatile int g_PidCount = 0;

void Publish() {
    int n = 0;
    for (const pid_t p : g_Pids)
        if (n < 64)
            g_PidList[n++] = p;
    g_PidCount = n;
}

void KillAll() {
    for (int i = 0; i < g_PidCount; ++i)
        kill(g_PidList[i], SIGKILL);
}

std::string g_Dir;

char g_DirText[4096];  // g_Dir, for the signal handler

extern "C" void OnFatal(int sig) {
    KillAll();
    if (g_DirText[0] != 0)
        RemoveFolder(g_DirText);
    const char* msg =
        sig == SIGALRM ? "redis chaos: the watchdog stopped the run\n" : "redis chaos: stopped\n";
    (void)!write(2, msg, std::strlen(msg));
    _exit(1);
}

// The child is killed when the thread that forked it ends, not the process (PR_SET_PDEATHSIG
// follows the thread): a thread that calls this must outlive the child.
pid_t Spawn(const std::vector<std::string>& args, const std::string& log) {
    const pid_t parent = getpid();
    const pid_t pid = ForkChild();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);  // this process ended before the signal was asked for
        if (chdir(g_Dir.c_str()) != 0)
            _exit(127);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    const std::lock_guard<std::mutex> lock(g_Children);
    g_Pids.push_back(pid);
    Publish();
    return pid;
}

// True when the child has ended on its own; it is reaped then.
bool Ended(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid)
        return false;
    const std::lock_guard<std::mutex> lock(g_Children);
    std::erase(g_Pids, pid);
    Publish();
    return true;
}

// Sends the signal and waits for the child's end; answers its status.
int Reap(pid_t pid, int sig) {
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::lock_guard<std::mutex> lock(g_Children);
    std::erase(g_Pids, pid);
    Publish();
    return status;
}

void RemoveTree(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string path = dir + "/" + name;
            struct stat st {};
            if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                RemoveTree(path);
            else
                unlink(path.c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        if (access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (colon == std::string::npos)
            break;
        rest = rest.substr(colon + 1);
    }
    return false;
}

// The last lines of redis-server's and every worker's log: what a failed run leaves to read.
void PrintLogs() {
    DIR* d = opendir(g_Dir.c_str());
    if (d == nullptr)
        return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.ends_with(".log"))
            names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::ifstream in(g_Dir + "/" + name);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        if (lines.empty())
            continue;
        std::printf("redis chaos: the end of %s:\n", name.c_str());
        for (std::size_t i = lines.size() > 12 ? lines.size() - 12 : 0; i < lines.size(); ++i)
            std::printf("  %s\n", lines[i].c_str());
    }
}

// ---- the tables --------------------------------------------------------------------------------------

struct Table {
    std::vector<Bytes> calls;      // encoded
    std::vector<Output> expected;  // what one in-process server gives
};

std::int64_t g_Now = 0;
std::time_t ReferenceClock(std::time_t* out) {
    if (out != nullptr)
        *out = static_cast<std::time_t>(g_Now);
    return static_cast<std::time_t>(g_Now);
}

// The sessions' calls in the host's own numbering of them.
static_assert(static_cast<int>(scripts::Op::Seat) == 0 && static_cast<int>(scripts::Op::Step) == 3 &&
              static_cast<int>(scripts::Op::End) == 7);

std::vector<Table> MakeTables(int count, const std::string& dataDir) {
    const auto games = fixtures::LoadRealGames(dataDir + "/real-games.txt");
    static const char* const kReal[] = {"A", "B", "C", "D", "BA", "DC"};
    std::vector<Table> tables(static_cast<std::size_t>(count));
    KELM::KELMServer::SetClock(&ReferenceClock);
    for (int t = 0; t < count; ++t) {
        std::vector<scripts::HostCall> calls =
            t % 5 == 0 ? scripts::RealGameSession(games, kReal[(t / 5) % 6], t)
                       : scripts::RandomSession(static_cast<std::uint64_t>(t) * 7919 + 3, 2, {0, 1}, t, 160);
        scripts::HostCall last;  // the final status package, as a late joiner would ask for it
        last.op = scripts::Op::Status;
        last.clock = calls.back().clock + 1;
        calls.push_back(last);
        KELM::KELMServer reference;
        for (const scripts::HostCall& c : calls) {
            tables[t].calls.push_back(EncodeCall(
                {static_cast<unsigned char>(c.op), c.user, c.flag, c.clock, c.bytes.data(), c.bytes.size()}));
            Call call;
            DecodeCall(tables[t].calls.back().data(), tables[t].calls.back().size(), call);
            g_Now = call.clock;
            tables[t].expected.push_back(Execute(reference, call));
        }
    }
    KELM::KELMServer::SetClock(nullptr);
    return tables;
}

Output OutputOf(const Entry& e) {
    Output o;
    o.op = static_cast<unsigned char>(std::stoi(std::string(e.Field("op"))));
    o.result = std::stoi(std::string(e.Field("result")));
    const std::string_view relay = e.Field("relay"), payload = e.Field("payload");
    o.relay.assign(relay.begin(), relay.end());
    o.payload.assign(payload.begin(), payload.end());
    return o;
}

// ---- the run -------------------------------------------------------------------------------------------

struct Settings {
    std::string worker, dataDir;
    int tables = 500, workers = 4;
    bool restartRedis = false;
    bool bench = false;  // no chaos, one call of a table in flight: throughput and latency
    int deadline = 55;   // seconds
};

class Run {
public:
    explicit Run(const Settings& s) : m_S(s), m_Socket(g_Dir + "/redis.sock") {}

    int Go() {
        const auto start = Clock::now();
        m_Tables = MakeTables(m_S.tables, m_S.dataDir);
        std::size_t calls = 0, steps = 0;
        for (const Table& t : m_Tables) {
            calls += t.calls.size();
            for (const Output& o : t.expected)
                steps += o.op == 3;
        }
        StartRedis();
        Link link(m_Socket);
        if (!link.Connect(Clock::now() + std::chrono::seconds(10)))
            return Fail("redis-server did not answer");
        link.Command({"XGROUP", "CREATE", kCallStream, kGroup, "0", "MKSTREAM"});
        for (int w = 0; w < m_S.workers; ++w)
            StartWorker();
        std::thread reader([&] {
            if (!m_S.bench)
                Read();
        });
        std::thread chaos([&] { Chaos(); });
        const auto firstSend = Clock::now();

        // Until every table has applied its last call, or the deadline.
        const auto deadline = start + std::chrono::seconds(m_S.deadline);
        bool restarted = false;
        std::size_t done = 0;
        std::vector<std::size_t> sent(m_Tables.size(), 0);
        while (Clock::now() < deadline) {
            std::vector<long long> applied = Applied(link);
            Send(link, applied, sent);
            done = 0;
            std::size_t sum = 0;
            for (std::size_t t = 0; t < m_Tables.size(); ++t) {
                done += applied[t] == static_cast<long long>(m_Tables[t].calls.size());
                sum += static_cast<std::size_t>(std::max(0LL, applied[t]));
            }
            if (done == m_Tables.size())
                break;
            if (m_S.restartRedis && !restarted && sum > calls / 3) {
                restarted = true;
                RestartRedis(link, applied);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(m_S.bench ? 1 : 5));
        }
        const double busy = std::chrono::duration<double>(Clock::now() - firstSend).count();
        m_Stop = true;
        while (!m_Calm)  // the last kill or pause is over
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A worker killed between its commit and its acknowledgement leaves calls that are applied
        // but pending: the others claim them once idle past the claim time and acknowledge them as
        // re-deliveries. The workers stop only when that is done, or the deadline passed.
        while (done == m_Tables.size() && Pending(link) != 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        reader.join();
        {
            std::vector<pid_t> workers;
            {
                const std::lock_guard<std::mutex> lock(g_Children);
                workers = m_Workers;
            }
            // A worker asked to stop ends cleanly; one that had died (it gave up, or was killed
            // by anything but the chaos loop) did not take its share of the run.
            // One started just now may end by the signal itself, before it installs its handler.
            for (const pid_t p : workers) {
                if (Ended(p)) {
                    ++m_Died;
                    continue;
                }
                const int status = Reap(p, SIGTERM);
                m_Died += !((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                            (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM));
            }
        }
        m_Reaped = true;
        chaos.join();
        if (done != m_Tables.size())
            std::printf("redis chaos: only %zu of %zu tables finished before the deadline\n", done,
                        m_Tables.size());

        // Every table's output stream, read whole, and the live reader's copy, against the reference.
        std::size_t differences = 0;
        for (std::size_t t = 0; t < m_Tables.size(); ++t) {
            Reply r = link.Command({"XRANGE", OutputKey(static_cast<std::uint32_t>(t)), "-", "+"});
            const std::vector<Entry> entries = Entries(r.get());
            const bool live = !m_S.bench;
            bool same = entries.size() == m_Tables[t].expected.size() &&
                        (!live || m_Seen[t].size() == m_Tables[t].expected.size());
            for (std::size_t i = 0; same && i < entries.size(); ++i) {
                same = std::stoll(std::string(entries[i].Field("seq"))) == static_cast<long long>(i + 1) &&
                       OutputOf(entries[i]) == m_Tables[t].expected[i] &&
                       (!live || m_Seen[t][i] == m_Tables[t].expected[i]);
                if (entries[i].Field("op") == "3")
                    m_Latencies.push_back(std::stoll(std::string(entries[i].Field("latency"))));
            }
            if (!same) {
                if (differences < 5)
                    std::printf(
                        "redis chaos: table %zu: %zu outputs in its stream, %zu seen live, %zu expected\n", t,
                        entries.size(), m_Seen[t].size(), m_Tables[t].expected.size());
                ++differences;
            }
        }
        const long long unacknowledged = Pending(link);
        Reply stats = link.Command({"HGETALL", kStats});
        std::map<std::string, long long> counts;
        for (std::size_t i = 0; stats && stats->type == REDIS_REPLY_ARRAY && i + 1 < stats->elements; i += 2)
            counts[std::string(Text(stats->element[i]))] = Number(stats->element[i + 1]);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf(
            "redis chaos: %zu tables, %zu calls (%zu steps), %d workers, %d kills, %d pauses, %lld claimed, "
            "%lld re-deliveries recognised, %lld deferred for order, %lld unacknowledged, %zu differences, "
            "%.1f s\n",
            m_Tables.size(), calls, steps, m_S.workers, m_Kills.load(), m_Pauses.load(), counts["claimed"],
            counts["redelivered"], counts["deferred"], unacknowledged, differences, seconds);
        if (m_S.bench && !m_Latencies.empty()) {
            std::sort(m_Latencies.begin(), m_Latencies.end());
            const auto at = [&](double q) {
                return static_cast<double>(
                           m_Latencies[static_cast<std::size_t>(q * (m_Latencies.size() - 1))]) /
                       1e3;
            };
            std::printf(
                "redis bench: %d workers, %zu tables, %zu steps in %.2f s: %.0f steps/s, step latency "
                "p50 %.0f us, p99 %.0f us (from the call's XADD to its commit)\n",
                m_S.workers, m_Tables.size(), steps, busy, static_cast<double>(steps) / busy, at(0.5),
                at(0.99));
        }
        if (m_S.restartRedis)
            std::printf(
                "redis restart: redis-server killed and restarted once (appendfsync always) after %zu "
                "applied calls; %zu tables went back, %zu applied calls lost\n",
                m_RestartApplied, m_TablesBack, m_LostCalls);
        Reap(m_Redis, SIGTERM);
        const bool ok = done == m_Tables.size() && differences == 0 && unacknowledged == 0 &&
                        m_LostCalls == 0 && m_Disorder == 0 && m_Died == 0;
        if (m_Disorder != 0)
            std::printf("redis chaos: the live reader saw %zu outputs out of order or twice\n", m_Disorder);
        if (m_Died != 0)
            std::printf("redis chaos: %d workers had ended before the run stopped them\n", m_Died);
        return ok ? 0 : 1;
    }

private:
    int Fail(const char* what) {
        std::printf("redis chaos: %s\n", what);
        return 1;
    }

    void StartRedis() {
        m_Redis = Spawn({"redis-server", "--port", "0", "--unixsocket", m_Socket, "--unixsocketperm", "700",
                         "--dir", g_Dir, "--appendonly", "yes", "--appendfsync",
                         m_S.restartRedis ? "always" : "everysec", "--save", "", "--daemonize", "no"},
                        g_Dir + "/redis.log");
    }

    void StartWorker() {
        const std::string name = "w" + std::to_string(m_NextWorker++);
        const pid_t pid = Spawn({m_S.worker, "--socket", m_Socket, "--name", name, "--call-clock"},
                                g_Dir + "/" + name + ".log");
        const std::lock_guard<std::mutex> lock(g_Children);
        m_Workers.push_back(pid);
    }

    // A table's calls go out in order, each with its table's sequence number, at most a few ahead
    // of the last one applied, as users send their steps once they see the relays: so several calls
    // of one table are in the stream at once, and the workers must keep their order.
    static constexpr std::size_t kWindow = 4;
    static std::int64_t SteadyNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }
    void Send(Link& link, const std::vector<long long>& applied, std::vector<std::size_t>& sent) {
        std::size_t queued = 0;
        for (std::size_t t = 0; t < m_Tables.size(); ++t) {
            if (applied[t] < 0)
                continue;  // the link broke: the next round sends
            // After a restart of Redis, calls not yet applied go again; a duplicate is recognised.
            if (sent[t] < static_cast<std::size_t>(applied[t]))
                sent[t] = static_cast<std::size_t>(applied[t]);
            const std::size_t window = m_S.bench ? 1 : kWindow;
            while (sent[t] < m_Tables[t].calls.size() &&
                   sent[t] < static_cast<std::size_t>(applied[t]) + window) {
                const std::string table = std::to_string(t), seq = std::to_string(sent[t] + 1),
                                  now = std::to_string(SteadyNs());
                link.Append({"XADD", kCallStream, "*", "table", table, "seq", seq, "sent", now, "call",
                             m_Tables[t].calls[sent[t]]});
                ++sent[t];
                ++queued;
            }
        }
        Drain(link, queued);
        if (link.Broken()) {
            // Which of these reached Redis is unknown: all go again, and duplicates are recognised.
            for (std::size_t t = 0; t < m_Tables.size(); ++t)
                sent[t] = std::min(sent[t], static_cast<std::size_t>(std::max(0LL, applied[t])));
            link.Connect(Clock::now() + std::chrono::seconds(10));
        }
    }
    void Drain(Link& link, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            link.Next();
    }

    // The calls delivered to a worker and not acknowledged yet; -1 when Redis did not answer.
    static long long Pending(Link& link) {
        Reply r = link.Command({"XPENDING", kCallStream, kGroup});
        return r && r->type == REDIS_REPLY_ARRAY && r->elements > 0 ? Number(r->element[0]) : -1;
    }

    std::vector<long long> Applied(Link& link) {
        std::vector<long long> out(m_Tables.size(), -1);
        for (std::size_t t = 0; t < m_Tables.size(); ++t)
            link.Append({"HGET", TableKey(static_cast<std::uint32_t>(t)), "seq"});
        for (std::size_t t = 0; t < m_Tables.size(); ++t) {
            Reply r = link.Next();
            if (r)
                out[t] = r->type == REDIS_REPLY_NIL ? 0 : Number(r.get());
        }
        if (link.Broken())
            link.Connect(Clock::now() + std::chrono::seconds(10));
        return out;
    }

    // Kills redis-server, starts it again on its files, and checks that every call applied before
    // the kill is still applied: each was acknowledged to its worker only once Redis had it.
    void RestartRedis(Link& link, const std::vector<long long>& before) {
        Reap(m_Redis, SIGKILL);
        for (std::size_t t = 0; t < before.size(); ++t)
            m_RestartApplied += static_cast<std::size_t>(std::max(0LL, before[t]));
        StartRedis();
        link.Connect(Clock::now() + std::chrono::seconds(10));
        const std::vector<long long> after = Applied(link);
        for (std::size_t t = 0; t < before.size(); ++t) {
            if (after[t] < before[t]) {
                ++m_TablesBack;
                m_LostCalls += static_cast<std::size_t>(before[t] - after[t]);
            }
        }
    }

    void Chaos() {
        std::mt19937 random(12345);
        while (!m_S.bench && !m_Stop) {
            const auto pause = std::chrono::milliseconds(150 + random() % 250);
            const auto until = Clock::now() + pause;
            while (!m_Stop && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (m_Stop)
                break;
            pid_t victim;
            const bool stall = random() % 4 == 0;
            {
                const std::lock_guard<std::mutex> lock(g_Children);
                const std::size_t i = random() % m_Workers.size();
                victim = m_Workers[i];
                if (!stall)
                    m_Workers.erase(m_Workers.begin() + static_cast<std::ptrdiff_t>(i));
            }
            if (stall) {
                // A worker stalled past the claim time, as in a long pause of its machine: others
                // claim its calls, and when it goes on, what it computed meanwhile must not be stored.
                kill(victim, SIGSTOP);
                const auto resume = Clock::now() + std::chrono::milliseconds(450 + random() % 300);
                while (!m_Stop && Clock::now() < resume)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                kill(victim, SIGCONT);
                ++m_Pauses;
                continue;
            }
            Reap(victim, SIGKILL);
            ++m_Kills;
            StartWorker();
        }
        m_Calm = true;
        // The workers started here die with this thread: it ends only once they are reaped, so that
        // they claim what the killed ones left pending until the run stops them.
        while (!m_Reaped)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // A reader that follows every table's output stream while the run goes on, as a client would.
    void Read() {
        Link link(m_Socket);
        link.Connect(Clock::now() + std::chrono::seconds(10));
        m_Seen.assign(m_Tables.size(), {});
        std::vector<std::string> last(m_Tables.size(), "0");
        std::vector<std::string> keys;
        for (std::size_t t = 0; t < m_Tables.size(); ++t)
            keys.push_back(OutputKey(static_cast<std::uint32_t>(t)));
        const auto caughtUp = [&] {
            for (std::size_t t = 0; t < m_Tables.size(); ++t)
                if (m_Seen[t].size() < m_Tables[t].calls.size())
                    return false;
            return true;
        };
        while (!(m_Stop && caughtUp()) && Clock::now() < m_GiveUp) {
            std::vector<Arg> args = {"XREAD", "COUNT", "200", "BLOCK", "100", "STREAMS"};
            for (const std::string& k : keys)
                args.emplace_back(k);
            for (const std::string& id : last)
                args.emplace_back(id);
            Reply r = link.Command(args);
            if (!r) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                link.Connect(Clock::now() + std::chrono::seconds(10));
                continue;
            }
            if (r->type != REDIS_REPLY_ARRAY)
                continue;
            // Outputs come in bunches: one read over five hundred streams costs Redis as much as a
            // hundred small commands, so the reader lets them gather.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (std::size_t s = 0; s < r->elements; ++s) {
                const redisReply* stream = r->element[s];
                const std::string key(Text(stream->element[0]));
                const std::size_t t = std::stoul(key.substr(key.find('{') + 1));
                for (const Entry& e : Entries(stream->element[1])) {
                    if (std::stoll(std::string(e.Field("seq"))) !=
                        static_cast<long long>(m_Seen[t].size() + 1))
                        ++m_Disorder;
                    m_Seen[t].push_back(OutputOf(e));
                    last[t] = e.id;
                }
            }
        }
    }

    Settings m_S;
    std::string m_Socket;
    std::vector<Table> m_Tables;
    std::vector<std::vector<Output>> m_Seen;
    std::vector<pid_t> m_Workers;  // guarded by g_Children
    pid_t m_Redis = -1;
    int m_NextWorker = 0;
    int m_Died = 0;  // workers that were no longer running when the run stopped them
    std::atomic<int> m_Kills{0};
    std::atomic<int> m_Pauses{0};
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Calm{false};    // the chaos thread kills and pauses no more
    std::atomic<bool> m_Reaped{false};  // the workers are stopped: the chaos thread may end
    Clock::time_point m_GiveUp = Clock::now() + std::chrono::seconds(58);  // the reader's
    std::vector<long long> m_Latencies;                                    // ns, of every step
    std::size_t m_RestartApplied = 0, m_TablesBack = 0, m_LostCalls = 0, m_Disorder = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool value = i + 1 < argc;
        if (arg == "--worker" && value)
            s.worker = argv[++i];
        else if (arg == "--data" && value)
            s.dataDir = argv[++i];
        else if (arg == "--tables" && value)
            s.tables = std::atoi(argv[++i]);
        else if (arg == "--workers" && value)
            s.workers = std::atoi(argv[++i]);
        else if (arg == "--restart-redis")
            s.restartRedis = true;
        else if (arg == "--bench")
            s.bench = true;
        else {
            std::fprintf(stderr,
                         "usage: redis_chaos_test --worker PATH --data DIR [--tables N] [--workers N] "
                         "[--restart-redis]\n");
            return 2;
        }
    }
    // Both are used from the temporary folder the run works in.
    for (std::string* path : {&s.worker, &s.dataDir}) {
        char resolved[PATH_MAX];
        if (realpath(path->c_str(), resolved) == nullptr) {
            std::fprintf(stderr, "redis chaos: %s: not found\n", path->c_str());
            return 2;
        }
        *path = resolved;
    }
    if (!OnPath("redis-server")) {
        std::puts("redis chaos: skipped, no redis-server on the PATH (scripts/install-deps redis)");
        return 77;
    }
    // In memory where the machine has it: the runs kill redis-server, not the machine, and a write
    // that reached the kernel survives the process; fsync then costs nothing.
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    if (const char* tmp = std::getenv("KELM_REDIS_TMPDIR"))
        base = tmp;
    std::string pattern = base + "/kelm-redis-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return 1;
    g_Dir = pattern;
    std::snprintf(g_DirText, sizeof g_DirText, "%s", g_Dir.c_str());
    // The layout file of the games that start in mode 1: the same for this process and every worker.
    {
        const auto games = fixtures::LoadRealGames(s.dataDir + "/real-games.txt");
        const Bytes layout = scripts::LayoutFileOf(games.at('D').startFen, 10, 2);
        std::ofstream(g_Dir + "/map.kelm", std::ios::binary)
            .write(reinterpret_cast<const char*>(layout.data()), static_cast<std::streamsize>(layout.size()));
        if (chdir(g_Dir.c_str()) != 0)
            return 1;
    }
    struct sigaction fatal {};
    fatal.sa_handler = OnFatal;
    sigaction(SIGINT, &fatal, nullptr);
    sigaction(SIGTERM, &fatal, nullptr);
    sigaction(SIGALRM, &fatal, nullptr);
    signal(SIGPIPE, SIG_IGN);
    if (s.bench)
        s.deadline = 240;
    alarm(s.bench ? 300 : 60);  // the watchdog: whatever happens, a test runs no longer than a minute
    int rc = Run(s).Go();
    alarm(0);
    KillAll();
    if (rc != 0)
        PrintLogs();
    if (chdir("/") == 0)
        RemoveTree(g_Dir);
    return rc;
}
