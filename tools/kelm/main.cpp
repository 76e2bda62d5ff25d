// kelm: the module's command-line tool for host engineers and operators.
#include <cstdio>
#include <string>
#include <string_view>

#include "Cli.h"
#include "Commands.h"

namespace {

struct Command {
    std::string_view name;
    int (*run)(int, char**);
    std::string_view summary;
};

constexpr Command kCommands[] = {
    {"play", kelm::PlayCommand, "play game records at one table, as a host runs it"},
    {"convert", kelm::ConvertCommand, "write a game record in ICCS, WXF or Chinese notation"},
    {"board", kelm::BoardCommand, "draw a position on the terminal or as SVG"},
    {"layout", kelm::LayoutCommand, "build or show the layout file map.kelm"},
    {"decode", kelm::DecodeCommand, "decode the bytes of a step or status package"},
    {"perft", kelm::PerftCommand, "count move sequences, every move judged by the module"},
    {"selfplay", kelm::SelfplayCommand, "play random games at many tables and check every client"},
};

void Usage(std::FILE* out) {
    std::fputs("usage: kelm COMMAND [OPTIONS]   (kelm COMMAND --help for its options)\n\ncommands:\n", out);
    for (const Command& command : kCommands)
        std::fprintf(out, "  %-9.*s %.*s\n", static_cast<int>(command.name.size()), command.name.data(),
                     static_cast<int>(command.summary.size()), command.summary.data());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Usage(stderr);
        return 2;
    }
    const std::string_view name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        Usage(stdout);
        if (const std::string error = kelm::OutputError(); !error.empty()) {
            std::fprintf(stderr, "kelm: %s\n", error.c_str());
            return kelm::EXIT_REFUSED;
        }
        return 0;
    }
    for (const Command& command : kCommands) {
        if (command.name != name)
            continue;
        const int code = command.run(argc - 1, argv + 1);
        // Whatever the subcommand printed must have been written.
        if (const std::string error = kelm::OutputError(); !error.empty()) {
            std::fprintf(stderr, "kelm %s: %s\n", argv[1], error.c_str());
            return code == 0 ? kelm::EXIT_REFUSED : code;
        }
        return code;
    }
    std::fprintf(stderr, "kelm: unknown command '%s'\n", argv[1]);
    Usage(stderr);
    return 2;
}
