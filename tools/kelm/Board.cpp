// kelm board: a position on the terminal, or as an SVG diagram for a report.
#include <cstring>
#include <filesystem>

#include "BoardText.h"
#include "Cli.h"
#include "Commands.h"
#include "Fen.h"
#include "Options.h"
#include "Record.h"
#include "Replay.h"

using namespace KELM;

namespace kelm {

namespace {

// Turns the arguments of kelm board into one position and shows it as text, as a FEN line and, if
// asked, as SVG. BoardCommand ties its local variables to the option table and gives Run a lambda
// that does the work. The lambda fills the board and the side to move either from a FEN or by
// replaying a record; only a record adds a last move and a title. The output part then reads
// nothing but those results, whichever way they came.
constexpr std::string_view SYNOPSIS =
    "kelm board [FEN | FILE [--game G] [--ply N] [--encoding E]] [--svg OUT.svg]";

constexpr std::string_view ABOUT =
    "Draws a position: the standard opening, a Xiangqi FEN, or a game record after N plies (by\n"
    "default after its last move), every move read and judged by the module as kelm play does.\n"
    "Pieces are the module's names; red is in colour on a terminal (see --color).\n";

constexpr std::string_view EXITS = "exit 0 on success, 1 on a malformed FEN or record, 2 on a usage error\n";

}  // namespace

int BoardCommand(int argc, char** argv) {
    std::string svg;
    // A ply of -1 means the option was not given. The table accepts 0 and up, so a user cannot
    // enter it.
    long long ply = -1, gameNumber = 1;
    Encoding encoding = Encoding::Auto;
    const CommandTable command{
        "kelm board",
        SYNOPSIS,
        ABOUT,
        EXITS,
        {
            Number("--game", "G", "the G-th game of the file (default 1)", gameNumber, 1, 100000),
            Number("--ply", "N", "the position after N plies, 0 the start", ply, 0, 100000),
            EncodingOption(encoding),
            Text("--svg", "OUT",
                 "also write an SVG diagram: river, palaces, point marks, the last move\nmarked; its "
                 "characters are drawn as strokes, so it needs no font;\n- writes it to standard output "
                 "instead of the board",
                 svg),
            MaxInputOption(),
        },
    };
    return Run(command, argc, argv, [&](const std::vector<std::string>& operands) {
        // A FEN given unquoted: its side and the other fields follow as words.
        std::string what;
        // Joins the operands with single blanks, so a board field and "w" given as two words
        // become one FEN again. A file name with single blanks comes together the same way.
        for (const std::string& operand : operands)
            what += (what.empty() ? "" : " ") + operand;
        KELMBoard board;
        KELMStepPackage last{};
        bool hasLast = false;
        bool blackToMove = false;
        std::string title;
        std::error_code error;
        // No operand means the standard opening, an existing file wins over reading the text as a
        // FEN, and "-" is standard input without being looked up. The error argument keeps exists
        // from throwing on text that is no usable path, which then counts as a FEN.
        if (what.empty() || (!std::filesystem::exists(what, error) && what != "-")) {
            if (ply >= 0)
                Fail(EXIT_USAGE, "--ply needs a record file");
            const std::string fen = what.empty() ? std::string(STANDARD_FEN) : what;
            FenPosition pos;
            // The second try adds a side to move, so a bare board field is taken with red to move.
            if (!ParseFen(fen, pos) && !ParseFen(fen + " w", pos)) {
                std::string why = "no side to move (w or b)";
                KELMBoard scratch;
                // ParseFen gives no reason, so the board field alone is parsed again to find one.
                // If that part is sound, the preset text about the side to move stands.
                ParseFenBoard(fen.substr(0, fen.find(' ')), scratch, why);
                Fail(EXIT_REFUSED, Quote(fen) + ": neither a file nor a Xiangqi FEN (" + why + ")");
            }
            std::memcpy(board, pos.board, sizeof board);
            blackToMove = pos.blackToMove;
        } else {
            const std::string name = what == "-" ? "stdin" : Printable(what);
            // Has to stay alive to the end of this branch: games and record below are references
            // into it.
            const RecordFile records = ReadRecords(what, name, encoding);
            const std::vector<GameRecord>& games = records.games;
            // The option table keeps the number at 1 or above and this test keeps it within the
            // file, so the index below is in range. It relies on Fail not returning.
            if (gameNumber > static_cast<long long>(games.size()))
                Fail(EXIT_REFUSED, name + ": game " + std::to_string(gameNumber) +
                                       " asked for, the file holds " + std::to_string(games.size()));
            const GameRecord& record = games[static_cast<std::size_t>(gameNumber - 1)];
            // The whole record is replayed even when an early ply is wanted, so a bad move later
            // in the game is still reported.
            const Replayed replayed =
                ReplayRecord(record, static_cast<int>(gameNumber), name, records.ReadAsHint());
            const std::size_t plies = replayed.moves.size();
            if (ply > static_cast<long long>(plies))
                Fail(EXIT_REFUSED, name + ": --ply " + std::to_string(ply) + " asked for, game " +
                                       std::to_string(gameNumber) + " has " + std::to_string(plies) +
                                       " plies");
            // Without --ply this is the position after the last move.
            const std::size_t at = ply < 0 ? plies : static_cast<std::size_t>(ply);
            replayed.BoardAfter(at, board);
            // Ply N was made by move N - 1 of the list, and the start position has no last move to
            // mark.
            if (at > 0) {
                last = replayed.moves[at - 1];
                hasLast = true;
            }
            // An odd number of plies swaps the side that began: with red first, after 3 plies,
            // false != true gives black to move.
            blackToMove = replayed.blackFirst != (at % 2 == 1);
            title =
                name + ", game " + std::to_string(gameNumber) + ", after " + std::to_string(at) + " plies";
        }
        // An SVG on standard output is all that goes there.
        if (svg == "-") {
            WriteOutput(svg, BoardSvg(board, hasLast ? &last : nullptr));
            return 0;
        }
        if (!title.empty())
            std::printf("%s\n", title.c_str());
        std::printf("%s", DrawBoard(board, UseColour(stdout), hasLast ? &last : nullptr).c_str());
        FenPosition pos;
        std::memcpy(pos.board, board, sizeof board);
        pos.blackToMove = blackToMove;
        std::printf("FEN %s\n", FormatFen(pos).c_str());
        // Only a file name gets here, since "-" has already returned above.
        if (!svg.empty()) {
            WriteFile(svg, BoardSvg(board, hasLast ? &last : nullptr));
            std::printf("wrote %s\n", Printable(svg).c_str());
        }
        return 0;
    });
}

}  // namespace kelm
