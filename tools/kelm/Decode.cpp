// kelm decode: step and status packages into named fields, and why the module refuses the bytes it
// refuses, as its exported interface (KELMStep::Create, KELMClient::RestoreGame) answers.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BoardText.h"
#include "Cli.h"
#include "Commands.h"
#include "Fen.h"
#include "Json.h"
#include "KELMLogic.h"
#include "Notation.h"
#include "Options.h"

using namespace KELM;

namespace kelm {

namespace {

// Takes packages as hex text and prints what the module makes of each, or why it refuses it.
// DecodeCommand gathers the packages from the arguments and standard input, goes through them once
// to check the hex and once to decode, and calls Decode, which settles between step and status and
// hands over to DecodeStep or StartPackage. For a refusal, WhyNoStep and WhyNoStatus give the
// reason, and WhyRefused finds a deeper cause by putting altered copies to the module. Field sends
// values either to the terminal or to g_Fields, which with g_History must be reset before each
// package.
constexpr std::string_view SYNOPSIS = "kelm decode [--step|--status] HEX... [/ HEX...]... | -";

constexpr std::string_view ABOUT =
    "Decodes step and status packages into named fields: the kind, the payload, a move in ICCS\n"
    "and Chinese notation, the board and the moves of a start or status package. For bytes the\n"
    "module refuses it says why, as KELMStep::Create and KELMClient::RestoreGame answer.\n"
    "  HEX...  the bytes of one package: 02 07 00 04 01 04, 020700040104 or 0x02,0x07,...;\n"
    "          a / between arguments starts the next package\n"
    "  -       one package per line of standard input ('#' starts a comment)\n"
    "By default a package is a step when the module takes it as one, else a status package.\n";

constexpr std::string_view EXITS =
    "exit 0 when every package decodes, 1 when the module refuses one, 2 on a usage error\n";

// Either lets the bytes decide, while Step and Status each rule the other reading out, along with
// its reason in a refusal.
enum class As { Either, Step, Status };

// Gathers the digits into one string and pairs them up at the end. A lone digit before a separator
// or a new 0x gets a leading zero, since otherwise it would pair with the first digit of the next
// byte: 0x2,0x07 becomes 0207, not 207. where opens each message and names the argument or line.
std::vector<unsigned char> ParseHex(std::string_view text, const std::string& where) {
    std::vector<unsigned char> bytes;
    std::string digits;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            if (digits.size() % 2 == 1)
                digits.insert(digits.end() - 1, '0');  // "0x7" is one byte
            ++i;
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c == ' ' || c == ',' || c == ':' || c == ';' || c == '\t' || c == '-') {
            if (digits.size() % 2 == 1 && i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1])))
                digits.insert(digits.end() - 1, '0');
        } else {
            Fail(EXIT_REFUSED, where + Quote(text.substr(i, 1)) + " is not a hex digit");
        }
    }
    if (digits.size() % 2 == 1)
        Fail(EXIT_REFUSED, where + "an odd number of hex digits");
    if (digits.empty())
        Fail(EXIT_REFUSED, where + "no bytes");
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string Hex(const unsigned char* data, std::size_t n) {
    std::string text;
    char byte[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : " %02x", data[i]);
        text += byte;
    }
    return text;
}

std::string Point(ItemPosition p) {
    // A position off the board keeps its raw numbers, since a letter and digit made from them
    // would name no point. Column 1 and row 4 give b4.
    if (!IsOnBoard(p))
        return "off the board (row " + std::to_string(p.row) + ", col " + std::to_string(p.col) + ")";
    return std::string{static_cast<char>('a' + p.col), static_cast<char>('0' + p.row)} + " (row " +
           std::to_string(p.row) + ", col " + std::to_string(p.col) + ")";
}

const char* KindName(unsigned kind) {
    switch (kind) {
    case ITEM_PAWN: return "pawn";
    case ITEM_CANNON: return "cannon";
    case ITEM_HORSE: return "horse";
    case ITEM_CHARIOT: return "chariot";
    case ITEM_ELEPHANT: return "elephant";
    case ITEM_ADVISOR: return "advisor";
    case ITEM_GENERAL: return "general";
    default: return "no piece";
    }
}

