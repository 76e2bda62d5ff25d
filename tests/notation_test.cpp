// Moves rendered as Chinese notation, in the GBK bytes the host displays.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KELMLogic.h"

using KELM::KELMItem;
using KELM::KELMStep;

namespace {

using Bytes = std::vector<unsigned char>;

KELMStep MoveStep(unsigned char code, int fromRow, int fromCol, int toRow, int toCol) {
    const unsigned char bytes[6] = {0x02,
                                    code,
                                    static_cast<unsigned char>(fromRow),
                                    static_cast<unsigned char>(fromCol),
                                    static_cast<unsigned char>(toRow),
                                    static_cast<unsigned char>(toCol)};
    KELMStep step;
    EXPECT_TRUE(step.Create(bytes, 6));
    return step;
}

struct NotationCase {
    unsigned char code;
    int fromRow, fromCol, toRow, toCol;
    const char* text;  // GBK
};

const NotationCase kExamples[] = {
    // 红：炮二平五, the central cannon opening
    {0x02, 2, 7, 2, 4, "\xBA\xEC\xA3\xBA\xC5\xDA\xB6\xFE\xC6\xBD\xCE\xE5"},
    // 红：炮八平五
    {0x02, 2, 1, 2, 4, "\xBA\xEC\xA3\xBA\xC5\xDA\xB0\xCB\xC6\xBD\xCE\xE5"},
    // 黑：砲２平５
    {0x82, 7, 1, 7, 4, "\xBA\xDA\xA3\xBA\xB3\x68\xA3\xB2\xC6\xBD\xA3\xB5"},
    // 红：兵五进一
    {0x01, 3, 4, 4, 4, "\xBA\xEC\xA3\xBA\xB1\xF8\xCE\xE5\xBD\xF8\xD2\xBB"},
    // 黑：卒５进１
    {0x81, 6, 4, 5, 4, "\xBA\xDA\xA3\xBA\xD7\xE4\xA3\xB5\xBD\xF8\xA3\xB1"},
    // 红：傌二进三
    {0x03, 0, 7, 2, 6, "\xBA\xEC\xA3\xBA\x82\xD8\xB6\xFE\xBD\xF8\xC8\xFD"},
    // 红：傌七退八
    {0x03, 2, 2, 0, 1, "\xBA\xEC\xA3\xBA\x82\xD8\xC6\xDF\xCD\xCB\xB0\xCB"},
    // 红：相三进五
    {0x05, 0, 6, 2, 4, "\xBA\xEC\xA3\xBA\xCF\xE0\xC8\xFD\xBD\xF8\xCE\xE5"},
    // 红：仕五退六
    {0x06, 1, 4, 0, 3, "\xBA\xEC\xA3\xBA\xCA\xCB\xCE\xE5\xCD\xCB\xC1\xF9"},
    // 红：俥九退九: the same points read as a retreat for red ...
    {0x04, 9, 0, 0, 0, "\xBA\xEC\xA3\xBA\x82\x65\xBE\xC5\xCD\xCB\xBE\xC5"},
    // 黑：車１进９ ... and as an advance for black, from the other side's file numbers
    {0x84, 9, 0, 0, 0, "\xBA\xDA\xA3\xBA\xDC\x87\xA3\xB1\xBD\xF8\xA3\xB9"},
    // 红：帥五平四
    {0x07, 0, 4, 0, 5, "\xBA\xEC\xA3\xBA\x8E\x9B\xCE\xE5\xC6\xBD\xCB\xC4"},
    // 黑：將５进９, the long move written as an advance by the whole distance
    {0x87, 9, 4, 0, 4, "\xBA\xDA\xA3\xBA\x8C\xA2\xA3\xB5\xBD\xF8\xA3\xB9"},
};

}  // namespace

// Each worked example byte for byte: a wrong own view, file count, numeral set or direction
// shows as one wrong character.
TEST(Notation, WorkedExamplesByteForByte) {
    for (const NotationCase& c : kExamples) {
        const KELMStep step = MoveStep(c.code, c.fromRow, c.fromCol, c.toRow, c.toCol);
        const Gc_Game_Step& base = step;
        EXPECT_EQ(base.ToString(), std::string(c.text))
            << "piece 0x" << std::hex << int{c.code} << std::dec << " (" << c.fromRow << "," << c.fromCol
            << ") -> (" << c.toRow << "," << c.toCol << ")";
    }
}

