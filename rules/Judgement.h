#pragma once

// The rules on a board: counting between two points, the board test of one move, the check status
// of one colour, the full judgement of a move and the legal moves of a position. The board is its
// 90 bytes, read once into occupancy bits; the board after a move is read through the move's two
// points instead of a copy. A game passes what it knows besides the board as plain values: whether
// it is in play, which user plays black, the mover's check status after its own latest move, and
// the history of moves, oldest first.
#include <bit>
#include <cstddef>

#include "../board/Seats.h"
#include "../board/StepFormats.h"
#include "../framework/Gc_Game_StepResult.h"
#include "Geometry.h"

namespace KELM::rules {

using detail::IsUser;

// IsOnBoard in one comparison per coordinate: a negative byte reads as 128 or more.
constexpr bool OnBoard(ItemPosition pos) {
    return static_cast<unsigned char>(pos.row) < BOARD_ROWS &&
           static_cast<unsigned char>(pos.col) < BOARD_COLS;
}

// The board as the rules read it: each point's byte and the occupied points.
struct Board {
    const char* points;
    Bits occupied;

    char At(int point) const { return points[point]; }
    Bits Holding(char code) const { return rules::Holding(points, code); }
};

// The board after a move of item from one point to another, without a copy.
struct After {
    const char* points;
    Bits occupied;
    int from, to;
    char item;

