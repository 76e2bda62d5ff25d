// kelm-redis-worker: a host whose tables live in Redis. It keeps no table between calls: for each
// call taken from the call stream it loads the table's snapshot, applies the call, and stores the
// new snapshot with the call's output in one atomic script, then acknowledges the call. A worker
// killed at any instant loses nothing: its unacknowledged calls stay pending in the consumer group
// and another worker claims them; a call applied already is recognised by its sequence number.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "KELMLogic.h"
#include "RedisLink.h"
#include "TableCall.h"

using namespace redishost;
using namespace KELM;

namespace {

volatile std::sig_atomic_t g_Stop = 0;

void OnSignal(int) {
    g_Stop = 1;
}

// With --call-clock the server charges the second each call carries (tests and benchmarks that
// must repeat); otherwise the wall clock, as any host.
std::int64_t g_CallClock = 0;
std::time_t CallClock(std::time_t* out) {
    if (out != nullptr)
        *out = static_cast<std::time_t>(g_CallClock);
    return static_cast<std::time_t>(g_CallClock);
}

struct Options {
    std::string socket;
    std::string name;
    bool callClock = false;
    long claimIdleMs = 300;
    int batch = 16;
};

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class Worker {
public:
    explicit Worker(const Options& o) : m_Options(o), m_Link(o.socket) {
        // The state of a table no call has reached: a new server's own snapshot.
        KELMServer fresh;
        m_Fresh.resize(TableSnapshotSize(fresh));
        SaveTable(fresh, m_Fresh.data(), static_cast<unsigned>(m_Fresh.size()));
    }

    int Run() {
        while (!g_Stop) {
            if (m_Link.Broken() && !Reconnect())
                continue;
            const auto now = std::chrono::steady_clock::now();
            if (now - m_LastClaim > std::chrono::milliseconds(m_Options.claimIdleMs / 2)) {
                m_LastClaim = now;
                Claim();
            }
            if (m_Deferred > 0)
                ReadGroup("0", false);  // this worker's own pending calls, waiting for their turn
            ReadGroup(">", true);
        }
        return 0;
    }

private:
    bool Reconnect() {
        if (!m_Link.Connect(std::chrono::steady_clock::now() + std::chrono::seconds(1)))
            return false;
        // The group may be gone with a store that lost its data; it is made again, empty.
        m_Link.Command({"XGROUP", "CREATE", kCallStream, kGroup, "0", "MKSTREAM"});
        LoadScript();
        return true;
    }

    void ReadGroup(const char* from, bool block) {
        const std::string count = std::to_string(m_Options.batch);
        // Calls waiting for their turn are tried again soon: their predecessor is being applied.
        Reply r = block
                      ? m_Link.Command({"XREADGROUP", "GROUP", kGroup, m_Options.name, "COUNT", count,
                                        "BLOCK", m_Deferred > 0 ? "5" : "100", "STREAMS", kCallStream, from})
                      : m_Link.Command({"XREADGROUP", "GROUP", kGroup, m_Options.name, "COUNT", "1000",
                                        "STREAMS", kCallStream, from});
        if (!r || r->type != REDIS_REPLY_ARRAY)
            return;
        if (!block)
            m_Deferred = 0;  // counted again below, for those still waiting
        for (std::size_t s = 0; s < r->elements; ++s) {
            const redisReply* stream = r->element[s];
            if (stream->type == REDIS_REPLY_ARRAY && stream->elements == 2)
                Process(Entries(stream->element[1]));
        }
    }

    // Calls left pending by a worker that died (or stalls) are taken over after the idle time. One
    // claim scans a thousand pending calls at most, so each goes on where the last one stopped:
    // from the start every time, a dead worker's calls behind a thousand live ones would wait.
    void Claim() {
        Reply r = m_Link.Command({"XAUTOCLAIM", kCallStream, kGroup, m_Options.name,
                                  std::to_string(m_Options.claimIdleMs), m_ClaimFrom, "COUNT", "100"});
        if (!r || r->type != REDIS_REPLY_ARRAY || r->elements < 2)
            return;
        m_ClaimFrom = Text(r->element[0]).empty() ? "0-0" : std::string(Text(r->element[0]));
        const std::vector<Entry> claimed = Entries(r->element[1]);
        if (!claimed.empty())
            m_Link.Command({"HINCRBY", kStats, "claimed", std::to_string(claimed.size())});
        Process(claimed);
    }

    // A table as this batch last left it: what the store holds, or what this worker just sent.
    struct TableState {
        long long applied = 0;
        Bytes snapshot;
    };

    // A batch in four round trips: the tables' states, then every call applied here in stream order
    // (a table's later call on the state its earlier one left), then the commits, then one
    // acknowledgement of every call that is stored. The commit script is the judge: a call is stored
    // only as its table's next, so one computed on a state that lost a race is simply not stored.
    void Process(const std::vector<Entry>& entries) {
        if (entries.empty())
            return;
        struct Work {
            const Entry* entry = nullptr;
            std::uint32_t table = 0;
            long long seq = 0;
            enum { kApply, kDone, kWait } what = kWait;
            std::vector<std::string> args;
        };
        std::vector<Work> work;
        std::map<std::uint32_t, TableState> states;
        std::vector<std::uint32_t> asked;  // the tables in the order of their HMGET
        for (const Entry& e : entries) {
            Work w;
            w.entry = &e;
            w.table = static_cast<std::uint32_t>(std::stoul(std::string(e.Field("table"))));
            w.seq = std::stoll(std::string(e.Field("seq")));
            if (states.emplace(w.table, TableState{}).second) {
                m_Link.Append({"HMGET", TableKey(w.table), "seq", "snap"});
                asked.push_back(w.table);
            }
            work.push_back(std::move(w));
        }
        for (const std::uint32_t table : asked) {
            TableState& state = states[table];
            Reply r = m_Link.Next();
            if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 2)
                return;  // the link broke: every call stays pending
            state.applied = r->element[0]->type == REDIS_REPLY_NIL ? 0 : Number(r->element[0]);
            const std::string_view snap = Text(r->element[1]);
            state.snapshot.assign(snap.begin(), snap.end());
        }
        for (Work& w : work) {
            TableState& state = states[w.table];
            if (state.applied >= w.seq) {
                w.what = Work::kDone;  // applied already: only an acknowledgement was lost
                m_Link.Command({"HINCRBY", kStats, "redelivered", "1"});
                continue;
            }
            if (state.applied < w.seq - 1) {
                ++m_Deferred;  // an earlier call of the table is not applied yet: this one waits
                m_Link.Command({"HINCRBY", kStats, "deferred", "1"});
                continue;
            }
            Apply(w.table, w.seq, *w.entry, state, w.args);
            w.what = Work::kApply;
        }
        // The commits, pipelined; a call whose commit is not known to be stored stays pending.
        for (Work& w : work) {
            if (w.what != Work::kApply)
                continue;
            std::vector<Arg> args = {"EVALSHA", m_Script};
            for (const std::string& a : w.args)
                args.emplace_back(a);
            m_Link.Append(args);
        }
        for (Work& w : work) {
            if (w.what != Work::kApply)
                continue;
            Reply r = m_Link.Next();
            if (!r)
                return;
            if (r->type == REDIS_REPLY_ERROR) {
                if (Text(r.get()).starts_with("NOSCRIPT"))
                    LoadScript();  // a restarted Redis: the call comes again
                w.what = Work::kWait;
                continue;
            }
            if (r->integer == w.seq - 1 || r->integer >= w.seq) {
                if (r->integer != w.seq - 1)
                    m_Link.Command({"HINCRBY", kStats, "redelivered", "1"});  // another delivery won the race
                w.what = Work::kDone;
            } else {
                w.what = Work::kWait;
            }
        }
        std::vector<Arg> ack = {"XACK", kCallStream, kGroup};
        for (const Work& w : work)
            if (w.what == Work::kDone)
                ack.emplace_back(w.entry->id);
        if (ack.size() > 3)
            m_Link.Command(ack);
    }

