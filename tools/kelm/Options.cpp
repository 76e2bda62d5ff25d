// The one option parser of the subcommands.
#include "Options.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "Encoding.h"
#include "Json.h"
#include "KELMLogic.h"

namespace kelm {

namespace {

// Turns a command line into setter calls and a list of operands, and failures into messages and
// exit codes. Run is the way in: it has ParseOptions look up each option, first in the
// subcommand's table and then among the common rows, and call its setter at once. Setters write to
// variables captured by reference or to globals, so settings are in place before the body gets its
// operands. A Failure raised on the way ends up in Run, which prints it and returns its code. The
// edit distance at the end of the code supplies the "did you mean" hints.
enum class Colour { Auto, Always, Never };
// Written by the --color setter and read by UseColour, so a call to UseColour before the options
// are parsed sees Auto.
Colour g_Colour = Colour::Auto;

// What every subcommand takes besides its own table.
const OptionRow* Common(std::string_view name) {
    // Built once, at the first call, and kept for the whole run, so pointers to its rows stay
    // valid. --help and --version have no setter: ParseOptions knows them by name.
    static const OptionRow common[] = {
        {"--help", "-h", {}, "this help", {}},
        {"--version", {}, {}, "the version of the tool and its library", {}},
        {"--color",
         {},
         "WHEN",
         "auto, always or never: colour on a terminal unless NO_COLOR is set (auto,\nthe default)",
         [](std::string_view text) {
             static constexpr std::pair<std::string_view, Colour> choices[] = {
                 {"auto", Colour::Auto}, {"always", Colour::Always}, {"never", Colour::Never}};
             for (const auto& [word, colour] : choices) {
                 if (word == text) {
                     g_Colour = colour;
                     return;
                 }
             }
             // Reached when no word matched; matching is exact, so "Always" is refused too.
             FailChoice("--color", {"auto", "always", "never"}, text);
         }},
    };
    for (const OptionRow& option : common) {
        if (option.name == name || (!option.shortName.empty() && option.shortName == name))
            return &option;
    }
    return nullptr;
}

// The command's own rows come first, so a table can replace a common option by naming it again.
// The pointer may lead into command.options, which must not change while it is in use.
const OptionRow* Find(const CommandTable& command, std::string_view name) {
    for (const OptionRow& option : command.options) {
        if (option.name == name || (!option.shortName.empty() && option.shortName == name))
            return &option;
    }
    return Common(name);
}

// Long names alone, so hints suggest no short forms. The views borrow the table's text.
std::vector<std::string_view> OptionNames(const CommandTable& command) {
    std::vector<std::string_view> names;
    for (const OptionRow& option : command.options)
        names.push_back(option.name);
    for (const std::string_view name : {"--help", "--version", "--color"})
        names.push_back(name);
    return names;
}

void PrintOption(const OptionRow& option) {
    std::string left = std::string(option.name);
    if (!option.shortName.empty())
        left = std::string(option.shortName) + ", " + left;
    if (!option.value.empty())
        left += " " + std::string(option.value);
    std::string_view help = option.help;
    // At least 22 columns for the left part: "--color WHEN" has 12 characters and is padded to 22,
    // while a longer one keeps two spaces before its help.
    const std::size_t width = std::max<std::size_t>(left.size() + 2, 22);
    // The test of first prints an option with empty help once; later rounds print the remaining
    // help lines under an empty left part.
    for (bool first = true; first || !help.empty(); first = false) {
        const std::size_t end = std::min(help.find('\n'), help.size());
        std::printf("  %-*s%.*s\n", static_cast<int>(width), first ? left.c_str() : "", static_cast<int>(end),
                    help.data());
        // The last line has no '\n', so end equals the size there and end + 1 would step past the
        // text; remove_prefix must not go beyond it.
        help.remove_prefix(std::min(end + 1, help.size()));
    }
}

// No newline is added after about or epilogue, so about must end with its own for "options:" to
// start a line.
void PrintHelp(const CommandTable& command) {
    std::printf("usage: %.*s\n%.*s", static_cast<int>(command.synopsis.size()), command.synopsis.data(),
                static_cast<int>(command.about.size()), command.about.data());
    std::printf("options:\n");
    for (const OptionRow& option : command.options)
        PrintOption(option);
    // The result of Common is dereferenced unchecked: each name here needs its row in the common
    // table.
    for (const std::string_view name : {"--color", "--version", "--help"})
        PrintOption(*Common(name));
    std::printf("%.*s", static_cast<int>(command.epilogue.size()), command.epilogue.data());
}

}  // namespace

void FailChoice(std::string_view option, const std::vector<std::string_view>& words, std::string_view text) {
    std::string list;
    // Joins three words as "auto, always or never" and two as "a or b": the separator goes before
    // each word but the first, and the last word gets " or ".
    for (std::size_t i = 0; i < words.size(); ++i)
        list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + std::string(words[i]);
    std::string hint;
    if (const std::string_view closest = Closest(text, words); !closest.empty())
        hint = "did you mean " + std::string(option) + " " + std::string(closest) + "?";
    Fail(EXIT_USAGE, std::string(option) + " is " + list + ", not " + Quote(text), hint);
}

// The empty value name is what makes ParseOptions treat the row as a flag. The target is held by
// reference and must outlive the parse; it keeps its initial value when the option is absent.
OptionRow Flag(std::string_view name, std::string_view help, bool& target) {
    return {name, {}, {}, help, [&target](std::string_view) { target = true; }};
}

// Copies the text into target, so an empty value, as in --name=, replaces a default with an empty
// string.
OptionRow Text(std::string_view name, std::string_view value, std::string_view help, std::string& target) {
    return {name, {}, value, help, [&target](std::string_view text) { target = text; }};
}

OptionRow Number(std::string_view name, std::string_view value, std::string_view help, long long& target,
                 long long low, long long high) {
    // The lambda keeps name as a view, so the characters behind it must live as long as the row,
    // as a string literal does.
    return {name, {}, value, help, [name, &target, low, high](std::string_view text) {
                target = NumberOption(name, text, low, high);
            }};
}

OptionRow JsonOption(std::string_view what) {
    return {"--json", {}, {}, what, [](std::string_view) { g_Json = true; }};
}

OptionRow MaxInputOption() {
    return {"--max-input",
            {},
            "SIZE",
            "the most one input may hold: bytes, or with K, M or G (default 64M,\nat most 1G)",
            [](std::string_view text) { g_MaxInput = SizeOption("--max-input", text); }};
}

OptionRow EncodingOption(Encoding& target) {
    return {"--encoding",
            {},
            "E",
            "the record's encoding: utf-8, gbk, big5, utf-16le or utf-16be (default\nauto: judged from the "
            "bytes)",
            [&target](std::string_view text) {
                if (!ParseEncodingName(text, target))
                    FailChoice("--encoding", {"utf-8", "gbk", "big5", "utf-16le", "utf-16be"}, text);
            }};
}

std::optional<std::vector<std::string>> ParseOptions(const CommandTable& command, int argc, char** argv) {
    std::vector<std::string> operands;
    bool help = false, version = false;
    // Options act from left to right, so the later of two settings of one variable wins. argv[0]
    // is skipped.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Tested before the dash test below, which would look "--" up as an option.
        if (arg == "--") {
            operands.insert(operands.end(), argv + i + 1, argv + argc);
            break;
        }
        // An empty argument and a lone "-" are operands; "-5" is looked up as an option.
        if (arg.size() < 2 || arg[0] != '-') {
            operands.emplace_back(arg);
            continue;
        }
        // --name=value, or --name with the value in the next argument.
        const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
        // "--color=never" splits at index 7 into "--color" and "never". Without an equals sign
        // substr takes the whole argument, and so it does for "-o=x", since short forms are not
        // split.
        const std::string_view name = arg.substr(0, equals);
        const OptionRow* option = Find(command, name);
        if (option == nullptr) {
            const std::string_view closest = Closest(name, OptionNames(command));
            Fail(EXIT_USAGE, "unknown option " + Quote(name),
                 closest.empty() ? std::string() : "did you mean " + std::string(closest) + "?");
        }
        if (option->value.empty()) {
            // Even "--json=" with nothing after the sign is refused for a flag.
            if (equals != std::string_view::npos)
                Fail(EXIT_USAGE,
                     std::string(option->name) + " takes no value, not " + Quote(arg.substr(equals + 1)));
            // Just noted here and acted on after the loop, so a usage error further along still
            // fails the command instead of printing help.
            help = help || option->name == "--help";
            version = version || option->name == "--version";
            // Rows such as --help carry an empty function, and calling one would throw.
            if (option->set)
                option->set({});
            continue;
        }
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
        } else {
            if (i + 1 >= argc)
                Fail(EXIT_USAGE, std::string(option->name) + " needs a value");
            // The next argument is the value whatever it looks like, even "--" or another option's
            // name.
            value = argv[++i];
        }
        // Called without a test, so a row that names a value must have a setter.
        option->set(value);
    }
    // With both --help and --version given, help wins.
    if (help) {
        PrintHelp(command);
        return std::nullopt;
    }
    if (version) {
        std::printf("%s\n", VersionLine().c_str());
        return std::nullopt;
    }
    return operands;
}

