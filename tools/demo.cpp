// kelm-demo: plays real games at one table as a host would run it. A server judges every step,
// two clients follow what it relays, a late joiner restores from a status package halfway, and
// each game ends as it really did (resignation or agreed draw) and is settled.
#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Fen.h"
#include "KELMLogic.h"

using namespace KELM;

namespace {

// Replays recorded games through one server and its followers, and reports whether each ends in
// the recorded position. ReadGames turns the text file into RealGame entries, and main hands them
// one by one to PlayGame with the same server and the same two clients. Within a game each step
// goes to the server first; once accepted, LastStep fetches the server's own bytes, and those are
// what the followers receive. A game that starts from another position needs its layout file
// written to the current directory before BeginGame, which is why main works in a scratch
// directory.
struct RealGame {
    std::string title;
    std::string startFen{STANDARD_FEN};
    std::string finalFen;
    std::vector<std::string> moves;
    bool drawn = false;
};

// Returns the text between backquotes after the key, or an empty string when the key is missing.
// For key "start" in "start `abc`" the value begins at 0 + 5 + 2 = 7 and runs to the quote at 10.
// Without a closing quote it runs to the end of the line.
std::string Between(const std::string& line, const std::string& key) {
    const auto at = line.find(key + " `");
    if (at == std::string::npos)
        return {};
    const auto from = at + key.size() + 2;
    return line.substr(from, line.find('`', from) - from);
}

// The first character decides what a line is: "[" opens a game, "#" carries its FENs, and other
// lines hold moves parted by blanks. Lines before the first "[" are dropped. A file that cannot be
// opened gives an empty list, which main turns into exit code 1.
std::vector<RealGame> ReadGames(const char* path) {
    std::vector<RealGame> games;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("[")) {
            games.push_back({});
            games.back().title = line;
            // Any other result is played as a win for red, since PlayGame then lets black resign.
            games.back().drawn = line.find("1/2-1/2") != std::string::npos;
        } else if (games.empty()) {
            continue;
        } else if (line.starts_with("#")) {
            // Without a start entry the game keeps the standard opening that RealGame begins with.
            if (auto start = Between(line, "start"); !start.empty())
                games.back().startFen = start;
            games.back().finalFen = Between(line, "final FEN");
        } else {
            std::istringstream words(line);
            for (std::string move; words >> move;)
                games.back().moves.push_back(move);
        }
    }
    return games;
}

// GBK text as UTF-8 for the terminal.
std::string Utf8(const std::string& gbk) {
    // Opened once and kept for the whole run, as each move printed needs it.
    static iconv_t cd = iconv_open("UTF-8", "GBK");
    // A two-byte GBK character takes at most three bytes in UTF-8, so twice the input leaves room:
    // 10 bytes of Chinese become 15, in a buffer of 21.
    std::string out(gbk.size() * 2 + 1, '\0');
    char* in = const_cast<char*>(gbk.data());
    char* to = out.data();
    std::size_t inLeft = gbk.size(), outLeft = out.size();
    if (cd == reinterpret_cast<iconv_t>(-1) ||
        iconv(cd, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1))
        return "?";
    // iconv lowers outLeft by what it wrote, so the difference is the true length.
    out.resize(out.size() - outLeft);
    return out;
}

// Asks twice: with no buffer for the size, then with one of that size for the bytes. It has to be
// called after an accepted step and before the next one, or it would relay a different step.
std::vector<unsigned char> LastStep(Gc_Game_Server& server) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(server.GetLastStep(0, nullptr, 0, 0, 0)));
    server.GetLastStep(0, bytes.data(), static_cast<int>(bytes.size()), 0, 0);
    return bytes;
}

// A layout file of one record, so that a game from another start position comes from "map.kelm".
void WriteLayout(const std::filesystem::path& dir, const FenPosition& pos) {
    unsigned char file[8 + 98] = {'K', 'E', 'L', 'M', 1, 0, 0, 0};
    unsigned char* record = file + 8;
    record[0] = pos.blackToMove ? 1 : 0;
    record[4] = 10;  // red gives odds: it stakes more
    record[6] = 2;
    // The 90 cells follow eight leading bytes and so fill the 98-byte record exactly.
    std::memcpy(record + 8, pos.board, 90);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the game begins.
    std::ofstream(dir / "map.kelm", std::ios::binary).write(reinterpret_cast<const char*>(file), sizeof file);
}

