// kelm perft
#include <cstdio>

#include "Commands.h"

namespace kelm {

// Placeholder until the subcommand lands.
int PerftCommand(int, char**) {
    std::fputs("kelm perft: not built yet\n", stderr);
    return 2;
}

}  // namespace kelm
