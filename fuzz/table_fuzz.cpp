// A table that plays: the input bytes choose among the steps acceptable now (settings and
// counter-proposals, the module's own candidate moves, take-backs, draw offers and their answers,
// resignations, declared losses, a timeout through the clock seam, a late joiner, a user who
// leaves), with now and then a garbage step. After every step each client equals the server, a
// late joiner equals the server and the board is the start board with the history replayed; every
// ending is settled as the settlement rules say.
//
// Input: byte 0 picks the layout file the table reads in mode 1 (bit 0), the ruler's mode (bits 1
// to 6) and, with bit 7, a table whose server moves into a new one through its snapshot before
// every call while a shadow server that stays takes the same calls (both must answer alike: an
// ended game, in particular, stays ended in the server loaded from the snapshot), which reads
// the first layout file; then one
// operation per byte, some followed by their argument bytes. KELM_FUZZ_TALLY=1 prints what the
// run reached at exit.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TableHarness.h"

using namespace harness;

namespace {

// Layout files in two directories; mode 1 reads the one of the directory the input picks.
std::string g_Dirs[2];
std::string g_Home;  // libFuzzer reads inputs by relative paths: each run returns here
Tally g_Total;

void WriteLayout(const std::string& dir, const std::vector<KELMLayoutRecord>& records) {
    KELMLayoutHeader header = {};
    std::memcpy(header.szMagic, LAYOUT_MAGIC, sizeof header.szMagic);
    WriteLe32(header.nCount, static_cast<std::int32_t>(records.size()));
    std::FILE* out = std::fopen((dir + "/" + LAYOUT_FILE_NAME).c_str(), "wb");
    if (out == nullptr)
        std::abort();
    std::fwrite(&header, sizeof header, 1, out);
    std::fwrite(records.data(), sizeof(KELMLayoutRecord), records.size(), out);
    std::fclose(out);
}

// An endgame in which the red chariot can check the black general round a four-move cycle: from
// (8,0) to (9,0) and back while the general steps between (9,4) and (8,4).
KELMLayoutRecord ChaseRecord(unsigned char firstMover, std::uint16_t redBet, std::uint16_t blackBet) {
    KELMLayoutRecord r = {};
    r.bBlackFirst = firstMover;
    WriteLe16(r.nRedBet, redBet);
    WriteLe16(r.nBlackBet, blackBet);
    char(&board)[10][9] = r.nMap;
    board[0][3] = 0x07;                     // red general
    board[8][0] = 0x04;                     // red chariot
    board[0][8] = 0x04;                     // red chariot, for a check along the other file
    board[3][2] = 0x01;                     // red pawn
    board[9][4] = static_cast<char>(0x87);  // black general
    board[3][8] = static_cast<char>(0x81);  // black pawn, across the river
    board[7][7] = static_cast<char>(0x82);  // black cannon
    board[9][8] = static_cast<char>(0x84);  // black chariot
    return r;
}

void PrintTally() {
    std::fprintf(
        stderr,
        "tally: steps %llu, moves %llu, refused %llu, checks %llu, perpetual-check refusals %llu, "
        "take-backs %llu, joiners %llu, games %llu, migrations %llu\n",
        static_cast<unsigned long long>(g_Total.steps), static_cast<unsigned long long>(g_Total.moves),
        static_cast<unsigned long long>(g_Total.refused), static_cast<unsigned long long>(g_Total.checks),
        static_cast<unsigned long long>(g_Total.perpetual),
        static_cast<unsigned long long>(g_Total.takeBacks), static_cast<unsigned long long>(g_Total.joiners),
        static_cast<unsigned long long>(g_Total.games), static_cast<unsigned long long>(g_Total.migrations));
    for (int i = 0; i < kEndings; ++i)
        std::fprintf(stderr, "tally: ending %s: %llu\n", EndingName(static_cast<Ending>(i)),
                     static_cast<unsigned long long>(g_Total.endings[i]));
}

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_Data(data), m_Size(size) {}
    bool More() const { return m_At < m_Size; }
    unsigned Next() { return m_At < m_Size ? m_Data[m_At++] : 0u; }

private:
    const std::uint8_t* m_Data;
    std::size_t m_Size;
    std::size_t m_At = 0;
};

