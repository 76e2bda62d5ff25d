// Global operator new and delete that count allocations and live bytes for HeapCounter.h. Each
// block carries its size in a header in front of it, so that a delete knows what it frees.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "HeapCounter.h"

namespace {

std::uint64_t g_Allocations = 0;
std::int64_t g_LiveBytes = 0;
// Set to the strictest fundamental alignment, so the address after the header stays as aligned as
// malloc's own. If it is 16, a 40-byte request takes 56 bytes and the caller gets raw + 16.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// Returns null when malloc fails, leaving both counts untouched. A zero-byte request still yields
// a unique non-null block, because the header is always allocated.
void* Allocate(std::size_t size) noexcept {
    auto* raw = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (raw == nullptr)
        return nullptr;
    *reinterpret_cast<std::size_t*>(raw) = size;
    ++g_Allocations;
    g_LiveBytes += static_cast<std::int64_t>(size);
    return raw + kHeader;
}

void Free(void* block) noexcept {
    if (block == nullptr)
        return;
    unsigned char* raw = static_cast<unsigned char*>(block) - kHeader;
    // The size must be read before free releases the header; it excludes the header, matching what
    // Allocate added.
    g_LiveBytes -= static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(raw));
    std::free(raw);
}

void* AllocateOrThrow(std::size_t size) {
    void* block = Allocate(size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

}  // namespace

// Allocations never fall, so callers subtract two snapshots to get the cost of the code between
// them.
bench::HeapCount bench::Heap() {
    return {g_Allocations, g_LiveBytes};
}

void* operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    Free(block);
}
void operator delete[](void* block) noexcept {
    Free(block);
}
// The size argument is ignored, since the header already holds the requested size.
void operator delete(void* block, std::size_t) noexcept {
    Free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Free(block);
}
// Runs when a constructor throws inside a nothrow new expression.
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Free(block);
}
