// The move tree below a position, as the module's own judgement grows it.
#include "Perft.h"

#include <cstring>

namespace KELM {

namespace {

// Points a piece of this kind could reach from (row, col) on some board. A superset of what the
// geometry accepts for either colour: IsNormalAvailable, not this table, decides.
int CandidateTargets(unsigned kind, int row, int col, bool exhaustive, ItemPosition* out) {
    int n = 0;
    const auto add = [&](int r, int c) {
        if (r >= 0 && r < BOARD_ROWS && c >= 0 && c < BOARD_COLS && (r != row || c != col))
            out[n++] = {static_cast<signed char>(r), static_cast<signed char>(c)};
    };
    if (exhaustive) {
        for (int r = 0; r < BOARD_ROWS; ++r)
            for (int c = 0; c < BOARD_COLS; ++c)
                add(r, c);
        return n;
    }
    switch (kind) {
    case ITEM_PAWN:
        add(row + 1, col);
        add(row - 1, col);
        add(row, col + 1);
        add(row, col - 1);
        break;
    case ITEM_CANNON:
    case ITEM_CHARIOT:
        for (int r = 0; r < BOARD_ROWS; ++r)
            add(r, col);
        for (int c = 0; c < BOARD_COLS; ++c)
            add(row, c);
        break;
    case ITEM_HORSE:
        for (const int dr : {-2, -1, 1, 2})
            for (const int dc : {-2, -1, 1, 2})
                if (dr != dc && dr != -dc)
                    add(row + dr, col + dc);
        break;
    case ITEM_ELEPHANT:
    case ITEM_ADVISOR: {
        const int d = kind == ITEM_ELEPHANT ? 2 : 1;
        for (const int dr : {-d, d})
            for (const int dc : {-d, d})
                add(row + dr, col + dc);
        break;
    }
    case ITEM_GENERAL:
        // The steps along the row, and the whole file: steps and the long capture of the facing general.
        add(row, col + 1);
        add(row, col - 1);
        for (int r = 0; r < BOARD_ROWS; ++r)
            add(r, col);
        break;
    default: break;
    }
    return n;
}

}  // namespace

PerftCounter::PerftCounter(PerftRules rules, bool exhaustive) : m_Rules(rules), m_bExhaustive(exhaustive) {
    m_Game.m_bStarted = 1;
    m_Game.m_nBlackUser = PERFT_BLACK_USER;
    // The history stays empty, so the perpetual-check ban never applies, as in every published count.
}

void PerftCounter::Generate(const KELMBoard& board, int user, std::vector<PerftMove>& out) const {
    out.clear();
    const bool black = user == m_Game.m_nBlackUser;
    ItemPosition targets[BOARD_POINTS];
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            const char code = board[row][col];
            if (code == 0 || IsBlack(code) != black)
                continue;
            const int n = CandidateTargets(KindOf(code), row, col, m_bExhaustive, targets);
            for (int i = 0; i < n; ++i) {
                const KELMStepPackage step{
                    code, {static_cast<signed char>(row), static_cast<signed char>(col)}, targets[i]};
                if (!KELMStep::IsNormalAvailable(step))
                    continue;
                bool takesGeneral = false;
                if (IsLegal(board, user, step, takesGeneral))
                    out.push_back({step, takesGeneral});
            }
        }
    }
}

bool PerftCounter::IsLegal(const KELMBoard& board, int user, const KELMStepPackage& step,
                           bool& takesGeneral) const {
    if (m_Game.CheckNormalStep(user, step, board) != MOVE_LEGAL)
        return false;
    KELMBoard next;
    std::memcpy(next, board, sizeof next);
    takesGeneral = m_Game.DoNormalStep(user, step, next) == GSR_GAMEOVER;
    return m_Rules == PerftRules::Module || takesGeneral ||
           m_Game.GetJiangStatus(1 - user, next) == JIANG_NONE;
}

std::uint64_t PerftCounter::Count(const KELMBoard& board, int user, int depth) {
    if (depth <= 0)
        return 1;
    if (m_Lists.size() <= static_cast<std::size_t>(depth))
        m_Lists.resize(static_cast<std::size_t>(depth) + 1);
    std::vector<PerftMove>& moves = m_Lists[static_cast<std::size_t>(depth)];
    Generate(board, user, moves);
    if (depth == 1)
        return moves.size();
    std::uint64_t total = 0;
    for (const PerftMove& move : moves) {
        if (move.takesGeneral) {
            ++total;
            continue;
        }
        KELMBoard next;
        std::memcpy(next, board, sizeof next);
        m_Game.DoNormalStep(user, move.step, next);
        total += Count(next, 1 - user, depth - 1);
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
        const std::string_view text = moves.substr(0, moves.find_first_of(separators));
        moves.remove_prefix(text.size());
        const int user = PerftUser(pos.blackToMove);
        KELMStepPackage step{};
        bool takesGeneral = false;
        if (over || !ParseIccs(text, pos.board, step) || !KELMStep::IsNormalAvailable(step) ||
            !IsLegal(pos.board, user, step, takesGeneral)) {
            error = "ply " + std::to_string(ply) + " (" + std::string(text) + ") is not a legal move of " +
                    (pos.blackToMove ? "black" : "red") + " in " + FormatFen(pos);
            return false;
        }
        m_Game.DoNormalStep(user, step, pos.board);
        pos.blackToMove = !pos.blackToMove;
        over = takesGeneral;
    }
}

}  // namespace KELM
