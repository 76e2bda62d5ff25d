// kelm-perft: the perft command on its own, for scripts that call it by this name.
#include "PerftCli.h"

int main(int argc, char** argv) {
    return kelm::RunPerft(argc, argv, "kelm-perft");
}
