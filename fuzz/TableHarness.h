#pragma once

// One table as a host runs it, for the fuzzers: a server, two clients that follow every relayed
// step, and the checks that must hold after every step. A broken check prints what broke and
// aborts, which the fuzzer reports as a crash.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "KELMLogic.h"

namespace harness {

using namespace KELM;
using Bytes = std::vector<unsigned char>;

// The standard opening, red's back rank first: what a mode-0 game starts from.
constexpr unsigned char kStandardBoard[90] = {
    0x04, 0x03, 0x05, 0x06, 0x07, 0x06, 0x05, 0x03, 0x04, 0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0x02, 0,    0,    0,    0,    0,    0x02, 0,    0x01, 0,    0x01,
    0,    0x01, 0,    0x01, 0,    0x01, 0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x81, 0,    0x81, 0,    0x81, 0,
    0x81, 0,    0x81, 0,    0x82, 0,    0,    0,    0,    0,    0x82, 0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0x84, 0x83, 0x85, 0x86, 0x87, 0x86, 0x85, 0x83, 0x84,
};

[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void Expect(bool ok, const std::string& what) {
    if (!ok)
        Fail(what);
}

// The wall clock of every server of the process, driven by the fuzzer.
inline std::time_t& Now() {
    static std::time_t now = 1000;
    return now;
}
inline std::time_t ReadClock(std::time_t* out) {
    if (out != nullptr)
        *out = Now();
    return Now();
}

enum Compare : unsigned {
    kAll = 0,
    kNoTimes = 1,   // remaining times: only the server charges the clock
    kNoWinner = 2,  // the winner is in no package
    kNoRuler = 4,   // a late joiner's ruler is its own
};

// The name of the first field in which two records differ, or empty.
inline std::string Difference(const KELMGame& a, const KELMGame& b, unsigned skip) {
    if (a.m_nTurn != b.m_nTurn)
        return "m_nTurn";
    if (a.m_bStarted != b.m_bStarted)
        return "m_bStarted";
    if (a.m_nMode != b.m_nMode)
        return "m_nMode";
    if (a.m_bNormal != b.m_bNormal)
        return "m_bNormal";
    if (a.m_nRequest != b.m_nRequest)
        return "m_nRequest";
    if (a.m_nRequester != b.m_nRequester)
        return "m_nRequester";
    if (a.m_nBlackUser != b.m_nBlackUser)
        return "m_nBlackUser";
    if (std::memcmp(a.m_nRequestLeft, b.m_nRequestLeft, sizeof a.m_nRequestLeft) != 0)
        return "m_nRequestLeft";
    if (!(skip & kNoTimes) && std::memcmp(a.m_nTotalTime, b.m_nTotalTime, sizeof a.m_nTotalTime) != 0)
        return "m_nTotalTime";
    if (std::memcmp(a.m_nStepTime, b.m_nStepTime, sizeof a.m_nStepTime) != 0)
        return "m_nStepTime";
    if (std::memcmp(a.m_nCurMap, b.m_nCurMap, sizeof a.m_nCurMap) != 0)
        return "m_nCurMap";
    if (!(skip & kNoRuler) &&
        (a.m_Ruler.m_nReserved != b.m_Ruler.m_nReserved || a.m_Ruler.m_nMode != b.m_Ruler.m_nMode ||
         a.m_Ruler.m_nUserCount != b.m_Ruler.m_nUserCount))
        return "m_Ruler";
    if (!(skip & kNoWinner) && a.m_nWinner != b.m_nWinner)
        return "m_nWinner";
    if (a.m_nMaxSteps != b.m_nMaxSteps)
        return "m_nMaxSteps";
    if (std::memcmp(a.m_nStartMap, b.m_nStartMap, sizeof a.m_nStartMap) != 0)
        return "m_nStartMap";
    if (std::memcmp(a.m_nJiangStatus, b.m_nJiangStatus, sizeof a.m_nJiangStatus) != 0)
        return "m_nJiangStatus";
    if (a.m_Steps.size() != b.m_Steps.size() ||
        (!a.m_Steps.empty() && std::memcmp(a.m_Steps.data(), b.m_Steps.data(), a.m_Steps.size() * 5) != 0))
        return "m_Steps";
    return {};
}

// The start board with the history written onto it, move by move.
inline bool BoardIsReplayedHistory(const KELMGame& g) {
    char board[10][9];
    std::memcpy(board, g.m_nStartMap, sizeof board);
    for (const KELMStepPackage& m : g.m_Steps) {
        if (!IsOnBoard(m.from) || !IsOnBoard(m.to))
            return false;
        board[m.from.row][m.from.col] = 0;
        board[m.to.row][m.to.col] = m.item;
    }
    return std::memcmp(board, g.m_nCurMap, sizeof board) == 0;
}

// What the settlement rules give for the server's game, record by record.
inline void ExpectedSettlement(const KELMServer& s, Gc_Game_Score out[2]) {
    std::memset(out, 0, sizeof(Gc_Game_Score) * 2);
    if (!s.m_Game.m_bStarted)
        return;
    const std::int64_t r = s.m_nCurRedBet, b = s.m_nCurBlackBet, k = s.m_nStakeRate;
    for (int i = 0; i < 2; ++i) {
        const bool black = i == s.m_Game.m_nBlackUser;
        const int w = s.m_Game.m_nWinner;
        out[i].nGameCount = 1;
        std::int64_t change;
        if (w == i) {
            out[i].nWinCount = 1;
            change = (black ? b : r) * k;
        } else if (w == 1 - i) {
            out[i].nLoseCount = 1;
            change = -(black ? r : b) * k;
        } else {
            change = (black ? b - r : r - b) * k;
        }
        out[i].nScoreChange = static_cast<std::int32_t>(change);
    }
}

inline void ExpectedEscape(const KELMServer& s, int user, Gc_Game_Score out[2]) {
    std::memset(out, 0, sizeof(Gc_Game_Score) * 2);
    if (!s.m_Game.m_bStarted)
        return;
    const bool black = user == s.m_Game.m_nBlackUser;
    out[user].nEscapeCount = 1;
    out[user].nScoreChange = static_cast<std::int32_t>(
        -2 * std::int64_t{black ? s.m_nCurRedBet : s.m_nCurBlackBet} * s.m_nStakeRate);
}

inline Bytes Status(KELMServer& s, int user, bool flag = true) {
    const int need = s.GetGameStatus(user, nullptr, 0, flag, 0, 0);
    Expect(need >= static_cast<int>(START_PACKAGE_SIZE), "status length");
    Bytes out(static_cast<std::size_t>(need));
    Expect(s.GetGameStatus(user, out.data(), static_cast<unsigned>(out.size()), flag, 0, 0) == need,
           "status written");
    return out;
}

inline Bytes LastStep(KELMServer& s) {
    const int length = s.GetLastStep(0, nullptr, 0, 0, 0);
    if (length < 0)
        return {};
    Bytes out(static_cast<std::size_t>(length));
    Expect(s.GetLastStep(0, out.data(), length, 0, 0) == length, "last step written");
    return out;
}

inline Bytes SettingStep(unsigned char mode, std::uint32_t total, std::uint32_t perStep) {
    KELMSettingPackage setting = {mode, {}, {}};
    WriteLe32(setting.nTotalTime, static_cast<std::int32_t>(total));
    WriteLe32(setting.nStepTime, static_cast<std::int32_t>(perStep));
    Bytes b(StepSize(STEP_SETTING), 0);
    b[0] = STEP_SETTING;
    std::memcpy(&b[1], &setting, sizeof setting);
    return b;
}

inline Bytes MoveStep(const KELMStepPackage& m) {
    Bytes b(StepSize(STEP_MOVE), 0);
    b[0] = STEP_MOVE;
    std::memcpy(&b[1], &m, sizeof m);
    return b;
}

inline Bytes RequestStep(unsigned char kind, unsigned char userByte) {
    return Bytes{STEP_REQUEST, kind, userByte};
}

// GetLegalSteps against the moves CheckNormalStep accepts one by one (`legal`, in board order): the
// same list; and its safe part, the moves after which the mover's general stands unattacked or
// that take a general, in the same order.
inline void ExpectLegalSteps(const KELMGame& g, int user, const std::vector<KELMStepPackage>& legal) {
    std::vector<KELMStepPackage> listed(legal.size() + 1);
    const int capacity = static_cast<int>(listed.size());
    const int count = g.GetLegalSteps(user, g.m_nCurMap, listed.data(), capacity, false);
    Expect(count == static_cast<int>(legal.size()) && std::equal(legal.begin(), legal.end(), listed.begin()),
           "GetLegalSteps differs from the moves CheckNormalStep accepts");
    Expect(g.GetLegalSteps(user, g.m_nCurMap, nullptr, 0, false) == count,
           "GetLegalSteps counts differently");
    const int safe = g.GetLegalSteps(user, g.m_nCurMap, listed.data(), capacity, true);
    int next = 0;
    for (const KELMStepPackage& m : legal) {
        char after[10][9];
        std::memcpy(after, g.m_nCurMap, sizeof after);
        const bool takesGeneral = KindOf(after[m.to.row][m.to.col]) == ITEM_GENERAL;
        after[m.from.row][m.from.col] = 0;
        after[m.to.row][m.to.col] = m.item;
        const bool kept = takesGeneral || g.GetJiangStatus(1 - user, after) == JIANG_NONE;
        const bool listedSafe = next < safe && listed[static_cast<std::size_t>(next)] == m;
        Expect(kept == listedSafe, "GetLegalSteps with safeOnly keeps a move it must not, or drops one");
        next += listedSafe ? 1 : 0;
    }
    Expect(next == safe, "GetLegalSteps with safeOnly lists a move that is not legal");
    // The pieces that slide: nothing between a chariot and its target, or a general and the one it
    // takes; one screen for a cannon's capture, none for its move.
    for (const KELMStepPackage& m : legal) {
        const unsigned kind = KindOf(m.item);
        if (kind != ITEM_CHARIOT && kind != ITEM_CANNON && kind != ITEM_GENERAL)
            continue;
        const bool capture = g.m_nCurMap[m.to.row][m.to.col] != 0;
        const int between = g.GetCountsBetween(m.from, m.to, g.m_nCurMap);
        Expect(between == (kind == ITEM_CANNON && capture ? 1 : 0), "GetCountsBetween differs from the move");
    }
}

// Every move the user may make now, as the module judges it; moves refused only for perpetual
// check go to `perpetual`. With crossCheck, the list is held against GetLegalSteps too.
inline void Candidates(const KELMGame& g, int user, std::vector<KELMStepPackage>& legal,
                       std::vector<KELMStepPackage>* perpetual, bool crossCheck = true) {
    legal.clear();
    if (perpetual)
        perpetual->clear();
    if (user != 0 && user != 1)
        return;
    const bool black = user == g.m_nBlackUser;
    for (int from = 0; from < 90; ++from) {
        const char piece = g.m_nCurMap[from / 9][from % 9];
        if (piece == 0 || IsBlack(piece) != black)
            continue;
        for (int to = 0; to < 90; ++to) {
            const KELMStepPackage m{piece,
                                    {static_cast<signed char>(from / 9), static_cast<signed char>(from % 9)},
                                    {static_cast<signed char>(to / 9), static_cast<signed char>(to % 9)}};
            if (!KELMStep::IsNormalAvailable(m))
                continue;
            const int verdict = g.CheckNormalStep(user, m, g.m_nCurMap);
            if (verdict == MOVE_LEGAL)
                legal.push_back(m);
            else if (verdict == MOVE_PERPETUAL_CHECK && perpetual)
                perpetual->push_back(m);
        }
    }
    if (crossCheck)
        ExpectLegalSteps(g, user, legal);
}

// What happened at a table, for the report of a fuzzing or soak run.
struct Tally {
    unsigned long long steps = 0, moves = 0, refused = 0, checks = 0, perpetual = 0, takeBacks = 0,
                       joiners = 0, games = 0;
    unsigned long long endings[8] = {};  // by Ending
};

enum Ending { kCapture, kMoveLimit, kDraw, kResign, kLose, kDeclined, kEscape, kTimeout };
inline const char* const kEndingNames[8] = {"general taken", "move limit",    "draw agreed",
                                            "resignation",   "declared loss", "settings declined",
                                            "user left",     "timeout"};

class Table {
public:
    Table() {
        std::strcpy(m_Users[0].szName, "east");
        std::strcpy(m_Users[1].szName, "west");
        m_Users[0].nUserId = 1;
        m_Users[1].nUserId = 2;
        m_Users[0].nStakeBasis = 4000;
        m_Users[1].nStakeBasis = 250000;
        m_Server.SetUserInfos(2, m_Users);
        for (KELMClient& c : m_Clients)
            c.SetUserInfos(2, m_Users);
    }

    KELMServer& Server() { return m_Server; }
    const KELMGame& Game() const { return m_Server.m_Game; }
    Tally& Counts() { return m_Tally; }
    int Turn() const { return m_Server.m_Game.m_nTurn; }

    // A new game: the server begins it; each client begins and loads the server's status, as a
    // host seats users who were not at the table for the previous game's start.
    void Begin(int rulerMode) {
        m_Ruler.m_nMode = rulerMode;
        Expect(m_Server.BeginGame(m_Ruler, 0), "BeginGame");
        m_Over = false;  // BeginGame ends the game before as EndGame does
        for (KELMClient& c : m_Clients)
            Follow(c);
        CheckAll();
    }

    // Whether a step of the server answered GSR_GAMEOVER for the game in play, and EndGame has not
    // been called since.
    bool Over() const { return m_Over; }

    // Sends a step as `user`; when the server accepts it, every client applies the relayed step.
    // The result is the server's. Once the game is over the server takes nothing, and only the
    // user who did not make a request accepts it.
    Gc_Game_StepResult Send(int user, const Bytes& step) {
        ++m_Tally.steps;
        const Bytes before = LastStep(m_Server);
        const int requester = Game().m_nRequester;
        const int clockTime = m_Server.m_nClockTime;
        KELMGame ended;
        if (m_Over)
            ended = Game();
        const Gc_Game_StepResult result =
            m_Server.Step(user, step.data(), static_cast<unsigned>(step.size()));
        if (m_Over) {
            Expect(result == GSR_INVALID, "a step was accepted after a game-over result");
            const std::string d = Difference(ended, Game(), kAll);
            Expect(d.empty() && m_Server.m_nClockTime == clockTime,
                   "a step after a game-over result changed " + (d.empty() ? std::string("the clock") : d));
        }
        if (result == GSR_INVALID) {
            ++m_Tally.refused;
            Expect(LastStep(m_Server) == before, "a refused step replaced the step to relay");
            CheckAll();
            return result;
        }
        Expect(!(step[0] == STEP_REQUEST && requester != -1 && step.size() >= 3 && step[2] != 0xFF &&
                 user == requester),
               "an acceptance came from the requester");
        m_Over = result == GSR_GAMEOVER && Game().m_bStarted == 1;
        const Bytes relay = LastStep(m_Server);
        const bool start = !relay.empty() && relay[0] == STEP_START;
        // Bytes past the step's own length are not part of it.
        Expect(start || (relay.size() <= step.size() && std::equal(relay.begin(), relay.end(), step.begin())),
               "the relayed step is not the step sent");
        KELMStep relayed;
        Expect(relayed.Create(relay.data(), static_cast<unsigned>(relay.size())),
               "the relayed step is no step");
        for (KELMClient& c : m_Clients) {
            const int as = start ? c.m_Game.m_nTurn : user;
            // The host's route through a KELMStep judges the relayed step as the bytes do.
            Expect(c.CheckStep(as, relayed) == 0 && c.IsUserOnStep(as), "a client refuses the relayed step");
            const Gc_Game_StepResult followed = c.Step(as, relay.data(), static_cast<unsigned>(relay.size()));
            Expect(followed == result, "a client's result differs from the server's");
        }
        if (!start && step[0] == STEP_MOVE) {
            ++m_Tally.moves;
            if (result == GSR_CONTINUE && Game().m_nJiangStatus[user] == JIANG_CHECK)
                ++m_Tally.checks;
        }
        CheckAll();
        return result;
    }

    // The checks that hold after every step.
    void CheckAll() {
        const KELMGame& g = Game();
        for (KELMClient& c : m_Clients) {
            const std::string d = Difference(g, c.m_Game, kNoTimes);
            Expect(d.empty(), "a client differs from the server in " + d);
        }
        Expect(BoardIsReplayedHistory(g), "the board is not the start board with the history replayed");
        // A late joiner from the status package equals the server, check status included.
        Bytes status = Status(m_Server, g.m_nTurn < 0 ? 0 : g.m_nTurn);
        KELMClient joiner;
        Expect(joiner.RestoreGame(status.data(), static_cast<unsigned>(status.size()), 0),
               "a status package of the server is refused");
        const std::string d = Difference(g, joiner.m_Game, kNoWinner | kNoRuler);
        Expect(d.empty(), "a late joiner differs from the server in " + d);
        Expect(joiner.m_Game.m_nWinner == -1, "a late joiner has a winner");
    }

    // The game is over: the settlement is what the rules give; then the next game.
    void Settle(Ending how) {
        ++m_Tally.games;
        ++m_Tally.endings[how];
        Gc_Game_Score got[2], want[2];
        if (how == kEscape) {
            const int leaver = m_Leaver;
            Expect(m_Server.SettleEscape(got, 2, leaver) == 0, "SettleEscape");
            ExpectedEscape(m_Server, leaver, want);
        } else {
            Expect(m_Server.SettleGame(got, 2), "SettleGame");
            ExpectedSettlement(m_Server, want);
        }
        Expect(std::memcmp(got, want, sizeof got) == 0, "the settlement differs from the settlement rules");
        m_Server.EndGame();
        m_Over = false;
        for (KELMClient& c : m_Clients)
            c.EndGame();
        Begin(m_Ruler.m_nMode);
    }

    void Leave(int user) {
        m_Leaver = user;
        Settle(kEscape);
    }

    // A client replaced by one restored from the status package mid-game.
    void Rejoin(int seat) {
        ++m_Tally.joiners;
        KELMClient fresh;
        fresh.SetUserInfos(2, m_Users);
        m_Clients[seat] = fresh;
        Follow(m_Clients[seat]);
        CheckAll();
    }

private:
    void Follow(KELMClient& c) {
        Expect(c.BeginGame(m_Ruler), "client BeginGame");
        Bytes status = Status(m_Server, 0);
        Expect(c.RestoreGame(status.data(), static_cast<unsigned>(status.size()), 0),
               "a status package of the server is refused");
        // Only the server charges the clock; a follower takes the times it was given. The host's
        // other client slots answer and change nothing, which the checks after the step see.
        Expect(c.SetGameStatus(status.data(), static_cast<unsigned>(status.size())) && c.Retract(1),
               "a client's SetGameStatus or Retract refused");
    }

    Gc_Game_User m_Users[2] = {};
    KELMRuler m_Ruler;
    KELMServer m_Server;
    KELMClient m_Clients[2];
    Tally m_Tally;
    int m_Leaver = 0;
    bool m_Over = false;
};

}  // namespace harness