constexpr std::uint32_t kTotals[4] = {MIN_TOTAL_TIME, 600, DEFAULT_TOTAL_TIME, MAX_TOTAL_TIME};
constexpr std::uint32_t kPerStep[4] = {MIN_STEP_TIME, DEFAULT_STEP_TIME, 60, MAX_STEP_TIME};

KELMStepPackage MoveAt(const KELMGame& g, unsigned from, unsigned to) {
    from %= 90;
    to %= 90;
    return KELMStepPackage{g.m_nCurMap[from / 9][from % 9],
                           {static_cast<signed char>(from / 9), static_cast<signed char>(from % 9)},
                           {static_cast<signed char>(to / 9), static_cast<signed char>(to % 9)}};
}

// How the game that the step relayed last ended, for the tally.
Ending EndingOf(Table& t) {
    const KELMGame& g = t.Game();
    const Bytes last = LastStep(t.Server());
    if (!last.empty() && last[0] == STEP_MOVE)
        return g.m_nWinner == -1 ? kMoveLimit : kCapture;
    return g.m_nRequest == REQ_LOSE ? kLose : g.m_nRequest >= REQ_RESIGN ? kResign : kDraw;
}

// The ended game settled as the settlement rules say, then the next game.
void Settle(Table& t, Ending how, int leaver = -1) {
    t.Settle(how, leaver);
    t.EndGame();
    t.Begin(t.Ruler().m_nMode);
}

// A move step sent by the user on turn, and its outcome as the table's game. A game it ends is
// settled at once, or (with `after` odd) left for the steps that follow, which the server must
// refuse until the host settles.
void PlayMove(Table& t, const KELMStepPackage& m, unsigned after = 0) {
    const int user = t.Turn();
    const bool over = t.Over();
    const bool legal = t.Game().CheckNormalStep(user, m, t.Game().m_nCurMap) == MOVE_LEGAL;
    const std::size_t before = t.Game().m_Steps.size();
    const Gc_Game_StepResult r = t.Send(user, MoveStep(m));
    Expect((r != GSR_INVALID) == (legal && (user == 0 || user == 1) && !over),
           "a move's verdict differs from CheckNormalStep");
    if (r == GSR_GAMEOVER) {
        Expect(t.Game().m_Steps.size() == before + 1, "the ending move is not recorded");
        if (after % 2 == 0)
            Settle(t, EndingOf(t));
    }
}

