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
// general the status looks at leaves the status as it is.
struct Watch {
    bool black;
    char enemyGeneral, general;
    int target;  // -1: no enemy general, and no move makes one
    unsigned char now;
    Bits generals;  // the enemy generals
    Bits fromPoints, toPoints;
};

Bits PointsOf(const int (&points)[4]) {
    Bits bits;
    for (const int point : points)
        if (point >= 0)
            bits |= Bits::Of(point);
    return bits;
}

// The points from a point to the edge in each direction of Lines: right, left, up, down.
struct RayTable {
    Bits rays[BOARD_POINTS][4];

    constexpr RayTable() : rays{} {
        constexpr int steps[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
        for (int point = 0; point < BOARD_POINTS; ++point)
            for (int d = 0; d < 4; ++d) {
                Bits ray;
                for (int r = point / BOARD_COLS + steps[d][0], c = point % BOARD_COLS + steps[d][1];
                     r >= 0 && r < BOARD_ROWS && c >= 0 && c < BOARD_COLS; r += steps[d][0], c += steps[d][1])
                    ray = ray | Bits::Of(r * BOARD_COLS + c);
                rays[point][d] = ray;
            }
    }
};

constexpr RayTable kRays{};

// Along each line out of the target, what a piece leaving or entering a point can change: the
// nearest piece attacks (a chariot, or a general for facing), the second (a cannon), and a piece of
// the watched colour may itself attack; short-range attackers matter where they stand, with their
// leg or eye. With moverAttacks a piece of the watched colour may move, and so come to attack.
template <bool FacingOnly>
Watch Prepare(const Board& board, Bits blackBits, const Bits (&generals)[2], bool black, bool moverAttacks) {
    Watch w{black, CodeOf(!black, ITEM_GENERAL), CodeOf(black, ITEM_GENERAL), -1, JIANG_NONE, {}, {}, {}};
    w.generals = generals[!black];
    w.target = w.generals.Last();
    if (w.target < 0)
        return w;
    const int target = w.target;
    w.now = StatusAt<FacingOnly>(board, black, target);
    w.toPoints = w.generals;
    const Bits colour = black ? blackBits : board.occupied & ~blackBits;
    const auto is = [&](int point, unsigned kind) {
        const char code = CodeOf(black, kind);
        return point >= 0 && board.At(point) == code && kReach.Reaches(code, point, target);
    };
    const auto watched = [&](int point) { return point >= 0 && colour.Has(point); };
    const Lines first = LinesOf(board.occupied, target);
    const Bits nearest = PointsOf(first.first);
    const Lines second = LinesOf(board.occupied & ~nearest, target);
    const Lines third =
        FacingOnly ? second : LinesOf(board.occupied & ~nearest & ~PointsOf(second.first), target);
    for (int d = 0; d < 4; ++d) {
        const int f = first.first[d], s = second.first[d], t = third.first[d];
        const Bits ray = kRays.rays[target][d];
        const Bits beforeFirst = first.open & ray;
        const Bits beforeSecond = second.open & ray & ~beforeFirst & ~(f >= 0 ? Bits::Of(f) : Bits{});
        const Bits atFirst = f >= 0 ? Bits::Of(f) : Bits{}, atSecond = s >= 0 ? Bits::Of(s) : Bits{};
        if constexpr (FacingOnly) {
            if (is(s, ITEM_GENERAL))
                w.fromPoints |= atFirst;
            if (is(f, ITEM_GENERAL)) {
                w.fromPoints |= atFirst;
                w.toPoints |= beforeFirst | atFirst;
            }
        } else {
            const bool firstAttacks = is(f, ITEM_CHARIOT) || is(f, ITEM_GENERAL);
            const bool secondAttacks = is(s, ITEM_CANNON);
            const bool secondWould = is(s, ITEM_CHARIOT) || is(s, ITEM_GENERAL);
            const bool thirdWould = is(t, ITEM_CANNON);
            if (secondAttacks || secondWould || thirdWould || watched(f))
                w.fromPoints |= atFirst;
            if (watched(s) || thirdWould)
                w.fromPoints |= atSecond;
            if (firstAttacks || secondAttacks || watched(f) || moverAttacks)
                w.toPoints |= beforeFirst;
            if (secondAttacks || moverAttacks)
                w.toPoints |= beforeSecond;
            if (watched(f) || moverAttacks)
                w.toPoints |= atFirst;
            if (watched(s) || moverAttacks)
                w.toPoints |= atSecond;
        }
    }
    if constexpr (!FacingOnly) {
        const AttackTable::Entry& entry = kAttacks.Of(black, target);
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
    // An enemy general that moves may change the target; an own general, the facing.
    if (item != w.enemyGeneral && (!FacingOnly || item != w.general) && !w.fromPoints.Has(from) &&
        !w.toPoints.Has(to))
        return w.now;
    const Bits generals =
        (w.generals & ~(Bits::Of(from) | Bits::Of(to))) | (item == w.enemyGeneral ? Bits::Of(to) : Bits{});
    const int target = generals.Last();
    return target < 0 ? static_cast<unsigned char>(JIANG_NONE)
                      : StatusAt<FacingOnly>(Moved(board, from, to, item), w.black, target);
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
    // The generals of each colour, red then black.
    const Bits generalsOf[2] = {before.Holding(CodeOf(false, ITEM_GENERAL)),
                                before.Holding(CodeOf(true, ITEM_GENERAL))};
    const Watch facing = Prepare<true>(before, black, generalsOf, judged, false);
    const bool opponentMoves = opponent ? refused != 1 : refused != 0;
    const Watch safe =
        safeOnly ? Prepare<false>(before, black, generalsOf, opponent, opponentMoves) : Watch{};
    // Only the move that would start a checking cycle a third time has the full judgement's rare path.
    const bool mayRepeat = previousStatus != JIANG_NONE && length >= 8 &&
                           RepeatsCheckingCycle(history[length - 4], previousStatus, history, length);
    const KELMStepPackage repeat = mayRepeat ? history[length - 4] : KELMStepPackage{};

    // Most moves touch no point that either status looks at, and share one verdict. A capture of a
    // general ends the judgement, and the game, so such targets are judged one by one too.
    const Bits generals =
        before.Holding(CodeOf(false, ITEM_GENERAL)) | before.Holding(CodeOf(true, ITEM_GENERAL));
    Bits fromPoints = facing.fromPoints | safe.fromPoints | generals;
    if (mayRepeat && OnBoard(repeat.from))
        fromPoints |= Bits::Of(PointOf(repeat.from));
    const Bits toPoints = facing.toPoints | safe.toPoints | generals;
    const bool quietLegal = facing.now != JIANG_GENERALS_FACING && (!safeOnly || safe.now == JIANG_NONE);

    int count = 0;
    const auto judge = [&](int from, int to, char item) {
        const KELMStepPackage move{item, PositionOf(from), PositionOf(to)};
        if (KindOf(before.At(to)) == ITEM_GENERAL)
            return true;
        if (mayRepeat && move == repeat) {
            if (VerdictAfter(Moved(before, from, to, item), judged, true) != MOVE_LEGAL)
                return false;
        } else if (StatusAfter<true>(facing, before, from, to, item) == JIANG_GENERALS_FACING) {
            return false;
        }
        return !safeOnly || StatusAfter<false>(safe, before, from, to, item) == JIANG_NONE;
    };
    const auto emit = [&](int from, int to, char item) {
        if (out != nullptr && count < capacity)
            out[count] = KELMStepPackage{item, PositionOf(from), PositionOf(to)};
        ++count;
    };
    ForEach(movable, [&](int from) {
        const char item = before.At(from);
        const Bits targets = TargetsOf(before, black, from, item);
        if (fromPoints.Has(from)) {
            ForEach(targets, [&](int to) {
                if (judge(from, to, item))
                    emit(from, to, item);
            });
            return;
        }
        const Bits touching = targets & toPoints;
        if (out == nullptr || count >= capacity) {
            // Counting only: the quiet targets at once.
            if (quietLegal)
                count += (targets & ~toPoints).Count();
            ForEach(touching, [&](int to) { count += judge(from, to, item) ? 1 : 0; });
            return;
        }
        ForEach(targets, [&](int to) {
            if (touching.Has(to) ? judge(from, to, item) : quietLegal)
                emit(from, to, item);
        });
    });
    return count;
}

}  // namespace KELM::rules
