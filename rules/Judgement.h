#pragma once

// The rules on a board: counting between two points, the board test of one move, the check status
// of one colour and the full judgement of a move, each written once over a view of the board: the
// board's bytes (Bytes), the board read whole into sets (Board), or the board after a move seen
// through the move's two points (After). Every look along lines reads the four lines out of one
// point at once (LineTable). A game passes what it knows besides the board as plain values (Facts).
// The colour judged is a template argument, so that the codes looked for are fixed when the rules
// are compiled.
#include <cstddef>

#include "../board/Seats.h"
#include "../board/StepFormats.h"
#include "Facts.h"
#include "Geometry.h"

namespace KELM::rules::KELM_ROUTE_NS {

using detail::IsUser;

// IsOnBoard in one comparison per coordinate: a negative byte reads as 128 or more.
constexpr bool OnBoard(ItemPosition pos) {
    return static_cast<unsigned char>(pos.row) < BOARD_ROWS &&
           static_cast<unsigned char>(pos.col) < BOARD_COLS;
}

// The codes of one colour.
template <bool Black> struct Side {
    static constexpr char GENERAL = CodeOf(Black, ITEM_GENERAL), CHARIOT = CodeOf(Black, ITEM_CHARIOT),
                          CANNON = CodeOf(Black, ITEM_CANNON), ENEMY_GENERAL = CodeOf(!Black, ITEM_GENERAL);
};

// The board's bytes, read where a single judgement looks.
struct Bytes {
    const char* points;

    char At(int point) const { return points[point]; }
    bool Empty(int point) const { return points[point] == 0; }
    template <char Code> Bits Holding() const { return HoldingOf<Code>(points); }
    template <char Code> int LastOf() const { return KELM_ROUTE_NS::LastOf<Code>(points); }
    template <char... Codes> [[gnu::always_inline]] LineSets<sizeof...(Codes)> Lines(int point) const {
        return ReadLines<Codes...>(points, kLines.Of(point).points, point);
    }
    [[gnu::always_inline]] bool MayStand(const AttackTable::Entry& entry) const {
#if defined(KELM_ROUTE_AVX2) || defined(KELM_ROUTE_SSE2)
        return Standing(points, entry.windows);
#else
        (void)entry;
        return true;
#endif
    }
};

// The board read whole: its bytes, and its sets.
struct Board : Bytes {
    Planes planes;

    explicit Board(const char* bytes) : Bytes{bytes}, planes(Read(bytes)) {}

    bool Empty(int point) const { return !planes.occupied.Has(point); }
    template <char Code> Bits Holding() const { return planes.Holding(Code); }
    template <char Code> int LastOf() const { return Holding<Code>().Last(); }
#if !defined(KELM_ROUTE_AVX2) && !defined(KELM_ROUTE_SSE2)
    bool MayStand(const AttackTable::Entry& entry) const {
        return (entry.points & planes.occupied).Any();
    }
#endif
};

// The board after a move of item from one point to another, without a copy.
template <typename View> struct After {
    const View& base;
    int from, to;
    char item;

    char At(int point) const { return point == to ? item : point == from ? 0 : base.At(point); }
    bool Empty(int point) const { return point != to && (point == from || base.Empty(point)); }
    template <char Code> Bits Holding() const {
        const Bits before = base.template Holding<Code>() & ~(Bits::Of(from) | Bits::Of(to));
        return item == Code ? before | Bits::Of(to) : before;
    }
    // Where the move touches no point of the code, the last stays where it was.
    template <char Code> int LastOf() const {
        return item != Code && base.At(to) != Code ? base.template LastOf<Code>() : Holding<Code>().Last();
    }
    template <char... Codes> LineSets<sizeof...(Codes)> Lines(int point) const {
        LineSets<sizeof...(Codes)> sets = base.template Lines<Codes...>(point);
        const LineWord left = kLines.Bit(point, from), entered = kLines.Bit(point, to);
        constexpr char codes[] = {0, Codes...};
        sets.occupied = (sets.occupied & ~left) | entered;
        for (std::size_t i = 0; i < sizeof...(Codes); ++i)
            sets.holding[i] = (sets.holding[i] & ~(left | entered)) | (item == codes[i + 1] ? entered : 0);
        return sets;
    }
    // The moved piece may now stand where an attacker would; the one that left stands nowhere.
    bool MayStand(const AttackTable::Entry& entry) const {
        return base.MayStand(entry) || entry.points.Has(to);
    }
};

template <typename View> After<View> Moved(const View& view, int from, int to, char item) {
    return After<View>{view, from, to, item};
}

// The nearest and the second nearest pieces of each of a point's four lines, as bits of its lines:
// each line is closed by two bits that are always set, so that one subtraction at every line's first
// bit borrows inside that line only, as far as its nearest piece. A closing bit may come out too,
// where a line has fewer pieces: no code is ever read there.
struct Nearest {
    LineWord first, second;

