#pragma once
// Heap use, from the bench binary's own global operator new/delete (a count per
// thread, which costs no atomic operation) and from the allocator's statistics.
#include <cstddef>
#include <cstdint>

namespace sendero::bench {

struct AllocStats {
    int64_t allocations = 0;   ///< calls of operator new on this thread so far
    size_t lastRequest = 0;    ///< bytes asked for by the latest of them
};

AllocStats allocStats();
/// Bytes the process's heap has handed out and not taken back, chunk overheads included.
int64_t heapInUse();

}  // namespace sendero::bench
