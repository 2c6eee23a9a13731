/*
 * Checks StringVector, a growable list of strings whose handles share one list: a change made
 * through one handle shows in the others, until dup() makes a separate list. The elements are
 * handles too, so duplicating a list or filling it from a plain vector shares the texts. The cases
 * build lists, change them and compare content through items(), looking at capacity() where
 * storage matters and at impl() where sharing does. Searching, equality, joining and hashing
 * follow at the end.
 */
#include <ox/ds/vector.h>
#include <ox/string_vector.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ox::String;
using ox::StringVector;

std::vector<std::string> items(const StringVector& v)
{
    std::vector<std::string> out;
    for (const String& s : v)
        out.push_back(std::string(s.buf(), s.len()));
    return out;
}

StringVector list(std::initializer_list<const char*> texts)
{
    StringVector v;
    // Texts are appended one at a time, so the capacity comes from growth and can exceed the
    // count: three texts give 4.
    for (const char* t : texts)
        v.push_back(String(t, 0));
    return v;
}

TEST(StringVector, Construction)
{
    const StringVector empty;
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.capacity(), 0u);

    StringVector three(3);
    EXPECT_EQ(three.size(), 3u);
    EXPECT_EQ(three.capacity(), 3u);
    for (const String& s : three)
        EXPECT_TRUE(s.isEmpty());
    // All n elements share one empty text.
    EXPECT_EQ(three[0].impl(), three[2].impl());

    const StringVector init{String("a", 0), String("b", 0), String("c", 0)};
    EXPECT_EQ(items(init), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(init.capacity(), 3u);

    ox::ds::Vector<String> plain{String("x", 0), String("y", 0), String("z", 0)};
    const StringVector fromPlain(plain);
    EXPECT_EQ(items(fromPlain), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(fromPlain.capacity(), 4u); // appended one by one: 2, then 4
    EXPECT_EQ(fromPlain[1].impl(), plain[1].impl()); // elements are shared, not copied
}

TEST(StringVector, HandlesShareTheListAndDupDoesNot)
{
    StringVector a = list({"a"});
    StringVector b = a;
    // Taken before b grows, so this list must stay at one element, although its text is the same
    // object as in a.
    const StringVector copy = a.dup();
    b.push_back(String("b", 0));
    EXPECT_EQ(items(a), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(items(copy), (std::vector<std::string>{"a"}));
    EXPECT_EQ(copy[0].impl(), a[0].impl());

    StringVector c;
    c = a;
    // c has joined the list of a and b, so a sees both additions and holds a, b, c and d.
    c << String("c", 0) << String("d", 0);
    EXPECT_EQ(a.size(), 4u);
}

TEST(StringVector, AccessAndGrowth)
{
    StringVector v;
    std::vector<ox::u64> capacities;
    for (const char* t : {"a", "b", "c", "d", "e"}) {
        v.push_back(String(t, 0));
        capacities.push_back(v.capacity());
    }
    // Capacity starts at 2 and doubles when full, so the third push raises it to 4 and the fifth
    // to 8.
    EXPECT_EQ(capacities, (std::vector<ox::u64>{2, 2, 4, 4, 8}));
    EXPECT_EQ(v.front(), "a");
    EXPECT_EQ(v.back(), "e");
    EXPECT_EQ(v[2], "c");
    EXPECT_EQ(v.end() - v.begin(), 5);
}

TEST(StringVector, ModificationsFollowThePlainVector)
{
    StringVector v = list({"a", "b", "c"});
    v.insert(0, String("x", 0));
    // For insert(), position size() is valid and appends; erase_at() below needs an existing
    // element and returns false there.
    v.insert(v.size(), String("y", 0));
    EXPECT_EQ(items(v), (std::vector<std::string>{"x", "a", "b", "c", "y"}));

    EXPECT_TRUE(v.erase_at(1));
    EXPECT_FALSE(v.erase_at(v.size()));
    EXPECT_EQ(items(v), (std::vector<std::string>{"x", "b", "c", "y"}));
    // The element is returned and also removed, leaving b, c, y, which pop_back() then shortens to
    // b, c.
    EXPECT_EQ(v.extract(0), "x");
    v.pop_back();
    EXPECT_EQ(items(v), (std::vector<std::string>{"b", "c"}));

    const String s("s", 0);
    v.assign(3, s);
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(v.capacity(), 3u);
    EXPECT_EQ(v[2].impl(), s.impl());

    v.clear();
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.capacity(), 0u);
    EXPECT_EQ(v.begin(), nullptr);
    v.pop_back(); // nothing on an empty list
    EXPECT_TRUE(v.empty());
}

TEST(StringVector, ReserveAndResize)
{
    StringVector v(3);
    v.resize(5);
    EXPECT_EQ(v.size(), 5u);
    EXPECT_EQ(v.capacity(), 5u);
    for (const String& s : v)
        EXPECT_TRUE(s.isEmpty());

    StringVector w = list({"a", "b", "c"});
    // Unlike std::vector, reserve() can shrink and then drops elements: a request for 1 leaves
    // only "a".
    w.reserve(1);
    EXPECT_EQ(items(w), (std::vector<std::string>{"a"}));
    EXPECT_EQ(w.capacity(), 1u);
    w.reserve(6);
    EXPECT_EQ(w.size(), 1u);
    EXPECT_EQ(w.capacity(), 6u);
    w.resize(1); // same size: nothing at all, the capacity included
    EXPECT_EQ(w.capacity(), 6u);
    w.resize(2);
    EXPECT_EQ(items(w), (std::vector<std::string>{"a", ""}));
    w.reserve(0);
    EXPECT_TRUE(w.empty());
    EXPECT_EQ(w.begin(), nullptr);
}

TEST(StringVector, SwapIsSeenByEveryHandle)
{
    StringVector a = list({"a"});
    StringVector b = list({"b", "c"});
    const StringVector aliasOfA = a;
    // The contents of the two lists trade places, not the handles, so an older handle to a sees
    // what b held.
    a.swap(b);
    EXPECT_EQ(items(aliasOfA), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(items(b), (std::vector<std::string>{"a"}));
}

TEST(StringVector, FindContainsErase)
{
    const StringVector ab = list({"a", "b"});
    EXPECT_EQ(ab.find(String("B", 0), true), 1);
    EXPECT_EQ(ab.find(String("B", 0), false), -1);
    EXPECT_EQ(ab.find(String("b", 0), false), 1);
    EXPECT_TRUE(ab.contains(String("A", 0), true));
    EXPECT_FALSE(ab.contains(String("A", 0), false));
    EXPECT_EQ(StringVector().find(String("a", 0), false), -1);

    StringVector v = list({"a", "A", "b", "a"});
    StringVector w = v.dup();
    // Ignoring case, the key matches a, A and a, so 3 are removed. The duplicate in w is
    // unaffected and next loses only its exact A.
    EXPECT_EQ(v.erase(String("A", 0), true), 3u);
    EXPECT_EQ(items(v), (std::vector<std::string>{"b"}));
    EXPECT_EQ(w.erase(String("A", 0), false), 1u);
    EXPECT_EQ(items(w), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(StringVector().erase(String("a", 0), true), 0u);
    // Erasing by one of the list's own elements still removes all of them.
    EXPECT_EQ(w.erase(w[0], false), 2u);
    EXPECT_EQ(items(w), (std::vector<std::string>{"b"}));
}

TEST(StringVector, EqualTo)
{
    const StringVector ab = list({"a", "b"});
    const StringVector ba = list({"b", "a"});
    EXPECT_TRUE(ab.equalTo(ab, true, false));
    EXPECT_TRUE(ab.equalTo(StringVector(ab), true, false));
    EXPECT_TRUE(ab.equalTo(list({"a", "b"}), true, false));
    // The second argument asks for the same order and the third ignores case, so here the order is
    // free but the case must match.
    EXPECT_TRUE(ab.equalTo(ba, false, false));
    EXPECT_FALSE(ab.equalTo(ba, true, false));
    EXPECT_TRUE(ab.equalTo(list({"A", "B"}), true, true));
    EXPECT_FALSE(ab.equalTo(list({"A", "B"}), true, false));
    EXPECT_FALSE(ab.equalTo(list({"a", "b", "c"}), false, false));
    EXPECT_FALSE(ab.equalTo(list({"a"}), false, false));
    EXPECT_FALSE(ab.equalTo(list({"a", "c"}), false, false));
    // Unordered equality only asks that other's elements occur here.
    EXPECT_TRUE(list({"a", "a", "b"}).equalTo(list({"a", "b", "b"}), false, false));
    EXPECT_TRUE(StringVector().equalTo(StringVector(), true, false));
}

TEST(StringVector, Join)
{
    const String sep(", ", 0);
    EXPECT_EQ(list({"a", "", "b"}).join(sep), "a, b");
    EXPECT_EQ(list({"a", "b", "c"}).join(sep), "a, b, c");
    EXPECT_TRUE(StringVector().join(sep).isEmpty());
    EXPECT_EQ(list({"", "a"}).join(String(",", 0)), ",a"); // an empty first element still counts
    EXPECT_EQ(list({"a", "b"}).join(String()), "ab");
    const StringVector single = list({"only"});
    // With one element there is nothing to put together, so its own text object comes back and not
    // a copy.
    EXPECT_EQ(single.join(sep).impl(), single[0].impl());
}

TEST(StringVector, Hash)
{
    EXPECT_EQ(StringVector().hash(), 0u);
    const String x("x", 0);
    // Combining starts from 0, so a single element gives its own hash plus this constant.
    EXPECT_EQ(StringVector{x}.hash(), x.hash() + 0x9E3779B9ull);
    const StringVector ab = list({"a", "b"});
    // Each element's hash is folded into the result so far, which makes the order count: a, b and
    // b, a differ.
    EXPECT_EQ(ab.hash(), ox::hashCombine(ox::hashCombine(0, String::hash("a")), String::hash("b")));
    EXPECT_NE(ab.hash(), list({"b", "a"}).hash());
    EXPECT_EQ(ab.hash(), list({"a", "b"}).hash());
    // Empty texts hash to 0 but still take part in the combination.
    EXPECT_NE(StringVector(1).hash(), StringVector(2).hash());
}

} // namespace
