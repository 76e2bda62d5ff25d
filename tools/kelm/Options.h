#pragma once

// One option parser for every subcommand. Each declares its options in a table; all of them then
// speak the same dialect: --opt VALUE and --opt=VALUE, -o VALUE for the short forms a table
// gives, -- to end the options, - as an operand, options and operands in any order, --help,
// --version and --color everywhere, one wording for every usage error (exit 2) and a "did you
// mean" line under an unknown option.
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Cli.h"

namespace kelm {

struct OptionRow {
    std::string_view name;       // "--notation"
    std::string_view shortName;  // "-o", or empty
    std::string_view value;      // the value's name in the help ("N", "FILE"); empty for a flag
    std::string_view help;       // what it does, for --help; lines after a '\n' are indented
    std::function<void(std::string_view value)> set;  // given "" for a flag
};

struct CommandTable {
    std::string program;        // "kelm play", the name in messages
    std::string_view synopsis;  // "kelm play [FILE|-] [OPTIONS]"
    std::string_view about;     // what --help says before the options
    std::string_view epilogue;  // and after them: the exit codes
    std::vector<OptionRow> options;
};

// "--notation is chinese, iccs or wxf, not 'fen'", exit 2, with the closest word as a hint.
[[noreturn]] void FailChoice(std::string_view option, const std::vector<std::string_view>& words,
                             std::string_view text);

// A flag: set to true when given.
OptionRow Flag(std::string_view name, std::string_view help, bool& target);
// Text as given.
OptionRow Text(std::string_view name, std::string_view value, std::string_view help, std::string& target);
// A whole number from low to high.
OptionRow Number(std::string_view name, std::string_view value, std::string_view help, long long& target,
                 long long low, long long high);
// One of a few names, each standing for a value, given to set.
template <typename T>
OptionRow ChoiceOf(std::string_view name, std::string_view value, std::string_view help,
                   std::vector<std::pair<std::string_view, T>> choices, std::function<void(T)> set) {
    return {name, {}, value, help, [name, choices, set](std::string_view text) {
                for (const auto& [word, meaning] : choices) {
                    if (word == text)
                        return set(meaning);
                }
                std::vector<std::string_view> words;
                for (const auto& choice : choices)
                    words.push_back(choice.first);
                FailChoice(name, words, text);
            }};
}
template <typename T>
OptionRow Choice(std::string_view name, std::string_view value, std::string_view help, T& target,
                 std::initializer_list<std::pair<std::string_view, T>> choices) {
    return ChoiceOf<T>(name, value, help, choices, [&target](T meaning) { target = meaning; });
}
// --json: JSON lines on standard output (g_Json).
OptionRow JsonOption(std::string_view what);
// --max-input SIZE, the limit of one input (g_MaxInput).
OptionRow MaxInputOption();
enum class Encoding;
// --encoding E, the encoding of a record (auto: judged from the bytes).
OptionRow EncodingOption(Encoding& target);

// Parses argv[1..argc): each option goes to its setter, every other argument, and every one after
// --, into the operands returned. --help and --version print what they ask for and return nothing:
// the command then ends with exit 0. A usage error fails with EXIT_USAGE.
std::optional<std::vector<std::string>> ParseOptions(const CommandTable& command, int argc, char** argv);

// Runs a subcommand: parses its options, then body with the operands. A Failure prints
// "PROGRAM: message", its hint on a line of its own, and for a usage error the usage line, all to
// standard error; whatever standard output could not take fails the command too.
int Run(const CommandTable& command, int argc, char** argv,
        const std::function<int(const std::vector<std::string>& operands)>& body);

// The name closest to text, for a "did you mean" line: within a small edit distance, or the one
// name text begins; empty when none is close.
std::string_view Closest(std::string_view text, const std::vector<std::string_view>& names);

// Whether output to this stream is in colour: --color=always or never say so; auto (the default)
// colours a terminal unless NO_COLOR is set to something.
bool UseColour(std::FILE* stream);

// "kelm (KELMLogic) 1.0.0": the library's version, which is the tool's.
std::string VersionLine();

}  // namespace kelm
