// Key hashes of the host layer's maps, and host object handles that share a
// hash code.

#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MObjectHandle.h>
#include <maya/MString.h>
#include <tovra_host/host.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <ox/hash.h>

#include "src/hash_keys.h"

using ox::u64;
using ox::ds::HashMap;
using TextMap = HashMap<MString, int>;
using PathMap = HashMap<MDagPath, int>;
using HandleMap = HashMap<MObjectHandle, int>;
using SceneMap = HashMap<ox::tovra_sdk::Scene, int>;
using NodeMap = HashMap<ox::tovra_sdk::Node, int>;

namespace {

// Restores the host's own hash codes when a test ends, passed or not.
struct ForcedHashCode {
    explicit ForcedHashCode(unsigned int code) { tovra_host::forceHashCode(code); }
    ~ForcedHashCode() { tovra_host::forceHashCode(std::nullopt); }
};

// A node of the host's scene, or null when this host cannot make nodes.
MObject makeNode(const char* type, const char* name)
{
    MStatus status;
    const MObject node = tovra_host::createNode(type, name, MObject::kNullObj, &status);
    EXPECT_TRUE(status || status == MS::kNotImplemented) << type;
    return node;
}

// A key whose short code is shared by distinct keys, the way host object
// handles share theirs.
struct ShortCodeKey {
    int id = 0;
    u64 code = 0;
};

} // namespace

template <>
struct ox::ds::KeyHash<ShortCodeKey> {
    static u64 get(const ShortCodeKey& k) { return k.code; }
};

template <>
struct ox::ds::KeyEqual<ShortCodeKey> {
    static bool same(const ShortCodeKey& a, const ShortCodeKey& b) { return a.id == b.id; }
};

// The map's key-equality hook: equal codes alone no longer make equal keys,
// while buckets and order still follow the code.
TEST(HashKeys, KeyEqualityHookKeepsCollidingKeysApart)
{
    HashMap<ShortCodeKey, int> map;
    const ShortCodeKey a{1, 0x305}, b{2, 0x305}, c{3, 0x405};
    map[a] = 1;
    map[b] = 2;
    map[c] = 3;
    map.set(b, 20);
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(*map.find(a), 1);
    EXPECT_EQ(*map.find(b), 20);
    EXPECT_EQ(*map.find(c), 3);
    EXPECT_EQ(map.find(ShortCodeKey{4, 0x305}), nullptr);
    const auto& bucket = map.bucket(0x05);
    ASSERT_EQ(bucket.size(), 3u);
    EXPECT_EQ(bucket[0].key.id, 1);
    EXPECT_EQ(bucket[1].key.id, 2);
    EXPECT_EQ(bucket[2].key.id, 3);
    EXPECT_TRUE(map.remove(a));
    EXPECT_EQ(map.find(a), nullptr);
    EXPECT_EQ(*map.find(b), 20);
    EXPECT_EQ(map.bucket(0x05)[0].key.id, 2);
}

TEST(HashKeys, TextKeysHashTheirUtf8Text)
{
    for (const char* text : {"tovraPbr", "a", "|group1|pCube1|pCubeShape1", "tovra\xc3\xa9"}) {
        SCOPED_TRACE(text);
        const u64 h = TextMap::keyHash(MString(text));
        EXPECT_EQ(h, ox::hash(text, ~0ull));
        // A host string and a core string of one text fall in the same place.
        EXPECT_EQ(h, ox::String(text).hash());
    }
    EXPECT_NE(TextMap::keyHash(MString("tovraPbr")), TextMap::keyHash(MString("tovrapbr")));
}

TEST(HashKeys, DagPathsHashTheirFullPathName)
{
    tovra_host::resetHost();
    tovra_host::newScene();
    const MObject shape = makeNode("mesh", "meshShape1");
    if (shape.isNull())
        GTEST_SKIP() << "this host makes no nodes";
    MDagPath path;
    ASSERT_TRUE(MDagPath::getAPathTo(shape, path));
    const std::string full = path.fullPathName().asUTF8();
    ASSERT_FALSE(full.empty());
    EXPECT_EQ(PathMap::keyHash(path), ox::hash(full.c_str(), ~0ull));
}

