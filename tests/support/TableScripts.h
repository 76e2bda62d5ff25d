#pragma once

// Whole sessions of one table written down as the host calls that drive it, so that the same
// session can be played again on another server, in another process, or through a store: the real
// games of tests/data with take-backs, refused requests and draw offers, and random whole games.
// Each call carries the wall-clock second it runs at, so a session charges the same clock wherever
// it is played. No test framework: the Redis host's test programs use it too.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Fen.h"
#include "KELMLogic.h"
#include "RealGames.h"
#include "harness/Clock.h"
#include "harness/Moves.h"
#include "harness/Steps.h"

namespace scripts {

using namespace KELM;
using harness::Bytes;

enum class Op : unsigned char { Seat, UpdateUsers, Begin, Step, Status, Settle, Escape, End };

struct HostCall {
    Op op = Op::End;
    signed char user = 0;    // Step, Status, Escape
    bool flag = true;        // Status: false charges the user on move as GetGameStatus does
    std::int64_t clock = 0;  // the wall clock during the call
    Bytes bytes;             // Seat, UpdateUsers: user records; Begin: the ruler package; Step: the step
};

// ---- playing a call -------------------------------------------------------------------------------

// Every server of the process charges from the clock of the call it is playing (the harness's
// clock, harness/Clock.h).
inline void UseScriptClock() {
    harness::UseClock(1700000000);
}

inline void Append(Bytes& out, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    out.insert(out.end(), p, p + n);
}

inline void AppendInt(Bytes& out, std::int32_t v) {
    unsigned char b[4];
    WriteLe32(b, v);
    Append(out, b, 4);
}

inline void AppendStatus(Bytes& out, KELMServer& server, int user, bool flag) {
    const int need = server.GetGameStatus(user, nullptr, 0, flag, 0, 0);
    AppendInt(out, need);
    if (need <= 0)
        return;
    Bytes status(static_cast<std::size_t>(need));
    AppendInt(out, server.GetGameStatus(user, status.data(), static_cast<unsigned>(need), flag, 0, 0));
    Append(out, status.data(), status.size());
}

inline std::vector<Gc_Game_User> UsersOf(const Bytes& bytes) {
    std::vector<Gc_Game_User> users(bytes.size() / sizeof(Gc_Game_User));
    if (!users.empty())
        std::memcpy(users.data(), bytes.data(), users.size() * sizeof(Gc_Game_User));
    return users;
}

// Plays one call. The answer: byte 0 the call's own result (for a step its Gc_Game_StepResult),
// then what else it returned, then everything a host can ask after it without changing the table:
// IsUserOnStep for -1..2, the step to relay and both users' status packages.
inline Bytes Perform(KELMServer& server, const HostCall& call) {
    harness::SetClock(static_cast<std::time_t>(call.clock));
    Bytes out;
    switch (call.op) {
    case Op::Seat:
    case Op::UpdateUsers: {
        const std::vector<Gc_Game_User> users = UsersOf(call.bytes);
        const bool ok = call.op == Op::Seat
                            ? server.SetUserInfos(static_cast<int>(users.size()), users.data())
                            : server.UpdateUserInfos(static_cast<unsigned>(users.size()), users.data());
        out.push_back(ok ? 1 : 0);
        break;
    }
    case Op::Begin: {
        KELMRuler ruler;
        ruler.Create(call.bytes.data(), static_cast<unsigned>(call.bytes.size()), 0);
        out.push_back(server.BeginGame(ruler, 0) ? 1 : 0);
        break;
    }
    case Op::Step:
        out.push_back(static_cast<unsigned char>(
            server.Step(call.user, call.bytes.data(), static_cast<unsigned>(call.bytes.size()))));
        break;
    case Op::Status:
        out.push_back(0);
        AppendStatus(out, server, call.user, call.flag);
        break;
    case Op::Settle:
    case Op::Escape: {
        Gc_Game_Score records[2];
        std::memset(records, 0x5A, sizeof records);
        const int r = call.op == Op::Settle ? (server.SettleGame(records, 2) ? 1 : 0)
                                            : server.SettleEscape(records, 2, call.user);
        out.push_back(static_cast<unsigned char>(r));
        Append(out, records, sizeof records);
        break;
    }
    case Op::End:
        server.EndGame();
        out.push_back(0);
        break;
    }
    for (int user = -1; user <= 2; ++user)
        out.push_back(server.IsUserOnStep(user) ? 1 : 0);
    const int last = server.GetLastStep(0, nullptr, 0, 0, 0);
    AppendInt(out, last);
    if (last > 0) {
        Bytes step(static_cast<std::size_t>(last));
        AppendInt(out, server.GetLastStep(0, step.data(), last, 0, 0));
        Append(out, step.data(), step.size());
    }
    AppendStatus(out, server, 0, true);
    AppendStatus(out, server, 1, true);
    return out;
}

// ---- writing sessions -------------------------------------------------------------------------------

using harness::MoveStep;
using harness::RequestStep;
using harness::SettingStep;

inline Bytes RulerPackage(std::int32_t reserved, std::int32_t mode) {
    Bytes b(8);
    WriteLe32(&b[0], reserved);
    WriteLe32(&b[4], mode);
    return b;
}

inline Bytes UserRecords(std::int32_t firstBasis, std::int32_t secondBasis, int table) {
    Gc_Game_User users[2];
    std::snprintf(users[0].szName, sizeof users[0].szName, "east-%d", table);
    std::snprintf(users[1].szName, sizeof users[1].szName, "west-%d", table);
    users[0].nUserId = 2 * table + 1;
    users[1].nUserId = 2 * table + 2;
    users[0].nStakeBasis = firstBasis;
    users[1].nStakeBasis = secondBasis;
    users[0].nSeedValue = table;
    users[1].nSeedValue = table + 7;
    Bytes out(sizeof users);
    std::memcpy(out.data(), users, sizeof users);
    return out;
}

// The one-record layout file that starts a game from a FEN, red first unless blackFirst.
inline Bytes LayoutFileOf(const std::string& fen, std::uint16_t redBet, std::uint16_t blackBet,
                          bool blackFirst = false) {
    kelm::FenPosition pos;
    if (!kelm::ParseFen(fen, pos))
        throw std::runtime_error("not a FEN record: " + fen);
    KELMLayoutHeader header = {};
    std::memcpy(header.szMagic, LAYOUT_MAGIC, sizeof header.szMagic);
    WriteLe32(header.nCount, 1);
    KELMLayoutRecord record = {};
    record.bBlackFirst = blackFirst ? 1 : 0;
    WriteLe16(record.nRedBet, redBet);
    WriteLe16(record.nBlackBet, blackBet);
    std::memcpy(record.nMap, pos.board, sizeof record.nMap);
    Bytes out;
    Append(out, &header, sizeof header);
    Append(out, &record, sizeof record);
    return out;
}

// Writes a session while playing it on its own server, which the choices read.
class SessionWriter {
public:
    explicit SessionWriter(std::uint64_t seed) : m_Random(seed) {}

