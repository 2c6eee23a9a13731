// The five device information vectors, one typed suite for all: shared and
// duplicated storage, growth, insertion and removal by position and by
// record, and that elements go in and come out as the same records.

#include <gtest/gtest.h>

#include <vector>

#include "vulkan_test_support.h"

using namespace vulkan_test;

namespace {

// Each vector class with a way to make a fresh record of its element class.
struct GroupKind {
    using V = DeviceGroupVector;
    // A group without members is enough here, since the vector tests compare records and not their
    // contents.
    static DeviceGroup make(u32 i) { return group(i, {}); }
};
struct DeviceKind {
    using V = PhysicalDeviceVector;
    static PhysicalDevice make(u32 i) { return device(i, facts(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, kGiB, {})); }
};
struct FamilyKind {
    using V = QueueFamilyVector;
    static QueueFamily make(u32 i) { return family(i, kGraphicsCompute, 1); }
};
struct ExtensionKind {
    using V = ExtensionPropertyVector;
    static ExtensionProperty make(u32 i)
    {
        return ExtensionProperty(new vkimpl::ExtensionProperty(i, extensionProperties("VK_test", i)));
    }
};
struct LayerKind {
    using V = LayerPropertyVector;
    // The properties are zeroed for each layer, so records differ only by index and by being
    // separate objects.
    static LayerProperty make(u32 i) { return LayerProperty(new vkimpl::LayerProperty(i, VkLayerProperties{})); }
};

// K supplies the vector class and the maker; the element type X is read from the vector itself, so
// a new kind needs only V and make().
template <class K>
class DeviceInfoVectors : public ::testing::Test {
protected:
    using V = typename K::V;
    using X = typename V::value_type;

    // n distinct records, kept here so each holds one reference of ours.
    std::vector<X> records(u32 n)
    {
        std::vector<X> out;
        for (u32 i = 0; i < n; ++i)
            out.push_back(K::make(i));
        return out;
    }
    // Appends one at a time, so the capacity follows push_back growth and not the count: three
    // records leave a capacity of 4.
    V filled(const std::vector<X>& xs)
    {
        V v;
        for (const X& x : xs)
            v.push_back(x);
        return v;
    }
    // The elements, in order, are exactly these records.
    static void expectElements(const V& v, const std::vector<X>& xs)
    {
        // A failed ASSERT leaves only this helper, which keeps the loop from comparing lists of
        // unequal length; the calling test carries on.
        ASSERT_EQ(v.size(), xs.size());
        for (u64 i = 0; i < xs.size(); ++i)
            EXPECT_EQ(v[i], xs[i]) << "element " << i;
    }
    // x must refer to a record, because the cast result is used at once. The count includes the
    // handle in the test's own list, so a record held nowhere else reads 1.
    static i32 refs(const X& x) { return dynamic_cast<const RefCounted*>(x.impl())->refCount(); }
};

using Kinds = ::testing::Types<GroupKind, DeviceKind, FamilyKind, ExtensionKind, LayerKind>;
TYPED_TEST_SUITE(DeviceInfoVectors, Kinds);

TYPED_TEST(DeviceInfoVectors, ElementsRoundTripAsTheSameRecords)
{
    using V = typename TestFixture::V;
    using X = typename TestFixture::X;
    const auto xs = this->records(3);
    {
        // The inner scope ends the life of both v and the extracted handle before the counts are
        // checked below.
        V v;
        EXPECT_TRUE(v.empty());
        EXPECT_EQ(v.capacity(), 0u);
        EXPECT_EQ(v.data(), nullptr);
        v << xs[0] << xs[1] << xs[2];
        this->expectElements(v, xs);
        EXPECT_EQ(v.front(), xs[0]);
        EXPECT_EQ(v.back(), xs[2]);
        u64 i = 0;
        for (const X& x : v)
            EXPECT_EQ(x, xs[i++]);
        EXPECT_EQ(v.end() - v.begin(), 3);
        EXPECT_EQ(v.cdata(), v.data());
        // One reference per element, and the removed one comes back whole.
        EXPECT_EQ(this->refs(xs[1]), 2);
        const X out = v.extract(1);
        EXPECT_EQ(out, xs[1]);
        EXPECT_EQ(v.size(), 2u);
        // Index 2 is now past the size, and v[2] would prove nothing because an out-of-range read
        // also gives an empty handle. data() shows the slot itself, where a leftover handle would
        // keep an extra reference.
        EXPECT_TRUE(v.data()[2].isNull()) << "the vacated slot holds an empty handle";
        v.insert(1, out);
        this->expectElements(v, xs);
    }
    for (const X& x : xs)
        EXPECT_EQ(this->refs(x), 1) << "the vector's references are gone with it";
}

TYPED_TEST(DeviceInfoVectors, ConstructorsFillAndList)
{
    using V = typename TestFixture::V;
    using X = typename TestFixture::X;
    const auto xs = this->records(2);
    const V listed{xs[0], xs[1]};
    this->expectElements(listed, xs);
    EXPECT_EQ(listed.capacity(), 2u);

    // Parentheses select the count-and-value constructor; three empty handles are real elements
    // and count towards the size.
    const V empties(3, X());
    EXPECT_EQ(empties.size(), 3u);
    EXPECT_EQ(empties.capacity(), 3u);
    for (const X& x : empties)
        EXPECT_TRUE(x.isNull());

    const V same(4, xs[0]);
    EXPECT_EQ(same.size(), 4u);
    // One reference from xs, one from listed and four from same make 6.
    EXPECT_EQ(this->refs(xs[0]), 1 + 1 + 4);

    // A count of zero allocates nothing, and the fill value is not stored.
    const V none(0, xs[1]);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.data(), nullptr);
}

