// ox::ds::Vector: growth, exact reallocation, element moves, and values that
// refer into the vector being changed.

#include <ox/ds/vector.h>
#include <ox/string.h>

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

using ox::i32;
using ox::u64;
using ox::ds::Vector;

namespace {

// Copies the counted elements, not the spare capacity, into a std::vector, so one comparison
// checks both the order and the count.
template <class T>
std::vector<T> items(const Vector<T>& v)
{
    return std::vector<T>(v.begin(), v.end());
}

// Goes through buf() so the comparison is on characters. The result owns its text and holds no
// reference on the strings it was read from.
std::vector<std::string> texts(const Vector<ox::String>& v)
{
    std::vector<std::string> out;
    for (const ox::String& s : v)
        out.emplace_back(s.buf());
    return out;
}

// Number of holders of the shared text. Tests compare it with a starting value instead of assuming
// what a fresh string reports.
i32 refs(const ox::String& s) { return s.str()->refCount(); }

// Destroyed slots lose their value, so a read through a stale reference shows.
struct Poisoned {
    int v = 0;
    Poisoned() = default;
    Poisoned(int x) : v(x) {}
    Poisoned(const Poisoned&) = default;
    Poisoned& operator=(const Poisoned&) = default;
    ~Poisoned() { v = -1; }
};

} // namespace

TEST(DsVector, PushBackDoublesFromTwo)
{
    Vector<int> v;
    EXPECT_EQ(v.data(), nullptr);
    std::vector<u64> capacities;
    for (int i = 0; i < 5; ++i) {
        v.push_back(i * 10);
        // Recorded after each push, so the list shows where growth happens: pushes 1, 3 and 5 find
        // no free slot and give 2, 4 and 8.
        capacities.push_back(v.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<u64>{2, 2, 4, 4, 8}));
    EXPECT_EQ(items(v), (std::vector<int>{0, 10, 20, 30, 40}));
}

TEST(DsVector, ReserveReallocatesExactlyAndMayCut)
{
    // reserve is the argument under test; count and capacity are what must hold after it.
    struct Case {
        u64 pushes, reserve, count, capacity;
    };
    const Case cases[] = {
        {5, 3, 3, 3}, // below the count: cut to the first three
        {2, 6, 2, 6}, // capacity 2 -> 6, count kept
        {5, 8, 5, 8}, // same capacity: nothing changes
        {5, 0, 0, 0}, // releases the array
    };
    for (const Case& c : cases) {
        Vector<int> v;
        for (u64 i = 0; i < c.pushes; ++i)
            v.push_back(static_cast<int>(i));
        // Two pushes leave capacity 2. Raising it to 8 first makes the reserve(6) below a shrink
        // from 8 to 6 that still has room for both elements.
        if (c.pushes == 2)
            v.reserve(8);
        v.reserve(c.reserve);
        EXPECT_EQ(v.size(), c.count) << c.reserve;
        EXPECT_EQ(v.capacity(), c.capacity) << c.reserve;
        // Element i was pushed with value i, so this shows that a cut keeps the leading elements
        // in their order.
        for (u64 i = 0; i < v.size(); ++i)
            EXPECT_EQ(v[i], static_cast<int>(i));
        if (c.capacity == 0) {
            EXPECT_EQ(v.data(), nullptr);
        }
    }
}

TEST(DsVector, ClearReleasesAndSizedConstructorAlwaysAllocates)
{
    // A brace list allocates just its own length: 3, not the 4 that repeated push_back would
    // reach.
    Vector<int> v{1, 2, 3};
    EXPECT_EQ(v.capacity(), 3u);
    v.clear();
    EXPECT_EQ(v.data(), nullptr);
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.capacity(), 0u);

    // A count of zero still gives a non-null array here, unlike a default-constructed or cleared
    // vector. Callers therefore must not use data() to test for emptiness.
    Vector<int> zero(0, true, 7);
    EXPECT_NE(zero.data(), nullptr);
    EXPECT_TRUE(zero.empty());

    // The second argument decides whether the third is used as fill. With false, class elements
    // are default-constructed, which for strings means empty.
    Vector<int> filled(3, true, 7);
    EXPECT_EQ(items(filled), (std::vector<int>{7, 7, 7}));
    Vector<ox::String> defaults(2, false);
    EXPECT_EQ(texts(defaults), (std::vector<std::string>{"", ""}));
}

TEST(DsVector, ResizeAllocatesExactly)
{
    Vector<int> v;
    v.reserve(8);
    v.push_back(1);
    v.push_back(2);
    // Capacity goes down from 8 to 4 although the count grows: resize fits the array to the new
    // count. The fill value goes into the two new slots alone.
    v.resize(4, true, 9);
    EXPECT_EQ(items(v), (std::vector<int>{1, 2, 9, 9}));
    EXPECT_EQ(v.capacity(), 4u);

    // The spare room makes a reallocation visible: had the next resize done any work, the capacity
    // would have dropped from 10 to 4.
    v.reserve(10);
    v.resize(4, true, 5); // the current count: nothing, not even the fill
    EXPECT_EQ(v.capacity(), 10u);
    EXPECT_EQ(items(v), (std::vector<int>{1, 2, 9, 9}));

    v.resize(1);
    EXPECT_EQ(items(v), (std::vector<int>{1}));
    EXPECT_EQ(v.capacity(), 1u);
}

TEST(DsVector, AssignReplacesWithExactCapacity)
{
    Vector<int> v{1, 2, 3, 4, 5};
    v.assign(2, 8);
    EXPECT_EQ(items(v), (std::vector<int>{8, 8}));
    EXPECT_EQ(v.capacity(), 2u);
    v.assign(3, v[0]); // read before the old array goes
    EXPECT_EQ(items(v), (std::vector<int>{8, 8, 8}));
}

