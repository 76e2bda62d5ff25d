// kelm board: a position on the terminal, or as an SVG diagram for a report.
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "BoardText.h"
#include "Cli.h"
#include "Commands.h"
#include "Fen.h"
#include "Record.h"
#include "Replay.h"

using namespace KELM;

namespace kelm {

namespace {

constexpr std::string_view SYNOPSIS =
    "kelm board [FEN | FILE [--game G] [--ply N] [--encoding E]] [--svg OUT.svg]";

void Usage() {
    std::printf("usage: %.*s\n", static_cast<int>(SYNOPSIS.size()), SYNOPSIS.data());
    std::fputs("Draws a position: the standard opening, a Xiangqi FEN, or a game record after N plies (by\n"
               "default after its last move), every move read and judged by the module as kelm play does.\n"
               "  --game G      the G-th game of the file (default 1)\n"
               "  --ply N       the position after N plies, 0 the start\n"
               "  --encoding E  the record's encoding (default: judged from the bytes)\n"
               "  --svg OUT     also write an SVG diagram: river, palaces, point marks, the last move\n"
               "                marked; its characters are drawn as strokes, so it needs no font\n"
               "Pieces are the module's names; red is in colour when standard output is a terminal.\n",
               stdout);
}

}  // namespace

int BoardCommand(int argc, char** argv) {
    return Run("board", SYNOPSIS, [&] {
        std::string what, svg;
        long long ply = -1, gameNumber = 1;
        Encoding encoding = Encoding::Auto;
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (IsHelp(arg)) {
                Usage();
                return 0;
            } else if (InputOption(argc, argv, i)) {
            } else if (arg == "--svg") {
                svg = OptionValue(argc, argv, i);
            } else if (arg == "--ply") {
                ply = NumberOption("--ply", OptionValue(argc, argv, i), 0, 100000);
            } else if (arg == "--encoding") {
                const std::string name = OptionValue(argc, argv, i);
                if (!ParseEncodingName(name, encoding))
                    Fail(EXIT_USAGE,
                         "--encoding is utf-8, gbk, big5, utf-16le or utf-16be, not " + Quote(name));
            } else if (arg == "--game") {
                gameNumber = NumberOption("--game", OptionValue(argc, argv, i), 1, 100000);
            } else if (arg.starts_with("--")) {
                Fail(EXIT_USAGE, "unknown option " + Quote(arg));
            } else if (!what.empty()) {
                // A FEN given unquoted: its side and the other fields follow as words.
                what += " " + std::string(arg);
            } else {
                what = arg;
            }
        }
        KELMBoard board;
        KELMStepPackage last{};
        bool hasLast = false;
        bool blackToMove = false;
        std::string title;
        std::error_code error;
        if (what.empty() || (!std::filesystem::exists(what, error) && what != "-")) {
            if (ply >= 0)
                Fail(EXIT_USAGE, "--ply needs a record file");
            const std::string fen = what.empty() ? std::string(STANDARD_FEN) : what;
            FenPosition pos;
            if (!ParseFen(fen, pos) && !ParseFen(fen + " w", pos)) {
                std::string why = "no side to move (w or b)";
                KELMBoard scratch;
                ParseFenBoard(fen.substr(0, fen.find(' ')), scratch, why);
                Fail(EXIT_REFUSED, Quote(fen) + ": neither a file nor a Xiangqi FEN (" + why + ")");
            }
            std::memcpy(board, pos.board, sizeof board);
            blackToMove = pos.blackToMove;
        } else {
            const std::string name = what == "-" ? "stdin" : Printable(what);
            const RecordFile records = ReadRecords(what, name, encoding);
            const std::vector<GameRecord>& games = records.games;
            if (gameNumber > static_cast<long long>(games.size()))
                Fail(EXIT_REFUSED, name + ": game " + std::to_string(gameNumber) +
                                       " asked for, the file holds " + std::to_string(games.size()));
            const GameRecord& record = games[static_cast<std::size_t>(gameNumber - 1)];
            const Replayed replayed =
                ReplayRecord(record, static_cast<int>(gameNumber), name, records.ReadAsHint());
            const std::size_t plies = replayed.moves.size();
            if (ply > static_cast<long long>(plies))
                Fail(EXIT_REFUSED, name + ": --ply " + std::to_string(ply) + " asked for, game " +
                                       std::to_string(gameNumber) + " has " + std::to_string(plies) +
                                       " plies");
            const std::size_t at = ply < 0 ? plies : static_cast<std::size_t>(ply);
            replayed.BoardAfter(at, board);
            if (at > 0) {
                last = replayed.moves[at - 1];
                hasLast = true;
            }
            blackToMove = replayed.blackFirst != (at % 2 == 1);
            title =
                name + ", game " + std::to_string(gameNumber) + ", after " + std::to_string(at) + " plies";
        }
        if (!title.empty())
            std::printf("%s\n", title.c_str());
        std::printf("%s", DrawBoard(board, isatty(STDOUT_FILENO) != 0, hasLast ? &last : nullptr).c_str());
        FenPosition pos;
        std::memcpy(pos.board, board, sizeof board);
        pos.blackToMove = blackToMove;
        std::printf("FEN %s\n", FormatFen(pos).c_str());
        if (!svg.empty()) {
            WriteFile(svg, BoardSvg(board, hasLast ? &last : nullptr));
            std::printf("wrote %s\n", svg.c_str());
        }
        return 0;
    });
}

}  // namespace kelm
