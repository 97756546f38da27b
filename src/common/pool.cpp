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

char* slabOf(const void* p) { return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kSlab - 1)); }

void noteSlab(char* slab);

/// Blocks of one size, carved from slabs of their own. Kept to what taking and
/// releasing read: two lists share a cache line.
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
            noteSlab(slab);
            cursor = slab + kHeader;
            left = kSlab - kHeader;
        }
        void* p = cursor;
        cursor += block;
        left -= block;
        return p;
    }
    /// The slab being carved (the cursor has always carved one block of it).
    char* current() const { return cursor ? slabOf(cursor - 1) : nullptr; }
};

// One set per thread, so nothing is locked; a block freed on another thread goes back
// to the list it came from all the same. Lists are never given back; slabs only by
// trim() (scene changes), once none of their blocks is in use.
struct Pools {
    List bySize[kLargest / kGrain + 1];
    std::vector<std::unique_ptr<List>> byKind;
    std::vector<char*> slabs;  // every slab of every list, in address order
    Pools() {
        for (size_t i = 0; i < std::size(bySize); ++i) bySize[i].block = i * kGrain;
    }
    template <class F> void forEachList(F&& f) {
        for (List& l : bySize) f(l);
        for (auto& l : byKind)
            if (l) f(*l);
    }
};

Pools& pools() {
    // Never destroyed: blocks may outlive the thread's exit handlers.
    thread_local Pools* p = new Pools;
    return *p;
}

void noteSlab(char* slab) {
    std::vector<char*>& v = pools().slabs;
    v.insert(std::upper_bound(v.begin(), v.end(), slab), slab);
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

// Counted only here, so taking and releasing a block pay nothing for it: a slab is
// wholly free when every block carved from it is on its list's free list.
size_t trim() {
    Pools& ps = pools();
    std::vector<char*>& slabs = ps.slabs;
    if (slabs.empty()) return 0;
    auto at = [&](const void* p) { return size_t(std::lower_bound(slabs.begin(), slabs.end(), slabOf(p)) - slabs.begin()); };
    std::vector<size_t> freeIn(slabs.size(), 0);
    ps.forEachList([&](List& l) {
        for (FreeBlock* b = l.free; b; b = b->next) ++freeIn[at(b)];
    });
    std::vector<bool> drop(slabs.size(), false);
    size_t dropped = 0;
    for (size_t i = 0; i < slabs.size(); ++i) {
        const List& l = **reinterpret_cast<List**>(slabs[i]);
        const size_t room = l.current() == slabs[i] ? size_t(l.cursor - slabs[i]) : kSlab;
        if (freeIn[i] == (room - kHeader) / l.block) {
            drop[i] = true;
            ++dropped;
        }
    }
    if (!dropped) return 0;
    ps.forEachList([&](List& l) {
        FreeBlock** link = &l.free;
        while (*link) {
            if (drop[at(*link)]) *link = (*link)->next;
            else link = &(*link)->next;
        }
        if (l.cursor && drop[at(l.cursor - 1)]) {
            l.cursor = nullptr;
            l.left = 0;
        }
    });
    size_t w = 0;
    for (size_t i = 0; i < slabs.size(); ++i) {
        if (drop[i]) ::operator delete(slabs[i], std::align_val_t(kSlab));
        else slabs[w++] = slabs[i];
    }
    slabs.resize(w);
    return dropped * kSlab;
}

size_t heldBytes() { return pools().slabs.size() * kSlab; }
#else
void* allocate(size_t size) { return ::operator new(size); }
void* allocateKind(uint32_t, size_t size) { return ::operator new(size); }
void release(void* p, size_t) noexcept { ::operator delete(p); }
size_t trim() { return 0; }
size_t heldBytes() { return 0; }
#endif

}  // namespace sendero::pool
