// The library's judgement against the step-by-step reference on arbitrary boards and histories.
// Input: started flag, black user, both check statuses, a history byte (low five bits: moves of
// history that follow the board; bit 0x40: the board's generals taken off and one of each colour
// put in its own palace, on the point the statuses give, as every game keeps them; bit 0x80: the
// history also ends in a four-move cycle played twice around the first judged move, with 0x20
// around a move the board allows), 90 board bytes, the history, then the moves to judge; the second
// status byte doubles as a user index of any value.
// A difference stops the run; the counts are printed at exit.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "KELMLogic.h"
#include "reference/RulesDiff.h"

using namespace KELM;

namespace {

constexpr std::size_t kHeader = 5;
constexpr int kLegalRoom = 256;  // a cycle's first move is chosen among this many at most

std::uint64_t judgements = 0;

void PrintCount() {
    std::fprintf(stderr, "rules_diff_fuzz: %llu judgements compared, 0 differences\n",
                 static_cast<unsigned long long>(judgements));
}

KELMStepPackage MoveAt(const std::uint8_t* bytes) {
    KELMStepPackage move;
    std::memcpy(&move, bytes, sizeof move);
    return move;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::fprintf(stderr, "rules_diff_fuzz: the rules on their %s route\n", KELMGame::RulesRoute());
    std::atexit(PrintCount);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader + BOARD_POINTS)
        return 0;
    KELMGame game;
    game.m_bStarted = data[0];
    game.m_nBlackUser = data[1];
    game.m_nJiangStatus[0] = data[2];
    game.m_nJiangStatus[1] = data[3];
    char board[10][9];
    std::memcpy(board, data + kHeader, sizeof board);
    if ((data[4] & 0x40) != 0) {
        for (auto& row : board)
            for (char& cell : row)
                if (KindOf(cell) == ITEM_GENERAL)
                    cell = 0;
        board[data[2] % 9 / 3][3 + data[2] % 3] = static_cast<char>(ITEM_GENERAL);
        board[7 + data[3] % 9 / 3][3 + data[3] % 3] = static_cast<char>(ITEM_GENERAL | ITEM_BLACK);
    }

    std::size_t at = kHeader + BOARD_POINTS;
    for (int n = data[4] & 0x1F; n > 0 && at + 5 <= size; --n, at += 5)
        game.m_Steps.push_back(MoveAt(data + at));
    // The cycle takes the first judged move and the three after it; with bit 0x20 its first move is
    // one the board allows instead (the legal moves of user data[at] & 1, the data[at + 1]-th), so
    // that the perpetual-check test meets the moves GetLegalSteps admits.
    KELMStepPackage cycleStart{};
    const bool cycle = (data[4] & 0x80) != 0 && at + 20 <= size;
    if (cycle) {
        cycleStart = MoveAt(data + at);
        if ((data[4] & 0x20) != 0) {
            KELMStepPackage legal[kLegalRoom];
            const int count = game.GetLegalSteps(data[at] & 1, board, legal, kLegalRoom, false);
            if (count > 0)
                cycleStart = legal[data[at + 1] % std::min(count, kLegalRoom)];
        }
        for (int round = 0; round < 2; ++round) {
            game.m_Steps.push_back(cycleStart);
            for (int k = 1; k < 4; ++k)
                game.m_Steps.push_back(MoveAt(data + at + 5 * k));
        }
    }

    reference::RulesDiff diff(game);
    if (cycle) {
        diff.Move(0, cycleStart, board);
        diff.Move(1, cycleStart, board);
    }
    diff.Status(0, board);
    diff.Status(1, board);
    diff.Status(static_cast<signed char>(data[2]), board);
    diff.Legal(0, board);
    diff.Legal(1, board);
    diff.Legal(static_cast<signed char>(data[3]), board);
    for (; at + 5 <= size; at += 5) {
        const KELMStepPackage move = MoveAt(data + at);
        diff.All(move, board);
        diff.Move(static_cast<signed char>(data[3]), move, board);
        // The same piece to every point, when its start is on the board.
        if (IsOnBoard(move.from))
            for (int to = 0; to < BOARD_POINTS; ++to) {
                const KELMStepPackage other{move.item, move.from, reference::RulesDiff::Position(to)};
                diff.Move(0, other, board);
                diff.Move(1, other, board);
            }
    }
    judgements += diff.Judgements();
    if (diff.Differences() != 0) {
        std::fprintf(stderr, "%s", diff.FirstDifference().c_str());
        std::abort();
    }
    return 0;
}