    Nearest(LineWord occupied, const LineTable::Entry& lines) {
        const LineWord all = occupied | lines.closing;
        first = all & ~(all - lines.starts);
        const LineWord rest = all & ~first;
        second = rest & ~(rest - lines.starts);
    }
};

// The occupied points strictly between two points of one row or one column, counted as far as
// limit; 0 for any other pair. A walk: most lines a judgement asks about are short or soon blocked.
template <typename View>
[[gnu::always_inline]] inline int CountBetween(const View& view, ItemPosition from, ItemPosition to,
                                               int limit = BOARD_POINTS) {
    int step;
    if (from.row == to.row && from.col != to.col)
        step = from.col < to.col ? 1 : -1;
    else if (from.col == to.col && from.row != to.row)
        step = from.row < to.row ? BOARD_COLS : -BOARD_COLS;
    else
        return 0;
    int count = 0;
    for (int point = PointOf(from) + step, end = PointOf(to); point != end && count < limit; point += step)
        count += view.Empty(point) ? 0 : 1;
    return count;
}

// Whether a short-range piece of the colour (pawn, horse, elephant, advisor) takes the enemy general
// standing on target.
template <bool Black, typename View>
[[gnu::always_inline]] inline bool ShortRangeTakes(const View& view, int target) {
    const AttackTable::Entry& entry = kAttacks.Of(Black, target);
    if (!view.MayStand(entry))
        return false;
    for (int i = 0; i < entry.count; ++i) {
        const AttackTable::Attacker& a = entry.attackers[i];
        if (view.At(a.from) == a.code && (a.block == AttackTable::NO_BLOCK || view.Empty(a.block)))
            return true;
    }
    return false;
}

// Whether the colour's pieces can take the enemy general standing on target: JIANG_GENERALS_FACING
// if an own general can, else JIANG_CHECK if any other own piece can, else JIANG_NONE. Looking
// outward from the target finds the same pieces as asking every own piece in turn: a general or a
// chariot that takes is the nearest piece of its line (a general only from where its geometry
// reaches), a cannon the second. FacingOnly stops after the generals.
template <bool FacingOnly, bool Black, typename View>
[[gnu::always_inline]] inline unsigned char StatusAt(const View& view, int target) {
    using S = Side<Black>;
    const LineTable::Entry& lines = kLines.Of(target);
    if constexpr (FacingOnly) {
        const auto sets = view.template Lines<S::GENERAL>(target);
        return (Nearest(sets.occupied, lines).first & sets.holding[0] & lines.generals[Black]) != 0
                   ? JIANG_GENERALS_FACING
                   : JIANG_NONE;
    } else {
        const auto sets = view.template Lines<S::GENERAL, S::CHARIOT, S::CANNON>(target);
        const Nearest nearest(sets.occupied, lines);
        if ((nearest.first & sets.holding[0] & lines.generals[Black]) != 0)
            return JIANG_GENERALS_FACING;
        if ((nearest.first & sets.holding[1]) != 0 || (nearest.second & sets.holding[2]) != 0)
            return JIANG_CHECK;
        return ShortRangeTakes<Black>(view, target) ? JIANG_CHECK : JIANG_NONE;
    }
}

// The status of the colour's pieces against the last enemy general in scan order (rows 0..9,
// columns 0..8); JIANG_NONE when there is none.
template <bool FacingOnly, bool Black, typename View>
[[gnu::always_inline]] inline unsigned char StatusOf(const View& view) {
    const int target = view.template LastOf<Side<Black>::ENEMY_GENERAL>();
    return target < 0 ? static_cast<unsigned char>(JIANG_NONE) : StatusAt<FacingOnly, Black>(view, target);
}

// JIANG_NONE, JIANG_CHECK or JIANG_GENERALS_FACING for the user's pieces on the board.
inline unsigned char JiangStatus(int user, const char* points, unsigned char started,
                                 unsigned char blackUser) {
    // Out of play every capture is refused, and a user outside 0 and 1 has no side.
    if (!IsUser(user) || !started)
        return JIANG_NONE;
    const Bytes board{points};
    return user == blackUser ? StatusOf<false, true>(board) : StatusOf<false, false>(board);
}

// Where a chariot or a cannon on a point may end along its row and its file: the empty points it
// passes and the pieces it may take, its own colour's among them.
[[gnu::always_inline]] inline Bits SlideTargets(Bits occupied, int point, bool cannon) {
    const int row = point / BOARD_COLS, col = point % BOARD_COLS;
    return Bits::FromRow(row, kSlides.Row(cannon, col, occupied.Row(row))) |
           Bits::FromFile(col, kSlides.File(cannon, row, occupied.File(col)));
}

// The tests up to the board test of the piece's kind: all that a capture of a general needs.
template <typename View>
[[gnu::always_inline]] inline bool CanCapture(int user, const KELMStepPackage& move, const View& view,
                                              Facts facts, int& from, int& to) {
    if (!IsUser(user) || !facts.started || !OnBoard(move.from) || !OnBoard(move.to))
        return false;
    from = PointOf(move.from);
    to = PointOf(move.to);
    if (!kReach.Reaches(move.item, from, to))
        return false;
    const char piece = view.At(from);
    if (piece != move.item)
        return false;
    if (static_cast<unsigned>(IsBlack(piece)) == (facts.blackUser ^ static_cast<unsigned>(user)))
        return false;
    const char target = view.At(to);
    if (target != 0 && IsBlack(target) == IsBlack(piece))
        return false;

    switch (KindOf(piece)) {
    case ITEM_CANNON: return LineAllows(true, CountBetween(view, move.from, move.to, 2), target != 0);
    case ITEM_HORSE: return view.Empty(HorseLeg(from, to));
    case ITEM_CHARIOT: return LineAllows(false, CountBetween(view, move.from, move.to, 1), target != 0);
    case ITEM_ELEPHANT: return view.Empty(ElephantEye(from, to));
    case ITEM_GENERAL:
        // Longer than one point is the flying capture along the file: a general, nothing between.
        return kRays.Steps(from).Has(to) ||
               (KindOf(target) == ITEM_GENERAL &&
                LineAllows(false, CountBetween(view, move.from, move.to, 1), true));
    default: return true;  // pawns and advisors: geometry says it all
    }
}

// The board-free half of the perpetual-check test: the mover checked with its latest move, the
// eight latest moves are one four-move cycle played twice, and this move starts it a third time.
[[gnu::always_inline]] inline bool RepeatsCheckingCycle(const KELMStepPackage& move, Facts facts) {
    if (facts.previousStatus == JIANG_NONE || facts.latest == nullptr)
        return false;
    const KELMStepPackage* h = facts.latest;
    return h[0] == h[4] && h[1] == h[5] && h[2] == h[6] && h[3] == h[7] && move == h[4];
}

// The verdict on the board after a move that passed the board test and takes no general.
template <bool Black, bool Repeats, typename View>
[[gnu::always_inline]] inline int VerdictAfter(const View& after) {
    if constexpr (!Repeats) {
        return StatusOf<true, Black>(after) == JIANG_GENERALS_FACING ? MOVE_GENERALS_FACING : MOVE_LEGAL;
    } else {
        switch (StatusOf<false, Black>(after)) {
        case JIANG_GENERALS_FACING: return MOVE_GENERALS_FACING;
        case JIANG_NONE: return MOVE_LEGAL;
        default: return MOVE_PERPETUAL_CHECK;
        }
    }
}

// MOVE_LEGAL, MOVE_ILLEGAL, MOVE_PERPETUAL_CHECK or MOVE_GENERALS_FACING, the mover's facing judged
// for Black.
template <bool Black, bool Repeats>
[[gnu::always_inline]] inline int JudgeMove(int user, const KELMStepPackage& move, const Bytes& before,
                                            Facts facts) {
    int from, to;
    if (!CanCapture(user, move, before, facts, from, to))
        return MOVE_ILLEGAL;
    // A capture of the general ends the judgement here: nothing after it can matter.
    if (KindOf(before.At(to)) == ITEM_GENERAL)
        return MOVE_LEGAL;
    return VerdictAfter<Black, Repeats>(Moved(before, from, to, move.item));
}

inline int JudgeMove(int user, const KELMStepPackage& move, const char* points, Facts facts) {
    const Bytes before{points};
    const bool repeats = RepeatsCheckingCycle(move, facts);
    if (user == facts.blackUser)
        return repeats ? JudgeMove<true, true>(user, move, before, facts)
                       : JudgeMove<true, false>(user, move, before, facts);
    return repeats ? JudgeMove<false, true>(user, move, before, facts)
                   : JudgeMove<false, false>(user, move, before, facts);
}

// The moves JudgeMove answers MOVE_LEGAL for, ordered by start point, then target; with safeOnly only
// those that take a general or after which the opponent's status is JIANG_NONE. Writes the first
// capacity of them to out (which may be null) and returns their number.
int LegalSteps(int user, const char* points, Facts facts, bool safeOnly, KELMStepPackage* out, int capacity);

}  // namespace KELM::rules::KELM_ROUTE_NS
