// kelm decode
#include <cstdio>

#include "Commands.h"

namespace kelm {

// Placeholder until the subcommand lands.
int DecodeCommand(int, char**) {
    std::fputs("kelm decode: not built yet\n", stderr);
    return 2;
}

}  // namespace kelm
