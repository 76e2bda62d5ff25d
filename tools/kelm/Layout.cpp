// kelm layout: author and audit the layout file map.kelm. build turns a text of records into the
// file; show lists what a file holds and asks the module itself which layout each record gives.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "BoardText.h"
#include "Cli.h"
#include "Commands.h"
#include "Fen.h"
#include "Json.h"
#include "KELMLogic.h"
#include "Options.h"

using namespace KELM;

namespace kelm {

namespace {

constexpr std::string_view SYNOPSIS = "kelm layout build TEXT [-o map.kelm] | kelm layout show map.kelm";
constexpr std::string_view BUILD_SYNOPSIS = "kelm layout build TEXT|- [-o OUT]";
constexpr std::string_view SHOW_SYNOPSIS = "kelm layout show FILE|-";

constexpr std::string_view BUILD_ABOUT =
    "Reads TEXT (- for standard input) and writes the layout file (default map.kelm, - for\n"
    "standard output). One record per line: the first mover, red's bet, black's bet and the board\n"
    "as the placement of a Xiangqi FEN; or a block: the first three on a line and the ten ranks on\n"
    "the ten lines after it. '#' starts a comment.\n"
    "  # first  red-bet  black-bet  board\n"
    "  red      5        5          rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR\n"
    "  black    10       2          rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/9/1C5C1/9/RN2K2NR\n"
    "Checked: first mover red or black, bets 0..65535, ten ranks of nine points, known letters,\n"
    "one general a side. An error names its line. A board no game could reach is built with a\n"
    "warning naming its line and record: a general outside its palace, the generals facing, more\n"
    "pieces of a kind than a set holds, a pawn behind its start rank.\n";

constexpr std::string_view SHOW_ABOUT =
    "Lists every record of a layout file (- for standard input), first mover, bets and board, and\n"
    "what the module makes of it: each record is loaded alone through KELMIniter::CreateNew(1),\n"
    "with the warnings of build for boards no game could reach. The file must be a regular file.\n";

constexpr std::string_view ABOUT =
    "build  writes a layout file from a text of records (kelm layout build --help)\n"
    "show   lists what the module makes of every record of one (kelm layout show --help)\n";

constexpr std::string_view EXITS =
    "exit 0 on success, 1 on a malformed text or file (for show: or a record with a warning),\n"
    "2 on a usage error\n";

struct Record {
    int line = 0;
    bool blackFirst = false;
    // Bet holds both to 0..65535, so the casts to 16 bits in Encode lose nothing.
    unsigned redBet = 0, blackBet = 0;
    KELMBoard board{};
};

std::vector<std::string> Fields(const std::string& line) {
    // Without a '#' find gives npos and substr keeps the whole line. The stream splits at any
    // whitespace, so the carriage return of a CRLF line falls away, and a line holding just a
    // comment yields no fields.
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> fields;
    for (std::string field; in >> field;)
        fields.push_back(field);
    return fields;
}

unsigned Bet(const std::string& text, const std::string& where) {
    unsigned long value = 0;
    std::size_t used = 0;
    try {
        value = std::stoul(text, &used);
    } catch (const std::exception&) {
        // A failed conversion leaves used at 0, which differs from the size of any text but an
        // empty one; hence the separate test for empty below.
        used = 0;
    }
    // stoul stops at the first character it can't use: "12x" gives used 2 against a size of 3. It
    // also accepts a minus sign and wraps the value, so with a 64-bit unsigned long
    // "-18446744073709551615" would come out as 1 and pass the range test; the '-' is refused for
    // that reason.
    if (used != text.size() || text.empty() || text[0] == '-' || value > 65535)
        Fail(EXIT_REFUSED, where + Quote(text) + ": a bet is a whole number from 0 to 65535");
    return static_cast<unsigned>(value);
}

// One general a side, as a game needs: the module itself takes any board as stored.
std::string GeneralsError(const KELMBoard& board) {
    // An empty result means that the board is in order. Red is judged first, so when both counts
    // are wrong the message speaks of red alone.
    int red = 0, black = 0;
    for (int p = 0; p < BOARD_POINTS; ++p) {
        const char code = board[p / BOARD_COLS][p % BOARD_COLS];
        if (KindOf(code) == ITEM_GENERAL)
            ++(IsBlack(code) ? black : red);
    }
    if (red != 1)
        return std::to_string(red) + " red generals, not one";
    if (black != 1)
        return std::to_string(black) + " black generals, not one";
    return {};
}

// What no game could reach, though the module starts a game from it as stored: a general outside
// its palace, the generals facing, more pieces of a kind than a set holds, a pawn behind its start
// rank. Points are named in ICCS ("e3").
std::vector<std::string> BoardWarnings(const KELMBoard& board) {
    // Both tables are indexed by piece kind, with slot 0 unused, and must keep the order of the
    // ITEM_ kinds, as LETTERS in Fen.cpp does.
    static constexpr int SET[8] = {0, 5, 2, 2, 2, 2, 2, 1};
    static constexpr const char* NAMES[8] = {"",        "pawn",     "cannon",  "horse",
                                             "chariot", "elephant", "advisor", "general"};
    std::vector<std::string> warnings;
    int counts[2][8] = {};
    // Index 0 is red and 1 is black, as in counts. With several generals on a side the last one
    // found stays here, which is why the facing test below asks for a count of exactly 1 on each
    // side.
    int generalRow[2] = {-1, -1}, generalCol[2] = {-1, -1};
    for (int p = 0; p < BOARD_POINTS; ++p) {
        const int row = p / BOARD_COLS, col = p % BOARD_COLS;
        const char code = board[row][col];
        const unsigned kind = KindOf(code);
        // Must precede the counting, because kind indexes both counts and NAMES. Audit reports
        // bytes that are no piece code by itself.
        if (code == 0 || kind < ITEM_PAWN || kind > ITEM_GENERAL)
            continue;
        const int side = IsBlack(code) ? 1 : 0;
        ++counts[side][kind];
        const std::string piece = std::string(side ? "the black " : "the red ") + NAMES[kind] + " at " +
                                  static_cast<char>('a' + col) + static_cast<char>('0' + row);
        if (kind == ITEM_GENERAL) {
            generalRow[side] = row;
            generalCol[side] = col;
            // One test serves both sides, provided OwnRow counts from the piece's own back rank:
            // row 2 for red and row 7 for black are then both the palace's last row. Columns 3 to
            // 5 are the files d to f.
            if (OwnRow(code, row) > 2 || col < 3 || col > 5)
                warnings.push_back(piece + " stands outside its palace");
        } else if (kind == ITEM_PAWN && OwnRow(code, row) < 3) {
            // Pawns start on their own row 3 and do not move backwards, so no game brings one to a
            // lower row.
            warnings.push_back(piece + " stands behind its side's start rank");
        }
    }
    for (int side = 0; side < 2; ++side) {
        // The general is left out, since GeneralsError judges its count. Fewer pieces than a set
        // holds are normal after captures and draw no warning.
        for (unsigned kind = ITEM_PAWN; kind < ITEM_GENERAL; ++kind) {
            if (counts[side][kind] > SET[kind])
                warnings.push_back(std::to_string(counts[side][kind]) + (side ? " black " : " red ") +
                                   NAMES[kind] + "s, where a set holds " + std::to_string(SET[kind]));
        }
    }
    if (counts[0][ITEM_GENERAL] == 1 && counts[1][ITEM_GENERAL] == 1 && generalCol[0] == generalCol[1]) {
        const int col = generalCol[0];
        bool open = true;
        // Looks at the rows strictly between the two: for generals on e0 and e9 these are rows 1
        // to 8. min and max are needed because the board may hold them either way up. Any nonzero
        // byte counts as standing between.
        for (int row = std::min(generalRow[0], generalRow[1]) + 1;
             row < std::max(generalRow[0], generalRow[1]); ++row)
            open = open && board[row][col] == 0;
        if (open)
            warnings.push_back(std::string("the generals face each other on the ") +
                               static_cast<char>('a' + col) + " file, nothing between them");
    }
    return warnings;
}

// Takes one line for a record of four or five fields and eleven for a block. The first error ends
// the run through Fail, so a returned list holds records that passed every check. The code after
// each Fail counts on it not returning.
std::vector<Record> ReadText(const std::string& text, const std::string& file) {
    std::vector<Record> records;
    // Lines are taken as the records need them, those with no fields skipped: a long text must
    // not become a string a line first.
    std::string_view rest = text;
    // Counts skipped lines too, so that the numbers in messages match the file.
    int number = 0;
    // The record loop and the rank loop share this reader and its place in the text, so the ten
    // ranks of a block are not read again as records, and blank or comment lines may stand between
    // them. It answers false once the text is used up.
    const auto next = [&](int& line, std::string& content) {
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            content.assign(rest.substr(0, end));
            // The last line may lack its newline; end + 1 would then go one past the end, which
            // remove_prefix does not allow.
            rest.remove_prefix(std::min(end + 1, rest.size()));
            line = ++number;
            if (!Fields(content).empty())
                return true;
        }
        return false;
    };
    int line = 0;
    std::string textLine;
    while (next(line, textLine)) {
        const std::vector<std::string> f = Fields(textLine);
        const std::string where = Where(file, line);
        // Three fields open a block, four are a record on one line, and five add the side to move
        // of the FEN.
        if (f.size() != 3 && f.size() != 4 && f.size() != 5)
            Fail(EXIT_REFUSED, where + Quote(textLine) +
                                   ": a record is FIRST RED-BET BLACK-BET BOARD, or a block of "
                                   "FIRST RED-BET BLACK-BET and ten ranks");
        Record r;
        r.line = line;
        if (f[0] != "red" && f[0] != "black")
            Fail(EXIT_REFUSED, where + Quote(f[0]) + ": the first mover is red or black");
        r.blackFirst = f[0] == "black";
        r.redBet = Bet(f[1], where);
        r.blackBet = Bet(f[2], where);
        std::string placement;
        int boardLine = line;
        if (f.size() == 3) {
            for (int rank = 0; rank < BOARD_ROWS; ++rank) {
                int rankLine = 0;
                std::string rankText;
                if (!next(rankLine, rankText))
                    Fail(EXIT_REFUSED,
                         where + "the block ends after " + std::to_string(rank) + " of its ten ranks");
                const std::vector<std::string> rankFields = Fields(rankText);
                if (rankFields.size() != 1)
                    Fail(EXIT_REFUSED,
                         Where(file, rankLine, rankText) + "a rank of the block above, one word");
                // Joining with '/' gives the same placement as the form on one line, so
                // ParseFenBoard checks both alike. A rank word such as "9/9" counts as two ranks
                // and is refused there.
                placement += (rank ? "/" : "") + rankFields[0];
            }
        } else {
            placement = f[3];
            // The side has to repeat the first mover: b for black, w or r for red. With red first,
            // "r" fails the comparison with "w" and is let through by the last test.
            if (f.size() == 5 && f[4] != (r.blackFirst ? "b" : "w") && !(f[4] == "r" && !r.blackFirst))
                Fail(EXIT_REFUSED,
                     where + Quote(f[4]) + ": the side to move disagrees with the first mover " + f[0]);
        }
        std::string error;
        if (!ParseFenBoard(placement, r.board, error))
            Fail(EXIT_REFUSED, Where(file, boardLine, placement) + error);
        if (const std::string generals = GeneralsError(r.board); !generals.empty())
            Fail(EXIT_REFUSED, Where(file, boardLine, placement) + generals);
        // A warning does not stop the build. It goes to standard error because standard output may
        // carry the layout file. The record is pushed after this loop, so size() + 1 is its number
        // in the file.
        for (const std::string& warning : BoardWarnings(r.board))
            std::fprintf(stderr, "%swarning: record %zu: %s\n", Where(file, line).c_str(), records.size() + 1,
                         warning.c_str());
        records.push_back(r);
    }
    // Reached by a text that is empty or holds nothing but comments.
    if (records.empty())
        Fail(EXIT_REFUSED, file + ": no records: the module needs at least one");
    return records;
}

// The header of a file of count records.
std::string Header(std::int32_t count) {
    // Zeroed first, so a byte that is not set below is written as 0. The struct's bytes go into
    // the file as they are, which makes its memory layout the file format.
    KELMLayoutHeader header = {};
    std::memcpy(header.szMagic, LAYOUT_MAGIC, sizeof header.szMagic);
    WriteLe32(header.nCount, count);
    return std::string(reinterpret_cast<const char*>(&header), sizeof header);
}

// Puts the header first and then the records in their given order, each board as its raw bytes
// from row 0 up. Write uses the whole result; Audit cuts the header off and keeps the record.
std::string Encode(const std::vector<Record>& records) {
    std::string bytes = Header(static_cast<std::int32_t>(records.size()));
    bytes.reserve(bytes.size() + sizeof(KELMLayoutRecord) * records.size());
    for (const Record& r : records) {
        KELMLayoutRecord record = {};
        record.bBlackFirst = r.blackFirst ? 1 : 0;
        WriteLe16(record.nRedBet, static_cast<std::uint16_t>(r.redBet));
        WriteLe16(record.nBlackBet, static_cast<std::uint16_t>(r.blackBet));
        std::memcpy(record.nMap, r.board, sizeof record.nMap);
        bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
    }
    return bytes;
}

// Builds the layout file out from the text of records at input.
int Write(const std::string& input, const std::string& output) {
    // For messages alone; reading goes by input itself.
    const std::string name = input == "-" ? "stdin" : Printable(input);
    std::vector<Record> records;
    {
        const std::string text = ReadInput(input);  // gone before the bytes are made
        RequireText(text, name);
        records = ReadText(text, name);
    }
    // All bytes exist before the output is touched, so a text that is refused leaves an earlier
    // layout file as it was.
    const std::string bytes = Encode(records);
    WriteOutput(output, bytes);
    // With the file on standard output, what was written is said on standard error.
    std::fprintf(output == "-" ? stderr : stdout, "%s: %zu record%s, %zu bytes\n",
                 output == "-" ? "stdout" : Printable(output).c_str(), records.size(),
                 records.size() == 1 ? "" : "s", bytes.size());
    return 0;
}

int Build(int argc, char** argv) {
    // The -o option writes to this variable through a reference and the lambda below reads it when
    // called, so it has to outlive Run.
    std::string output = LAYOUT_FILE_NAME;
    const CommandTable command{
        "kelm layout",
        BUILD_SYNOPSIS,
        BUILD_ABOUT,
        EXITS,
        {
            {"--output", "-o", "OUT", "the layout file written (default map.kelm; - standard output)",
             [&output](std::string_view text) { output = text; }},
            MaxInputOption(),
        },
    };
    return Run(command, argc, argv, [&](const std::vector<std::string>& operands) {
        if (operands.empty())
            Fail(EXIT_USAGE, "build needs a text of records");
        if (operands.size() > 1)
            Fail(EXIT_USAGE, "one text at a time, not also " + Quote(operands[1]));
        return Write(operands[0], output);
    });
}

// What the module chooses from a layout file in mode 1: it reads "map.kelm" from the current
// directory, so the bytes go to a scratch one.
struct Choice {
    bool normal;
    // Kept as the module's raw byte, not as a bool, so that FirstMover can show a value other than
    // 0 and 1.
    char blackFirst;
    int redBet, blackBet;
    KELMBoard board;
};

Choice ModuleChoice(std::string_view bytes) {
    // Has to be made before the file is written: LAYOUT_FILE_NAME is a relative name, and it
    // should land in the scratch directory rather than beside the user's own map.kelm.
    ScratchDirectory scratch;
    WriteFile(LAYOUT_FILE_NAME, bytes);
    KELMIniter initer;
    initer.CreateNew(1);
    // The module leaves its choice in static members, which the next CreateNew may replace, so
    // they are copied out here. Audit calls this once per record and compares the copies.
    Choice c{KELMIniter::m_bNormal == 1,
             KELMIniter::m_bBlackFirst,
             KELMIniter::m_nRedBet,
             KELMIniter::m_nBlackBet,
             {}};
    std::memcpy(c.board, KELMIniter::m_nMap, sizeof c.board);
    return c;
}

std::string FirstMover(char value) {
    // The cast to unsigned char shows a byte of 200 as 200 and not as -56 where char is signed.
    return value == 0   ? "red"
           : value == 1 ? "black"
                        : "? (byte " + std::to_string(static_cast<unsigned char>(value)) + ")";
}

// Lists what the module makes of every record of the layout file at input.
int Audit(const std::string& input) {
    const std::string name = input == "-" ? "stdin" : Printable(input);
    const std::string bytes = ReadLayoutFile(input);
    // The header as the module reads it: a probe record behind it, and the count set to 1 when
    // it is at least 1, so that the module's random draw can only pick the probe.
    long long count = 0;
    std::string why;
    {
        KELMLayoutHeader raw = {};
        // A file shorter than a header fills just the start of raw. The rest stays 0, so a missing
        // count reads as 0.
        const std::size_t stored = std::min(LAYOUT_HEADER_SIZE, bytes.size());
        std::memcpy(&raw, bytes.data(), stored);
        count = ReadLe32(raw.nCount);
        // These tests merely supply the reason for the message. Whether the file is usable is
        // decided by the module's own answer below.
        if (stored < sizeof raw.szMagic || std::memcmp(raw.szMagic, LAYOUT_MAGIC, sizeof LAYOUT_MAGIC) != 0)
            why = "it does not begin with the magic KELM";
        else if (count < 1)
            why = "its record count is " + std::to_string(count) + ", below 1";
        // A count below 1 is left in place so that the module meets it as stored.
        if (count >= 1)
            WriteLe32(raw.nCount, 1);
        const std::string header(reinterpret_cast<const char*>(&raw), sizeof raw);
        Record probe;
        std::string error;
        ParseFenBoard(STANDARD_FEN.substr(0, STANDARD_FEN.find(' ')), probe.board, error);
        probe.redBet = 7;
        // Encode brings a header of its own, which substr removes so that the file's header stands
        // before the probe. The probe is a sound record, so a fall back to the standard opening is
        // put down to the header, and the file is refused before any record is listed.
        if (ModuleChoice(header + Encode({probe}).substr(LAYOUT_HEADER_SIZE)).normal) {
            Say("%s: %zu bytes\n  module: every game starts from the standard opening instead "
                "(KELMIniter::CreateNew(1) answers m_bNormal 1)%s\n",
                name.c_str(), bytes.size(), why.empty() ? "" : (": " + why).c_str());
            if (g_Json)
                JsonObject()
                    .Text("file", name)
                    .Unsigned("bytes", bytes.size())
                    .Text("module", "standard opening")
                    .Text("reason", why.empty() ? "the module uses no record of it" : why)
                    .Print();
            Fail(EXIT_REFUSED,
                 name + ": not a layout file the module uses" + (why.empty() ? "" : ": " + why));
        }
    }
    // The division drops a record cut short at the end: bytes for two and a half records give 2.
    // The size test comes first because the unsigned subtraction would wrap around for a short
    // file.
    const std::size_t present =
        bytes.size() > LAYOUT_HEADER_SIZE ? (bytes.size() - LAYOUT_HEADER_SIZE) / LAYOUT_RECORD_SIZE : 0;
    Say("%s: %zu bytes, %lld record%s; each game in mode 1 takes one at random (rand() %% %lld)\n",
        name.c_str(), bytes.size(), count, count == 1 ? "" : "s", count);
    if (present < static_cast<std::size_t>(count))
        Say("  the file holds only %zu whole record%s\n", present, present == 1 ? "" : "s");
    long long problems = 0;
    for (long long i = 0; i < count; ++i) {
        const std::size_t at = LayoutRecordOffset(static_cast<std::size_t>(i));
        // Later records lie further out still, so one report covers all that remain and the loop
        // ends; a huge count in a short file would otherwise print a line for each. Loading a
        // header with no record behind it shows what the module does with such a draw.
        if (at >= bytes.size()) {
            const bool normal = ModuleChoice(Header(1)).normal;
            if (g_Json)
                JsonObject()
                    .Number("record", i + 1)
                    .Number("to", count)
                    .Number("of", count)
                    .Text("module", normal ? "replaced" : "empty")
                    .Text("reason", "past the end of the file")
                    .Print();
            Say("record%s %lld%s: past the end of the file\n  module: %s\n", i + 1 < count ? "s" : "", i + 1,
                i + 1 < count ? (" to " + std::to_string(count)).c_str() : "",
                normal ? "replaced by the standard opening (KELMIniter::CreateNew(1) answers m_bNormal 1): "
                         "no bytes"
                       : "loads an empty record");
            // Counts each missing record: a count of 5 with two records present stops at i = 2 and
            // adds 3.
            problems += count - i;
            break;
        }
        // substr may return fewer bytes for the last record. The struct is zeroed before the copy,
        // so fields that were cut off are listed as 0.
        const std::string stored = bytes.substr(at, LAYOUT_RECORD_SIZE);
        KELMLayoutRecord record = {};
        std::memcpy(&record, stored.data(), stored.size());
        const char first = static_cast<char>(record.bBlackFirst);
        KELMBoard board;
        std::memcpy(board, record.nMap, sizeof board);
        const unsigned redBet = ReadLe16(record.nRedBet);
        const unsigned blackBet = ReadLe16(record.nBlackBet);
        Say("record %lld: first %s, bets red %u black %u\n", i + 1, FirstMover(first).c_str(), redBet,
            blackBet);
        Say("  FEN %s %s\n", Placement(board).c_str(), first == 1 ? "b" : "w");
        JsonObject report;
        report.Number("record", i + 1)
            .Number("of", count)
            .Text("first", FirstMover(first))
            .Number("red_bet", redBet)
            .Number("black_bet", blackBet)
            .Text("fen", Placement(board) + (first == 1 ? " b" : " w"));
        // The module's own reading of this record, loaded alone.
        const std::string alone = Header(1) + stored;
        const Choice c = ModuleChoice(alone);
        bool problem = false;
        if (c.normal) {
            std::string reason;
            // The module gives no reason, so the two causes that can be seen in the bytes are
            // tried; if neither fits, the JSON reason is null.
            if (stored.size() < LAYOUT_RECORD_SIZE)
                reason = ": the record is cut short, " + std::to_string(stored.size()) + " of " +
                         std::to_string(LAYOUT_RECORD_SIZE) + " bytes";
            else if (record.bBlackFirst > 1)
                reason = ": its first-mover byte " + std::to_string(record.bBlackFirst) +
                         " is neither red (0) nor black (1)";
            Say("  module: replaced by the standard opening (KELMIniter::CreateNew(1) answers "
                "m_bNormal 1)%s\n",
                reason.c_str());
            report.Text("module", "replaced");
            if (reason.empty())
                report.Null("reason");
            else
                report.Text("reason", reason.substr(2));  // without its leading ": "
            problem = true;
        } else if (c.blackFirst != first || c.redBet != static_cast<int>(redBet) ||
                   c.blackBet != static_cast<int>(blackBet) ||
                   std::memcmp(c.board, board, sizeof board) != 0) {
            // The module accepted the record but came up with another first mover, bet or board,
            // so both readings are shown side by side.
            Say("  module: loads something else than stored: first %s, bets %d and %d, board %s\n",
                FirstMover(c.blackFirst).c_str(), c.redBet, c.blackBet, Placement(c.board).c_str());
            report.Text("module", "other")
                .Raw("loaded", JsonObject()
                                   .Text("first", FirstMover(c.blackFirst))
                                   .Number("red_bet", c.redBet)
                                   .Number("black_bet", c.blackBet)
                                   .Text("board", Placement(c.board))
                                   .Str());
            problem = true;
        } else {
            Say("  module: used as stored (KELMIniter::CreateNew(1))\n");
            // The module takes any board as stored; say where a game from it would make no sense.
            std::vector<std::string> notes;
            if (std::string generals = GeneralsError(board); !generals.empty())
                notes.push_back(generals);
            // Runs just when the generals are in order and stops at the first unknown byte, so
            // these two checks add one note between them at most. The warnings of BoardWarnings
            // are added in either case.
            for (int p = 0; p < BOARD_POINTS && notes.empty(); ++p) {
                const char code = board[p / BOARD_COLS][p % BOARD_COLS];
                if (code != 0 && FenLetterOf(code) == '?')
                    notes.push_back("a byte that is no piece code at row " + std::to_string(p / BOARD_COLS) +
                                    ", col " + std::to_string(p % BOARD_COLS));
            }
            const std::vector<std::string> warnings = BoardWarnings(board);
            notes.insert(notes.end(), warnings.begin(), warnings.end());
            // The module does not check boards: it starts a game from any of these.
            for (const std::string& note : notes)
                Say("  warning: record %lld: %s\n", i + 1, note.c_str());
            problem = !notes.empty();
            report.Text("module", "used").Texts("warnings", notes);
        }
        // A record counts once, however many warnings it has.
        problems += problem ? 1 : 0;
        if (g_Json)
            report.Print();
    }
    // Comes after the loop so that every record is listed before the run ends with a refusal.
    if (problems > 0)
        Fail(EXIT_REFUSED, name + ": " + std::to_string(problems) + " record" + (problems == 1 ? "" : "s") +
                               " the module would not use as a playable layout, or no game could reach");
    return 0;
}

int Show(int argc, char** argv) {
    const CommandTable command{
        "kelm layout",
        SHOW_SYNOPSIS,
        SHOW_ABOUT,
        EXITS,
        {JsonOption("one JSON object per record on standard output, and nothing else there"),
         MaxInputOption()}};
    return Run(command, argc, argv, [&](const std::vector<std::string>& operands) {
        if (operands.empty())
            Fail(EXIT_USAGE, "show needs a layout file");
        if (operands.size() > 1)
            Fail(EXIT_USAGE, "one layout file at a time, not also " + Quote(operands[1]));
        return Audit(operands[0]);
    });
}

}  // namespace

int LayoutCommand(int argc, char** argv) {
    // Passing argv + 1 makes the word build or show the first argument of the subcommand, where a
    // program name would stand, so Run sees the same shape at both levels.
    if (argc >= 2 && std::string_view(argv[1]) == "build")
        return Build(argc - 1, argv + 1);
    if (argc >= 2 && std::string_view(argv[1]) == "show")
        return Show(argc - 1, argv + 1);
    const CommandTable command{"kelm layout", SYNOPSIS, ABOUT, EXITS, {}};
    // The return type is spelled out because both paths end in Fail and there is no return
    // statement to deduce int from.
    return Run(command, argc, argv, [&](const std::vector<std::string>& operands) -> int {
        if (operands.empty())
            Fail(EXIT_USAGE, "layout needs build or show");
        // Closest may come back empty, in which case the hint is left out.
        const std::string_view closest = Closest(operands[0], {"build", "show"});
        Fail(EXIT_USAGE, "layout does build or show, not " + Quote(operands[0]),
             closest.empty() ? std::string() : "did you mean " + std::string(closest) + "?");
    });
}

}  // namespace kelm
