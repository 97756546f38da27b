#include "common/pool.h"

#include <algorithm>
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
char* slabOf(const void* p) { return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kSlab - 1)); }

struct List {
    size_t block = 0;
    FreeBlock* free = nullptr;
    char* cursor = nullptr;
    size_t left = 0;
    char* current = nullptr;   // the slab being carved
    std::vector<char*> slabs;  // every slab it holds, in address order

    void* take() {
        if (FreeBlock* b = free) {
            free = b->next;
            return b;
        }
        if (left < block) {
            char* slab = static_cast<char*>(::operator new(kSlab, std::align_val_t(kSlab)));
            *reinterpret_cast<List**>(slab) = this;
            slabs.insert(std::upper_bound(slabs.begin(), slabs.end(), slab), slab);
            current = slab;
            cursor = slab + kHeader;
            left = kSlab - kHeader;
        }
        void* p = cursor;
        cursor += block;
        left -= block;
        return p;
    }

    // Counted only here, so taking and releasing a block pay nothing for it: a slab is
    // wholly free when every block carved from it is on the free list.
    size_t trim() {
        if (slabs.empty()) return 0;
        std::vector<size_t> freeIn(slabs.size(), 0);
        for (FreeBlock* b = free; b; b = b->next)
            ++freeIn[size_t(std::lower_bound(slabs.begin(), slabs.end(), slabOf(b)) - slabs.begin())];
        std::vector<bool> drop(slabs.size(), false);
        size_t dropped = 0;
        for (size_t i = 0; i < slabs.size(); ++i) {
            const size_t carved = slabs[i] == current ? size_t(cursor - slabs[i] - kHeader) / block : (kSlab - kHeader) / block;
            if (freeIn[i] == carved) {
                drop[i] = true;
                ++dropped;
            }
        }
        if (!dropped) return 0;
        auto dropping = [&](const void* p) {
            return drop[size_t(std::lower_bound(slabs.begin(), slabs.end(), slabOf(p)) - slabs.begin())];
        };
        FreeBlock** link = &free;
        while (*link) {
            if (dropping(*link)) *link = (*link)->next;
            else link = &(*link)->next;
        }
        if (current && dropping(current)) {
            current = cursor = nullptr;
            left = 0;
        }
        size_t w = 0;
        for (size_t i = 0; i < slabs.size(); ++i) {
            if (drop[i]) ::operator delete(slabs[i], std::align_val_t(kSlab));
            else slabs[w++] = slabs[i];
        }
        slabs.resize(w);
        return dropped * kSlab;
    }
};

// One set per thread, so nothing is locked; a block freed on another thread goes back
// to the list it came from all the same. Lists are never given back; slabs only by
// trim() (scene changes), once none of their blocks is in use.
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
    List* l = *reinterpret_cast<List**>(slabOf(p));
    auto* b = static_cast<FreeBlock*>(p);
    b->next = l->free;
    l->free = b;
}

size_t trim() {
    Pools& ps = pools();
    size_t n = 0;
    for (List& l : ps.bySize) n += l.trim();
    for (auto& l : ps.byKind)
        if (l) n += l->trim();
    return n;
}

size_t heldBytes() {
    Pools& ps = pools();
    size_t n = 0;
    for (List& l : ps.bySize) n += l.slabs.size() * kSlab;
    for (auto& l : ps.byKind)
        if (l) n += l->slabs.size() * kSlab;
    return n;
}
#else
void* allocate(size_t size) { return ::operator new(size); }
void* allocateKind(uint32_t, size_t size) { return ::operator new(size); }
void release(void* p, size_t) noexcept { ::operator delete(p); }
size_t trim() { return 0; }
size_t heldBytes() { return 0; }
#endif

}  // namespace sendero::pool
