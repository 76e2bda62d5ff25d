// A table's whole server state as bytes, and back: what a host needs to move a live game to
// another process. The layout is documented in docs/formats.md ("Table snapshots"); every field is
// judged before any of it reaches the server.
#include "TableSnapshot.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// The CRC instruction is on x86-64 wherever the processor has it (checked at load); a build that
// holds the rules' portable route alone holds no processor's instructions and runs the tables.
#if defined(__x86_64__) && !defined(KELM_ROUTE_PORTABLE)
#define KELM_CRC_INSTRUCTION 1
#include <nmmintrin.h>
#else
#define KELM_CRC_INSTRUCTION 0
#endif

#include "../board/ByteOrder.h"
#include "../board/Pieces.h"
#include "../board/Seats.h"
#include "../board/StepLength.h"
#include "../game/HistoryReserve.h"
#include "../game/PackageCheck.h"
#include "../game/Replay.h"
#include "../game/Terms.h"
#include "StatusRecord.h"

namespace KELM {

namespace {

constexpr unsigned char kMagic[4] = {'K', 'E', 'L', 'T'};
constexpr std::uint32_t kVersion = 1;  // the version SaveTable writes
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kUserSize = sizeof(Gc_Game_User);
constexpr std::int32_t kMaxBet = 0xFFFF;  // the layout file's bets are 16-bit

// The sizes of the body of version 1 around its variable parts.
constexpr std::size_t kGameTail = 90 + 4 + 2;       // current board, winner, check statuses
constexpr std::size_t kRulerFixed = 4 + 4 + 4 + 4;  // reserved, mode, user count, list length
constexpr std::size_t kServerFixed =
    6 * 4 + 1 + 4;  // clock, bets, rate, agreed times, last mode, step length

// ---- CRC-32C (Castagnoli, reflected, as iSCSI and ext4 use it), eight bytes a round ------------

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t s = 1; s < 8; ++s)
        for (std::size_t i = 0; i < 256; ++i)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}

constexpr CrcTables kCrc = MakeCrcTables();

std::uint32_t Crc32cTables(const unsigned char* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t lo = c ^ (p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
        c = kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^ kCrc[5][(lo >> 16) & 0xFF] ^ kCrc[4][lo >> 24] ^
            kCrc[3][p[4]] ^ kCrc[2][p[5]] ^ kCrc[1][p[6]] ^ kCrc[0][p[7]];
    }
    for (; n > 0; --n, ++p)
        c = (c >> 8) ^ kCrc[0][(c ^ *p) & 0xFF];
    return c ^ 0xFFFFFFFFu;
}

#if KELM_CRC_INSTRUCTION
// The register carried over n zero bytes, which is linear in the register: one table per byte of it.
struct ZeroShift {
    std::uint32_t t[4][256];

    explicit constexpr ZeroShift(std::size_t n) : t{} {
        std::uint32_t bit[32] = {};
        for (int k = 0; k < 32; ++k) {
            std::uint32_t r = 1u << k;
            for (std::size_t i = 0; i < n; ++i)
                r = (r >> 8) ^ kCrc[0][r & 0xFF];
            bit[k] = r;
        }
        for (int j = 0; j < 4; ++j)
            for (int b = 0; b < 256; ++b)
                for (int k = 0; k < 8; ++k)
                    if ((b >> k) & 1)
                        t[j][b] ^= bit[8 * j + k];
    }
    std::uint32_t operator()(std::uint32_t r) const {
        return t[0][r & 0xFF] ^ t[1][(r >> 8) & 0xFF] ^ t[2][(r >> 16) & 0xFF] ^ t[3][r >> 24];
    }
};

// Three lanes of this many bytes run side by side, since one instruction waits on the one before.
constexpr std::size_t kLane = 64;
constexpr ZeroShift kShiftLane(kLane);
constexpr ZeroShift kShiftTwoLanes(2 * kLane);

