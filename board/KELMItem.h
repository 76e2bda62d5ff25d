#pragma once

#include <string>

#include "../framework/Gc_Game_Item.h"
#include "../framework/KELMExport.h"
#include "Pieces.h"

namespace KELM {

// One piece on one point, and the conversion between piece codes and their GBK names. A plain
// value: it owns nothing, and any number of threads may name pieces at once.
class KELM_API KELMItem : public Gc_Game_Item {
public:
    ItemPosition m_Position;  // where the piece stands; -1/-1 on no point
    char m_nItem;             // piece code

    // No piece (code 0) on no point.
    KELMItem();
    // The code and the point as given, unchecked.
    KELMItem(char code, ItemPosition pos);
    KELMItem(const KELMItem& other);
    KELMItem& operator=(const KELMItem& other);
    /* 0 */ ~KELMItem() override;

    // Stores the code and the point as given, unchecked; always true.
    bool SetItem(char code, ItemPosition pos);

    // The two GBK bytes of the piece's name, red and black named apart; empty for a code that is
    // none of the fourteen pieces.
    /* 1 */ std::string GetItemName() const override;
    // Clears the item to no piece on no point, then takes the code whose name equals name byte for
    // byte; false, the item left clear, for null or any other text.
    /* 2 */ bool SetItemName(const char* name) override;
    // Items carry no order: 0 for every other item.
    /* 3 */ int CompareTo(const Gc_Game_Item& other) const override;
};

}  // namespace KELM