// Succeeds only when the server accepts every step, the game ends, the final FEN equals the
// recorded one and all followers hold the server's board.
bool PlayGame(const RealGame& game, Gc_Game_Server& server, KELMClient (&clients)[2]) {
    // static_cast checks nothing: the object passed in has to be a KELMServer. The cast gives
    // access to the game state and the bets.
    auto& table = static_cast<KELMServer&>(server);
    FenPosition start;
    ParseFen(game.startFen, start);
    const bool standard = game.startFen == STANDARD_FEN;
    if (!standard)
        WriteLayout(std::filesystem::current_path(), start);

    KELMRuler ruler;
    server.BeginGame(ruler, 0);
    for (auto& client : clients)
        client.BeginGame(ruler);
    const int red = table.m_Game.m_nBlackUser == 0 ? 1 : 0;
    std::cout << "\n" << game.title << "\n  red is user " << red << ", black is user " << 1 - red << "\n";

    // Negotiation: the red user proposes, the black user repeats it, and the server relays the start.
    unsigned char setting[10] = {STEP_SETTING, static_cast<unsigned char>(standard ? 0 : 1)};
    // Two 32-bit values follow the step code and the layout byte, at offsets 2 and 6, which fills
    // the ten bytes.
    WriteLe32(setting + 2, 1200);
    WriteLe32(setting + 6, 30);
    server.Step(red, setting, sizeof setting);
    // The second setting has to be accepted and also start the game; moves sent to a table that
    // has not started would mean nothing.
    if (server.Step(1 - red, setting, sizeof setting) != GSR_CONTINUE || !table.m_Game.m_bStarted)
        return false;
    auto startStep = LastStep(server);
    for (auto& client : clients)
        client.Step(client.m_Game.m_nTurn, startStep.data(), static_cast<unsigned>(startStep.size()));

    std::unique_ptr<KELMClient> joiner;
    std::string line;
    for (std::size_t ply = 0; ply < game.moves.size(); ++ply) {
        KELMGame& g = table.m_Game;
        // Read before the server takes the step, since the turn passes with it. The relay and the
        // check mark below still need the side that moved.
        const int mover = g.m_nTurn;
        unsigned char bytes[6] = {STEP_MOVE};
        KELMStepPackage move;
        if (!ParseIccs(game.moves[ply], g.m_nCurMap, move))
            return false;
        // The package is a piece code and two row and column pairs, five bytes, which fill the
        // message after its step code.
        std::memcpy(bytes + 1, &move, sizeof move);
        KELMStep step;
        step.Create(bytes, sizeof bytes);
        if (server.Step(mover, bytes, sizeof bytes) == GSR_INVALID) {
            std::cout << "  refused: " << game.moves[ply] << "\n";
            return false;
        }
        // Followers are fed from the server's record of the step, not from the bytes sent in, so
        // they depend on what it relays.
        const auto relayed = LastStep(server);
        for (auto& client : clients)
            client.Step(mover, relayed.data(), static_cast<unsigned>(relayed.size()));
        if (joiner)
            joiner->Step(mover, relayed.data(), static_cast<unsigned>(relayed.size()));

        // Two plies share a line: an even index opens a new one, so plies 1 and 2 stand together,
        // then 3 and 4.
        line += (ply % 2 ? "  " : "\n  ") + std::to_string(ply + 1) + ". " + Utf8(step.ToString());
        if (g.m_nJiangStatus[mover] == JIANG_CHECK)
            line += "+";
        // With 61 moves the spectator arrives after ply 30. This comes after the relay above, so
        // the ply already contained in the package is not sent to it a second time.
        if (ply + 1 == game.moves.size() / 2) {
            // A late joiner arrives: it loads the status package and follows from here on.
            std::vector<unsigned char> status(
                static_cast<std::size_t>(server.GetGameStatus(0, nullptr, 0, true, 0, 0)));
            server.GetGameStatus(0, status.data(), static_cast<unsigned>(status.size()), true, 0, 0);
            joiner = std::make_unique<KELMClient>();
            joiner->RestoreGame(status.data(), static_cast<unsigned>(status.size()), 0);
            line += "   [a spectator joins: " + std::to_string(status.size()) + "-byte status package]";
        }
    }
    // Drops the line break that the first ply put in front.
    std::cout << line.substr(1) << "\n";

    // The end as it was played: black resigns, or the side on move offers a draw that is accepted.
    KELMGame& g = table.m_Game;
    const int loser = 1 - red;
    // Saved before the ending steps are sent, as the final FEN below takes its side to move from
    // it.
    const int onMove = g.m_nTurn;
    std::vector<std::pair<int, std::vector<unsigned char>>> ending;
    if (game.drawn) {
        ending.push_back({onMove, {STEP_REQUEST, REQ_DRAW, static_cast<unsigned char>(onMove)}});
        ending.push_back({1 - onMove, {STEP_REQUEST, REQ_DRAW, 1}});
    } else {
        ending.push_back({loser, {STEP_REQUEST, REQ_RESIGN, static_cast<unsigned char>(loser)}});
    }
    // Keeps the answer to the last step sent. A draw takes two steps, so only the reply to the
    // second can be the end of the game.
    Gc_Game_StepResult result = GSR_INVALID;
    for (auto& [user, bytes] : ending) {
        result = server.Step(user, bytes.data(), static_cast<unsigned>(bytes.size()));
        if (result == GSR_INVALID)
            break;
        const auto relayed = LastStep(server);
        for (auto& client : clients)
            client.Step(user, relayed.data(), static_cast<unsigned>(relayed.size()));
        joiner->Step(user, relayed.data(), static_cast<unsigned>(relayed.size()));
    }

    FenPosition final{};
    std::memcpy(final.board, g.m_nCurMap, 90);
    final.blackToMove = onMove == 1 - red;
    const std::string fen = FormatFen(final);
    // The step count is compared as well as the board, to show that the spectator has the moves
    // made before it joined.
    const bool followed = std::memcmp(clients[0].m_Game.m_nCurMap, g.m_nCurMap, 90) == 0 &&
                          std::memcmp(clients[1].m_Game.m_nCurMap, g.m_nCurMap, 90) == 0 &&
                          std::memcmp(joiner->m_Game.m_nCurMap, g.m_nCurMap, 90) == 0 &&
                          joiner->m_Game.m_Steps.size() == g.m_Steps.size();
    std::cout << "  final position " << fen
              << (fen == game.finalFen ? "  (as recorded)" : "  (DIFFERS from the record)")
              << "\n  both clients and the spectator " << (followed ? "agree with the server" : "DISAGREE")
              << "\n";
    if (result != GSR_GAMEOVER) {
        std::cout << "  the game did not end as recorded\n";
        return false;
    }
    Gc_Game_Score scores[2];
    server.SettleGame(scores, 2);
    std::cout << "  result: "
              << (g.m_nWinner < 0 ? std::string("draw") : "user " + std::to_string(g.m_nWinner) + " wins")
              << "; stake x" << table.m_nStakeRate << ", bets red " << table.m_nCurRedBet << " black "
              << table.m_nCurBlackBet << "; score changes: user 0 " << scores[0].nScoreChange << ", user 1 "
              << scores[1].nScoreChange << "\n";
    server.EndGame();
    for (auto& client : clients)
        client.EndGame();
    // Scores and bets are printed only; they have no say in whether the game counts as replayed.
    return fen == game.finalFen && followed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: kelm-demo real-games.txt\n";
        return 2;
    }
    // Read before the directory changes, because the path given may be relative.
    const auto games = ReadGames(argv[1]);
    // Layout files are read from the current directory: play in a scratch one.
    const auto home = std::filesystem::current_path();
    // The process id keeps two runs at the same time out of each other's layout files.
    const auto scratch = std::filesystem::temp_directory_path() / ("kelm-demo-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    std::filesystem::current_path(scratch);

    Gc_Game_User users[2];
    std::strcpy(users[0].szName, "Lu");
    std::strcpy(users[1].szName, "Xu");
    users[0].nUserId = 1001;
    users[1].nUserId = 1002;
    users[0].nStakeBasis = 5200;
    users[1].nStakeBasis = 31000;
    std::unique_ptr<Gc_Game_Server> server(CreateGameServerObject());
    server->SetUserInfos(2, users);
    KELMClient clients[2];
    for (auto& client : clients)
        client.SetUserInfos(2, users);

    int failures = 0;
    for (const auto& game : games)
        failures += PlayGame(game, *server, clients) ? 0 : 1;
    // Leaves the scratch directory before deleting it, so that the process does not stand in a
    // removed directory.
    std::filesystem::current_path(home);
    std::filesystem::remove_all(scratch);
    std::cout << "\n" << games.size() - failures << " of " << games.size() << " games replayed as recorded\n";
    // A file without games is a failure too, so an empty input cannot pass as a good run.
    return failures == 0 && !games.empty() ? 0 : 1;
}
