// Boards for the terminal and for reports.
#include "BoardText.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Cli.h"
#include "Encoding.h"
#include "Fen.h"
#include "Glyphs.h"

using namespace KELM;

namespace kelm {

// Draws a board of piece codes as terminal text or as an SVG document, and gives its placement
// field in FEN. Row 0 is red's back rank and belongs at the bottom, so DrawBoard counts rows
// downwards and BoardSvg turns them over in its y function. Both take a piece's character from
// PieceName, which converts the module's GBK name to UTF-8 and falls back to a full-width question
// mark for a code the module refuses or a name that cannot be shown. BoardSvg gathers character
// outlines in one string while it draws into another, and joins the two only at the end, when the
// outlines are complete.
std::string PieceName(char code) {
    KELMItem item;
    if (!item.SetItem(code, {0, 0}))
        return "？";
    const std::string name = Utf8FromGbk(item.GetItemName());
    return name.empty() || name == "?" ? "？" : name;
}

// Formats a whole position and keeps what stands before the first blank, so the side to move,
// which is not set here, never shows.
std::string Placement(const char board[10][9]) {
    FenPosition pos;
    std::memcpy(pos.board, board, sizeof pos.board);
    std::string fen = FormatFen(pos);
    return fen.substr(0, fen.find(' '));
}

// Expects a terminal that shows Chinese characters two columns wide. With the narrow dash between
// points each file takes three columns, like the letters above and below.
std::string DrawBoard(const char board[10][9], bool colour, const KELMStepPackage* lastMove) {
    std::string text = "    a  b  c  d  e  f  g  h  i\n";
    for (int row = BOARD_ROWS - 1; row >= 0; --row) {
        text += " " + std::to_string(row) + "  ";
        for (int col = 0; col < BOARD_COLS; ++col) {
            const char code = board[row][col];
            if (code == 0) {
                // Full-width like the pieces, so that an empty point does not shift the rest of
                // its row.
                text += "＋";
            } else if (colour) {
                // Black is bold and red is bold red. The reset after each piece keeps the colour
                // off the dash that follows.
                text += (IsBlack(code) ? "\x1b[1m" : "\x1b[1;31m") + PieceName(code) + "\x1b[0m";
            } else {
                text += PieceName(code);
            }
            if (col + 1 < BOARD_COLS)
                text += "─";
        }
        text += "  " + std::to_string(row) + "\n";
        // Rows are printed from 9 down, so the river comes after row 5 and before row 4.
        if (row == 5)
            text += "    ──────  楚 河      漢 界  ──────\n";
    }
    text += "    a  b  c  d  e  f  g  h  i\n";
    if (lastMove != nullptr)
        text += "    last move " + FormatIccs(*lastMove) + "\n";
    return text;
}

std::string BoardSvg(const char board[10][9], const KELMStepPackage* lastMove) {
    // The river is wider than a rank, so that its text stands clear of the pieces on ranks 4 and 5.
    constexpr int cell = 50, margin = 40, river = 80, radius = 21, glyph = 28;
    // Eight gaps across give 80 + 400 = 480. Down the board there are nine, eight of 50 and the
    // river of 80, which gives 560.
    constexpr int width = margin * 2 + cell * 8, height = margin * 2 + cell * 8 + river;
    // Screen position of a board point: column 0 on the left, row 9 (black's back rank) on top.
    const auto x = [&](int col) { return margin + col * cell; };
    // Rows 0 to 4 lie below the river and move down by the 30 it is wider than a cell: row 5 is at
    // 240, row 4 at 320, row 0 at 520.
    const auto y = [&](int row) { return margin + (9 - row) * cell + (row <= 4 ? river - cell : 0); };
    const auto num = [](int n) { return std::to_string(n); };
    const auto line = [&](int x1, int y1, int x2, int y2) {
        return "  <line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" +
               num(y2) + "\"/>\n";
    };
    // A character is drawn from its strokes (Glyphs.cpp), defined once and used wherever it stands.
    std::string defs;
    // The position in this list is the glyph's id in the document, so entries may only be added at
    // the end.
    std::vector<std::string> defined;
    // Returns the reference to a character and, on its first use, adds its outline to defs. A
    // piece that stands on the board five times is defined once.
    const auto use = [&](const std::string& character, int cx, int cy, const char* ink) {
        std::size_t id = 0;
        while (id < defined.size() && defined[id] != character)
            ++id;
        if (id == defined.size()) {
            defined.push_back(character);
            defs +=
                "    <path id=\"g" + num(static_cast<int>(id)) + "\" d=\"" + GlyphPath(character) + "\"/>\n";
        }
        // Scales a square of 100 units to 28 and moves it back by half of that, which centres the
        // character: for a centre at 40 it starts at 26.
        char transform[64];
        std::snprintf(transform, sizeof transform, "translate(%d %d) scale(%.2f)", cx - glyph / 2,
                      cy - glyph / 2, glyph / 100.0);
        return "  <use href=\"#g" + num(static_cast<int>(id)) + "\" transform=\"" + transform +
               "\" stroke=\"" + ink + "\"/>\n";
    };

    // SVG paints in document order, so the background comes first, then the lines, the last move
    // and the pieces on top.
    std::string body = "  <rect width=\"100%\" height=\"100%\" fill=\"#f2d9a6\"/>\n";
    body += "  <g stroke=\"#5a3b1a\" stroke-width=\"1.5\" fill=\"none\">\n";
    for (int row = 0; row < BOARD_ROWS; ++row)
        body += line(x(0), y(row), x(8), y(row));
    for (int col = 0; col < BOARD_COLS; ++col) {
        if (col == 0 || col == 8) {
            body += line(x(col), y(0), x(col), y(9));
        } else {  // the files stop at the river
            body += line(x(col), y(0), x(col), y(4));
            body += line(x(col), y(5), x(col), y(9));
        }
    }
    // The palaces' diagonals.
    body += line(x(3), y(0), x(5), y(2)) + line(x(5), y(0), x(3), y(2));
    body += line(x(3), y(7), x(5), y(9)) + line(x(5), y(7), x(3), y(9));
    // Point marks where the cannons and pawns start: a corner in each quarter the board has there.
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            const bool cannon = (row == 2 || row == 7) && (col == 1 || col == 7);
            const bool pawn = (row == 3 || row == 6) && col % 2 == 0;
            if (!cannon && !pawn)
                continue;
            for (const int dx : {-1, 1}) {
                // On the outer files the marks on the far side would fall off the board, so those
                // points get two corners instead of four.
                if ((col == 0 && dx < 0) || (col == 8 && dx > 0))
                    continue;
                for (const int dy : {-1, 1}) {
                    // The corner sits 4 away from the point and both arms lead 8 further out. For
                    // dx and dy of 1 the line runs through (4, 12), (4, 4) and (12, 4), counted
                    // from the point.
                    const int px = x(col) + 4 * dx, py = y(row) + 4 * dy;
                    body += "  <polyline points=\"" + num(px) + "," + num(py + 8 * dy) + " " + num(px) + "," +
                            num(py) + " " + num(px + 8 * dx) + "," + num(py) + "\"/>\n";
                }
            }
        }
    }
    body += "  </g>\n";
    // The river's text, in the middle of the river, between the pieces of ranks 4 and 5.
    const int riverY = (y(4) + y(5)) / 2;
    const char* riverInk = "#5a3b1a";
    body += "  <g fill=\"none\" stroke-width=\"7\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
    body += "  <title>楚 河 漢 界</title>\n";
    // One call a statement: the glyphs are defined in the order they are first used.
    body += use("楚", x(2) - 20, riverY, riverInk);
    body += use("河", x(2) + 20, riverY, riverInk);
    body += use("漢", x(6) - 20, riverY, riverInk);
    body += use("界", x(6) + 20, riverY, riverInk);
    body += "  </g>\n";
    body += "  <g font-family=\"sans-serif\" font-size=\"14\" text-anchor=\"middle\" fill=\"#5a3b1a\">\n";
    for (int col = 0; col < BOARD_COLS; ++col)
        body += "  <text x=\"" + num(x(col)) + "\" y=\"" + num(height - 8) + "\">" +
                std::string(1, static_cast<char>('a' + col)) + "</text>\n";
    // Text is placed by its baseline, so the 5 lowers the digit to stand about level with its
    // rank.
    for (int row = 0; row < BOARD_ROWS; ++row)
        body += "  <text x=\"12\" y=\"" + num(y(row) + 5) + "\">" + num(row) + "</text>\n";
    body += "  </g>\n";
    // A null move or one with a point off the board leaves the marks out. The dashed square shows
    // where the piece came from, the solid and larger one where it stands now.
    if (lastMove != nullptr && IsOnBoard(lastMove->from) && IsOnBoard(lastMove->to)) {
        body += "  <g fill=\"none\" stroke=\"#1f6fd1\" stroke-width=\"3\">\n";
        body += "    <rect x=\"" + num(x(lastMove->from.col) - 22) + "\" y=\"" +
                num(y(lastMove->from.row) - 22) +
                "\" width=\"44\" height=\"44\" stroke-dasharray=\"6 4\"/>\n";
        body += "    <rect x=\"" + num(x(lastMove->to.col) - 24) + "\" y=\"" + num(y(lastMove->to.row) - 24) +
                "\" width=\"48\" height=\"48\"/>\n";
        body += "  </g>\n";
    }
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            const char code = board[row][col];
            if (code == 0)
                continue;
            const char* ink = IsBlack(code) ? "#1a1a1a" : "#c0392b";
            const std::string name = PieceName(code);
            // The stroke width shrinks with the glyph: 7 at a scale of 0.28 is drawn about 2 wide.
            // The circle sets its own width, as it is not scaled.
            body += "  <g stroke-width=\"7\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
            body += "  <title>" + name + " " + std::string(1, static_cast<char>('a' + col)) + num(row) +
                    "</title>\n";
            body += "  <circle cx=\"" + num(x(col)) + "\" cy=\"" + num(y(row)) + "\" r=\"" + num(radius) +
                    "\" fill=\"#fbf1dc\" stroke=\"" + ink + "\" stroke-width=\"2\"/>\n";
            // The inner group turns filling off for the character alone; its strokes would
            // otherwise be filled in as shapes, while the disc needs its fill.
            body += "  <g fill=\"none\">\n" + use(name, x(col), y(row), ink) + "  </g>\n  </g>\n";
        }
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           num(width) + "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
           "\">\n  <defs>\n" + defs + "  </defs>\n" + body + "</svg>\n";
}

}  // namespace kelm
