// The commit script alone, as a worker runs it but past the worker's own check of the table's
// sequence number: a call is stored only as its table's next one. A duplicate, a stale call and
// one that skips its predecessor each change nothing, whichever worker sends them. The chaos test
// meets these races only by chance; here each is sent on purpose, in a fixed order, to a
// redis-server of this test's own (a Unix socket in a temporary folder), stopped whatever happens.
// Exit 0 when every commit was judged as expected, 1 otherwise, 77 (skipped) without redis-server.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RedisLink.h"
#include "TempFolder.h"

namespace {

using namespace redishost;

volatile pid_t g_Server = 0;
char g_Dir[4096];

// The server and the folder go, however the test ends: by its end, a signal or the watchdog.
void Clean() {
    if (g_Server > 0) {
        kill(g_Server, SIGKILL);
        waitpid(g_Server, nullptr, 0);
        g_Server = 0;
    }
    if (g_Dir[0] != 0) {
        RemoveFolder(g_Dir);
        g_Dir[0] = 0;
    }
}

extern "C" void OnFatal(int) {
    Clean();
    const char msg[] = "redis commit: stopped\n";
    (void)!write(2, msg, sizeof msg - 1);
    _exit(1);
}

pid_t StartServer(const std::string& socket) {
    const pid_t parent = getpid();
    const pid_t pid = ForkChild();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent || chdir(g_Dir) != 0)
            _exit(127);
        const std::string log = std::string(g_Dir) + "/redis.log";
        if (std::freopen(log.c_str(), "w", stdout) == nullptr || dup2(1, 2) < 0)
            _exit(127);
        execlp("redis-server", "redis-server", "--port", "0", "--unixsocket", socket.c_str(),
               "--unixsocketperm", "700", "--dir", g_Dir, "--save", "", "--appendonly", "no", "--daemonize",
               "no", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

struct Commit {
    const char* what;
    std::uint32_t table;
    long long seq;
    const char* snapshot;
    long long answer;  // the sequence number the table had
    bool stored;
};

// In this order, on two tables: each refused commit comes after the state it would corrupt.
const Commit kCommits[] = {
    {"the first call", 7, 1, "after 1", 0, true},
    {"the first call again (a duplicate)", 7, 1, "after 1, again", 1, false},
    {"the third call before the second", 7, 3, "after 3", 1, false},
    {"the second call", 7, 2, "after 2", 1, true},
    {"the first call once more (stale)", 7, 1, "after 1, stale", 2, false},
    {"the second call again (a duplicate)", 7, 2, "after 2, again", 2, false},
    {"another table's first call", 8, 1, "table 8 after 1", 0, true},
    {"the third call, now the next", 7, 3, "after 3", 2, true},
    {"a call with no predecessor at all", 9, 2, "table 9 after 2", 0, false},
};

struct TableView {
    long long seq = 0;
    std::string snapshot;
    std::vector<long long> outputs;  // the seq of each entry of the output stream, in order
};

TableView Read(Link& link, std::uint32_t table) {
    TableView v;
    Reply state = link.Command({"HMGET", TableKey(table), "seq", "snap"});
    if (state && state->type == REDIS_REPLY_ARRAY && state->elements == 2) {
        v.seq = state->element[0]->type == REDIS_REPLY_NIL ? 0 : Number(state->element[0]);
        v.snapshot = std::string(Text(state->element[1]));
    }
    Reply out = link.Command({"XRANGE", OutputKey(table), "-", "+"});
    if (out && out->type == REDIS_REPLY_ARRAY)
        for (std::size_t i = 0; i < out->elements; ++i) {
            const redisReply* fields = out->element[i]->element[1];
            for (std::size_t k = 0; k + 1 < fields->elements; k += 2)
                if (Text(fields->element[k]) == "seq")
                    v.outputs.push_back(Number(fields->element[k + 1]));
        }
    return v;
}

int Run(const std::string& socket) {
    Link link(socket);
    if (!link.Connect(std::chrono::steady_clock::now() + std::chrono::seconds(10))) {
        std::puts("redis commit: redis-server did not answer");
        return 1;
    }
    Reply sha = link.Command({"SCRIPT", "LOAD", kCommitScript});
    if (!sha || sha->type != REDIS_REPLY_STRING) {
        std::printf("redis commit: the script did not load: %s\n", std::string(Text(sha.get())).c_str());
        return 1;
    }
    const std::string script(Text(sha.get()));
    int faults = 0;
    for (const Commit& c : kCommits) {
        const TableView before = Read(link, c.table);
        // The arguments a worker sends: keys, seq, snapshot, then the output's fields.
        Reply r = link.Command({"EVALSHA", script, "2", TableKey(c.table), OutputKey(c.table),
                                std::to_string(c.seq), c.snapshot, "3", "0", "relay", "payload", "0"});
        const TableView after = Read(link, c.table);
        TableView expected = before;
        if (c.stored) {
            expected.seq = c.seq;
            expected.snapshot = c.snapshot;
            expected.outputs.push_back(c.seq);
        }
        const bool answered = r && r->type == REDIS_REPLY_INTEGER && r->integer == c.answer;
        const bool kept = after.seq == expected.seq && after.snapshot == expected.snapshot &&
                          after.outputs == expected.outputs;
        std::printf("redis commit: table %u, %s (seq %lld): %s, %s\n", c.table, c.what, c.seq,
                    c.stored ? "stored" : "refused", answered && kept ? "as expected" : "WRONG");
        if (!answered)
            std::printf("  answered %s, expected %lld\n",
                        r && r->type == REDIS_REPLY_INTEGER ? std::to_string(r->integer).c_str()
                                                            : std::string(Text(r.get())).c_str(),
                        c.answer);
        if (!kept)
            std::printf(
                "  the table holds seq %lld, snapshot \"%s\", %zu outputs; expected seq %lld, \"%s\", %zu\n",
                after.seq, after.snapshot.c_str(), after.outputs.size(), expected.seq,
                expected.snapshot.c_str(), expected.outputs.size());
        faults += answered && kept ? 0 : 1;
    }
    std::printf("redis commit: %zu commits, %d judged otherwise than expected\n", std::size(kCommits),
                faults);
    return faults == 0 ? 0 : 1;
}

}  // namespace

int main() {
    if (std::system("command -v redis-server >/dev/null 2>&1") != 0) {
        std::puts("redis commit: skipped, no redis-server on the PATH (scripts/install-deps redis)");
        return 77;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::snprintf(g_Dir, sizeof g_Dir, "%s/kelm-commit-XXXXXX", tmp != nullptr && *tmp != 0 ? tmp : "/tmp");
    if (mkdtemp(g_Dir) == nullptr) {
        std::perror("redis commit: mkdtemp");
        return 1;
    }
    struct sigaction fatal {};
    fatal.sa_handler = OnFatal;
    for (const int sig : {SIGINT, SIGTERM, SIGALRM, SIGHUP})
        sigaction(sig, &fatal, nullptr);
    signal(SIGPIPE, SIG_IGN);
    alarm(30);  // the watchdog
    const std::string socket = std::string(g_Dir) + "/redis.sock";
    g_Server = StartServer(socket);
    const int rc = g_Server > 0 ? Run(socket) : 1;
    alarm(0);
    Clean();
    return rc;
}
