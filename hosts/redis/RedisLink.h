#pragma once

// One connection to Redis over its Unix socket, through hiredis: binary-safe commands, replies
// freed by their owner, and a reconnect after the server went away. Every key of one table carries
// the table's hash tag, so that a cluster keeps the table in one slot.

#include <hiredis/hiredis.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace redishost {

using Bytes = std::vector<unsigned char>;

// The stream every worker takes calls from, and its consumer group.
constexpr const char* kCallStream = "kelm:calls";
constexpr const char* kGroup = "workers";
constexpr const char* kStats = "kelm:stats";

// The table's state (its snapshot and the sequence number of the last call applied) and its
// output stream, both under the hash tag {table}.
inline std::string TableKey(std::uint32_t table) {
    return "kelm:{" + std::to_string(table) + "}:table";
}
inline std::string OutputKey(std::uint32_t table) {
    return "kelm:{" + std::to_string(table) + "}:out";
}

// Stores the new snapshot and appends the call's output in one step, only when the call is the
// next one of its table: a call applied already, or one whose predecessor is not, changes nothing.
// Answers the sequence number the table had: the call's own minus one when it was applied.
constexpr const char* kCommitScript = R"(
local applied = tonumber(redis.call('HGET', KEYS[1], 'seq') or '0')
if applied ~= tonumber(ARGV[1]) - 1 then return applied end
redis.call('HSET', KEYS[1], 'seq', ARGV[1], 'snap', ARGV[2])
redis.call('XADD', KEYS[2], '*', 'seq', ARGV[1], 'op', ARGV[3], 'result', ARGV[4], 'relay', ARGV[5],
           'payload', ARGV[6], 'latency', ARGV[7])
return applied
)";

struct ReplyFree {
    void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

inline std::string_view Text(const redisReply* r) {
    return r != nullptr && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS ||
                            r->type == REDIS_REPLY_ERROR)
               ? std::string_view(r->str, r->len)
               : std::string_view();
}

inline long long Number(const redisReply* r) {
    if (r == nullptr)
        return 0;
    if (r->type == REDIS_REPLY_INTEGER)
        return r->integer;
    if (r->type == REDIS_REPLY_STRING)
        return std::stoll(std::string(r->str, r->len));
    return 0;
}

// One argument of a command: text or bytes, never copied.
struct Arg {
    const char* data;
    std::size_t size;
    Arg(const char* text) : data(text), size(std::char_traits<char>::length(text)) {}
    Arg(const std::string& s) : data(s.data()), size(s.size()) {}
    Arg(std::string_view s) : data(s.data()), size(s.size()) {}
    Arg(const Bytes& b) : data(reinterpret_cast<const char*>(b.data())), size(b.size()) {}
};

class Link {
public:
    explicit Link(std::string socket) : m_Socket(std::move(socket)) {}
    ~Link() { Close(); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Connects, trying again until the deadline; false when Redis never answered.
    bool Connect(std::chrono::steady_clock::time_point deadline) {
        while (true) {
            Close();
            m_Context = redisConnectUnixWithTimeout(m_Socket.c_str(), timeval{1, 0});
            if (m_Context != nullptr && m_Context->err == 0) {
                Reply pong = Command({"PING"});
                if (pong && Text(pong.get()) == "PONG")
                    return true;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // Null when the connection failed; a Redis error is a reply of its own type.
    Reply Command(std::initializer_list<Arg> args) { return Command(std::vector<Arg>(args)); }
    Reply Command(const std::vector<Arg>& args) {
        if (m_Context == nullptr || m_Context->err != 0)
            return nullptr;
        std::vector<const char*> argv;
        std::vector<std::size_t> lengths;
        for (const Arg& a : args) {
            argv.push_back(a.data);
            lengths.push_back(a.size);
        }
        return Reply(static_cast<redisReply*>(
            redisCommandArgv(m_Context, static_cast<int>(argv.size()), argv.data(), lengths.data())));
    }

    // Pipelining: commands appended, then their replies read in order.
    bool Append(const std::vector<Arg>& args) {
        if (m_Context == nullptr || m_Context->err != 0)
            return false;
        std::vector<const char*> argv;
        std::vector<std::size_t> lengths;
        for (const Arg& a : args) {
            argv.push_back(a.data);
            lengths.push_back(a.size);
        }
        return redisAppendCommandArgv(m_Context, static_cast<int>(argv.size()), argv.data(),
                                      lengths.data()) == REDIS_OK;
    }
    Reply Next() {
        void* reply = nullptr;
        if (m_Context == nullptr || redisGetReply(m_Context, &reply) != REDIS_OK)
            return nullptr;
        return Reply(static_cast<redisReply*>(reply));
    }

    bool Broken() const { return m_Context == nullptr || m_Context->err != 0; }

    void Close() {
        if (m_Context != nullptr)
            redisFree(m_Context);
        m_Context = nullptr;
    }

private:
    std::string m_Socket;
    redisContext* m_Context = nullptr;
};

// One entry of a stream: its id and its fields by name.
struct Entry {
    std::string id;
    std::vector<std::pair<std::string, std::string>> fields;

    std::string_view Field(std::string_view name) const {
        for (const auto& [k, v] : fields)
            if (k == name)
                return v;
        return {};
    }
};

// The entries of an XRANGE, or of one stream of an XREAD/XREADGROUP/XAUTOCLAIM reply.
inline std::vector<Entry> Entries(const redisReply* list) {
    std::vector<Entry> out;
    if (list == nullptr || list->type != REDIS_REPLY_ARRAY)
        return out;
    for (std::size_t i = 0; i < list->elements; ++i) {
        const redisReply* e = list->element[i];
        if (e->type != REDIS_REPLY_ARRAY || e->elements != 2 || e->element[1]->type != REDIS_REPLY_ARRAY)
            continue;  // an entry deleted while pending
        Entry entry;
        entry.id = std::string(Text(e->element[0]));
        const redisReply* f = e->element[1];
        for (std::size_t k = 0; k + 1 < f->elements; k += 2)
            entry.fields.emplace_back(std::string(Text(f->element[k])), std::string(Text(f->element[k + 1])));
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace redishost
