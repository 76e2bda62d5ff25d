// JSON lines.
#include "Json.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "Encoding.h"

namespace kelm {

// Shared by the whole program. It has to be settled before the first output, or lines for people
// would mix with the JSON.
bool g_Json = false;

void Say(const char* format, ...) {
    // Silences the output alone: callers still evaluate their arguments.
    if (g_Json)
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

std::string JsonString(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t n = Utf8Length(text, i);
        // A length of 0 means no valid sequence starts at this byte. One byte is replaced and the
        // scan resumes at the next, so a stray 0xff between a and b costs neither letter.
        if (n == 0) {
            out += "\\ufffd";
            ++i;
        } else if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
            ++i;
        } else if (byte < 0x20) {
            switch (byte) {
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\u00";
                out += digits[byte >> 4];
                out += digits[byte & 15];
            }
            ++i;
        } else {
            // Copies a whole UTF-8 sequence at once, since JSON allows it unescaped.
            out.append(text, i, n);
            i += n;
        }
    }
    return out + "\"";
}

// Every adder ends here. The key is escaped, but json is copied as it stands and must be valid
// JSON already; a repeated key is not noticed.
JsonObject& JsonObject::Member(std::string_view key, std::string_view json) {
    if (!m_Members.empty())
        m_Members += ',';
    m_Members += JsonString(key);
    m_Members += ':';
    m_Members += json;
    return *this;
}

JsonObject& JsonObject::Text(std::string_view key, std::string_view value) {
    return Member(key, JsonString(value));
}

JsonObject& JsonObject::Number(std::string_view key, std::int64_t value) {
    return Member(key, std::to_string(value));
}

JsonObject& JsonObject::Unsigned(std::string_view key, std::uint64_t value) {
    return Member(key, std::to_string(value));
}

JsonObject& JsonObject::Real(std::string_view key, double value) {
    // JSON has no form for infinity or NaN, so both become null.
    if (!std::isfinite(value))
        return Null(key);
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return Member(key, text);
}

JsonObject& JsonObject::Bool(std::string_view key, bool value) {
    return Member(key, value ? "true" : "false");
}

JsonObject& JsonObject::Null(std::string_view key) {
    return Member(key, "null");
}

JsonObject& JsonObject::Texts(std::string_view key, const std::vector<std::string>& values) {
    std::string json = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        json += (i == 0 ? "" : ",") + JsonString(values[i]);
    return Member(key, json + "]");
}

JsonObject& JsonObject::Raw(std::string_view key, std::string_view json) {
    return Member(key, json);
}

std::string JsonObject::Str() const {
    // The braces are added to a copy, so members may still be added after a call.
    return "{" + m_Members + "}";
}

void JsonObject::Print() const {
    const std::string line = Str() + "\n";
    // Written by length in one call, so a '%' in the text has no meaning here.
    std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace kelm
