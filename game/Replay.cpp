// Loading a game from a start or status package, and taking moves back: both rebuild the board
// from the start board and the history.
#include <algorithm>
#include <cstring>

#include "../board/ByteOrder.h"
#include "../board/Seats.h"
#include "../rules/Rules.h"
#include "HistoryReserve.h"
#include "KELMGame.h"
#include "Replay.h"
#include "Terms.h"

namespace KELM {

void detail::ReadStatusFields(KELMGame& game, const KELMStartPackage& package) {
    game.m_nTurn = package.nTurn;
    game.m_bStarted = package.bStarted;
    game.m_nMode = package.nMode;
    game.m_bNormal = package.bNormal;
    game.m_nRequest = package.nRequest;
    game.m_nRequester = package.nRequester;
    game.m_nBlackUser = package.nBlackUser;
    std::memcpy(game.m_nRequestLeft, package.nRequestLeft, sizeof game.m_nRequestLeft);
    for (int user = 0; user < 2; ++user) {
        game.m_nTotalTime[user] = ReadLe32(package.nTotalTime[user]);
        game.m_nStepTime[user] = ReadLe32(package.nStepTime[user]);
    }
    std::memcpy(game.m_nStartMap, package.nMap, sizeof game.m_nStartMap);
    game.m_nMaxSteps = ReadLe32(package.nMaxSteps);
}

Gc_Game_StepResult KELMGame::DoInitStep(int, const KELMStartPackage& package) {
    // Every field first: the replay reads m_bStarted and m_nBlackUser.
    detail::ReadStatusFields(*this, package);
    std::memcpy(m_nCurMap, package.nMap, sizeof m_nCurMap);
    const std::int32_t count = ReadLe32(package.nStepCount);

    // Room for the whole game up to its move limit, so that no move of it allocates; a limit
    // beyond any the server sets reserves no more than that, and the moves of a package never less.
    const std::size_t limit = m_nMaxSteps > 0 ? static_cast<std::size_t>(m_nMaxSteps) : 0;
    const std::size_t room = std::max(count > 0 ? static_cast<std::size_t>(count) : 0,
                                      std::min(limit, detail::kHistoryReserveMoves));
    m_Steps.clear();
    if (m_Steps.capacity() > std::max(room, detail::kHistoryReserveMoves))
        std::vector<KELMStepPackage>().swap(m_Steps);  // a long history before is not kept
    m_Steps.reserve(room);
    if (count > 0) {
        const auto* moves = reinterpret_cast<const unsigned char*>(&package) + START_PACKAGE_SIZE;
        for (std::int32_t i = 0; i < count; ++i) {
            KELMStepPackage move;
            std::memcpy(&move, moves + MOVE_RECORD_SIZE * static_cast<std::size_t>(i), sizeof move);
            if (IsOnBoard(move.from) && IsOnBoard(move.to))  // an off-board move would write outside
                m_Steps.push_back(move);
        }
    }
    Replay();
    return GSR_CONTINUE;
}

void KELMGame::DoRegret(int) {
    for (std::size_t i = 0; i < TAKE_BACK_MOVES && !m_Steps.empty(); ++i)
        m_Steps.pop_back();
    std::memcpy(m_nCurMap, m_nStartMap, sizeof m_nCurMap);
    Replay();
}

void KELMGame::Replay() {
    detail::ReplayMoves(m_bStarted, m_nBlackUser, m_Steps.data(), m_Steps.size(), m_nCurMap, m_nJiangStatus);
}

// Each user's check status becomes what that user's latest move gave when it was played, as the
// game recorded it then: a move that took a general recorded none and is passed over, and a user
// without such a move has none. So a late joiner and the table that played the moves agree,
// however the moves alternated.
void detail::ReplayMoves(unsigned char started, unsigned char blackUserByte, const KELMStepPackage* moves,
                         std::size_t count, char board[10][9], unsigned char status[2]) {
    const int redUser = detail::RedUser(blackUserByte);
    const int blackUser = 1 - redUser;

    // Which move sets each user's status: found on a scratch board, since whether a move took a
    // general depends on the moves before it.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t latest[2] = {kNone, kNone};
    char scratch[10][9];
    std::memcpy(scratch, board, sizeof scratch);
    for (std::size_t i = 0; i < count; ++i) {
        if (rules::ApplyMove(moves[i], scratch) == GSR_CONTINUE)
            latest[IsBlack(moves[i].item) ? blackUser : redUser] = i;
    }

    status[0] = status[1] = JIANG_NONE;
    for (std::size_t i = 0; i < count; ++i) {
        const KELMStepPackage& move = moves[i];
        if (rules::ApplyMove(move, board) == GSR_INVALID)
            continue;
        const int mover = IsBlack(move.item) ? blackUser : redUser;
        if (latest[mover] == i)
            status[mover] = rules::Chosen().status(mover, &board[0][0], started, blackUserByte);
    }
}

}  // namespace KELM
