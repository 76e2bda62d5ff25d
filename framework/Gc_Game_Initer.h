#pragma once

#include <iosfwd>

#include "Gc_Game_Ruler.h"
#include "KELMExport.h"

// Host base of a start position provider.
class KELM_API Gc_Game_Initer {
public:
    unsigned char m_cReserved;  // copied with the object, read by nothing in the module

    Gc_Game_Initer();
    Gc_Game_Initer(const Gc_Game_Initer& other);
    Gc_Game_Initer& operator=(const Gc_Game_Initer& other);

    /* 0 */ virtual ~Gc_Game_Initer();
    /* 1 */ virtual bool CreateNew(const Gc_Game_Ruler& ruler, int) = 0;
    /* 2 */ virtual bool Load(std::istream& in) = 0;
    /* 3 */ virtual bool Save(std::ostream& out) const = 0;
};
