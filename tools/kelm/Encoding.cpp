// Record text into UTF-8, from whatever encoding it was published in.
#include "Encoding.h"

#include <algorithm>

#include "Cli.h"

namespace kelm {

namespace {

// The offset of the first byte that is not UTF-8, or npos.
std::size_t FirstNonUtf8(std::string_view text) {
    // The index moves by whole sequences, so the returned offset is that of the sequence's first
    // byte even when a later byte of it is the bad one.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8Length(text, i);
        if (n == 0)
            return i;
        i += n;
    }
    return std::string_view::npos;
}

int LineAt(std::string_view bytes, std::size_t offset) {
    // Clamped because callers may pass the end of the text or beyond, and the count below must not
    // run past the view.
    offset = std::min(offset, bytes.size());
    return 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<long>(offset), '\n'));
}

std::string ByteText(std::string_view bytes, std::size_t offset) {
    if (offset >= bytes.size())
        return "the text ends inside a character";
    static const char digits[] = "0123456789abcdef";
    // Unsigned, since a plain char may be negative from 0x80 up and would then index before the
    // digits. A byte of 0xB0 gives digits 11 and 0, so "b0".
    const auto b = static_cast<unsigned char>(bytes[offset]);
    return std::string("byte 0x") + digits[b >> 4] + digits[b & 15];
}

// UTF-16 code units to UTF-8; false at the first unit that does not convert, its byte offset in
// failedAt. The newline count for messages is taken on the units, so failedAt is in bytes.
bool Utf16ToUtf8(std::string_view in, bool bigEndian, std::string& out, std::size_t& failedAt) {
    out.clear();
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(in[i]), b = static_cast<unsigned char>(in[i + 1]);
        return static_cast<char32_t>(bigEndian ? a << 8 | b : b << 8 | a);
    };
    for (std::size_t i = 0; i < in.size(); i += 2) {
        // Set before any check, so a bad pair is reported at its first surrogate, even if the
        // second unit is at fault. After success it holds no failure.
        failedAt = i;
        if (i + 1 >= in.size())
            return false;
        char32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00) {
            // The second unit of the pair takes bytes i + 2 and i + 3, so both must exist before
            // it is read.
            if (i + 3 >= in.size())
                return false;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low >= 0xE000)
                return false;
            // Each surrogate carries ten bits above 0x10000. For D83D DE00: 0x3D << 10 is 0xF400,
            // plus 0x200 is 0xF600, plus 0x10000 is U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            // Skips the second surrogate; the loop's own step skips the first.
            i += 2;
        } else if (c >= 0xDC00 && c < 0xE000) {
            return false;
        }
        AppendUtf8(out, c);
    }
    return true;
}

// The line of a UTF-16 text at a byte offset, counting its newline units.
int Utf16LineAt(std::string_view in, bool bigEndian, std::size_t offset) {
    int line = 1;
    for (std::size_t i = 0; i + 1 < in.size() && i < offset; i += 2) {
        // Both bytes are compared, as 0x0A alone may be half of another character, such as U+010A.
        if (in[bigEndian ? i + 1 : i] == '\n' && in[bigEndian ? i : i + 1] == 0)
            ++line;
    }
    return line;
}

// How much of a text reads as move notation: piece names, directions, places, numerals. A BIG5 file
// read as GBK (or the other way) turns these into other characters, so the right reading scores more.
std::size_t NotationScore(std::string_view utf8) {
    // Holds traditional and simplified forms side by side, so a correct reading scores whether it
    // came from BIG5 or GBK.
    static constexpr std::u32string_view words = U"车車俥马馬傌炮砲包相象仕士帅帥将將兵卒进進退平前后後中"
                                                 U"一二三四五六七八九１２３４５６７８９红紅黑";
    std::size_t score = 0;
    for (std::size_t i = 0; i < utf8.size();)
        score += words.find(NextCodePoint(utf8, i)) != std::u32string_view::npos ? 1 : 0;
    return score;
}

// Everything but Big5 maps to GB18030, so callers must have dealt with Auto, UTF-8 and UTF-16
// first.
const char* IconvName(Encoding encoding) {
    return encoding == Encoding::Big5 ? "CP950" : "GB18030";
}

}  // namespace

