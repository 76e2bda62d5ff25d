// kelm board
#include <cstdio>

#include "Commands.h"

namespace kelm {

// Placeholder until the subcommand lands.
int BoardCommand(int, char**) {
    std::fputs("kelm board: not built yet\n", stderr);
    return 2;
}

}  // namespace kelm
