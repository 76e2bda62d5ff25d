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

// The bytes of a move record's target as a word, above the code and the start's two bytes.
struct TargetWords {
    std::uint64_t words[BOARD_POINTS]{};

    constexpr TargetWords() {
        for (int point = 0; point < BOARD_POINTS; ++point)
            words[point] = std::uint64_t{kPositions.bytes[point]} << 24;
    }
};

constexpr TargetWords kTargetWords{};

// The code and the start's two bytes of a move record, as the low bytes of a word.
[[gnu::always_inline]] inline std::uint64_t HeadOf(int from, char item) {
    return static_cast<unsigned char>(item) | std::uint64_t{kPositions.bytes[from]} << 8;
}

// Keeps the bytes past n records at at while StoreRecords writes them, each record as eight bytes
// whose three beyond it the next overwrites, and puts them back; there is room for one record more.
class WideWrite {
public:
    WideWrite(KELMStepPackage* at, int n) : m_End(reinterpret_cast<char*>(at + n)) {
        std::memcpy(&m_Kept, m_End, sizeof m_Kept);
    }
    ~WideWrite() { std::memcpy(m_End, &m_Kept, sizeof m_Kept); }
    WideWrite(const WideWrite&) = delete;
    WideWrite& operator=(const WideWrite&) = delete;

private:
    char* m_End;
    std::uint32_t m_Kept;
};

// One piece's records, each in one eight-byte store; answers where the next record goes.
[[gnu::always_inline]] inline char* StoreRecords(char* bytes, std::uint64_t head, std::uint64_t lo,
                                                 std::uint64_t hi) {
    for (std::uint64_t w = lo; w != 0; w &= w - 1, bytes += sizeof(KELMStepPackage)) {
        const std::uint64_t word = head | kTargetWords.words[std::countr_zero(w)];
        std::memcpy(bytes, &word, sizeof word);
    }
    for (std::uint64_t w = hi; w != 0; w &= w - 1, bytes += sizeof(KELMStepPackage)) {
        const std::uint64_t word = head | kTargetWords.words[Bits::SPLIT + std::countr_zero(w)];
        std::memcpy(bytes, &word, sizeof word);
    }
    return bytes;
}

// Counts the moves and writes the first capacity of them, in order.
struct Emitter {
    KELMStepPackage* out;
    int capacity;
    int count = 0;

    bool CountsOnly() const { return out == nullptr || count >= capacity; }
    // Room for total more records and one past them: WideWrite may write them.
    bool Wide(int total) const {
        return std::endian::native == std::endian::little && count + total < capacity;
    }

    [[gnu::always_inline]] void Add(int from, Bits targets, char item) {
        const int n = targets.Count();
        if (out != nullptr && count < capacity)
            Write(from, targets, item, n);
        count += n;
    }

private:
    [[gnu::always_inline]] void Write(int from, Bits targets, char item, int n) {
        const std::uint64_t head = HeadOf(from, item);
        KELMStepPackage* at = out + count;
        if (Wide(n)) {
            const WideWrite wide(at, n);
            StoreRecords(reinterpret_cast<char*>(at), head, targets.lo, targets.hi);
            return;
        }
        const int room = capacity - count;
        int written = 0;
        ForEach(targets, [&](int to) {
            if (written < room) {
                const std::uint64_t word = head | kTargetWords.words[to];
                if constexpr (std::endian::native == std::endian::little)
                    std::memcpy(at + written, &word, sizeof(KELMStepPackage));  // the low five bytes
                else
                    at[written] = KELMStepPackage{item, PositionOf(from), PositionOf(to)};
            }
            ++written;
        });
    }
};

// The move that would start a checking cycle a third time: the one move with the perpetual-check
// test's rare path. A history's move off the board is no move of the board, whatever point its
// coordinates add up to.
struct Repeat {
    bool possible;
    KELMStepPackage move;

