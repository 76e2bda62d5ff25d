// A host's view of the module: one include, one library. Builds a move step from received
// bytes, sends it back byte for byte and shows its notation.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <iconv.h>

#include "KELMLogic.h"

namespace {

// The notation is GBK; a terminal of today wants UTF-8. Empty when the conversion is unavailable.
std::string GbkToUtf8(const std::string& gbk) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string in = gbk;
    std::string out(gbk.size() * 3 + 1, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1))
        return {};
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

int main() {
    std::printf("KELMLogic %d.%d.%d\n", KELMLOGIC_VERSION_MAJOR, KELMLOGIC_VERSION_MINOR,
                KELMLOGIC_VERSION_PATCH);

    // Move of the red general (piece 0x07) from (0, 4) to (1, 4), as the host receives it.
    const unsigned char received[] = {0x02, 0x07, 0x00, 0x04, 0x01, 0x04};

    KELM::KELMStep step;
    if (!step.Create(received, sizeof received)) {
        std::fprintf(stderr, "Create refused the move step\n");
        return 1;
    }
    if (!step.IsAvailable()) {
        std::fprintf(stderr, "the move step is not available\n");
        return 1;
    }

    const int length = step.Package(nullptr, 0);
    if (length != static_cast<int>(sizeof received)) {
        std::fprintf(stderr, "Package measured %d bytes, expected %zu\n", length, sizeof received);
        return 1;
    }
    std::vector<unsigned char> sent(static_cast<std::size_t>(length));
    if (step.Package(sent.data(), static_cast<unsigned>(sent.size())) != length ||
        std::memcmp(sent.data(), received, sizeof received) != 0) {
        std::fprintf(stderr, "Package did not give back the received bytes\n");
        return 1;
    }
    std::printf("packaged:");
    for (unsigned char b : sent)
        std::printf(" %02X", b);
    std::printf("\n");

    const std::string text = step.ToString();
    if (text.empty()) {
        std::fprintf(stderr, "the move has no notation\n");
        return 1;
    }
    std::printf("notation (GBK):");
    for (char c : text)
        std::printf(" %02X", static_cast<unsigned char>(c));
    std::printf("\n");
    const std::string utf8 = GbkToUtf8(text);
    std::printf("notation (UTF-8): %s\n", utf8.empty() ? "(no GBK converter available)" : utf8.c_str());
    return 0;
}
