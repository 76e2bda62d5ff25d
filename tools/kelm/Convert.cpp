// kelm convert: a game record written back out in ICCS, WXF or Chinese notation. Every move is
// read and judged by the module as kelm play does, so what comes out is what the module played.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Cli.h"
#include "Commands.h"
#include "Fen.h"
#include "Notation.h"
#include "Options.h"
#include "Record.h"
#include "Replay.h"

using namespace KELM;

namespace kelm {

namespace {

// Reads a record file, replays each of its games through the module and writes them all in one
// chosen notation. The command takes one operand and its options, and hands each game with its
// replayed moves to WriteGame, which appends to one string. That string goes out only after the
// last game has converted, so a game that fails leaves no partial output.
constexpr std::string_view SYNOPSIS = "kelm convert FILE|- --to iccs|wxf|chinese [--encoding E] [-o OUT]";

constexpr std::string_view ABOUT =
    "Writes a game record in another notation, in UTF-8: the tags and the result kept, the moves\n"
    "numbered. A move the record already writes in that notation keeps its own text; the others\n"
    "are written as published records write them: Chinese in the module's own text, with 前/中/后\n"
    "where like pieces share a file (the file for advisors and elephants, whose direction tells\n"
    "which). Reads whatever kelm play reads; - reads standard input.\n";

constexpr std::string_view EXITS =
    "exit 0 when every game converts, 1 when a move does not read or the module refuses it, 2 on a\n"
    "usage error\n";

// A game with no ending gives "*", the mark PGN uses for an unknown result.
const char* ResultText(Ending ending) {
    switch (ending) {
    case Ending::RedWins: return "1-0";
    case Ending::BlackWins: return "0-1";
    case Ending::Draw: return "1/2-1/2";
    case Ending::None: break;
    }
    return "*";
}

// Appends the game to out.
void WriteGame(const GameRecord& record, const Replayed& replayed, Notation notation, std::string& out) {
    // A copy, as the record stays unchanged. Missing tags are added to it; a record with no tags,
    // title or start position stays without a header.
    std::vector<std::pair<std::string, std::string>> tags = record.tags;
    if (tags.empty() && !record.title.empty())
        tags.emplace_back("Event", record.title);
    if (!tags.empty() && record.Tag("Result").empty())
        tags.emplace_back("Result", ResultText(record.ending));
    if (!record.startFen.empty() && record.Tag("FEN").empty())
        tags.emplace_back("FEN", record.startFen);
    if (!tags.empty()) {
        // A Format tag already there is rewritten in place, as the moves below are now in the
        // chosen notation; otherwise one is added at the end.
        bool format = false;
        for (auto& [key, value] : tags) {
            if (key == "Format") {
                value = NotationName(notation);
                format = true;
            }
        }
        if (!format)
            tags.emplace_back("Format", NotationName(notation));
        for (const auto& [key, value] : tags)
            out += "[" + key + " \"" + value + "\"]\n";
        out += "\n";
    }
    std::string line;
    KELMBoard board;
    std::memcpy(board, replayed.start, sizeof board);
    // The token advances together with i, so that replayed move i is matched with the text the
    // record gave for it.
    MoveList::Iterator token = record.moves.begin();
    for (std::size_t i = 0; i < replayed.moves.size(); ++i) {
        // ply counts half-moves as if red had begun: with black first, i = 0 is ply 1 and opens
        // "1. ...", and i = 1 is ply 2 and opens "2.".
        const std::size_t ply = i + (replayed.blackFirst ? 1 : 0);
        if (ply % 2 == 0 || i == 0)
            line = std::to_string(ply / 2 + 1) + "." + (ply % 2 == 1 ? " ..." : "");
        const std::string own = SourceText((*token).text, notation);
        line += " " + (own.empty() ? WriteMove(replayed.moves[i], board, notation) : own);
        // Only after the move is written, because WriteMove needs the board it was played from.
        PlayOn(board, replayed.moves[i]);
        ++token;
        // A line ends after black's move. The last line of a tagged game stays open, so that the
        // result added below follows on it.
        if (ply % 2 == 1 || i + 1 == replayed.moves.size()) {
            out += line + (i + 1 == replayed.moves.size() && !tags.empty() ? "" : "\n");
            line.clear();
        }
    }
    // A tagged game closes with a result even when that is "*"; an untagged one gets a result line
    // only when it has an ending.
    if (!tags.empty())
        out += std::string(replayed.moves.empty() ? "" : " ") + ResultText(record.ending) + "\n";
    else if (record.ending != Ending::None)
        out += std::string(ResultText(record.ending)) + "\n";
}

}  // namespace

int ConvertCommand(int argc, char** argv) {
    std::string output;
    // Left empty until --to is seen, so that a missing option can be told from a chosen notation;
    // there is no default.
    std::optional<Notation> notation;
    Encoding encoding = Encoding::Auto;
    const CommandTable command{
        "kelm convert",
        SYNOPSIS,
        ABOUT,
        EXITS,
        {
            ChoiceOf<Notation>(
                "--to", "iccs|wxf|chinese", "the notation written",
                {{"iccs", Notation::Iccs}, {"wxf", Notation::Wxf}, {"chinese", Notation::Chinese}},
                [&notation](Notation chosen) { notation = chosen; }),
            EncodingOption(encoding),
            {"--output", "-o", "OUT", "the file written (default, or -: standard output)",
             [&output](std::string_view text) { output = text; }},
            MaxInputOption(),
        },
    };
    return Run(command, argc, argv, [&](const std::vector<std::string>& operands) {
        if (operands.empty())
            Fail(EXIT_USAGE, "convert needs a record file");
        if (operands.size() > 1)
            Fail(EXIT_USAGE, "one record file at a time, not also " + Quote(operands[1]));
        if (!notation)
            Fail(EXIT_USAGE, "convert needs --to iccs, wxf or chinese");
        const std::string& input = operands[0];
        const std::string name = input == "-" ? "stdin" : Printable(input);
        const RecordFile records = ReadRecords(input, name, encoding);
        const std::vector<GameRecord>& games = records.games;
        if (games.empty())
            Fail(EXIT_REFUSED, name + ": no game in it");
        std::string written;
        for (std::size_t i = 0; i < games.size(); ++i) {
            const Replayed replayed =
                ReplayRecord(games[i], static_cast<int>(i + 1), name, records.ReadAsHint());
            if (i > 0)
                written += "\n";
            WriteGame(games[i], replayed, *notation, written);
        }
        WriteOutput(output.empty() ? "-" : output, written);
        return 0;
    });
}

}  // namespace kelm
