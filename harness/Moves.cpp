#include "Moves.h"

using namespace KELM;

namespace harness {

void LegalMoves(const KELMGame& game, int user, std::vector<KELMStepPackage>& out, bool safeOnly) {
    out.resize(out.capacity());
    int count = game.GetLegalSteps(user, game.m_nCurMap, out.data(), static_cast<int>(out.size()), safeOnly);
    if (count > static_cast<int>(out.size())) {
        out.resize(static_cast<std::size_t>(count));
        count = game.GetLegalSteps(user, game.m_nCurMap, out.data(), count, safeOnly);
    }
    out.resize(static_cast<std::size_t>(count > 0 ? count : 0));
}

void JudgedMoves(const KELMGame& game, int user, int verdict, std::vector<KELMStepPackage>& out) {
    out.clear();
    if (user != 0 && user != 1)
        return;
    const bool black = user == game.m_nBlackUser;
    for (int from = 0; from < BOARD_POINTS; ++from) {
        const char piece = game.m_nCurMap[from / BOARD_COLS][from % BOARD_COLS];
        if (piece == 0 || IsBlack(piece) != black)
            continue;
        for (int to = 0; to < BOARD_POINTS; ++to) {
            const KELMStepPackage m{
                piece,
                {static_cast<signed char>(from / BOARD_COLS), static_cast<signed char>(from % BOARD_COLS)},
                {static_cast<signed char>(to / BOARD_COLS), static_cast<signed char>(to % BOARD_COLS)}};
            if (game.CheckNormalStep(user, m, game.m_nCurMap) == verdict)
                out.push_back(m);
        }
    }
}

}  // namespace harness
