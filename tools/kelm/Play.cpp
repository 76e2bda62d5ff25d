// kelm play: game records played at one table exactly as a host runs it. The server judges every
// step its users send, two clients follow what it relays and are checked against it after every
// step, a spectator joins from a status package halfway, and each game ends as recorded and is
// settled.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "BoardText.h"
#include "Cli.h"
#include "Commands.h"
#include "Encoding.h"
#include "Fen.h"
#include "Json.h"
#include "KELMLogic.h"
#include "Notation.h"
#include "Options.h"
#include "Record.h"
#include "harness/Clock.h"
#include "harness/Table.h"

using namespace KELM;

namespace kelm {

namespace {

constexpr std::string_view SYNOPSIS = "kelm play [FILE|-] [--notation chinese|iccs|wxf] [--encoding E] "
                                      "[--seed N] [--layout map.kelm] [--capture OUT]";

constexpr std::string_view ABOUT =
    "Plays game records at one table as a host runs it: the server judges every step, two clients\n"
    "follow what it relays and are checked after every step, a spectator joins from a status\n"
    "package, and each game ends as recorded (resignation, agreed draw, declared loss or a general\n"
    "taken) and is settled. With no FILE it plays the four real games bundled into kelm.\n"
    "  FILE  a record: ICCS, WXF, Chinese, SAN or DhtmlXQ moves, bare, Xiangqi PGN or the WXF\n"
    "        file form; several games per file; - reads standard input\n";

constexpr std::string_view EXITS =
    "exit 0 when every game played as recorded, 1 when the module refused a step, a client\n"
    "disagreed or the record is malformed, 2 on a usage error\n";

struct Options {
    std::string file;  // empty: the bundled games
    Notation notation = Notation::Chinese;
    Encoding encoding = Encoding::Auto;
    std::string readAs;  // for messages on moves that do not read: the encoding judged from the bytes
    long long seed = 1;
    std::string layout;
    std::string layoutBytes;  // the layout file, read once
    std::string capture;
};

// Columns a terminal gives the text: two for wide (CJK and full-width) characters.
std::size_t Width(std::string_view text) {
    std::size_t width = 0;
    for (const char32_t c : CodePoints(text))
        width += c >= 0x1100 ? 2 : 1;
    return width;
}

std::string Pad(const std::string& text, std::size_t width) {
    const std::size_t w = Width(text);
    return w >= width ? text : text + std::string(width - w, ' ');
}

// A layout file of one record: the position, its side to move first and the standard bets.
std::string OneRecordLayout(const FenPosition& start) {
    KELMLayoutHeader header = {};
    std::memcpy(header.szMagic, LAYOUT_MAGIC, sizeof header.szMagic);
    WriteLe32(header.nCount, 1);
    KELMLayoutRecord record = {};
    record.bBlackFirst = start.blackToMove ? 1 : 0;
    WriteLe16(record.nRedBet, STANDARD_BET);
    WriteLe16(record.nBlackBet, STANDARD_BET);
    std::memcpy(record.nMap, start.board, sizeof record.nMap);
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) +
           std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

const char* ModeName(unsigned char mode) {
    switch (mode) {
    case MODE_STANDARD: return "standard opening";
    case MODE_LAYOUT_FILE: return "a layout from map.kelm";
    case MODE_LAST_LAYOUT: return "the layout chosen last";
    default: return "the layout chosen last, colours swapped";
    }
}

// The moves as printed: a full move to a line, after its number; a black move that opens a line
// stands after "…". The notes on how texts were read follow the line of their moves.
class MoveLines {
public:
    explicit MoveLines(bool blackFirst) : m_BlackFirst(blackFirst) {}