// Only ASCII letters are lowered, independent of the locale. When the name is unknown, out keeps
// its former value.
bool ParseEncodingName(std::string_view name, Encoding& out) {
    std::string lower;
    for (const char c : name)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "auto")
        out = Encoding::Auto;
    else if (lower == "utf-8" || lower == "utf8")
        out = Encoding::Utf8;
    else if (lower == "gbk" || lower == "gb18030" || lower == "gb2312" || lower == "cp936")
        out = Encoding::Gbk;
    else if (lower == "big5" || lower == "cp950")
        out = Encoding::Big5;
    else if (lower == "utf-16le" || lower == "utf16le")
        out = Encoding::Utf16Le;
    else if (lower == "utf-16be" || lower == "utf16be")
        out = Encoding::Utf16Be;
    else
        return false;
    return true;
}

const char* EncodingName(Encoding encoding) {
    switch (encoding) {
    case Encoding::Auto: return "auto";
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Gbk: return "GBK";
    case Encoding::Big5: return "BIG5";
    case Encoding::Utf16Le: return "UTF-16LE";
    case Encoding::Utf16Be: return "UTF-16BE";
    }
    return "?";
}

DecodedText DecodeText(std::string_view bytes, Encoding encoding, const std::string& path) {
    // The guessed flag depends only on the caller passing Auto, so it stays true even when a byte
    // order mark settles the matter.
    DecodedText out{{}, encoding, encoding == Encoding::Auto};
    if (encoding == Encoding::Auto) {
        if (bytes.starts_with("\xFF\xFE"))
            out.encoding = Encoding::Utf16Le;
        else if (bytes.starts_with("\xFE\xFF"))
            out.encoding = Encoding::Utf16Be;
    }
    // UTF-16: its ASCII has NUL bytes, so the text is judged binary or not after the conversion.
    if (out.encoding == Encoding::Utf16Le || out.encoding == Encoding::Utf16Be) {
        const bool big = out.encoding == Encoding::Utf16Be;
        // A mark is optional when the encoding was named. Offsets from here on are relative to the
        // text after it, which leaves line numbers right because a mark holds no newline.
        if (bytes.starts_with(big ? "\xFE\xFF" : "\xFF\xFE"))
            bytes.remove_prefix(2);
        std::size_t failedAt = 0;
        if (!Utf16ToUtf8(bytes, big, out.text, failedAt))
            Fail(EXIT_REFUSED,
                 Where(path, Utf16LineAt(bytes, big, failedAt)) + "not " + EncodingName(out.encoding) +
                     " text (" +
                     (failedAt + 1 >= bytes.size() ? "an odd byte at the end" : "a lone surrogate") + ")");
        RequireText(out.text, path);
        return out;
    }
    RequireText(bytes, path);
    // With GBK or BIG5 named, these three bytes stay in the text as ordinary input. Under Auto,
    // the mark commits to UTF-8: a bad byte later on is then an error, not a reason to try the
    // legacy encodings.
    if (bytes.starts_with("\xEF\xBB\xBF") && (encoding == Encoding::Auto || encoding == Encoding::Utf8)) {
        bytes.remove_prefix(3);
        out.encoding = Encoding::Utf8;
    }
    const std::size_t nonUtf8 = FirstNonUtf8(bytes);
    // Plain ASCII and empty text also end here under Auto, and are reported as UTF-8.
    if (out.encoding == Encoding::Utf8 ||
        (out.encoding == Encoding::Auto && nonUtf8 == std::string_view::npos)) {
        if (nonUtf8 != std::string_view::npos)
            Fail(EXIT_REFUSED,
                 Where(path, LineAt(bytes, nonUtf8)) + "not UTF-8 text (" + ByteText(bytes, nonUtf8) + ")");
        out.encoding = Encoding::Utf8;
        out.text = std::string(bytes);
        return out;
    }
    if (out.encoding != Encoding::Auto) {
        std::size_t failedAt = 0;
        if (!LegacyToUtf8(IconvName(out.encoding), bytes, out.text, failedAt))
            Fail(EXIT_REFUSED, Where(path, LineAt(bytes, failedAt)) + "not " + EncodingName(out.encoding) +
                                   " text (" + ByteText(bytes, failedAt) + " does not read as " +
                                   EncodingName(out.encoding) + ")");
        return out;
    }
    // Neither a byte order mark nor UTF-8: the two legacy encodings of Chinese records, judged by
    // which one reads as notation.
    std::string gbk, big5;
    std::size_t gbkFailed = 0, big5Failed = 0;
    const bool gbkOk = LegacyToUtf8(IconvName(Encoding::Gbk), bytes, gbk, gbkFailed);
    const bool big5Ok = LegacyToUtf8(IconvName(Encoding::Big5), bytes, big5, big5Failed);
    if (!gbkOk && !big5Ok) {
        // The furthest of the three failures, where the last reading gave up: offsets 4, 10 and 7
        // report 10.
        const std::size_t at = std::max({nonUtf8, gbkFailed, big5Failed});
        Fail(EXIT_REFUSED, Where(path, LineAt(bytes, at)) + "not text in UTF-8, GBK or BIG5 (" +
                               ByteText(bytes, at) + " reads in none of them); --encoding names another");
    }
    // Scores matter only when both conversions succeeded; otherwise the one that did wins
    // outright.
    if (gbkOk && (!big5Ok || NotationScore(gbk) >= NotationScore(big5))) {
        out.encoding = Encoding::Gbk;
        out.text = std::move(gbk);
    } else {
        // big5Ok holds here: either GBK failed, and both failing was handled above, or BIG5 scored
        // strictly higher.
        out.encoding = Encoding::Big5;
        out.text = std::move(big5);
    }
    return out;
}

