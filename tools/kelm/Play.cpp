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

// The module seeds its generator from the wall clock at a table's first game; the clock seam
// hands it the seed, which then also stands still so that no thinking time is charged.
std::time_t g_Clock = 1;
std::time_t Clock(std::time_t* out) {
    if (out != nullptr)
        *out = g_Clock;
    return g_Clock;
}

std::vector<unsigned char> LastStep(Gc_Game_Server& server) {
    const int length = server.GetLastStep(0, nullptr, 0, 0, 0);
    if (length <= 0)
        Fail(EXIT_REFUSED, "the server has no step to relay");
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    server.GetLastStep(0, bytes.data(), length, 0, 0);
    return bytes;
}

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

class Table {
public:
    Table(const Options& options) : m_Options(options) {
        g_Clock = options.seed;
        KELMServer::SetClock(&Clock);
        m_Server.reset(CreateGameServerObject());
        m_Ruler.reset(CreateRulerObject());
        if (!m_Server || !m_Ruler)
            Fail(EXIT_REFUSED, "the module's factories gave no object");
        std::strcpy(m_Users[0].szName, "player0");
        std::strcpy(m_Users[1].szName, "player1");
        m_Users[0].nUserId = 1001;
        m_Users[1].nUserId = 1002;
        m_Users[0].nStakeBasis = 5200;
        m_Users[1].nStakeBasis = 31000;
        m_Server->SetUserInfos(2, m_Users);
        for (KELMClient& client : m_Clients)
            client.SetUserInfos(2, m_Users);
    }
    ~Table() { KELMServer::SetClock(nullptr); }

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
    void Abandon() {
        m_Server->EndGame();
        for (KELMClient& client : m_Clients)
            client.EndGame();
        m_Spectator.reset();
    }

private:
    KELMServer& Server() { return static_cast<KELMServer&>(*m_Server); }
    KELMGame& Game() { return Server().m_Game; }
    std::string Who(int user) {
        return "user " + std::to_string(user) + (IsBlackUser(Game(), user) ? " (black)" : " (red)");
    }
    // Sends one step from user to the server and relays what it keeps to the clients and the
    // spectator, each of which must reach the server's result and state.
    Gc_Game_StepResult Send(int user, const unsigned char* bytes, unsigned length);
    void Relay(int user, Gc_Game_StepResult result);
    void CheckFollowers();
    void Settle();

    const Options& m_Options;
    std::unique_ptr<Gc_Game_Server> m_Server;
    std::unique_ptr<Gc_Game_Ruler> m_Ruler;
    Gc_Game_User m_Users[2];
    KELMClient m_Clients[2];
    std::unique_ptr<KELMClient> m_Spectator;
    std::string m_Game;  // "game N" for messages
    JsonObject m_Report;
    std::vector<std::string> m_Played;  // the game's moves in ICCS, for the report
    std::size_t m_Ply = 0;
    OutputFile* m_pCapture = nullptr;
    std::string m_Captured;  // this game's relayed steps and status packages, as hex lines
    void Capture(const std::string& what, const std::vector<unsigned char>& bytes);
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
    const Gc_Game_StepResult result = m_Server->Step(user, bytes, length);
    if (result != GSR_INVALID)
        Relay(user, result);
    return result;
}

void Table::Relay(int user, Gc_Game_StepResult result) {
    const std::vector<unsigned char> relayed = LastStep(*m_Server);
    const auto length = static_cast<unsigned>(relayed.size());
    Capture("ply " + std::to_string(m_Ply) + ", relayed from user " + std::to_string(user), relayed);
    // A start package comes from the server: each client takes it as from the user it expects.
    const bool start = relayed[0] == STEP_START;
    for (int k = 0; k < 2; ++k) {
        const int from = start ? m_Clients[k].m_Game.m_nTurn : user;
        if (m_Clients[k].Step(from, relayed.data(), length) != result)
            Fail(EXIT_REFUSED, m_Game + ", ply " + std::to_string(m_Ply) + ": client " + std::to_string(k) +
                                   " does not reach the server's result on the relayed step");
    }
    if (m_Spectator && m_Spectator->Step(user, relayed.data(), length) != result)
        Fail(EXIT_REFUSED, m_Game + ", ply " + std::to_string(m_Ply) +
                               ": the spectator does not reach the server's result on the relayed step");
    CheckFollowers();
}

