// The move tree below a position, as the module's own judgement grows it.
#include "Perft.h"

#include <cstring>

namespace KELM {

namespace {

// Counts, lists and plays moves, leaving the verdict on each one to the module's CheckNormalStep,
// DoNormalStep and GetJiangStatus. PerftTargets holds a flat table of candidate points for each
// piece code and starting point, shared by the counters through a pointer. Generate and Play judge
// moves through IsLegal, which tries them on a copy of the board. Count instead loads m_Board
// once, and CountHere and CountLeavesHere make and unmake moves on that single board, repeating
// the same tests without the copy.
constexpr ItemPosition PointAt(int p) {
    return {static_cast<signed char>(p / BOARD_COLS), static_cast<signed char>(p % BOARD_COLS)};
}

// Whether a piece of this colour stands on the point: a move there is refused whatever the piece.
bool HoldsOwn(char code, bool black) {
    // An empty point is code 0 and belongs to neither side. Without the zero test, IsBlack(0)
    // would still give one answer and hand the empty points to that side.
    return code != 0 && IsBlack(code) == black;
}

}  // namespace

// Walks codes and points in the order of Index, noting where each list begins before its targets
// are appended, so the list of slot i ends where slot i + 1 begins. In the exhaustive table each
// list has 89 entries, so code 0 on point 2 starts at 178.
PerftTargets::PerftTargets(bool exhaustive) {
    m_Offset.reserve(256 * BOARD_POINTS + 1);
    for (int code = 0; code < 256; ++code) {
        for (int from = 0; from < BOARD_POINTS; ++from) {
            m_Offset.push_back(static_cast<std::uint32_t>(m_Points.size()));
            for (int to = 0; to < BOARD_POINTS; ++to) {
                // Codes from 128 up may turn negative as char. Index goes back through unsigned
                // char, so they still find the slot they were built in.
                const KELMStepPackage step{static_cast<char>(code), PointAt(from), PointAt(to)};
                if (exhaustive ? to != from : KELMStep::IsNormalAvailable(step))
                    m_Points.push_back(static_cast<std::uint8_t>(to));
            }
        }
    }
    // The closing offset lets End read one slot past the last pair: code 255 on point 89 is slot
    // 23039, and its end is slot 23040.
    m_Offset.push_back(static_cast<std::uint32_t>(m_Points.size()));
}

const PerftTargets& PerftTargets::Geometric() {
    // A local static is built on the first call, and C++ makes concurrent first calls wait for it,
    // so counters in several threads can share the read-only table.
    static const PerftTargets table(false);
    return table;
}

const PerftTargets& PerftTargets::Exhaustive() {
    static const PerftTargets table(true);
    return table;
}

PerftCounter::PerftCounter(PerftRules rules, bool exhaustive)
    : m_Rules(rules),
      m_pTargets(exhaustive ? &PerftTargets::Exhaustive() : &PerftTargets::Geometric()), m_Board{} {
    m_Game.m_bStarted = 1;
    // Must agree with PerftUser, because the colour tests below compare the user with this field.
    m_Game.m_nBlackUser = PERFT_BLACK_USER;
    // The history stays empty, so the perpetual-check ban never applies, as in every published count.
}

void PerftCounter::Generate(const KELMBoard& board, int user, std::vector<PerftMove>& out) const {
    out.clear();
    const bool black = user == m_Game.m_nBlackUser;
    // The board is read as one run of cells, row * 9 + col, the same numbering as PointAt and the
    // target table: index 40 is row 4, column 4.
    const char* cells = &board[0][0];
    for (int from = 0; from < BOARD_POINTS; ++from) {
        const char code = cells[from];
        if (!HoldsOwn(code, black))
            continue;
        for (const std::uint8_t* to = m_pTargets->Begin(code, from); to != m_pTargets->End(code, from);
             ++to) {
            const KELMStepPackage step{code, PointAt(from), PointAt(*to)};
            bool takesGeneral = false;
            if (IsLegal(board, user, step, takesGeneral))
                out.push_back({step, takesGeneral});
        }
    }
}

// On a refusal by CheckNormalStep takesGeneral is left as the caller set it, so callers start it
// at false.
bool PerftCounter::IsLegal(const KELMBoard& board, int user, const KELMStepPackage& step,
                           bool& takesGeneral) const {
    if (m_Game.CheckNormalStep(user, step, board) != MOVE_LEGAL)
        return false;
    KELMBoard next;
    std::memcpy(next, board, sizeof next);
    takesGeneral = m_Game.DoNormalStep(user, step, next) == GSR_GAMEOVER;
    // The status is asked for the opponent, since an attack by that side is what makes the move
    // illegal. Taking the general settles the matter first, whatever the mover leaves exposed.
    return m_Rules == PerftRules::Module || takesGeneral ||
           m_Game.GetJiangStatus(1 - user, next) == JIANG_NONE;
}

// A depth of zero or less counts the position itself as one leaf. The caller's board is copied and
// stays untouched.
std::uint64_t PerftCounter::Count(const KELMBoard& board, int user, int depth) {
    if (depth <= 0)
        return 1;
    std::memcpy(m_Board, board, sizeof m_Board);
    return CountHere(user, depth);
}

// The tree below m_Board, user to move, depth at least 1: each move the rules allow is made on
// the board, counted below and taken back, so the board is as it was on return.
std::uint64_t PerftCounter::CountHere(int user, int depth) {
    if (depth == 1)
        return CountLeavesHere(user);
    const bool black = user == m_Game.m_nBlackUser;
    const bool standard = m_Rules == PerftRules::Standard;
    char* cells = &m_Board[0][0];
    std::uint64_t total = 0;
    for (int from = 0; from < BOARD_POINTS; ++from) {
        const char code = cells[from];
        if (!HoldsOwn(code, black))
            continue;
        const std::uint8_t* const end = m_pTargets->End(code, from);
        for (const std::uint8_t* to = m_pTargets->Begin(code, from); to != end; ++to) {
            const char taken = cells[*to];
            if (HoldsOwn(taken, black))
                continue;
            const KELMStepPackage step{code, PointAt(from), PointAt(*to)};
            if (m_Game.CheckNormalStep(user, step, m_Board) != MOVE_LEGAL)
                continue;
            // Worth one leaf however many plies remain, and decided before the board is changed,
            // so there is nothing to take back.
            if (KindOf(taken) == ITEM_GENERAL) {
                ++total;  // the game ends with this move
                continue;
            }
            cells[*to] = code;
            cells[from] = 0;
            if (!standard || m_Game.GetJiangStatus(1 - user, m_Board) == JIANG_NONE)
                total += CountHere(1 - user, depth - 1);
            // Reached for moves that expose the general too: each continue above leaves before the
            // board is touched.
            cells[from] = code;
            cells[*to] = taken;
        }
    }
    return total;
}

// The last ply: the moves the rules allow, counted without being stored or followed.
std::uint64_t PerftCounter::CountLeavesHere(int user) {
    const bool black = user == m_Game.m_nBlackUser;
    const bool standard = m_Rules == PerftRules::Standard;
    char* cells = &m_Board[0][0];
    std::uint64_t total = 0;
    for (int from = 0; from < BOARD_POINTS; ++from) {
        const char code = cells[from];
        if (!HoldsOwn(code, black))
            continue;
        const std::uint8_t* const end = m_pTargets->End(code, from);
        for (const std::uint8_t* to = m_pTargets->Begin(code, from); to != end; ++to) {
            const char taken = cells[*to];
            if (HoldsOwn(taken, black))
                continue;
            const KELMStepPackage step{code, PointAt(from), PointAt(*to)};
            if (m_Game.CheckNormalStep(user, step, m_Board) != MOVE_LEGAL)
                continue;
            // Module rules need no look at the board after the move, so only standard rules pay
            // for making it here.
            if (!standard || KindOf(taken) == ITEM_GENERAL) {
                ++total;
                continue;
            }
            cells[*to] = code;
            cells[from] = 0;
            total += m_Game.GetJiangStatus(1 - user, m_Board) == JIANG_NONE;
            cells[from] = code;
            cells[*to] = taken;
        }
    }
    return total;
}

bool PerftCounter::Play(std::string_view moves, FenPosition& pos, std::string& error) const {
    constexpr std::string_view separators = " \t\n,";
    bool over = false;
    for (int ply = 1;; ++ply) {
        const std::size_t start = moves.find_first_not_of(separators);
        if (start == std::string_view::npos)
            return true;
        moves.remove_prefix(start);
        // At the last move find_first_of gives npos and substr takes the rest. From "h2e2, h9g7"
        // the first text is "h2e2", and ", h9g7" is left for the next round.
        const std::string_view text = moves.substr(0, moves.find_first_of(separators));
        moves.remove_prefix(text.size());
        const int user = PerftUser(pos.blackToMove);
        KELMStepPackage step{};
        bool takesGeneral = false;
        // The order matters: ParseIccs fills step before the other tests read it, and after a
        // captured general any further move is refused.
        if (over || !ParseIccs(text, pos.board, step) || !KELMStep::IsNormalAvailable(step) ||
            !IsLegal(pos.board, user, step, takesGeneral)) {
            error = "ply " + std::to_string(ply) + " (" + std::string(text) + ") is not a legal move of " +
                    (pos.blackToMove ? "black" : "red") + " in " + FormatFen(pos);
            return false;
        }
        // IsLegal only tried the move on a copy, so it is made here for real, once nothing can
        // refuse it.
        m_Game.DoNormalStep(user, step, pos.board);
        pos.blackToMove = !pos.blackToMove;
        over = takesGeneral;
    }
}

}  // namespace KELM