    void Add(std::size_t ply, const std::string& text, bool blackMove) {
        if (m_Line.empty()) {
            const std::size_t number = (ply + (m_BlackFirst ? 1 : 0) + 1) / 2;
            const std::string label = std::to_string(number) + ". ";
            m_Line = std::string(label.size() < 7 ? 7 - label.size() : 0, ' ') + label +
                     (blackMove ? Pad("…", 12) : "");
        }
        m_Line += blackMove ? text : Pad(text, 12);
        if (blackMove)
            Flush();
    }
    void Note(const std::string& note) { m_Notes += note; }
    // Whether a line waits for its black move.
    bool Open() const { return !m_Line.empty(); }
    void Flush() {
        while (!m_Line.empty() && m_Line.back() == ' ')
            m_Line.pop_back();
        if (!m_Line.empty())
            Say("%s\n", m_Line.c_str());
        m_Line.clear();
        std::fputs(m_Notes.c_str(), stdout);
        m_Notes.clear();
    }

private:
    bool m_BlackFirst;
    std::string m_Line;
    std::string m_Notes;
};

// The module seeds its generator from the wall clock at a table's first game; the clock seam
// hands it the seed, which then also stands still so that no thinking time is charged.
class SeedClock {
public:
    explicit SeedClock(long long seed) { harness::UseClock(static_cast<std::time_t>(seed)); }
    ~SeedClock() { harness::DropClock(); }
    SeedClock(const SeedClock&) = delete;
    SeedClock& operator=(const SeedClock&) = delete;
};

const Gc_Game_User* Players() {
    static const Gc_Game_User users[2] = {harness::MakeUser("player0", 1001, 5200),
                                          harness::MakeUser("player1", 1002, 31000)};
    return users;
}

// One table of the harness, which checks both clients, the spectator and a late joiner against the
// server after every step; this side reads the record, prints the game and captures the steps.
class Table {
public:
    explicit Table(const Options& options) : m_Options(options), m_Clock(options.seed), m_Table(Players()) {}

    void Play(const GameRecord& record, int number, const std::string& file);
    // Steps are captured while there is a file to write them to; each game's go out after it.
    void CaptureTo(OutputFile* file) { m_pCapture = file; }
    void FlushCapture() {
        if (m_pCapture != nullptr)
            m_pCapture->Write(m_Captured);
        m_Captured.clear();
    }
    // What --json says of the game last played, or stopped.
    JsonObject& Report() { return m_Report; }
    // Ends a game that stopped halfway, so that the next can begin.
    void Abandon() { m_Table.EndGame(); }

private:
    // The phases of a game, in order.
    unsigned char Start(const GameRecord& record, const std::string& file);
    void Negotiate(unsigned char mode);
    bool PlayMoves(const GameRecord& record, const std::string& file);
    bool PlayEnding(const GameRecord& record);
    void PrintFinal(const GameRecord& record);
    void Settle();

    const KELMGame& Game() const { return m_Table.Game(); }
    std::string Who(int user) const {
        return "user " + std::to_string(user) + (IsBlackUser(Game(), user) ? " (black)" : " (red)");
    }
    std::string At() const { return m_Game + ", ply " + std::to_string(m_Ply); }
    // One step from user through the table; an accepted one is captured as relayed.
    Gc_Game_StepResult Send(int user, const unsigned char* bytes, unsigned length);
    Gc_Game_StepResult Send(int user, const std::vector<unsigned char>& step) {
        return Send(user, step.data(), static_cast<unsigned>(step.size()));
    }
    void Capture(const std::string& what, const std::vector<unsigned char>& bytes);

