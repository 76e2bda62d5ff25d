#pragma once

// The characters of a board diagram drawn as strokes, so that a picture shows them the same on
// every renderer, with no font.
#include <string>
#include <string_view>

namespace kelm {

// SVG path data of a character (UTF-8: a piece name or one of 楚河漢界) in a 100 x 100 box, to be
// stroked; empty for a character without strokes here.
std::string GlyphPath(std::string_view character);

}  // namespace kelm
