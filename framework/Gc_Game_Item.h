#pragma once

#include <string>

#include "KELMExport.h"

// Host base of a piece item. Names are GBK byte strings. The slots keep the host's order.
class KELM_API Gc_Game_Item {
public:
    // Releases nothing: an item owns nothing.
    /* 0 */ virtual ~Gc_Game_Item();
    // The name of the item's piece, empty when it is none.
    /* 1 */ virtual std::string GetItemName() const = 0;
    // Makes the item the piece of that name (a NUL-terminated string); false when none has it.
    /* 2 */ virtual bool SetItemName(const char* name) = 0;
    // The order of two items: negative, 0 or positive.
    /* 3 */ virtual int CompareTo(const Gc_Game_Item& other) const = 0;
};