    explicit Repeat(Facts facts)
        : possible(facts.latest != nullptr && facts.previousStatus != JIANG_NONE &&
                   OnBoard(facts.latest[4].from) && OnBoard(facts.latest[4].to) &&
                   RepeatsCheckingCycle(facts.latest[4], facts)),
          move(possible ? facts.latest[4] : KELMStepPackage{}) {}

    bool Is(int from, int to, char item) const {
        return possible && move == KELMStepPackage{item, PositionOf(from), PositionOf(to)};
    }
};

// What takes a general on each point from short range: the horses, grouped by the leg each passes
// (one of the point's diagonal neighbours; a missing group's leg is the point itself, which the
// general holds), and each colour's pawns. Elephants and advisors never leave their own half or
// palace, so none takes a general in its own palace.
struct NearTable {
    struct Entry {
        unsigned char leg[4];
        Bits horses[4];
        Bits anyHorse;
        Bits pawns[2];  // red's, black's
    };
    Entry entries[BOARD_POINTS]{};

    constexpr NearTable() {
        for (int target = 0; target < BOARD_POINTS; ++target) {
            // Gathered in locals, each member set once: g++ 12, folding |= on a member in a loop,
            // loses bits (as in AttackTable).
            unsigned char legs[4]{};
            Bits horses[4], anyHorse, pawns[2];
            int groups = 0;
            for (int from = 0; from < BOARD_POINTS; ++from) {
                for (const bool black : {false, true})
                    if (kReach.Reaches(CodeOf(black, ITEM_PAWN), from, target))
                        pawns[black] = pawns[black] | Bits::Of(from);
                if (!kReach.Reaches(CodeOf(false, ITEM_HORSE), from, target))
                    continue;
                const int leg = HorseLeg(from, target);
                int g = 0;
                while (g < groups && legs[g] != leg)
                    ++g;
                if (g == groups)
                    legs[groups++] = static_cast<unsigned char>(leg);
                horses[g] = horses[g] | Bits::Of(from);
                anyHorse = anyHorse | Bits::Of(from);
            }
            Entry& entry = entries[target];
            for (int g = 0; g < 4; ++g) {
                entry.leg[g] = g < groups ? legs[g] : static_cast<unsigned char>(target);
                entry.horses[g] = horses[g];
            }
            entry.anyHorse = anyHorse;
            entry.pawns[0] = pawns[0];
            entry.pawns[1] = pawns[1];
        }
    }
};

constexpr NearTable kNear{};

// The table holds the short-range attackers AttackTable lists, horses by their legs: a check that
// the compiler built both alike (see the comment in NearTable).
constexpr bool NearAgreesWithAttacks() {
    for (int target = 0; target < BOARD_POINTS; ++target) {
        const NearTable::Entry& near = kNear.entries[target];
        for (const bool black : {false, true}) {
            const AttackTable::Entry& entry = kAttacks.Of(black, target);
            Bits pawns, horses;
            for (int i = 0; i < entry.count; ++i) {
                const AttackTable::Attacker& a = entry.attackers[i];
                if (KindOf(a.code) == ITEM_PAWN)
                    pawns = pawns | Bits::Of(a.from);
                if (KindOf(a.code) != ITEM_HORSE)
                    continue;
                horses = horses | Bits::Of(a.from);
                int g = 0;
                while (g < 4 && !(near.leg[g] == a.block && near.horses[g].Has(a.from)))
                    ++g;
                if (g == 4)
                    return false;
            }
            if (pawns.lo != near.pawns[black].lo || pawns.hi != near.pawns[black].hi ||
                horses.lo != near.anyHorse.lo || horses.hi != near.anyHorse.hi)
                return false;
        }
    }
    return true;
}
static_assert(NearAgreesWithAttacks());

constexpr Bits PalaceOf(bool black) {
    const int first = black ? 7 : 0;
    return Bits::FromRow(first, 0x38) | Bits::FromRow(first + 1, 0x38) | Bits::FromRow(first + 2, 0x38);
}

