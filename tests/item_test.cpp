// Piece items and the GBK names of the fourteen pieces.
#include <gtest/gtest.h>

#include <string>

#include "KELMLogic.h"

using KELM::ItemPosition;
using KELM::KELMItem;

namespace {

constexpr ItemPosition kNoPoint{-1, -1};

struct NameCase {
    unsigned char code;
    const char* name;  // GBK bytes
};

// The host shows these bytes as they are; one wrong byte is a wrong glyph on every client.
const NameCase kNames[] = {
    {0x01, "\xB1\xF8"},  // 兵
    {0x02, "\xC5\xDA"},  // 炮
    {0x03, "\x82\xD8"},  // 傌
    {0x04, "\x82\x65"},  // 俥
    {0x05, "\xCF\xE0"},  // 相
    {0x06, "\xCA\xCB"},  // 仕
    {0x07, "\x8E\x9B"},  // 帥
    {0x81, "\xD7\xE4"},  // 卒
    {0x82, "\xB3\x68"},  // 砲
    {0x83, "\xF1\x52"},  // 馬
    {0x84, "\xDC\x87"},  // 車
    {0x85, "\xCF\xF3"},  // 象
    {0x86, "\xCA\xBF"},  // 士
    {0x87, "\x8C\xA2"},  // 將
};

char Code(unsigned char code) {
    return static_cast<char>(code);
}

}  // namespace

// Each code has its own name, and each name leads back to that code alone: a swapped colour
// or an off-by-one in the table's black half breaks one of the two directions.
TEST(ItemName, EveryCodeHasItsExactGbkNameAndRoundTrips) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int{c.code});
        const KELMItem item(Code(c.code), ItemPosition{3, 4});
        EXPECT_EQ(item.GetItemName(), std::string(c.name));
        EXPECT_EQ(item.GetItemName().size(), 2u);

        KELMItem named(Code(0x04), ItemPosition{5, 6});
        ASSERT_TRUE(named.SetItemName(item.GetItemName().c_str()));
        EXPECT_EQ(static_cast<unsigned char>(named.m_nItem), c.code);
        EXPECT_EQ(named.m_Position, kNoPoint);
    }
}

// Codes outside the fourteen, including the black bit alone, have no name and are left as they are.
TEST(ItemName, CodesOutsideTheFourteenHaveNoName) {
    for (unsigned char code : {0x00, 0x80, 0x08, 0x88, 0x7F, 0xFF, 0x41}) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int{code});
        const KELMItem item(Code(code), ItemPosition{2, 2});
        EXPECT_EQ(item.GetItemName(), "");
        EXPECT_EQ(static_cast<unsigned char>(item.m_nItem), code);
        EXPECT_EQ(item.m_Position, (ItemPosition{2, 2}));
    }
}

// A refused name must still clear the item; a prefix or a loose compare would accept near-names.
TEST(ItemName, TextThatIsNoNameIsRefusedAndClearsTheItem) {
    const char* const refused[] = {
        nullptr,
        "",
        "\xB1\xF8 ",         // 兵 and a space
        "\xB1",              // half of 兵
        "\xE5\x85\xB5",      // 兵 in UTF-8
        "\xE5\x8D\x92",      // 卒 in UTF-8
        "\xB1\xF8\xD7\xE4",  // two names in a row
        "\xC5\xDA\xB3\x68",  // 炮 then 砲
    };
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        KELMItem item(Code(0x84), ItemPosition{9, 0});
        EXPECT_FALSE(item.SetItemName(refused[i]));
        EXPECT_EQ(item.m_nItem, 0);
        EXPECT_EQ(item.m_Position, kNoPoint);
    }
}

// Items are plain values: constructors and SetItem store without validation, copies are independent.
TEST(Item, ValuesAreStoredAsGivenAndCopiedIndependently) {
    const KELMItem none;
    EXPECT_EQ(none.m_Position, kNoPoint);
    EXPECT_EQ(none.m_nItem, 0);
    EXPECT_EQ(none.GetItemName(), "");

    KELMItem odd(Code(0xC9), ItemPosition{12, -7});
    EXPECT_EQ(static_cast<unsigned char>(odd.m_nItem), 0xC9);
    EXPECT_EQ(odd.m_Position, (ItemPosition{12, -7}));

    KELMItem item;
    EXPECT_TRUE(item.SetItem(Code(0x85), ItemPosition{9, 2}));
    EXPECT_TRUE(item.SetItem(Code(0x99), ItemPosition{-3, 40}));
    EXPECT_EQ(static_cast<unsigned char>(item.m_nItem), 0x99);
    EXPECT_EQ(item.m_Position, (ItemPosition{-3, 40}));

    item.SetItem(Code(0x83), ItemPosition{9, 1});
    KELMItem copy(item);
    KELMItem assigned;
    EXPECT_EQ(&(assigned = item), &assigned);
    item.SetItem(Code(0x01), ItemPosition{3, 0});
    for (const KELMItem* c : {&copy, &assigned}) {
        EXPECT_EQ(static_cast<unsigned char>(c->m_nItem), 0x83);
        EXPECT_EQ(c->m_Position, (ItemPosition{9, 1}));
        EXPECT_EQ(c->GetItemName(), "\xF1\x52");  // 馬
    }
}

// Items carry no order; the host's slots dispatch to the item's own operations.
TEST(Item, CompareToIsZeroAndTheHostSlotsDispatch) {
    KELMItem red(Code(0x07), ItemPosition{0, 4});
    const KELMItem black(Code(0x87), ItemPosition{9, 4});
    Gc_Game_Item& base = red;
    EXPECT_EQ(base.CompareTo(base), 0);
    EXPECT_EQ(base.CompareTo(black), 0);
    EXPECT_EQ(black.CompareTo(red), 0);
    EXPECT_EQ(base.GetItemName(), "\x8E\x9B");  // 帥
    EXPECT_TRUE(base.SetItemName("\x8C\xA2"));  // 將
    EXPECT_EQ(static_cast<unsigned char>(red.m_nItem), 0x87);
}
