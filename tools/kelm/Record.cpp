// Record text into games.
#include "Record.h"

#include <algorithm>
#include <cctype>

#include "Cli.h"
#include "Fen.h"

namespace kelm {

namespace {

bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string Trim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// The ASCII character of a full-width form, the code point itself otherwise.
char32_t Narrow(char32_t c) {
    return c >= 0xFF01 && c <= 0xFF5E ? c - 0xFF01 + 0x21 : c;
}

bool IsDigit(char32_t c) {
    return Narrow(c) >= '0' && Narrow(c) <= '9';
}

bool IsCjk(char32_t c) {
    return c >= 0x2E80 && !(c >= 0xFF01 && c <= 0xFF5E);
}

// The text between "key `" and the next backquote, or empty.
std::string Quoted(std::string_view line, std::string_view key) {
    const std::string marker = std::string(key) + " `";
    const std::size_t at = line.find(marker);
    if (at == std::string_view::npos)
        return {};
    const std::size_t from = at + marker.size();
    const std::size_t to = line.find('`', from);
    return to == std::string_view::npos ? std::string() : std::string(line.substr(from, to - from));
}

bool ParseResult(std::string_view text, Ending& ending) {
    if (text == "1-0")
        ending = Ending::RedWins;
    else if (text == "0-1")
        ending = Ending::BlackWins;
    else if (text == "1/2-1/2" || text == "½-½")
        ending = Ending::Draw;
    else if (text == "*")
        ending = Ending::None;
    // In words, as Chinese records end: red wins, black wins, a draw.
    else if (text == "红胜" || text == "紅勝" || text == "黑负" || text == "黑負" || text == "红先胜" ||
             text == "紅先勝")
        ending = Ending::RedWins;
    else if (text == "黑胜" || text == "黑勝" || text == "红负" || text == "紅負" || text == "红先负" ||
             text == "紅先負")
        ending = Ending::BlackWins;
    else if (text == "和棋" || text == "和局" || text == "红先和" || text == "紅先和")
        ending = Ending::Draw;
    else
        return false;
    return true;
}

// Words separated by ASCII white space or the ideographic space, full-width forms folded; at most
// the first few when only those matter.
std::vector<std::string> Words(std::string_view text, std::size_t most = std::string_view::npos) {
    const std::string folded = FoldWidth(text);
    std::vector<std::string> words;
    for (std::size_t i = 0; words.size() < most;) {
        while (i < folded.size() && IsSpace(folded[i]))
            ++i;
        if (i == folded.size())
            break;
        const std::size_t begin = i;
        while (i < folded.size() && !IsSpace(folded[i]))
            ++i;
        words.emplace_back(folded, begin, i - begin);
    }
    return words;
}

// One tag or several on a line: [Key "value"] with \" and \\ escapes. A quote that no ']' follows
// is taken as part of the value, as some writers leave inner quotes unescaped. False, with the
// reason, when the line does not read so.
bool ParseTags(std::string_view line, std::vector<std::pair<std::string, std::string>>& tags,
               std::string& why) {
    std::size_t i = 0;
    const auto skipSpace = [&] {
        while (i < line.size() && IsSpace(line[i]))
            ++i;
    };
    for (skipSpace(); i < line.size(); skipSpace()) {
        if (line[i] != '[') {
            why = "text after a tag";
            return false;
        }
        ++i;
        std::string key;
        while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_'))
            key += line[i++];
        skipSpace();
        if (key.empty() || i >= line.size() || line[i] != '"') {
            why = "a tag is [Key \"value\"]";
            return false;
        }
        ++i;
        std::string value;
        bool closed = false;
        while (i < line.size()) {
            const char c = line[i++];
            if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                value += line[i++];
            } else if (c == '"') {
                std::size_t j = i;
                while (j < line.size() && IsSpace(line[j]))
                    ++j;
                if (j < line.size() && line[j] == ']') {
                    i = j + 1;
                    closed = true;
                    break;
                }
                value += c;
            } else {
                value += c;
            }
        }
        if (!closed) {
            why = "the tag's value has no closing quote and ']'";
            return false;
        }
        tags.emplace_back(key, value);
    }
    return true;
}

// A line that is a Xiangqi FEN: ten ranks, perhaps the side and the other fields.
bool IsFenLine(const std::string& line) {
    const std::string first = line.substr(0, line.find(' '));
    if (std::count(first.begin(), first.end(), '/') != 9)
        return false;
    FenPosition pos;
    return ParseFen(line, pos) || ParseFen(first + " w", pos);
}

// The result a DhtmlXQ record writes in words.
bool ParseDhtmlxqResult(std::string_view text, Ending& ending) {
    if (text.find("红胜") != std::string_view::npos || text.find("紅勝") != std::string_view::npos)
        ending = Ending::RedWins;
    else if (text.find("黑胜") != std::string_view::npos || text.find("黑勝") != std::string_view::npos)
        ending = Ending::BlackWins;
    else if (text.find("和") != std::string_view::npos)
        ending = Ending::Draw;
    else
        return ParseResult(text, ending);
    return true;
}

constexpr std::string_view DHTMLXQ_STANDARD =
    "8979695949392919097717866646260600102030405060708012720323436383";

class Parser {
public:
    explicit Parser(const std::string& file) : m_File(file) {}

