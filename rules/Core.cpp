// The core of one route, compiled once per route with that route's primitives (KELM_ROUTE_NS names
// it): the legal moves of a position, and the route's entry points.
//
// The legal moves are the judgement's answers for a whole board, paid for once per position. On a
// board as games make it (the mover seated, one general of each colour, each in its own palace) the
// attacks on the mover's general come only along its four lines, from horses past their legs and
// from pawns beside it; so one look along those lines and at those points gives the checks, the
// pieces pinned to a line or a leg and the points where a piece would become a cannon's screen, and
// each other move is admitted by a bit test. The general's own moves, and in check the moves that
// touch a checking piece or its line, are judged one by one; every other board is judged move by move.
#include <cstring>

#include "Judgement.h"
#include "Rules.h"

namespace KELM::rules::KELM_ROUTE_NS {

namespace {

// The row and column bytes of each point, as a move record holds them.
struct PositionTable {
    unsigned short bytes[BOARD_POINTS]{};

    constexpr PositionTable() {
        for (int point = 0; point < BOARD_POINTS; ++point)
            bytes[point] = static_cast<unsigned short>(point / BOARD_COLS | (point % BOARD_COLS) << 8);
    }
};

constexpr PositionTable kPositions{};

// The board test of each kind from one point, the pieces of one's own colour (own) refused: where
// it may go, not yet judged after the move.
struct Reach {
    const Board& board;
    Bits own;

    [[gnu::always_inline]] Bits Slide(int from, bool cannon) const {
        return SlideTargets(board.planes.occupied, from, cannon) & ~own;
    }
    // Horses and elephants: each group of targets where its leg or eye is empty.
    [[gnu::always_inline]] Bits Stepped(int slot, int from) const {
        const StepTable::Entry& entry = kSteps.Of(slot, from);
        Bits targets;
        for (int g = 0; g < 4; ++g)
            if (board.Empty(entry.block[g]))
                targets |= entry.targets[g];
        return targets & ~own;
    }
    // Pawns and advisors: geometry says it all.
    [[gnu::always_inline]] Bits Plain(char item, int from) const { return kReach.From(item, from) & ~own; }
    // One step, or the flying capture of a general: the first piece along the file.
    Bits General(char item, int from) const {
        const Bits occupied = board.planes.occupied;
        const int row = from / BOARD_COLS, col = from % BOARD_COLS;
        const Bits firstOnFile = Bits::FromFile(col, kSlides.File(false, row, occupied.File(col))) & occupied;
        return kReach.From(item, from) & ~own &
               (kRays.Steps(from) | (firstOnFile & board.planes.Kind(ITEM_GENERAL)));
    }

    [[gnu::always_inline]] Bits Of(int from, char item) const {
        switch (KindOf(item)) {
        case ITEM_CHARIOT: return Slide(from, false);
        case ITEM_CANNON: return Slide(from, true);
        case ITEM_HORSE: return Stepped(StepTable::HORSE, from);
        case ITEM_ELEPHANT:
            return Stepped(IsBlack(item) ? StepTable::BLACK_ELEPHANT : StepTable::RED_ELEPHANT, from);
        case ITEM_GENERAL: return General(item, from);
        default: return Plain(item, from);
        }
    }
};

// Where a piece may go by the board test of its kind.
Bits TargetsOf(const Board& board, int from, char item) {
    return Reach{board, board.planes.Colour(IsBlack(item))}.Of(from, item);
}

// Counts the moves and writes the first capacity of them, in order.
struct Emitter {
    KELMStepPackage* out;
    int capacity;
    int count = 0;

    bool CountsOnly() const { return out == nullptr || count >= capacity; }

    [[gnu::always_inline]] void Add(int from, Bits targets, char item) {
        const int n = targets.Count();
        if (out != nullptr && count < capacity) {
            // The move's bytes as one word: the code, then the two points' rows and columns.
            const std::uint64_t head =
                static_cast<unsigned char>(item) | std::uint64_t{kPositions.bytes[from]} << 8;
            KELMStepPackage* at = out + count;
            const int room = capacity - count;
            int written = 0;
            ForEach(targets, [&](int to) {
                if (written < room) {
                    const std::uint64_t word = head | std::uint64_t{kPositions.bytes[to]} << 24;
                    if constexpr (std::endian::native == std::endian::little)
                        std::memcpy(at + written, &word, sizeof(KELMStepPackage));  // the low five bytes
                    else
                        at[written] = KELMStepPackage{item, PositionOf(from), PositionOf(to)};
                }
                ++written;
            });
        }
        count += n;
    }
};

// The move that would start a checking cycle a third time: the one move with the perpetual-check
// test's rare path. A history's move off the board is no move of the board, whatever point its
// coordinates add up to.
struct Repeat {
    bool possible;
    KELMStepPackage move;

