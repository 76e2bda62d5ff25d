// Where a piece may go on an empty board, from the five bytes of a move alone.
#include "Geometry.h"

#include "../board/KELMStep.h"

namespace KELM {

bool KELMStep::IsNormalAvailable(const KELMStepPackage& move) {
    return rules::IsNormalMove(move);
}

}  // namespace KELM
