#pragma once

// Game records as people publish them: bare move lists, Xiangqi PGN, the WXF file form and
// DhtmlXQ move lists, one game or several. Text in, games out: nothing here reads a file.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Encoding.h"

namespace kelm {

struct MoveToken {
    std::string text;  // as the record writes it, marks and move numbers dropped
    int line;
};

// How a game ended, as far as the record says.
enum class Ending {
    None,  // no result recorded: play stops after the last move
    RedWins,
    BlackWins,
    Draw,
};

struct GameRecord {
    int line = 0;       // where the game begins
    std::string title;  // "[A] ..." line, or Event / Red / Black of the tags
    std::vector<std::pair<std::string, std::string>> tags;
    std::string startFen;  // empty: the standard opening
    int startFenLine = 0;
    std::string finalFen;  // the recorded final position, when the record gives one
    std::vector<MoveToken> moves;
    Ending ending = Ending::None;
    bool declaredLoss = false;  // the loser declared its loss rather than resign

    std::string Tag(std::string_view key) const;
};

// Splits record text (UTF-8) into games.
// - Tags "[Key "value"]" open a game (a tag after movetext opens the next); a line that begins as
//   a tag but does not close as one is an error. A title line "[A] ..." opens a game too.
// - "FORMAT WXF" opens a game in the WXF file form: header lines ("RED name;;;") become tags,
//   the moves stand between "START{" and "}END".
// - "[DhtmlXQ_movelist]" and a bare line of four-digit moves give DhtmlXQ moves.
// - A bare FEN line gives the start of the game that follows it.
// - Braces, parentheses, "/* */" (WXF) and ';' hold comments; lines that begin with '#' are
//   comments, where "start `FEN`" and "final FEN `FEN`" give the start and the recorded final
//   position. Move numbers ("1.", "12...") and the marks "!", "?", "!!", "$1" are skipped.
// - "1-0", "0-1", "1/2-1/2" and "*" give the result and end the movetext: what follows (an
//   export footer) is not moves, until the next game opens or a line starts again at move 1.
// Fails naming the line of an unterminated comment or a malformed tag.
std::vector<GameRecord> ParseRecords(const std::string& text, const std::string& file);

struct RecordFile {
    std::vector<GameRecord> games;
    Encoding encoding;  // what the bytes were read as
    bool guessed;       // judged from the bytes rather than named

    // For a message on a move that does not read: the legacy encoding judged from the bytes, which
    // may be the wrong one; empty when the encoding is UTF-8 or was named.
    std::string ReadAsHint() const;
};

// Record bytes in any encoding DecodeText reads, split into games.
RecordFile ReadRecords(std::string_view bytes, Encoding encoding, const std::string& file);

// The four real games bundled into kelm (tests/data/real-games.txt).
std::string_view BundledGames();

}  // namespace kelm