TEST(DsVector, InsertEraseFind)
{
    Vector<ox::String> v{"a", "b"};
    v.insert(2, "c"); // at the count: appends
    v.insert(0, "v");
    EXPECT_EQ(texts(v), (std::vector<std::string>{"v", "a", "b", "c"}));

    // Index 4 equals the count, one past the last element, so nothing is removed and the result is
    // false.
    EXPECT_FALSE(v.erase_at(4));
    const u64 capacity = v.capacity();
    EXPECT_TRUE(v.erase_at(0));
    EXPECT_EQ(texts(v), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(v.capacity(), capacity);
    // Reads past the count of 3 but inside the unchanged capacity, which is at least 4 because
    // four elements were stored before the removal.
    EXPECT_TRUE(v.data()[3].isEmpty()); // the vacated slot holds the default

    // extract removes what it returns: {a, b, c} becomes {a, c}, which is why "c" is then found at
    // index 1.
    EXPECT_EQ(v.extract(1), "b");
    EXPECT_EQ(v.find("c"), 1);
    EXPECT_EQ(v.find("zz"), -1);
    EXPECT_EQ(Vector<int>().find(0), -1);

    // Matches at the front and two in a row at the end: a removal loop that steps past the element
    // moved into a gap would leave a 7 behind.
    Vector<int> w{7, 1, 7, 7};
    EXPECT_EQ(w.erase(7), 3u);
    EXPECT_EQ(items(w), (std::vector<int>{1}));
    EXPECT_EQ(Vector<int>().erase(1), 0u);
}

TEST(DsVector, RemovedClassElementsAreReleased)
{
    const ox::String held("held text");
    const i32 base = refs(held);
    // Each element shares the text of held and adds one reference. A removed slot that kept its
    // old string would leave the count too high.
    Vector<ox::String> v{held, held};
    EXPECT_EQ(refs(held), base + 2);
    v.pop_back();
    EXPECT_EQ(refs(held), base + 1);
    v.erase_at(0);
    EXPECT_EQ(refs(held), base);
    v.pop_back(); // empty: nothing happens
    EXPECT_EQ(v.size(), 0u);
}

TEST(DsVector, CopyIsTightAndIndependent)
{
    Vector<ox::String> a;
    a.reserve(16);
    a.push_back("x");
    a.push_back("y");
    Vector<ox::String> b(a);
    EXPECT_EQ(b.capacity(), 2u);
    // Both vectors share the text until this assignment, which must replace the string in b
    // without touching the one in a.
    b[0] = "changed";
    EXPECT_EQ(texts(a), (std::vector<std::string>{"x", "y"}));

    Vector<ox::String> c;
    c = a;
    EXPECT_EQ(c.capacity(), 2u);
    c = std::move(b);
    EXPECT_EQ(texts(c), (std::vector<std::string>{"changed", "y"}));
}

// A value taken from the vector itself must survive the growth and the shift.
TEST(DsVector, SelfReferencingValues)
{
    Vector<ox::String> v{"a", "b"}; // full: capacity 2
    v.push_back(v[0]);
    EXPECT_EQ(texts(v), (std::vector<std::string>{"a", "b", "a"}));

    Vector<ox::String> w{"a", "b"};
    w.insert(0, w[1]); // full: grows, then shifts
    EXPECT_EQ(texts(w), (std::vector<std::string>{"b", "a", "b"}));

    // w is {b, a, b}, so w[2] is "b". The shift puts "a" into slot 2; reading the argument after
    // it would insert "a" instead.
    w.insert(1, w[2]); // room left: only the shift moves the source
    EXPECT_EQ(texts(w), (std::vector<std::string>{"b", "b", "a", "b"}));

    Vector<int> n{1, 2};
    n.push_back(n[1]);
    n.insert(0, n[2]);
    EXPECT_EQ(items(n), (std::vector<int>{2, 1, 2, 2}));

    // Capacity goes from 2 to 4 at the first push and from 4 to 8 at the third. The second push
    // fits, so both paths read a source inside the array.
    Vector<Poisoned> p{5, 6};
    p.push_back(p[0]);
    p.push_back(p[1]);
    p.push_back(p[2]); // full again: grows
    std::vector<int> values;
    for (const Poisoned& x : p)
        values.push_back(x.v);
    EXPECT_EQ(values, (std::vector<int>{5, 6, 5, 6, 5}));

    Vector<ox::String> e{"q", "r", "q"};
    // The argument is the first slot to be overwritten. Were it read again after "r" moved there,
    // the last "q" would not match and the result would be 1.
    EXPECT_EQ(e.erase(e[0]), 2u);
    EXPECT_EQ(texts(e), (std::vector<std::string>{"r"}));

    Vector<ox::String> r{"f"};
    r.resize(3, true, r[0]); // reallocates before filling
    EXPECT_EQ(texts(r), (std::vector<std::string>{"f", "f", "f"}));
}

TEST(DsVector, AbsurdSizesFailAsOutOfMemoryAndChangeNothing)
{
    Vector<ox::String> v{"a"};
    // Multiplying counts this large by an element size can wrap around 64 bits to a small number
    // of bytes, so they must be refused before any allocation.
    EXPECT_THROW(v.reserve(~0ull), std::bad_alloc);
    EXPECT_THROW(v.resize(~0ull / 2), std::bad_alloc);
    EXPECT_EQ(texts(v), (std::vector<std::string>{"a"}));
    EXPECT_EQ(v.capacity(), 1u);
}
