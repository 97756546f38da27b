// Pools give back the slabs in which no block is in use, and only those.
#include "common/pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace sendero {
namespace {

constexpr size_t kSlab = 64 * 1024;

TEST(Pool, TrimGivesBackWhollyFreeSlabsAndKeepsBlocksInUse) {
    void* probe = pool::allocate(48);
    const bool pooled = pool::heldBytes() != 0;
    pool::release(probe, 48);
    if (!pooled) GTEST_SKIP() << "pooling is off in this build (sanitizers)";
    pool::trim();
    const size_t before = pool::heldBytes();
    // A size no other test uses, so the list is this test's own.
    constexpr size_t kSize = 1008;
    std::vector<void*> blocks;
    for (int i = 0; i < 1000; ++i) blocks.push_back(pool::allocate(kSize));
    const size_t grown = pool::heldBytes() - before;
    ASSERT_GE(grown, 15 * kSlab);  // 1000 blocks of 1008 bytes: 16 slabs of 64 KiB

    // One block kept in the first slab, one in the slab being carved: those two stay.
    void* first = blocks.front();
    void* last = blocks.back();
    std::memset(first, 0x5a, kSize);
    std::memset(last, 0xa5, kSize);
    for (void* b : blocks)
        if (b != first && b != last) pool::release(b, kSize);
    EXPECT_EQ(pool::trim(), grown - 2 * kSlab);
    EXPECT_EQ(pool::heldBytes(), before + 2 * kSlab);
    EXPECT_EQ(static_cast<unsigned char*>(first)[kSize - 1], 0x5a);
    EXPECT_EQ(static_cast<unsigned char*>(last)[0], 0xa5);
    EXPECT_EQ(pool::trim(), 0u) << "nothing more is wholly free";

    // The list carries on: new blocks come from the kept slabs' room, then new slabs.
    std::vector<void*> again;
    for (int i = 0; i < 200; ++i) {
        again.push_back(pool::allocate(kSize));
        std::memset(again.back(), i, kSize);
    }
    for (void* b : again) pool::release(b, kSize);
    pool::release(first, kSize);
    pool::release(last, kSize);
    pool::trim();
    EXPECT_EQ(pool::heldBytes(), before);
}

}  // namespace
}  // namespace sendero
