/*
 * Checks how Vector behaves when elements are appended: growth, refilling after a truncate, and
 * the change from borrowed to owned storage. append returns the address of the new element, or
 * null on failure, and may move the block, so pointers taken earlier hold only while the capacity
 * is unchanged.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "engine/runtime/vector.h"

namespace ox::tovra {
namespace {

struct alignas(16) Slot64 {
    float values[15];
    u32 tag;
};
static_assert(sizeof(Slot64) == 64);

TEST(RuntimeVectorAppend, GrowsByPowersOfTwoAndKeepsTheElements)
{
    Vector<Slot64> v;
    u64 grown = 0;
    u64 lastCapacity = 0;
    for (u32 i = 0; i < 1000; ++i) {
        Slot64 s{};
        s.tag = i;
        s.values[0] = float(i);
        Slot64* at = v.append(s);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(at, v.data() + i);
        if (v.capacity() != lastCapacity) {
            ++grown;
            lastCapacity = v.capacity();
            // The byte size is a power of two, and never more than three
            // quarters full right after a move.
            const u64 bytes = v.capacity() * sizeof(Slot64);
            EXPECT_EQ(bytes & (bytes - 1), 0u) << bytes;
            // This is size / capacity <= 3/4 in whole numbers: a 4096-byte block holds 64 slots
            // and may contain at most 48 right after the move.
            EXPECT_LE(v.size() * sizeof(Slot64) * 4, bytes * 3);
        }
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % 32, 0u);
    }
    EXPECT_EQ(v.size(), 1000u);
    EXPECT_LT(grown, 12u);
    for (u32 i = 0; i < 1000; ++i) {
        EXPECT_EQ(v[i].tag, i);
        EXPECT_EQ(v[i].values[0], float(i));
    }
}

TEST(RuntimeVectorAppend, TruncateKeepsTheStorage)
{
    Vector<u32> v;
    for (u32 i = 0; i < 100; ++i)
        ASSERT_NE(v.append(i), nullptr);
    const u32* storage = v.data();
    const u64 capacity = v.capacity();
    // A count above the size changes nothing; truncate never adds elements.
    v.truncate(200);
    EXPECT_EQ(v.size(), 100u);
    v.truncate(0);
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.capacity(), capacity);
    for (u32 i = 0; i < 100; ++i)
        ASSERT_NE(v.append(i * 2), nullptr);
    EXPECT_EQ(v.data(), storage) << "refilling up to the old count does not move";
    EXPECT_EQ(v[99], 198u);
}

TEST(RuntimeVectorAppend, BorrowedStorageIsCopiedNotWritten)
{
    u32 outside[3] = {7, 8, 9};
    Vector<u32> v;
    v.borrow(outside, 3);
    ASSERT_NE(v.append(10), nullptr);
    EXPECT_FALSE(v.borrowed());
    EXPECT_NE(v.data(), outside);
    EXPECT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0], 7u);
    EXPECT_EQ(v[3], 10u);
    EXPECT_EQ(outside[2], 9u);
    // An element of the vector itself, appended while the storage moves.
    Vector<u32> w;
    ASSERT_NE(w.append(5), nullptr);
    // Filling the block forces the next append to move it. The argument w[0] lives in the old
    // block, so its value must be taken before that block is given up.
    while (w.size() < w.capacity())
        ASSERT_NE(w.append(1), nullptr);
    ASSERT_NE(w.append(w[0]), nullptr);
    EXPECT_EQ(w[w.size() - 1], 5u);
}

} // namespace
} // namespace ox::tovra