    // Loads the table, applies the call, and leaves the commit's arguments and the new state.
    void Apply(std::uint32_t table, long long seq, const Entry& e, TableState& state,
               std::vector<std::string>& args) {
        const Bytes& from = state.applied == 0 ? m_Fresh : state.snapshot;
        const TableLoadResult loaded = LoadTable(m_Server, from.data(), static_cast<unsigned>(from.size()));
        if (loaded != TABLE_LOADED) {
            std::fprintf(stderr, "%s: table %u: its snapshot was refused (%d)\n", m_Options.name.c_str(),
                         table, static_cast<int>(loaded));
            std::exit(3);
        }
        const std::string_view raw = e.Field("call");
        Call call;
        if (!DecodeCall(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), call)) {
            std::fprintf(stderr, "%s: table %u: call %lld is malformed\n", m_Options.name.c_str(), table,
                         seq);
            std::exit(3);
        }
        if (m_Options.callClock)
            g_CallClock = call.clock;
        const Output out = Execute(m_Server, call);
        state.snapshot.resize(TableSnapshotSize(m_Server));
        SaveTable(m_Server, state.snapshot.data(), static_cast<unsigned>(state.snapshot.size()));
        state.applied = seq;
        const std::string_view sent = e.Field("sent");
        const std::string latency =
            sent.empty() ? std::string("0") : std::to_string(SteadyNs() - std::stoll(std::string(sent)));
        args = {"2",
                TableKey(table),
                OutputKey(table),
                std::to_string(seq),
                std::string(state.snapshot.begin(), state.snapshot.end()),
                std::to_string(out.op),
                std::to_string(out.result),
                std::string(out.relay.begin(), out.relay.end()),
                std::string(out.payload.begin(), out.payload.end()),
                latency};
    }

    void LoadScript() {
        Reply sha = m_Link.Command({"SCRIPT", "LOAD", kCommitScript});
        m_Script = std::string(Text(sha.get()));
    }

    Options m_Options;
    Link m_Link;
    KELMServer m_Server;  // a vessel: every call loads the table into it afresh
    Bytes m_Fresh;
    std::size_t m_Deferred = 0;
    std::string m_Script;             // the commit script's digest
    std::string m_ClaimFrom = "0-0";  // where the next claim's scan begins
    std::chrono::steady_clock::time_point m_LastClaim{};
};

int Usage() {
    std::fputs(
        "usage: kelm-redis-worker --socket PATH --name NAME [--call-clock] [--claim-idle MS] [--batch N]\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool value = i + 1 < argc;
        if (arg == "--socket" && value)
            o.socket = argv[++i];
        else if (arg == "--name" && value)
            o.name = argv[++i];
        else if (arg == "--call-clock")
            o.callClock = true;
        else if (arg == "--claim-idle" && value)
            o.claimIdleMs = std::atol(argv[++i]);
        else if (arg == "--batch" && value)
            o.batch = std::atoi(argv[++i]);
        else
            return Usage();
    }
    if (o.socket.empty() || o.name.empty() || o.claimIdleMs <= 0 || o.batch <= 0)
        return Usage();
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    if (o.callClock)
        KELMServer::SetClock(&CallClock);
    Worker worker(o);
    return worker.Run();
}