// Where an enemy piece must stand to take a general anywhere in its palace, by the general's colour:
// on the palace's rows and files if it takes along a line, else where a horse or a pawn of the
// enemy reaches a palace point from.
struct PalaceZone {
    Bits lines, horses, pawns;
};

constexpr PalaceZone ZoneOf(bool black) {
    PalaceZone zone{};
    for (int point = 0; point < BOARD_POINTS; ++point)
        if (PalaceOf(black).Has(point)) {
            zone.lines = zone.lines | kRays.Cross(point);
            zone.horses = zone.horses | kNear.entries[point].anyHorse;
            zone.pawns = zone.pawns | kNear.entries[point].pawns[!black];
        }
    return zone;
}

constexpr PalaceZone kZones[2] = {ZoneOf(false), ZoneOf(true)};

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
          m_EnemyPoint(enemy), m_Enemy(Bits::Of(enemy)), m_Repeat(facts) {
        if constexpr (Safe) {
            m_Takers = board.Holding<CodeOf(!Black, ITEM_CHARIOT)>() | m_Enemy;
            m_Cannons = board.Holding<CodeOf(!Black, ITEM_CANNON)>();
            m_Horses = board.Holding<CodeOf(!Black, ITEM_HORSE)>();
            m_Pawns = board.Holding<CodeOf(!Black, ITEM_PAWN)>();
        } else {
            m_Takers = m_Enemy;
        }
        Look();
    }

    void Emit(Emitter& emit) const {
        // The pieces whose moves are judged one by one: the general, the one that may repeat a cycle,
        // the pinned, and in check the screens of a checking cannon. In check every other piece may
        // only touch a checking piece or its line.
        Bits special = (m_Check ? m_ChecksFrom : m_Pinned) | Bits::Of(m_King);
        if (m_Repeat.possible)
            special |= Bits::Of(PointOf(m_Repeat.move.from));
        // Each piece's targets, found kind by kind; only the entries of the pieces that move are read.
        const Bits free = m_Own & ~special;
        if (emit.CountsOnly()) {
            int count = m_Check ? FreeTargets<true, false>(free, nullptr, nullptr)
                                : FreeTargets<false, false>(free, nullptr, nullptr);
            ForEach(m_Own & special, [&](int from) { count += Special(from).Count(); });
            emit.count += count;
            return;
        }
        Targets targets;
        Bits moving = m_Own & special;
        int total = m_Check ? FreeTargets<true, true>(free, &targets, &moving)
                            : FreeTargets<false, true>(free, &targets, &moving);
        ForEach(m_Own & special, [&](int from) { total += targets.Set(from, Special(from)); });
        if (emit.Wide(total)) {
            // Written in board order.
            const WideWrite wide(emit.out + emit.count, total);
            char* bytes = reinterpret_cast<char*>(emit.out + emit.count);
            ForEach(moving, [&](int from) {
                bytes =
                    StoreRecords(bytes, HeadOf(from, m_Board.At(from)), targets.lo[from], targets.hi[from]);
            });
            emit.count += total;
            return;
        }
        ForEach(moving, [&](int from) { emit.Add(from, targets.Of(from), m_Board.At(from)); });
    }