std::string PieceLine(char code) {
    char hex[8];
    // Through unsigned char, as a negative char would be widened to an int and print as more than
    // two digits.
    std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned char>(code));
    std::string text = hex;
    const unsigned kind = KindOf(code);
    if (kind >= ITEM_PAWN && kind <= ITEM_GENERAL)
        text += std::string(" ") + PieceName(code) + " (" + (IsBlack(code) ? "black " : "red ") +
                KindName(kind) + ")";
    else
        text += " (not a piece code)";
    return text;
}

// With --json, the fields of the package being decoded, and its history in ICCS.
JsonObject g_Fields;
// StartPackage adds to it with or without --json, so DecodeCommand clears it before each package;
// left alone, one package's moves would turn up in the next one's history.
std::vector<std::string> g_History;

// Prints a line with the name padded to 13 columns, or stores a JSON member whose name has
// underscores for spaces: "time a step" becomes time_a_step. Numbers are stored as text too.
void Field(const char* name, const std::string& value) {
    if (!g_Json) {
        std::printf("  %-13s %s\n", name, value.c_str());
        return;
    }
    std::string key = name;
    std::replace(key.begin(), key.end(), ' ', '_');
    g_Fields.Text(key, value);
}

void Move(const KELMStepPackage& move) {
    Field("piece", PieceLine(move.item));
    Field("from", Point(move.from));
    Field("to", Point(move.to));
    const std::string chinese = ModuleNotation(move);
    Field("move", "ICCS " + FormatIccs(move) + ", Chinese " +
                      (chinese.empty() ? "(none: the module names no such move)" : chinese));
    Field("geometry", KELMStep::IsNormalAvailable(move)
                          ? "a move this piece can make on an empty board (KELMStep::IsNormalAvailable)"
                          : "no piece of this kind moves so: KELMStep::IsNormalAvailable refuses it");
}

// The fields of a start or status package, and what a client restored from it holds.
void StartPackage(const unsigned char* p, std::size_t length, const KELMClient& client) {
    // The header is read in place with no length check, so the caller must pass at least
    // START_PACKAGE_SIZE bytes; length guards only the moves behind it.
    const auto& s = *reinterpret_cast<const KELMStartPackage*>(p);
    Field("turn", std::to_string(s.nTurn) + (s.nTurn < 0 ? " (nobody)" : " (user on move)"));
    Field("started", std::to_string(s.bStarted) + (s.bStarted ? " (in play)" : " (settings phase)"));
    Field("mode", std::to_string(s.nMode));
    Field("normal",
          std::to_string(s.bNormal) + (s.bNormal ? " (standard opening)" : " (layout from map.kelm)"));
    Field("request",
          std::to_string(s.nRequest) +
              (s.nRequest ? " pending, from user " + std::to_string(s.nRequester) : " (none pending)"));
    Field("black user", std::to_string(s.nBlackUser));
    Field("requests left", "user 0: " + std::to_string(s.nRequestLeft[0][0]) + " take-backs, " +
                               std::to_string(s.nRequestLeft[0][1]) +
                               " draw offers; user 1: " + std::to_string(s.nRequestLeft[1][0]) +
                               " take-backs, " + std::to_string(s.nRequestLeft[1][1]) + " draw offers");
    Field("total time", "user 0 " + std::to_string(ReadLe32(s.nTotalTime[0])) + " s, user 1 " +
                            std::to_string(ReadLe32(s.nTotalTime[1])) + " s");
    Field("time a step", "user 0 " + std::to_string(ReadLe32(s.nStepTime[0])) + " s, user 1 " +
                             std::to_string(ReadLe32(s.nStepTime[1])) + " s");
    Field("move limit", std::to_string(ReadLe32(s.nMaxSteps)));
    const int n = ReadLe32(s.nStepCount);
    Field("moves", std::to_string(n));
    Field("start board", Placement(s.nMap));
    Say("%s", DrawBoard(s.nMap, false).c_str());
    // The moves are read only when all n of them lie within length. n is known to be positive
    // before it becomes a size_t, where a negative count would turn into a huge one.
    if (n > 0 && length >= StartPackageSize(static_cast<std::size_t>(n))) {
        // Each move named on the board it was played from, that board moved on by the module.
        KELMBoard board;
        std::memcpy(board, s.nMap, sizeof board);
        std::string line;
        for (int i = 0; i < n; ++i) {
            KELMStepPackage move;
            // Copied out because the record's address need not be aligned for the struct. Move i
            // starts after the header and the i records before it.
            std::memcpy(&move, p + START_PACKAGE_SIZE + MOVE_RECORD_SIZE * static_cast<std::size_t>(i),
                        sizeof move);
            // A move with a point off the board is listed by its ICCS text alone and not played,
            // since its coordinates would index outside the 10 by 9 board.
            const bool onBoard = IsOnBoard(move.from) && IsOnBoard(move.to);
            g_History.push_back(FormatIccs(move));
            line += "    " + std::to_string(i + 1) + ". " + FormatIccs(move) +
                    (onBoard ? " " + WriteMove(move, board, Notation::Chinese) : "") + "\n";
            // Played after it was named, so that the next move is named on the right board, and on
            // the local copy, so that the client keeps the board it was restored with. The user
            // passed follows the piece's colour, 1 for black and 0 for red, whatever nBlackUser
            // says.
            if (onBoard)
                client.m_Game.DoNormalStep(IsBlack(move.item) ? 1 : 0, move, board);
        }
        Say("  history\n%s", line.c_str());
    }
    const std::string restored =
        (client.m_Game.m_nTurn < 0 ? "nobody" : "user " + std::to_string(client.m_Game.m_nTurn)) +
        " to move, board now " + Placement(client.m_Game.m_nCurMap);
    if (g_Json)
        Field("restored", restored);
    else
        std::printf("  restored by a fresh KELMClient: %s\n", restored.c_str());
}