void Table::CheckFollowers() {
    const KELMGame& g = Game();
    const auto check = [&](const KELMGame& f, const std::string& who) {
        const char* field = nullptr;
        if (f.m_nTurn != g.m_nTurn)
            field = "the turn";
        else if (f.m_bStarted != g.m_bStarted)
            field = "whether play has begun";
        else if (std::memcmp(f.m_nCurMap, g.m_nCurMap, sizeof g.m_nCurMap) != 0)
            field = "the board";
        else if (f.m_Steps.size() != g.m_Steps.size() ||
                 !std::equal(f.m_Steps.begin(), f.m_Steps.end(), g.m_Steps.begin()))
            field = "the moves";
        else if (f.m_nBlackUser != g.m_nBlackUser)
            field = "who plays black";
        else if (f.m_nRequest != g.m_nRequest || f.m_nRequester != g.m_nRequester)
            field = "the pending request";
        else if (f.m_nWinner != g.m_nWinner)
            field = "the winner";
        else if (std::memcmp(f.m_nJiangStatus, g.m_nJiangStatus, sizeof g.m_nJiangStatus) != 0)
            field = "the check status";
        if (field != nullptr)
            Fail(EXIT_REFUSED, m_Game + ", ply " + std::to_string(m_Ply) + ": " + who +
                                   " disagrees with the server on " + field);
    };
    check(m_Clients[0].m_Game, "client 0");
    check(m_Clients[1].m_Game, "client 1");
    if (m_Spectator)
        check(m_Spectator->m_Game, "the spectator");
}

