/*
 * Checks the typed vector classes as handles to shared, reference-counted arrays: copying, moving
 * and swapping handles, growth, removal, element comparison and conversion to BufRef. Several
 * handles are kept on one object, changed through one and read through another, so sharing shows
 * up as contents, as equal data pointers and as reference counts. Capacities are compared with
 * exact numbers, so a change of growth policy fails here even when the contents stay right. The
 * last test expands the class table, so one macro body covers each class listed there.
 */
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

#include <ox/ds/typed_vectors.h>

namespace {

using namespace ox;
using namespace ox::ds;

// Copies the elements out, so a comparison shows values and does not depend on the vector's own
// equality.
std::vector<float> contents(const FloatVector& v)
{
    return std::vector<float>(v.begin(), v.end());
}

// The expected counts equal the number of live handles, so passing a vector here must not add a
// reference of its own.
i32 refs(const RefersTo<RefCounted>& h)
{
    return h.impl()->refCount();
}

TEST(TypedVectorTest, CopiesShareTheElements)
{
    FloatVector a{1.f, 2.f};
    FloatVector b(a);
    EXPECT_EQ(refs(a), 2);
    b.push_back(7.f);
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(a.find(7.f), 2);
    EXPECT_EQ(a.data(), b.data());

    FloatVector c;
    // The object c was created with is let go; c then counts as the third handle of a's object.
    c = b;
    EXPECT_EQ(refs(a), 3);
    c.clear(); // seen through every handle
    EXPECT_TRUE(a.empty());
    // Clearing gives up the array too, not only the size, so pointers taken earlier from data()
    // are dead.
    EXPECT_EQ(a.data(), nullptr);
    {
        FloatVector d(a);
        EXPECT_EQ(refs(a), 4);
    }
    EXPECT_EQ(refs(a), 3);
}

TEST(TypedVectorTest, MovesShareAndKeepTheSource)
{
    Int32Vector a{1, 2, 3};
    Int32Vector b;
    // A move acts like a copy: the source keeps its reference and stays usable, which is why a can
    // still be read below and the count ends at 3.
    b = std::move(a);
    EXPECT_TRUE(a == b); // the same object
    EXPECT_EQ(a.size(), 3u);
    Int32Vector c(std::move(b));
    c << 4 << 5;
    EXPECT_EQ(a.size(), 5u);
    EXPECT_EQ(a.back(), 5);
    EXPECT_EQ(refs(a), 3);
}

TEST(TypedVectorTest, SwapExchangesSharedObjects)
{
    FloatVector a{1.f};
    FloatVector a2(a);
    FloatVector b{2.f, 3.f};
    FloatVector b2(b);
    // The contents of the two shared objects change places, not the handles. So a2, which takes no
    // part in the call, now reads b's old elements.
    a.swap(b);
    EXPECT_EQ(contents(a2), (std::vector<float>{2.f, 3.f}));
    EXPECT_EQ(contents(b2), (std::vector<float>{1.f}));
    // Two handles of one object: nothing changes.
    a.swap(a2);
    EXPECT_EQ(contents(a), (std::vector<float>{2.f, 3.f}));
    EXPECT_EQ(contents(a2), (std::vector<float>{2.f, 3.f}));
}

TEST(TypedVectorTest, ConstructorsAndGrowth)
{
    const Vec2iVector filled(3, true, math::Vec2i(4, 5));
    EXPECT_EQ(filled.size(), 3u);
    EXPECT_EQ(filled.capacity(), 3u);
    EXPECT_EQ(filled[2], math::Vec2i(4, 5));

    const DoubleVector list{1.0, 2.0, 3.0, 4.0, 5.0};
    EXPECT_EQ(list.capacity(), 5u);

    UInt64Vector v;
    std::vector<u64> caps;
    for (u64 i = 0; i < 5; ++i) {
        v.push_back(i);
        caps.push_back(v.capacity());
    }
    // The first push makes room for 2, and a push onto a full array doubles it: the third goes
    // from 2 to 4, the fifth from 4 to 8.
    EXPECT_EQ(caps, (std::vector<u64>{2, 2, 4, 4, 8}));
    // Unlike std::vector, reserve sets the capacity exactly and cuts elements beyond it: 0 1 2 3 4
    // becomes 0 1 2.
    v.reserve(3);
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(v.capacity(), 3u);
    // Resizing takes exactly the room asked for, with no doubling. The three new slots are filled
    // with 9, giving 0 1 2 9 9 9.
    v.resize(6, true, 9);
    EXPECT_EQ(v.capacity(), 6u);
    EXPECT_EQ(v[5], 9u);
    v.assign(2, 1);
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(v.capacity(), 2u);
}

// A value taken from the vector itself must survive the array being replaced.
TEST(TypedVectorTest, SelfReferencingValuesWhileGrowing)
{
    Vec3dVector v{math::Vec3d(1, 2, 3), math::Vec3d(4, 5, 6)};
    // The vector must be full here, or the push would not replace the array its argument refers
    // to.
    ASSERT_EQ(v.size(), v.capacity());
    v.push_back(v[0]);
    EXPECT_EQ(v[2], math::Vec3d(1, 2, 3));

    Vec3dVector w{math::Vec3d(1, 2, 3), math::Vec3d(4, 5, 6)};
    // The argument refers to slot 1, which the shift fills with another value, so the value has to
    // be held before elements move.
    w.insert(0, w[1]);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], math::Vec3d(4, 5, 6));
    EXPECT_EQ(w[1], math::Vec3d(1, 2, 3));
    EXPECT_EQ(w[2], math::Vec3d(4, 5, 6));

    // Full vector, insert in the middle of its own element.
    Int64Vector x{10, 20, 30, 40};
    ASSERT_EQ(x.size(), x.capacity());
    x.insert(1, x[3]);
    x << x.back();
    EXPECT_EQ(std::vector<i64>(x.begin(), x.end()), (std::vector<i64>{10, 40, 20, 30, 40, 40}));

    Int64Vector y{7, 8};
    // y becomes 7 8 8 8, and the assign then takes its value from the last slot of the array it
    // overwrites.
    y.resize(4, true, y[1]);
    y.assign(3, y[3]);
    EXPECT_EQ(std::vector<i64>(y.begin(), y.end()), (std::vector<i64>{8, 8, 8}));
}