    const Options& m_Options;
    SeedClock m_Clock;
    harness::Table m_Table;
    std::string m_Game;  // "game N" for messages
    JsonObject m_Report;
    std::vector<std::string> m_Played;  // the game's moves in ICCS, for the report
    // How the game ended, for the report: the ending and the side that won ("" for none).
    std::string m_EndingText, m_Winner;
    std::size_t m_Ply = 0;
    int m_FirstMover = 0;
    KELMStepPackage m_Last{};
    harness::Ending m_Ending = harness::kCapture;  // how the game ended, when it did
    OutputFile* m_pCapture = nullptr;
    std::string m_Captured;  // this game's relayed steps and status packages, as hex lines
};

void Table::Capture(const std::string& what, const std::vector<unsigned char>& bytes) {
    if (m_pCapture == nullptr)
        return;
    m_Captured += "# " + m_Game + ", " + what + "\n";
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        m_Captured += digits[bytes[i] >> 4];
        m_Captured += digits[bytes[i] & 15];
        m_Captured += i + 1 < bytes.size() ? ' ' : '\n';
    }
}

Gc_Game_StepResult Table::Send(int user, const unsigned char* bytes, unsigned length) {
    const Gc_Game_StepResult result = m_Table.Send(user, bytes, length);
    if (result != GSR_INVALID)
        Capture("ply " + std::to_string(m_Ply) + ", relayed from user " + std::to_string(user),
                m_Table.Relayed());
    return result;
}

void Table::Play(const GameRecord& record, int number, const std::string& file) {
    m_Game = "game " + std::to_string(number);
    m_Ply = 0;
    m_Report = JsonObject();
    m_Report.Number("game", number).Text("title", record.title);
    m_Played.clear();
    m_EndingText = "open";
    m_Winner.clear();
    Say("\n%s: %s\n", m_Game.c_str(), record.title.empty() ? "(untitled)" : record.title.c_str());
    try {
        Negotiate(Start(record, file));
        const bool over = PlayMoves(record, file);
        const bool settle = over || PlayEnding(record);
        PrintFinal(record);
        if (settle)
            Settle();
        m_Table.EndGame();
    } catch (const harness::Broken& broken) {
        Fail(EXIT_REFUSED, At() + ": " + broken.what());
    }
}

// The start: the standard opening, or a layout file the module reads in mode 1, which the users
// will propose. The server begins the game and draws the colours.
unsigned char Table::Start(const GameRecord& record, const std::string& file) {
    unsigned char mode = 0;
    std::remove(LAYOUT_FILE_NAME);
    if (!m_Options.layout.empty()) {
        WriteFile(LAYOUT_FILE_NAME, m_Options.layoutBytes);
        mode = 1;
    } else if (!record.startFen.empty()) {
        FenPosition start;
        if (!ParseFen(record.startFen, start) && !ParseFen(record.startFen + " w", start))
            Fail(EXIT_REFUSED, Where(file, record.startFenLine, record.startFen) + "not a Xiangqi FEN");
        if (FormatFen(start) != STANDARD_FEN) {
            WriteFile(LAYOUT_FILE_NAME, OneRecordLayout(start));
            mode = 1;
        }
    }
    m_Table.Begin();
    const int red = m_Table.Red();
    m_Report.Number("red_user", red);
    Say("  colours drawn by the server: red is user %d, black is user %d\n", red, 1 - red);
    return mode;
}

// The negotiation: the user on move proposes, the other repeats the proposal, which starts the game
// and brings the start package the server relays.
void Table::Negotiate(unsigned char mode) {
    const std::vector<unsigned char> setting =
        harness::SettingStep(mode, DEFAULT_TOTAL_TIME, DEFAULT_STEP_TIME);
    for (int round = 0; round < 4 && !Game().m_bStarted; ++round) {
        const int user = Game().m_nTurn;
        if (m_Table.Send(user, setting) != GSR_CONTINUE)
            Fail(EXIT_REFUSED, m_Game + ": the server refuses the settings step of " + Who(user));
        if (!Game().m_bStarted) {
            Say("  settings: %s proposes %s, %d s in all, %d s a move\n", Who(user).c_str(), ModeName(mode),
                DEFAULT_TOTAL_TIME, DEFAULT_STEP_TIME);
        } else {
            Say("  settings: %s repeats the proposal: agreed\n", Who(user).c_str());
            Capture("ply 0, relayed from user " + std::to_string(user), m_Table.Relayed());
        }
    }
    if (!Game().m_bStarted)
        Fail(EXIT_REFUSED, m_Game + ": the settings were never agreed");
    m_FirstMover = Game().m_nTurn;
    const KELMServer& server = m_Table.Server();
    Say("  start: %s, %s moves first, bets red %d black %d, move limit %d plies; the server "
        "relays a %zu-byte start package\n",
        Game().m_bNormal ? "standard opening" : "layout from map.kelm",
        IsBlackUser(Game(), m_FirstMover) ? "black" : "red", server.m_nCurRedBet, server.m_nCurBlackBet,
        Game().m_nMaxSteps, m_Table.Relayed().size());
    FenPosition start;
    std::memcpy(start.board, Game().m_nStartMap, sizeof start.board);
    start.blackToMove = IsBlackUser(Game(), m_FirstMover);
    m_Report.Text("start", Game().m_bNormal ? "standard" : "layout")
        .Text("start_fen", FormatFen(start))
        .Number("red_bet", server.m_nCurRedBet)
        .Number("black_bet", server.m_nCurBlackBet)
        .Number("move_limit", Game().m_nMaxSteps);
}

// The moves, each sent by the user on move and printed a full move to a line; halfway a spectator
// joins. Whether a move ended the game.
bool Table::PlayMoves(const GameRecord& record, const std::string& file) {
    MoveLines lines(IsBlackUser(Game(), m_FirstMover));
    bool over = false;
    m_Last = {};
    const std::size_t joinAt = record.moves.size() / 2;  // the spectator comes at the first full move after
    MoveForms forms = FormsOf(record.moves);
    for (auto at = record.moves.begin(); at != record.moves.end(); ++at) {
        const MoveToken token = *at;
        // Made only for a message: the file name and the token are escaped letter by letter.
        const std::size_t ply = m_Ply + 1;  // the ply this move is, before it is counted
        const auto where = [&] {
            return Where(file, token.line, token.text) + m_Game + ", ply " + std::to_string(ply);
        };
        if (over)
            Fail(EXIT_REFUSED, where() + ": the game is already over");
        const int mover = Game().m_nTurn;
        const ReadMove read = ReadRecordMove(at, record.moves.end(), Game(), mover, forms);
        if (read.status == ReadMove::Malformed || read.status == ReadMove::Several ||
            (read.status == ReadMove::NoMatch && read.refusal == MOVE_LEGAL))
            Fail(EXIT_REFUSED,
                 where() + ": " + read.detail + (read.status == ReadMove::Malformed ? m_Options.readAs : ""));
        const KELMStepPackage move = read.move;
        if (!read.detail.empty())
            lines.Note("  (" + Where(file, token.line, token.text) + "ply " + std::to_string(m_Ply + 1) +
                       ": " + read.detail + ")\n");
        const auto bytes = MoveStepBytes(move);
        KELMBoard before;
        std::memcpy(before, Game().m_nCurMap, sizeof before);
        ++m_Ply;
        const Gc_Game_StepResult result = Send(mover, bytes.data(), static_cast<unsigned>(bytes.size()));
        if (result == GSR_INVALID) {
            lines.Flush();
            KELMStep step;
            step.Create(bytes.data(), static_cast<unsigned>(bytes.size()));
            Fail(EXIT_REFUSED, where() + ": the server refuses " + FormatIccs(move) + ": " +
                                   VerdictName(Game()._CheckStep(mover, step)));
        }
        m_Last = move;
        m_Played.push_back(FormatIccs(move));
        std::string text = WriteMove(move, before, m_Options.notation);
        if (result != GSR_GAMEOVER && Game().m_nJiangStatus[mover] == JIANG_CHECK)
            text += "+";
        const bool blackMove = IsBlackUser(Game(), mover);
        lines.Add(m_Ply, text, blackMove);
        if (result == GSR_GAMEOVER) {
            lines.Flush();
            over = true;
            m_Ending = Game().m_nWinner == mover ? harness::kCapture : harness::kMoveLimit;
            if (Game().m_nWinner == mover) {
                Say("  end: %s takes the general: %s wins\n", Who(mover).c_str(),
                    blackMove ? "black" : "red");
                m_Winner = blackMove ? "black" : "red";
            } else {
                Say("  end: the move limit of %d plies is reached: a draw\n", Game().m_nMaxSteps);
                m_Winner = "none";
            }
            m_EndingText = harness::EndingName(m_Ending);
        }
        if (!m_Table.Watched() && m_Ply >= joinAt && !lines.Open() && !over) {
            lines.Flush();
            const std::vector<unsigned char> status = m_Table.Watch();
            Capture("status package after ply " + std::to_string(m_Ply), status);
            Say("  (a spectator joins after ply %zu from a %zu-byte status package)\n", m_Ply, status.size());
            m_Report.Unsigned("spectator_ply", m_Ply);
        }
    }
    lines.Flush();
    return over;
}

// The recorded ending, as request and answer steps. Whether the game ended and is to be settled.
bool Table::PlayEnding(const GameRecord& record) {
    if (record.ending == Ending::None) {
        Say("  end: the record stops here with no result; the game is left open\n");
        return false;
    }
    const int onMove = Game().m_nTurn;
    const std::string moves = std::to_string(Game().m_Steps.size()) + " moves";
    if (record.ending == Ending::Draw) {
        const std::vector<unsigned char> offer =
            harness::RequestStep(REQ_DRAW, static_cast<unsigned char>(onMove));
        ++m_Ply;
        if (Send(onMove, offer) == GSR_INVALID)
            Fail(EXIT_REFUSED,
                 m_Game + ": the server refuses the draw offer of " + Who(onMove) + " after " + moves +
                     ": a refused request (the module takes a draw offer after " +
                     (Game().m_bNormal ? std::to_string(STANDARD_REQUEST_MOVES) + " moves"
                                       : std::to_string(LAYOUT_REQUEST_MOVES) + " moves in a layout game") +
                     ")");
        Say("  end: %s offers a draw\n", Who(onMove).c_str());
        const std::vector<unsigned char> accept =
            harness::RequestStep(REQ_DRAW, static_cast<unsigned char>(1 - onMove));
        if (Send(1 - onMove, accept) != GSR_GAMEOVER)
            Fail(EXIT_REFUSED, m_Game + ": the server refuses the acceptance of " + Who(1 - onMove) +
                                   ": a refused request");
        Say("  end: %s accepts: a draw\n", Who(1 - onMove).c_str());
        m_Ending = harness::kDraw;
        m_EndingText = harness::EndingName(m_Ending);
        m_Winner = "none";
        return true;
    }
    const bool redWins = record.ending == Ending::RedWins;
    const int loser = redWins ? Game().m_nBlackUser : 1 - Game().m_nBlackUser;
    if (loser != onMove) {
        // Every step comes from the user on move, and the winner has none that ends the game in its
        // favour: the result stands as the record gives it.
        Say("  end: %s wins as recorded (%s); %s, who lost, is not on move, and the module takes a "
            "resignation or a declared loss only from the user on move: no step ends the game, "
            "so it is not settled\n",
            redWins ? "red" : "black", redWins ? "1-0" : "0-1", Who(loser).c_str());
        m_EndingText = "recorded";
        m_Winner = redWins ? "red" : "black";
        return false;
    }
    std::vector<unsigned char> request =
        harness::RequestStep(record.declaredLoss ? REQ_LOSE : REQ_RESIGN, static_cast<unsigned char>(loser));
    KELMStep resign;
    resign.Create(request.data(), static_cast<unsigned>(request.size()));
    if (request[1] == REQ_RESIGN && Game()._CheckStep(loser, resign) != 0) {
        Say("  (the module refuses a resignation after %s; %s declares its loss instead)\n", moves.c_str(),
            Who(loser).c_str());
        request[1] = REQ_LOSE;
    }
    ++m_Ply;
    if (Send(loser, request) != GSR_GAMEOVER)
        Fail(EXIT_REFUSED, m_Game + ": the server refuses the " +
                               (request[1] == REQ_LOSE ? "declared loss" : "resignation") + " of " +
                               Who(loser) + ": a refused request");
    Say("  end: %s %s: %s wins\n", Who(loser).c_str(),
        request[1] == REQ_LOSE ? "declares its loss" : "resigns", redWins ? "red" : "black");
    m_Ending = request[1] == REQ_LOSE ? harness::kLose : harness::kResign;
    m_EndingText = harness::EndingName(m_Ending);
    m_Winner = redWins ? "red" : "black";
    return true;
}

// The final position, drawn and as FEN, held against the recorded one.
void Table::PrintFinal(const GameRecord& record) {
    FenPosition final;
    std::memcpy(final.board, Game().m_nCurMap, sizeof final.board);
    const int lastMover = Game().m_Steps.empty() ? -1 : (IsBlack(Game().m_Steps.back().item) ? 1 : 0);
    final.blackToMove = lastMover < 0 ? IsBlackUser(Game(), m_FirstMover) : lastMover == 0;
    Say("  final position after %zu plies:\n", Game().m_Steps.size());
    std::string board =
        DrawBoard(Game().m_nCurMap, UseColour(stdout), Game().m_Steps.empty() ? nullptr : &m_Last);
    for (std::size_t at = 0, next; at < board.size(); at = next + 1) {
        next = board.find('\n', at);
        Say("  %s\n", board.substr(at, next - at).c_str());
    }
    const std::string fen = FormatFen(final);
    Say("  FEN %s\n", fen.c_str());
    m_Report.Texts("moves", m_Played).Unsigned("plies", Game().m_Steps.size()).Text("ending", m_EndingText);
    if (m_Winner.empty())
        m_Report.Null("winner");
    else
        m_Report.Text("winner", m_Winner);
    m_Report.Text("final_fen", fen);
    if (!record.finalFen.empty()) {
        if (record.finalFen.substr(0, record.finalFen.find(' ')) != fen.substr(0, fen.find(' ')))
            Fail(EXIT_REFUSED, m_Game + ": the final position differs from the recorded " + record.finalFen);
        Say("  (the final position is the one recorded)\n");
    }
    Say("  both clients%s agreed with the server after every step\n",
        m_Table.Watched() ? " and the spectator" : "");
}

// SettleGame, held by the table against the settlement rules, and explained.
void Table::Settle() {
    const harness::Scores scores = m_Table.Settle(m_Ending);
    const KELMServer& s = m_Table.Server();
    const int k = s.m_nStakeRate, r = s.m_nCurRedBet, b = s.m_nCurBlackBet;
    const int winner = Game().m_nWinner;
    const Gc_Game_User(&users)[2] = m_Table.Users();
    Say("  settlement: stake x%d (set by the smaller stake basis of the two users, %d), bets red %d "
        "black %d\n",
        k, std::min(users[0].nStakeBasis, users[1].nStakeBasis), r, b);
    if (winner < 0)
        Say("    a draw moves the difference of the bets, (%d - %d) x %d = %d, to red\n", r, b, k,
            (r - b) * k);
    else if (!IsBlackUser(Game(), winner))
        Say("    red wins: red's bet, %d x %d = %d, moves from black to red\n", r, k, r * k);
    else
        Say("    black wins: black's bet, %d x %d = %d, moves from red to black\n", b, k, b * k);
    m_Report.Raw("settlement", JsonObject()
                                   .Number("stake", k)
                                   .Number("red_bet", r)
                                   .Number("black_bet", b)
                                   .Raw("scores", "[" + std::to_string(scores.records[0].nScoreChange) + "," +
                                                      std::to_string(scores.records[1].nScoreChange) + "]")
                                   .Str());
    for (int user = 0; user < 2; ++user)
        Say("    %s: score %+d, games %d, wins %d, losses %d\n", Who(user).c_str(),
            scores.records[user].nScoreChange, scores.records[user].nGameCount,
            scores.records[user].nWinCount, scores.records[user].nLoseCount);
}

}  // namespace

