// Score changes and counters of a finished or abandoned game; the winner's bet changes hands.
#include <cstring>

#include "../game/Terms.h"
#include "KELMServer.h"

namespace KELM {

namespace {

// The records keep signed 32-bit amounts: wrap as they do rather than overflow.
std::int32_t Amount(std::int64_t bet, std::int64_t rate) {
    return static_cast<std::int32_t>(bet * rate);
}

}  // namespace

bool KELMServer::SettleGame(Gc_Game_Score* records, int count) {
    // Two records are written below, so fewer than two is refused like more.
    if (records == nullptr || count != 2)
        return false;
    std::memset(records, 0, sizeof(Gc_Game_Score) * 2);
    if (!m_Game.m_bStarted)
        return true;
    const std::int32_t red = m_nCurRedBet, black = m_nCurBlackBet, rate = m_nStakeRate;
    for (int i = 0; i < 2; ++i) {
        Gc_Game_Score& score = records[i];
        const bool isBlack = i == m_Game.m_nBlackUser;
        score.nGameCount = 1;
        if (m_Game.m_nWinner == i) {
            score.nWinCount = 1;
            score.nScoreChange = Amount(isBlack ? black : red, rate);
        } else if (m_Game.m_nWinner == 1 - i) {
            score.nLoseCount = 1;
            score.nScoreChange = Amount(-std::int64_t{isBlack ? red : black}, rate);
        } else if (m_Game.m_nWinner == -1) {
            score.nScoreChange =
                Amount(isBlack ? std::int64_t{black} - red : std::int64_t{red} - black, rate);
        }
    }
    return true;
}

int KELMServer::SettleEscape(Gc_Game_Score* records, int count, int user) {
    if (user < 0 || user > 1 || records == nullptr || count < 2)
        return -1;
    std::memset(records, 0, sizeof(Gc_Game_Score) * 2);
    if (count == 2 && m_Game.m_bStarted == 1) {
        const bool leaverIsBlack = user == m_Game.m_nBlackUser;
        // The leaver pays a multiple of what the other user would have won.
        records[user].nEscapeCount = 1;
        records[user].nScoreChange = Amount(
            -ESCAPE_PENALTY * std::int64_t{leaverIsBlack ? m_nCurRedBet : m_nCurBlackBet}, m_nStakeRate);
    }
    return 0;
}

}  // namespace KELM
