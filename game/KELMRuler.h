#pragma once

#include <cstdint>

#include "../framework/Gc_Game_Ruler.h"
#include "../framework/KELMExport.h"

namespace KELM {

// Rule settings: the user list and two values carried in an 8-byte package
// (offset 0: m_nReserved, offset 4: m_nMode, both little-endian int32).
class KELM_API KELMRuler : public Gc_Game_Ruler {
public:
    std::int32_t m_nReserved;  // carried through, read by nothing else
    std::int32_t m_nMode;      // start-position mode a game takes when it begins (low 8 bits)

    KELMRuler();
    KELMRuler(const KELMRuler& other);
    KELMRuler& operator=(const KELMRuler& other);
    ~KELMRuler() override;

    bool Create(const unsigned char* data, unsigned int length, int) override;
    void Reset() override;
    int Package(unsigned char* buffer, unsigned int size) const override;
};

constexpr unsigned RULER_PACKAGE_SIZE = 8;

}  // namespace KELM
