#pragma once

// The one length rule of a step's bytes, for the owners that judge a host's bytes in place.
namespace KELM::detail {

// Length of the step at data with available bytes, -1 when they do not hold a whole step (none
// do at a null pointer or in no bytes).
int StepLength(const unsigned char* data, unsigned int available);

}  // namespace KELM::detail
