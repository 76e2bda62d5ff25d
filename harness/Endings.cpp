/*
 * Computes the score records a finished or abandoned game should give, straight from the server's
 * bets, stake rate and winner, so that they can be held against what the server itself writes.
 * Both functions clear the two records first and leave them zero when play never began.
 */
#include "Endings.h"

#include <cstdint>
#include <cstring>

using namespace KELM;

namespace harness {

const char* EndingName(Ending ending) {
    static constexpr const char* kNames[kEndings] = {"general taken", "move limit",    "draw agreed",
                                                     "resignation",   "declared loss", "settings declined",
                                                     "user left",     "timeout"};
    return ending >= 0 && ending < kEndings ? kNames[ending] : "?";
}

void ExpectedSettlement(const KELMServer& s, Gc_Game_Score out[2]) {
    std::memset(out, 0, sizeof(Gc_Game_Score) * 2);
    if (!s.m_Game.m_bStarted)
        return;
    // Widened to 64 bits so that the products below cannot overflow before the cast back.
    const std::int64_t red = s.m_nCurRedBet, black = s.m_nCurBlackBet, rate = s.m_nStakeRate;
    for (int i = 0; i < 2; ++i) {
        const bool isBlack = i == s.m_Game.m_nBlackUser;
        const int winner = s.m_Game.m_nWinner;
        out[i].nGameCount = 1;
        std::int64_t change;
        // The winner gains its own colour's bet and the loser pays that same bet. With red 5,
        // black 8 and rate 2, a black win gives +16 and -16, and a draw gives black +6 and red -6.
        if (winner == i) {
            out[i].nWinCount = 1;
            change = (isBlack ? black : red) * rate;
        } else if (winner == 1 - i) {
            out[i].nLoseCount = 1;
            change = -(isBlack ? red : black) * rate;
        } else {
            change = (isBlack ? black - red : red - black) * rate;  // a draw moves the bets' difference
        }
        out[i].nScoreChange = static_cast<std::int32_t>(change);
    }
}

void ExpectedEscape(const KELMServer& s, int user, Gc_Game_Score out[2]) {
    std::memset(out, 0, sizeof(Gc_Game_Score) * 2);
    if (!s.m_Game.m_bStarted || (user != 0 && user != 1))
        return;
    // The leaver pays by the other colour's bet: black leaving against a red bet of 5 at rate 2
    // gets -20. The other user's record stays zero.
    const bool black = user == s.m_Game.m_nBlackUser;
    out[user].nEscapeCount = 1;
    out[user].nScoreChange = static_cast<std::int32_t>(
        -2 * std::int64_t{black ? s.m_nCurRedBet : s.m_nCurBlackBet} * s.m_nStakeRate);
}

}  // namespace harness
