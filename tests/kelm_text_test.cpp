// kelm's UTF-8 helpers against the route they replaced: a vector of code points for every word and
// a string for every code point written back, kept here as the yardstick. Records are read through
// these on every token, so a difference would change what kelm reads and writes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Encoding.h"

namespace {

std::vector<char32_t> ReferenceCodePoints(std::string_view utf8) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t n = kelm::Utf8Length(utf8, i);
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

std::string ReferenceUtf8Of(char32_t c) {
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

std::string ReferenceFoldWidth(std::string_view utf8) {
    std::string out;
    for (const char32_t c : ReferenceCodePoints(utf8)) {
        if (c >= 0xFF01 && c <= 0xFF5E)
            out += static_cast<char>(c - 0xFF01 + 0x21);
        else if (c == 0x3000)
            out += ' ';
        else
            out += ReferenceUtf8Of(c);
    }
    return out;
}

void ExpectSame(std::string_view text) {
    EXPECT_EQ(kelm::CodePoints(text), ReferenceCodePoints(text));
    EXPECT_EQ(kelm::FoldWidth(text), ReferenceFoldWidth(text));
    std::vector<char32_t> reused = {U'x', U'y'};  // whatever the vector held is gone
    kelm::CodePointsInto(text, reused);
    EXPECT_EQ(reused, ReferenceCodePoints(text));
}

// Each form a record's bytes take: plain ASCII, full-width moves, the ideographic space, notation,
// and the broken sequences that must each read as one U+FFFD a byte.
TEST(KelmText, FormsOfRecordTextReadAsBefore) {
    const char* const cases[] = {
        "",
        "h2e2 h9g7",
        "\xEF\xBC\xA3\xEF\xBC\x92\xEF\xBC\x9D\xEF\xBC\x95",    // Ｃ２＝５
        "\xE3\x80\x80h2e2\xE3\x80\x80",                        // ideographic spaces
        "\xE7\x82\xAE\xE4\xBA\x8C\xE5\xB9\xB3\xE4\xBA\x94",    // 炮二平五
        "\xEF\xBD\x9E\xEF\xBD\x9F",                            // the last full-width form, and past it
        "\x80h2",                                              // a continuation byte alone
        "h2\xE7\x82",                                          // a sequence cut at the end
        "\xC0\x80\xC1\xBF",                                    // overlong lead bytes
        "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF \xF5\x80\x80\x80",  // four bytes; past U+10FFFF
        "\xFF\xFE\x7F",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        ExpectSame(text);
    }
}

// Random mixtures of those pieces and of random bytes.
TEST(KelmText, RandomBytesReadAsBefore) {
    const std::string_view pieces[] = {"a",
                                       "9",
                                       " ",
                                       "\xE3\x80\x80",
                                       "\xEF\xBC\xA3",
                                       "\xEF\xBD\x9E",
                                       "\xE9\xA9\xAC",
                                       "\xF0\x9F\x98\x80",
                                       "\xC2\xA0",
                                       "\x80",
                                       "\xE7\x82",
                                       "\xFF"};
    std::mt19937 random(20241224);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 24);
        for (int k = 0; k < length; ++k) {
            if (random() % 4 == 0)
                text += static_cast<char>(random() % 256);
            else
                text += pieces[random() % std::size(pieces)];
        }
        SCOPED_TRACE(testing::PrintToString(text));
        ExpectSame(text);
        if (HasFailure())
            return;
    }
}

TEST(KelmText, EveryCodePointWritesAsBefore) {
    for (char32_t c = 0; c < 0x110000; c += c < 0x3000 ? 1 : 97) {
        std::string appended = "<";
        kelm::AppendUtf8(appended, c);
        ASSERT_EQ(kelm::Utf8Of(c), ReferenceUtf8Of(c)) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(appended, "<" + ReferenceUtf8Of(c)) << std::hex << static_cast<unsigned>(c);
    }
}

}  // namespace
