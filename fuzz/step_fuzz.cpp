// Received bytes into a step: measured, copied, packaged, judged and written as notation.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KELMLogic.h"

using namespace KELM;

namespace {

// The bytes as text, cut at the first NUL.
std::string TextOf(const std::uint8_t* data, std::size_t size) {
    return size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), size).c_str();
}

}  // namespace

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

    // An empty step measures, packages and judges as no step, and assigned leaves a step alone; a
    // step assigned to itself, or asked to parse text, stays the step it was.
    KELMStep empty;
    if (empty.Create(nullptr, len) || empty.GetStepLength(nullptr, len + 1) != -1 ||
        empty.Package(out.data(), static_cast<unsigned int>(out.size())) != -1 || empty.IsAvailable() ||
        empty.IsSpecialStep())
        std::abort();
    KELMStep kept(step);
    kept = empty;
    kept = *&kept;
    kept.ParseStep(TextOf(data, size));
    std::vector<unsigned char> again(size + 1);
    if (created && (kept.Package(again.data(), static_cast<unsigned int>(again.size())) != length ||
                    std::memcmp(again.data(), data, static_cast<std::size_t>(length)) != 0))
        std::abort();

    // A zero-filled step of the first byte's kind, with the second byte's room for moves: its
    // length is the kind's with the count it holds, 0, and the room takes a count up to it.
    if (size >= 2) {
        KELMStep typed;
        const int room = data[1] % 8;
        typed.SetStepType(data[0], room);
        if (typed.GetStepLength(nullptr, 0) != static_cast<int>(StepSize(data[0])) ||
            typed.m_pBuffer[0] != data[0])
            std::abort();
        if (data[0] == STEP_START) {
            typed.m_pPackage[offsetof(KELMStartPackage, nStepCount)] = static_cast<unsigned char>(room);
            if (typed.GetStepLength(nullptr, 0) != static_cast<int>(StepSize(STEP_START, room)))
                std::abort();
        }
    }

    // The same bytes as a start step whose count field is raised past its room: the count's high
    // byte (little-endian, the last of the four) makes it at least 0x7F000000 moves, whatever it was.
    if (created && step.m_pBuffer[0] == STEP_START) {
        step.m_pPackage[offsetof(KELMStartPackage, nStepCount) + 3] = 0x7F;
        if (step.Package(nullptr, 0) != -1)
            std::abort();
        KELMStep corrupt(step);
        if (corrupt.m_pBuffer != nullptr)
            std::abort();
    }

    // The same bytes as a settings package: what is made is packaged back byte for byte; a short
    // buffer is refused; the user list is the host's records, as many as the bytes fill.
    KELMRuler ruler;
    const bool made = ruler.Create(size ? data : nullptr, len, 0);
    unsigned char package[RULER_PACKAGE_SIZE];
    if (ruler.Package(package, sizeof package) != 0 ||
        (made && std::memcmp(package, data, sizeof package) != 0) ||
        ruler.Package(nullptr, 0) != static_cast<int>(RULER_PACKAGE_SIZE) ||
        ruler.Package(package, sizeof package - 1) != -1)
        std::abort();
    std::vector<Gc_Game_User> users(size / sizeof(Gc_Game_User));
    if (!users.empty())
        std::memcpy(users.data(), data, users.size() * sizeof(Gc_Game_User));
    ruler.SetUserInfos(static_cast<unsigned int>(users.size()), users.data());
    KELMRuler copied(ruler);
    if (copied.m_Users.size() != users.size() || copied.m_nMode != ruler.m_nMode)
        std::abort();
    copied.Reset();
    if (copied.m_nMode != 1 || copied.m_nReserved != 0)
        std::abort();

    // The same bytes as a piece name, and the first byte as a piece code: a code that has a name
    // is found again by it, on no point.
    KELMItem item;
    std::vector<char> name(data, data + size);
    name.push_back(0);
    item.SetItemName(name.data());
    (void)item.GetItemName();
    if (size > 0) {
        KELMItem piece(static_cast<char>(data[0]), ItemPosition{1, 2});
        KELMItem again(piece);
        again = piece;
        const std::string pieceName = again.GetItemName();
        KELMItem found;
        found.SetItem(0x07, ItemPosition{0, 4});
        if (!pieceName.empty() && (!found.SetItemName(pieceName.c_str()) || found.m_nItem != piece.m_nItem ||
                                   found.m_Position.row != -1))
            std::abort();
        if (found.CompareTo(piece) != 0)
            std::abort();
    }
    return 0;
}
