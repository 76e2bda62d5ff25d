// The move tree below a position, as the module's own legal moves grow it.
#include "Perft.h"

#include <cstring>

using namespace KELM;

namespace kelm {

// Counts the lines of play below a position and replays given moves under the same rules. Moves is
// the one source of moves: Generate marks those that take a general, IsLegal searches that list,
// and Play asks IsLegal before each move. Count copies the position to m_Board, and CountHere then
// recurses on that single board, with one move list per remaining depth. The game object set up
// here supplies the rules, while the positions are passed to it as boards.
PerftCounter::PerftCounter(PerftRules rules, bool exhaustive)
    : m_bSafeOnly(rules == PerftRules::Standard), m_bExhaustive(exhaustive), m_Board{} {
    m_Game.m_bStarted = 1;
    m_Game.m_nBlackUser = PERFT_BLACK_USER;
    // The history stays empty, so the perpetual-check ban never applies, as in every published count.
}

// Callers must go by the returned number, not by moves.size(): a reused list may be longer and
// hold old moves past the count.
int PerftCounter::Moves(const KELMBoard& board, int user, std::vector<KELMStepPackage>& moves) const {
    if (m_bExhaustive) {
        // Every piece to every point, each move judged alone.
        moves.clear();
        // Points are numbered row by row, nine to a row: point 40 is row 4, column 4. The two
        // loops thus give the order by start point, then target.
        for (int from = 0; from < BOARD_POINTS; ++from) {
            for (int to = 0; to < BOARD_POINTS; ++to) {
                const KELMStepPackage step{
                    board[from / BOARD_COLS][from % BOARD_COLS],
                    {static_cast<signed char>(from / BOARD_COLS),
                     static_cast<signed char>(from % BOARD_COLS)},
                    {static_cast<signed char>(to / BOARD_COLS), static_cast<signed char>(to % BOARD_COLS)}};
                if (m_Game.CheckNormalStep(user, step, board) != MOVE_LEGAL)
                    continue;
                KELMBoard next;
                std::memcpy(next, board, sizeof next);
                // The order matters: the move is played on next before the general's status is
                // read from it. A move that takes the general is kept without that test, and under
                // module rules neither call is made.
                if (!m_bSafeOnly || m_Game.DoNormalStep(user, step, next) == GSR_GAMEOVER ||
                    m_Game.GetJiangStatus(1 - user, next) == JIANG_NONE)
                    moves.push_back(step);
            }
        }
        return static_cast<int>(moves.size());
    }
    const int count =
        m_Game.GetLegalSteps(user, board, moves.data(), static_cast<int>(moves.size()), m_bSafeOnly);
    // The count may exceed the room given. An empty list with 44 moves to report grows to 44, and
    // the second call fills it.
    if (count > static_cast<int>(moves.size())) {
        moves.resize(static_cast<std::size_t>(count));
        m_Game.GetLegalSteps(user, board, moves.data(), count, m_bSafeOnly);
    }
    return count;
}

void PerftCounter::Generate(const KELMBoard& board, int user, std::vector<PerftMove>& out) const {
    std::vector<KELMStepPackage> moves;
    const int count = Moves(board, user, moves);
    out.clear();
    for (int i = 0; i < count; ++i) {
        KELMBoard next;
        std::memcpy(next, board, sizeof next);
        // Each move is played on a fresh copy just to learn whether it ends the game.
        out.push_back({moves[i], m_Game.DoNormalStep(user, moves[i], next) == GSR_GAMEOVER});
    }
}

bool PerftCounter::IsLegal(const KELMBoard& board, int user, const KELMStepPackage& step,
                           bool& takesGeneral) const {
    // takesGeneral is written when the move is found; on false it keeps the caller's value.
    std::vector<PerftMove> legal;
    Generate(board, user, legal);
    for (const PerftMove& move : legal)
        if (move.step == step) {
            takesGeneral = move.takesGeneral;
            return true;
        }
    return false;
}

std::uint64_t PerftCounter::Count(const KELMBoard& board, int user, int depth) {
    // At depth 0 the position itself is the one leaf.
    if (depth <= 0)
        return 1;
    std::memcpy(m_Board, board, sizeof m_Board);
    // Sized before the recursion, because CountHere holds references to these lists that a resize
    // would break. Depth 3 needs four, as they are indexed by remaining depth and 0 goes unused.
    if (m_Moves.size() < static_cast<std::size_t>(depth) + 1)
        m_Moves.resize(static_cast<std::size_t>(depth) + 1, std::vector<KELMStepPackage>(128));
    return CountHere(user, depth);
}

// The tree below m_Board, user to move, depth at least 1: each move is made on the board, counted
// below and taken back, so the board is as it was on return. The last ply is counted, not made.
std::uint64_t PerftCounter::CountHere(int user, int depth) {
    // With no buffer the call just returns the number, which saves writing out the last ply. The
    // exhaustive count must go through Moves instead.
    if (depth == 1 && !m_bExhaustive)
        return static_cast<std::uint64_t>(m_Game.GetLegalSteps(user, m_Board, nullptr, 0, m_bSafeOnly));
    // Deeper calls use other lists, so this one survives the loop, and the next node at this depth
    // reuses its memory.
    std::vector<KELMStepPackage>& moves = m_Moves[static_cast<std::size_t>(depth)];
    const int count = Moves(m_Board, user, moves);
    if (depth == 1)
        return static_cast<std::uint64_t>(count);
    std::uint64_t total = 0;
    for (int i = 0; i < count; ++i) {
        const KELMStepPackage& step = moves[static_cast<std::size_t>(i)];
        // Saved before the move overwrites it; the undo below needs it.
        const char taken = m_Board[step.to.row][step.to.col];
        if (m_Game.DoNormalStep(user, step, m_Board) == GSR_GAMEOVER)
            ++total;  // the game ends with this move
        else
            total += CountHere(1 - user, depth - 1);
        // The undo relies on step.item being the piece that stood on the start point and on a move
        // changing these two points alone.
        m_Board[step.from.row][step.from.col] = step.item;
        m_Board[step.to.row][step.to.col] = taken;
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
        // The last move has no separator after it; find_first_of then gives npos and substr takes
        // the rest.
        const std::string_view text = moves.substr(0, moves.find_first_of(separators));
        moves.remove_prefix(text.size());
        const int user = PerftUser(pos.blackToMove);
        KELMStepPackage step{};
        bool takesGeneral = false;
        // Tested from left to right: ParseIccs must fill step before the later checks read it, and
        // over refuses whatever follows the capture of a general.
        if (over || !ParseIccs(text, pos.board, step) || !KELMStep::IsNormalAvailable(step) ||
            !IsLegal(pos.board, user, step, takesGeneral)) {
            error = "ply " + std::to_string(ply) + " (" + std::string(text) + ") is not a legal move of " +
                    (pos.blackToMove ? "black" : "red") + " in " + FormatFen(pos);
            return false;
        }
        m_Game.DoNormalStep(user, step, pos.board);
        pos.blackToMove = !pos.blackToMove;
        // Set after the move is played, so the capture itself is accepted and the next ply
        // refused.
        over = takesGeneral;
    }
}

}  // namespace kelm
