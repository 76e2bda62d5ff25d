#pragma once

#include <string>

#include "../framework/Gc_Game_Item.h"
#include "../framework/KELMExport.h"
#include "Pieces.h"

namespace KELM {

// One piece on one point, and the conversion between piece codes and their GBK names.
class KELM_API KELMItem : public Gc_Game_Item {
public:
    ItemPosition m_Position;  // where the piece stands; -1/-1 on no point
    char m_nItem;             // piece code

    KELMItem();
    KELMItem(char code, ItemPosition pos);
    KELMItem(const KELMItem& other);
    KELMItem& operator=(const KELMItem& other);
    ~KELMItem() override;

    bool SetItem(char code, ItemPosition pos);

    std::string GetItemName() const override;
    bool SetItemName(const char* name) override;
    int CompareTo(const Gc_Game_Item& other) const override;
};

}  // namespace KELM
