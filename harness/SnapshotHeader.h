#pragma once

// A table snapshot's header as the README gives the format, written out here independently of the
// library's own writer: the snapshot tests build the bytes they expect with it, and the snapshot
// fuzzer seals bodies with it so that it reaches the judgement of the fields past the checksum.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "KELMLogic.h"

namespace harness {

// CRC-32C (Castagnoli, reflected), one bit at a time: the plain form, the yardstick of the
// library's table and instruction routes.
inline std::uint32_t Crc32c(const unsigned char* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0x82F63B78u & (0u - (c & 1u)));
    }
    return ~c;
}

// The 16-byte header (magic "KELT", version, whole length, CRC-32C of the body), then the body.
inline std::vector<unsigned char> SealSnapshot(const unsigned char* body, std::size_t n,
                                               std::uint32_t version) {
    std::vector<unsigned char> out(16 + n);
    std::memcpy(out.data(), "KELT", 4);
    KELM::WriteLe32(&out[4], static_cast<std::int32_t>(version));
    KELM::WriteLe32(&out[8], static_cast<std::int32_t>(out.size()));
    KELM::WriteLe32(&out[12], static_cast<std::int32_t>(Crc32c(body, n)));
    if (n > 0)
        std::memcpy(&out[16], body, n);
    return out;
}

}  // namespace harness
