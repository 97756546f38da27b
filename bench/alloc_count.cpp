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

namespace sendero::bench {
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