using Loads = std::function<bool(const std::vector<unsigned char>&)>;

// Whether the module loads a status package (KELMClient::RestoreGame).
bool Restores(const std::vector<unsigned char>& package) {
    std::vector<unsigned char> copy(package);
    KELMClient client;
    return client.RestoreGame(copy.data(), static_cast<unsigned>(copy.size()), 0);
}

// Whether a fresh client takes the package as a start step (KELMClient::Step).
bool StartsFrom(const std::vector<unsigned char>& package) {
    // The kind byte goes back in front, because package is the step's payload only. Having the
    // same signature as Restores lets WhyRefused put its trials to either entry point.
    std::vector<unsigned char> step{static_cast<unsigned char>(STEP_START)};
    step.insert(step.end(), package.begin(), package.end());
    KELMClient client;
    return client.Step(-1, step.data(), static_cast<unsigned>(step.size())) != GSR_INVALID;
}

// Why the module refuses a start or status package that is whole for its move count. The module
// answers every question itself: a header field put to what a fresh game holds shows the field it
// refuses, else the longest history it loads shows the move, which its move judgement then names.
std::string WhyRefused(const std::vector<unsigned char>& package, const Loads& loads) {
    // Needs a package that loads refuses, with a full header, a count of 0 or more and that many
    // moves: the casts, copies and offsets below are not checked against its size.
    const auto& fields = *reinterpret_cast<const KELMStartPackage*>(package.data());
    const int count = ReadLe32(fields.nStepCount);
    // Each field as a fresh game holds it: user 0 on move and playing red, mode 0, no request
    // pending, and play begun once there are moves.
    struct Probe {
        std::string stored;  // the field as the package holds it, for the message
        std::string fixed;
        std::function<void(KELMStartPackage&)> fix;
    };
    // Each probe changes one setting and leaves the others, and the first that makes the package
    // load is the one reported, so the order decides when more than one would do.
    const std::vector<Probe> probes = {
        {"turn " + std::to_string(fields.nTurn), "0", [](KELMStartPackage& f) { f.nTurn = 0; }},
        {"black user " + std::to_string(fields.nBlackUser), "0",
         [](KELMStartPackage& f) { f.nBlackUser = 0; }},
        {"mode " + std::to_string(fields.nMode), "0", [](KELMStartPackage& f) { f.nMode = 0; }},
        {"pending request " + std::to_string(fields.nRequest) + " from user " +
             std::to_string(fields.nRequester),
         "none pending",
         [](KELMStartPackage& f) {
             // The request and its sender are one probe: clearing only one of them would leave a
             // pair that a fresh game does not hold.
             f.nRequest = 0;
             f.nRequester = -1;
         }},
        {"started flag " + std::to_string(fields.bStarted), count > 0 ? "1" : "0",
         [count](KELMStartPackage& f) { f.bStarted = count > 0 ? 1 : 0; }},
    };
    for (const Probe& probe : probes) {
        std::vector<unsigned char> fixed(package);
        probe.fix(*reinterpret_cast<KELMStartPackage*>(fixed.data()));
        // A probe that changes nothing is skipped, as the package as it stands is already known to
        // be refused.
        if (fixed != package && loads(fixed))
            return "its " + probe.stored + " is refused: with " + probe.fixed + " the module loads it";
    }
    // The history: the longest prefix the module loads, found by halving (a prefix loads whenever
    // a longer one does).
    const auto prefix = [&](int moves) {
        std::vector<unsigned char> cut(
            package.begin(),
            package.begin() + static_cast<std::ptrdiff_t>(StartPackageSize(static_cast<std::size_t>(moves))));
        // The count is rewritten to match the cut; with the old one the package would claim more
        // moves than it holds.
        WriteLe32(cut.data() + offsetof(KELMStartPackage, nStepCount), moves);
        return cut;
    };
    // With no moves left the history cannot be at fault, so a refusal here points to the fields.
    // It also settles a count of 0, leaving at least one move for the search below.
    if (!loads(prefix(0)))
        return "its fields are refused with no moves too, and no one field put right makes the module load "
               "it";
    int loaded = 0, refused = count;  // prefix(loaded) loads, prefix(refused) does not
    // With 10 moves of which the seventh is bad, middle goes 5 (loads), 7 (refused), 6 (loads),
    // and the loop ends with loaded = 6 and refused = 7. A history of 1000 moves takes about ten
    // loads.
    while (refused - loaded > 1) {
        const int middle = loaded + (refused - loaded) / 2;
        (loads(prefix(middle)) ? loaded : refused) = middle;
    }
    // A fresh client is brought to the position right before the refused move, so that its current
    // board is the one the move is judged on. RestoreGame serves for a start step as well, since
    // package holds no kind byte.
    std::vector<unsigned char> before = prefix(loaded);
    KELMClient client;
    client.RestoreGame(before.data(), static_cast<unsigned>(before.size()), 0);
    KELMStepPackage move;
    // The refused move follows the loaded ones directly, and it exists because loaded stays below
    // count.
    std::memcpy(&move, package.data() + StartPackageSize(static_cast<std::size_t>(loaded)), sizeof move);
    // Judged as a game in play with no history judges it: the package carries none of the
    // check status that the perpetual-check test needs.
    KELMGame judge;
    judge.m_bStarted = 1;
    judge.m_nBlackUser = fields.nBlackUser;
    // The mover is worked out from the piece's colour: with nBlackUser 1, a black piece is user
    // 1's and a red one user 0's.
    const int user = IsBlack(move.item) ? fields.nBlackUser : 1 - fields.nBlackUser;
    const int verdict = IsOnBoard(move.from) && IsOnBoard(move.to)
                            ? judge.CheckNormalStep(user, move, client.m_Game.m_nCurMap)
                            : MOVE_ILLEGAL;
    const std::string which = "its move " + std::to_string(loaded + 1) + " of " + std::to_string(count) +
                              ", " + FormatIccs(move) + ",";
    if (verdict != MOVE_LEGAL)
        return which + " is refused: " + VerdictName(verdict) + " on the board " +
               (loaded == 0 ? "it starts from" : "its first " + std::to_string(loaded) + " moves give");
    return which + " is a move the module takes, yet it loads no history longer than " +
           std::to_string(loaded) + " moves";
}

