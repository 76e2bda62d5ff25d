#pragma once

#include <string>

#include "KELMExport.h"

// Host base of a piece item. Names are GBK byte strings.
class KELM_API Gc_Game_Item {
public:
    /* 0 */ virtual ~Gc_Game_Item();
    /* 1 */ virtual std::string GetItemName() const = 0;
    /* 2 */ virtual bool SetItemName(const char* name) = 0;
    /* 3 */ virtual int CompareTo(const Gc_Game_Item& other) const = 0;
};
