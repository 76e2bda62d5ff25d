// The plain functions of Bridge.h over the module's exported classes and the kelm tool's text.
#include "Bridge.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "BoardText.h"
#include "Cli.h"
#include "Fen.h"
#include "KELMLogic.h"
#include "Notation.h"
#include "Record.h"
#include "Replay.h"

#if defined(__EMSCRIPTEN__)
#include <malloc.h>
// Keeps the functions in the module and visible to JavaScript, although no C++ code in it need
// call them.
#define KELM_BRIDGE_EXPORT __attribute__((used, visibility("default")))
#else
#define KELM_BRIDGE_EXPORT
#endif

using namespace KELM;
using namespace kelm;

namespace {

// One seated table side: the object and the users it was given.
struct Server {
    // The users live beside the object and as long as it does, so the pointer given to
    // SetUserInfos in kelm_seat stays valid until the handle is freed.
    KELMServer object;
    Gc_Game_User users[2];
};
struct Client {
    KELMClient object;
    Gc_Game_User users[2];
};
using Object = std::variant<std::monostate, std::unique_ptr<Server>, std::unique_ptr<Client>>;

// The index is the handle and the variant's alternative is the kind; monostate marks a free slot.
// The objects sit behind unique_ptr, so they keep their address when the vector grows.
std::vector<Object> g_Objects(1);  // slot 0 is never used: handle 0 means none
// The single out buffer. Answer replaces its content; a refusal returns -1 without touching it, so
// the bytes of an earlier answer remain.
std::string g_Out;
// Raised in Add and lowered in kelm_free. It is kept apart from the table size, which also counts
// slot 0 and the gaps.
int g_Live = 0;

// Gives null for zero, negative and too large handles, for a freed slot and for an object of the
// other kind, since get_if matches just the alternative asked for. The callers turn that null into
// -1.
template <class T> T* Find(int handle) {
    if (handle <= 0 || static_cast<std::size_t>(handle) >= g_Objects.size())
        return nullptr;
    auto* held = std::get_if<std::unique_ptr<T>>(&g_Objects[static_cast<std::size_t>(handle)]);
    return held != nullptr ? held->get() : nullptr;
}

// The game of a server or a client.
KELMGame* GameOf(int handle) {
    // A slot holds one kind at a time, so at most one of the two lookups succeeds.
    if (Server* s = Find<Server>(handle))
        return &s->object.m_Game;
    if (Client* c = Find<Client>(handle))
        return &c->object.m_Game;
    return nullptr;
}

// Takes the lowest free slot from 1 up, and grows the table when there is none: with 1 and 3 in
// use the next handle is 2. Handles depend on the order of calls alone, which the comparison
// between builds relies on.
template <class T> int Add() {
    std::size_t slot = 1;
    while (slot < g_Objects.size() && !std::holds_alternative<std::monostate>(g_Objects[slot]))
        ++slot;
    if (slot == g_Objects.size())
        g_Objects.emplace_back();
    g_Objects[slot] = std::make_unique<T>();
    ++g_Live;
    return static_cast<int>(slot);
}

// Stores the answer and returns its length. An empty answer gives 0, which stays distinct from the
// -1 of a refusal.
int Answer(std::string bytes) {
    g_Out = std::move(bytes);
    return static_cast<int>(g_Out.size());
}

// Tests the length before the cast, as a negative one would become a huge size_t. The view borrows
// the caller's bytes and must not outlive the call.
std::string_view View(KelmBytes bytes, int length) {
    if (bytes == nullptr || length <= 0)
        return {};
    return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)};
}

// Works on the unsigned value, lowest byte first, so the result does not depend on the machine's
// byte order: 300 gives 2c 01 00 00 and -1 gives ff ff ff ff.
void PutLe32(std::string& out, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int k = 0; k < 4; ++k)
        out += static_cast<char>(u >> (8 * k) & 0xFF);
}

