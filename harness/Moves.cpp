/*
 * Lists moves in three ways: from the module's own generator, by piece geometry alone, and by the
 * verdict CheckNormalStep gives. The last two try each piece against each point through EachMove.
 */
#include "Moves.h"

using namespace KELM;

namespace harness {

void LegalMoves(const KELMGame& game, int user, std::vector<KELMStepPackage>& out, bool safeOnly) {
    // Opens the whole capacity to the first call; if the count exceeds it, the vector grows and a
    // second call fills it.
    out.resize(out.capacity());
    int count = game.GetLegalSteps(user, game.m_nCurMap, out.data(), static_cast<int>(out.size()), safeOnly);
    if (count > static_cast<int>(out.size())) {
        out.resize(static_cast<std::size_t>(count));
        count = game.GetLegalSteps(user, game.m_nCurMap, out.data(), count, safeOnly);
    }
    // Cuts off the unused tail, and turns a negative count into an empty list.
    out.resize(static_cast<std::size_t>(count > 0 ? count : 0));
}

std::vector<KELMStepPackage> GeometricMoves(const char board[10][9], bool black) {
    std::vector<KELMStepPackage> out;
    EachMove(board, black, [&](const KELMStepPackage& m) {
        if (KELMStep::IsNormalAvailable(m))
            out.push_back(m);
    });
    return out;
}

void JudgedMoves(const KELMGame& game, int user, int verdict, std::vector<KELMStepPackage>& out) {
    out.clear();
    if (user != 0 && user != 1)
        return;
    EachMove(game.m_nCurMap, user == game.m_nBlackUser, [&](const KELMStepPackage& m) {
        if (game.CheckNormalStep(user, m, game.m_nCurMap) == verdict)
            out.push_back(m);
    });
}

}  // namespace harness