int Run(const CommandTable& command, int argc, char** argv,
        const std::function<int(const std::vector<std::string>& operands)>& body) {
    try {
        const std::optional<std::vector<std::string>> operands = ParseOptions(command, argc, argv);
        const int code = operands ? body(*operands) : 0;
        // Inside the try, after the body, so that a Failure about the output is reported like any
        // other and replaces the body's code.
        CheckOutput();
        return code;
    } catch (const Failure& failure) {
        // Flushed first, so that output already produced comes before the message where both
        // streams share a terminal.
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %.*s\n", command.program.c_str(), static_cast<int>(failure.message.size()),
                     failure.message.data());
        if (!failure.hint.empty())
            std::fprintf(stderr, "%s\n", failure.hint.c_str());
        if (failure.code == EXIT_USAGE)
            std::fprintf(stderr, "usage: %.*s  (%s --help for more)\n",
                         static_cast<int>(command.synopsis.size()), command.synopsis.data(),
                         command.program.c_str());
        return failure.code;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", command.program.c_str(), error.what());
        return EXIT_REFUSED;
    }
}

namespace {

// Edits (insertions, deletions, substitutions, swaps of neighbours) that turn a into b.
std::size_t Distance(std::string_view a, std::string_view b) {
    // d[i][j] is the number of edits from the first i characters of a to the first j of b; the
    // extra row and column stand for empty beginnings.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min(
                {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two swapped neighbours cost one edit, not two: "--jsno" is at distance 1 from
            // "--json".
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::string_view Closest(std::string_view text, const std::vector<std::string_view>& names) {
    // A mistyped name is short: anything long is no name at all.
    if (text.empty() || text.size() > 64)
        return {};
    std::string_view best;
    std::size_t bestDistance = 0;
    for (const std::string_view name : names) {
        const std::size_t distance = Distance(text, name);
        // A few letters wrong, but fewer than half of them; or the start of exactly this name.
        const bool close = distance <= 2 && distance * 2 < name.size();
        // "--enc" finds "--encoding" though it is five edits away; three characters are required
        // because "--" alone begins every long option.
        const bool start = text.size() >= 3 && name.starts_with(text);
        // Strictly less, so the earlier name wins a tie.
        if ((close || start) && (best.empty() || distance < bestDistance)) {
            best = name;
            bestDistance = distance;
        }
    }
    return best;
}

bool UseColour(std::FILE* stream) {
    if (g_Colour != Colour::Auto)
        return g_Colour == Colour::Always;
    const char* noColour = std::getenv("NO_COLOR");
    // The null test must come before the dereference; an empty NO_COLOR counts as unset.
    return (noColour == nullptr || *noColour == '\0') && ::isatty(::fileno(stream)) != 0;
}

std::string VersionLine() {
    return "kelm (KELMLogic) " + std::to_string(KELMLOGIC_VERSION_MAJOR) + "." +
           std::to_string(KELMLOGIC_VERSION_MINOR) + "." + std::to_string(KELMLOGIC_VERSION_PATCH);
}

}  // namespace kelm
