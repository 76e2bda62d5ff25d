#pragma once

// Every byte value thirty-two times over: the vector routes' compares read their codes from here.
// The table is defined in another file (Rules.cpp) than the routes, so that the compiler, which
// builds any constant it can see in registers, reads it as a compare's memory operand instead.
namespace KELM::rules {

struct ByteCopies {
    alignas(32) unsigned char bytes[256][32];
};

extern const ByteCopies kByteCopies;

}  // namespace KELM::rules
