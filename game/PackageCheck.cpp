#include "PackageCheck.h"

#include <cstdint>
#include <cstring>

#include "../board/ByteOrder.h"
#include "../board/StepFormats.h"

namespace KELM::detail {

bool IsSoundStartPackage(const unsigned char* package, std::size_t length) {
    if (package == nullptr || length < START_PACKAGE_SIZE)
        return false;
    const std::int32_t count = ReadLe32(package + offsetof(KELMStartPackage, nStepCount));
    if (count < 0 || (length - START_PACKAGE_SIZE) / MOVE_RECORD_SIZE < static_cast<std::size_t>(count))
        return false;

    const auto requester = static_cast<signed char>(package[offsetof(KELMStartPackage, nRequester)]);
    const unsigned char request = package[offsetof(KELMStartPackage, nRequest)];
    if (requester < -1 || requester > 1)
        return false;
    if (requester != -1 && request != REQ_REGRET && request != REQ_DRAW)
        return false;

    const unsigned char* moves = package + START_PACKAGE_SIZE;
    for (std::int32_t i = 0; i < count; ++i) {
        KELMStepPackage move;
        std::memcpy(&move, moves + MOVE_RECORD_SIZE * static_cast<std::size_t>(i), sizeof move);
        if (!IsOnBoard(move.from) || !IsOnBoard(move.to))
            return false;
    }
    return true;
}

}  // namespace KELM::detail
