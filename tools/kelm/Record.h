#pragma once

// Game records as people have them: bare move lists or Xiangqi PGN, one game or several.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelm {

struct MoveToken {
    std::string text;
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

// Splits record text (UTF-8) into games. Tags "[Key "value"]" and title lines "[X] ..." open a
// game; braces, parentheses and ';' hold comments; lines that begin with '#' are comments, where
// "start `FEN`" and "final FEN `FEN`" give the start and the recorded final position; move
// numbers ("1.", "12...") anywhere are skipped; "1-0", "0-1", "1/2-1/2" and "*" give the result.
// Fails naming the line of an unterminated comment or a malformed tag.
std::vector<GameRecord> ParseRecords(const std::string& text, const std::string& file);

// The four real games bundled into kelm (tests/data/real-games.txt).
std::string_view BundledGames();

}  // namespace kelm
