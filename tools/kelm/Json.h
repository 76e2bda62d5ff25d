#pragma once

// --json output: one JSON object per line, built member by member.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelm {

// Whether the subcommand writes JSON lines (--json) rather than text.
extern bool g_Json;

// Text for people, printed to standard output, and not at all with --json.
[[gnu::format(printf, 1, 2)]] void Say(const char* format, ...);

// The text as a JSON string, quotes included: controls escaped, and each byte outside UTF-8
// as U+FFFD, so that any input makes valid JSON.
std::string JsonString(std::string_view text);

class JsonObject {
public:
    JsonObject& Text(std::string_view key, std::string_view value);
    JsonObject& Number(std::string_view key, std::int64_t value);
    JsonObject& Unsigned(std::string_view key, std::uint64_t value);
    JsonObject& Real(std::string_view key, double value);
    JsonObject& Bool(std::string_view key, bool value);
    JsonObject& Null(std::string_view key);
    JsonObject& Texts(std::string_view key, const std::vector<std::string>& values);
    // A value that is JSON already: an object or an array.
    JsonObject& Raw(std::string_view key, std::string_view json);
    bool Empty() const { return m_Members.empty(); }
    // "{...}".
    std::string Str() const;
    // Writes the object and a newline to standard output.
    void Print() const;

private:
    JsonObject& Member(std::string_view key, std::string_view json);

    std::string m_Members;
};

}  // namespace kelm
