// Counting replacements of the global allocation functions. They only count: sizes
// come from the allocator's own statistics, so timing figures carry no bookkeeping.
#include "alloc_count.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

thread_local int64_t tAllocations = 0;
thread_local size_t tLastRequest = 0;

void* counted(std::size_t n) noexcept {
    ++tAllocations;
    tLastRequest = n;
    return std::malloc(n ? n : 1);
}

}  // namespace

// Bullet's hook for a custom allocator, declared as its header does: the bench does
// not see Bullet's include folder.
void btAlignedAllocSetCustom(void* (*allocFunc)(size_t), void (*freeFunc)(void*));

namespace {
thread_local int64_t tBulletAllocations = 0;
void* countedBullet(size_t n) {
    ++tBulletAllocations;
    return std::malloc(n);
}
}  // namespace

namespace sendero::bench {
// Still malloc and free underneath, so blocks from before or after free alike.
CountBulletAllocations::CountBulletAllocations() { btAlignedAllocSetCustom(countedBullet, std::free); }
CountBulletAllocations::~CountBulletAllocations() { btAlignedAllocSetCustom(nullptr, nullptr); }
int64_t bulletAllocations() { return tBulletAllocations; }

AllocStats allocStats() { return {tAllocations, tLastRequest}; }
int64_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return int64_t(m.uordblks + m.hblkhd);
}
}  // namespace sendero::bench

void* operator new(std::size_t n) {
    if (void* p = counted(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = counted(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