    explicit Repeat(Facts facts)
        : possible(facts.latest != nullptr && OnBoard(facts.latest[4].from) && OnBoard(facts.latest[4].to) &&
                   RepeatsCheckingCycle(facts.latest[4], facts)),
          move(possible ? facts.latest[4] : KELMStepPackage{}) {}

    bool Is(int from, int to, char item) const {
        return possible && move == KELMStepPackage{item, PositionOf(from), PositionOf(to)};
    }
};

constexpr Bits PalaceOf(bool black) {
    const int first = black ? 7 : 0;
    return Bits::FromRow(first, 0x38) | Bits::FromRow(first + 1, 0x38) | Bits::FromRow(first + 2, 0x38);
}

// Every move judged one by one: any board, any seating.
int JudgeEveryMove(int user, const Board& board, Facts facts, bool safeOnly, Emitter& emit) {
    const Repeat repeat(facts);
    // A piece moves when its colour bit differs from this; a black user outside 0 and 1 lets both move.
    const unsigned refused = facts.blackUser ^ static_cast<unsigned>(user);
    const Bits black = board.planes.black;
    const Bits movable =
        (refused != 0 ? board.planes.occupied & ~black : Bits{}) | (refused != 1 ? black : Bits{});
    const bool judged = user == facts.blackUser, opponent = 1 - user == facts.blackUser;
    ForEach(movable, [&](int from) {
        const char item = board.At(from);
        Bits legal;
        ForEach(TargetsOf(board, from, item), [&](int to) {
            const auto after = Moved(board, from, to, item);
            const bool repeats = repeat.Is(from, to, item);
            const int verdict =
                judged ? (repeats ? VerdictAfter<true, true>(after) : VerdictAfter<true, false>(after))
                       : (repeats ? VerdictAfter<false, true>(after) : VerdictAfter<false, false>(after));
            const bool allowed = verdict == MOVE_LEGAL;
            if (KindOf(board.At(to)) == ITEM_GENERAL ||
                (allowed && (!safeOnly || (opponent ? StatusOf<false, true>(after)
                                                    : StatusOf<false, false>(after)) == JIANG_NONE)))
                legal |= Bits::Of(to);
        });
        emit.Add(from, legal, item);
    });
    return emit.count;
}

// The legal moves of a seated mover with one general of each colour, each in its own palace. Safe
// asks that no enemy piece can take the mover's general after the move; otherwise only the facing
// generals refuse a move. There, facing is one line both ways: the mover's general takes the
// enemy's exactly when the enemy's takes it.
template <bool Safe, bool Black> class Standard {
public:
    Standard(const Board& board, int king, int enemy, Facts facts)
        : m_Board(board), m_Own(board.planes.Colour(Black)), m_Reach{board, m_Own}, m_King(king),
          m_Enemy(Bits::Of(enemy)), m_Repeat(facts) {
        Look();
    }

    void Emit(Emitter& emit) const {
        // The pieces whose moves are more than a bit test: the general, the pinned, the one that may
        // repeat a cycle, and in check every one.
        Bits special = m_Check ? m_Own : m_Pinned | Bits::Of(m_King);
        if (m_Repeat.possible)
            special |= Bits::Of(PointOf(m_Repeat.move.from));
        if (!emit.CountsOnly()) {
            ForEach(m_Own, [&](int from) {
                const char item = m_Board.At(from);
                const Bits targets = from == m_King ? KingTargets() : m_Reach.Of(from, item);
                emit.Add(from, special.Has(from) ? Judged(from, targets, item) : targets & ~m_Screens, item);
            });
            return;
        }
        // Counting alone: each kind of free piece at once, then the others one by one.
        const Bits free = m_Own & ~special, allowed = ~m_Screens;
        int count = 0;
        ForEach(Kinds(ITEM_CHARIOT) & free,
                [&](int from) { count += (m_Reach.Slide(from, false) & allowed).Count(); });
        ForEach(Kinds(ITEM_CANNON) & free,
                [&](int from) { count += (m_Reach.Slide(from, true) & allowed).Count(); });
        ForEach(Kinds(ITEM_HORSE) & free,
                [&](int from) { count += (m_Reach.Stepped(StepTable::HORSE, from) & allowed).Count(); });
        ForEach(Kinds(ITEM_ELEPHANT) & free, [&](int from) {
            count +=
                (m_Reach.Stepped(Black ? StepTable::BLACK_ELEPHANT : StepTable::RED_ELEPHANT, from) & allowed)
                    .Count();
        });
        ForEach(Kinds(ITEM_ADVISOR) & free, [&](int from) {
            count += (m_Reach.Plain(CodeOf(Black, ITEM_ADVISOR), from) & allowed).Count();
        });
        ForEach(Kinds(ITEM_PAWN) & free, [&](int from) {
            count += (m_Reach.Plain(CodeOf(Black, ITEM_PAWN), from) & allowed).Count();
        });
        emit.count += count;
        ForEach(m_Own & special, [&](int from) {
            const char item = m_Board.At(from);
            emit.count += Judged(from, from == m_King ? KingTargets() : m_Reach.Of(from, item), item).Count();
        });
    }

private:
    struct Pin {
        int point;
        Bits allowed;
    };

    // The checks on the mover's general, the pins and the would-be screens.
    void Look() {
        const int king = m_King;
        const Board& board = m_Board;
        const Bits occupied = board.planes.occupied;
        // What takes from along a line: chariots and, along the file, the enemy general; and cannons.
        const Bits takers = Safe ? board.Holding<CodeOf(!Black, ITEM_CHARIOT)>() | m_Enemy : m_Enemy;
        const Bits cannons = Safe ? board.Holding<CodeOf(!Black, ITEM_CANNON)>() : Bits{};
        const auto between = [&](int point) {
            return kRays.Between(king, point, RayTable::Direction(king, point));
        };
        const auto line = [&](int point) { return kRays.Ray(king, RayTable::Direction(king, point)); };
        // The nearest, second and third pieces of the general's four lines, each looked for only
        // when something that takes along a line stands on them.
        const Bits cross = kRays.Cross(king);
        if (!((takers | cannons) & cross).Any())
            return ShortRange();
        const Bits first = SlideTargets(occupied, king, false) & occupied;
        const Bits second = SlideTargets(occupied, king, true) & occupied;
        ForEach(first & takers, [&](int p) { Checked(between(p) | Bits::Of(p)); });
        m_Facing = (first & m_Enemy).Any();
        // Off the line, the nearest own piece would open it; along it, up to the attacker, not.
        ForEach(second & takers, [&](int p) {
            ForEach(first & line(p) & m_Own,
                    [&](int pinned) { Pinned(pinned, (between(p) & ~occupied) | Bits::Of(p)); });
        });
        if ((cannons & cross).Any()) {
            ForEach(second & cannons, [&](int p) {
                Checked(between(p) | Bits::Of(p));
                m_ChecksFrom |= first & line(p) & m_Own;
            });
            ForEach(first & cannons, [&](int p) { m_Screens |= between(p); });
            // Either of two screens before a cannon, once gone, would leave it one.
            const Bits third = SlideTargets(occupied & ~first, king, true) & occupied & ~first;
            ForEach(third & cannons, [&](int p) {
                const Bits allowed = (between(p) & ~occupied) | Bits::Of(p);
                ForEach((first | second) & line(p) & m_Own, [&](int pinned) { Pinned(pinned, allowed); });
            });
        }
        ShortRange();
    }

    // Horses past their legs and pawns beside the general.
    void ShortRange() {
        if constexpr (Safe) {
            const Board& board = m_Board;
            const AttackTable::Entry& entry = kAttacks.Of(!Black, m_King);
            if (!board.MayStand(entry))
                return;
            for (int i = 0; i < entry.count; ++i) {
                const AttackTable::Attacker& a = entry.attackers[i];
                if (board.At(a.from) != a.code)
                    continue;
                if (a.block == AttackTable::NO_BLOCK || board.Empty(a.block))
                    Checked(Bits::Of(a.from) |
                            (a.block == AttackTable::NO_BLOCK ? Bits{} : Bits::Of(a.block)));
                else if (m_Own.Has(a.block))
                    Pinned(a.block, Bits::Of(a.from));
            }
        }
    }

    // The general's one steps, and the flying capture of the enemy general when it is the nearest
    // piece along the file: Reach::General where there are only the two generals.
    Bits KingTargets() const {
        const Bits reach = kReach.From(CodeOf(Black, ITEM_GENERAL), m_King);
        return (reach & kRays.Steps(m_King) & ~m_Own) | (m_Facing ? reach & m_Enemy : Bits{});
    }

    // The own pieces of a kind.
    [[gnu::always_inline]] Bits Kinds(unsigned kind) const { return m_Board.planes.Kind(kind) & m_Own; }

    // The legal targets of a piece that is more than a bit test.
    Bits Judged(int from, Bits targets, char item) const {
        Bits legal;
        if (from == m_King || (m_Check && m_ChecksFrom.Has(from))) {
            legal = JudgeEach(from, targets, item);
        } else if (m_Check) {
            // Still in check unless the move touches a checking piece or its line.
            legal = JudgeEach(from, targets & (m_ChecksTo | m_Enemy), item);
        } else {
            legal = targets & ~m_Screens;
            for (int i = 0; i < m_PinCount; ++i)
                if (m_Pins[i].point == from)
                    legal &= m_Pins[i].allowed;
            legal |= targets & m_Enemy;  // a capture of the general ends the judgement
        }
        if (m_Repeat.possible && m_Repeat.move.item == item && PointOf(m_Repeat.move.from) == from) {
            const int to = PointOf(m_Repeat.move.to);
            if (targets.Has(to))
                legal = (legal & ~Bits::Of(to)) | (Judge(from, to, item, true) ? Bits::Of(to) : Bits{});
        }
        return legal;
    }

    void Checked(Bits line) {
        m_Check = true;
        m_ChecksTo |= line;
    }
    void Pinned(int point, Bits allowed) {
        m_Pins[m_PinCount++] = Pin{point, allowed};
        m_Pinned |= Bits::Of(point);
    }

    // Whether the judgement answers MOVE_LEGAL, and with Safe no enemy piece can take the general.
    bool Judge(int from, int to, char item, bool repeats) const {
        if (KindOf(m_Board.At(to)) == ITEM_GENERAL)
            return true;
        const auto after = Moved(m_Board, from, to, item);
        if (repeats) {
            if (VerdictAfter<Black, true>(after) != MOVE_LEGAL)
                return false;
        } else if (!Safe) {
            return VerdictAfter<Black, false>(after) == MOVE_LEGAL;
        }
        if constexpr (!Safe)
            return true;
        return StatusAt<false, !Black>(after, from == m_King ? to : m_King) == JIANG_NONE;
    }

    Bits JudgeEach(int from, Bits targets, char item) const {
        Bits legal;
        ForEach(targets, [&](int to) {
            if (Judge(from, to, item, false))
                legal |= Bits::Of(to);
        });
        return legal;
    }

    const Board& m_Board;
    Bits m_Own;
    Reach m_Reach;
    int m_King;
    Bits m_Enemy;  // the enemy general's point
    Repeat m_Repeat;
    bool m_Check = false;
    bool m_Facing = false;          // the enemy general is the nearest piece along the general's file
    Bits m_ChecksTo, m_ChecksFrom;  // in check, the points a move must touch to be judged
    Bits m_Screens;                 // empty points between the general and a cannon that faces it
    Bits m_Pinned;                  // the points of the pins
    Pin m_Pins[16];                 // 2 on each line, and one for each horse point on a leg
    int m_PinCount = 0;
};

template <bool Black> int Seated(const Board& board, Facts facts, bool safeOnly, Emitter& emit) {
    const Bits own = board.Holding<CodeOf(Black, ITEM_GENERAL)>(),
               enemy = board.Holding<CodeOf(!Black, ITEM_GENERAL)>();
    if (own.Count() != 1 || enemy.Count() != 1 || !(own & PalaceOf(Black)).Any() ||
        !(enemy & PalaceOf(!Black)).Any())
        return -1;
    if (safeOnly)
        Standard<true, Black>(board, own.Last(), enemy.Last(), facts).Emit(emit);
    else
        Standard<false, Black>(board, own.Last(), enemy.Last(), facts).Emit(emit);
    return emit.count;
}

}  // namespace

int LegalSteps(int user, const char* points, Facts facts, bool safeOnly, KELMStepPackage* out, int capacity) {
    if (!IsUser(user) || !facts.started)
        return 0;
    const Board board(points);
    Emitter emit{out, capacity};
    const unsigned refused = facts.blackUser ^ static_cast<unsigned>(user);
    const int count = refused == 0   ? Seated<true>(board, facts, safeOnly, emit)
                      : refused == 1 ? Seated<false>(board, facts, safeOnly, emit)
                                     : -1;
    return count >= 0 ? count : JudgeEveryMove(user, board, facts, safeOnly, emit);
}

namespace {

int Judge(int user, const KELMStepPackage& move, const char* points, Facts facts) {
    return JudgeMove(user, move, points, facts);
}

int Between(const char* points, ItemPosition from, ItemPosition to) {
    return CountBetween(Bytes{points}, from, to);
}

bool Normal(const KELMStepPackage& move) {
    return OnBoard(move.from) && OnBoard(move.to) &&
           kReach.Reaches(move.item, PointOf(move.from), PointOf(move.to));
}

}  // namespace

const Route& Describe() {
    static constexpr Route route{kRoute, Judge, JiangStatus, LegalSteps, Between, Normal};
    return route;
}

}  // namespace KELM::rules::KELM_ROUTE_NS