    const std::vector<HostCall>& Calls() const { return m_Calls; }
    const KELMGame& Game() const { return m_Server.m_Game; }
    int Turn() const { return m_Server.m_Game.m_nTurn; }
    unsigned Pick(unsigned n) { return static_cast<unsigned>(m_Random() % n); }

    // Plays the call at the next clock second(s) and writes it down; the call's answer byte.
    unsigned char Call(HostCall call, int seconds = 1) {
        m_Clock += seconds;
        call.clock = m_Clock;
        const Bytes answer = Perform(m_Server, call);
        m_Calls.push_back(std::move(call));
        return answer[0];
    }
    Gc_Game_StepResult Step(int user, Bytes bytes, int seconds = 1) {
        HostCall call;
        call.op = Op::Step;
        call.user = static_cast<signed char>(user);
        call.bytes = std::move(bytes);
        return static_cast<Gc_Game_StepResult>(Call(std::move(call), seconds));
    }
    void Simple(Op op, int user = 0, bool flag = true, Bytes bytes = {}) {
        HostCall call;
        call.op = op;
        call.user = static_cast<signed char>(user);
        call.flag = flag;
        call.bytes = std::move(bytes);
        Call(std::move(call));
    }
    // The settlement both ways, then the end of the game.
    void Finish() {
        Simple(Op::Settle);
        Simple(Op::Escape, 0);
        Simple(Op::Escape, 1);
        Simple(Op::End);
    }
    void Expect(bool ok, const char* what) const {
        if (!ok)
            throw std::runtime_error(std::string("session: ") + what);
    }