TYPED_TEST(DeviceInfoVectors, CopiesShareAndDupIsIndependent)
{
    using V = typename TestFixture::V;
    const auto xs = this->records(4);
    V a = this->filled({xs[0], xs[1], xs[2]});
    V b = a;
    b.push_back(xs[3]);
    EXPECT_EQ(a.size(), 4u) << "a copy shares the elements";

    V moved = std::move(b);
    // Moving shares the storage just as copying does, so b stays usable and sees the same four
    // elements.
    EXPECT_EQ(b.size(), 4u) << "a moved-from vector still refers to the storage";
    EXPECT_EQ(moved.size(), 4u);

    V d = a.dup();
    EXPECT_EQ(d.capacity(), a.size());
    this->expectElements(d, {xs[0], xs[1], xs[2], xs[3]});
    d.push_back(xs[0]);
    // d now holds records 1, 2, 3, 0, which is still four elements. The size of a could not reveal
    // shared storage here, so its first element is checked as well.
    d.erase_at(0);
    EXPECT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0], xs[0]);

    V assigned;
    // Assignment shares too: popping through assigned takes a from 4 elements to 3.
    assigned = a;
    assigned.pop_back();
    EXPECT_EQ(a.size(), 3u);
}

TYPED_TEST(DeviceInfoVectors, GrowthDoublesFromTwo)
{
    using V = typename TestFixture::V;
    const auto xs = this->records(5);
    V v;
    // The first push allocates two slots, the third finds them full and doubles to 4, and the
    // fifth doubles to 8.
    const u64 expected[] = {2, 2, 4, 4, 8};
    for (u32 i = 0; i < 5; ++i) {
        v.push_back(xs[i]);
        EXPECT_EQ(v.capacity(), expected[i]) << "after push " << i + 1;
    }
    // insert grows the same way.
    V w = this->filled({xs[0], xs[1]});
    // Both slots are taken, so a third element forces growth even though it goes in at the front.
    w.insert(0, xs[2]);
    EXPECT_EQ(w.capacity(), 4u);
}

