// Failures, options and input files of the subcommands.
#include "Cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Encoding.h"

namespace kelm {

// Turns the command line's text, files and output streams into checked values, and ends a
// subcommand by throwing a Failure through Fail when a check does not hold. The three input
// readers go through ReadPath, which opens and judges the file, and then ReadAll, which reads it
// under the shared limit g_MaxInput, so that limit must be set before an input is read. The
// message helpers build on Escaped, so that quoted input reaches a terminal as printable text.
// Output is judged only once it is flushed or closed, because buffered bytes can fail that late.
void Fail(int code, std::string message, std::string hint) {
    throw Failure{code, std::move(message), std::move(hint)};
}

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";
// Characters an excerpt shows, an escape counting as one.
constexpr std::size_t EXCERPT_LENGTH = 40;

// The text with every byte that does not print escaped, cut after limit characters; whether it
// was cut in cut.
std::string Escaped(std::string_view text, std::size_t limit, bool& cut) {
    std::string out;
    std::size_t shown = 0, i = 0;
    for (; i < text.size() && shown < limit; ++shown) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t n = Utf8Length(text, i);
        // C0 and C1 controls and DEL do not print; neither does a byte outside a UTF-8 sequence.
        const bool control = byte < 0x20 || byte == 0x7F ||
                             (n == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
        if (n == 0 || control) {
            // A stray byte has length 0 and is escaped alone; counting it as 1 also moves i
            // forward, without which the rest of the text would never be reached.
            for (std::size_t k = 0; k < std::max<std::size_t>(n, 1); ++k) {
                const auto b = static_cast<unsigned char>(text[i + k]);
                out += "\\x";
                out += HEX_DIGITS[b >> 4];
                out += HEX_DIGITS[b & 15];
            }
            i += std::max<std::size_t>(n, 1);
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    cut = i < text.size();
    return out;
}

}  // namespace

// The byte count serves as the limit: each character takes at least one byte, so the limit cannot
// be met before the text ends, and cut stays false.
std::string Printable(std::string_view text) {
    bool cut = false;
    return Escaped(text, text.size(), cut);
}

std::string Excerpt(std::string_view text) {
    bool cut = false;
    std::string out = Escaped(text, EXCERPT_LENGTH, cut);
    return cut ? out + "..." : out;
}

std::string Quote(std::string_view text) {
    bool cut = false;
    std::string out = "'" + Escaped(text, EXCERPT_LENGTH, cut);
    return cut ? out + "...' (" + std::to_string(text.size()) + " bytes)" : out + "'";
}

std::string Where(std::string_view file, int line, std::string_view token) {
    std::string text = Printable(file);
    if (line > 0)
        text += ":" + std::to_string(line);
    text += ": ";
    if (!token.empty())
        text += Quote(token) + ": ";
    return text;
}

long long NumberOption(std::string_view option, std::string_view text, long long low, long long high) {
    long long value = 0;
    // from_chars takes no leading space or plus sign, reports overflow as an error, and stops at
    // the first character it cannot use; comparing end with the end of the text is what refuses
    // 12x.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        Fail(EXIT_USAGE, std::string(option) + " wants a whole number from " + std::to_string(low) + " to " +
                             std::to_string(high) + ", not " + Quote(text));
    return value;
}

std::size_t g_MaxInput = DEFAULT_MAX_INPUT;

std::string SizeText(std::size_t bytes) {
    // Largest unit first, and only where it divides the size exactly: 67108864 is 64 MiB, but 1536
    // stays 1536 bytes. The size test keeps 0 from matching, as 0 is a multiple of every unit.
    for (const auto& [shift, unit] : {std::pair{30, " GiB"}, std::pair{20, " MiB"}, std::pair{10, " KiB"}}) {
        if (bytes >= std::size_t{1} << shift && bytes % (std::size_t{1} << shift) == 0)
            return std::to_string(bytes >> shift) + unit;
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::size_t SizeOption(std::string_view option, std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
        ++digits;
    std::string_view unit = text.substr(digits);
    int shift = 0;
    if (!unit.empty()) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(unit[0])));
        // -1 marks an unknown letter, and a bare B is one: 5B is refused, while 5K, 5KB and 5KiB
        // all mean 5120.
        shift = letter == 'K' ? 10 : letter == 'M' ? 20 : letter == 'G' ? 30 : -1;
        unit.remove_prefix(1);
        if (unit == "iB" || unit == "B")
            unit = {};
    }
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + digits, value);
    // The shift is tested before the value, so that a shift by -1 is never evaluated. Comparing
    // with the limit shifted down keeps the final shift from passing LARGEST_MAX_INPUT: with M the
    // limit becomes 1024, so 1024M passes and 1025M does not.
    const bool ok = digits > 0 && shift >= 0 && unit.empty() && error == std::errc() &&
                    end == text.data() + digits && value <= (LARGEST_MAX_INPUT >> shift);
    if (!ok || value == 0)
        Fail(EXIT_USAGE, std::string(option) + " wants a size from 1 byte to " + SizeText(LARGEST_MAX_INPUT) +
                             " (bytes, or with K, M or G), not " + Quote(text));
    return static_cast<std::size_t>(value) << shift;
}

