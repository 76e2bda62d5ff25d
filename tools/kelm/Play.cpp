// kelm play
#include <cstdio>

#include "Commands.h"

namespace kelm {

// Placeholder until the subcommand lands.
int PlayCommand(int, char**) {
    std::fputs("kelm play: not built yet\n", stderr);
    return 2;
}

}  // namespace kelm
