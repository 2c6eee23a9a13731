// ox::ds::HashMap: key hashes, bucket order, find-or-insert, removal and copies.

#include <ox/ds/hashmap.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using ox::u64;
using ox::ds::HashMap;

namespace {

// Keys whose hashes share one bucket, in increasing key order.
std::vector<u64> keysInOneBucket(u64 bucket, int count)
{
    std::vector<u64> keys;
    for (u64 k = 0; static_cast<int>(keys.size()) < count; ++k)
        if (HashMap<u64, int>::bucketIndex(HashMap<u64, int>::keyHash(k)) == bucket)
            keys.push_back(k);
    return keys;
}

template <class K, class V>
std::vector<std::pair<K, V>> entries(const HashMap<K, V>& m)
{
    std::vector<std::pair<K, V>> out;
    for (const auto& e : m)
        out.emplace_back(e.key, e.value);
    return out;
}

} // namespace

TEST(HashMap, KeyHashes)
{
    // FNV-1a over the eight bytes, lowest first.
    const std::pair<u64, u64> fnv[] = {
        {0, 0xa8c7f832281a39c5ull},
        {1, 0x89cd31291d2aefa4ull},
        {0x0123456789abcdefull, 0x37eb3f3347761c55ull},
        {~0ull, 0x8cf51a8bfca3883dull},
    };
    for (const auto& [key, hash] : fnv)
        EXPECT_EQ((HashMap<u64, int>::keyHash(key)), hash) << key;

    int object = 0;
    void* p = &object;
    EXPECT_EQ((HashMap<void*, int>::keyHash(p)), ox::ds::fnv1a64(reinterpret_cast<std::uintptr_t>(p)));

    const ox::String s("scene");
    EXPECT_EQ((HashMap<ox::String, int>::keyHash(s)), s.hash());
    EXPECT_EQ((HashMap<ox::String, int>::keyHash(ox::String())), 0u);
}

TEST(HashMap, FindOrInsertAppendsToTheKeysBucket)
{
    HashMap<ox::String, int> m;
    EXPECT_TRUE(m.empty());
    m["alpha"] = 1;
    ++m["alpha"];
    EXPECT_EQ(m["beta"], 0); // a missing key gets the default value
    EXPECT_EQ(m.size(), 2u);
    ASSERT_NE(m.find("alpha"), nullptr);
    EXPECT_EQ(*m.find("alpha"), 2);
    EXPECT_EQ(m.find("gamma"), nullptr);
    EXPECT_FALSE(m.contains("gamma"));

    const ox::String alpha("alpha");
    const auto& bucket = m.bucket(alpha.hash() & 0xff);
    ASSERT_GE(bucket.size(), 1u);
    EXPECT_EQ(bucket[0].hash, alpha.hash());
    EXPECT_EQ(bucket[0].key, alpha);
}

TEST(HashMap, OrderWithinABucketIsInsertionOrder)
{
    const std::vector<u64> keys = keysInOneBucket(7, 4);
    HashMap<u64, int> m;
    m[keys[2]] = 2;
    m[keys[0]] = 0;
    m[keys[3]] = 3;
    m[keys[1]] = 1;
    EXPECT_EQ(entries(m), (std::vector<std::pair<u64, int>>{{keys[2], 2}, {keys[0], 0}, {keys[3], 3}, {keys[1], 1}}));

    m.set(keys[0], 10); // replaced in place
    EXPECT_TRUE(m.remove(keys[2]));
    EXPECT_FALSE(m.remove(keys[2]));
    EXPECT_EQ(entries(m), (std::vector<std::pair<u64, int>>{{keys[0], 10}, {keys[3], 3}, {keys[1], 1}}));
}

TEST(HashMap, IterationRunsOverBucketsInOrder)
{
    const u64 late = keysInOneBucket(200, 1)[0];
    const u64 early = keysInOneBucket(3, 1)[0];
    const u64 middle = keysInOneBucket(100, 1)[0];
    HashMap<u64, int> m;
    m[late] = 1;
    m[early] = 2;
    m[middle] = 3;
    EXPECT_EQ(entries(m), (std::vector<std::pair<u64, int>>{{early, 2}, {middle, 3}, {late, 1}}));

    std::vector<u64> seen;
    m.forEach([&](u64 key, int) { seen.push_back(key); });
    EXPECT_EQ(seen, (std::vector<u64>{early, middle, late}));

    m.clear();
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.begin(), m.end());
}

