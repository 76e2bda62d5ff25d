#include "KELMStep.h"

#include <cstdint>
#include <cstring>

#include "ByteOrder.h"
#include "StepLength.h"

namespace KELM {

namespace {

// A step's buffer is preceded by a hidden header: the size the step was made with, so that a count
// field written above the room the step was made with is caught instead of read past, and the
// size of the block behind it, which a later step of no greater length reuses.
constexpr std::size_t kHeader = 8;
// A block this large is reused only for a step of the same size, so that one long start step
// does not pin its block under every short step after it.
constexpr unsigned int kReuseLimit = 1024;

unsigned int Capacity(const unsigned char* buffer) {
    std::uint32_t size;
    std::memcpy(&size, buffer - kHeader, sizeof size);
    return size;
}

unsigned int BlockSize(const unsigned char* buffer) {
    std::uint32_t size;
    std::memcpy(&size, buffer - kHeader + 4, sizeof size);
    return size;
}

void SetSizes(unsigned char* raw, std::uint32_t capacity, std::uint32_t block) {
    std::memcpy(raw, &capacity, sizeof capacity);
    std::memcpy(raw + 4, &block, sizeof block);
}

// Length of the step at data given available bytes, -1 when they do not hold a whole step.
int LengthOf(const unsigned char* data, unsigned int available) {
    std::int32_t moves = 0;
    if (data[0] == STEP_START) {
        if (available < StepSize(STEP_START))
            return -1;  // the count is read only once it is there
        moves = ReadLe32(data + START_STEP_COUNT_OFFSET);
        if (moves < 0 || moves > MAX_START_MOVES)
            return -1;
    }
    const std::size_t length = StepSize(data[0], static_cast<std::size_t>(moves));
    return length > available ? -1 : static_cast<int>(length);
}

// Whether the step's block takes length bytes: a block this large is kept only for its own size.
bool Reuses(const KELMStep& step, unsigned int length) {
    if (step.m_pBuffer == nullptr)
        return false;
    const unsigned int block = BlockSize(step.m_pBuffer);
    return length <= block && (block <= kReuseLimit || block == length);
}

// Gives the step a buffer of length bytes, in the block it holds when that is big enough: a
// table's steps come one after another in a few sizes, so steady play allocates nothing. Returns
// the old block when a new one replaced it, for the caller to free once it has copied its source,
// which may lie in the old buffer. Bytes the caller does not write hold whatever was there.
unsigned char* Acquire(KELMStep& step, unsigned int length) {
    unsigned char* old = step.m_pBuffer ? step.m_pBuffer - kHeader : nullptr;
    if (old != nullptr) {
        const unsigned int block = BlockSize(step.m_pBuffer);
        if (Reuses(step, length)) {
            SetSizes(old, length, block);
            step.m_pPackage = length > 1 ? step.m_pBuffer + 1 : nullptr;
            return nullptr;
        }
    }
    unsigned char* raw;
    try {
        raw = new unsigned char[kHeader + length];
    } catch (...) {
        step.Reset();  // a failed allocation leaves the step empty
        throw;
    }
    SetSizes(raw, length, length);
    step.m_pBuffer = raw + kHeader;
    step.m_pPackage = length > 1 ? step.m_pBuffer + 1 : nullptr;
    return old;
}

}  // namespace

int detail::StepLength(const unsigned char* data, unsigned int available) {
    return data != nullptr && available != 0 ? LengthOf(data, available) : -1;
}

bool detail::KeepsInPlace(const KELMStep& step, int length) {
    return length > 0 && Reuses(step, static_cast<unsigned int>(length));
}

void detail::Keep(KELMStep& step, const unsigned char* data, int length) {
    unsigned char* retired = Acquire(step, static_cast<unsigned int>(length));
    std::memmove(step.m_pBuffer, data, static_cast<std::size_t>(length));  // data may be the own buffer
    delete[] retired;
}

KELMStep::KELMStep() : m_pBuffer(nullptr), m_pPackage(nullptr) {}

KELMStep::KELMStep(unsigned char kind, int n) : KELMStep() {
    SetStepType(kind, n);
}

KELMStep::KELMStep(KELMStep& other) : KELMStep() {
    const int length = other.OwnLength();
    if (length < 0)
        return;
    Allocate(static_cast<unsigned int>(length));
    std::memcpy(m_pBuffer, other.m_pBuffer, static_cast<std::size_t>(length));
}

KELMStep& KELMStep::operator=(const KELMStep& other) {
    if (&other == this)
        return *this;
    const int length = other.OwnLength();
    if (length < 0)
        return *this;  // an empty or corrupt source leaves the target as it was
    unsigned char* retired = Acquire(*this, static_cast<unsigned int>(length));
    std::memcpy(m_pBuffer, other.m_pBuffer, static_cast<std::size_t>(length));
    delete[] retired;
    return *this;
}

KELMStep::~KELMStep() {
    Reset();
}

void KELMStep::Allocate(unsigned int length) {
    delete[] Acquire(*this, length);
}

void KELMStep::Reset() {
    if (m_pBuffer == nullptr)
        return;
    delete[](m_pBuffer - kHeader);
    m_pBuffer = nullptr;
    m_pPackage = nullptr;
}

int KELMStep::OwnLength() const {
    return m_pBuffer ? LengthOf(m_pBuffer, Capacity(m_pBuffer)) : -1;
}

bool KELMStep::Create(const unsigned char* data, unsigned int len) {
    if (data == nullptr)
        return false;
    const int length = GetStepLength(data, len);
    if (length < 0)
        return false;
    detail::Keep(*this, data, length);
    return true;
}

int KELMStep::Package(unsigned char* out, unsigned int len) const {
    const int length = OwnLength();
    if (out == nullptr && len == 0)
        return length;
    if (length < 0 || out == nullptr || len < static_cast<unsigned int>(length))
        return -1;
    std::memcpy(out, m_pBuffer, static_cast<std::size_t>(length));
    return length;
}

int KELMStep::GetStepLength(const unsigned char* data, unsigned int len) const {
    if (data == nullptr && len == 0)
        return OwnLength();
    if (data == nullptr || len == 0)
        return -1;
    return LengthOf(data, len);
}

void KELMStep::SetStepType(unsigned char kind, int n) {
    // Room beyond the largest valid count could never be described by the count field.
    const int moves = n < 0 ? 0 : (n > MAX_START_MOVES ? MAX_START_MOVES : n);
    const auto length = static_cast<unsigned int>(StepSize(kind, static_cast<std::size_t>(moves)));
    Allocate(length);
    std::memset(m_pBuffer, 0, length);
    m_pBuffer[0] = kind;
}

bool KELMStep::IsAvailable() const {
    if (OwnLength() < 0)
        return false;
    switch (m_pBuffer[0]) {
    case STEP_SETTING:
    case STEP_START: return true;
    case STEP_MOVE: {
        KELMStepPackage move;
        std::memcpy(&move, m_pPackage, sizeof move);
        return IsNormalAvailable(move);
    }
    default: return false;
    }
}

bool KELMStep::IsSpecialStep() const {
    return false;
}

bool KELMStep::ParseStep(const std::string&) {
    return false;
}

}  // namespace KELM