TYPED_TEST(DeviceInfoVectors, InsertAndRemoveByPosition)
{
    using V = typename TestFixture::V;
    using X = typename TestFixture::X;
    const auto xs = this->records(5);

    V v = this->filled({xs[0], xs[1], xs[2]});
    v.insert(0, xs[3]);
    this->expectElements(v, {xs[3], xs[0], xs[1], xs[2]});
    // An index equal to the size is valid for insert and appends; for erase_at below, the same
    // index is already out of range.
    v.insert(v.size(), xs[4]);
    this->expectElements(v, {xs[3], xs[0], xs[1], xs[2], xs[4]});
    v.insert(v.size() + 1, xs[4]);
    EXPECT_EQ(v.size(), 5u) << "an index past the size is ignored";

    EXPECT_FALSE(v.erase_at(v.size()));
    EXPECT_EQ(v.size(), 5u);
    EXPECT_TRUE(v.erase_at(0));
    this->expectElements(v, {xs[0], xs[1], xs[2], xs[4]});

    // Out-of-range extraction and reading both answer with an empty handle and leave the vector as
    // it was.
    EXPECT_TRUE(v.extract(9).isNull());
    EXPECT_EQ(v.size(), 4u);
    EXPECT_TRUE(v[9].isNull());

    v.pop_back();
    this->expectElements(v, {xs[0], xs[1], xs[2]});
    V empty;
    // Popping an empty vector does nothing and allocates no storage.
    empty.pop_back();
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.capacity(), 0u);
    EXPECT_TRUE(empty.front().isNull());
    EXPECT_TRUE(empty.back().isNull());
    (void)X();
}

TYPED_TEST(DeviceInfoVectors, FindAndEraseByRecord)
{
    using V = typename TestFixture::V;
    using X = typename TestFixture::X;
    const auto xs = this->records(4);
    V v = this->filled({xs[0], xs[1], xs[2]});
    // A second handle to the same record must be found, so the search goes by record and not by
    // handle object.
    const X copyOfThird = xs[2];
    EXPECT_EQ(v.find(copyOfThird), 2);
    EXPECT_TRUE(v.contains(copyOfThird));
    EXPECT_EQ(v.find(xs[3]), -1);
    EXPECT_FALSE(v.contains(xs[3]));
    // Three pushes leave a spare fourth slot; searching for an empty handle must not report it.
    EXPECT_EQ(v.find(X()), -1);

    // Matches sit at 0, 2 and 4, so erase has to close several gaps in one call and keep the order
    // of the rest.
    V repeated = this->filled({xs[1], xs[0], xs[1], xs[2], xs[1]});
    EXPECT_EQ(repeated.erase(xs[1]), 3u);
    this->expectElements(repeated, {xs[0], xs[2]});
    EXPECT_EQ(repeated.erase(xs[3]), 0u);
    EXPECT_EQ(repeated.size(), 2u);
}

TYPED_TEST(DeviceInfoVectors, ReserveResizeAndClear)
{
    using V = typename TestFixture::V;
    const auto xs = this->records(6);

    V five = this->filled({xs[0], xs[1], xs[2], xs[3], xs[4]});
    // Unlike std::vector, reserve sets the capacity exactly, even below the size: elements past
    // the second are dropped, and 0 releases the storage.
    five.reserve(2);
    this->expectElements(five, {xs[0], xs[1]});
    EXPECT_EQ(five.capacity(), 2u);
    five.reserve(0);
    EXPECT_TRUE(five.empty());
    EXPECT_EQ(five.capacity(), 0u);
    EXPECT_EQ(five.data(), nullptr);

    V three = this->filled({xs[0], xs[1], xs[2]});
    ASSERT_EQ(three.capacity(), 4u);
    // The capacity becomes the 10 asked for, not the next doubling from 4.
    three.reserve(10);
    this->expectElements(three, {xs[0], xs[1], xs[2]});
    EXPECT_EQ(three.capacity(), 10u);

    V eight = this->filled({xs[0], xs[1], xs[2]});
    eight.reserve(8);
    // Growing from 3 to 5 fills the two new places with xs[5] and also trims the reserved capacity
    // from 8 to 5.
    eight.resize(5, xs[5]);
    this->expectElements(eight, {xs[0], xs[1], xs[2], xs[5], xs[5]});
    EXPECT_EQ(eight.capacity(), 5u);
    eight.resize(5, xs[0]);
    EXPECT_EQ(eight[4], xs[5]) << "resizing to the size changes nothing";
    eight.resize(1);
    this->expectElements(eight, {xs[0]});

    eight.clear();
    EXPECT_TRUE(eight.empty());
    EXPECT_EQ(eight.capacity(), 0u);
    // five and eight are empty by now, so records 0 to 2 read 2 (xs and three) and the others 1.
    // The loop variable must stay a reference, as the test compares addresses within xs.
    for (const auto& x : xs)
        EXPECT_EQ(this->refs(x), 1 + (&x == &xs[0] || &x == &xs[1] || &x == &xs[2] ? 1 : 0))
            << "only three still holds its elements";
}

} // namespace
