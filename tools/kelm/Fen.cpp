// FEN and ICCS text for the tools; nothing here judges a move.
#include "Fen.h"

#include <algorithm>
#include <cctype>
#include <cstring>

using namespace KELM;

namespace kelm {

namespace {

// The order must match the numbers of the ITEM_ kinds, from pawn to general, with '?' holding slot
// 0. If a kind were renumbered, FenLetterOf would write a wrong letter while PieceOfFenLetter,
// which goes by name, would still read the right piece.
constexpr char LETTERS[] = "?pcnrbak";  // indexed by piece kind

}  // namespace

char PieceOfFenLetter(char letter) {
    // The case carries the colour, so it is taken before the switch folds it away: 'N' and 'n'
    // reach the same case and differ by ITEM_BLACK alone.
    const bool black = std::islower(static_cast<unsigned char>(letter)) != 0;
    unsigned kind = ITEM_NONE;
    switch (std::tolower(static_cast<unsigned char>(letter))) {
    case 'p': kind = ITEM_PAWN; break;
    case 'c': kind = ITEM_CANNON; break;
    case 'n':
    case 'h': kind = ITEM_HORSE; break;
    case 'r': kind = ITEM_CHARIOT; break;
    case 'b':
    case 'e': kind = ITEM_ELEPHANT; break;
    case 'a': kind = ITEM_ADVISOR; break;
    case 'k': kind = ITEM_GENERAL; break;
    default: return 0;
    }
    return static_cast<char>(black ? kind | ITEM_BLACK : kind);
}

char FenLetterOf(char code) {
    const unsigned kind = KindOf(code);
    // Keeps the index inside LETTERS. Layout's Audit also relies on the '?' to spot a stored byte
    // that is no piece code.
    if (kind < ITEM_PAWN || kind > ITEM_GENERAL)
        return '?';
    const char letter = LETTERS[kind];
    return IsBlack(code) ? letter : static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

bool ParseFen(std::string_view text, FenPosition& out) {
    // Everything is gathered in this local and copied to out at the very end, so each early return
    // leaves the caller's position as it was.
    FenPosition pos;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    int row = BOARD_ROWS - 1;
    int col = 0;
    for (; i < text.size() && text[i] != ' '; ++i) {
        const char c = text[i];
        if (c == '/') {
            // A '/' may close a full rank alone, and none may follow row 0: an eleventh rank would
            // otherwise index row -1.
            if (col != BOARD_COLS || row == 0)
                return false;
            --row;
            col = 0;
        } else if (c >= '1' && c <= '9') {
            // A digit skips points, which stay 0 from the initializer. "1c5c1" moves col through
            // 1, 2, 7, 8 and 9; "p9" reaches 10 and is refused.
            col += c - '0';
            if (col > BOARD_COLS)
                return false;
        } else {
            const char code = PieceOfFenLetter(c);
            if (code == 0 || col >= BOARD_COLS)
                return false;
            pos.board[row][col++] = code;
        }
    }
    // The last rank has no '/' after it, so its width is checked here; a row still above 0 means
    // too few ranks.
    if (row != 0 || col != BOARD_COLS)
        return false;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i >= text.size())
        return false;
    const char side = text[i];
    // The side must be a word of one letter: "w" at the end or before a space passes, "white" does
    // not.
    if (i + 1 < text.size() && text[i + 1] != ' ')
        return false;
    if (side == 'w' || side == 'r')
        pos.blackToMove = false;
    else if (side == 'b')
        pos.blackToMove = true;
    else
        return false;
    out = pos;
    return true;
}

// Splits at each '/' instead of walking a cursor as ParseFen does, so that an error can quote the
// whole rank. The text must be the placement alone: a space counts as an unknown letter. Both
// board and the error text stay untouched until the outcome is known.
bool ParseFenBoard(std::string_view placement, KELMBoard& board, std::string& error) {
    KELMBoard out{};
    int rank = 0;
    std::size_t begin = 0;
    while (true) {
        // For the last rank find gives npos, which min turns into the text's size, the mark the
        // loop ends on. A trailing '/' therefore yields one more, empty rank, refused for its 0
        // points or as the eleventh.
        const std::size_t end = std::min(placement.find('/', begin), placement.size());
        const std::string_view text = placement.substr(begin, end - begin);
        ++rank;
        // Has to come before the letters are stored, since rank 11 would make the row index
        // BOARD_ROWS - rank negative.
        if (rank > BOARD_ROWS) {
            error = "more than ten ranks";
            return false;
        }
        int points = 0;
        for (const char c : text) {
            if (c >= '1' && c <= '9') {
                points += c - '0';
            } else if (PieceOfFenLetter(c) != 0) {
                // A rank that is too wide is counted to its end but not stored past the ninth
                // point, so the error can give its true width: ten letters report 10 points.
                if (points < BOARD_COLS)
                    out[BOARD_ROWS - rank][points] = PieceOfFenLetter(c);
                ++points;
            } else {
                error = "rank " + std::to_string(rank) + " ('" + std::string(text) + "'): '" +
                        std::string(1, c) + "' is not a piece letter (K A B N R C P, lower case for black)";
                return false;
            }
        }
        if (points != BOARD_COLS) {
            error = "rank " + std::to_string(rank) + " ('" + std::string(text) + "') has " +
                    std::to_string(points) + " points, not nine";
            return false;
        }
        if (end == placement.size())
            break;
        begin = end + 1;
    }
    if (rank != BOARD_ROWS) {
        error = std::to_string(rank) + " ranks, not ten";
        return false;
    }
    std::memcpy(board, out, sizeof out);
    return true;
}

std::string FormatFen(const FenPosition& pos) {
    std::string text;
    for (int row = BOARD_ROWS - 1; row >= 0; --row) {
        int empty = 0;
        for (int col = 0; col < BOARD_COLS; ++col) {
            const char code = pos.board[row][col];
            if (code == 0) {
                ++empty;
                continue;
            }
            // A run of empty points is written when a piece ends it, or after the loop when the
            // rank does. It is nine at most, so one digit is enough.
            if (empty > 0)
                text += static_cast<char>('0' + empty);
            empty = 0;
            text += FenLetterOf(code);
        }
        if (empty > 0)
            text += static_cast<char>('0' + empty);
        if (row > 0)
            text += '/';
    }
    text += pos.blackToMove ? " b" : " w";
    return text;
}

bool ParseIccs(std::string_view text, const char board[10][9], KELMStepPackage& move) {
    if (text.size() != 4)
        return false;
    const auto point = [](char file, char rank, ItemPosition& pos) {
        const char f = static_cast<char>(std::tolower(static_cast<unsigned char>(file)));
        if (f < 'a' || f > 'i' || rank < '0' || rank > '9')
            return false;
        // The text gives the file first while the position takes the row first: "h2" becomes row
        // 2, col 7.
        pos = {static_cast<signed char>(rank - '0'), static_cast<signed char>(f - 'a')};
        return true;
    };
    ItemPosition from{}, to{};
    if (!point(text[0], text[1], from) || !point(text[2], text[3], to))
        return false;
    const char code = board[from.row][from.col];
    if (code == 0)
        return false;
    move = {code, from, to};
    return true;
}

std::string FormatIccs(const KELMStepPackage& move) {
    if (!IsOnBoard(move.from) || !IsOnBoard(move.to))
        return "????";
    return {static_cast<char>('a' + move.from.col), static_cast<char>('0' + move.from.row),
            static_cast<char>('a' + move.to.col), static_cast<char>('0' + move.to.row)};
}

}  // namespace kelm
