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

/// While alive, Bullet's own allocations (through malloc, past operator new) on this
/// thread are counted; make it before the world and let it outlive it.
struct CountBulletAllocations {
    CountBulletAllocations();
    ~CountBulletAllocations();
};
/// Bullet's allocations on this thread counted so far.
int64_t bulletAllocations();

}  // namespace sendero::bench
