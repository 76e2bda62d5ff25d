#pragma once

// Holds the library's judgement against the reference on one game record: the judgement of a
// move, check detection, counting between two points and applying a move (board written and
// result). The differential test and the rules fuzzer share it.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KELMLogic.h"
#include "ReferenceRules.h"

namespace reference {

using KELM::KELMGame;

class RulesDiff {
public:
    // The game must outlive the comparer and keep its fields while it is used.
    explicit RulesDiff(const KELMGame& game) : m_Game(game), m_Reference(game) {}

    std::uint64_t Judgements() const { return m_nJudgements; }
    std::uint64_t Differences() const { return m_nDifferences; }
    // The first difference, with what both sides answered.
    const std::string& FirstDifference() const { return m_First; }

    void Move(int user, const KELMStepPackage& move, const char board[10][9]) {
        ++m_nJudgements;
        const int fast = m_Game.CheckNormalStep(user, move, board);
        const int slow = m_Reference.CheckNormalStep(user, move, board);
        if (fast != slow)
            Differ("CheckNormalStep", user, move, board, fast, slow);
    }

    void Status(int user, const char board[10][9]) {
        ++m_nJudgements;
        char copy[10][9];
        std::memcpy(copy, board, sizeof copy);
        const int fast = m_Game.GetJiangStatus(user, copy);
        const int slow = m_Reference.GetJiangStatus(user, copy);
        if (fast != slow)
            Differ("GetJiangStatus", user, KELMStepPackage{}, board, fast, slow);
    }

    void Between(ItemPosition from, ItemPosition to, const char board[10][9]) {
        const int fast = m_Game.GetCountsBetween(from, to, board);
        const int slow = m_Reference.GetCountsBetween(from, to, board);
        if (fast != slow)
            Differ("GetCountsBetween", -1, KELMStepPackage{0, from, to}, board, fast, slow);
    }

    void Apply(const KELMStepPackage& move, const char board[10][9]) {
        char fast[10][9], slow[10][9];
        std::memcpy(fast, board, sizeof fast);
        std::memcpy(slow, board, sizeof slow);
        const int fastResult = m_Game.DoNormalStep(0, move, fast);
        const int slowResult = m_Reference.DoNormalStep(0, move, slow);
        if (fastResult != slowResult || std::memcmp(fast, slow, sizeof fast) != 0)
            Differ("DoNormalStep", 0, move, board, fastResult, slowResult);
    }

    // The legal moves of a user, with and without safeOnly: GetLegalSteps against every piece to
    // every point judged by the library's CheckNormalStep and by the reference, order included;
    // counting alone and a short buffer must give the same moves.
    void Legal(int user, const char board[10][9]) {
        for (const bool safeOnly : {false, true}) {
            ++m_nJudgements;
            const std::vector<KELMStepPackage> library = Tried(m_Game, user, board, safeOnly);
            const std::vector<KELMStepPackage> slow = Tried(m_Reference, user, board, safeOnly);
            const int count = m_Game.GetLegalSteps(user, board, nullptr, 0, safeOnly);
            // One slot past the count and half the count as capacity: nothing written beyond either.
            const KELMStepPackage unwritten{0x55, {0x55, 0x55}, {0x55, 0x55}};
            std::vector<KELMStepPackage> whole(static_cast<std::size_t>(count > 0 ? count : 0) + 1,
                                               unwritten);
            const int written = m_Game.GetLegalSteps(user, board, whole.data(), count, safeOnly);
            std::vector<KELMStepPackage> half(whole.size(), unwritten);
            const int halfCount = m_Game.GetLegalSteps(user, board, half.data(), count / 2, safeOnly);
            const bool bufferKept = written == count && halfCount == count && whole.back() == unwritten &&
                                    std::equal(half.begin(), half.begin() + count / 2, whole.begin()) &&
                                    std::all_of(half.begin() + count / 2, half.end(),
                                                [&](const KELMStepPackage& m) { return m == unwritten; });
            whole.pop_back();
            const char* what = safeOnly ? "GetLegalSteps (safe only)" : "GetLegalSteps";
            if (!bufferKept || whole != library)
                Differ(what, user, KELMStepPackage{}, board, count, static_cast<int>(library.size()));
            else if (whole != slow)
                Differ(what, user, KELMStepPackage{}, board, count, static_cast<int>(slow.size()));
        }
    }