// SSE4.2 has the Castagnoli polynomial in one instruction.
[[gnu::target("sse4.2")]] std::uint32_t Crc32cInstruction(const unsigned char* p, std::size_t n) {
    const auto word = [](const unsigned char* at) {
        std::uint64_t w;
        std::memcpy(&w, at, sizeof w);
        return w;
    };
    std::uint32_t c = 0xFFFFFFFFu;
    for (; n >= 3 * kLane; n -= 3 * kLane, p += 3 * kLane) {
        std::uint64_t a = c, b = 0, d = 0;
        for (std::size_t i = 0; i < kLane; i += 8) {
            a = _mm_crc32_u64(a, word(p + i));
            b = _mm_crc32_u64(b, word(p + kLane + i));
            d = _mm_crc32_u64(d, word(p + 2 * kLane + i));
        }
        c = kShiftTwoLanes(static_cast<std::uint32_t>(a)) ^ kShiftLane(static_cast<std::uint32_t>(b)) ^
            static_cast<std::uint32_t>(d);
    }
    std::uint64_t c64 = c;
    for (; n >= 8; n -= 8, p += 8)
        c64 = _mm_crc32_u64(c64, word(p));
    c = static_cast<std::uint32_t>(c64);
    for (; n > 0; --n, ++p)
        c = _mm_crc32_u8(c, *p);
    return c ^ 0xFFFFFFFFu;
}

// Chosen once, at load: the instruction is not in every processor of the family.
const bool kCrcInstruction = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.2") != 0;
}();

std::uint32_t Crc32c(const unsigned char* p, std::size_t n) {
    return kCrcInstruction ? Crc32cInstruction(p, n) : Crc32cTables(p, n);
}
#else
std::uint32_t Crc32c(const unsigned char* p, std::size_t n) {
    return Crc32cTables(p, n);
}
#endif

// ---- writing -------------------------------------------------------------------------------------

struct Writer {
    unsigned char* p;
    void Bytes(const void* data, std::size_t n) {
        if (n > 0)
            std::memcpy(p, data, n);
        p += n;
    }
    void Le32(std::int32_t v) {
        WriteLe32(p, v);
        p += 4;
    }
    void Byte(unsigned char v) { *p++ = v; }
    void Users(std::int32_t count, const std::vector<Gc_Game_User>& list) {
        Le32(count);
        Le32(static_cast<std::int32_t>(list.size()));
        Bytes(list.data(), kUserSize * list.size());
    }
};

std::uint64_t SizeOf(const KELMServer& server) {
    const int last = server.m_LastStep.GetStepLength(nullptr, 0);
    return kHeaderSize + 8 + kUserSize * std::uint64_t{server.m_Users.size()} + START_PACKAGE_SIZE +
           MOVE_RECORD_SIZE * std::uint64_t{server.m_Game.m_Steps.size()} + kGameTail + kRulerFixed +
           kUserSize * std::uint64_t{server.m_Game.m_Ruler.m_Users.size()} + kServerFixed +
           (last > 0 ? static_cast<std::uint64_t>(last) : 0);
}

// ---- reading -------------------------------------------------------------------------------------

struct Reader {
    const unsigned char* p;
    std::size_t left;
    bool ok = true;

    const unsigned char* Take(std::size_t n) {
        if (!ok || n > left) {
            ok = false;
            return nullptr;
        }
        const unsigned char* at = p;
        p += n;
        left -= n;
        return at;
    }
    std::int32_t Le32() {
        const unsigned char* at = Take(4);
        return at ? ReadLe32(at) : 0;
    }
    unsigned char Byte() {
        const unsigned char* at = Take(1);
        return at ? *at : 0;
    }
};

struct UserList {
    std::int32_t count = 0;  // as the host gave it
    std::uint32_t size = 0;  // records in the list
    const unsigned char* records = nullptr;
};

