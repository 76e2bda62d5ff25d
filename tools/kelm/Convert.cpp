// kelm convert
#include <cstdio>

#include "Commands.h"

namespace kelm {

// Placeholder until the subcommand lands.
int ConvertCommand(int, char**) {
    std::fputs("kelm convert: not built yet\n", stderr);
    return 2;
}

}  // namespace kelm
