// Whether a user's pieces can take the enemy general, the user's own general tried first.
#include <cstring>

#include "ReferenceRules.h"

namespace reference {

using namespace KELM;

unsigned char ReferenceRules::GetJiangStatus(int user, char board[10][9]) const {
    if (user != 0 && user != 1)
        return JIANG_NONE;
    const bool black = user == m_nBlackUser;
    const char enemyGeneral = static_cast<char>(black ? ITEM_GENERAL : (ITEM_BLACK | ITEM_GENERAL));

    // Candidates by point index, generals at the front; sized by the board, since boards from
    // packages and layout files are not validated and one colour may hold any number of pieces.
    unsigned char candidates[BOARD_POINTS];
    int count = 0;
    int enemy = -1;
    const char* points = &board[0][0];
    for (int p = 0; p < BOARD_POINTS; ++p) {
        const char code = points[p];
        if (code == 0)
            continue;
        if (code == enemyGeneral)
            enemy = p;
        else if (IsBlack(code) == black) {
            if (KindOf(code) == ITEM_GENERAL) {
                std::memmove(candidates + 1, candidates, static_cast<std::size_t>(count));
                candidates[0] = static_cast<unsigned char>(p);
            } else {
                candidates[count] = static_cast<unsigned char>(p);
            }
            ++count;
        }
    }
    if (enemy < 0)
        return JIANG_NONE;

    const ItemPosition target{static_cast<signed char>(enemy / BOARD_COLS),
                              static_cast<signed char>(enemy % BOARD_COLS)};
    for (int i = 0; i < count; ++i) {
        const int p = candidates[i];
        const KELMStepPackage capture{
            points[p],
            {static_cast<signed char>(p / BOARD_COLS), static_cast<signed char>(p % BOARD_COLS)},
            target};
        // The target holds a general, so the full judgement would stop after these tests.
        if (CanCapture(user, capture, board) == MOVE_LEGAL)
            return KindOf(points[p]) == ITEM_GENERAL ? JIANG_GENERALS_FACING : JIANG_CHECK;
    }
    return JIANG_NONE;
}

}  // namespace reference
