// Whether a user's pieces can take the enemy general, looking outward from that general.
#include "CheckDetection.h"

#include <algorithm>
#include <initializer_list>

#include "BoardLegality.h"

namespace KELM::rules {

// The value-initialised entries matter: counts must start at 0, and mask bytes that no attacker
// sets must stay 0.
AttackTable::AttackTable() : m_Entries{} {
    for (const bool black : {false, true}) {
        for (int target = 0; target < BOARD_POINTS; ++target) {
            Entry& entry = m_Entries[black][target];
            const char general = CodeOf(black, ITEM_GENERAL);
            for (int from = 0; from < BOARD_POINTS && entry.generalCount < MAX_GENERALS; ++from)
                if (IsNormalMove(KELMStepPackage{general, PositionOf(from), PositionOf(target)}))
                    entry.generals[entry.generalCount++] =
                        General{static_cast<unsigned char>(from),
                                static_cast<signed char>(LineStep(PositionOf(from), PositionOf(target)))};
            for (const unsigned kind : {ITEM_PAWN, ITEM_HORSE, ITEM_ELEPHANT, ITEM_ADVISOR}) {
                const char code = CodeOf(black, kind);
                for (int from = 0; from < BOARD_POINTS && entry.count < MAX_ATTACKERS; ++from) {
                    const KELMStepPackage move{code, PositionOf(from), PositionOf(target)};
                    if (!IsNormalMove(move))
                        continue;
                    // A horse's or elephant's blocking point depends only on the two ends of its
                    // move, so it is worked out once here and only tested for emptiness during
                    // play.
                    unsigned char block = NO_BLOCK;
                    if (kind == ITEM_HORSE)
                        block = static_cast<unsigned char>(PointOf(HorseLeg(move.from, move.to)));
                    else if (kind == ITEM_ELEPHANT)
                        block = static_cast<unsigned char>(PointOf(ElephantEye(move.from, move.to)));
                    entry.attackers[entry.count++] = Attacker{code, static_cast<unsigned char>(from), block};
                }
            }
            // Windows from the lowest attacker's point on, kept inside the board.
            int low = BOARD_POINTS - 1;
            // Attackers are stored kind by kind, so the lowest point need not be the first entry.
            for (int i = 0; i < entry.count; ++i)
                low = std::min<int>(low, entry.attackers[i].from);
            for (int k = 0; k < WINDOWS; ++k) {
                // The clamp keeps a sixteen-byte load inside the 90 points: with low at 60 the
                // offsets are 60, 74 and 74. Overlapping windows do no harm, as ShortRangeTakes
                // ORs their results.
                const int offset = std::min(low + 16 * k, BOARD_POINTS - 16);
                entry.offsets[k] = static_cast<unsigned char>(offset);
                for (int i = 0; i < entry.count; ++i) {
                    const Attacker& a = entry.attackers[i];
                    if (a.from >= offset && a.from < offset + 16) {
                        entry.windows[k].codes[a.from - offset] = a.code;
                        // Without the mask, the zero codes of unused bytes would match empty
                        // points and report attackers that are not there.
                        entry.windows[k].mask[a.from - offset] = 0xFF;
                    }
                }
            }
        }
    }
}

// Filled during static initialisation, as is kLines, so initialisers in other source files cannot
// count on either being ready.
const AttackTable kAttacks;

// Point 40, row 4 and column 4, gets 49, 58, 67, 76, 85, 40 for one line and 31, 22, 13, 4, 40 for
// the other. From an edge row, nine points and the closing one fill a line's ten bytes exactly.
LineTable::LineTable() : m_nLines{} {
    for (int point = 0; point < BOARD_POINTS; ++point) {
        const int row = point / BOARD_COLS, col = point % BOARD_COLS;
        const int steps[2][2] = {{1, 0}, {-1, 0}};
        for (int d = 0; d < 2; ++d) {
            unsigned char* line = m_nLines[point][d];
            int r = row + steps[d][0], c = col + steps[d][1];
            for (; r >= 0 && r < BOARD_ROWS && c >= 0 && c < BOARD_COLS; r += steps[d][0], c += steps[d][1])
                *line++ = static_cast<unsigned char>(r * BOARD_COLS + c);
            *line = static_cast<unsigned char>(point);
        }
    }
}

const LineTable kLines;

}  // namespace KELM::rules