void Run(Table& t, Input& in) {
    std::vector<KELMStepPackage> legal, perpetual;
    int ops = 0;
    while (in.More() && ++ops < 2000) {
        const KELMGame& g = t.Game();
        const int user = t.Turn();
        const unsigned op = in.Next() % 16;
        // An ended game the host has not settled yet: now and then it settles, else the step of
        // the operation comes and the server refuses it. Time passes for it too (the clock's
        // operation), and the server must charge none of it.
        if (t.Over() && op % 4 == 0 && op != 12) {
            Settle(t, EndingOf(t));
            continue;
        }
        if (!g.m_bStarted && op <= 2) {
            // Settings: repeat the proposal on the table (which agrees once both made it), make a
            // counter-proposal, or decline.
            Bytes step;
            if (op == 0) {
                const int u = user < 0 ? 0 : user;
                const std::uint32_t total = static_cast<std::uint32_t>(g.m_nTotalTime[u]);
                const std::uint32_t perStep = static_cast<std::uint32_t>(g.m_nStepTime[u]);
                const bool valid = g.m_nMode <= MAX_MODE && total >= MIN_TOTAL_TIME &&
                                   total <= MAX_TOTAL_TIME && perStep >= MIN_STEP_TIME &&
                                   perStep <= MAX_STEP_TIME;
                step = valid ? SettingStep(g.m_nMode, total, perStep)
                             : SettingStep(MODE_STANDARD, DEFAULT_TOTAL_TIME, DEFAULT_STEP_TIME);
            } else if (op == 1) {
                const unsigned b = in.Next();
                step = SettingStep(static_cast<unsigned char>(b % 4), kTotals[(b / 4) % 4],
                                   kPerStep[(b / 16) % 4]);
            } else {
                step = SettingStep(255, 0, 0);
            }
            if (t.Send(user, step) == GSR_GAMEOVER)
                Settle(t, kDeclined);
            continue;
        }
        switch (op) {
        case 0:
        case 3: {  // one of the module's own candidates; now and then one refused for perpetual check
            const unsigned pick = in.Next();
            Candidates(g, user, legal, &perpetual, (pick & 0x0C) == 0);  // a quarter are cross-checked
            if (!perpetual.empty() && pick >= 0xF0) {
                ++t.Counts().perpetual;
                Expect(t.Send(user, MoveStep(perpetual[pick % perpetual.size()])) == GSR_INVALID,
                       "a move refused for perpetual check was accepted");
            } else if (!legal.empty()) {
                PlayMove(t, legal[pick % legal.size()], pick);
            }
            break;
        }
        case 4: {  // a move named by its points, with the piece that stands on the first
            const unsigned from = in.Next();
            const unsigned to = in.Next();
            const KELMStepPackage m = MoveAt(g, from, to);
            if (g.m_bStarted && (user == 0 || user == 1) &&
                g.CheckNormalStep(user, m, g.m_nCurMap) == MOVE_PERPETUAL_CHECK)
                ++t.Counts().perpetual;
            PlayMove(t, m, from / 90 + to);
            break;
        }
        case 5: {  // the mover's move four back: cycles, and so perpetual check
            if (g.m_Steps.size() >= 4) {
                const KELMStepPackage m = g.m_Steps[g.m_Steps.size() - 4];
                if ((user == 0 || user == 1) &&
                    g.CheckNormalStep(user, m, g.m_nCurMap) == MOVE_PERPETUAL_CHECK)
                    ++t.Counts().perpetual;
                PlayMove(t, m);
            }
            break;
        }
        case 1:
        case 2:
        case 6:
        case 7: {  // a take-back or a draw offer by the user on turn
            const unsigned char kind = op == 6 || op == 1 ? REQ_REGRET : REQ_DRAW;
            // With the same offer pending this is an answer that accepts: from the other user it is
            // taken, from the requester refused. A draw so agreed is left unsettled for a while.
            t.Send(user, RequestStep(kind, static_cast<unsigned char>(user)));
            break;
        }
        case 8:
        case 9: {  // the user on turn answers the pending request
            const unsigned char kind =
                g.m_nRequest == 0 ? static_cast<unsigned char>(1 + in.Next() % 2) : g.m_nRequest;
            const bool accept = op == 8;
            const bool takeBack = g.m_nRequester != -1 && kind == REQ_REGRET && accept;
            const std::size_t before = g.m_Steps.size();
            const Gc_Game_StepResult r =
                t.Send(user, RequestStep(kind, accept ? static_cast<unsigned char>(user) : 0xFF));
            if (r == GSR_GAMEOVER)
                Settle(t, kDraw);
            else if (r == GSR_CONTINUE && takeBack) {
                ++t.Counts().takeBacks;
                Expect(t.Game().m_Steps.size() == (before >= 2 ? before - 2 : 0),
                       "a take-back did not take two moves");
            }
            break;
        }
        case 10:
        case 11: {  // resignation or a declared loss by the user on turn, settled now or (the next
                    // byte odd) left for the steps that follow
            const unsigned char kind = op == 10 ? REQ_RESIGN : REQ_LOSE;
            if (t.Send(user, RequestStep(kind, static_cast<unsigned char>(user))) == GSR_GAMEOVER) {
                Expect(t.Game().m_nWinner == 1 - user, "the wrong user won a resignation");
                if (in.Next() % 2 == 0)
                    Settle(t, kind == REQ_RESIGN ? kResign : kLose);
            }
            break;
        }
        case 12: {  // time passes; a user whose time ran out loses, as the host declares it
            const std::time_t seconds = static_cast<std::time_t>(in.Next()) * 20;
            AdvanceClock(seconds);
            if (t.Over()) {
                // The user on move of an ended game sends a step after the time: refused, and
                // nothing charged.
                t.Send(user, RequestStep(REQ_LOSE, static_cast<unsigned char>(user)));
                break;
            }
            if (g.m_bStarted && (user == 0 || user == 1) && g.m_nRequest == 0 &&
                std::int64_t{t.Server().m_nClockTime} + g.m_nTotalTime[user] <= std::int64_t{ClockNow()}) {
                if (t.Send(user, RequestStep(REQ_LOSE, static_cast<unsigned char>(user))) == GSR_GAMEOVER) {
                    Expect(t.Game().m_nTotalTime[user] == 0, "a timed-out user has time left");
                    Settle(t, kTimeout);
                }
            }
            break;
        }
        case 13: {  // a client replaced by a late joiner, while the game runs: a package has no winner
            const int seat = static_cast<int>(in.Next() % 2);
            if (!t.Over())
                t.Rejoin(seat);
            break;
        }
        case 14: {  // garbage from either seat
            const unsigned length = in.Next() % 24;
            Bytes step;
            for (unsigned i = 0; i < length; ++i)
                step.push_back(static_cast<unsigned char>(in.Next()));
            const int from = static_cast<int>(in.Next() % 3) - 1;
            if (step.empty())
                step.push_back(0x09);
            const Gc_Game_StepResult r = t.Send(from, step);
            if (r == GSR_GAMEOVER)
                Settle(t, step[0] == STEP_SETTING ? kDeclined : EndingOf(t));
            break;
        }
        case 15:  // a user leaves the table
            Settle(t, kEscape, static_cast<int>(in.Next() % 2));
            break;
        }
    }
}

