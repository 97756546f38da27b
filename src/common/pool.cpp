#include "common/pool.h"

#include <cstdint>
#include <new>
#include <vector>

// Under AddressSanitizer every block goes to the heap, so a stale access is caught
// instead of reading a reused block.
#if defined(__SANITIZE_ADDRESS__)
#define SENDERO_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SENDERO_POOL_OFF 1
#endif
#endif

namespace sendero::pool {

#ifndef SENDERO_POOL_OFF
namespace {

constexpr size_t kGrain = 16;
constexpr size_t kLargest = 2048;  // [Limit: bytes] bigger blocks go to the heap
constexpr size_t kSlab = 64 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

// One per thread, so nothing is locked; a block freed on another thread simply joins
// that thread's list. Slabs are never given back: the room is kept for the next scene.
struct Pools {
    FreeBlock* free[kLargest / kGrain + 1] = {};
    char* cursor = nullptr;
    size_t left = 0;

    void* take(size_t cls) {
        if (FreeBlock* b = free[cls]) {
            free[cls] = b->next;
            return b;
        }
        const size_t bytes = cls * kGrain;
        if (left < bytes) {
            cursor = static_cast<char*>(::operator new(kSlab, std::align_val_t(kGrain)));
            left = kSlab;
        }
        void* p = cursor;
        cursor += bytes;
        left -= bytes;
        return p;
    }
};

Pools& pools() {
    thread_local Pools p;
    return p;
}

size_t classOf(size_t size) { return (size + kGrain - 1) / kGrain; }

}  // namespace

void* allocate(size_t size) {
    if (size == 0 || size > kLargest) return ::operator new(size);
    return pools().take(classOf(size));
}

void release(void* p, size_t size) noexcept {
    if (!p) return;
    if (size == 0 || size > kLargest) {
        ::operator delete(p, size);
        return;
    }
    auto* b = static_cast<FreeBlock*>(p);
    Pools& ps = pools();
    const size_t cls = classOf(size);
    b->next = ps.free[cls];
    ps.free[cls] = b;
}
#else
void* allocate(size_t size) { return ::operator new(size); }
void release(void* p, size_t size) noexcept { ::operator delete(p, size); }
#endif

}  // namespace sendero::pool
