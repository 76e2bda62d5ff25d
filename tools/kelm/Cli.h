#pragma once

// What every subcommand shares: its failures, its option reading, its input files.
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelm {

// Exit codes of every subcommand.
constexpr int EXIT_REFUSED = 1;  // a failed check, refused or malformed input
constexpr int EXIT_USAGE = 2;    // a wrong option or argument

// Thrown to end a subcommand with a one-line message and an exit code.
struct Failure {
    int code;
    std::string message;
};

[[noreturn]] void Fail(int code, std::string message);
// "FILE:LINE: 'TOKEN': " for messages about input.
std::string Where(std::string_view file, int line, std::string_view token = {});

// Runs body; a Failure prints "kelm NAME: message" and the usage hint to stderr.
int Run(const char* name, std::string_view synopsis, const std::function<int()>& body);

// Whether argv[i] asks for help.
bool IsHelp(std::string_view arg);
// The value of the option at argv[i], moving i past it; fails when there is none.
std::string OptionValue(int argc, char** argv, int& i);
// A whole number within [low, high]; fails naming the option otherwise.
long long NumberOption(std::string_view option, std::string_view text, long long low, long long high);

// The bytes of a file, or of standard input for "-". Fails on a missing or unreadable file or
// a directory.
std::string ReadInput(const std::string& path);
// Fails unless the bytes look like text: a NUL or other control byte marks a binary file.
void RequireText(std::string_view bytes, const std::string& path);
// A scratch directory that is the process's current directory while it lives, as layout files
// are read from there; the previous directory comes back and the scratch one goes away after.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
    std::string m_Previous;
};

void WriteFile(const std::string& path, std::string_view bytes);

}  // namespace kelm
