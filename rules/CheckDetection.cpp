// Whether a user's pieces can take the enemy general, looking outward from that general.
#include "CheckDetection.h"

#include <initializer_list>

#include "BoardLegality.h"

namespace KELM::rules {

AttackTable::AttackTable() : m_Entries{} {
    for (const bool black : {false, true}) {
        for (int target = 0; target < BOARD_POINTS; ++target) {
            Entry& entry = m_Entries[black][target];
            for (const unsigned kind : {ITEM_PAWN, ITEM_HORSE, ITEM_ELEPHANT, ITEM_ADVISOR}) {
                const char code = CodeOf(black, kind);
                for (int from = 0; from < BOARD_POINTS && entry.count < MAX_ATTACKERS; ++from) {
                    const KELMStepPackage move{code, PositionOf(from), PositionOf(target)};
                    if (!IsNormalMove(move))
                        continue;
                    unsigned char block = NO_BLOCK;
                    if (kind == ITEM_HORSE)
                        block = static_cast<unsigned char>(PointOf(HorseLeg(move.from, move.to)));
                    else if (kind == ITEM_ELEPHANT)
                        block = static_cast<unsigned char>(PointOf(ElephantEye(move.from, move.to)));
                    entry.attackers[entry.count++] = Attacker{code, static_cast<unsigned char>(from), block};
                }
            }
        }
    }
}

const AttackTable kAttacks;

unsigned char JiangStatus(int user, const char board[10][9], unsigned char started, unsigned char blackUser) {
    // Out of play every capture is refused, and a user outside 0 and 1 has no side.
    if (!IsUser(user) || !started)
        return JIANG_NONE;
    return StatusOf(&board[0][0], user == blackUser);
}

}  // namespace KELM::rules