    std::vector<GameRecord> Parse(const std::string& text);

private:
    GameRecord& Current(int line) {
        if (m_Games.empty())
            Open(line);
        return m_Games.back();
    }
    void Open(int line) {
        m_Games.emplace_back();
        m_Games.back().line = line;
        m_InMoves = m_Closed = m_Wxf = m_WxfHeader = false;
    }
    // A line that opens a game: the next one when the current has begun its movetext.
    GameRecord& OpenIfMoves(int line) {
        if (m_Games.empty() || m_InMoves || m_Closed)
            Open(line);
        return m_Games.back();
    }
    void TagLine(const std::string& line, int number);
    void TitleLine(const std::string& line, int number);
    void DhtmlxqLine(const std::string& line, int number);
    bool WxfHeaderLine(std::string& line, int number);
    void Movetext(std::string_view line, int number);
    // One word of movetext; false when it ends the movetext.
    bool Word(const std::string& word, int number);
    void AddDhtmlxqMoves(std::string_view digits, int number);

    const std::string& m_File;
    std::vector<GameRecord> m_Games;
    bool m_InMoves = false;    // the current game has movetext: a tag now opens the next game
    bool m_Closed = false;     // a result or "}END" ended the current game's movetext
    bool m_Wxf = false;        // the current game is in the WXF file form
    bool m_WxfHeader = false;  // ... and its header has not ended at "START{"
    // An open comment: its closing text, the line where it opened, how deep it nests.
    std::string m_CommentClose;
    int m_CommentLine = 0;
    std::vector<char32_t> m_Points;  // the code points of the word being read, reused
    int m_CommentDepth = 0;
};

void Parser::TagLine(const std::string& line, int number) {
    std::vector<std::pair<std::string, std::string>> tags;
    std::string why;
    if (!ParseTags(line, tags, why))
        Fail(EXIT_REFUSED, Where(m_File, number, line) + "a malformed tag: " + why);
    GameRecord& game = OpenIfMoves(number);
    for (const auto& [key, value] : tags) {
        game.tags.emplace_back(key, value);
        if (key == "FEN") {
            game.startFen = value;
            game.startFenLine = number;
        } else if (key == "Result") {
            if (!ParseResult(value, game.ending))
                Fail(EXIT_REFUSED, Where(m_File, number, value) + "a result is 1-0, 0-1, 1/2-1/2 or *");
        }
    }
}

// A title line: "[A] 2004-01-05, ... 1-0 (black resigned)".
void Parser::TitleLine(const std::string& line, int number) {
    Open(number);
    GameRecord& game = m_Games.back();
    game.title = line;
    for (const std::string& word : Words(line)) {
        std::string w = word;
        while (!w.empty() && (w.back() == ',' || w.back() == ';' || w.back() == '.'))
            w.pop_back();
        ParseResult(w == "*" ? "" : w, game.ending);
    }
    game.declaredLoss = line.find("declared") != std::string::npos;
}

// "[DhtmlXQ]", "[/DhtmlXQ]" and "[DhtmlXQ_key]value[/DhtmlXQ_key]", several on a line if need be.
void Parser::DhtmlxqLine(const std::string& line, int number) {
    std::size_t at = 0;
    while ((at = line.find("[DhtmlXQ", at)) != std::string::npos) {
        const std::size_t close = line.find(']', at);
        if (close == std::string::npos)
            Fail(EXIT_REFUSED, Where(m_File, number, line.substr(at)) + "a DhtmlXQ tag without ']'");
        const std::string name = line.substr(at + 1, close - at - 1);
        if (name == "DhtmlXQ") {
            OpenIfMoves(number);
            at = close + 1;
            continue;
        }
        const std::string end = "[/" + name + "]";
        const std::size_t endAt = line.find(end, close + 1);
        if (endAt == std::string::npos)
            Fail(EXIT_REFUSED, Where(m_File, number, line.substr(at, close - at + 1)) +
                                   "a DhtmlXQ tag that does not close on its line (" + end + ")");
        const std::string value = line.substr(close + 1, endAt - close - 1);
        const std::string key = name.starts_with("DhtmlXQ_") ? name.substr(8) : name;
        GameRecord& game = Current(number);
        if (key == "movelist") {
            if (value.find_first_not_of("0123456789") != std::string::npos || value.size() % 4 != 0)
                Fail(EXIT_REFUSED, Where(m_File, number, value.substr(0, 16)) +
                                       "a DhtmlXQ move list is four digits a move");
            AddDhtmlxqMoves(value, number);
            m_InMoves = true;
        } else if (key == "binit") {
            if (value != DHTMLXQ_STANDARD)
                Fail(EXIT_REFUSED, Where(m_File, number, value.substr(0, 16)) +
                                       "a DhtmlXQ start other than the standard opening is not read");
        } else {
            static const std::pair<std::string_view, std::string_view> names[] = {
                {"title", "Event"}, {"event", "Event"}, {"red", "Red"},    {"black", "Black"},
                {"date", "Date"},   {"place", "Site"},  {"round", "Round"}};
            std::string tag;
            for (const auto& [from, to] : names) {
                if (key == from)
                    tag = to;
            }
            if (!tag.empty() && !value.empty() && game.Tag(tag).empty())
                game.tags.emplace_back(tag, value);
            if (key == "result")
                ParseDhtmlxqResult(value, game.ending);  // the result tag written out is kelm's own
        }
        at = endAt + end.size();
    }
    if (line.find("[/DhtmlXQ]") != std::string::npos)
        m_Closed = true;
}

void Parser::AddDhtmlxqMoves(std::string_view digits, int number) {
    GameRecord& game = Current(number);
    for (std::size_t k = 0; k + 4 <= digits.size(); k += 4)
        game.moves.push_back({std::string(digits.substr(k, 4)), number});
}

// A line of a WXF header ("RED name;;;", "DATE 24-12-2022"); the line that opens the moves,
// "START{", leaves its rest in line for the movetext and answers false.
bool Parser::WxfHeaderLine(std::string& line, int number) {
    if (line.starts_with("START")) {
        std::size_t i = 5;
        while (i < line.size() && IsSpace(line[i]))
            ++i;
        if (i < line.size() && line[i] == '{') {
            line = line.substr(i + 1);
            m_WxfHeader = false;
            m_InMoves = true;
            return false;
        }
    }
    const std::size_t space = line.find_first_of(" \t");
    const std::string key = line.substr(0, space);
    if (key.empty() || !std::all_of(key.begin(), key.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        m_WxfHeader = false;  // no header line: the moves begin without "START{"
        m_InMoves = true;
        return false;
    }
    std::string value = space == std::string::npos ? std::string() : Trim(line.substr(space));
    if (key == "RED" || key == "BLACK")
        value = value.substr(0, value.find(';'));  // name;rating;country;
    if (value.empty())
        return true;
    GameRecord& game = m_Games.back();
    if (key == "RESULT") {
        if (!ParseResult(value, game.ending))
            Fail(EXIT_REFUSED, Where(m_File, number, value) + "a result is 1-0, 0-1, 1/2-1/2 or *");
        game.tags.emplace_back("Result", value);
        return true;
    }
    if (key == "FEN") {
        game.startFen = value;
        game.startFenLine = number;
    }
    static const std::pair<std::string_view, std::string_view> names[] = {
        {"RED", "Red"},    {"BLACK", "Black"}, {"DATE", "Date"}, {"EVENT", "Event"},
        {"PLACE", "Site"}, {"ROUND", "Round"}, {"GAME", "Game"}, {"FEN", "FEN"}};
    std::string tag = key;
    for (std::size_t i = 1; i < tag.size(); ++i)
        tag[i] = static_cast<char>(tag[i] - 'A' + 'a');
    for (const auto& [from, to] : names) {
        if (key == from)
            tag = to;
    }
    game.tags.emplace_back(tag, value);
    return true;
}

bool Parser::Word(const std::string& word, int number) {
    std::vector<char32_t>& c = m_Points;
    CodePointsInto(word, c);
    const auto dropMarks = [&] {
        const auto mark = [](char32_t x) { return Narrow(x) == '!' || Narrow(x) == '?'; };
        while (!c.empty() && mark(c.back()))
            c.pop_back();
        std::size_t i = 0;
        while (i < c.size() && mark(c[i]))
            ++i;
        c.erase(c.begin(), c.begin() + static_cast<long>(i));
    };
    dropMarks();
    if (c.empty() || (Narrow(c[0]) == '$' && c.size() > 1 && std::all_of(c.begin() + 1, c.end(), IsDigit)))
        return true;  // a mark alone ("!" after a move), or a numeric annotation ("$1")
    // A move number, "12." or "12...", perhaps glued to the move; a bare number alone.
    std::size_t digits = 0;
    while (digits < c.size() && IsDigit(c[digits]))
        ++digits;
    std::size_t periods = digits;
    while (periods < c.size() && Narrow(c[periods]) == '.')
        ++periods;
    if (digits == c.size())
        return true;
    if (digits > 0 && periods > digits)
        c.erase(c.begin(), c.begin() + static_cast<long>(periods));
    dropMarks();
    if (c.empty() ||
        std::all_of(c.begin(), c.end(), [](char32_t x) { return Narrow(x) == '.' || x == U'…'; }))
        return true;
    std::string token;
    token.reserve(word.size());
    for (const char32_t x : c)
        AppendUtf8(token, x);
    GameRecord& game = Current(number);
    m_InMoves = true;
    if (ParseResult(FoldWidth(token), game.ending))
        return false;
    // Chinese moves written without spaces: four characters each.
    if (c.size() > 4 && c.size() % 4 == 0 && IsCjk(c[0]) && IsCjk(c[4])) {
        for (std::size_t k = 0; k < c.size(); k += 4) {
            std::string move;
            for (std::size_t j = k; j < k + 4; ++j)
                AppendUtf8(move, c[j]);
            game.moves.push_back({move, number});
        }
        return true;
    }
    game.moves.push_back({token, number});
    return true;
}

// Movetext: comments out, then words, until the movetext ends.
void Parser::Movetext(std::string_view line, int number) {
    std::string word;
    const auto flush = [&] {
        if (!word.empty() && !Word(word, number))
            m_Closed = true;
        word.clear();
        return !m_Closed;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (m_CommentDepth > 0) {
            if (line.substr(i).starts_with(m_CommentClose)) {
                --m_CommentDepth;
                i += m_CommentClose.size() - 1;
            } else if ((ch == '{' && m_CommentClose == "}") || (ch == '(' && m_CommentClose == ")")) {
                ++m_CommentDepth;
            }
            continue;
        }
        const bool block = m_Wxf && line.substr(i).starts_with("/*");
        if (ch == '{' || ch == '(' || block) {
            if (!flush())
                break;
            m_CommentDepth = 1;
            m_CommentClose = block ? "*/" : ch == '{' ? "}" : ")";
            m_CommentLine = number;
            i += block ? 1 : 0;
        } else if (m_Wxf && line.substr(i).starts_with("}END")) {
            flush();
            m_Closed = true;
            break;
        } else if (ch == ';') {
            flush();
            break;
        } else if (IsSpace(ch) || line.substr(i).starts_with("\u3000")) {
            if (!flush())
                break;
            i += IsSpace(ch) ? 0 : 2;
        } else {
            word += ch;
        }
    }
    flush();
    if (m_Closed)
        m_CommentDepth = 0;  // a comment opened after the result is footer, never read
}

// The longest line a record may have: a game of a thousand moves on one line is a few kilobytes.
constexpr std::size_t MAX_LINE = std::size_t{1} << 20;

std::vector<GameRecord> Parser::Parse(const std::string& text) {
    // Lines are read in place: a stream over the text would hold a second copy of it.
    std::string_view rest = text, raw;
    const auto nextLine = [&] {
        if (rest.empty())
            return false;
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        raw = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        return true;
    };
    int number = 0;
    while (nextLine()) {
        ++number;
        // No record writes a line this long, and every step below copies the line a few times.
        if (raw.size() > MAX_LINE)
            Fail(EXIT_REFUSED, Where(m_File, number) + "a line of " + std::to_string(raw.size()) +
                                   " bytes: no line of a record is longer than " + SizeText(MAX_LINE));
        std::string line = Trim(raw);
        if (m_CommentDepth == 0) {
            if (line.empty())
                continue;
            if (line.starts_with("#")) {
                if (!m_Games.empty()) {
                    if (auto fen = Quoted(line, "start"); !fen.empty()) {
                        m_Games.back().startFen = fen;
                        m_Games.back().startFenLine = number;
                    }
                    if (auto fen = Quoted(line, "final FEN"); !fen.empty())
                        m_Games.back().finalFen = fen;
                }
                continue;
            }
            if (line.starts_with("[DhtmlXQ") || line.starts_with("[/DhtmlXQ")) {
                DhtmlxqLine(line, number);
                continue;
            }
            if (line.starts_with("[")) {
                // "[A] text" is a title; anything else in brackets must be a tag.
                const std::size_t close = line.find(']');
                const std::string label = close == std::string::npos ? "" : line.substr(1, close - 1);
                if (!label.empty() && label.find_first_of(" \t\"") == std::string::npos &&
                    (close + 1 == line.size() || IsSpace(line[close + 1])))
                    TitleLine(line, number);
                else
                    TagLine(line, number);
                continue;
            }
            const std::vector<std::string> words = Words(line, 2);
            if (words.size() >= 2 && words[0] == "FORMAT" && words[1] == "WXF") {
                Open(number);
                m_Wxf = m_WxfHeader = true;
                continue;
            }
            if (m_Wxf && m_WxfHeader) {
                if (line.starts_with("/*")) {
                    Movetext(line, number);  // a comment, perhaps over several lines
                    continue;
                }
                if (WxfHeaderLine(line, number))
                    continue;
            }
            if (line.size() % 4 == 0 && line.find_first_not_of("0123456789") == std::string::npos) {
                // A DhtmlXQ move list on a line of its own: four digits a move.
                if (m_Closed)
                    Open(number);
                AddDhtmlxqMoves(line, number);
                m_InMoves = true;
                continue;
            }
            if (IsFenLine(line)) {
                GameRecord& game = OpenIfMoves(number);
                game.startFen = line;
                game.startFenLine = number;
                continue;
            }
            if (m_Closed) {
                // Text after the result: a footer, unless a new bare game starts at move 1. A line
                // of ideographic spaces alone holds no word at all.
                if (words.empty())
                    continue;
                const std::string& first = words.front();
                if (!(first.starts_with("1.") &&
                      (first.size() == 2 || first[2] == '.' || !IsDigit(first[2]))))
                    continue;
                Open(number);
            }
        }
        Movetext(line, number);
    }
    if (m_CommentDepth > 0) {
        const std::string opener = m_CommentClose == "}" ? "{" : m_CommentClose == ")" ? "(" : "/*";
        Fail(EXIT_REFUSED, Where(m_File, m_CommentLine, opener) + "a comment that never closes");
    }
    for (GameRecord& game : m_Games) {
        if (!game.title.empty())
            continue;
        const std::string red = game.Tag("Red"), black = game.Tag("Black"), event = game.Tag("Event");
        game.title = event;
        if (!red.empty() || !black.empty())
            game.title += (event.empty() ? "" : ": ") + (red.empty() ? "?" : red) + " (red) vs " +
                          (black.empty() ? "?" : black);
    }
    return std::move(m_Games);
}

}  // namespace

std::string GameRecord::Tag(std::string_view key) const {
    for (const auto& [k, v] : tags) {
        if (k == key)
            return v;
    }
    return {};
}

std::vector<GameRecord> ParseRecords(const std::string& text, const std::string& file) {
    return Parser(file).Parse(text);
}

std::string RecordFile::ReadAsHint() const {
    if (!guessed || encoding == Encoding::Utf8)
        return {};
    return std::string(" (the file was read as ") + EncodingName(encoding) +
           ", judged from its bytes; --encoding names another)";
}

RecordFile ParseRecordBytes(std::string bytes, Encoding encoding, const std::string& file) {
    DecodedText decoded = DecodeText(bytes, encoding, file);
    std::string().swap(bytes);
    RecordFile out{ParseRecords(decoded.text, file), decoded.encoding, decoded.guessed};
    return out;
}

}  // namespace kelm