void Table::Play(const GameRecord& record, int number, const std::string& file) {
    m_Game = "game " + std::to_string(number);
    m_Ply = 0;
    m_Spectator.reset();
    m_Report = JsonObject();
    m_Report.Number("game", number).Text("title", record.title);
    m_Played.clear();
    Say("\n%s: %s\n", m_Game.c_str(), record.title.empty() ? "(untitled)" : record.title.c_str());

    // The start: the standard opening, or a layout file the module reads in mode 1.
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

    m_Server->BeginGame(*m_Ruler, 0);
    for (KELMClient& client : m_Clients)
        client.BeginGame(*m_Ruler);
    const int red = Game().m_nBlackUser == 0 ? 1 : 0;
    m_Report.Number("red_user", red);
    Say("  colours drawn by the server: red is user %d, black is user %d\n", red, 1 - red);

    // Negotiation: the user on move proposes, the other repeats the proposal, which starts the game.
    // The clients learn the game from the start package the server relays then: before it they
    // know neither the colours nor the turn, so the proposals themselves stay with the server.
    KELMSettingPackage terms = {mode, {}, {}};
    WriteLe32(terms.nTotalTime, DEFAULT_TOTAL_TIME);
    WriteLe32(terms.nStepTime, DEFAULT_STEP_TIME);
    unsigned char setting[StepSize(STEP_SETTING)] = {STEP_SETTING};
    std::memcpy(setting + 1, &terms, sizeof terms);
    for (int round = 0; round < 4 && !Game().m_bStarted; ++round) {
        const int user = Game().m_nTurn;
        if (m_Server->Step(user, setting, sizeof setting) != GSR_CONTINUE)
            Fail(EXIT_REFUSED, m_Game + ": the server refuses the settings step of " + Who(user));
        if (!Game().m_bStarted) {
            Say("  settings: %s proposes %s, %d s in all, %d s a move\n", Who(user).c_str(), ModeName(mode),
                DEFAULT_TOTAL_TIME, DEFAULT_STEP_TIME);
        } else {
            Say("  settings: %s repeats the proposal: agreed\n", Who(user).c_str());
            Relay(user, GSR_CONTINUE);
        }
    }
    if (!Game().m_bStarted)
        Fail(EXIT_REFUSED, m_Game + ": the settings were never agreed");
    const std::vector<unsigned char> startStep = LastStep(*m_Server);
    const int firstMover = Game().m_nTurn;
    Say("  start: %s, %s moves first, bets red %d black %d, move limit %d plies; the server "
        "relays a %zu-byte start package\n",
        Game().m_bNormal ? "standard opening" : "layout from map.kelm",
        IsBlackUser(Game(), firstMover) ? "black" : "red", Server().m_nCurRedBet, Server().m_nCurBlackBet,
        Game().m_nMaxSteps, startStep.size());
    {
        FenPosition start;
        std::memcpy(start.board, Game().m_nStartMap, sizeof start.board);
        start.blackToMove = IsBlackUser(Game(), firstMover);
        m_Report.Text("start", Game().m_bNormal ? "standard" : "layout")
            .Text("start_fen", FormatFen(start))
            .Number("red_bet", Server().m_nCurRedBet)
            .Number("black_bet", Server().m_nCurBlackBet)
            .Number("move_limit", Game().m_nMaxSteps);
    }
    // How the game ended, for the report: the ending and the side that won ("" for none).
    std::string ending = "open", winner;

    // The moves, each sent by the user on move.
    bool over = false;
    std::string line;
    std::string notes;  // how ambiguous texts were read, after the line of their moves
    const auto flush = [&] {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (!line.empty())
            Say("%s\n", line.c_str());
        line.clear();
        std::fputs(notes.c_str(), stdout);
        notes.clear();
    };
    KELMStepPackage last{};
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
            notes += "  (" + Where(file, token.line, token.text) + "ply " + std::to_string(m_Ply + 1) + ": " +
                     read.detail + ")\n";
        const auto bytes = MoveStepBytes(move);
        KELMBoard before;
        std::memcpy(before, Game().m_nCurMap, sizeof before);
        ++m_Ply;
        const Gc_Game_StepResult result = Send(mover, bytes.data(), static_cast<unsigned>(bytes.size()));
        if (result == GSR_INVALID) {
            flush();
            KELMStep step;
            step.Create(bytes.data(), static_cast<unsigned>(bytes.size()));
            Fail(EXIT_REFUSED, where() + ": the server refuses " + FormatIccs(move) + ": " +
                                   VerdictName(Game()._CheckStep(mover, step)));
        }
        last = move;
        m_Played.push_back(FormatIccs(move));
        std::string text = WriteMove(move, before, m_Options.notation);
        if (result != GSR_GAMEOVER && Game().m_nJiangStatus[mover] == JIANG_CHECK)
            text += "+";
        const bool blackMove = IsBlackUser(Game(), mover);
        if (line.empty()) {
            const std::size_t number = (m_Ply + (IsBlackUser(Game(), firstMover) ? 1 : 0) + 1) / 2;
            const std::string label = std::to_string(number) + ". ";
            line = std::string(label.size() < 7 ? 7 - label.size() : 0, ' ') + label +
                   (blackMove ? Pad("…", 12) : "");
        }
        line += blackMove ? text : Pad(text, 12);
        if (blackMove)
            flush();
        if (result == GSR_GAMEOVER) {
            flush();
            over = true;
            if (Game().m_nWinner == mover) {
                Say("  end: %s takes the general: %s wins\n", Who(mover).c_str(),
                    blackMove ? "black" : "red");
                ending = "general taken";
                winner = blackMove ? "black" : "red";
            } else {
                Say("  end: the move limit of %d plies is reached: a draw\n", Game().m_nMaxSteps);
                ending = "move limit";
                winner = "none";
            }
        }
        if (m_Spectator == nullptr && m_Ply >= joinAt && line.empty() && !over) {
            flush();
            const int size = m_Server->GetGameStatus(0, nullptr, 0, true, 0, 0);
            std::vector<unsigned char> status(static_cast<std::size_t>(size));
            m_Server->GetGameStatus(0, status.data(), static_cast<unsigned>(size), true, 0, 0);
            Capture("status package after ply " + std::to_string(m_Ply), status);
            m_Spectator = std::make_unique<KELMClient>();
            m_Spectator->SetUserInfos(2, m_Users);
            if (!m_Spectator->RestoreGame(status.data(), static_cast<unsigned>(size), 0))
                Fail(EXIT_REFUSED, m_Game + ": the spectator cannot restore the server's status package");
            CheckFollowers();
            Say("  (a spectator joins after ply %zu from a %d-byte status package)\n", m_Ply, size);
            m_Report.Unsigned("spectator_ply", m_Ply);
        }
    }
    flush();

    // The recorded ending, as request and answer steps.
    bool settle = over;
    if (!over && record.ending != Ending::None) {
        const int onMove = Game().m_nTurn;
        const std::string moves = std::to_string(Game().m_Steps.size()) + " moves";
        if (record.ending == Ending::Draw) {
            const unsigned char offer[StepSize(STEP_REQUEST)] = {STEP_REQUEST, REQ_DRAW,
                                                                 static_cast<unsigned char>(onMove)};
            ++m_Ply;
            if (Send(onMove, offer, sizeof offer) == GSR_INVALID)
                Fail(EXIT_REFUSED,
                     m_Game + ": the server refuses the draw offer of " + Who(onMove) + " after " + moves +
                         ": a refused request (the module takes a draw offer after " +
                         (Game().m_bNormal
                              ? std::to_string(STANDARD_REQUEST_MOVES) + " moves"
                              : std::to_string(LAYOUT_REQUEST_MOVES) + " moves in a layout game") +
                         ")");
            Say("  end: %s offers a draw\n", Who(onMove).c_str());
            const unsigned char accept[StepSize(STEP_REQUEST)] = {STEP_REQUEST, REQ_DRAW,
                                                                  static_cast<unsigned char>(1 - onMove)};
            if (Send(1 - onMove, accept, sizeof accept) != GSR_GAMEOVER)
                Fail(EXIT_REFUSED, m_Game + ": the server refuses the acceptance of " + Who(1 - onMove) +
                                       ": a refused request");
            Say("  end: %s accepts: a draw\n", Who(1 - onMove).c_str());
            ending = "draw agreed";
            winner = "none";
            settle = true;
        } else {
            const bool redWins = record.ending == Ending::RedWins;
            const int loser = redWins ? Game().m_nBlackUser : 1 - Game().m_nBlackUser;
            if (loser != onMove) {
                // Every step comes from the user on move, and the winner has none that ends the
                // game in its favour: the result stands as the record gives it.
                Say("  end: %s wins as recorded (%s); %s, who lost, is not on move, and the module takes a "
                    "resignation or a declared loss only from the user on move: no step ends the game, "
                    "so it is not settled\n",
                    redWins ? "red" : "black", redWins ? "1-0" : "0-1", Who(loser).c_str());
                ending = "recorded";
                winner = redWins ? "red" : "black";
            } else {
                unsigned char request[StepSize(STEP_REQUEST)] = {STEP_REQUEST,
                                                                 record.declaredLoss ? REQ_LOSE : REQ_RESIGN,
                                                                 static_cast<unsigned char>(loser)};
                KELMStep resign;
                resign.Create(request, sizeof request);
                if (request[1] == REQ_RESIGN && Game()._CheckStep(loser, resign) != 0) {
                    Say("  (the module refuses a resignation after %s; %s declares its loss instead)\n",
                        moves.c_str(), Who(loser).c_str());
                    request[1] = REQ_LOSE;
                }
                ++m_Ply;
                if (Send(loser, request, sizeof request) != GSR_GAMEOVER)
                    Fail(EXIT_REFUSED, m_Game + ": the server refuses the " +
                                           (request[1] == REQ_LOSE ? "declared loss" : "resignation") +
                                           " of " + Who(loser) + ": a refused request");
                Say("  end: %s %s: %s wins\n", Who(loser).c_str(),
                    request[1] == REQ_LOSE ? "declares its loss" : "resigns", redWins ? "red" : "black");
                ending = request[1] == REQ_LOSE ? "declared loss" : "resignation";
                winner = redWins ? "red" : "black";
                settle = true;
            }
        }
        over = true;
    } else if (!over) {
        Say("  end: the record stops here with no result; the game is left open\n");
    }

    // The final position.
    FenPosition final;
    std::memcpy(final.board, Game().m_nCurMap, sizeof final.board);
    const int lastMover = Game().m_Steps.empty() ? -1 : (IsBlack(Game().m_Steps.back().item) ? 1 : 0);
    final.blackToMove = lastMover < 0 ? IsBlackUser(Game(), firstMover) : lastMover == 0;
    Say("  final position after %zu plies:\n", Game().m_Steps.size());
    std::string board =
        DrawBoard(Game().m_nCurMap, UseColour(stdout), Game().m_Steps.empty() ? nullptr : &last);
    for (std::size_t at = 0, next; at < board.size(); at = next + 1) {
        next = board.find('\n', at);
        Say("  %s\n", board.substr(at, next - at).c_str());
    }
    const std::string fen = FormatFen(final);
    Say("  FEN %s\n", fen.c_str());
    m_Report.Texts("moves", m_Played).Unsigned("plies", Game().m_Steps.size()).Text("ending", ending);
    if (winner.empty())
        m_Report.Null("winner");
    else
        m_Report.Text("winner", winner);
    m_Report.Text("final_fen", fen);
    if (!record.finalFen.empty()) {
        if (record.finalFen.substr(0, record.finalFen.find(' ')) != fen.substr(0, fen.find(' ')))
            Fail(EXIT_REFUSED, m_Game + ": the final position differs from the recorded " + record.finalFen);
        Say("  (the final position is the one recorded)\n");
    }
    Say("  both clients%s agreed with the server after every step\n",
        m_Spectator ? " and the spectator" : "");
    if (settle)
        Settle();
    m_Server->EndGame();
    for (KELMClient& client : m_Clients)
        client.EndGame();
}