// Why KELMStep::Create refuses these bytes: the length the step would need, as GetStepLength
// measures it with room to spare.
std::string WhyNoStep(const std::vector<unsigned char>& bytes) {
    KELMStep step;
    // Zeros stand behind the given bytes so that the length can be measured beyond their end.
    // bytes must not be empty, as bytes[0] is read below; ParseHex sees to that by refusing text
    // with no digits.
    std::vector<unsigned char> room(bytes);
    room.resize(std::max(bytes.size(), StepSize(STEP_START)) + 5 * 1024, 0);
    int needed = step.GetStepLength(room.data(), static_cast<unsigned>(room.size()));
    if (bytes[0] == STEP_START && bytes.size() >= StepSize(STEP_START)) {
        const int n = ReadLe32(bytes.data() + START_STEP_COUNT_OFFSET);
        if (needed < 0)
            return "KELMStep::Create refuses it: a start step's move count " + std::to_string(n) +
                   " is not valid";
        needed = static_cast<int>(StepSize(STEP_START, static_cast<std::size_t>(n)));
    }
    if (needed < 0)
        return "KELMStep::Create refuses it";
    return "KELMStep::Create refuses it: a step of kind " + std::to_string(bytes[0]) + " is " +
           std::to_string(needed) + " bytes, " + std::to_string(bytes.size()) + " given";
}

