/*
 * Keeps two 32-bit settings and moves them to and from an 8-byte little-endian package. Create
 * tests the pointer and length before it touches a field, so a refused package leaves the previous
 * settings whole.
 */
#include "KELMRuler.h"

#include "../board/ByteOrder.h"
#include "Terms.h"

namespace KELM {

KELMRuler::KELMRuler() : m_nReserved(0), m_nMode(RULER_DEFAULT_MODE) {}
KELMRuler::KELMRuler(const KELMRuler& other) = default;
KELMRuler& KELMRuler::operator=(const KELMRuler& other) = default;
KELMRuler::~KELMRuler() = default;

bool KELMRuler::Create(const unsigned char* data, unsigned int length, int) {
    if (data == nullptr || length < RULER_PACKAGE_SIZE)
        return false;
    m_nReserved = ReadLe32(data);
    m_nMode = ReadLe32(data + 4);
    return true;
}

void KELMRuler::Reset() {
    m_nReserved = 0;
    m_nMode = RULER_DEFAULT_MODE;
}

int KELMRuler::Package(unsigned char* buffer, unsigned int size) const {
    // Both conditions are needed for the size query: a null buffer with size 8 falls through to
    // the next test and gives -1.
    if (buffer == nullptr && size == 0)
        return static_cast<int>(RULER_PACKAGE_SIZE);
    if (buffer == nullptr || size < RULER_PACKAGE_SIZE)
        return -1;
    WriteLe32(buffer, m_nReserved);
    WriteLe32(buffer + 4, m_nMode);
    return 0;
}

}  // namespace KELM
