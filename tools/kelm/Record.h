#pragma once

// Game records as people publish them: bare move lists, Xiangqi PGN, the WXF file form and
// DhtmlXQ move lists, one game or several. Text in, games out: nothing here reads a file.
#include <cstddef>
#include <cstdint>
#include <iterator>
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

// The move tokens of one game, read back as MoveTokens. A record may hold millions of moves: each
// costs its text and four bytes here, not a string object of its own.
class MoveList {
public:
    // Walks the tokens in order, keeping its place among the lines so that no token looks it up.
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = MoveToken;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = MoveToken;
        Iterator(const MoveList& list, std::size_t i) : m_List(&list), m_Index(i) {}
        MoveToken operator*() const { return m_List->Token(m_Index, m_Line); }
        Iterator& operator++() {
            ++m_Index;
            while (m_Line + 1 < m_List->m_Lines.size() && m_List->m_Lines[m_Line + 1].first <= m_Index)
                ++m_Line;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_Index == other.m_Index; }

    private:
        const MoveList* m_List;
        std::size_t m_Index;
        std::size_t m_Line = 0;  // the entry of m_Lines that token m_Index is on
    };

    void push_back(const MoveToken& token);
    std::size_t size() const { return m_Ends.size(); }
    bool empty() const { return m_Ends.empty(); }
    Iterator begin() const { return {*this, 0}; }
    Iterator end() const { return {*this, size()}; }

private:
    MoveToken Token(std::size_t i, std::size_t line) const;

    std::string m_Text;                                  // the tokens' text, one after another
    std::vector<std::uint32_t> m_Ends;                   // where each token's text ends in m_Text
    std::vector<std::pair<std::uint32_t, int>> m_Lines;  // the first token of each line, and the line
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
    MoveList moves;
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

// Record bytes in any encoding DecodeText reads, split into games; the bytes are let go once they
// are text, and the text once it is parsed.
RecordFile ParseRecordBytes(std::string bytes, Encoding encoding, const std::string& file);

// The games of a record file, or of standard input for "-" (name is the file's name in messages):
// ReadInput, then ParseRecordBytes. In RecordInput.cpp, apart from the reader, which reads no file.
RecordFile ReadRecords(const std::string& path, const std::string& name, Encoding encoding = Encoding::Auto);

// The four real games bundled into kelm (tests/data/real-games.txt).
std::string_view BundledGames();

}  // namespace kelm
