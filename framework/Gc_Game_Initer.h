#pragma once

#include <iosfwd>

#include "Gc_Game_Ruler.h"
#include "KELMExport.h"

// Host base of a start position provider. The slots keep the host's order.
class KELM_API Gc_Game_Initer {
public:
    unsigned char m_cReserved;  // copied with the object, read by nothing in the module

    // m_cReserved 0; copies take it along.
    Gc_Game_Initer();
    Gc_Game_Initer(const Gc_Game_Initer& other);
    Gc_Game_Initer& operator=(const Gc_Game_Initer& other);

    // Releases nothing.
    /* 0 */ virtual ~Gc_Game_Initer();
    // Chooses a start position for a game under these rule settings; ignored is the host's.
    /* 1 */ virtual bool CreateNew(const Gc_Game_Ruler& ruler, int ignored) = 0;
    // Reads the provider from a stream.
    /* 2 */ virtual bool Load(std::istream& in) = 0;
    // Writes the provider to a stream.
    /* 3 */ virtual bool Save(std::ostream& out) const = 0;
};
