// Boards for the terminal and for reports.
#include "BoardText.h"

#include <cstring>

#include "Cli.h"
#include "Encoding.h"
#include "Fen.h"

using namespace KELM;

namespace kelm {

std::string PieceName(char code) {
    KELMItem item;
    if (!item.SetItem(code, {0, 0}))
        return "？";
    const std::string name = Utf8FromGbk(item.GetItemName());
    return name.empty() || name == "?" ? "？" : name;
}

std::string Placement(const char board[10][9]) {
    FenPosition pos;
    std::memcpy(pos.board, board, sizeof pos.board);
    std::string fen = FormatFen(pos);
    return fen.substr(0, fen.find(' '));
}

std::string DrawBoard(const char board[10][9], bool colour, const KELMStepPackage* lastMove) {
    std::string text = "    a  b  c  d  e  f  g  h  i\n";
    for (int row = BOARD_ROWS - 1; row >= 0; --row) {
        text += " " + std::to_string(row) + "  ";
        for (int col = 0; col < BOARD_COLS; ++col) {
            const char code = board[row][col];
            if (code == 0) {
                text += "＋";
            } else if (colour) {
                text += (IsBlack(code) ? "\x1b[1m" : "\x1b[1;31m") + PieceName(code) + "\x1b[0m";
            } else {
                text += PieceName(code);
            }
            if (col + 1 < BOARD_COLS)
                text += "─";
        }
        text += "  " + std::to_string(row) + "\n";
        if (row == 5)
            text += "    ──────  楚 河      漢 界  ──────\n";
    }
    text += "    a  b  c  d  e  f  g  h  i\n";
    if (lastMove != nullptr)
        text += "    last move " + FormatIccs(*lastMove) + "\n";
    return text;
}

std::string BoardSvg(const char board[10][9], const KELMStepPackage* lastMove) {
    constexpr int cell = 50, margin = 40;
    constexpr int width = margin * 2 + cell * 8, height = margin * 2 + cell * 9;
    // Screen position of a board point: column 0 on the left, row 9 (black's back rank) on top.
    const auto x = [&](int col) { return margin + col * cell; };
    const auto y = [&](int row) { return margin + (9 - row) * cell; };
    const auto line = [](int x1, int y1, int x2, int y2) {
        return "  <line x1=\"" + std::to_string(x1) + "\" y1=\"" + std::to_string(y1) + "\" x2=\"" +
               std::to_string(x2) + "\" y2=\"" + std::to_string(y2) + "\"/>\n";
    };
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                      std::to_string(width) + " " + std::to_string(height) + "\">\n";
    svg += "  <style>text { font-family: \"Noto Serif CJK SC\", \"Songti SC\", SimSun, serif; }</style>\n";
    svg += "  <rect width=\"100%\" height=\"100%\" fill=\"#f2d9a6\"/>\n";
    svg += "  <g stroke=\"#5a3b1a\" stroke-width=\"1.5\">\n";
    for (int row = 0; row < BOARD_ROWS; ++row)
        svg += line(x(0), y(row), x(8), y(row));
    for (int col = 0; col < BOARD_COLS; ++col) {
        if (col == 0 || col == 8) {
            svg += line(x(col), y(0), x(col), y(9));
        } else {  // the files stop at the river
            svg += line(x(col), y(0), x(col), y(4));
            svg += line(x(col), y(5), x(col), y(9));
        }
    }
    // The palaces' diagonals.
    svg += line(x(3), y(0), x(5), y(2)) + line(x(5), y(0), x(3), y(2));
    svg += line(x(3), y(7), x(5), y(9)) + line(x(5), y(7), x(3), y(9));
    svg += "  </g>\n";
    svg += "  <text x=\"" + std::to_string(x(2)) + "\" y=\"" + std::to_string((y(4) + y(5)) / 2 + 8) +
           "\" font-size=\"24\" text-anchor=\"middle\" fill=\"#5a3b1a\">楚 河</text>\n";
    svg += "  <text x=\"" + std::to_string(x(6)) + "\" y=\"" + std::to_string((y(4) + y(5)) / 2 + 8) +
           "\" font-size=\"24\" text-anchor=\"middle\" fill=\"#5a3b1a\">漢 界</text>\n";
    for (int col = 0; col < BOARD_COLS; ++col) {
        const std::string file(1, static_cast<char>('a' + col));
        svg += "  <text x=\"" + std::to_string(x(col)) + "\" y=\"" + std::to_string(height - 8) +
               "\" font-size=\"14\" text-anchor=\"middle\" fill=\"#5a3b1a\">" + file + "</text>\n";
    }
    for (int row = 0; row < BOARD_ROWS; ++row)
        svg += "  <text x=\"12\" y=\"" + std::to_string(y(row) + 5) +
               "\" font-size=\"14\" text-anchor=\"middle\" fill=\"#5a3b1a\">" + std::to_string(row) +
               "</text>\n";
    if (lastMove != nullptr && IsOnBoard(lastMove->from) && IsOnBoard(lastMove->to)) {
        svg += "  <g fill=\"none\" stroke=\"#1f6fd1\" stroke-width=\"3\">\n";
        svg += "    <rect x=\"" + std::to_string(x(lastMove->from.col) - 22) + "\" y=\"" +
               std::to_string(y(lastMove->from.row) - 22) +
               "\" width=\"44\" height=\"44\" stroke-dasharray=\"6 4\"/>\n";
        svg += "    <rect x=\"" + std::to_string(x(lastMove->to.col) - 24) + "\" y=\"" +
               std::to_string(y(lastMove->to.row) - 24) + "\" width=\"48\" height=\"48\"/>\n";
        svg += "  </g>\n";
    }
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            const char code = board[row][col];
            if (code == 0)
                continue;
            const char* ink = IsBlack(code) ? "#1a1a1a" : "#c0392b";
            svg += "  <g>\n    <circle cx=\"" + std::to_string(x(col)) + "\" cy=\"" + std::to_string(y(row)) +
                   "\" r=\"21\" fill=\"#fbf1dc\" stroke=\"" + ink + "\" stroke-width=\"2\"/>\n";
            svg += "    <text x=\"" + std::to_string(x(col)) + "\" y=\"" + std::to_string(y(row) + 8) +
                   "\" font-size=\"24\" text-anchor=\"middle\" fill=\"" + ink + "\">" + PieceName(code) +
                   "</text>\n  </g>\n";
        }
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace kelm