UserList ReadUsers(Reader& in) {
    UserList users;
    users.count = in.Le32();
    users.size = static_cast<std::uint32_t>(in.Le32());
    // Divided, not multiplied: a huge count must not wrap into a small size.
    if (in.ok && users.size > in.left / kUserSize)
        in.ok = false;
    users.records = in.Take(kUserSize * users.size);
    return users;
}

// Every field of a snapshot, pointing into its bytes.
struct Fields {
    UserList users;
    const unsigned char* package = nullptr;  // the game as a status package, moves included
    std::size_t packageLength = 0;
    std::int32_t moveCount = 0;
    const char* board = nullptr;  // [10][9]
    std::int32_t winner = 0;
    unsigned char status[2] = {};
    std::int32_t rulerReserved = 0;
    std::int32_t rulerMode = 0;
    UserList rulerUsers;
    std::int32_t clock = 0, redBet = 0, blackBet = 0, stakeRate = 0, agreedTotal = 0, agreedStep = 0;
    unsigned char lastMode = 0;
    const unsigned char* lastStep = nullptr;
    std::uint32_t lastLength = 0;

    const KELMStartPackage& Game() const { return *reinterpret_cast<const KELMStartPackage*>(package); }
    const KELMStepPackage* Moves() const {
        return reinterpret_cast<const KELMStepPackage*>(package + START_PACKAGE_SIZE);
    }
};

// The body of version 1; false when its sections do not fill it exactly.
bool ReadVersion1(const unsigned char* body, std::size_t length, Fields& f) {
    Reader in{body, length};
    f.users = ReadUsers(in);
    const unsigned char* head = in.Take(START_PACKAGE_SIZE);
    if (head == nullptr)
        return false;
    f.moveCount = ReadLe32(head + offsetof(KELMStartPackage, nStepCount));
    if (f.moveCount < 0 || static_cast<std::size_t>(f.moveCount) > in.left / MOVE_RECORD_SIZE)
        return false;
    in.Take(MOVE_RECORD_SIZE * static_cast<std::size_t>(f.moveCount));
    f.package = head;
    f.packageLength = START_PACKAGE_SIZE + MOVE_RECORD_SIZE * static_cast<std::size_t>(f.moveCount);
    f.board = reinterpret_cast<const char*>(in.Take(90));
    f.winner = in.Le32();
    f.status[0] = in.Byte();
    f.status[1] = in.Byte();
    f.rulerReserved = in.Le32();
    f.rulerMode = in.Le32();
    f.rulerUsers = ReadUsers(in);
    f.clock = in.Le32();
    f.redBet = in.Le32();
    f.blackBet = in.Le32();
    f.stakeRate = in.Le32();
    f.agreedTotal = in.Le32();
    f.agreedStep = in.Le32();
    f.lastMode = in.Byte();
    f.lastLength = static_cast<std::uint32_t>(in.Le32());
    f.lastStep = in.Take(f.lastLength);
    return in.ok && in.left == 0;
}

// ---- judging -------------------------------------------------------------------------------------

constexpr bool InRange(std::int32_t v, std::uint32_t low, std::uint32_t high) {
    return static_cast<std::uint32_t>(v) >= low && static_cast<std::uint32_t>(v) <= high;
}

bool IsStakeRate(std::int32_t rate) {
    for (const KELMStakeRow& row : STAKE_ROWS)
        if (rate == row.rate)
            return true;
    return rate == TOP_STAKE_RATE;
}