void Table::Settle() {
    Gc_Game_Score scores[2]{};
    if (!m_Server->SettleGame(scores, 2))
        Fail(EXIT_REFUSED, m_Game + ": the server refuses to settle");
    const KELMServer& s = Server();
    const int k = s.m_nStakeRate, r = s.m_nCurRedBet, b = s.m_nCurBlackBet;
    const int winner = Game().m_nWinner;
    Say("  settlement: stake x%d (set by the smaller stake basis of the two users, %d), bets red %d "
        "black %d\n",
        k, std::min(m_Users[0].nStakeBasis, m_Users[1].nStakeBasis), r, b);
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
                                   .Raw("scores", "[" + std::to_string(scores[0].nScoreChange) + "," +
                                                      std::to_string(scores[1].nScoreChange) + "]")
                                   .Str());
    for (int user = 0; user < 2; ++user)
        Say("    %s: score %+d, games %d, wins %d, losses %d\n", Who(user).c_str(), scores[user].nScoreChange,
            scores[user].nGameCount, scores[user].nWinCount, scores[user].nLoseCount);
}

}  // namespace

int PlayCommand(int argc, char** argv) {
    Options options;
    const CommandSpec spec{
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
    return Run(spec, argc, argv, [&](const std::vector<std::string>& operands) {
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
