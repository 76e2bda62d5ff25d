// kelm: the module's command-line tool for host engineers and operators.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Cli.h"
#include "Commands.h"
#include "Options.h"

namespace {

// run gets the arguments from the command's own name on, so its argv[0] is "perft" and not "kelm".
struct Command {
    std::string_view name;
    int (*run)(int, char**);
    std::string_view summary;
};

// This table drives lookup, the printed list and the "did you mean" hint, so a new command needs
// only a line here. The list is printed in this order.
constexpr Command kCommands[] = {
    {"play", kelm::PlayCommand, "play game records at one table, as a host runs it"},
    {"convert", kelm::ConvertCommand, "write a game record in ICCS, WXF or Chinese notation"},
    {"board", kelm::BoardCommand, "draw a position on the terminal or as SVG"},
    {"layout", kelm::LayoutCommand, "build or show the layout file map.kelm"},
    {"decode", kelm::DecodeCommand, "decode the bytes of a step or status package"},
    {"perft", kelm::PerftCommand, "count move sequences, every move judged by the module"},
    {"selfplay", kelm::SelfplayCommand, "play random games at many tables and check every client"},
};

// The list of commands, for --help and for a run with no command.
std::string About() {
    std::string text = "commands:\n";
    for (const Command& command : kCommands) {
        // A longer line would be cut at 127 characters and lose its line break. With a name of up
        // to 9 letters that leaves 114 for the summary.
        char line[128];
        std::snprintf(line, sizeof line, "  %-9.*s %.*s\n", static_cast<int>(command.name.size()),
                      command.name.data(), static_cast<int>(command.summary.size()), command.summary.data());
        text += line;
    }
    return text + "kelm COMMAND --help gives a command's options; kelm help COMMAND the same.\n";
}

constexpr std::string_view EXITS =
    "exit 0 success, 1 refused or malformed input or a failed check, 2 a usage error\n";

}  // namespace

// A known command runs directly, "help" with a known command becomes that command's --help, and
// the rest goes to kelm's own table. The first two, and the last unless argc is below 2, meet
// again at the output check.
int main(int argc, char** argv) {
    const auto find = [](std::string_view name) -> const Command* {
        for (const Command& command : kCommands) {
            if (command.name == name)
                return &command;
        }
        // Names match exactly; null sends the caller on to the next case.
        return nullptr;
    };
    int code = 0;
    std::string program = "kelm";
    if (const Command* command = argc >= 2 ? find(argv[1]) : nullptr) {
        program += " " + std::string(command->name);
        code = command->run(argc - 1, argv + 1);
    } else if (argc >= 3 && std::string_view(argv[1]) == "help" && find(argv[2]) != nullptr) {
        // argv entries are char*, which a string literal cannot be, hence the array. As in a real
        // argv, a null pointer ends the list: "kelm help board" runs board with {"board",
        // "--help"}.
        char help[] = "--help";
        char* args[] = {argv[2], help, nullptr};
        program += " " + std::string(argv[2]);
        code = find(argv[2])->run(2, args);
    } else {
        const std::string about = About();
        const kelm::CommandTable table{"kelm", "kelm COMMAND [OPTIONS]", about, EXITS, {}};
        if (argc < 2) {
            // No command: the list of them is the usage hint.
            std::fprintf(stderr, "usage: kelm COMMAND [OPTIONS]\n%s", about.c_str());
            // Nothing went to standard output here, so the output check is not needed.
            return kelm::EXIT_USAGE;
        }
        code = kelm::Run(table, argc, argv, [&](const std::vector<std::string>& operands) -> int {
            if (operands.empty())
                kelm::Fail(kelm::EXIT_USAGE, "a command is needed");
            // "help" with a known command was handled above, so an operand after it is reported as
            // unknown.
            if (operands[0] == "help") {
                if (operands.size() == 1) {
                    std::printf("usage: kelm COMMAND [OPTIONS]\n%s", about.c_str());
                    return 0;
                }
                kelm::Fail(kelm::EXIT_USAGE, "no command " + kelm::Quote(operands[1]) + " to help with");
            }
            std::vector<std::string_view> names;
            for (const Command& command : kCommands)
                names.push_back(command.name);
            const std::string_view closest = kelm::Closest(operands[0], names);
            kelm::Fail(kelm::EXIT_USAGE, "unknown command " + kelm::Quote(operands[0]),
                       closest.empty() ? std::string() : "did you mean " + std::string(closest) + "?");
        });
    }
    // Whatever the command printed must have been written.
    if (const std::string error = kelm::OutputError(); !error.empty()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        // Lost output turns success into a failure, but a command's own error code is kept.
        return code == 0 ? kelm::EXIT_REFUSED : code;
    }
    return code;
}