bool IsZero(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

// A table whose first BeginGame never came holds what construction gave it, its users aside.
bool IsNewTable(const Fields& f) {
    const KELMStartPackage& g = f.Game();
    const unsigned char fresh[10] = {0, 0, 1, 0, 0xFF, 1, 3, 3, 3, 3};  // bytes 1..10 of a new game
    return std::memcmp(&g.bStarted, fresh, 10) == 0 && IsZero(g.nTotalTime, 16) && IsZero(g.nMap, 90) &&
           ReadLe32(g.nMaxSteps) == NO_MOVE_LIMIT && f.moveCount == 0 && IsZero(f.board, 90) &&
           f.winner == -1 && f.status[0] == 0 && f.status[1] == 0 && f.rulerReserved == 0 &&
           f.rulerMode == RULER_DEFAULT_MODE && f.rulerUsers.count == 0 && f.rulerUsers.size == 0 &&
           f.clock == 0 && f.redBet == 0 && f.blackBet == 0 && f.stakeRate == 0 &&
           f.agreedTotal == DEFAULT_TOTAL_TIME && f.agreedStep == DEFAULT_STEP_TIME && f.lastMode == 0 &&
           f.lastLength == 0;
}

TableLoadResult JudgeTimes(const Fields& f) {
    const KELMStartPackage& g = f.Game();
    std::int32_t total[2], step[2];
    for (int u = 0; u < 2; ++u) {
        total[u] = ReadLe32(g.nTotalTime[u]);
        step[u] = ReadLe32(g.nStepTime[u]);
    }
    if (g.bStarted == 1) {
        // Both start from the agreed terms; only the remaining total times are charged down.
        const bool ok = step[0] == f.agreedStep && step[1] == f.agreedStep &&
                        InRange(total[0], 0, static_cast<std::uint32_t>(f.agreedTotal)) &&
                        InRange(total[1], 0, static_cast<std::uint32_t>(f.agreedTotal));
        return ok ? TABLE_LOADED : TABLE_BAD_TIMES;
    }
    // Before play: cleared by EndGame; the last terms preloaded for the first proposer; or the
    // latest proposal, which every proposal writes into both users' entries.
    const int turn = g.nTurn, other = 1 - turn;
    const bool cleared = total[0] == 0 && total[1] == 0 && step[0] == 0 && step[1] == 0;
    const bool preloaded =
        total[turn] == f.agreedTotal && step[turn] == f.agreedStep && total[other] == 0 && step[other] == 0;
    const bool proposed = total[0] == total[1] && step[0] == step[1] &&
                          InRange(total[0], MIN_TOTAL_TIME, MAX_TOTAL_TIME) &&
                          InRange(step[0], MIN_STEP_TIME, MAX_STEP_TIME);
    return cleared || preloaded || proposed ? TABLE_LOADED : TABLE_BAD_TIMES;
}

// The step the server relays is one it accepted last: a whole step of the four kinds; in play the
// game's start package or a step of play, whose move is the latest recorded.
TableLoadResult JudgeLastStep(const Fields& f) {
    const KELMStartPackage& g = f.Game();
    if (f.lastLength == 0)
        return g.bStarted == 1 ? TABLE_BAD_LAST_STEP : TABLE_LOADED;
    const unsigned char* step = f.lastStep;
    if (detail::StepLength(step, f.lastLength) != static_cast<int>(f.lastLength) || step[0] > STEP_REQUEST)
        return TABLE_BAD_LAST_STEP;
    if (step[0] == STEP_START) {
        const auto& start = *reinterpret_cast<const KELMStartPackage*>(step + 1);
        if (ReadLe32(start.nStepCount) != 0 || !detail::IsSoundStartPackage(step + 1, f.lastLength - 1))
            return TABLE_BAD_LAST_STEP;  // the server's start packages hold no moves
        if (g.bStarted == 1 &&
            (f.moveCount != 0 || start.nBlackUser != g.nBlackUser || start.bNormal != g.bNormal ||
             start.nMode != g.nMode || std::memcmp(start.nMap, g.nMap, sizeof g.nMap) != 0 ||
             std::memcmp(start.nMaxSteps, g.nMaxSteps, 4) != 0 ||
             std::memcmp(start.nRequestLeft, g.nRequestLeft, sizeof g.nRequestLeft) != 0))
            return TABLE_BAD_LAST_STEP;
        return TABLE_LOADED;
    }
    if (g.bStarted == 1 && step[0] == STEP_SETTING)
        return TABLE_BAD_LAST_STEP;  // agreement relays the start package instead
    if (g.bStarted == 1 && step[0] == STEP_MOVE &&
        (f.moveCount == 0 ||
         std::memcmp(step + 1, f.package + START_PACKAGE_SIZE + MOVE_RECORD_SIZE * (f.moveCount - 1),
                     MOVE_RECORD_SIZE) != 0))
        return TABLE_BAD_LAST_STEP;
    return TABLE_LOADED;
}

// A game in play as the steps leave it, once every field is in its domain and the history, the
// boards and the relayed step are judged: how it ended, if it did (a move that took a general or
// reached the limit, a resignation or declared loss, an accepted draw), the winner that ending
// gives, a pending request one that could be made, and the user on move. Every move, new request
// and answer passes the turn, and only the endings keep it, so with F the user of the first move,
// the turn is F, flipped for an odd history and for a pending request, and flipped once more by an
// ending that keeps it from the user who would have answered or moved next.
TableLoadResult JudgePlay(const Fields& f, std::size_t firstTaking) {
    const KELMStartPackage& g = f.Game();
    const KELMStepPackage* moves = f.Moves();
    const auto n = static_cast<std::size_t>(f.moveCount);
    const auto limit = static_cast<std::size_t>(ReadLe32(g.nMaxSteps));  // 200 or 300 in play
    const std::size_t requestMoves = g.bNormal == 1 ? STANDARD_REQUEST_MOVES : LAYOUT_REQUEST_MOVES;
    const auto moverOf = [&g](const KELMStepPackage& move) {
        return IsBlack(move.item) ? g.nBlackUser : detail::RedUser(g.nBlackUser);
    };
    const bool pending = detail::IsUser(g.nRequester);
    const unsigned char* step = f.lastStep;  // a whole step: in play, never none
    const bool relaysMove = step[0] == STEP_MOVE;
    const bool relaysRequest = step[0] == STEP_REQUEST;

    // The game ends at the first move that takes a general and at the limit: nothing follows either.
    if (firstTaking + 1 < n || n > limit)
        return TABLE_BAD_ENDING;
    const bool endedByMove = firstTaking < n || n == limit;
    const bool resigned = g.nRequest >= REQ_RESIGN;
    const bool drawAgreed = !pending && relaysRequest && step[1] == REQ_DRAW && step[2] != 0xFF;
    if ((endedByMove && resigned) || (relaysRequest && step[1] >= REQ_RESIGN && !resigned) ||
        (resigned && g.nRequest != REQ_LOSE && n < requestMoves) || (drawAgreed && n < requestMoves))
        return TABLE_BAD_ENDING;
    const int winner = firstTaking < n ? moverOf(moves[n - 1]) : resigned ? 1 - g.nTurn : -1;
    if (f.winner != winner)
        return TABLE_BAD_ENDING;

    // A request is made with its allowance left and enough moves, which only grow while it waits; an
    // answer answers one of those.
    const auto movesFor = [requestMoves](unsigned char request) {
        return request == REQ_REGRET ? TAKE_BACK_MOVES : requestMoves;
    };
    if (pending && (n < movesFor(g.nRequest) || g.nRequestLeft[g.nRequester][g.nRequest - 1] == 0))
        return TABLE_BAD_REQUEST;

    // The relayed step is the one that ended the game; while a request waits, a move or the request
    // itself; else a move or an answer (none but the accepted take-back removes moves).
    if (endedByMove && !relaysMove)
        return TABLE_BAD_LAST_STEP;
    if (resigned && (!relaysRequest || step[1] != g.nRequest || static_cast<signed char>(step[2]) != g.nTurn))
        return TABLE_BAD_LAST_STEP;
    if (relaysRequest && !resigned &&
        (step[1] == 0 || (pending ? step[1] != g.nRequest || static_cast<signed char>(step[2]) != g.nRequester
                                  : step[2] == 0xFF && n < movesFor(step[1]))))
        return TABLE_BAD_LAST_STEP;

    if (n > 0) {
        const int first = moverOf(moves[0]);
        const bool kept = endedByMove || drawAgreed;
        if (g.nTurn != (first ^ static_cast<int>(n & 1) ^ static_cast<int>(pending) ^ static_cast<int>(kept)))
            return TABLE_BAD_TURN_ORDER;
        if (relaysMove && g.nTurn != (endedByMove ? moverOf(moves[n - 1]) : 1 - moverOf(moves[n - 1])))
            return TABLE_BAD_TURN_ORDER;
    }
    if (relaysRequest && pending && g.nTurn != 1 - g.nRequester)
        return TABLE_BAD_TURN_ORDER;
    if (step[0] == STEP_START && g.nTurn != reinterpret_cast<const KELMStartPackage*>(step + 1)->nTurn)
        return TABLE_BAD_TURN_ORDER;
    return TABLE_LOADED;
}

TableLoadResult Judge(const Fields& f) {
    const KELMStartPackage& g = f.Game();
    if (g.nTurn < -1 || g.nTurn > 1)
        return TABLE_BAD_TURN;
    if (g.nTurn == -1)
        return IsNewTable(f) ? TABLE_LOADED : TABLE_BAD_NEW_TABLE;
    if (g.bStarted > 1)
        return TABLE_BAD_PHASE;
    const bool playing = g.bStarted == 1;
    // Play knows four modes; before it the mode is the last game's, a proposal's, or the ruler's.
    if (g.nMode > MAX_MODE && (playing || g.nMode != static_cast<unsigned char>(f.rulerMode)))
        return TABLE_BAD_MODE;
    if (f.lastMode > MAX_MODE)
        return TABLE_BAD_MODE;
    if (g.nBlackUser > 1)
        return TABLE_BAD_BLACK_USER;
    if (g.bNormal > 1)
        return TABLE_BAD_LAYOUT_KIND;
    if (playing ? g.bNormal == 1 && std::memcmp(g.nMap, STANDARD_OPENING, sizeof g.nMap) != 0
                : !IsZero(g.nMap, 90))
        return TABLE_BAD_START_BOARD;
    const std::int32_t limit = ReadLe32(g.nMaxSteps);
    const std::int32_t layoutLimit = g.bNormal == 1 ? STANDARD_MOVE_LIMIT : LAYOUT_MOVE_LIMIT;
    if (limit != layoutLimit && (playing || limit != NO_MOVE_LIMIT))
        return TABLE_BAD_MOVE_LIMIT;

    const bool pendable = g.nRequest == REQ_REGRET || g.nRequest == REQ_DRAW;
    if (g.nRequester < -1 || g.nRequester > 1 || detail::IsUser(g.nRequester) != pendable ||
        (g.nRequester == -1 && g.nRequest != 0 && g.nRequest < REQ_RESIGN) || (!playing && g.nRequest != 0))
        return TABLE_BAD_REQUEST;
    for (const auto& user : g.nRequestLeft)
        for (const unsigned char left : user)
            if (left > REQUEST_ALLOWANCE || (!playing && left != REQUEST_ALLOWANCE))
                return TABLE_BAD_ALLOWANCE;
    if (!InRange(f.agreedTotal, MIN_TOTAL_TIME, MAX_TOTAL_TIME) ||
        !InRange(f.agreedStep, MIN_STEP_TIME, MAX_STEP_TIME) || !InRange(f.redBet, 0, kMaxBet) ||
        !InRange(f.blackBet, 0, kMaxBet) || !IsStakeRate(f.stakeRate))
        return TABLE_BAD_TERMS;
    if (const TableLoadResult times = JudgeTimes(f); times != TABLE_LOADED)
        return times;
    if (f.winner < -1 || f.winner > 1 || (!playing && f.winner != -1))
        return TABLE_BAD_WINNER;

    // Every field the package judgement reads is in range by now, so its refusal is the history's.
    detail::ReplayedHistory replayed;
    if (!detail::IsSoundStartPackage(f.package, f.packageLength, replayed))
        return TABLE_BAD_HISTORY;
    if (std::memcmp(replayed.board, f.board, sizeof replayed.board) != 0)
        return TABLE_BAD_BOARD;
    if (replayed.status[0] != f.status[0] || replayed.status[1] != f.status[1])
        return TABLE_BAD_CHECK_STATUS;
    if (const TableLoadResult last = JudgeLastStep(f); last != TABLE_LOADED || !playing)
        return last;
    return JudgePlay(f, replayed.firstTaking);
}

// ---- loading -------------------------------------------------------------------------------------

// A list of n elements lands in place when its storage holds them; otherwise in fresh storage,
// allocated before anything of the server changes.
template <class T> struct Landing {
    std::vector<T>* target;
    std::size_t n;
    std::vector<T> fresh;

    Landing(std::vector<T>& list, std::size_t count, std::size_t room, bool release)
        : target(&list), n(count) {
        if (list.capacity() < room || release)
            fresh.reserve(room);
    }
    // No allocation: the room is there, in one list or the other.
    void Land(const unsigned char* bytes) {
        std::vector<T>& into = fresh.capacity() > 0 ? fresh : *target;
        into.resize(n);
        if (n > 0)
            std::memcpy(into.data(), bytes, sizeof(T) * n);
        if (&into == &fresh)
            target->swap(fresh);
    }
};

void LandUsers(std::int32_t& count, Landing<Gc_Game_User>& list, const UserList& from) {
    count = from.count;
    list.Land(from.records);
}

}  // namespace

