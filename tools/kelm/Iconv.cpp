// Legacy encodings through the C library's iconv: the only file of kelm that uses it.
#include <iconv.h>

#include "Encoding.h"

namespace kelm {

bool LegacyToUtf8(const char* encoding, std::string_view in, std::string& out, std::size_t& failedAt) {
    failedAt = 0;
    out.clear();
    iconv_t cd = iconv_open("UTF-8", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // Four bytes of UTF-8 at most for every byte in: the legacy forms use two or four per character.
    out.assign(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    char* dst = out.data();
    std::size_t srcLeft = in.size(), dstLeft = out.size();
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    failedAt = in.size() - srcLeft;
    out.resize(out.size() - dstLeft);
    return ok;
}

}  // namespace kelm