std::string WhyNoStatus(const std::vector<unsigned char>& bytes) {
    // The checks go from header to count to moves, since each relies on the one before: the count
    // can be read only from a whole header, and only a count that is not negative may become a
    // size_t. What passes all three meets the needs of WhyRefused.
    if (bytes.size() < START_PACKAGE_SIZE)
        return "KELMClient::RestoreGame refuses it: a status package is at least " +
               std::to_string(START_PACKAGE_SIZE) + " bytes, " + std::to_string(bytes.size()) + " given";
    const long long n = ReadLe32(bytes.data() + offsetof(KELMStartPackage, nStepCount));
    if (n < 0)
        return "KELMClient::RestoreGame refuses it: its move count " + std::to_string(n) + " is negative";
    if (bytes.size() < StartPackageSize(static_cast<std::size_t>(n)))
        return "KELMClient::RestoreGame refuses it: " + std::to_string(n) + " moves need " +
               std::to_string(StartPackageSize(static_cast<std::size_t>(n))) + " bytes, " +
               std::to_string(bytes.size()) + " given";
    return "KELMClient::RestoreGame refuses it: " + WhyRefused(bytes, Restores);
}

void DecodeStep(const KELMStep& step, const std::vector<unsigned char>& bytes) {
    const int length = step.GetStepLength(nullptr, 0);
    const unsigned kind = step.m_pBuffer[0];
    static const char* const names[] = {"STEP_SETTING", "STEP_START", "STEP_MOVE", "STEP_REQUEST"};
    Say("step, %d byte%s: %s\n", length, length == 1 ? "" : "s",
        Hex(step.m_pBuffer, static_cast<std::size_t>(length)).c_str());
    // The names stand in the order of the kind values, and kind < 4 keeps the index inside them.
    // For 02 07 00 04 01 04 the kind is 2, shown as STEP_MOVE, and the payload is the five bytes
    // after it.
    Field("kind", std::to_string(kind) + " " + (kind < 4 ? names[kind] : "(no such kind: a 1-byte step)"));
    if (length > 1)
        Field("payload", Hex(step.m_pPackage, static_cast<std::size_t>(length - 1)));
    if (bytes.size() > static_cast<std::size_t>(length))
        Field("ignored", std::to_string(bytes.size() - static_cast<std::size_t>(length)) +
                             " bytes after the step (KELMStep::Create copies the step only)");
    const unsigned char* p = step.m_pPackage;
    switch (kind) {
    case STEP_SETTING: {
        const unsigned mode = p[0];
        Field("mode", std::to_string(mode) + (mode == MODE_DECLINE    ? " (declines: the game ends unplayed)"
                                              : mode == MODE_STANDARD ? " (standard opening)"
                                              : mode == MODE_LAYOUT_FILE ? " (a layout from map.kelm)"
                                              : mode <= MAX_MODE         ? " (the layout chosen last)"
                                                                         : " (no such mode)"));
        const auto& setting = *reinterpret_cast<const KELMSettingPackage*>(p);
        // Shown unsigned, so a field of four FF bytes reads 4294967295 s rather than -1 s.
        Field("total time", std::to_string(static_cast<std::uint32_t>(ReadLe32(setting.nTotalTime))) + " s");
        Field("time a step", std::to_string(static_cast<std::uint32_t>(ReadLe32(setting.nStepTime))) + " s");
        // Judged by a game in its settings phase with this user on move.
        KELMGame game;
        game.m_nTurn = 0;
        Field("verdict",
              game._CheckStep(0, step) == 0
                  ? "a game in its settings phase takes it (KELMGame::_CheckStep)"
                  : "a game in its settings phase refuses it (KELMGame::_CheckStep): a mode or time "
                    "out of range");
        break;
    }
    case STEP_START: {
        KELMClient client;
        const bool taken = client.Step(-1, step.m_pBuffer, static_cast<unsigned>(length)) != GSR_INVALID;
        // The fields are shown whether or not the client took the step, so that a refused package
        // can still be read; the verdict comes after them.
        StartPackage(p, static_cast<std::size_t>(length - 1), client);
        // WhyRefused gets the payload without its kind byte, and StartsFrom puts one back for each
        // trial.
        if (!taken)
            Field("verdict", "a fresh KELMClient refuses it (KELMClient::Step): " +
                                 WhyRefused(std::vector<unsigned char>(p, p + length - 1), StartsFrom));
        break;
    }
    case STEP_MOVE: {
        KELMStepPackage move;
        std::memcpy(&move, p, sizeof move);
        Move(move);
        break;
    }
    case STEP_REQUEST: {
        static const char* const requests[] = {"(no such request)", "REQ_REGRET (take back two moves)",
                                               "REQ_DRAW (draw offer)", "REQ_RESIGN (resignation)",
                                               "REQ_LOSE (declares its own loss)"};
        Field("request",
              std::to_string(p[0]) + " " + (p[0] <= 4 ? requests[p[0]] : "(taken as a resignation)"));
        // One byte serves both directions: 255 is an answer that refuses, while a user number may
        // be a request or an accepting answer, which the step alone cannot tell apart.
        Field("user byte",
              std::to_string(p[1]) + (p[1] == 255 ? ": an answer that refuses"
                                                  : ": a request from user " + std::to_string(p[1]) +
                                                        ", or an answer that accepts"));
        break;
    }
    default: break;
    }
    Field("available", step.IsAvailable() ? "yes (KELMStep::IsAvailable)"
                       : kind == STEP_REQUEST
                           ? "no (KELMStep::IsAvailable): a request is judged by the game alone"
                           : "no (KELMStep::IsAvailable): a game refuses it");
}