TEST(HashMap, CopiesAreTightAndShareTheHandles)
{
    HashMap<ox::String, ox::String> a;
    const ox::String value("shared value");
    for (int i = 0; i < 40; ++i)
        a[ox::String(("key" + std::to_string(i)).c_str())] = value;
    const ox::i32 before = value.str()->refCount();

    HashMap<ox::String, ox::String> b(a);
    EXPECT_EQ(value.str()->refCount(), before + 40);
    EXPECT_EQ(entries(b), entries(a));
    for (u64 i = 0; i < HashMap<ox::String, ox::String>::kBucketCount; ++i)
        EXPECT_EQ(b.bucket(i).capacity(), b.bucket(i).size());

    b["key0"] = "other";
    EXPECT_EQ(*a.find("key0"), value);

    // copyBuckets onto a part of a map: the previous entries are released.
    HashMap<ox::String, ox::String> c;
    c["key1"] = "old";
    auto* end = HashMap<ox::String, ox::String>::copyBuckets(a.buckets(), a.buckets() + 256, c.buckets());
    EXPECT_EQ(end, c.buckets() + 256);
    EXPECT_EQ(entries(c), entries(a));
}

namespace {

// A map holds no buckets until its first entry, and a cleared map gives them
// back: an empty map is a pointer and the bounds of its stored run. Every
// operation treats it as 256 empty buckets.
TEST(HashMap, EmptyMapsHoldNoBuckets)
{
    static_assert(sizeof(HashMap<ox::String, ox::String>) <= 2 * sizeof(void*));
    HashMap<ox::String, int> m;
    const auto& cm = m;
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.size(), 0u);
    EXPECT_EQ(cm.find("a"), nullptr);
    EXPECT_FALSE(m.remove("a"));
    EXPECT_TRUE(m.begin() == m.end());
    EXPECT_TRUE(cm.begin() == cm.end());
    EXPECT_EQ(cm.bucket(7).size(), 0u);
    int visits = 0;
    cm.forEach([&](const ox::String&, int) { ++visits; });
    EXPECT_EQ(visits, 0);

    HashMap<ox::String, int> copy(m);
    EXPECT_TRUE(copy.empty());
    m.set("a", 1);
    m.set("b", 2);
    HashMap<ox::String, int> full(m);
    EXPECT_EQ(full.size(), 2u);
    m.clear();
    EXPECT_TRUE(m.empty());
    EXPECT_TRUE(m.begin() == m.end());
    m.set("c", 3);
    EXPECT_EQ(*m.find("c"), 3);
    EXPECT_EQ(full.size(), 2u);
    std::swap(m, full);
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(full.size(), 1u);
}

} // namespace

// Only the run of buckets between the lowest and highest used one is stored.
// Keys landing outside it widen it, below and above, without moving any entry:
// references to values stay good, and the table reads as 256 buckets
// throughout.
TEST(HashMap, TheStoredRunGrowsWithoutMovingEntries)
{
    const u64 b40 = keysInOneBucket(40, 1)[0];
    const std::vector<u64> b41 = keysInOneBucket(41, 2);
    const u64 b10 = keysInOneBucket(10, 1)[0];
    const u64 b60 = keysInOneBucket(60, 1)[0];
    const u64 b250 = keysInOneBucket(250, 1)[0];
    HashMap<u64, int> m;
    int& first = m[b40];
    first = 1;
    m[b41[0]] = 2;
    int& second = m[b41[1]];
    second = 3;
    m[b10] = 4; // below the run
    m[b60] = 5; // above it
    const HashMap<u64, int>& cm = m;
    EXPECT_EQ(cm.bucket(9).size(), 0u);
    EXPECT_EQ(cm.bucket(200).size(), 0u);
    ASSERT_EQ(cm.bucket(41).size(), 2u);
    EXPECT_EQ(&cm.bucket(41)[1].value, &second);
    m[b250] = 6; // past half of the table: the whole of it
    EXPECT_EQ(&first, m.find(b40));
    EXPECT_EQ(&second, m.find(b41[1]));
    first = 10;
    EXPECT_EQ(entries(m), (std::vector<std::pair<u64, int>>{
                              {b10, 4}, {b40, 10}, {b41[0], 2}, {b41[1], 3}, {b60, 5}, {b250, 6}}));
    EXPECT_EQ(m.size(), 6u);

    // A copy keeps the run; the whole table is there for copyBuckets.
    HashMap<u64, int> part;
    part[b40] = 7;
    HashMap<u64, int> copy(part);
    EXPECT_EQ(entries(copy), (std::vector<std::pair<u64, int>>{{b40, 7}}));
    HashMap<u64, int> whole;
    auto* end = HashMap<u64, int>::copyBuckets(copy.buckets(), copy.buckets() + 256, whole.buckets());
    EXPECT_EQ(end, whole.buckets() + 256);
    EXPECT_EQ(entries(whole), entries(copy));
    EXPECT_TRUE(copy.remove(b40));
    EXPECT_FALSE(copy.remove(b10));
    EXPECT_TRUE(copy.empty());
}