    // Every move the rules accept for the user on turn (GetLegalSteps, in board order).
    std::vector<KELMStepPackage> LegalMoves() const {
        std::vector<KELMStepPackage> out;
        harness::LegalMoves(Game(), Game().m_nTurn, out);
        return out;
    }

private:
    KELMServer m_Server;
    std::vector<HostCall> m_Calls;
    std::int64_t m_Clock = 1700000000;
    std::mt19937_64 m_Random;
};

// The real games of ids at one table, one after the other (the colours swap), in the mode given
// for each (a game with a start FEN needs mode 1 and its layout file in the working directory).
// Each game is negotiated over three proposals, carries an accepted and a refused take-back, a
// refused draw offer, a refused move, a step out of turn and a status request that charges the
// clock, and ends as recorded: a resignation, or a draw offered and accepted.
inline std::vector<HostCall> RealGameSession(const std::map<char, fixtures::RealGame>& games,
                                             const std::string& ids, int table = 0) {
    SessionWriter w(static_cast<std::uint64_t>(table) + 1);
    w.Simple(Op::Seat, 0, true, UserRecords(4000, 7000, table));
    for (std::size_t n = 0; n < ids.size(); ++n) {
        const fixtures::RealGame& game = games.at(ids[n]);
        const unsigned char mode = game.startFen.empty() ? 0 : 1;
        if (n == 2)
            w.Simple(Op::UpdateUsers, 0, true, UserRecords(40000, 250000, table));
        w.Simple(Op::Begin, 0, true, RulerPackage(static_cast<std::int32_t>(n), mode));
        const int red = w.Turn();
        w.Expect(w.Step(red, SettingStep(mode, 600, 20)) == GSR_CONTINUE, "first proposal");
        w.Expect(w.Step(1 - red, SettingStep(mode, 900, 25)) == GSR_CONTINUE, "counter proposal");
        w.Expect(w.Step(red, SettingStep(mode, 900, 25)) == GSR_CONTINUE && w.Game().m_bStarted, "agreement");
        const bool normal = w.Game().m_bNormal == 1;

        Gc_Game_StepResult last = GSR_CONTINUE;
        const auto play = [&](std::size_t index) {
            KELMStepPackage m{};
            w.Expect(kelm::ParseIccs(game.moves[index], w.Game().m_nCurMap, m), "a move of the record");
            last = w.Step(w.Turn(), MoveStep(m), 1 + static_cast<int>(index % 7));
            w.Expect(last != GSR_INVALID, "a recorded move was refused");
        };
        for (std::size_t i = 0; i < game.moves.size() && last == GSR_CONTINUE; ++i) {
            const int mover = w.Turn();
            const std::size_t ply = i + 1;
            if (ply == 7)
                w.Simple(Op::Status, mover, false);
            if (ply == 9 || ply == 31) {
                w.Expect(w.Step(mover, RequestStep(REQ_REGRET, static_cast<unsigned char>(mover))) ==
                             GSR_CONTINUE,
                         "take-back request");
                w.Expect(w.Step(1 - mover, RequestStep(REQ_REGRET, static_cast<unsigned char>(1 - mover))) ==
                             GSR_CONTINUE,
                         "take-back accepted");
                play(i - 2);
                play(i - 1);
            }
            if (ply == 13) {
                w.Expect(w.Step(mover, RequestStep(REQ_REGRET, static_cast<unsigned char>(mover))) ==
                             GSR_CONTINUE,
                         "take-back request");
                w.Expect(w.Step(1 - mover, RequestStep(REQ_REGRET, 0xFF)) == GSR_CONTINUE,
                         "take-back refused");
            }
            if (ply == 15) {
                KELMStepPackage bad{};
                w.Expect(kelm::ParseIccs(game.moves[i], w.Game().m_nCurMap, bad), "a move of the record");
                bad.to.row = static_cast<signed char>(bad.from.row == 5 ? 4 : 5);
                bad.to.col = static_cast<signed char>((bad.from.col + 4) % 9);
                w.Step(mover, MoveStep(bad), 3);  // refused, or legal by chance: then taken back
                if (w.Game().m_Steps.size() == i + 1) {
                    w.Expect(w.Step(1 - mover, RequestStep(REQ_REGRET, static_cast<unsigned char>(
                                                                           1 - mover))) == GSR_CONTINUE,
                             "take-back of the chance move");
                    w.Expect(w.Step(mover, RequestStep(REQ_REGRET, static_cast<unsigned char>(mover))) ==
                                 GSR_CONTINUE,
                             "take-back accepted");
                    play(i - 1);
                }
                w.Expect(w.Step(1 - w.Turn(), RequestStep(REQ_LOSE, 0)) == GSR_INVALID, "a step out of turn");
            }
            if (ply == (normal ? 23u : 11u)) {
                w.Expect(w.Step(mover, RequestStep(REQ_DRAW, static_cast<unsigned char>(mover))) ==
                             GSR_CONTINUE,
                         "draw offer");
                w.Expect(w.Step(1 - mover, RequestStep(REQ_DRAW, 0xFF)) == GSR_CONTINUE, "draw refused");
            }
            play(i);
        }
        if (last == GSR_CONTINUE) {
            const int on = w.Turn();
            if (ids[n] == 'B' || ids[n] == 'C') {  // the recorded draws
                w.Expect(w.Step(on, RequestStep(REQ_DRAW, static_cast<unsigned char>(on))) == GSR_CONTINUE,
                         "closing draw offer");
                last = w.Step(1 - on, RequestStep(REQ_DRAW, static_cast<unsigned char>(1 - on)));
            } else {
                last = w.Step(on, RequestStep(REQ_RESIGN, static_cast<unsigned char>(on)));
            }
        }
        w.Expect(last == GSR_GAMEOVER, "the recorded ending");
        w.Finish();
    }
    return w.Calls();
}

// Random whole games at one table: random proposals and declines, moves, take-backs, draw offers
// answered or left pending, resignations, declared losses, users who leave, status requests,
// refused and malformed steps, steps out of turn. Proposals take only the modes given.
inline std::vector<HostCall> RandomSession(std::uint64_t seed, int games,
                                           const std::vector<unsigned char>& modes, int table = 0,
                                           std::size_t maxCalls = 100000) {
    // Each draw in a statement of its own: the order in which a call's arguments are evaluated is
    // the compiler's, and a session must be the same whatever built it.
    SessionWriter w(seed);
    const auto redBasis = static_cast<std::int32_t>(w.Pick(3000000));
    const auto blackBasis = static_cast<std::int32_t>(w.Pick(3000000));
    w.Simple(Op::Seat, 0, true, UserRecords(redBasis, blackBasis, table));
    for (int n = 0; n < games && w.Calls().size() < maxCalls; ++n) {
        const auto reserved = static_cast<std::int32_t>(w.Pick(1000));
        const auto rulerMode = static_cast<int>(w.Pick(6));
        w.Simple(Op::Begin, 0, true, RulerPackage(reserved, rulerMode));
        bool over = false;
        while (!over && w.Calls().size() < maxCalls) {
            const KELMGame& g = w.Game();
            const int user = g.m_nTurn;
            const unsigned roll = w.Pick(1000);
            if (!g.m_bStarted) {
                if (roll < 10) {
                    w.Expect(w.Step(user, SettingStep(255, 0, 0)) == GSR_GAMEOVER, "a decline was refused");
                    w.Finish();
                    over = true;
                    continue;
                }
                bool allowed = false;
                for (const unsigned char m : modes)
                    allowed = allowed || m == g.m_nMode;
                const bool repeat = roll < 700 && allowed && g.m_nTotalTime[user] >= 120;
                Bytes step;
                if (repeat) {
                    step = SettingStep(g.m_nMode, g.m_nTotalTime[user], g.m_nStepTime[user]);
                } else {
                    const unsigned char mode = modes[w.Pick(static_cast<unsigned>(modes.size()))];
                    const std::int32_t total = 120 + static_cast<std::int32_t>(w.Pick(3000));
                    const std::int32_t perStep = 10 + static_cast<std::int32_t>(w.Pick(100));
                    step = SettingStep(mode, total, perStep);
                }
                w.Expect(w.Step(user, step) != GSR_INVALID, "a valid proposal was refused");
                continue;
            }
            Gc_Game_StepResult r = GSR_CONTINUE;
            if (g.m_nRequester != -1 && roll < 600) {
                const bool accept = w.Pick(2) == 0;
                r = w.Step(user, RequestStep(g.m_nRequest, accept ? static_cast<unsigned char>(user) : 0xFF));
            } else if (roll < 15) {
                r = w.Step(user, RequestStep(REQ_REGRET, static_cast<unsigned char>(user)));
            } else if (roll < 30) {
                r = w.Step(user, RequestStep(REQ_DRAW, static_cast<unsigned char>(user)));
            } else if (roll < 34) {
                r = w.Step(user, RequestStep(REQ_RESIGN, static_cast<unsigned char>(user)));
            } else if (roll < 36) {
                r = w.Step(user, RequestStep(REQ_LOSE, static_cast<unsigned char>(user)));
            } else if (roll < 38) {
                w.Simple(Op::Escape, user);
                w.Simple(Op::End);
                over = true;
                continue;
            } else if (roll < 48) {
                const int asker = static_cast<int>(w.Pick(4)) - 1;
                const bool flag = w.Pick(2) == 0;
                w.Simple(Op::Status, asker, flag);
                continue;
            } else if (roll < 53) {
                Bytes garbage(1 + w.Pick(12));
                for (unsigned char& b : garbage)
                    b = static_cast<unsigned char>(w.Pick(256));
                const int sender = static_cast<int>(w.Pick(4)) - 1;
                const int seconds = static_cast<int>(w.Pick(30));
                r = w.Step(sender, garbage, seconds);
                w.Expect(r == GSR_INVALID || garbage[0] <= STEP_REQUEST, "garbage was accepted");
            } else {
                const std::vector<KELMStepPackage> moves = w.LegalMoves();
                if (moves.empty()) {
                    r = w.Step(user, RequestStep(REQ_LOSE, static_cast<unsigned char>(user)));
                } else {
                    const KELMStepPackage move = moves[w.Pick(static_cast<unsigned>(moves.size()))];
                    const int seconds = static_cast<int>(w.Pick(40));
                    r = w.Step(user, MoveStep(move), seconds);
                    w.Expect(r != GSR_INVALID, "a legal move was refused");
                }
            }
            if (r == GSR_GAMEOVER) {
                w.Finish();
                over = true;
            }
        }
    }
    return w.Calls();
}

}  // namespace scripts
