// Stroke outlines of the fourteen piece names and the river's four characters. Each component is
// drawn in a 100 x 100 box as strokes ("x,y x,y ...", strokes separated by ';'); a character is one
// or two components, each fitted into a part of the character's box (the person radical on the
// left of 仕, 俥 and 傌, for instance).
#include "Glyphs.h"

#include <cstdio>

namespace kelm {

namespace {

// Two strokes: the pen goes from 70,4 to 10,46, lifts at the ';', then draws the upright from
// 44,30 down to 44,98. As in SVG, y grows downwards.
constexpr const char* PERSON = "70,4 10,46; 44,30 44,98";
constexpr const char* WATER = "30,10 60,24; 18,40 46,52; 14,94 54,64";
constexpr const char* SCHOLAR = "8,34 92,34; 50,8 50,86; 22,86 78,86";
// The compiler joins adjacent literals with nothing between them, so a literal that is continued
// must end in "; ". Without it 94,76 and 50,0 would merge into 94,7650 and the scan in
// AppendComponent would stop soon after.
constexpr const char* CART =
    "10,8 90,8; 20,22 20,58; 20,22 80,22 80,58; 20,40 80,40; 20,58 80,58; 6,76 94,76; "
    "50,0 50,100";
constexpr const char* HORSE = "22,4 22,62; 22,6 80,6; 50,6 50,62; 22,24 76,24; 22,43 76,43; "
                              "22,62 90,62 86,94 74,88; 30,74 22,88; 44,74 40,88; 56,74 58,88; 68,72 74,84";
constexpr const char* WRAP =
    "40,6 8,44; 22,24 88,24 86,86 76,80; 26,40 62,40 62,60 26,60; 26,40 26,84 96,84 96,72";
constexpr const char* FIRE = "20,30 30,48; 86,26 70,46; 52,6 50,54 10,94; 52,56 92,94";
constexpr const char* STONE = "6,12 94,12; 50,12 6,56; 28,48 28,94; 28,48 86,48 86,94; 28,90 86,90";
constexpr const char* TREE = "6,30 94,30; 50,4 50,98; 48,32 8,76; 52,38 90,62";
constexpr const char* EYE = "10,4 10,96; 10,4 90,4 90,96; 10,34 90,34; 10,64 90,64; 10,94 90,94";
constexpr const char* ELEPHANT =
    "44,2 26,16; 36,10 66,10 56,20; 20,22 20,42; 20,22 80,22 80,42; 20,42 80,42; "
    "50,22 50,42; 46,44 16,66; 36,56 78,52 58,70; 58,62 64,80 60,98 48,92; "
    "54,70 16,88; 56,80 22,100; 64,64 94,94; 72,58 88,48";
constexpr const char* SOLDIER = "66,6 30,16; 30,16 30,62; 30,38 76,38; 62,38 62,62; 6,62 94,62; 38,72 14,94; "
                                "62,72 88,94";
constexpr const char* PRIVATE =
    "48,2 52,14; 14,18 86,18; 36,24 16,46; 28,34 40,46; 66,24 50,46; 60,34 74,46; "
    "6,62 94,62; 50,50 50,100";
constexpr const char* MARSHAL = "28,4 16,14; 16,12 16,90; 16,20 38,20 38,46 16,46; 16,54 40,54 40,84 16,84; "
                                "50,30 50,84; 50,30 92,30 92,78 84,72; 71,4 71,100";
constexpr const char* GENERAL =
    "8,16 10,44; 2,66 20,54; 24,2 24,100; 56,2 38,22; 50,12 84,12 56,46; 54,24 68,32; "
    "32,60 98,60; 80,46 80,94 68,86; 50,72 60,84";
constexpr const char* CAN = "4,12 96,12; 16,32 16,62; 16,32 64,32 64,62; 16,62 64,62; 84,12 84,94 68,86";
constexpr const char* HAN =
    "6,14 96,14; 28,2 28,28; 74,2 74,28; 28,28 74,28; 14,36 14,54; 14,36 88,36 88,54; "
    "14,54 88,54; 8,66 94,66; 4,80 96,80; 50,54 50,80 18,100; 52,80 94,100";
constexpr const char* CHU =
    "6,16 44,16; 26,2 26,46; 26,18 6,40; 28,24 44,36; 54,16 94,16; 74,2 74,46; "
    "74,18 52,42; 76,20 96,40; 24,54 76,54; 50,54 50,90; 50,72 74,72; 30,64 30,86 8,98; "
    "50,90 96,98";
constexpr const char* BOUNDARY = "20,2 20,46; 20,2 80,2 80,46; 20,24 80,24; 50,2 50,46; 20,46 80,46; "
                                 "50,52 10,78; 50,52 90,78; 36,70 30,100; 66,70 66,100";

// A component and the part of the character's box it fills.
struct Component {
    // Points at a string literal, so nothing is owned; null marks an unused component.
    const char* strokes;
    // Left, top, right and bottom edge within the character's 100 x 100 box. Width and height
    // scale separately, so a narrow part squeezes its strokes sideways.
    int x0, y0, x1, y1;
};

struct Glyph {
    // Compared byte for byte with the caller's text, so the literals in the table must be compiled
    // as UTF-8.
    std::string_view character;
    Component components[2];  // a second component with no strokes is unused
};

// One component can serve several characters in different parts of the box: SCHOLAR spans x 38 to
// 100 beside PERSON in 仕, but 10 to 90 when it stands alone in 士. Rows that name one component
// leave the second zeroed, with null strokes.
const Glyph GLYPHS[] = {
    {"仕", {{PERSON, 0, 0, 32, 100}, {SCHOLAR, 38, 4, 100, 96}}},
    {"士", {{SCHOLAR, 10, 4, 90, 96}}},
    {"俥", {{PERSON, 0, 0, 32, 100}, {CART, 36, 0, 100, 100}}},
    {"車", {{CART, 10, 0, 90, 100}}},
    {"傌", {{PERSON, 0, 0, 32, 100}, {HORSE, 36, 0, 100, 100}}},
    {"馬", {{HORSE, 8, 0, 92, 100}}},
    {"炮", {{FIRE, 0, 8, 40, 96}, {WRAP, 42, 0, 100, 100}}},
    {"砲", {{STONE, 0, 8, 40, 96}, {WRAP, 42, 0, 100, 100}}},
    {"相", {{TREE, 0, 0, 44, 100}, {EYE, 52, 4, 96, 96}}},
    {"象", {{ELEPHANT, 4, 0, 96, 100}}},
    {"兵", {{SOLDIER, 4, 0, 96, 100}}},
    {"卒", {{PRIVATE, 4, 0, 96, 100}}},
    {"帥", {{MARSHAL, 2, 0, 98, 100}}},
    {"將", {{GENERAL, 2, 0, 98, 100}}},
    {"楚", {{CHU, 2, 0, 98, 100}}},
    {"河", {{WATER, 0, 0, 28, 100}, {CAN, 32, 0, 100, 100}}},
    {"漢", {{WATER, 0, 0, 28, 100}, {HAN, 32, 0, 100, 100}}},
    {"界", {{BOUNDARY, 4, 0, 96, 100}}},
};

// The strokes of one component as path data, scaled into its part of the box.
void AppendComponent(std::string& path, const Component& component) {
    const char* at = component.strokes;
    // True at the start of a stroke, where the pen must move (M) without drawing; later points of
    // the stroke draw a line (L).
    bool first = true;
    while (*at != '\0') {
        int x = 0, y = 0, used = 0;
        // %n stores how many characters were read but does not count as a conversion, so a full
        // point gives 2. Text that is no point ends the component and keeps what was drawn before
        // it.
        if (std::sscanf(at, " %d,%d%n", &x, &y, &used) != 2)
            break;
        at += used;
        char number[32];
        // PERSON's first point 70,4 in the part 0,0 to 32,100 gives 0 + 70 * 32 / 100.0 = 22.4 and
        // 4.0, hence "M22.4 4.0"; the next, 10,46, gives "L3.2 46.0". Dividing by 100.0 keeps the
        // fraction that integer division would drop. The command letters also separate the points,
        // so no blank is needed between them.
        std::snprintf(number, sizeof number, "%s%.1f %.1f", first ? "M" : "L",
                      component.x0 + x * (component.x1 - component.x0) / 100.0,
                      component.y0 + y * (component.y1 - component.y0) / 100.0);
        path += number;
        first = false;
        // Blanks are skipped first so that a ';' is seen even with a space before it. Without a
        // ';' the next point continues the same stroke.
        while (*at == ' ')
            ++at;
        if (*at == ';') {
            ++at;
            first = true;
        }
    }
}

}  // namespace

std::string GlyphPath(std::string_view character) {
    for (const Glyph& glyph : GLYPHS) {
        if (glyph.character != character)
            continue;
        std::string path;
        // Both components go into one path. AppendComponent begins each with an M, so no line
        // joins the two parts, and the null test keeps it from reading through an unused one.
        for (const Component& component : glyph.components)
            if (component.strokes != nullptr)
                AppendComponent(path, component);
        return path;
    }
    return {};
}

}  // namespace kelm
