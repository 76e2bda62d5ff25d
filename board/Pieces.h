#pragma once

namespace KELM {

// Piece kinds are the low seven bits of a piece code; bit 0x80 marks black, 0 is an empty point.
enum KELMItemKind : unsigned char {
    ITEM_NONE = 0,
    ITEM_PAWN = 1,
    ITEM_CANNON = 2,
    ITEM_HORSE = 3,
    ITEM_CHARIOT = 4,
    ITEM_ELEPHANT = 5,
    ITEM_ADVISOR = 6,
    ITEM_GENERAL = 7,
    ITEM_BLACK = 0x80,
};

// Board: ten rows of nine points, row 0 red's back rank, point (row, col) at byte row * 9 + col.
constexpr int BOARD_ROWS = 10;
constexpr int BOARD_COLS = 9;
constexpr int BOARD_POINTS = BOARD_ROWS * BOARD_COLS;
using KELMBoard = char[BOARD_ROWS][BOARD_COLS];

// The standard opening as a game's board holds it, red's back rank first: what a standard game
// (mode 0, and the fallback of every other mode) starts from.
inline constexpr unsigned char STANDARD_OPENING[BOARD_ROWS][BOARD_COLS] = {
    {0x04, 0x03, 0x05, 0x06, 0x07, 0x06, 0x05, 0x03, 0x04},
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0x02, 0, 0, 0, 0, 0, 0x02, 0},
    {0x01, 0, 0x01, 0, 0x01, 0, 0x01, 0, 0x01},
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0x81, 0, 0x81, 0, 0x81, 0, 0x81, 0, 0x81},
    {0, 0x82, 0, 0, 0, 0, 0, 0x82, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0x84, 0x83, 0x85, 0x86, 0x87, 0x86, 0x85, 0x83, 0x84},
};

// One board coordinate; both bytes -1 mark an item that stands on no point.
struct ItemPosition {
    signed char row;
    signed char col;
};
static_assert(sizeof(ItemPosition) == 2);

constexpr bool operator==(ItemPosition a, ItemPosition b) {
    return a.row == b.row && a.col == b.col;
}

constexpr bool IsOnBoard(ItemPosition pos) {
    return pos.row >= 0 && pos.row < BOARD_ROWS && pos.col >= 0 && pos.col < BOARD_COLS;
}

// A black general read from a char is -121 on x86; compare kinds, not raw chars.
constexpr unsigned KindOf(char code) {
    return static_cast<unsigned char>(code) & 0x7Fu;
}
constexpr bool IsBlack(char code) {
    return (static_cast<unsigned char>(code) & ITEM_BLACK) != 0;
}

// Each side's back rank is own row 0 and it advances towards higher own rows.
constexpr int OwnRow(char code, int row) {
    return IsBlack(code) ? 9 - row : row;
}
constexpr int OwnCol(char code, int col) {
    return IsBlack(code) ? col : 8 - col;
}

}  // namespace KELM