private:
    // A pin's point and where the pinned piece may go; plain words, so that the list costs nothing
    // until a pin is found.
    struct Pin {
        int point;
        std::uint64_t lo, hi;
    };

    // The checks on the mover's general, the pins and the would-be screens.
    void Look() {
        const Bits sliders = m_Takers | m_Cannons;
        if ((sliders & kRays.Cross(m_King)).Any())
            for (int d = 0; d < 4; ++d)
                if ((kRays.Ray(m_King, d) & sliders).Any())
                    LookAlong(d);
        ShortRange();
    }

    // One of the general's lines that holds something taking along a line: its nearest, second and
    // third pieces.
    void LookAlong(int d) {
        const Bits occupied = m_Board.planes.occupied;
        Bits pieces = kRays.Ray(m_King, d) & occupied;
        // Right and up the file the points grow away from the general, left and down they shrink.
        const bool outward = d == RayTable::RIGHT || d == RayTable::UP;
        const auto next = [&] {
            if (!pieces.Any())
                return -1;
            const int point = outward ? pieces.First() : pieces.Last();
            pieces &= ~Bits::Of(point);
            return point;
        };
        const auto between = [&](int point) { return kRays.Between(m_King, point, d); };
        const int first = next(), second = next(), third = next();
        if (first < 0)
            return;
        const bool firstOwn = m_Own.Has(first);
        if (m_Takers.Has(first)) {
            Checked(between(first) | Bits::Of(first));
            m_Facing = m_Facing || first == m_EnemyPoint;
        } else if (m_Cannons.Has(first)) {
            m_Screens |= between(first);
        }
        if (second < 0)
            return;
        const bool secondOwn = m_Own.Has(second);
        // Off the line, the nearest own piece would open it; along it, up to the attacker, not.
        if (m_Takers.Has(second)) {
            if (firstOwn)
                Pinned(first, (between(second) & ~occupied) | Bits::Of(second));
        } else if (m_Cannons.Has(second)) {
            Checked(between(second) | Bits::Of(second));
            if (firstOwn)
                m_ChecksFrom |= Bits::Of(first);
        }
        // Either of two screens before a cannon, once gone, would leave it one.
        if (third >= 0 && m_Cannons.Has(third)) {
            const Bits allowed = (between(third) & ~occupied) | Bits::Of(third);
            if (firstOwn)
                Pinned(first, allowed);
            if (secondOwn)
                Pinned(second, allowed);
        }
    }

    // Horses past their legs and pawns beside the general.
    void ShortRange() {
        if constexpr (Safe) {
            const NearTable::Entry& near = kNear.entries[m_King];
            if (const Bits pawns = m_Pawns & near.pawns[!Black]; pawns.Any())
                Checked(pawns);
            if (!(m_Horses & near.anyHorse).Any())
                return;
            for (int g = 0; g < 4; ++g) {
                const Bits horses = m_Horses & near.horses[g];
                if (!horses.Any())
                    continue;
                const int leg = near.leg[g];
                if (m_Board.Empty(leg))
                    Checked(horses | Bits::Of(leg));
                else if (m_Own.Has(leg))
                    ForEach(horses, [&](int horse) { Pinned(leg, Bits::Of(horse)); });
            }
        }
    }

    // Whether, on a board with these occupied points and the enemy's piece on taken gone, an enemy
    // piece could take the general standing on point: with Safe, as the enemy's status sees it; else
    // only the facing generals.
    bool Exposed(int point, Bits occupied, Bits taken) const {
        if constexpr (!Safe) {
            return Faces(point, occupied);
        } else {
            const Bits alive = ~taken, cross = kRays.Cross(point);
            const Bits takers = m_Takers & alive, cannons = m_Cannons & alive;
            if (((takers | cannons) & cross).Any()) {
                if ((SlideTargets(occupied, point, false) & takers).Any())
                    return true;
                if ((cannons & cross).Any() && (SlideTargets(occupied, point, true) & cannons).Any())
                    return true;
            }
            const NearTable::Entry& near = kNear.entries[point];
            if ((m_Pawns & alive & near.pawns[!Black]).Any())
                return true;
            const Bits horses = m_Horses & alive;
            if (!(horses & near.anyHorse).Any())
                return false;
            for (int g = 0; g < 4; ++g)
                if ((horses & near.horses[g]).Any() && !occupied.Has(near.leg[g]))
                    return true;
            return false;
        }
    }

    // Whether the enemy general would take the general standing on point: along its file, nothing
    // between.
    bool Faces(int point, Bits occupied) const {
        const int d = RayTable::Direction(point, m_EnemyPoint);
        return (d == RayTable::UP || d == RayTable::DOWN) &&
               !(kRays.Between(point, m_EnemyPoint, d) & occupied).Any();
    }

    // The general's one steps, and the flying capture of the enemy general when it is the nearest
    // piece along the file: Reach::General where there are only the two generals.
    Bits KingTargets() const {
        const Bits reach = kReach.From(CodeOf(Black, ITEM_GENERAL), m_King);
        return (reach & kRays.Steps(m_King) & ~m_Own) | (m_Facing ? reach & m_Enemy : Bits{});
    }

    // The own pieces of a kind.
    [[gnu::always_inline]] Bits Kinds(unsigned kind) const { return m_Board.planes.Kind(kind) & m_Own; }

    // The targets of each piece by its point, in plain words, so that the table costs nothing until
    // it is written.
    struct Targets {
        std::uint64_t lo[BOARD_POINTS], hi[BOARD_POINTS];

        [[gnu::always_inline]] int Set(int from, Bits targets) {
            lo[from] = targets.lo;
            hi[from] = targets.hi;
            return targets.Count();
        }
        Bits Of(int from) const { return Bits{lo[from], hi[from]}; }
    };

    // The number of the free pieces' moves, kind by kind (no move of theirs is more than a bit test,
    // or in check than an evasion); with Store, their targets by point and the pieces added to moving.
    template <bool Check, bool Store>
    [[gnu::always_inline]] int FreeTargets(Bits free, Targets* targets, Bits* moving) const {
        const Bits allowed = ~m_Screens;
        int total = 0;
        const auto put = [&](int from, Bits reach) __attribute__((always_inline)) {
            Bits legal;
            if constexpr (Check)
                legal = (reach & (m_ChecksTo | m_Enemy)).Any() ? Evasions(from, reach) : Bits{};
            else
                legal = reach & allowed;
            if constexpr (Store)
                total += targets->Set(from, legal);
            else
                total += legal.Count();
        };
        const Bits chariots = Kinds(ITEM_CHARIOT) & free, cannons = Kinds(ITEM_CANNON) & free,
                   horses = Kinds(ITEM_HORSE) & free, elephants = Kinds(ITEM_ELEPHANT) & free,
                   advisors = Kinds(ITEM_ADVISOR) & free, pawns = Kinds(ITEM_PAWN) & free;
        if constexpr (Store)
            *moving |= chariots | cannons | horses | elephants | advisors | pawns;
        ForEach(
            chariots, [&](int from)
                          __attribute__((always_inline)) { put(from, m_Reach.Slide(from, false)); });
        ForEach(
            cannons, [&](int from) __attribute__((always_inline)) { put(from, m_Reach.Slide(from, true)); });
        ForEach(
            horses, [&](int from) __attribute__((always_inline)) {
                put(from, m_Reach.Stepped(StepTable::HORSE, from));
            });
        ForEach(
            elephants, [&](int from) __attribute__((always_inline)) {
                put(from, m_Reach.Stepped(Black ? StepTable::BLACK_ELEPHANT : StepTable::RED_ELEPHANT, from));
            });
        ForEach(
            advisors, [&](int from) __attribute__((always_inline)) {
                put(from, m_Reach.Plain(CodeOf(Black, ITEM_ADVISOR), from));
            });
        ForEach(
            pawns, [&](int from) __attribute__((always_inline)) {
                put(from, m_Reach.Plain(CodeOf(Black, ITEM_PAWN), from));
            });
        return total;
    }

    // In check, a move of a piece that screens no checking cannon: it takes the enemy general, or
    // touches a checking piece or its line and leaves no piece that takes the general.
    [[gnu::noinline]] Bits Evasions(int from, Bits targets) const {
        return (targets & m_Enemy) | Covering(from, targets & m_ChecksTo);
    }

    // The targets among tried but the enemy general after which, the piece on from gone there, no
    // enemy piece takes the general where it stands.
    Bits Covering(int from, Bits tried) const {
        Bits legal;
        const Bits occupied = m_Board.planes.occupied & ~Bits::Of(from);
        ForEach(tried & ~m_Enemy, [&](int to) {
            if (!Exposed(m_King, occupied | Bits::Of(to), Bits::Of(to)))
                legal |= Bits::Of(to);
        });
        return legal;
    }

    // The legal targets of a piece found by Judged, its targets by the board test first.
    [[gnu::noinline]] Bits Special(int from) const {
        const char item = m_Board.At(from);
        return Judged(from, from == m_King ? KingTargets() : m_Reach.Of(from, item), item);
    }

    // The legal targets of a piece that is more than a bit test.
    Bits Judged(int from, Bits targets, char item) const {
        Bits legal = targets & m_Enemy;  // a capture of the general ends the judgement
        if (from == m_King) {
            const Bits occupied = m_Board.planes.occupied & ~Bits::Of(from);
            // Where no enemy piece but the general can reach the palace, only the steps onto the
            // enemy general's file are judged, for the facing.
            const PalaceZone& zone = kZones[Black];
            const bool threatened = (((m_Takers & ~m_Enemy) | m_Cannons) & zone.lines).Any() ||
                                    (m_Horses & zone.horses).Any() || (m_Pawns & zone.pawns).Any();
            Bits judged = targets & ~m_Enemy;
            if (!threatened) {
                const Bits file =
                    kRays.Ray(m_EnemyPoint, RayTable::UP) | kRays.Ray(m_EnemyPoint, RayTable::DOWN);
                legal |= judged & ~file;
                judged &= file;
            }
            ForEach(judged, [&](int to) {
                const Bits after = occupied | Bits::Of(to);
                if (!(threatened ? Exposed(to, after, Bits::Of(to)) : Faces(to, after)))
                    legal |= Bits::Of(to);
            });
        } else if (m_Check) {
            // Still in check unless the move touches a checking piece or its line; the screen of a
            // checking cannon may go anywhere.
            legal |= Covering(from, m_ChecksFrom.Has(from) ? targets : targets & m_ChecksTo);
        } else {
            Bits free = targets & ~m_Screens;
            for (int i = 0; i < m_PinCount; ++i)
                if (m_Pins[i].point == from)
                    free &= Bits{m_Pins[i].lo, m_Pins[i].hi};
            legal |= free;
        }
        if (m_Repeat.possible && m_Repeat.move.item == item && PointOf(m_Repeat.move.from) == from) {
            const int to = PointOf(m_Repeat.move.to);
            if (targets.Has(to))
                legal = (legal & ~Bits::Of(to)) | (Repeating(from, to, item) ? Bits::Of(to) : Bits{});
        }
        return legal;
    }

    void Checked(Bits line) {
        m_Check = true;
        m_ChecksTo |= line;
    }
    void Pinned(int point, Bits allowed) {
        m_Pins[m_PinCount++] = Pin{point, allowed.lo, allowed.hi};
        m_Pinned |= Bits::Of(point);
    }

    // The whole judgement of the move that would start a checking cycle a third time: MOVE_LEGAL,
    // and with Safe no enemy piece can take the general.
    bool Repeating(int from, int to, char item) const {
        if (KindOf(m_Board.At(to)) == ITEM_GENERAL)
            return true;
        const auto after = Moved(m_Board, from, to, item);
        if (VerdictAfter<Black, true>(after) != MOVE_LEGAL)
            return false;
        if constexpr (!Safe)
            return true;
        return StatusAt<false, !Black>(after, from == m_King ? to : m_King) == JIANG_NONE;
    }

    const Board& m_Board;
    Bits m_Own;
    Reach m_Reach;
    int m_King;
    int m_EnemyPoint;
    Bits m_Enemy;  // the enemy general's point
    Repeat m_Repeat;
    // What of the enemy's takes along a line (chariots and, along the file, the general), what takes
    // over a screen, and from short range; with Safe only, but for the general.
    Bits m_Takers, m_Cannons, m_Horses, m_Pawns;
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
