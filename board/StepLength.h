#pragma once

// The one length rule of a step's bytes, for the owners that judge a host's bytes in place, and
// the copy of bytes so judged into the step they keep.
namespace KELM {
class KELMStep;
}

namespace KELM::detail {

// Length of the step at data with available bytes, -1 when they do not hold a whole step (none
// do at a null pointer or in no bytes).
int StepLength(const unsigned char* data, unsigned int available);

// Create with a length that StepLength gave for data: the same step, without measuring again.
void Keep(KELMStep& step, const unsigned char* data, int length);

// Whether Keep of length bytes reuses the step's block, and so allocates nothing and cannot fail.
bool KeepsInPlace(const KELMStep& step, int length);

}  // namespace KELM::detail
