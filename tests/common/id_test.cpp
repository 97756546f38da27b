/*
 * Checks that an id stops matching once its slot is freed, both in a table that stores values and
 * in one that leads to objects held elsewhere. An id pairs a slot index with a generation. Reusing
 * a slot gives the new id another generation, so the old one is refused although the index is the
 * same.
 */
#include "common/id.h"

#include <gtest/gtest.h>

#include <string>

namespace sendero {
namespace {

TEST(SlotTable, AnIdGoesStaleWhenItsSlotIsFreedAndStaysStaleWhenTheSlotIsReused) {
    SlotTable<std::string> t;
    const Id a = t.acquire();
    t[a.index] = "first";
    t.release(a);
    EXPECT_FALSE(t.alive(a));
    EXPECT_EQ(t.find(a), nullptr);

    const Id b = t.acquire();
    ASSERT_EQ(b.index, a.index) << "the freed slot is reused";
    EXPECT_NE(b.generation, a.generation);
    EXPECT_TRUE(t[b.index].empty()) << "a reused slot starts from a fresh value";
    EXPECT_FALSE(t.alive(a));
    EXPECT_TRUE(t.alive(b));

    // A stale release must not free the slot's new owner.
    t.release(a);
    EXPECT_TRUE(t.alive(b));
    EXPECT_EQ(t.live(), 1u);
    t.release(b);
    // Releasing the same id twice is harmless: the count stays at 0 and does not wrap below it.
    t.release(b);
    EXPECT_EQ(t.live(), 0u);
}

TEST(SlotTable, NoneAndDefaultIdsNeverMatch) {
    SlotTable<int> t;
    // One slot is in use, so the ids below are not refused merely because the table is empty.
    t.acquire();
    EXPECT_FALSE(t.alive(Id{}));
    EXPECT_FALSE(t.alive(Id{0, 0}));
    EXPECT_FALSE(t.alive(Id{7, 1})) << "beyond the table";
}

TEST(IdTable, LeadsFromAnIdToItsThingUntilReleased) {
    IdTable t;
    int x = 0, y = 0;
    const Id a = t.acquire(&x);
    const Id b = t.acquire(&y);
    EXPECT_EQ(t.get<int>(a), &x);
    EXPECT_EQ(t.get<int>(b), &y);
    t.release(a);
    EXPECT_EQ(t.get<int>(a), nullptr);
    EXPECT_EQ(t.get<int>(b), &y);
    const Id c = t.acquire(&x);
    EXPECT_EQ(t.get<int>(a), nullptr);
    EXPECT_EQ(t.get<int>(c), &x);
}

}  // namespace
}  // namespace sendero
