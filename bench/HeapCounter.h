#pragma once

// The benchmark binary's global operator new and delete count what they do (heap_counter.cpp), so
// that a benchmark can tell how many allocations a call makes and how many bytes an object holds.
// The benchmarks run on one thread; the counts are plain numbers.
#include <cstdint>

namespace bench {

struct HeapCount {
    std::uint64_t allocations;  // operator new calls since the start of the process
    std::int64_t liveBytes;     // bytes requested and not yet freed
};

HeapCount Heap();

}  // namespace bench
