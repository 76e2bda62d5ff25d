// kelm layout
#include <cstdio>

#include "Commands.h"

namespace kelm {

// Placeholder until the subcommand lands.
int LayoutCommand(int, char**) {
    std::fputs("kelm layout: not built yet\n", stderr);
    return 2;
}

}  // namespace kelm