// Only a move that passes the geometry has a text; anything else must be empty, not garbage.
TEST(Notation, EmptyForStepsThatAreNoPossibleMove) {
    std::vector<Bytes> steps = {
        {0x00, 0x01, 0x58, 0x02, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00},  // settings
        {0x03, 0x02, 0x00},                                            // draw offer
        {0x09},                                                        // unknown kind
        {0x02, 0x02, 0x02, 0x07, 0x02, 0x07},                          // cannon standing still
        {0x02, 0x01, 0x03, 0x01, 0x04, 0x01},  // red pawn on an odd file before the river
        {0x02, 0x08, 0x00, 0x00, 0x09, 0x00},  // kind 8
        {0x02, 0x04, 0x00, 0x00, 0x0A, 0x00},  // chariot to row 10
    };
    Bytes start(KELM::StepSize(KELM::STEP_START), 0);
    start[0] = KELM::STEP_START;
    steps.push_back(start);
    for (const Bytes& bytes : steps) {
        KELMStep step;
        ASSERT_TRUE(step.Create(bytes.data(), static_cast<unsigned>(bytes.size())));
        EXPECT_EQ(step.ToString(), "") << "kind " << int{bytes[0]};
    }
    EXPECT_EQ(KELMStep().ToString(), "");
}

namespace {

// The numeral of value 1..9 in a side's set: Chinese numerals for red, full-width digits for black.
std::string Numeral(bool black, int value) {
    static const char* const red[] = {"\xD2\xBB", "\xB6\xFE", "\xC8\xFD", "\xCB\xC4", "\xCE\xE5",
                                      "\xC1\xF9", "\xC6\xDF", "\xB0\xCB", "\xBE\xC5"};
    if (black)
        return std::string{'\xA3', static_cast<char>(0xB0 + value)};
    return red[value - 1];
}

}  // namespace

// Over every possible move of every piece: six two-byte characters, the side's prefix, the
// piece's own name and the from file in the side's numerals. A numeral outside 1..9, a name
// from the other side's half of the table, or a sideways word for a diagonal piece shows here.
TEST(Notation, EveryPossibleMoveHasTheSixCharacterShape) {
    const std::string forward = "\xBD\xF8", backward = "\xCD\xCB", sideways = "\xC6\xBD";
    int moves = 0;
    for (unsigned char colour : {0x00, 0x80}) {
        const bool black = colour != 0;
        std::vector<std::string> numerals;
        for (int v = 1; v <= 9; ++v)
            numerals.push_back(Numeral(black, v));
        for (unsigned char kind = 1; kind <= 7; ++kind) {
            const auto code = static_cast<unsigned char>(kind | colour);
            const std::string name = KELMItem(static_cast<char>(code), {0, 0}).GetItemName();
            for (int from = 0; from < 90; ++from) {
                for (int to = 0; to < 90; ++to) {
                    const KELMStep step = MoveStep(code, from / 9, from % 9, to / 9, to % 9);
                    if (!step.IsAvailable())
                        continue;
                    ++moves;
                    const std::string text = step.ToString();
                    SCOPED_TRACE(testing::Message() << "piece 0x" << std::hex << int{code} << std::dec
                                                    << " from " << from << " to " << to);
                    ASSERT_EQ(text.size(), 12u);
                    EXPECT_EQ(text.substr(0, 4), black ? "\xBA\xDA\xA3\xBA" : "\xBA\xEC\xA3\xBA");
                    EXPECT_EQ(text.substr(4, 2), name);
                    const int file = black ? from % 9 + 1 : 9 - from % 9;
                    EXPECT_EQ(text.substr(6, 2), Numeral(black, file));
                    const std::string direction = text.substr(8, 2);
                    const bool diagonalPiece = kind == 3 || kind == 5 || kind == 6;
                    EXPECT_TRUE(direction == forward || direction == backward ||
                                (direction == sideways && !diagonalPiece));
                    EXPECT_NE(std::find(numerals.begin(), numerals.end(), text.substr(10, 2)),
                              numerals.end());
                }
            }
        }
    }
    EXPECT_EQ(moves, 2 * (126 + 1530 + 508 + 1530 + 16 + 8 + 105));
}