TEST(TypedVectorTest, RemovalAndSearch)
{
    Int32Vector v{5, 1, 5, 5};
    // Erasing goes by value, takes out each match and returns how many there were; the array keeps
    // its capacity of 4.
    EXPECT_EQ(v.erase(5), 3u);
    EXPECT_EQ(v.size(), 1u);
    EXPECT_EQ(v.capacity(), 4u);
    // One element is left, so index 1 is out of range and is reported as false.
    EXPECT_FALSE(v.erase_at(1));
    v << 2 << 3;
    // Extract goes by index: 1 2 3 gives up the 2 and closes the gap, so 3 is then found at index
    // 1.
    EXPECT_EQ(v.extract(1), 2);
    EXPECT_EQ(v.find(3), 1);
    EXPECT_EQ(v.find(2), -1);
    v.pop_back();
    v.pop_back();
    v.pop_back(); // empty: nothing happens
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.find(3), -1);
}

TEST(TypedVectorTest, PopBackResetsTheSlotToZero)
{
    Mat4fVector m{math::Mat4f::identity(), math::Mat4f::identity()};
    m.pop_back();
    ASSERT_EQ(m.size(), 1u);
    // This slot lies past size() but within the capacity of 2, so it can still be read through
    // data().
    const float* vacated = m.data()[1].data();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(vacated[i], 0.f) << i;
}

