// The judgement's rare path: the full check status after a move that repeats a checking cycle.
#include "Judgement.h"

namespace KELM::rules {

int JudgeRepeat(const char* trial, bool black) {
    switch (StatusOf(trial, black)) {
    case JIANG_GENERALS_FACING: return MOVE_GENERALS_FACING;
    case JIANG_NONE: return MOVE_LEGAL;
    default: return MOVE_PERPETUAL_CHECK;
    }
}

}  // namespace KELM::rules
