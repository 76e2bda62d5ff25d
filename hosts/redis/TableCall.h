#pragma once

// The calls a table takes through the store, and what a call gives out. A call as bytes:
//   0   op (0 seat, 1 update users, 2 begin, 3 step, 4 status, 5 settle, 6 escape, 7 end)
//   1   the user (signed): the sender of a step, the asker of a status, the user who left
//   2   the flag of a status request (0: the user on move is charged as GetGameStatus does)
//   3   the wall-clock second of the call, 64-bit little-endian (used by --call-clock)
//   11  the call's bytes: user records (seat, update), the 8-byte ruler package (begin), the step
// A call's output: its op, its result, the step to relay after an accepted step, and its payload
// (the status package, or the two settlement records).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KELMLogic.h"

namespace redishost {

using Bytes = std::vector<unsigned char>;

struct Call {
    unsigned char op = 0;
    signed char user = 0;
    bool flag = true;
    std::int64_t clock = 0;
    const unsigned char* bytes = nullptr;
    std::size_t length = 0;
};

inline Bytes EncodeCall(const Call& call) {
    Bytes out(11 + call.length);
    out[0] = call.op;
    out[1] = static_cast<unsigned char>(call.user);
    out[2] = call.flag ? 1 : 0;
    for (int i = 0; i < 8; ++i)
        out[3 + i] = static_cast<unsigned char>(static_cast<std::uint64_t>(call.clock) >> (8 * i));
    if (call.length > 0)
        std::memcpy(&out[11], call.bytes, call.length);
    return out;
}

inline bool DecodeCall(const unsigned char* data, std::size_t size, Call& call) {
    if (size < 11 || data[0] > 7)
        return false;
    call.op = data[0];
    call.user = static_cast<signed char>(data[1]);
    call.flag = data[2] != 0;
    std::uint64_t clock = 0;
    for (int i = 0; i < 8; ++i)
        clock |= std::uint64_t{data[3 + i]} << (8 * i);
    call.clock = static_cast<std::int64_t>(clock);
    call.bytes = data + 11;
    call.length = size - 11;
    return true;
}

struct Output {
    unsigned char op = 0;
    int result = 0;
    Bytes relay;
    Bytes payload;

    bool operator==(const Output&) const = default;
};

inline Bytes LastStep(KELM::KELMServer& server) {
    const int length = server.GetLastStep(0, nullptr, 0, 0, 0);
    Bytes out(length > 0 ? static_cast<std::size_t>(length) : 0);
    if (length > 0)
        server.GetLastStep(0, out.data(), length, 0, 0);
    return out;
}

// Applies one call to the server, as a host does on the user's behalf.
inline Output Execute(KELM::KELMServer& server, const Call& call) {
    using namespace KELM;
    Output out;
    out.op = call.op;
    std::vector<Gc_Game_User> users(call.length / sizeof(Gc_Game_User));
    switch (call.op) {
    case 0:
    case 1:
        if (!users.empty())
            std::memcpy(users.data(), call.bytes, users.size() * sizeof(Gc_Game_User));
        out.result = call.op == 0 ? server.SetUserInfos(static_cast<int>(users.size()), users.data())
                                  : server.UpdateUserInfos(static_cast<unsigned>(users.size()), users.data());
        break;
    case 2: {
        KELMRuler ruler;
        ruler.Create(call.bytes, static_cast<unsigned>(call.length), 0);
        out.result = server.BeginGame(ruler, 0);
        break;
    }
    case 3:
        out.result = server.Step(call.user, call.bytes, static_cast<unsigned>(call.length));
        if (out.result != GSR_INVALID)
            out.relay = LastStep(server);
        break;
    case 4: {
        const int need = server.GetGameStatus(call.user, nullptr, 0, call.flag, 0, 0);
        out.payload.resize(need > 0 ? static_cast<std::size_t>(need) : 0);
        out.result = need > 0 ? server.GetGameStatus(call.user, out.payload.data(),
                                                     static_cast<unsigned>(need), call.flag, 0, 0)
                              : need;
        break;
    }
    case 5:
    case 6: {
        Gc_Game_Score records[2];
        std::memset(records, 0, sizeof records);
        out.result =
            call.op == 5 ? server.SettleGame(records, 2) : server.SettleEscape(records, 2, call.user);
        out.payload.assign(reinterpret_cast<const unsigned char*>(records),
                           reinterpret_cast<const unsigned char*>(records) + sizeof records);
        break;
    }
    default: server.EndGame(); break;
    }
    return out;
}

}  // namespace redishost
