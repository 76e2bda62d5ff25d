#pragma once

// Record text in the encodings people publish it in, and the UTF-8 the readers work in.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelm {

enum class Encoding {
    Auto,  // judged from the bytes
    Utf8,
    Gbk,   // read as GB18030, its superset
    Big5,  // read as code page 950, the form Windows writes
    Utf16Le,
    Utf16Be,
};

// "utf-8", "gbk", "big5", "utf-16le", "utf-16be" (any case; "gb18030", "cp950", "utf8" too);
// false for anything else.
bool ParseEncodingName(std::string_view name, Encoding& out);
// "UTF-8", "GBK", "BIG5", "UTF-16LE", "UTF-16BE"; "auto" for Auto.
const char* EncodingName(Encoding encoding);

struct DecodedText {
    std::string text;   // UTF-8, without a byte order mark
    Encoding encoding;  // the encoding it was read in
    bool guessed;       // judged from the bytes rather than named
};

// The bytes of a record as UTF-8. With Auto: a byte order mark names UTF-8 or UTF-16; bytes that
// are valid UTF-8 are UTF-8; otherwise GBK or BIG5, whichever reads more of the words of move
// notation (GBK when they tie). Fails naming the line where the text does not read in the
// encodings tried, and refuses binary bytes as kelm does everywhere.
DecodedText DecodeText(std::string_view bytes, Encoding encoding, const std::string& path);

// Length of the UTF-8 sequence at text[i], 0 when none begins there.
std::size_t Utf8Length(std::string_view text, std::size_t i);
// GBK bytes, as the module writes its names and notation, in UTF-8; "?" where they do not convert.
std::string Utf8FromGbk(std::string_view gbk);
// The code point at utf8[i], i moved past it (valid UTF-8 assumed; a stray byte gives U+FFFD).
char32_t NextCodePoint(std::string_view utf8, std::size_t& i);
// The code points of UTF-8 text, as NextCodePoint reads them; Into reuses the caller's vector.
std::vector<char32_t> CodePoints(std::string_view utf8);
void CodePointsInto(std::string_view utf8, std::vector<char32_t>& points);
std::string Utf8Of(char32_t c);
void AppendUtf8(std::string& out, char32_t c);
// Full-width ASCII forms (Ｃ２＝５) and the ideographic space as their ASCII selves.
std::string FoldWidth(std::string_view utf8);

// Bytes in a legacy encoding ("GB18030" or "CP950") to UTF-8; false at the first byte that does
// not convert, its offset in failedAt. The one use of the C library's iconv, in Iconv.cpp (the
// WebAssembly build links it too, against Emscripten's): a build without iconv supplies its own
// definition of this function instead, and nothing else changes.
bool LegacyToUtf8(const char* encoding, std::string_view in, std::string& out, std::size_t& failedAt);

}  // namespace kelm