TEST(HashKeys, ObjectHandlesHashTheirCodeWidened)
{
    tovra_host::resetHost();
    tovra_host::newScene();
    const MObjectHandle handle(makeNode("transform", "t1"));
    EXPECT_EQ(HandleMap::keyHash(handle), static_cast<u64>(handle.hashCode()));
    ForcedHashCode forced(0xfffffffeu);
    EXPECT_EQ(HandleMap::keyHash(handle), 0xfffffffeull);
}

// Distinct objects whose handles share a hash code keep entries of their own,
// in the code's bucket, in the order they were stored.
TEST(HashKeys, HandlesWithOneCodeStayApart)
{
    tovra_host::resetHost();
    tovra_host::newScene();
    const MObjectHandle a(makeNode("transform", "a"));
    const MObjectHandle b(makeNode("transform", "b"));
    const MObjectHandle c(makeNode("transform", "c"));
    if (a.object().isNull())
        GTEST_SKIP() << "this host makes no nodes";
    ASSERT_FALSE(a == b);
    ForcedHashCode forced(0x1234u);

    HashMap<MObjectHandle, int> map;
    map[a] = 1;
    map.set(b, 2);
    map[c] = 3;
    map.set(a, 10); // replaces a's value in place
    EXPECT_EQ(map.size(), 3u);
    ASSERT_NE(map.find(a), nullptr);
    ASSERT_NE(map.find(b), nullptr);
    ASSERT_NE(map.find(c), nullptr);
    EXPECT_EQ(*map.find(a), 10);
    EXPECT_EQ(*map.find(b), 2);
    EXPECT_EQ(*map.find(c), 3);

    const auto& bucket = map.bucket(0x34);
    ASSERT_EQ(bucket.size(), 3u);
    EXPECT_TRUE(bucket[0].key == a);
    EXPECT_TRUE(bucket[1].key == b);
    EXPECT_TRUE(bucket[2].key == c);
    for (const auto& e : bucket)
        EXPECT_EQ(e.hash, 0x1234u);

    // A copy keeps them apart too; removing one leaves the others.
    HashMap<MObjectHandle, int> copy(map);
    EXPECT_TRUE(copy.remove(b));
    EXPECT_EQ(copy.find(b), nullptr);
    EXPECT_EQ(*copy.find(a), 10);
    EXPECT_EQ(*copy.find(c), 3);
    EXPECT_EQ(map.size(), 3u);

    // A handle never stored is not found although its code matches.
    const MObjectHandle other(makeNode("transform", "d"));
    EXPECT_EQ(map.find(other), nullptr);
}

// Text keys keep "equal hash is equal key": only host object handles compare.
TEST(HashKeys, OtherKeysStillCompareByHash)
{
    HashMap<ox::String, int> map;
    map["alpha"] = 1;
    map.set("alpha", 2);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_TRUE((ox::ds::KeyEqual<ox::String>::same(ox::String("x"), ox::String("y"))));
    EXPECT_TRUE((ox::ds::KeyEqual<MString>::same(MString("x"), MString("y"))));
}

TEST(HashKeys, SdkHandlesHashTheirObjectAddress)
{
    const ox::tovra_sdk::Scene scene;
    EXPECT_EQ(SceneMap::keyHash(scene),
        static_cast<u64>(reinterpret_cast<std::uintptr_t>(scene.impl())));
    const ox::tovra_sdk::Scene copy(scene); // one object, one key
    EXPECT_EQ(SceneMap::keyHash(copy), SceneMap::keyHash(scene));
    const ox::tovra_sdk::Node node;
    EXPECT_EQ(NodeMap::keyHash(node), 0u);
}