unsigned int TableSnapshotSize(const KELMServer& server) {
    const std::uint64_t size = SizeOf(server);
    return size > 0xFFFFFFFFu ? 0 : static_cast<unsigned int>(size);
}

unsigned int SaveTable(const KELMServer& server, unsigned char* buffer, unsigned int size) {
    const unsigned int length = TableSnapshotSize(server);
    if (buffer == nullptr || length == 0 || size < length)
        return 0;
    const KELMGame& game = server.m_Game;
    Writer out{buffer};
    out.Bytes(kMagic, sizeof kMagic);
    out.Le32(static_cast<std::int32_t>(kVersion));
    out.Le32(static_cast<std::int32_t>(length));
    out.Le32(0);  // the checksum, once the body is written
    out.Users(server.m_nUserCount, server.m_Users);
    detail::WriteStatusRecord(out.p, game);
    out.p += START_PACKAGE_SIZE;
    out.Bytes(game.m_Steps.data(), MOVE_RECORD_SIZE * game.m_Steps.size());
    out.Bytes(game.m_nCurMap, sizeof game.m_nCurMap);
    out.Le32(game.m_nWinner);
    out.Bytes(game.m_nJiangStatus, sizeof game.m_nJiangStatus);
    out.Le32(game.m_Ruler.m_nReserved);
    out.Le32(game.m_Ruler.m_nMode);
    out.Users(game.m_Ruler.m_nUserCount, game.m_Ruler.m_Users);
    out.Le32(server.m_nClockTime);
    out.Le32(server.m_nCurRedBet);
    out.Le32(server.m_nCurBlackBet);
    out.Le32(server.m_nStakeRate);
    out.Le32(server.m_nAgreedTotalTime);
    out.Le32(server.m_nAgreedStepTime);
    out.Byte(server.m_nLastMode);
    const int last = server.m_LastStep.GetStepLength(nullptr, 0);
    out.Le32(last > 0 ? last : 0);
    if (last > 0)
        out.Bytes(server.m_LastStep.m_pBuffer, static_cast<std::size_t>(last));
    WriteLe32(buffer + 12, static_cast<std::int32_t>(Crc32c(buffer + kHeaderSize, length - kHeaderSize)));
    return length;
}