// The layout directories go when the process ends, as libFuzzer and the corpus replay end it.
void RemoveLayouts() {
    for (const std::string& dir : g_Dirs) {
        std::remove((dir + "/" + LAYOUT_FILE_NAME).c_str());
        rmdir(dir.c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    UseClock(1000);
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        std::abort();
    g_Home = cwd;
    const char* base = std::getenv("TMPDIR");
    for (int i = 0; i < 2; ++i) {
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelm-table-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        g_Dirs[i] = pattern;
    }
    std::atexit(RemoveLayouts);
    // Red moves first in the one record of the first file; the second file's records have black
    // moving first, or red with other bets.
    WriteLayout(g_Dirs[0], {ChaseRecord(0, 5, 5)});
    WriteLayout(g_Dirs[1], {ChaseRecord(1, 2, 8), ChaseRecord(0, 65535, 1)});
    if (std::getenv("KELM_FUZZ_TALLY") != nullptr)
        std::atexit(PrintTally);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // A moving table reads the one-record file: its server and the shadow each draw a layout from
    // the one generator of the process, so with two records they may well draw different ones.
    const bool migrate = (data[0] & 0x80) != 0;
    if (chdir(g_Dirs[migrate ? 0 : data[0] % 2].c_str()) != 0)
        std::abort();
    SetClock(1000);  // a fresh server seeds the generator from the clock: the same input, the same game
    Input in(data + 1, size - 1);
    TableOptions options;
    options.migrate = migrate;
    Table table(options);
    table.Begin(static_cast<int>((data[0] & 0x7F) / 2));
    Run(table, in);
    g_Total.Add(table.Counts());
    if (chdir(g_Home.c_str()) != 0)
        std::abort();
    return 0;
}