    // Everything about one move: its judgement for both users, its application and the count
    // between its points.
    void All(const KELMStepPackage& move, const char board[10][9]) {
        Move(0, move, board);
        Move(1, move, board);
        Apply(move, board);
        Between(move.from, move.to, board);
    }

    // Every piece on the board to every point, for both users, both users' status and legal moves.
    void Board(const char board[10][9]) {
        Status(0, board);
        Status(1, board);
        Legal(0, board);
        Legal(1, board);
        for (int from = 0; from < KELM::BOARD_POINTS; ++from) {
            const char code = board[from / 9][from % 9];
            if (code == 0)
                continue;
            for (int to = 0; to < KELM::BOARD_POINTS; ++to)
                All(KELMStepPackage{code, Position(from), Position(to)}, board);
        }
    }

    static ItemPosition Position(int point) {
        return ItemPosition{static_cast<signed char>(point / 9), static_cast<signed char>(point % 9)};
    }

private:
    // Every piece to every point, as a host would try them: the moves judged MOVE_LEGAL, and with
    // safeOnly only those that take a general or leave the opponent's status JIANG_NONE.
    template <typename Rules>
    static std::vector<KELMStepPackage> Tried(const Rules& rules, int user, const char board[10][9],
                                              bool safeOnly) {
        std::vector<KELMStepPackage> moves;
        for (int from = 0; from < KELM::BOARD_POINTS; ++from) {
            const char code = board[from / 9][from % 9];
            if (code == 0)
                continue;
            for (int to = 0; to < KELM::BOARD_POINTS; ++to) {
                const KELMStepPackage move{code, Position(from), Position(to)};
                if (rules.CheckNormalStep(user, move, board) != KELM::MOVE_LEGAL)
                    continue;
                char after[10][9];
                std::memcpy(after, board, sizeof after);
                if (rules.DoNormalStep(user, move, after) != GSR_GAMEOVER && safeOnly &&
                    rules.GetJiangStatus(1 - user, after) != KELM::JIANG_NONE)
                    continue;
                moves.push_back(move);
            }
        }
        return moves;
    }

    void Differ(const char* what, int user, const KELMStepPackage& move, const char board[10][9], int fast,
                int slow) {
        if (m_nDifferences++ != 0)
            return;
        char line[160];
        std::snprintf(
            line, sizeof line,
            "%s: library %d, reference %d; user %d, move %02x (%d,%d)->(%d,%d), started %d, black user "
            "%d, statuses %d %d, history %zu\n",
            what, fast, slow, user, static_cast<unsigned char>(move.item), move.from.row, move.from.col,
            move.to.row, move.to.col, m_Game.m_bStarted, m_Game.m_nBlackUser, m_Game.m_nJiangStatus[0],
            m_Game.m_nJiangStatus[1], m_Game.m_Steps.size());
        m_First = line;
        for (int row = 9; row >= 0; --row) {
            std::snprintf(line, sizeof line, "  row %d:", row);
            m_First += line;
            for (int col = 0; col < 9; ++col) {
                std::snprintf(line, sizeof line, " %02x", static_cast<unsigned char>(board[row][col]));
                m_First += line;
            }
            m_First += '\n';
        }
    }

    const KELMGame& m_Game;
    ReferenceRules m_Reference;
    std::uint64_t m_nJudgements = 0;
    std::uint64_t m_nDifferences = 0;
    std::string m_First;
};

}  // namespace reference
