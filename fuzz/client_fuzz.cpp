// A client restored from hostile status bytes, then fed hostile steps as either user.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KELMLogic.h"

using namespace KELM;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // First byte: length of the status record that follows; the rest: [user, length, bytes...].
    const std::size_t statusLength = std::min<std::size_t>(size - 1, static_cast<std::size_t>(data[0]) * 4);
    std::vector<unsigned char> status(data + 1, data + 1 + statusLength);
    KELMClient client;
    client.RestoreGame(status.data(), static_cast<unsigned int>(status.size()), 0);

    std::size_t at = 1 + statusLength;
    while (at + 2 <= size) {
        const int user = static_cast<signed char>(data[at]) % 3;
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const unsigned char* bytes = data + at + 2;
        KELMStep step;
        if (step.Create(bytes, static_cast<unsigned int>(length)))
            (void)client.CheckStep(user, step);
        client.Step(user, bytes, static_cast<unsigned int>(length));
        for (int u = 0; u < 2; ++u)
            (void)client.m_Game.GetJiangStatus(u, client.m_Game.m_nCurMap);
        at += 2 + length;
    }
    KELMClient copy(client);
    copy.EndGame();
    return 0;
}
