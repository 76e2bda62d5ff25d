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
        Reply sha = m_Link.Command({"SCRIPT", "LOAD", kCommitScript});
        m_Script = std::string(Text(sha.get()));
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
                for (const Entry& e : Entries(stream->element[1]))
                    Process(e);
        }
    }

    // Calls left pending by a worker that died (or stalls) are taken over after the idle time.
    void Claim() {
        Reply r = m_Link.Command({"XAUTOCLAIM", kCallStream, kGroup, m_Options.name,
                                  std::to_string(m_Options.claimIdleMs), "0-0", "COUNT", "100"});
        if (!r || r->type != REDIS_REPLY_ARRAY || r->elements < 2)
            return;
        const std::vector<Entry> claimed = Entries(r->element[1]);
        if (!claimed.empty())
            m_Link.Command({"HINCRBY", kStats, "claimed", std::to_string(claimed.size())});
        for (const Entry& e : claimed)
            Process(e);
    }

    void Ack(const Entry& e) { m_Link.Command({"XACK", kCallStream, kGroup, e.id}); }

    void Process(const Entry& e) {
        const std::uint32_t table = static_cast<std::uint32_t>(std::stoul(std::string(e.Field("table"))));
        const long long seq = std::stoll(std::string(e.Field("seq")));
        const std::string tableKey = TableKey(table);
        Reply state = m_Link.Command({"HMGET", tableKey, "seq", "snap"});
        if (!state || state->type != REDIS_REPLY_ARRAY || state->elements != 2)
            return;  // the link broke: the call stays pending
        const long long applied = state->element[0]->type == REDIS_REPLY_NIL ? 0 : Number(state->element[0]);
        if (applied >= seq) {
            // Applied already, by this call's earlier delivery: only the acknowledgement was lost.
            m_Link.Command({"HINCRBY", kStats, "redelivered", "1"});
            Ack(e);
            return;
        }
        if (applied < seq - 1) {
            ++m_Deferred;  // an earlier call of the table is not applied yet: this one waits, pending
            m_Link.Command({"HINCRBY", kStats, "deferred", "1"});
            return;
        }
        const std::string_view snap = Text(state->element[1]);
        const auto* bytes = reinterpret_cast<const unsigned char*>(snap.data());
        const TableLoadResult loaded = applied == 0
                                           ? LoadTable(m_Server, m_Fresh.data(), m_Fresh.size())
                                           : LoadTable(m_Server, bytes, static_cast<unsigned>(snap.size()));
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
        Bytes next(TableSnapshotSize(m_Server));
        SaveTable(m_Server, next.data(), static_cast<unsigned>(next.size()));
        const std::string_view sent = e.Field("sent");
        const std::string latency =
            sent.empty() ? std::string("0") : std::to_string(SteadyNs() - std::stoll(std::string(sent)));
        const std::string seqText = std::to_string(seq), op = std::to_string(out.op),
                          result = std::to_string(out.result);
        Reply committed = m_Link.Command({"EVALSHA", m_Script, "2", tableKey, OutputKey(table), seqText, next,
                                          op, result, out.relay, out.payload, latency});
        if (committed && committed->type == REDIS_REPLY_ERROR &&
            Text(committed.get()).starts_with("NOSCRIPT"))
            committed = m_Link.Command({"EVAL", kCommitScript, "2", tableKey, OutputKey(table), seqText, next,
                                        op, result, out.relay, out.payload, latency});
        if (!committed || committed->type != REDIS_REPLY_INTEGER)
            return;  // not known to be stored: the call stays pending and comes again
        if (committed->integer != seq - 1)
            m_Link.Command({"HINCRBY", kStats, "redelivered", "1"});  // another delivery won the race
        Ack(e);
    }

    Options m_Options;
    Link m_Link;
    KELMServer m_Server;  // a vessel: every call loads the table into it afresh
    Bytes m_Fresh;
    std::size_t m_Deferred = 0;
    std::string m_Script;  // the commit script's digest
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