namespace {

// Reads the open file to its end in pieces, never past the limit; a text input whose first piece
// holds a binary byte fails there, so that an endless device or stream ends at once.
std::string ReadAll(int fd, const std::string& name, std::size_t expected, bool text) {
    constexpr std::size_t PIECE = std::size_t{64} << 10;
    const std::string tooLarge =
        name + ": larger than " + SizeText(g_MaxInput) + ", the limit of one input (--max-input changes it)";
    // expected is only a first guess; the loop still counts, as a file may grow while it is read
    // and a pipe gives no size.
    if (expected > g_MaxInput)
        Fail(EXIT_REFUSED, tooLarge);
    std::string bytes;
    bytes.reserve(expected + 1);
    bool first = true;
    // At the top of each round bytes holds at most g_MaxInput bytes, so room is at least 1; a read
    // of 0 bytes would be taken for the end of the file.
    for (;;) {
        // One byte past the limit is enough to know the input is too large.
        const std::size_t room = std::min(PIECE, g_MaxInput + 1 - bytes.size());
        if (bytes.capacity() < bytes.size() + room)
            bytes.reserve(std::min(std::max(bytes.capacity() * 2, bytes.size() + room), g_MaxInput + 1));
        const std::size_t at = bytes.size();
        bytes.resize(at + room);
        const ssize_t got = ::read(fd, bytes.data() + at, room);
        // An interrupted read gave nothing, so the zero bytes that resize added are taken off
        // before trying again.
        if (got < 0 && errno == EINTR) {
            bytes.resize(at);
            continue;
        }
        if (got < 0)
            Fail(EXIT_REFUSED, name + ": cannot read: " + std::strerror(errno));
        bytes.resize(at + static_cast<std::size_t>(got));
        if (got == 0)
            return bytes;
        if (bytes.size() > g_MaxInput)
            Fail(EXIT_REFUSED, tooLarge);
        // UTF-16 text holds NUL bytes; it is judged as text once it is decoded.
        if (text && first && !bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xFE\xFF"))
            RequireText(bytes, name);
        first = false;
    }
}

// Closes the descriptor whatever happens.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

const char* FileType(mode_t mode) {
    return S_ISDIR(mode)    ? "a directory"
           : S_ISFIFO(mode) ? "a FIFO"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISSOCK(mode) ? "a socket"
                            : "not a regular file";
}

std::string ReadPath(const std::string& path, bool text, bool regularOnly) {
    if (path == "-")
        return ReadAll(STDIN_FILENO, "stdin", 0, text);
    const std::string name = Printable(path);
    // Without O_NONBLOCK a FIFO with no writer blocks the open itself; the file is judged by
    // fstat on what was opened, so nothing can change between the look and the read.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0))};
    if (file.fd < 0)
        Fail(EXIT_REFUSED, name + ": cannot open: " + std::strerror(errno));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        Fail(EXIT_REFUSED, name + ": cannot read: " + std::strerror(errno));
    if (S_ISDIR(info.st_mode))
        Fail(EXIT_REFUSED, name + ": is a directory, not a file");
    const bool regular = S_ISREG(info.st_mode);
    if (regularOnly && !regular)
        Fail(EXIT_REFUSED, name + ": " + FileType(info.st_mode) +
                               ", not a regular file: the module reads a layout only from a regular file");
    // Only a regular file gets this far. The flag was needed just for the open, and the read loop
    // has no case for EAGAIN.
    if (regularOnly) {
        const int flags = ::fcntl(file.fd, F_GETFL);
        ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    // Only a regular file's size foretells its content; other kinds pass 0 and are held to the
    // limit by the read loop alone.
    return ReadAll(file.fd, name, regular ? static_cast<std::size_t>(info.st_size) : 0, text);
}

}  // namespace

std::string ReadInput(const std::string& path) {
    return ReadPath(path, true, false);
}

std::string ReadUtf16Input(const std::string& path) {
    return ReadPath(path, false, false);
}

std::string ReadLayoutFile(const std::string& path) {
    return ReadPath(path, false, true);
}

// High bytes and DEL pass, so UTF-8 text is let through; tab, line feed, form feed and carriage
// return are the controls allowed. A NUL on the third line is reported as FILE:3: with byte 0x00.
void RequireText(std::string_view bytes, const std::string& path) {
    int line = 1;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n')
            ++line;
        else if (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\f')
            Fail(EXIT_REFUSED, Where(path, line) + "a binary file, not text (byte 0x" +
                                   HEX_DIGITS[byte >> 4] + HEX_DIGITS[byte & 15] + ")");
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

// The process leaves the directory before it is removed, and both calls take an error_code because
// an exception must not leave a destructor.
ScratchDirectory::~ScratchDirectory() {
    std::error_code error;
    std::filesystem::current_path(m_Previous, error);
    std::filesystem::remove_all(m_Path, error);
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first pushes out the buffered bytes, so the one test after it covers the open, the
    // write and the close.
    out.close();
    if (!out)
        Fail(EXIT_REFUSED, path + ": cannot write: " + std::strerror(errno));
}

void WriteOutput(const std::string& path, std::string_view bytes) {
    if (path != "-")
        return WriteFile(path, bytes);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    CheckOutput();
}

OutputFile::OutputFile(const std::string& path)
    : m_pFile(path == "-" ? stdout : std::fopen(path.c_str(), "wb")),
      m_Name(path == "-" ? "standard output" : Printable(path)), m_bStdout(path == "-") {
    if (m_pFile == nullptr)
        Fail(EXIT_REFUSED, m_Name + ": cannot write: " + std::strerror(errno));
}

OutputFile::~OutputFile() {
    if (m_pFile != nullptr && !m_bStdout)
        std::fclose(m_pFile);
}

void OutputFile::Write(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_pFile) != bytes.size())
        Fail(EXIT_REFUSED, m_Name + ": cannot write: " + std::strerror(errno));
}

void OutputFile::Close() {
    // The member is cleared before the close can fail, so that the destructor does not close the
    // file again when Fail throws. Write must not be called after this. Standard output is flushed
    // and left open.
    std::FILE* file = m_pFile;
    m_pFile = nullptr;
    if (m_bStdout ? std::fflush(file) != 0 || std::ferror(file) : std::fclose(file) != 0)
        Fail(EXIT_REFUSED, m_Name + ": cannot write: " + std::strerror(errno));
}

std::string OutputError() {
    // Cleared so that a nonzero errno afterwards belongs to this flush; when only the stream's
    // error flag from an earlier write is set, the message gives no reason.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout))
        return {};
    return std::string("cannot write to standard output") +
           (errno != 0 ? ": " + std::string(std::strerror(errno)) : "");
}

void CheckOutput() {
    if (std::string error = OutputError(); !error.empty())
        Fail(EXIT_REFUSED, error);
}

}  // namespace kelm
