// Applying a move, and the legal moves of a position: the judgement's answers for a whole board,
// the board read once and each move admitted by a bit test where it cannot change the verdict.
#include "Judgement.h"

namespace KELM::rules {

Gc_Game_StepResult ApplyMove(const KELMStepPackage& move, char board[10][9]) {
    if (!OnBoard(move.from) || !OnBoard(move.to))
        return GSR_INVALID;
    const char taken = board[move.to.row][move.to.col];
    board[move.from.row][move.from.col] = 0;
    board[move.to.row][move.to.col] = move.item;
    return KindOf(taken) == ITEM_GENERAL ? GSR_GAMEOVER : GSR_CONTINUE;
}

namespace {

// One colour's status against the last enemy general on the board, and the points where a move
// could change it: a move that starts on none of fromPoints, ends on none of toPoints and moves no
// enemy general leaves the status as it is.
struct Watch {
    bool black;
    char enemyGeneral;
    int target;  // -1: no enemy general, and no move makes one
    unsigned char now;
    Bits fromPoints, toPoints;
};

Bits PointsOf(const int (&points)[4]) {
    Bits bits;
    for (const int point : points)
        if (point >= 0)
            bits |= Bits::Of(point);
    return bits;
}

// The lines out of the target matter up to the nearest piece for facing generals, up to the second
// for chariots and cannons; a short-range attacker where it stands, with its leg or eye. With
// moverAttacks a piece of the watched colour may move, and so come to stand where it attacks.
template <bool FacingOnly> Watch Prepare(const Board& board, bool black, bool moverAttacks) {
    Watch w{black, CodeOf(!black, ITEM_GENERAL), -1, JIANG_NONE, {}, {}};
    const Bits generals = board.Holding(w.enemyGeneral);
    w.target = generals.Last();
    if (w.target < 0)
        return w;
    w.now = StatusAt<FacingOnly>(board, black, w.target);
    const Lines lines = LinesOf(board.occupied, w.target);
    const Bits nearest = PointsOf(lines.first);
    w.toPoints = generals;
    if constexpr (FacingOnly) {
        w.fromPoints = nearest;
        w.toPoints |= lines.open | nearest;
    } else {
        const Lines past = LinesOf(board.occupied & ~nearest, w.target);
        const Bits second = PointsOf(past.first);
        w.fromPoints = nearest | second;
        w.toPoints |= past.open | nearest | second;
        const AttackTable::Entry& entry = kAttacks.Of(black, w.target);
        for (int i = 0; i < entry.count; ++i) {
            const AttackTable::Attacker& a = entry.attackers[i];
            if (board.At(a.from) != a.code)
                continue;
            Bits standing = Bits::Of(a.from);
            if (a.block != AttackTable::NO_BLOCK)
                standing |= Bits::Of(a.block);
            w.fromPoints |= standing;
            w.toPoints |= standing;
        }
        if (moverAttacks)
            w.toPoints |= entry.points;
    }
    return w;
}

template <bool FacingOnly>
unsigned char StatusAfter(const Watch& w, const Board& board, int from, int to, char item) {
    if (w.target < 0)
        return JIANG_NONE;
    if (item != w.enemyGeneral && !w.fromPoints.Has(from) && !w.toPoints.Has(to))
        return w.now;
    return StatusOf<FacingOnly>(Moved(board, from, to, item), w.black);
}

// The points a piece may move to by the board test of its kind, not yet judged after the move.
Bits TargetsOf(const Board& board, Bits black, int from, char item) {
    const Bits reach = kReach.From(item, from);
    const Bits own = board.occupied & (IsBlack(item) ? black : ~black);
    const Bits free = reach & ~own;
    switch (KindOf(item)) {
    case ITEM_CHARIOT: {
        const Lines lines = LinesOf(board.occupied, from);
        return free & (lines.open | PointsOf(lines.first));
    }
    case ITEM_CANNON: {
        const Lines lines = LinesOf(board.occupied, from);
        return free & (lines.open | (PointsOf(lines.second) & board.occupied));
    }
    case ITEM_HORSE:
    case ITEM_ELEPHANT: {
        Bits targets;
        const bool horse = KindOf(item) == ITEM_HORSE;
        ForEach(free, [&](int to) {
            if (!board.occupied.Has(horse ? HorseLeg(from, to) : ElephantEye(from, to)))
                targets |= Bits::Of(to);
        });
        return targets;
    }
    case ITEM_GENERAL: {
        // One step, or the flying capture of a general with nothing between.
        Bits allowed;
        const Lines lines = LinesOf(board.occupied, from);
        for (int d = 0; d < 4; ++d)
            if (lines.first[d] >= 0 && KindOf(board.At(lines.first[d])) == ITEM_GENERAL)
                allowed |= Bits::Of(lines.first[d]);
        const int row = from / BOARD_COLS, col = from % BOARD_COLS;
        if (col > 0)
            allowed |= Bits::Of(from - 1);
        if (col < BOARD_COLS - 1)
            allowed |= Bits::Of(from + 1);
        if (row > 0)
            allowed |= Bits::Of(from - BOARD_COLS);
        if (row < BOARD_ROWS - 1)
            allowed |= Bits::Of(from + BOARD_COLS);
        return free & allowed;
    }
    default: return free;  // pawns and advisors: geometry says it all
    }
}

}  // namespace

int LegalSteps(int user, const char board[10][9], unsigned char started, unsigned char blackUser,
               unsigned char previousStatus, const KELMStepPackage* history, std::size_t length,
               bool safeOnly, KELMStepPackage* out, int capacity) {
    if (!IsUser(user) || !started)
        return 0;
    const Board before = Read(&board[0][0]);
    const Bits black = BlackBit(before.points) & before.occupied;
    // A piece moves when its colour bit differs from this; a black user outside 0 and 1 lets both move.
    const unsigned refused = blackUser ^ static_cast<unsigned>(user);
    const Bits movable = (refused != 0 ? before.occupied & ~black : Bits{}) | (refused != 1 ? black : Bits{});
    const bool judged = user == blackUser, opponent = 1 - user == blackUser;
    const Watch facing = Prepare<true>(before, judged, false);
    const bool opponentMoves = opponent ? refused != 1 : refused != 0;
    const Watch safe = safeOnly ? Prepare<false>(before, opponent, opponentMoves) : Watch{};
    // Only the move that would start a checking cycle a third time has the full judgement's rare path.
    const bool mayRepeat = previousStatus != JIANG_NONE && length >= 8 &&
                           RepeatsCheckingCycle(history[length - 4], previousStatus, history, length);
    const KELMStepPackage repeat = mayRepeat ? history[length - 4] : KELMStepPackage{};

    int count = 0;
    ForEach(movable, [&](int from) {
        const char item = before.At(from);
        ForEach(TargetsOf(before, black, from, item), [&](int to) {
            const KELMStepPackage move{item, PositionOf(from), PositionOf(to)};
            // A capture of the general ends the judgement, and the game.
            if (KindOf(before.At(to)) != ITEM_GENERAL) {
                if (mayRepeat && move == repeat) {
                    if (VerdictAfter(Moved(before, from, to, item), judged, true) != MOVE_LEGAL)
                        return;
                } else if (StatusAfter<true>(facing, before, from, to, item) == JIANG_GENERALS_FACING) {
                    return;
                }
                if (safeOnly && StatusAfter<false>(safe, before, from, to, item) != JIANG_NONE)
                    return;
            }
            if (out != nullptr && count < capacity)
                out[count] = move;
            ++count;
        });
    });
    return count;
}

}  // namespace KELM::rules
