// Failures, options and input files of the subcommands.
#include "Cli.h"

#include <iconv.h>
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

namespace {

// Length of the UTF-8 sequence at text[i], 0 when it is not one.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = b < 0x80                ? 1
                    : b >= 0xC2 && b < 0xE0 ? 2
                    : b >= 0xE0 && b < 0xF0 ? 3
                    : b >= 0xF0 && b < 0xF5 ? 4
                                            : 0;
    if (n == 0 || i + n > text.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    }
    return n;
}

// Converts with iconv; false at the first byte that does not convert, its offset in failedAt.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out, std::size_t& failedAt) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        Fail(EXIT_REFUSED, std::string("iconv cannot convert ") + from + " to " + to);
    out.assign(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    char* dst = out.data();
    std::size_t srcLeft = in.size(), dstLeft = out.size();
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    failedAt = in.size() - srcLeft;
    out.resize(out.size() - dstLeft);
    return ok;
}

}  // namespace

std::string RecordTextAsUtf8(const std::string& bytes, const std::string& path) {
    RequireText(bytes, path);
    std::string_view text = bytes;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    bool utf8 = true;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8Length(text, i);
        if (n == 0) {
            utf8 = false;
            break;
        }
        i += n;
    }
    if (utf8)
        return std::string(text);
    std::string out;
    std::size_t failedAt = 0;
    if (!Convert("UTF-8", "GB18030", text, out, failedAt)) {
        const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + failedAt, '\n'));
        Fail(EXIT_REFUSED, Where(path, line) + "neither UTF-8 nor GBK text");
    }
    return out;
}

std::string Utf8FromGbk(std::string_view gbk) {
    std::string out;
    std::size_t failedAt = 0;
    if (!Convert("UTF-8", "GB18030", gbk, out, failedAt))
        return "?";
    return out;
}

std::vector<char32_t> CodePoints(std::string_view utf8) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t n = Utf8Length(utf8, i);
        if (n == 0) {
            points.push_back(0xFFFD);
            ++i;
            continue;
        }
        const auto b = static_cast<unsigned char>(utf8[i]);
        char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (std::size_t k = 1; k < n; ++k)
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        points.push_back(c);
        i += n;
    }
    return points;
}

std::string Utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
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
