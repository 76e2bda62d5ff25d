#pragma once

// What every subcommand shares: its failures, its input files, its output (Options.h has the
// option parser).
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kelm {

// Exit codes of every subcommand.
constexpr int EXIT_REFUSED = 1;  // a failed check, refused or malformed input
constexpr int EXIT_USAGE = 2;    // a wrong option or argument

// Thrown to end a subcommand with a one-line message and an exit code; a hint ("did you mean")
// goes on a line of its own after the message.
struct Failure {
    int code;
    std::string message;
    std::string hint;
};

[[noreturn]] void Fail(int code, std::string message, std::string hint = {});
// The text with every byte that does not print (controls, DEL, broken UTF-8) as an escape such as
// \x00, whole: for the file names in messages.
std::string Printable(std::string_view text);
// Text from the input as a message may quote it: printable as above, and cut to a few dozen
// characters with "..." where it is longer.
std::string Excerpt(std::string_view text);
// 'TEXT', the excerpt quoted.
std::string Quote(std::string_view text);
// "FILE:LINE: 'TOKEN': " for messages about input, the token cut to an excerpt.
std::string Where(std::string_view file, int line, std::string_view token = {});

// A whole number within [low, high]; fails naming the option otherwise.
long long NumberOption(std::string_view option, std::string_view text, long long low, long long high);

// The most bytes one input may hold, 64 MiB unless --max-input says otherwise: a record, layout text
// or layout file past it is refused before it is read whole, so that memory stays a small
// multiple of the limit whatever is given.
constexpr std::size_t DEFAULT_MAX_INPUT = std::size_t{64} << 20;
constexpr std::size_t LARGEST_MAX_INPUT = std::size_t{1} << 30;
extern std::size_t g_MaxInput;
// "64 MiB", "512 bytes": a size as messages give it.
std::string SizeText(std::size_t bytes);
// A size in bytes with an optional K, M or G (1024-based, "KiB"/"MiB"/"GiB" too), from 1 byte to
// LARGEST_MAX_INPUT; fails naming the option otherwise.
std::size_t SizeOption(std::string_view option, std::string_view text);

// The text of a file, or of standard input for "-", read in bounded pieces. Fails on a missing or
// unreadable file, a directory, an input larger than g_MaxInput, and on a binary first piece, so
// that an endless device or stream ends at once.
std::string ReadInput(const std::string& path);
// The same, bounded alike, but with no look for binary bytes: for text named UTF-16 without a byte
// order mark, whose ASCII holds NUL bytes and which is judged once it is decoded.
std::string ReadUtf16Input(const std::string& path);
// The bytes of a layout file, or of standard input for "-". Only a regular file: the module opens
// map.kelm without blocking and uses a FIFO or a device as no file at all, so the tool refuses one
// rather than wait on it. Fails past g_MaxInput as ReadInput does.
std::string ReadLayoutFile(const std::string& path);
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
// The bytes to a file, or to standard output for "-".
void WriteOutput(const std::string& path, std::string_view bytes);

// A file written piece by piece, or standard output for "-", each write checked: the first that
// fails fails the command naming the file.
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    void Write(std::string_view bytes);
    // Fails when the last bytes cannot be written out.
    void Close();

private:
    std::FILE* m_pFile;
    std::string m_Name;
    bool m_bStdout;
};
// Empty when everything written to standard output so far has reached it, else why not: a full
// disk or a closed pipe must fail the command, not pass for success.
std::string OutputError();
// Fails with OutputError() when there is one.
void CheckOutput();

}  // namespace kelm