// One package; false when the module takes it neither way. read is what it was read as: "step",
// "status" or "refused".
bool Decode(const std::vector<unsigned char>& bytes, As as, const char*& read) {
    KELMStep step;
    const bool isStep = as != As::Status && step.Create(bytes.data(), static_cast<unsigned>(bytes.size()));
    // Bytes can start like a step by chance: an unknown kind is a step of one byte with the rest
    // left over. Only a step that uses up all the bytes therefore wins outright; otherwise the
    // status reading is tried and goes first if the module loads it.
    const bool exactStep = isStep && static_cast<std::size_t>(step.GetStepLength(nullptr, 0)) == bytes.size();
    std::vector<unsigned char> record(bytes);
    KELMClient client;
    const bool isStatus = as != As::Step && !exactStep &&
                          client.RestoreGame(record.data(), static_cast<unsigned>(record.size()), 0);
    // A step with bytes left over is still taken when the status reading fails, and DecodeStep
    // then reports the rest as ignored.
    if (isStep && (exactStep || !isStatus || as == As::Step)) {
        read = "step";
        DecodeStep(step, bytes);
        return true;
    }
    if (isStatus) {
        read = "status";
        Say("status package, %zu bytes\n", bytes.size());
        StartPackage(bytes.data(), bytes.size(), client);
        return true;
    }
    read = "refused";
    Say("refused, %zu bytes: %s\n", bytes.size(),
        Hex(bytes.data(), std::min<std::size_t>(bytes.size(), 32)).c_str());
    if (as != As::Status)
        Field("as a step", WhyNoStep(bytes));
    if (as != As::Step)
        Field("as a status", WhyNoStatus(bytes));
    return false;
}

}  // namespace