std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte sets the length. 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could
    // only begin overlong forms, and 0xF5 upward would pass U+10FFFF.
    std::size_t n = b < 0x80                ? 1
                    : b >= 0xC2 && b < 0xE0 ? 2
                    : b >= 0xE0 && b < 0xF0 ? 3
                    : b >= 0xF0 && b < 0xF5 ? 4
                                            : 0;
    // Also rejects a sequence cut off by the end of the text, which keeps the loop below in
    // bounds.
    if (n == 0 || i + n > text.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    }
    return n;
}

std::string Utf8FromGbk(std::string_view gbk) {
    std::string out;
    std::size_t failedAt = 0;
    // One bad byte discards the whole conversion, not just that character.
    if (!LegacyToUtf8(IconvName(Encoding::Gbk), gbk, out, failedAt))
        return "?";
    return out;
}

char32_t NextCodePoint(std::string_view utf8, std::size_t& i) {
    // The caller must ensure i is inside the text.
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    const std::size_t n = Utf8Length(utf8, i);
    if (n == 0) {
        // Moving on even here guarantees that loops over this function end.
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload, then each continuation byte adds six bits. For E8 BB
    // 8A: 0x8, then 0x23B, then U+8ECA.
    char32_t c = n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (std::size_t k = 1; k < n; ++k)
        c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += n;
    return c;
}

void CodePointsInto(std::string_view utf8, std::vector<char32_t>& points) {
    points.clear();
    // Each code point consumes at least one byte, so the byte count is enough room.
    points.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();)
        points.push_back(NextCodePoint(utf8, i));
}

std::vector<char32_t> CodePoints(std::string_view utf8) {
    std::vector<char32_t> points;
    CodePointsInto(utf8, points);
    return points;
}

// Appends without clearing out. The value is not checked, so callers keep it within U+10FFFF and
// free of surrogates, as Utf16ToUtf8 does by pairing or refusing them.
void AppendUtf8(std::string& out, char32_t c) {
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
}

std::string Utf8Of(char32_t c) {
    std::string out;
    AppendUtf8(out, c);
    return out;
}

std::string FoldWidth(std::string_view utf8) {
    // Most records are ASCII throughout, and their words are folded one by one.
    if (std::all_of(utf8.begin(), utf8.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; }))
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            out += utf8[i++];
            continue;
        }
        const char32_t c = NextCodePoint(utf8, i);
        // The full-width block runs in the same order as ASCII 0x21 to 0x7E, so one shift serves:
        // U+FF23 gives 0x22 + 0x21 = 0x43, "C".
        if (c >= 0xFF01 && c <= 0xFF5E)
            out += static_cast<char>(c - 0xFF01 + 0x21);
        else if (c == 0x3000)
            out += ' ';
        else
            AppendUtf8(out, c);
    }
    return out;
}

}  // namespace kelm
