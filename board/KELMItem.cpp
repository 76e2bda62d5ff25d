/*
 * Pairs a piece code with its point and turns codes into GBK names and back through the shared
 * name table.
 */
#include "KELMItem.h"

#include <cstring>

#include "PieceNames.h"

namespace KELM {

namespace {
constexpr ItemPosition kNoPoint{-1, -1};
}

KELMItem::KELMItem() : m_Position(kNoPoint), m_nItem(0) {}
KELMItem::KELMItem(char code, ItemPosition pos) : m_Position(pos), m_nItem(code) {}
KELMItem::KELMItem(const KELMItem& other) = default;
KELMItem& KELMItem::operator=(const KELMItem& other) = default;
KELMItem::~KELMItem() = default;

bool KELMItem::SetItem(char code, ItemPosition pos) {
    m_nItem = code;
    m_Position = pos;
    return true;
}

std::string KELMItem::GetItemName() const {
    const char* name = detail::PieceName(m_nItem);
    // PieceName answers null for a code that is no piece, and a std::string must not be built from
    // null.
    return name ? std::string(name) : std::string();
}

bool KELMItem::SetItemName(const char* name) {
    m_nItem = 0;
    m_Position = kNoPoint;
    if (name == nullptr)
        return false;
    for (unsigned i = 1; i < 15; ++i) {
        if (std::strcmp(name, detail::kPieceNames[i]) == 0) {
            // Entries 1..7 are the red codes themselves; 8..14 are the black kinds moved up by 7,
            // so entry 9 becomes 0x80 | 2, the black cannon.
            m_nItem = static_cast<char>(i <= 7 ? i : (ITEM_BLACK | (i - 7)));
            return true;
        }
    }
    return false;
}

int KELMItem::CompareTo(const Gc_Game_Item&) const {
    return 0;
}

}  // namespace KELM