int PlayCommand(int argc, char** argv) {
    Options options;
    const CommandTable command{
        "kelm play",
        SYNOPSIS,
        ABOUT,
        EXITS,
        {
            Choice("--notation", "chinese|iccs|wxf", "how moves are printed (default chinese)",
                   options.notation,
                   {{"chinese", Notation::Chinese}, {"iccs", Notation::Iccs}, {"wxf", Notation::Wxf}}),
            EncodingOption(options.encoding),
            Number("--seed", "N", "the module's colour draw and layout choice start from N (default 1)",
                   options.seed, 0, 2147483647),
            Text("--layout", "FILE",
                 "start every game from the layout file FILE in mode 1, as an operator\nwould",
                 options.layout),
            Text("--capture", "OUT",
                 "write every step the server relays, and the spectator's status package,\nto OUT as hex "
                 "lines that kelm decode reads",
                 options.capture),
            JsonOption("one JSON object per game on standard output, and nothing else there"),
            MaxInputOption(),
        },
    };
    return Run(command, argc, argv, [&](const std::vector<std::string>& operands) {
        if (operands.size() > 1)
            Fail(EXIT_USAGE, "one record file at a time, not also " + Quote(operands[1]));
        if (!operands.empty())
            options.file = operands[0];
        if (options.layout == "-")
            Fail(EXIT_USAGE, "--layout wants a file, not standard input");
        if (options.capture == "-")
            Fail(EXIT_USAGE, "--capture wants a file: on standard output the steps would mix with the " +
                                 std::string(g_Json ? "JSON lines" : "transcript"));
        const std::string name = options.file.empty()  ? "bundled games"
                                 : options.file == "-" ? "stdin"
                                                       : Printable(options.file);
        const RecordFile records =
            options.file.empty()
                ? RecordFile{ParseRecords(std::string(BundledGames()), name), Encoding::Utf8, false}
                : ReadRecords(options.file, name, options.encoding);
        const std::vector<GameRecord>& games = records.games;
        // A game with no moves still counts when it records a result (a forfeit, an agreed draw).
        if (std::all_of(games.begin(), games.end(),
                        [](const GameRecord& g) { return g.moves.empty() && g.ending == Ending::None; }))
            Fail(EXIT_REFUSED, name + ": no game with moves in it");
        const std::string readAs = records.encoding == Encoding::Utf8
                                       ? ""
                                       : std::string(", read as ") + EncodingName(records.encoding);
        options.readAs = records.ReadAsHint();
        if (!options.layout.empty()) {
            options.layoutBytes = ReadLayoutFile(options.layout);
            if (!options.layoutBytes.starts_with(std::string_view(LAYOUT_MAGIC, sizeof LAYOUT_MAGIC)))
                Fail(EXIT_REFUSED, Printable(options.layout) + ": not a layout file (no KELM magic)");
        }
        // Opened before the scratch directory becomes the current one.
        std::unique_ptr<OutputFile> capture;
        if (!options.capture.empty())
            capture = std::make_unique<OutputFile>(options.capture);
        Say("kelm play: %s%s, %zu game%s at one table, seed %lld, moves in %s notation\n", name.c_str(),
            readAs.c_str(), games.size(), games.size() == 1 ? "" : "s", static_cast<long long>(options.seed),
            NotationName(options.notation));
        // The module reads layout files from the current directory: play in a scratch one.
        ScratchDirectory scratch;
        Table table(options);
        table.CaptureTo(capture.get());
        // A refused step stops its game; the table ends it and goes on with the next.
        std::size_t failed = 0;
        for (std::size_t i = 0; i < games.size(); ++i) {
            try {
                table.Play(games[i], static_cast<int>(i + 1), name);
                table.Report().Bool("played", true);
            } catch (const Failure& failure) {
                // Nothing can be said about a game whose output went nowhere.
                CheckOutput();
                std::fflush(stdout);
                std::fprintf(stderr, "kelm play: %.*s\n", static_cast<int>(failure.message.size()),
                             failure.message.data());
                Say("  (game %zu stopped)\n", i + 1);
                table.Report().Bool("played", false).Text("error", failure.message);
                table.Abandon();
                ++failed;
            }
            if (g_Json)
                table.Report().Print();
            table.FlushCapture();
            CheckOutput();
        }
        if (capture)
            capture->Close();
        Say("\n%zu of %zu game%s played as recorded\n", games.size() - failed, games.size(),
            games.size() == 1 ? "" : "s");
        if (failed > 0)
            Fail(EXIT_REFUSED, name + ": " + std::to_string(failed) + " of " + std::to_string(games.size()) +
                                   " game" + (games.size() == 1 ? "" : "s") + " not played as recorded");
        return 0;
    });
}

}  // namespace kelm