// Accepts exactly one record's size. The bytes are copied rather than cast, because the caller's
// pointer need not be aligned for the struct. On refusal move is left as it was, so callers must
// not read it.
bool ReadMoveRecord(KelmBytes bytes, int length, KELMStepPackage& move) {
    if (bytes == nullptr || length != static_cast<int>(sizeof move))
        return false;
    std::memcpy(&move, bytes, sizeof move);
    return true;
}

// The board comes in by reference, so sizeof covers the whole array and not a pointer. The
// contents are not checked, just the length.
bool ReadBoard(KelmBytes bytes, int length, KELMBoard& board) {
    if (bytes == nullptr || length != BOARD_POINTS)
        return false;
    std::memcpy(board, bytes, sizeof board);
    return true;
}

// Game view, 221 bytes and 5 a move: turn (signed), started, mode, normal, request, requester
// (signed), black user, the four requests left ([user][kind - 1]); then 32-bit little-endian the
// winner (-1 none) and the move limit; each user's check status (GetJiangStatus after that user's
// latest move); the thinking time and the time per step of user 0 and user 1 (32-bit each); the
// current board and the start board (90 bytes each); the move count (32-bit) and the moves.
std::string GameView(const KELMGame& g) {
    // The fixed part adds up as 7 single bytes, 4 requests, 8 for winner and limit, 2 check
    // states, 16 for the times, 180 for the boards and 4 for the count: 221. The count therefore
    // starts at offset 217 and the moves at 221, so three moves make 236 bytes. Readers go by
    // offset, so a field added or moved here shifts what follows it.
    std::string out;
    out += static_cast<char>(g.m_nTurn);
    out += static_cast<char>(g.m_bStarted);
    out += static_cast<char>(g.m_nMode);
    out += static_cast<char>(g.m_bNormal);
    out += static_cast<char>(g.m_nRequest);
    out += static_cast<char>(g.m_nRequester);
    out += static_cast<char>(g.m_nBlackUser);
    out.append(reinterpret_cast<const char*>(g.m_nRequestLeft), sizeof g.m_nRequestLeft);
    PutLe32(out, g.m_nWinner);
    PutLe32(out, g.m_nMaxSteps);
    out.append(reinterpret_cast<const char*>(g.m_nJiangStatus), sizeof g.m_nJiangStatus);
    for (int user = 0; user < 2; ++user) {
        PutLe32(out, g.m_nTotalTime[user]);
        PutLe32(out, g.m_nStepTime[user]);
    }
    out.append(&g.m_nCurMap[0][0], BOARD_POINTS);
    out.append(&g.m_nStartMap[0][0], BOARD_POINTS);
    PutLe32(out, static_cast<std::int32_t>(g.m_Steps.size()));
    // The records are copied as they lie in memory, which needs MOVE_RECORD_SIZE to equal the size
    // of one element of m_Steps.
    if (!g.m_Steps.empty())
        out.append(reinterpret_cast<const char*>(g.m_Steps.data()), MOVE_RECORD_SIZE * g.m_Steps.size());
    return out;
}

// The clock every server reads while the bridge holds it still.
std::time_t g_Seconds = 0;
// Has the signature of std::time, so it can stand in for it. A plain function pointer carries no
// state, which is why the time is a global.
std::time_t StillClock(std::time_t* out) {
    if (out != nullptr)
        *out = g_Seconds;
    return g_Seconds;
}

// Splits at the first newline: "Ann\nBob" gives two names, "Ann" alone gives an empty second one.
// The npos test is needed because npos + 1 wraps to 0 and would repeat the whole text as the
// second name.
void Seat(Gc_Game_User (&users)[2], std::string_view names, int basis0, int basis1) {
    const std::size_t cut = names.find('\n');
    const std::string_view name[2] = {
        names.substr(0, cut), cut == std::string_view::npos ? std::string_view{} : names.substr(cut + 1)};
    for (int k = 0; k < 2; ++k) {
        // Clears what an earlier seating left, then copies at most the buffer's size less one, so
        // the zero after the name survives even when a long name is cut.
        users[k] = Gc_Game_User{};
        const std::size_t n = std::min(name[k].size(), sizeof users[k].szName - 1);
        std::memcpy(users[k].szName, name[k].data(), n);
        // Fixed ids, 1001 and 1002, the same for servers and clients, so that both sides of a
        // table agree on who the users are.
        users[k].nUserId = 1001 + k;
        users[k].nStakeBasis = k == 0 ? basis0 : basis1;
    }
}

