#include "common/pool.h"

#include <cstdint>
#include <memory>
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
constexpr size_t kSlab = 64 * 1024;  // slabs are aligned to their size: a block finds its list
constexpr size_t kHeader = 64;

struct FreeBlock {
    FreeBlock* next;
};

/// Blocks of one size, carved from slabs of their own.
struct List {
    size_t block = 0;
    FreeBlock* free = nullptr;
    char* cursor = nullptr;
    size_t left = 0;

    void* take() {
        if (FreeBlock* b = free) {
            free = b->next;
            return b;
        }
        if (left < block) {
            char* slab = static_cast<char*>(::operator new(kSlab, std::align_val_t(kSlab)));
            *reinterpret_cast<List**>(slab) = this;
            cursor = slab + kHeader;
            left = kSlab - kHeader;
        }
        void* p = cursor;
        cursor += block;
        left -= block;
        return p;
    }
};

// One set per thread, so nothing is locked; a block freed on another thread goes back
// to the list it came from all the same (lists and slabs are never given back, so the
// room is there for the next scene).
struct Pools {
    List bySize[kLargest / kGrain + 1];
    std::vector<std::unique_ptr<List>> byKind;
    Pools() {
        for (size_t i = 0; i < std::size(bySize); ++i) bySize[i].block = i * kGrain;
    }
};

Pools& pools() {
    // Never destroyed: blocks may outlive the thread's exit handlers.
    thread_local Pools* p = new Pools;
    return *p;
}

size_t rounded(size_t size) { return (size + kGrain - 1) / kGrain * kGrain; }

}  // namespace

void* allocate(size_t size) {
    if (size == 0 || size > kLargest) return ::operator new(size);
    return pools().bySize[rounded(size) / kGrain].take();
}

void* allocateKind(uint32_t kind, size_t size) {
    if (size == 0 || size > kLargest) return ::operator new(size);
    Pools& ps = pools();
    if (kind >= ps.byKind.size()) ps.byKind.resize(size_t(kind) + 1);
    auto& l = ps.byKind[kind];
    if (!l) {
        l = std::make_unique<List>();
        l->block = rounded(size);
    }
    // Kinds are numbered per registry: another registry's class of another size
    // shares the blocks of its size instead.
    if (l->block != rounded(size)) return ps.bySize[rounded(size) / kGrain].take();
    return l->take();
}

void release(void* p, size_t size) noexcept {
    if (!p) return;
    if (size == 0 || size > kLargest) {
        ::operator delete(p);  // unsized: clang 14 has no sized delete by default
        return;
    }
    auto slab = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kSlab - 1);
    List* l = *reinterpret_cast<List**>(slab);
    auto* b = static_cast<FreeBlock*>(p);
    b->next = l->free;
    l->free = b;
}
#else
void* allocate(size_t size) { return ::operator new(size); }
void* allocateKind(uint32_t, size_t size) { return ::operator new(size); }
void release(void* p, size_t) noexcept { ::operator delete(p); }
#endif

}  // namespace sendero::pool
