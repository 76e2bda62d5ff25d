// kelm perft: the same command as kelm-perft.
#include "Commands.h"
#include "PerftCli.h"

namespace kelm {

int PerftCommand(int argc, char** argv) {
    return kelm::RunPerft(argc, argv, "kelm perft");
}

}  // namespace kelm
