// Record text into games.
#include "Record.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "Cli.h"

namespace kelm {

namespace {

std::string Trim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return std::string(text.substr(begin, end - begin));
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
    else
        return false;
    return true;
}

// Drops a leading move number: "12.", "12...", "12．".
std::string_view WithoutMoveNumber(std::string_view token) {
    std::size_t i = 0;
    while (i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])))
        ++i;
    if (i == 0 || i == token.size())
        return token;
    std::size_t j = i;
    while (j < token.size()) {
        if (token[j] == '.')
            ++j;
        else if (token.substr(j).starts_with("．"))
            j += std::string_view("．").size();
        else
            break;
    }
    return j == i ? token : token.substr(j);
}

// Words separated by ASCII white space or the ideographic space.
std::vector<std::string> Words(std::string_view text) {
    std::string spaced;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i).starts_with("\u3000")) {
            spaced += ' ';
            i += 2;
        } else {
            spaced += text[i];
        }
    }
    std::istringstream in(spaced);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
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
    std::vector<GameRecord> games;
    bool inMoves = false;  // the current game has movetext: a tag now opens the next game
    const auto current = [&](int line) -> GameRecord& {
        if (games.empty()) {
            games.emplace_back();
            games.back().line = line;
        }
        return games.back();
    };
    const auto open = [&](int line) {
        games.emplace_back();
        games.back().line = line;
        inMoves = false;
    };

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
    int lineNumber = 0;
    int commentDepth = 0, commentLine = 0;  // braces and parentheses
    char commentClose = 0;
    while (nextLine()) {
        ++lineNumber;
        const std::string line = Trim(raw);
        if (commentDepth == 0) {
            if (line.starts_with("#")) {
                if (!games.empty()) {
                    if (auto fen = Quoted(line, "start"); !fen.empty()) {
                        games.back().startFen = fen;
                        games.back().startFenLine = lineNumber;
                    }
                    if (auto fen = Quoted(line, "final FEN"); !fen.empty())
                        games.back().finalFen = fen;
                }
                continue;
            }
            if (line.starts_with("[")) {
                // A tag is [Key "value"] to the end of the line; anything else in brackets is a title.
                const std::size_t space = line.find(' ');
                const bool isTag =
                    line.size() >= 5 && line.ends_with("\"]") && space != std::string::npos && space > 1 &&
                    line[space + 1] == '"' &&
                    std::all_of(line.begin() + 1, line.begin() + static_cast<long>(space), [](char c) {
                        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                    });
                const std::string inner = line.substr(1, line.size() - 2);
                if (isTag) {
                    const std::string key = inner.substr(0, space - 1);
                    std::string value = inner.substr(space);
                    value = value.substr(1, value.size() - 2);
                    if (games.empty() || inMoves)
                        open(lineNumber);
                    GameRecord& game = games.back();
                    game.tags.emplace_back(key, value);
                    if (key == "FEN") {
                        game.startFen = value;
                        game.startFenLine = lineNumber;
                    } else if (key == "Result") {
                        if (!ParseResult(value, game.ending))
                            Fail(EXIT_REFUSED,
                                 Where(file, lineNumber, value) + "a result is 1-0, 0-1, 1/2-1/2 or *");
                    }
                } else {
                    // A title line: "[A] 2004-01-05, ... 1-0 (black resigned)".
                    if (line.find(']') == std::string::npos)
                        Fail(EXIT_REFUSED, Where(file, lineNumber, line) + "a tag or title line without ']'");
                    open(lineNumber);
                    GameRecord& game = games.back();
                    game.title = line;
                    for (const std::string& word : Words(line)) {
                        std::string w = word;
                        while (!w.empty() && (w.back() == ',' || w.back() == ';' || w.back() == '.'))
                            w.pop_back();
                        ParseResult(w == "*" ? "" : w, game.ending);
                    }
                    game.declaredLoss = line.find("declared") != std::string::npos;
                }
                continue;
            }
        }
        // Movetext: comments out, then words.
        std::string moves;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (commentDepth > 0) {
                if (c == commentClose)
                    --commentDepth;
                else if ((c == '{' && commentClose == '}') || (c == '(' && commentClose == ')'))
                    ++commentDepth;
                moves += ' ';
                continue;
            }
            if (c == '{' || c == '(') {
                commentDepth = 1;
                commentClose = c == '{' ? '}' : ')';
                commentLine = lineNumber;
                moves += ' ';
            } else if (c == ';') {
                break;
            } else {
                moves += c;
            }
        }
        for (const std::string& word : Words(moves)) {
            const std::string_view token = WithoutMoveNumber(word);
            if (token.empty() || token == "." || token.find_first_not_of('.') == std::string_view::npos)
                continue;
            if (std::all_of(token.begin(), token.end(),
                            [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                continue;  // a bare move number
            GameRecord& game = current(lineNumber);
            inMoves = true;
            if (ParseResult(token, game.ending))
                continue;
            // Chinese moves written without spaces: four characters each.
            const std::vector<char32_t> points = CodePoints(token);
            if (points.size() > 4 && points.size() % 4 == 0 && points[0] >= 0x2E80 && points[4] >= 0x2E80) {
                for (std::size_t k = 0; k < points.size(); k += 4) {
                    std::string move;
                    for (std::size_t j = k; j < k + 4; ++j)
                        move += Utf8Of(points[j]);
                    game.moves.push_back({move, lineNumber});
                }
                continue;
            }
            game.moves.push_back({std::string(token), lineNumber});
        }
    }
    if (commentDepth > 0)
        Fail(EXIT_REFUSED, Where(file, commentLine, std::string(1, commentClose == '}' ? '{' : '(')) +
                               "a comment that never closes");
    for (GameRecord& game : games) {
        if (!game.title.empty())
            continue;
        const std::string red = game.Tag("Red"), black = game.Tag("Black"), event = game.Tag("Event");
        game.title = event;
        if (!red.empty() || !black.empty())
            game.title += (event.empty() ? "" : ": ") + (red.empty() ? "?" : red) + " (red) vs " +
                          (black.empty() ? "?" : black);
    }
    return games;
}

std::vector<GameRecord> ReadRecords(const std::string& path, const std::string& name) {
    const std::string text = RecordTextAsUtf8(ReadInput(path), name);
    return ParseRecords(text, name);
}

}  // namespace kelm
