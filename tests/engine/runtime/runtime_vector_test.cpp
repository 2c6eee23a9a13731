/*
 * Checks who owns a Vector's storage and how long it lives through create, borrow, assign, move,
 * copy and release. An owned block is aligned and zeroed by create, while a borrowed one stays the
 * caller's.
 */
#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

#include "engine/runtime/vector.h"

namespace ox::tovra {
namespace {

TEST(RuntimeVector, CreateAllocatesAlignedZeroedStorage)
{
    Vector<float> v;
    EXPECT_TRUE(v.empty());
    ASSERT_TRUE(v.create(13));
    EXPECT_EQ(v.size(), 13u);
    // create allocates exactly what was asked for, with no rounding up.
    EXPECT_EQ(v.capacity(), 13u);
    EXPECT_FALSE(v.borrowed());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % 32, 0u);
    for (float x : v)
        EXPECT_EQ(x, 0.0f);
    v[12] = 5;
    EXPECT_EQ(*(v.end() - 1), 5.0f);
}

TEST(RuntimeVector, CreateReusesStorageOfTheSameCapacityOnly)
{
    Vector<double> v;
    ASSERT_TRUE(v.create(8));
    const double* first = v.data();
    v[3] = 7;
    ASSERT_TRUE(v.create(8));
    EXPECT_EQ(v.data(), first);
    EXPECT_EQ(v[3], 0.0); // contents discarded
    ASSERT_TRUE(v.create(9));
    EXPECT_EQ(v.size(), 9u);
    ASSERT_TRUE(v.create(0));
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.data(), nullptr);
}

TEST(RuntimeVector, FailedAllocationLeavesTheVectorEmpty)
{
    Vector<double> v;
    ASSERT_TRUE(v.create(4));
    // This asks for 2^62 - 1 doubles, nearly 2^65 bytes, which a 64-bit size cannot express. The
    // four elements held before are dropped too.
    EXPECT_FALSE(v.create(~u64(0) / 4));
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.data(), nullptr);
    EXPECT_EQ(v.capacity(), 0u);
}

TEST(RuntimeVector, BorrowedStorageIsNeverFreedOrReused)
{
    float outside[4] = {1, 2, 3, 4};
    {
        Vector<float> v;
        v.borrow(outside, 4);
        EXPECT_TRUE(v.borrowed());
        EXPECT_EQ(v[2], 3.0f);
        // A create of the same count must not write into borrowed storage.
        ASSERT_TRUE(v.create(4));
        EXPECT_NE(v.data(), outside);
        EXPECT_FALSE(v.borrowed());
        v.borrow(outside, 0); // an empty borrow keeps nothing
        EXPECT_EQ(v.data(), nullptr);
        EXPECT_FALSE(v.borrowed());
        // Borrowing again makes the destructor run while the vector points at a stack array, which
        // must not be freed.
        v.borrow(outside, 4);
    } // destructor releases: the borrowed block must survive
    EXPECT_EQ(outside[3], 4.0f);
}

TEST(RuntimeVector, MoveTransfersAndCopyDuplicates)
{
    Vector<int> a{1, 2, 3};
    Vector<int> b = std::move(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.data(), nullptr);
    ASSERT_EQ(b.size(), 3u);
    Vector<int> c = b;
    EXPECT_NE(c.data(), b.data());
    EXPECT_EQ(c[2], 3);
    Vector<int>& self = c;
    c = self; // self-assignment keeps the contents
    EXPECT_EQ(c[0], 1);
    // The source range lies inside the block being replaced, so {1, 2, 3} gives {2, 3} only if the
    // elements are copied before the old storage goes.
    c.assign(c.data() + 1, c.end()); // from its own storage
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0], 2);
    b.release();
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.capacity(), 0u);
}

} // namespace
} // namespace ox::tovra
