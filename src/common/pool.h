#pragma once
// Storage for scene objects and components: blocks of one size come from shared
// slabs, so a spawn reuses the room a destroyed copy left instead of asking the heap,
// and things of one class made together lie together (their per-frame hooks walk
// memory in order).
#include <cstddef>
#include <cstdint>

namespace sendero::pool {

/// A block of at least `size` bytes; larger sizes go to the heap.
void* allocate(size_t size);
/// A block kept with the others of its kind (a class): a class's instances lie
/// together however their making interleaves with others'.
void* allocateKind(uint32_t kind, size_t size);
/// Takes back a block from allocate() or allocateKind() of the same size.
void release(void* p, size_t size) noexcept;
/// Gives the heap back every slab of this thread's pools that holds no block in use
/// (a scene change, say), so the pools do not only grow; the bytes given back.
size_t trim();
/// The bytes this thread's pools hold in slabs, in use or not (0 when pooling is off).
size_t heldBytes();

}  // namespace sendero::pool

namespace sendero::pool {

/// For containers of small nodes (maps, lists): their nodes come from the pool too.
template <class T> struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <class U> Allocator(const Allocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(pool::allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { pool::release(p, n * sizeof(T)); }
    template <class U> bool operator==(const Allocator<U>&) const { return true; }
};

}  // namespace sendero::pool

/// Gives a class pooled storage: its instances, and those of classes derived from it
/// (through the size a virtual destructor passes), come from the pool.
#define SENDERO_POOLED                                                                   \
    static void* operator new(size_t size) { return ::sendero::pool::allocate(size); } \
    static void operator delete(void* p, size_t size) noexcept { ::sendero::pool::release(p, size); }