    char At(int point) const { return point == to ? item : point == from ? 0 : points[point]; }
    Bits Holding(char code) const {
        const Bits before = rules::Holding(points, code) & ~(Bits::Of(from) | Bits::Of(to));
        return item == code ? before | Bits::Of(to) : before;
    }
};

inline Board Read(const char* points) {
    return Board{points, Occupied(points)};
}

inline After Moved(const Board& board, int from, int to, char item) {
    return After{board.points, (board.occupied & ~Bits::Of(from)) | Bits::Of(to), from, to, item};
}

// The occupied points strictly between two points of one row or one column; 0 for any other pair.
inline int CountBetween(Bits occupied, int from, int to) {
    const int fromRow = from / BOARD_COLS, fromCol = from % BOARD_COLS;
    const int toRow = to / BOARD_COLS, toCol = to % BOARD_COLS;
    unsigned line;
    int low, high;
    if (fromRow == toRow && fromCol != toCol) {
        line = occupied.Row(fromRow);
        low = fromCol < toCol ? fromCol : toCol;
        high = fromCol ^ toCol ^ low;
    } else if (fromCol == toCol && fromRow != toRow) {
        line = occupied.File(fromCol);
        low = fromRow < toRow ? fromRow : toRow;
        high = fromRow ^ toRow ^ low;
    } else {
        return 0;
    }
    return std::popcount(line & ((1u << high) - (2u << low)));
}

// The nearest and second nearest occupied points of the four lines out of a point (right, left,
// up the file, down the file), -1 where there is none; and the empty points before the nearest.
struct Lines {
    int first[4], second[4];
    Bits open;
};

inline Lines LinesOf(Bits occupied, int point) {
    Lines lines{};
    const int row = point / BOARD_COLS, col = point % BOARD_COLS;
    const unsigned bits[2] = {occupied.Row(row), occupied.File(col)};
    const int index[2] = {col, row};
    for (int axis = 0; axis < 2; ++axis) {
        const unsigned above = bits[axis] & (~0u << (index[axis] + 1));
        const unsigned below = bits[axis] & ((1u << index[axis]) - 1);
        const unsigned aboveRest = above & (above - 1);
        const int up = above != 0 ? std::countr_zero(above) : -1;
        const int down = std::bit_width(below) - 1;
        const int rest = down >= 0 ? std::bit_width(below & ~(1u << down)) - 1 : -1;
        const int found[4] = {up, down, aboveRest != 0 ? std::countr_zero(aboveRest) : -1, rest};
        const int length = axis == 0 ? BOARD_COLS : BOARD_ROWS;
        const unsigned open =
            ((1u << (up >= 0 ? up : length)) - 1) & ~((1u << (down + 1)) - 1) & ~(1u << index[axis]);
        for (int k = 0; k < 2; ++k) {
            const auto pointAt = [&](int i) {
                return i < 0 ? -1 : axis == 0 ? row * BOARD_COLS + i : i * BOARD_COLS + col;
            };
            lines.first[2 * axis + k] = pointAt(found[k]);
            lines.second[2 * axis + k] = pointAt(found[2 + k]);
        }
        lines.open |= axis == 0 ? Bits::FromRow(row, open) : Bits::FromFile(col, open);
    }
    return lines;
}

// Whether the colour's pieces can take the enemy general standing on target: JIANG_GENERALS_FACING
// if an own general can, else JIANG_CHECK if any other own piece can, else JIANG_NONE. Looking
// outward from the target finds the same pieces as asking every own piece in turn. FacingOnly
// stops after the generals.
template <bool FacingOnly, typename View> unsigned char StatusAt(const View& board, bool black, int target) {
    const Lines lines = LinesOf(board.occupied, target);
    const char general = CodeOf(black, ITEM_GENERAL);
    for (const int point : lines.first)
        if (point >= 0 && board.At(point) == general && kReach.Reaches(general, point, target))
            return JIANG_GENERALS_FACING;
    if constexpr (FacingOnly)
        return JIANG_NONE;
    const char chariot = CodeOf(black, ITEM_CHARIOT), cannon = CodeOf(black, ITEM_CANNON);
    for (int d = 0; d < 4; ++d)
        if ((lines.first[d] >= 0 && board.At(lines.first[d]) == chariot &&
             kReach.Reaches(chariot, lines.first[d], target)) ||
            (lines.second[d] >= 0 && board.At(lines.second[d]) == cannon &&
             kReach.Reaches(cannon, lines.second[d], target)))
            return JIANG_CHECK;
    const AttackTable::Entry& entry = kAttacks.Of(black, target);
    if (!(entry.points & board.occupied).Any())
        return JIANG_NONE;
    for (int i = 0; i < entry.count; ++i) {
        const AttackTable::Attacker& a = entry.attackers[i];
        if (board.At(a.from) == a.code && (a.block == AttackTable::NO_BLOCK || !board.occupied.Has(a.block)))
            return JIANG_CHECK;
    }
    return JIANG_NONE;
}

// The status of the colour's pieces against the last enemy general in scan order (rows 0..9,
// columns 0..8); JIANG_NONE when there is none.
template <bool FacingOnly, typename View> unsigned char StatusOf(const View& board, bool black) {
    const int target = board.Holding(CodeOf(!black, ITEM_GENERAL)).Last();
    return target < 0 ? static_cast<unsigned char>(JIANG_NONE) : StatusAt<FacingOnly>(board, black, target);
}

// JIANG_NONE, JIANG_CHECK or JIANG_GENERALS_FACING for the user's pieces on the board.
inline unsigned char JiangStatus(int user, const char board[10][9], unsigned char started,
                                 unsigned char blackUser) {
    // Out of play every capture is refused, and a user outside 0 and 1 has no side.
    if (!IsUser(user) || !started)
        return JIANG_NONE;
    return StatusOf<false>(Read(&board[0][0]), user == blackUser);
}

// The tests up to the board test of the piece's kind: all that a capture of a general needs.
inline bool CanCapture(int user, const KELMStepPackage& move, const Board& board, unsigned char started,
                       unsigned char blackUser, int& from, int& to) {
    if (!IsUser(user) || !started || !OnBoard(move.from) || !OnBoard(move.to))
        return false;
    from = PointOf(move.from);
    to = PointOf(move.to);
    if (!kReach.Reaches(move.item, from, to))
        return false;
    const char piece = board.At(from);
    if (piece != move.item)
        return false;
    if (static_cast<unsigned>(IsBlack(piece)) == (blackUser ^ static_cast<unsigned>(user)))
        return false;
    const char target = board.At(to);
    if (target != 0 && IsBlack(target) == IsBlack(piece))
        return false;

    switch (KindOf(piece)) {
    case ITEM_CANNON: {
        const int between = CountBetween(board.occupied, from, to);
        return between == 0 ? target == 0 : (between == 1 && target != 0);
    }
    case ITEM_HORSE: return !board.occupied.Has(HorseLeg(from, to));
    case ITEM_CHARIOT: return CountBetween(board.occupied, from, to) == 0;
    case ITEM_ELEPHANT: return !board.occupied.Has(ElephantEye(from, to));
    case ITEM_GENERAL:
        // Longer than one point is the flying capture along the file: a general, nothing between.
        return Abs(move.to.row - move.from.row) + Abs(move.to.col - move.from.col) == 1 ||
               (KindOf(target) == ITEM_GENERAL && CountBetween(board.occupied, from, to) == 0);
    default: return true;  // pawns and advisors: geometry says it all
    }
}

// The board-free half of the perpetual-check test: the mover checked with its latest move, the
// eight latest moves are one four-move cycle played twice, and this move starts it a third time.
inline bool RepeatsCheckingCycle(const KELMStepPackage& move, unsigned char previousStatus,
                                 const KELMStepPackage* history, std::size_t length) {
    if (previousStatus == JIANG_NONE || length < 8)
        return false;
    const KELMStepPackage* h = history + (length - 8);
    return h[0] == h[4] && h[1] == h[5] && h[2] == h[6] && h[3] == h[7] && move == h[4];
}

// The verdict on the board after a move that passed the board test and takes no general.
template <typename View> int VerdictAfter(const View& after, bool black, bool repeats) {
    if (!repeats)
        return StatusOf<true>(after, black) == JIANG_GENERALS_FACING ? MOVE_GENERALS_FACING : MOVE_LEGAL;
    switch (StatusOf<false>(after, black)) {
    case JIANG_GENERALS_FACING: return MOVE_GENERALS_FACING;
    case JIANG_NONE: return MOVE_LEGAL;
    default: return MOVE_PERPETUAL_CHECK;
    }
}

// MOVE_LEGAL, MOVE_ILLEGAL, MOVE_PERPETUAL_CHECK or MOVE_GENERALS_FACING.
inline int JudgeMove(int user, const KELMStepPackage& move, const char board[10][9], unsigned char started,
                     unsigned char blackUser, unsigned char previousStatus, const KELMStepPackage* history,
                     std::size_t length) {
    const Board before = Read(&board[0][0]);
    int from, to;
    if (!CanCapture(user, move, before, started, blackUser, from, to))
        return MOVE_ILLEGAL;
    // A capture of the general ends the judgement here: nothing after it can matter.
    if (KindOf(before.At(to)) == ITEM_GENERAL)
        return MOVE_LEGAL;
    return VerdictAfter(Moved(before, from, to, move.item), user == blackUser,
                        RepeatsCheckingCycle(move, previousStatus, history, length));
}

// Empties the start, writes the move's code on the target; GSR_GAMEOVER when a general stood there,
// GSR_INVALID, writing nothing, for an off-board point.
Gc_Game_StepResult ApplyMove(const KELMStepPackage& move, char board[10][9]);

// The moves JudgeMove answers MOVE_LEGAL for, ordered by start point, then target; with safeOnly only
// those that take a general or after which the opponent's status is JIANG_NONE. Writes the first
// capacity of them to out (which may be null) and returns their number.
int LegalSteps(int user, const char board[10][9], unsigned char started, unsigned char blackUser,
               unsigned char previousStatus, const KELMStepPackage* history, std::size_t length,
               bool safeOnly, KELMStepPackage* out, int capacity);

}  // namespace KELM::rules
