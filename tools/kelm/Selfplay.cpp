// kelm selfplay
#include <cstdio>

#include "Commands.h"

namespace kelm {

// Placeholder until the subcommand lands.
int SelfplayCommand(int, char**) {
    std::fputs("kelm selfplay: not built yet\n", stderr);
    return 2;
}

}  // namespace kelm
