// Received bytes into a step: measured, copied, packaged, judged and written as notation.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KELMLogic.h"

using namespace KELM;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto len = static_cast<unsigned int>(size);
    KELMStep step;
    const bool created = step.Create(size ? data : nullptr, len);
    const int length = step.GetStepLength(size ? data : nullptr, len);
    if (created != (length >= 0))
        std::abort();

    KELMStep copy(step);
    KELMStep assigned(STEP_MOVE, 0);
    assigned = step;
    std::vector<unsigned char> out(size + 1);
    const int written = copy.Package(out.data(), static_cast<unsigned int>(out.size()));
    if (created &&
        (written != length || std::memcmp(out.data(), data, static_cast<std::size_t>(length)) != 0))
        std::abort();
    (void)step.ToString();
    (void)step.IsAvailable();

    // The same bytes as a start step whose count field is raised past its room.
    if (created && step.m_pBuffer[0] == STEP_START) {
        step.m_pPackage[offsetof(KELMStartPackage, nStepCount)] = 0x7F;
        if (step.Package(nullptr, 0) != -1)
            std::abort();
        KELMStep corrupt(step);
        if (corrupt.m_pBuffer != nullptr)
            std::abort();
    }

    KELMRuler ruler;
    ruler.Create(data, len, 0);
    unsigned char package[RULER_PACKAGE_SIZE];
    ruler.Package(package, sizeof package);
    KELMItem item;
    std::vector<char> name(data, data + size);
    name.push_back(0);
    item.SetItemName(name.data());
    (void)item.GetItemName();
    return 0;
}