int DecodeCommand(int argc, char** argv) {
    As as = As::Either;
    const CommandTable command{
        "kelm decode",
        SYNOPSIS,
        ABOUT,
        EXITS,
        {
            {"--step",
             {},
             {},
             "read every package as a step (kind byte first)",
             [&as](std::string_view) { as = As::Step; }},
            {"--status",
             {},
             {},
             "read every package as a status package (no kind byte)",
             [&as](std::string_view) { as = As::Status; }},
            JsonOption("one JSON object per package on standard output, and nothing else there"),
            MaxInputOption(),
        },
    };
    return Run(command, argc, argv, [&](const std::vector<std::string>& operands) {
        bool open = false;  // the arguments so far are the bytes of an unfinished package
        // The packages in order: (where, hex) of the arguments, an empty where for the lines of
        // standard input, which stay one text rather than a string a line.
        std::vector<std::pair<std::string, std::string>> arguments;
        std::string input;
        bool hasInput = false;
        for (std::size_t i = 0; i < operands.size(); ++i) {
            const std::string& arg = operands[i];
            const std::string where = "argument " + std::to_string(i + 1) + ": ";
            if (arg == "-") {
                if (hasInput)
                    Fail(EXIT_USAGE, where + "standard input is read once");
                hasInput = true;
                // The empty entry keeps standard input's place among the arguments: 01 - 02
                // decodes 01, then each line, then 02. It also closes the open package, so that 02
                // starts a new one.
                arguments.emplace_back();
                open = false;
            } else if (arg == "/") {
                if (!open)
                    Fail(EXIT_USAGE, where + "'/' with no package before it");
                open = false;
            } else if (open) {
                // Joined with a space, which ParseHex treats as a separator, so digits of two
                // arguments never pair into one byte.
                arguments.back().second += " " + arg;
            } else {
                arguments.emplace_back(where, arg);
                open = true;
            }
        }
        // Read only after the arguments have been checked, so a usage error among them does not
        // wait for standard input.
        if (hasInput)
            input = ReadInput("-");
        // Both passes use this one walk, so they see the same packages in the same order. The
        // views handed to visit point into arguments and input, which must not change meanwhile.
        const auto each =
            [&](const std::function<void(std::string_view hex, const std::string& where)>& visit) {
                for (const auto& [where, hex] : arguments) {
                    if (!where.empty()) {
                        visit(hex, where);
                        continue;
                    }
                    // Lines are counted before comments and blanks are dropped, so the number
                    // matches the input. The last line need not end in a newline: end is then the
                    // size of the rest, and the min in remove_prefix stops there.
                    int line = 0;
                    for (std::string_view rest = input; !rest.empty();) {
                        const std::size_t end = std::min(rest.find('\n'), rest.size());
                        std::string_view text = rest.substr(0, end);
                        rest.remove_prefix(std::min(end + 1, rest.size()));
                        ++line;
                        text = text.substr(0, text.find('#'));
                        // A line with nothing left is no package; passed on, it would fail the run
                        // as having no bytes.
                        if (text.find_first_not_of(" \t\r") != std::string_view::npos)
                            visit(text, Where("stdin", line));
                    }
                }
            };
        // All hex is read before anything is decoded, so that a typo fails the whole run; the
        // bytes are read again to decode them, so that no more than one package is held.
        std::size_t count = 0;
        each([&](std::string_view hex, const std::string& where) {
            ParseHex(hex, where);
            ++count;
        });
        if (count == 0)
            Fail(EXIT_USAGE, "no bytes to decode");
        std::size_t refused = 0, decoded = 0;
        each([&](std::string_view hex, const std::string& where) {
            // The old value is tested, so a blank line goes between packages and not before the
            // first. The new value is the package's number from 1, as the JSON gives it.
            if (decoded++ > 0)
                Say("\n");
            const std::vector<unsigned char> bytes = ParseHex(hex, where);
            g_Fields = JsonObject();
            g_History.clear();
            const char* read = "";
            // A refusal is counted and the run goes on, so one refused package does not hide the
            // others.
            refused += Decode(bytes, as, read) ? 0 : 1;
            if (!g_Json)
                return;
            // The source is where without its closing colon and space: "argument 1: " becomes
            // "argument 1".
            JsonObject package;
            package.Unsigned("package", decoded)
                .Text("source", where.substr(0, where.size() - 2))
                .Text("as", read)
                .Unsigned("length", bytes.size())
                .Text("bytes", Hex(bytes.data(), bytes.size()))
                .Raw("fields", g_Fields.Str());
            if (!g_History.empty())
                package.Texts("history", g_History);
            package.Print();
        });
        return refused == 0 ? 0 : EXIT_REFUSED;
    });
}

}  // namespace kelm
