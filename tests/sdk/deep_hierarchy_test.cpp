// Deep and widely shared transform hierarchies: a chain of 5,000 nested
// transforms gives its one path and answers deep dirty queries from every
// node, whichever order they are asked in, and the answers follow every
// change; transforms shared at every level give one path per placement.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "nested_scene_text.h"

namespace {

namespace sdk = ox::tovra_sdk;
using ox::String;

constexpr int kChain = 5000;

class DeepHierarchy : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.loadDefs(String()));
        const std::string text =
            nested_scene::header() + nested_scene::chainText(kChain) + nested_scene::closingText(nested_scene::chainTop());
        ASSERT_TRUE(scene.parse(String(text.c_str())));
        for (int i = 0; i < kChain; ++i) {
            chain.push_back(scene.findNode(String(("t" + std::to_string(i)).c_str())));
            ASSERT_TRUE(chain.back()) << i;
        }
        ball = scene.findNode(String("ball"));
        ASSERT_TRUE(ball);
    }

    // Every node of the scene clean; the scene's settled answer is left
    // unknown, so deep queries walk.
    void settle()
    {
        for (sdk::Node n : scene.nodes())
            n.setDirty(false);
        ball.setDirty(true);
        ball.setDirty(false);
    }

    sdk::Scene scene;
    std::vector<sdk::Node> chain;
    sdk::Node ball;
};

TEST_F(DeepHierarchy, AChainOfFiveThousandTransformsGivesOnePathThroughEveryLevel)
{
    const sdk::PathVector paths = scene.paths(String("geometry"), false);
    ASSERT_EQ(paths.size(), 1u);
    const sdk::Path path = paths[0];
    // The world, the chain and the sphere.
    EXPECT_EQ(path.count(), ox::u64(kChain + 2));
    EXPECT_EQ(path.leaf().name(), String("ball"));
    EXPECT_EQ(path.parent(0).name(), String(("t" + std::to_string(kChain - 1)).c_str()));
    // Each level moves by 0.001 along x.
    EXPECT_NEAR(path.transform()(3, 0), 0.001 * kChain, 1e-9);
    EXPECT_EQ(scene.pathsTo(String("t2500"), false).size(), 1u);
}

TEST_F(DeepHierarchy, TheNearestVisibilitySettingAboveTheLeafDecidesWhichPathsAreListed)
{
    auto visibleCount = [&]() { return scene.paths(String("geometry"), true).size(); };
    EXPECT_EQ(visibleCount(), 1u);
    ASSERT_TRUE(chain[10][String("visibility")].set(String("hidden")));
    EXPECT_EQ(visibleCount(), 0u);
    EXPECT_EQ(scene.paths(String("geometry"), false).size(), 1u);
    EXPECT_FALSE(scene.world(false).firstPathTo(ball, true));
    ASSERT_TRUE(chain[4000][String("visibility")].set(String("visible")));
    EXPECT_EQ(visibleCount(), 1u);
    EXPECT_TRUE(scene.world(false).firstPathTo(ball, true));
    ASSERT_TRUE(chain[4999][String("visibility")].set(String("hidden")));
    EXPECT_EQ(visibleCount(), 0u);
    EXPECT_EQ(scene.world(false).pathsTo(ball, true).size(), 0u);
    EXPECT_EQ(scene.world(false).pathsTo(ball, false).size(), 1u);
}

TEST_F(DeepHierarchy, DeepDirtyAnswersFollowChangesWhateverTheOrderOfTheQueries)
{
    settle();
    for (const sdk::Node& n : chain)
        EXPECT_FALSE(n.dirty(true));

    // A change at the bottom reaches every level, asked from the top down...
    ball.setDirty(true);
    for (const sdk::Node& n : chain)
        ASSERT_TRUE(n.dirty(true)) << n.name().buf();

    // ...or from the bottom up; a node not asked yet stays clean on its own.
    settle();
    ball.setDirty(true);
    EXPECT_FALSE(chain[0].dirty(false));
    for (size_t i = chain.size(); i-- > 0;)
        ASSERT_TRUE(chain[i].dirty(true)) << i;

    // Cleaning everything is seen by queries that answered dirty before.
    settle();
    for (size_t i = 0; i < chain.size(); i += 97)
        EXPECT_FALSE(chain[i].dirty(true)) << i;

    // A change in the middle reaches the levels above it only; the transform
    // let go is marked itself, those below it are not.
    settle();
    chain[kChain / 2 + 1][String("children")].input(ox::u64(0)) = sdk::Node();
    for (int i = 0; i <= kChain / 2 + 2; ++i)
        ASSERT_TRUE(chain[size_t(i)].dirty(true)) << i;
    for (int i = kChain / 2 + 3; i < kChain; ++i)
        ASSERT_FALSE(chain[size_t(i)].dirty(true)) << i;
    EXPECT_FALSE(ball.dirty(true));
}

// The scene frees its nodes in the order they were made; made from the bottom
// up, every transform of the chain but the top is still held by the one above
// when the scene lets it go, and the top then frees the whole chain link by
// link, which must not nest one destructor per link.
TEST(DeepHierarchyRelease, AChainOfFiftyThousandTransformsIsFreedWithTheScene)
{
    constexpr int kLength = 50000;
    const ox::i64 before = sdk::Node::instanceCount();
    {
        sdk::Scene scene;
        ASSERT_TRUE(scene.loadDefs(String()));
        const ox::i64 definitions = sdk::Node::instanceCount();
        std::vector<sdk::Node> chain(kLength);
        for (int i = kLength - 1; i >= 0; --i) {
            chain[size_t(i)] = scene.createNode(String("xform"), String(("c" + std::to_string(i)).c_str()));
            ASSERT_TRUE(chain[size_t(i)]) << i;
        }
        for (int i = 0; i + 1 < kLength; ++i) {
            sdk::Input element = chain[size_t(i)][String("children")].appendElement();
            ASSERT_TRUE(element) << i;
            element = chain[size_t(i) + 1];
        }
        EXPECT_EQ(sdk::Node::instanceCount(), definitions + kLength);
        chain.clear();
    }
    EXPECT_EQ(sdk::Node::instanceCount(), before);
}

TEST(DeepHierarchyShared, TransformsSharedAtEveryLevelGiveOnePathPerPlacement)
{
    sdk::Scene scene;
    ASSERT_TRUE(scene.loadDefs(String()));
    const int levels = 10;
    const std::string text = nested_scene::header() + nested_scene::sharedLevelsText(levels) +
                             nested_scene::closingText(nested_scene::sharedLevelsTop(levels));
    ASSERT_TRUE(scene.parse(String(text.c_str())));
    const sdk::PathVector paths = scene.paths(String("geometry"), false);
    ASSERT_EQ(paths.size(), ox::u64(1) << levels);
    // Every placement is a path of its own: the world, three nodes a level,
    // l0 and the sphere.
    std::vector<ox::u64> hashes;
    for (const sdk::Path& p : paths) {
        EXPECT_EQ(p.count(), ox::u64(3 + 2 * levels));
        hashes.push_back(p.hash());
    }
    std::sort(hashes.begin(), hashes.end());
    EXPECT_EQ(std::unique(hashes.begin(), hashes.end()), hashes.end());
}

} // namespace