TableLoadResult LoadTable(KELMServer& server, const unsigned char* data, unsigned int length) {
    if (data == nullptr)
        return TABLE_NO_DATA;
    if (length < kHeaderSize)
        return TABLE_SHORT;
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return TABLE_BAD_MAGIC;
    // Each version this library knows has its reader; the newest is the one SaveTable writes.
    const auto version = static_cast<std::uint32_t>(ReadLe32(data + 4));
    if (version != 1)
        return TABLE_UNKNOWN_VERSION;
    if (static_cast<std::uint32_t>(ReadLe32(data + 8)) != length)
        return TABLE_WRONG_LENGTH;
    if (static_cast<std::uint32_t>(ReadLe32(data + 12)) != Crc32c(data + kHeaderSize, length - kHeaderSize))
        return TABLE_BAD_CHECKSUM;
    Fields f;
    if (!ReadVersion1(data + kHeaderSize, length - kHeaderSize, f))
        return TABLE_MALFORMED;
    if (const TableLoadResult verdict = Judge(f); verdict != TABLE_LOADED)
        return verdict;

    // Everything that may allocate comes first; from the first write on nothing can fail.
    KELMGame& game = server.m_Game;
    const KELMStartPackage& g = f.Game();
    const std::int32_t limit = ReadLe32(g.nMaxSteps);
    const std::size_t moves = static_cast<std::size_t>(f.moveCount);
    // The history's room up to the move limit, as a loaded game gets it, so no move allocates.
    const std::size_t room = std::max(
        moves, std::min(limit > 0 ? static_cast<std::size_t>(limit) : 0, detail::kHistoryReserveMoves));
    Landing<KELMStepPackage> steps(game.m_Steps, moves, room,
                                   game.m_Steps.capacity() > std::max(room, detail::kHistoryReserveMoves));
    Landing<Gc_Game_User> users(server.m_Users, f.users.size, f.users.size, false);
    Landing<Gc_Game_User> rulerUsers(game.m_Ruler.m_Users, f.rulerUsers.size, f.rulerUsers.size, false);
    const int lastLength = static_cast<int>(f.lastLength);
    const bool lastInPlace = detail::KeepsInPlace(server.m_LastStep, lastLength);
    KELMStep last;
    if (lastLength > 0 && !lastInPlace)
        detail::Keep(last, f.lastStep, lastLength);

    LandUsers(server.m_nUserCount, users, f.users);
    detail::ReadStatusFields(game, g);
    std::memcpy(game.m_nCurMap, f.board, sizeof game.m_nCurMap);
    game.m_Ruler.m_nReserved = f.rulerReserved;
    game.m_Ruler.m_nMode = f.rulerMode;
    LandUsers(game.m_Ruler.m_nUserCount, rulerUsers, f.rulerUsers);
    game.m_nWinner = f.winner;
    std::memcpy(game.m_nJiangStatus, f.status, sizeof game.m_nJiangStatus);
    steps.Land(f.package + START_PACKAGE_SIZE);
    if (lastInPlace) {
        detail::Keep(server.m_LastStep, f.lastStep, lastLength);
    } else {
        std::swap(server.m_LastStep.m_pBuffer, last.m_pBuffer);  // the old step leaves with `last`
        std::swap(server.m_LastStep.m_pPackage, last.m_pPackage);
    }
    server.m_nClockTime = f.clock;
    server.m_nCurRedBet = f.redBet;
    server.m_nCurBlackBet = f.blackBet;
    server.m_nStakeRate = f.stakeRate;
    server.m_nAgreedTotalTime = f.agreedTotal;
    server.m_nAgreedStepTime = f.agreedStep;
    server.m_nLastMode = f.lastMode;
    return TABLE_LOADED;
}

}  // namespace KELM