TEST(TypedVectorTest, ElementEqualityRules)
{
    const Vec3fVector v3f{math::Vec3f(1, 2, 3)};
    // Float vectors match within a tolerance: a difference near 1e-6 passes, 1e-4 does not.
    EXPECT_TRUE(v3f.contains(math::Vec3f(1, 2, 3.000001f)));
    EXPECT_FALSE(v3f.contains(math::Vec3f(1, 2, 3.0001f)));

    // Plain floats and doubles compare exactly.
    const FloatVector f{1.f};
    EXPECT_TRUE(f.contains(1.f));
    EXPECT_FALSE(f.contains(1.000001f));
    const DoubleVector d{1.0};
    EXPECT_FALSE(d.contains(1.0 + 1e-14));

    const Vec3Vector v3d{math::Vec3d(1, 2, 3)};
    // Double vectors use a tighter tolerance: 1e-13 passes, 1e-11 does not.
    EXPECT_TRUE(v3d.contains(math::Vec3d(1, 2, 3 + 1e-13)));
    EXPECT_FALSE(v3d.contains(math::Vec3d(1, 2, 3 + 1e-11)));

    // Both corners of a box must match.
    const math::Aabbf box(math::Vec3f(0, 0, 0), math::Vec3f(1, 1, 1));
    const AabbfVector boxes{box};
    EXPECT_TRUE(boxes.contains(math::Aabbf(math::Vec3f(0, 0, 0), math::Vec3f(1, 1, 1.000001f))));
    EXPECT_FALSE(boxes.contains(math::Aabbf(math::Vec3f(0, 0, 0), math::Vec3f(1, 2, 1))));

    const Rgb8Vector bytes{math::Rgb8(1, 2, 3)};
    EXPECT_FALSE(bytes.contains(math::Rgb8(1, 2, 4)));
    const Argb8Vector packed{math::Argb8(0xFF102030u)};
    EXPECT_EQ(packed.find(math::Argb8(0xFF102030u)), 0);
}

// Each class of the table converts to a BufRef over its elements whose type
// and stride agree with the DataType tables, and the twins are classes of
// their own with the d form's DataType.
TEST(TypedVectorTest, EveryClassConvertsToABufRef)
{
    int classes = 0;
// Each expansion is a block of its own, so E, v and ref can be reused, and the trace names the
// class that failed.
#define OX_CHECK_TYPED_VECTOR(Name, Code, Elem)                                        \
    {                                                                                   \
        SCOPED_TRACE(#Name "Vector");                                                   \
        using E = Elem;                                                                 \
        const Name##Vector v(3, true, E());                                             \
        const BufRef ref = v;                                                           \
        EXPECT_EQ(ref.ptr, static_cast<const void*>(v.data()));                         \
        EXPECT_EQ(ref.type, DataType::Code);                                            \
        EXPECT_EQ(ref.count, 3u);                                                       \
        EXPECT_EQ(ref.stride, dataTypeSize(DataType::Code));                            \
        EXPECT_EQ(ref.stride, sizeof(E));                                               \
        EXPECT_EQ(ref.offset, 0u);                                                      \
        EXPECT_FALSE(ref.takeOwnership);                                                \
        ++classes;                                                                      \
    }
    OX_DS_TYPED_VECTOR_TABLE(OX_CHECK_TYPED_VECTOR)
#undef OX_CHECK_TYPED_VECTOR
    EXPECT_EQ(classes, 73);

    static_assert(!std::is_same_v<Vec3Vector, Vec3dVector>);
    static_assert(std::is_same_v<Vec3Vector::value_type, math::Vec3d>);
    static_assert(Vec3Vector::dataType == DataType::Vec3d);
    static_assert(!std::is_convertible_v<Vec3Vector, Vec3dVector>);

    const Vec3Vector twin{math::Vec3d(1, 2, 3)};
    const BufRef ref = twin;
    EXPECT_EQ(ref.type, DataType::Vec3d);
    EXPECT_EQ(ref.stride, 24u);
    // The vector is a temporary, so only the stride is read from this BufRef, never its pointer.
    EXPECT_EQ(BufRef(NullVector(1, true, nullptr)).stride, 8u);
    EXPECT_EQ(BufRef(Rgb8Vector{}).type, DataType::Rgb8);
}

} // namespace