std::string Hex(const void* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Writes a quoted JSON string. Quotes and backslashes get a backslash, control characters a
// four-digit escape: a newline (0x0a) ends in 000a. Other bytes pass unchanged, so UTF-8 input
// stays UTF-8.
void Json(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass for
        // control characters without this cast.
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            out += "\\u00";
            out += "0123456789abcdef"[b >> 4];
            out += "0123456789abcdef"[b & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

const char* EndingName(kelm::Ending ending) {
    switch (ending) {
    case kelm::Ending::RedWins: return "red";
    case kelm::Ending::BlackWins: return "black";
    case kelm::Ending::Draw: return "draw";
    default: return "none";
    }
}

// One game of a record, replayed by the tool's own reader, as a JSON object.
std::string GameJson(const kelm::GameRecord& record, int number) {
    // Title, tags and ending are written before the replay is tried, so a game that cannot be
    // replayed still reports them.
    std::string out = "{\"title\":";
    Json(out, record.title);
    out += ",\"tags\":[";
    for (std::size_t i = 0; i < record.tags.size(); ++i) {
        out += i == 0 ? "[" : ",[";
        Json(out, record.tags[i].first);
        out += ',';
        Json(out, record.tags[i].second);
        out += ']';
    }
    out += "],\"ending\":\"";
    out += EndingName(record.ending);
    out += record.declaredLoss ? "\",\"declaredLoss\":true" : "\",\"declaredLoss\":false";
    try {
        const kelm::Replayed replayed = kelm::ReplayRecord(record, number, "record");
        // Check marks as kelm play gives them: the mover's pieces on the general after the move.
        KELMGame judge;
        // Black is set as user 1 so that the mover's number below, 1 for a black piece and 0 for a
        // red one, is also the user number GetJiangStatus is asked about.
        judge.m_bStarted = 1;
        judge.m_nBlackUser = 1;
        out += ",\"blackFirst\":";
        out += replayed.blackFirst ? "true" : "false";
        out += ",\"fens\":[";
        FenPosition pos;
        std::memcpy(pos.board, replayed.start, sizeof pos.board);
        // Runs one past the last move, as n moves have n + 1 positions: index 0 is the start and
        // index i the board after move i.
        for (std::size_t i = 0; i <= replayed.moves.size(); ++i) {
            if (i > 0)
                kelm::PlayOn(pos.board, replayed.moves[i - 1]);
            // The side to move flips with each move. With red first, i = 0 gives false != false,
            // red, and i = 1 gives false != true, black; with blackFirst both are reversed.
            pos.blackToMove = replayed.blackFirst != (i % 2 == 1);
            if (i > 0)
                out += ',';
            Json(out, FormatFen(pos));
        }
        out += "],\"moves\":[";
        // A second pass from the start board. Both boards are needed for each move: the notation
        // is written from the position before it, the check is judged on the position after it.
        KELMBoard before, after;
        std::memcpy(after, replayed.start, sizeof after);
        for (std::size_t i = 0; i < replayed.moves.size(); ++i) {
            const KELMStepPackage& move = replayed.moves[i];
            std::memcpy(before, after, sizeof before);
            kelm::PlayOn(after, move);
            // The mover is read from the piece and not from the move's index, so it holds
            // whichever side began.
            const int mover = IsBlack(move.item) ? 1 : 0;
            const bool check = judge.GetJiangStatus(mover, after) == JIANG_CHECK;
            out += i == 0 ? "{\"move\":\"" : ",{\"move\":\"";
            // The raw move record in hex, two digits a byte, so a caller can turn it back into the
            // bytes that kelm_notation and kelm_move_text take.
            out += Hex(&move, sizeof move);
            out += "\",\"iccs\":";
            Json(out, FormatIccs(move));
            out += ",\"text\":";
            // The check mark goes on the Chinese text alone; the ICCS field stays a bare move.
            Json(out, kelm::WriteMove(move, before, kelm::Notation::Chinese) + (check ? "+" : ""));
            out += '}';
        }
        out += "]}";
    } catch (const kelm::Failure& failure) {
        // ReplayRecord runs before the try block adds any text, so when it throws, "error" follows
        // "declaredLoss" directly and takes the place of "blackFirst", "fens" and "moves".
        out += ",\"error\":";
        Json(out, failure.message);
        out += '}';
    }
    return out;
}

}  // namespace

extern "C" {

// Ask for the pointer again after each answering call: a new string in g_Out may lie at another
// address.
KELM_BRIDGE_EXPORT const unsigned char* kelm_out() {
    return reinterpret_cast<const unsigned char*>(g_Out.data());
}

KELM_BRIDGE_EXPORT int kelm_signatures() {
    std::string text;
// The macro arguments are string literals that join up, so free gives "free i h". A function
// without arguments keeps the space after its return letter, as in "version t ".
#define KELM_SIGNATURE(name, returns, arguments) text += #name " " returns " " arguments "\n";
    KELM_BRIDGE_FUNCTIONS(KELM_SIGNATURE)
#undef KELM_SIGNATURE
    return Answer(std::move(text));
}

KELM_BRIDGE_EXPORT int kelm_version() {
    return Answer(std::to_string(KELMLOGIC_VERSION_MAJOR) + "." + std::to_string(KELMLOGIC_VERSION_MINOR) +
                  "." + std::to_string(KELMLOGIC_VERSION_PATCH));
}

KELM_BRIDGE_EXPORT void kelm_set_clock(int seconds) {
    // A negative value is stored too, but is not read, because SetClock is then given null instead
    // of StillClock. SetClock belongs to the class, so the change reaches existing servers as well
    // as later ones.
    g_Seconds = seconds;
    KELMServer::SetClock(seconds < 0 ? nullptr : &StillClock);
}

KELM_BRIDGE_EXPORT int kelm_live_objects() {
    return g_Live;
}

KELM_BRIDGE_EXPORT int kelm_heap_used() {
#if defined(__EMSCRIPTEN__)
    return static_cast<int>(mallinfo().uordblks);
#else
    return 0;  // a native build has many heaps of its own; only the module's is counted
#endif
}

KELM_BRIDGE_EXPORT int kelm_server_new() {
    return Add<Server>();
}

KELM_BRIDGE_EXPORT int kelm_client_new() {
    return Add<Client>();
}

// GameOf serves as the test for a live handle of either kind, so freeing twice gives -1 and leaves
// the count alone, unless the number has been given out again in between: a freed handle goes to a
// later object.
KELM_BRIDGE_EXPORT int kelm_free(int handle) {
    if (GameOf(handle) == nullptr)
        return -1;
    // Assigning monostate destroys the unique_ptr and with it the object. Pointers from Find or
    // GameOf for this handle are dead from here on.
    g_Objects[static_cast<std::size_t>(handle)] = std::monostate{};
    // Drops free slots at the end but keeps slot 0. With 1, 2 and 3 live, freeing 2 leaves a gap;
    // freeing 3 then removes both slots. Slots in the middle must stay, or later handles would
    // shift.
    while (g_Objects.size() > 1 && std::holds_alternative<std::monostate>(g_Objects.back()))
        g_Objects.pop_back();
    --g_Live;
    return 0;
}

KELM_BRIDGE_EXPORT int kelm_seat(int handle, KelmBytes names, int namesLength, int basis0, int basis1) {
    if (Server* s = Find<Server>(handle)) {
        // Fills the array stored with the object, not a local one, before passing it on.
        Seat(s->users, View(names, namesLength), basis0, basis1);
        return s->object.SetUserInfos(2, s->users) ? 1 : 0;
    }
    if (Client* c = Find<Client>(handle)) {
        Seat(c->users, View(names, namesLength), basis0, basis1);
        return c->object.SetUserInfos(2, c->users) ? 1 : 0;
    }
    return -1;
}

KELM_BRIDGE_EXPORT int kelm_begin(int handle, int mode) {
    // Just the mode is set here; the rest of the ruler is as its constructor leaves it.
    KELMRuler ruler;
    ruler.m_nMode = mode;
    if (Server* s = Find<Server>(handle))
        return s->object.BeginGame(ruler, 0) ? 1 : 0;
    if (Client* c = Find<Client>(handle))
        return c->object.BeginGame(ruler) ? 1 : 0;
    return -1;
}

KELM_BRIDGE_EXPORT int kelm_step(int handle, int user, KelmBytes bytes, int length) {
    // A null pointer or negative length becomes size 0. Cast directly, -1 would claim 4294967295
    // bytes.
    const unsigned size = length < 0 || bytes == nullptr ? 0u : static_cast<unsigned>(length);
    if (Server* s = Find<Server>(handle))
        return s->object.Step(user, bytes, size);
    if (Client* c = Find<Client>(handle))
        return c->object.Step(user, bytes, size);
    return -1;
}

KELM_BRIDGE_EXPORT int kelm_end(int handle) {
    if (Server* s = Find<Server>(handle))
        s->object.EndGame();
    else if (Client* c = Find<Client>(handle))
        c->object.EndGame();
    else
        return -1;
    return 0;
}

KELM_BRIDGE_EXPORT int kelm_view(int handle) {
    const KELMGame* game = GameOf(handle);
    return game == nullptr ? -1 : Answer(GameView(*game));
}

KELM_BRIDGE_EXPORT int kelm_verdict(int handle, int user, KelmBytes bytes, int length) {
    const KELMGame* game = GameOf(handle);
    if (game == nullptr)
        return -1;
    KELMStep step;
    // The tests run in this order: there must be bytes, the step's own length must equal the
    // length given, so neither a cut step nor trailing bytes pass, and only then is the step
    // built. Failing gives -2, apart from the -1 of a bad handle.
    if (bytes == nullptr || length <= 0 ||
        step.GetStepLength(bytes, static_cast<unsigned>(length)) != length ||
        !step.Create(bytes, static_cast<unsigned>(length)))
        return -2;
    return game->_CheckStep(user, step);
}

KELM_BRIDGE_EXPORT int kelm_targets(int handle, int user, int point) {
    const KELMGame* game = GameOf(handle);
    if (game == nullptr)
        return -1;
    std::string out;
    // A point off the board, an empty one or the other side's piece gives an empty answer, length
    // 0; -1 is kept for a bad handle.
    if (point < 0 || point >= BOARD_POINTS)
        return Answer(out);
    // Splits the point into row and column: 40 is row 4, column 4.
    const char code = game->m_nCurMap[point / BOARD_COLS][point % BOARD_COLS];
    // True when piece and user are of different sides: a black piece asked about by the user who
    // is not black gives true != false.
    if (code == 0 || IsBlack(code) != (user == game->m_nBlackUser))
        return Answer(out);
    // The module's own list of the user's moves, those of this piece kept.
    const int count = game->GetLegalSteps(user, game->m_nCurMap, nullptr, 0, false);
    std::vector<KELMStepPackage> moves(static_cast<std::size_t>(std::max(count, 0)));
    // The first call, with no buffer, counts the moves; this one fills a vector of that size. Both
    // need the same user, board and last flag, or the count would not fit the list.
    game->GetLegalSteps(user, game->m_nCurMap, moves.data(), count, false);
    for (const KELMStepPackage& move : moves)
        if (move.from.row * BOARD_COLS + move.from.col == point)
            out += static_cast<char>(move.to.row * BOARD_COLS + move.to.col);
    return Answer(out);
}

KELM_BRIDGE_EXPORT int kelm_on_step(int handle, int user) {
    if (Server* s = Find<Server>(handle))
        return s->object.IsUserOnStep(user) ? 1 : 0;
    if (Client* c = Find<Client>(handle))
        return c->object.IsUserOnStep(user) ? 1 : 0;
    return -1;
}

KELM_BRIDGE_EXPORT int kelm_last_step(int handle) {
    Server* s = Find<Server>(handle);
    if (s == nullptr)
        return -1;
    // Asks for the length with no buffer, then fills one of that size and checks that the same
    // length comes back.
    const int length = s->object.GetLastStep(0, nullptr, 0, 0, 0);
    // Nothing to relay is an ordinary answer of length 0, not a refusal.
    if (length <= 0)
        return Answer({});
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (s->object.GetLastStep(0, reinterpret_cast<unsigned char*>(bytes.data()), length, 0, 0) != length)
        return -1;
    return Answer(std::move(bytes));
}

KELM_BRIDGE_EXPORT int kelm_status(int handle, int user, int flag) {
    Server* s = Find<Server>(handle);
    if (s == nullptr)
        return -1;
    const int length = s->object.GetGameStatus(user, nullptr, 0, flag != 0, 0, 0);
    // Unlike kelm_last_step, a length of 0 here is a refusal.
    if (length <= 0)
        return -1;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (s->object.GetGameStatus(user, reinterpret_cast<unsigned char*>(bytes.data()),
                                static_cast<unsigned>(length), flag != 0, 0, 0) != length)
        return -1;
    return Answer(std::move(bytes));
}

// Terms, 32-bit little-endian each: the clock time charged from, red's bet, black's bet, the
// stake rate, the agreed total time and time per step, the last start mode.
KELM_BRIDGE_EXPORT int kelm_terms(int handle) {
    Server* s = Find<Server>(handle);
    if (s == nullptr)
        return -1;
    const KELMServer& o = s->object;
    std::string out;
    // The braced list needs one element type, so the last mode is converted explicitly. Seven
    // values make 28 bytes, and their order is what a reader goes by.
    for (const std::int32_t value : {o.m_nClockTime, o.m_nCurRedBet, o.m_nCurBlackBet, o.m_nStakeRate,
                                     o.m_nAgreedTotalTime, o.m_nAgreedStepTime, std::int32_t{o.m_nLastMode}})
        PutLe32(out, value);
    return Answer(std::move(out));
}

KELM_BRIDGE_EXPORT int kelm_settle(int handle) {
    Server* s = Find<Server>(handle);
    if (s == nullptr)
        return -1;
    // Starts zeroed, so fields the settlement does not set read as zero. The answer is the two
    // records as they lie in memory, 2 * 816 = 1632 bytes.
    Gc_Game_Score scores[2]{};
    if (!s->object.SettleGame(scores, 2))
        return -1;
    return Answer(std::string(reinterpret_cast<const char*>(scores), sizeof scores));
}

KELM_BRIDGE_EXPORT int kelm_settle_escape(int handle, int user) {
    Server* s = Find<Server>(handle);
    if (s == nullptr)
        return -1;
    Gc_Game_Score scores[2]{};
    // SettleEscape signals refusal by a negative number, where SettleGame returns false.
    if (s->object.SettleEscape(scores, 2, user) < 0)
        return -1;
    return Answer(std::string(reinterpret_cast<const char*>(scores), sizeof scores));
}

KELM_BRIDGE_EXPORT int kelm_restore(int handle, KelmBytes bytes, int length) {
    Client* c = Find<Client>(handle);
    if (c == nullptr)
        return -1;
    // RestoreGame takes a writable buffer: hand it a copy of the caller's bytes.
    std::vector<unsigned char> copy(bytes != nullptr && length > 0 ? bytes : nullptr,
                                    bytes != nullptr && length > 0 ? bytes + length : nullptr);
    // With no input the copy is empty, and RestoreGame gets size 0 and a pointer that may be null.
    return c->object.RestoreGame(copy.data(), static_cast<unsigned>(copy.size()), 0) ? 1 : 0;
}

KELM_BRIDGE_EXPORT int kelm_notation(KelmBytes move, int length) {
    KELMStepPackage m;
    if (!ReadMoveRecord(move, length, m))
        return -1;
    return Answer(kelm::ModuleNotation(m));
}

KELM_BRIDGE_EXPORT int kelm_move_text(KelmBytes move, int moveLength, KelmBytes board, int boardLength,
                                      int notation) {
    KELMStepPackage m;
    KELMBoard b;
    // Both records are checked before use, and a notation outside 0 to 2 is refused rather than
    // falling through to WXF in the choice below.
    if (!ReadMoveRecord(move, moveLength, m) || !ReadBoard(board, boardLength, b) || notation < 0 ||
        notation > 2)
        return -1;
    const kelm::Notation which = notation == 0   ? kelm::Notation::Chinese
                                 : notation == 1 ? kelm::Notation::Iccs
                                                 : kelm::Notation::Wxf;
    return Answer(kelm::WriteMove(m, b, which));
}

KELM_BRIDGE_EXPORT int kelm_fen(KelmBytes board, int length, int blackToMove) {
    FenPosition pos;
    if (!ReadBoard(board, length, pos.board))
        return -1;
    pos.blackToMove = blackToMove != 0;
    return Answer(FormatFen(pos));
}

KELM_BRIDGE_EXPORT int kelm_parse_fen(KelmBytes text, int length) {
    const std::string fen(View(text, length));
    FenPosition pos;
    // Text holding just the board part gets a second try with " w" added, so the side to move may
    // be left out.
    if (!ParseFen(fen, pos) && !ParseFen(fen + " w", pos))
        return -1;
    // The 90 board bytes and then the side byte, 91 in all.
    std::string out(&pos.board[0][0], BOARD_POINTS);
    out += static_cast<char>(pos.blackToMove ? 1 : 0);
    return Answer(std::move(out));
}

KELM_BRIDGE_EXPORT int kelm_board_svg(KelmBytes board, int boardLength, KelmBytes move, int moveLength) {
    KELMBoard b;
    KELMStepPackage m;
    if (!ReadBoard(board, boardLength, b))
        return -1;
    // The move is optional: length 0 draws the board without a mark. Another wrong length is
    // refused, so a damaged move is not quietly left out, and m, unset in both cases, is not
    // passed on.
    const bool last = ReadMoveRecord(move, moveLength, m);
    if (!last && moveLength != 0)
        return -1;
    return Answer(kelm::BoardSvg(b, last ? &m : nullptr));
}

KELM_BRIDGE_EXPORT int kelm_read_record(KelmBytes text, int length) {
    std::string out;
    // A Failure from parsing answers for the whole text, while one from replaying a game is caught
    // inside GameJson, so one bad game does not hide the others. Either way the caller gets JSON
    // and not -1.
    try {
        const std::vector<kelm::GameRecord> games =
            kelm::ParseRecordBytes(std::string(View(text, length)), kelm::Encoding::Auto, "record").games;
        out = "{\"games\":[";
        for (std::size_t i = 0; i < games.size(); ++i) {
            if (i > 0)
                out += ',';
            out += GameJson(games[i], static_cast<int>(i + 1));
        }
        out += "]}";
    } catch (const kelm::Failure& failure) {
        // Assigns instead of appending, which discards a half-built list of games.
        out = "{\"error\":";
        Json(out, failure.message);
        out += '}';
    }
    return Answer(std::move(out));
}

KELM_BRIDGE_EXPORT int kelm_layout(KelmBytes bytes, int length) {
    // No bytes means remove. A file that is not there counts as removed, so asking twice gives 0
    // both times.
    if (bytes == nullptr || length <= 0)
        return std::remove(LAYOUT_FILE_NAME) == 0 || errno == ENOENT ? 0 : -1;
    // Binary mode keeps the bytes exactly as given, and "w" empties an earlier layout first.
    std::FILE* file = std::fopen(LAYOUT_FILE_NAME, "wb");
    if (file == nullptr)
        return -1;
    const bool written =
        std::fwrite(bytes, 1, static_cast<std::size_t>(length), file) == static_cast<std::size_t>(length);
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may reach the disk, or fail to, at that moment.
    return std::fclose(file) == 0 && written ? 0 : -1;
}

}  // extern "C"
