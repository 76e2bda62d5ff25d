// Failures, options and input files of the subcommands.
#include "Cli.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace kelm {

void Fail(int code, std::string message) {
    throw Failure{code, std::move(message)};
}

std::string Where(std::string_view file, int line, std::string_view token) {
    std::string text(file);
    if (line > 0)
        text += ":" + std::to_string(line);
    text += ": ";
    if (!token.empty())
        text += "'" + std::string(token) + "': ";
    return text;
}

int Run(const char* name, std::string_view synopsis, const std::function<int()>& body) {
    try {
        return body();
    } catch (const Failure& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "kelm %s: %s\n", name, failure.message.c_str());
        std::fprintf(stderr, "usage: %.*s  (kelm %s --help for more)\n", static_cast<int>(synopsis.size()),
                     synopsis.data(), name);
        return failure.code;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "kelm %s: %s\n", name, error.what());
        return EXIT_REFUSED;
    }
}

bool IsHelp(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

std::string OptionValue(int argc, char** argv, int& i) {
    if (i + 1 >= argc)
        Fail(EXIT_USAGE, std::string(argv[i]) + " needs a value");
    return argv[++i];
}

long long NumberOption(std::string_view option, std::string_view text, long long low, long long high) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        Fail(EXIT_USAGE, std::string(option) + " wants a whole number from " + std::to_string(low) + " to " +
                             std::to_string(high) + ", not '" + std::string(text) + "'");
    return value;
}

std::string ReadInput(const std::string& path) {
    if (path == "-") {
        std::ostringstream text;
        text << std::cin.rdbuf();
        return text.str();
    }
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        Fail(EXIT_REFUSED, path + ": is a directory, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail(EXIT_REFUSED, path + ": cannot open: " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        Fail(EXIT_REFUSED, path + ": cannot read: " + std::strerror(errno));
    return bytes;
}

void RequireText(std::string_view bytes, const std::string& path) {
    int line = 1;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n')
            ++line;
        else if (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\f')
            Fail(EXIT_REFUSED, Where(path, line) + "a binary file, not text (byte 0x" +
                                   "0123456789abcdef"[byte >> 4] + "0123456789abcdef"[byte & 15] + ")");
    }
}

ScratchDirectory::ScratchDirectory() {
    m_Previous = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "kelm-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        Fail(EXIT_REFUSED, "cannot make a scratch directory: " + std::string(std::strerror(errno)));
    m_Path = pattern;
    std::filesystem::current_path(m_Path);
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code error;
    std::filesystem::current_path(m_Previous, error);
    std::filesystem::remove_all(m_Path, error);
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        Fail(EXIT_REFUSED, path + ": cannot write: " + std::strerror(errno));
}

}  // namespace kelm
