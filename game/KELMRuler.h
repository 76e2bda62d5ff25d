#pragma once

#include <cstdint>

#include "../framework/Gc_Game_Ruler.h"
#include "../framework/KELMExport.h"

namespace KELM {

// Rule settings: the user list and two values carried in an 8-byte package
// (offset 0: m_nReserved, offset 4: m_nMode, both little-endian int32). Values are stored as
// given, unchecked; a game takes the mode's low 8 bits when it begins.
class KELM_API KELMRuler : public Gc_Game_Ruler {
public:
    std::int32_t m_nReserved;  // carried through, read by nothing else
    std::int32_t m_nMode;      // start-position mode a game takes when it begins (low 8 bits)

    // No users, m_nReserved 0, m_nMode RULER_DEFAULT_MODE.
    KELMRuler();
    // The user list and both values.
    KELMRuler(const KELMRuler& other);
    KELMRuler& operator=(const KELMRuler& other);
    /* 0 */ ~KELMRuler() override;

    // Reads both values from the first 8 of length bytes at data; false, nothing changed, for null
    // data or fewer bytes. ignored is the host's.
    /* 2 */ bool Create(const unsigned char* data, unsigned int length, int ignored) override;
    // Both values back to their defaults; the user list stays.
    /* 3 */ void Reset() override;
    // With buffer null and size 0, RULER_PACKAGE_SIZE; else writes the 8 bytes into buffer (size
    // bytes of room, those after the eighth untouched) and answers 0, or -1, writing nothing, when
    // buffer is null or size is below 8.
    /* 4 */ int Package(unsigned char* buffer, unsigned int size) const override;
};

constexpr unsigned RULER_PACKAGE_SIZE = 8;

}  // namespace KELM
