// A scene that places one sphere 4,096 times through six nested transforms
// (each placing the one below four times) prepares, traces and renders as
// the same scene written out flat, one transform per sphere in the same
// order: rays hit the same instance slots at the same distances, each hit
// names the transform that places the sphere on its path, and the two
// images agree bit for bit. The instance key map behind re-binding keeps
// every key, 0 included, through growth and removal.

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "../sdk/nested_scene_text.h"
#include "engine/geometry/ray.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/instance_key_map.h"
#include "orvane_render_support.h"

namespace {

namespace sdk = ox::tovra_sdk;
using ox::String;
using ox::u64;
using namespace ox::tovra;

constexpr int kLevels = 6;
constexpr int kPlacements = 1 << (2 * kLevels);

// The offset level k (1 to kLevels) adds for its child j: powers of two,
// so every sum is exact and every placement lands on its own grid point.
double stepOf(int k) { return 0.0625 * double(1 << (k - 1)); }

// Placement i in the walk order: the digit of level k (base 4, the top
// level the most significant) picks that level's child.
void placementCentre(int i, double& x, double& y)
{
    x = 0.0;
    y = 0.0;
    for (int k = 1; k <= kLevels; ++k) {
        const int j = (i >> (2 * (k - 1))) & 3;
        x += (j & 1) * stepOf(k);
        y += (j >> 1) * stepOf(k);
    }
    x -= 2.0;
    y -= 2.0;
}

std::string nestedScene()
{
    std::string t = nested_scene::header() + "sphere ball:\n  .radius = 0.03;\n";
    t += nested_scene::moved("p0", "ball", -2.0, -2.0, 0);
    for (int k = 1; k <= kLevels; ++k) {
        std::string parent = "xform p" + std::to_string(k) + ":\n";
        for (int j = 0; j < 4; ++j) {
            const std::string name = "m" + std::to_string(k) + "_" + std::to_string(j);
            t += nested_scene::moved(name, "p" + std::to_string(k - 1), (j & 1) * stepOf(k), (j >> 1) * stepOf(k), 0);
            parent += "  .children[" + std::to_string(j) + "] = " + name + ";\n";
        }
        t += parent;
    }
    return t + nested_scene::closingText("p" + std::to_string(kLevels));
}

std::string flatScene()
{
    std::string t = nested_scene::header() + "sphere ball:\n  .radius = 0.03;\n";
    std::string top = "xform all:\n";
    for (int i = 0; i < kPlacements; ++i) {
        double x, y;
        placementCentre(i, x, y);
        t += nested_scene::moved("f" + std::to_string(i), "ball", x, y, 0);
        top += "  .children[" + std::to_string(i) + "] = f" + std::to_string(i) + ";\n";
    }
    return t + top + nested_scene::closingText("all");
}

// A scene read from text, prepared and committed as a render start does.
struct Committed {
    explicit Committed(const std::string& text)
    {
        EXPECT_TRUE(scene.loadDefs(String()));
        if (!scene.parse(String(text.c_str())))
            return;
        render.setScene(scene);
        if (!render.prepare(1, true))
            return;
        UpdateFlags flags;
        flags.geometry = 1;
        bool worldChanged = false;
        if (!render.prepareWorld(flags, worldChanged))
            return;
        render.world.startCommit(render);
        render.world.waitForCommit();
        ready = render.world.committed();
    }

    // The ray down +z through (x, y).
    RayHit trace(double x, double y) const
    {
        RayHit hit;
        hit.t = 1e30;
        render.world.intersect(hit, Ray{{x, y, -5.0}, {0.0, 0.0, 1.0}}, 0.0f, false);
        return hit;
    }

    sdk::Scene scene;
    EngineScene render;
    bool ready = false;
};

u64 placedInstances(const EngineScene& render)
{
    u64 n = 0;
    for (u64 i = kReservedInstanceSlots; i < render.instances.size(); ++i)
        n += render.instances[i] != nullptr ? 1 : 0;
    return n;
}

TEST(SceneManyPlacements, NestedPlacementsTraceAsTheSceneWrittenOutFlat)
{
    const Committed nested(nestedScene());
    const Committed flat(flatScene());
    ASSERT_TRUE(nested.ready);
    ASSERT_TRUE(flat.ready);
    ASSERT_EQ(placedInstances(nested.render), u64(kPlacements));
    ASSERT_EQ(placedInstances(flat.render), u64(kPlacements));

    for (int i = 0; i < kPlacements; i += 37) {
        double x, y;
        placementCentre(i, x, y);
        const RayHit a = nested.trace(x + 0.01, y - 0.005);
        const RayHit b = flat.trace(x + 0.01, y - 0.005);
        ASSERT_NE(a.instanceIndex, kInvalidGeometryId) << "placement " << i;
        EXPECT_EQ(a.instanceIndex, b.instanceIndex) << "placement " << i;
        EXPECT_EQ(a.t, b.t) << "placement " << i;
        EXPECT_EQ(a.primId, b.primId) << "placement " << i;

        const Instance* hitNested = nested.render.instances[a.instanceIndex];
        const Instance* hitFlat = flat.render.instances[b.instanceIndex];
        ASSERT_TRUE(hitNested && hitFlat);
        EXPECT_EQ(hitNested->xform(0, 3), x) << "placement " << i;
        EXPECT_EQ(hitNested->xform(1, 3), y) << "placement " << i;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(hitNested->xform(r, c), hitFlat->xform(r, c));
                EXPECT_EQ(hitNested->inverseXform(r, c), hitFlat->inverseXform(r, c));
            }
        // A pick names the transform that places the sphere on its path.
        EXPECT_EQ(std::string(hitNested->node.name().buf()), "p0");
        EXPECT_EQ(std::string(hitFlat->node.name().buf()), "f" + std::to_string(i));
    }
    // Between the spheres nothing is hit in either.
    double x, y;
    placementCentre(0, x, y);
    EXPECT_EQ(nested.trace(x - 1.0, y - 1.0).instanceIndex, kInvalidGeometryId);
    EXPECT_EQ(flat.trace(x - 1.0, y - 1.0).instanceIndex, kInvalidGeometryId);
}

TEST(SceneManyPlacements, NestedPlacementsRenderAsTheSceneWrittenOutFlat)
{
    orvane_render_test::ScratchDir nestedDir("many_placements_nested");
    orvane_render_test::ScratchDir flatDir("many_placements_flat");
    orvane_render_test::RenderOutput nestedInfo, flatInfo;
    const orvane_render_test::LinearImage a = orvane_render_test::renderText(nestedScene(), nestedDir, &nestedInfo);
    const orvane_render_test::LinearImage b = orvane_render_test::renderText(flatScene(), flatDir, &flatInfo);
    ASSERT_TRUE(nestedInfo.finished && flatInfo.finished);
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    u64 differing = 0;
    for (size_t k = 0; k < a.rgb.size(); ++k)
        differing += a.rgb[k] != b.rgb[k] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
    // The spheres cover part of the frame: the image is not the dome alone.
    EXPECT_NE(*std::min_element(a.rgb.begin(), a.rgb.end()), *std::max_element(a.rgb.begin(), a.rgb.end()));
}

TEST(SceneManyPlacements, TheInstanceKeyMapKeepsEveryKeyThroughGrowthAndRemoval)
{
    // Keys as placements make them (hashes), with 0 and a few neighbours.
    std::mt19937_64 random(7);
    std::vector<u64> keys{0, 1, 2, 3, ~u64(0)};
    for (int i = 0; i < 20000; ++i)
        keys.push_back(random());
    std::unique_ptr<Instance[]> storage(new Instance[64]);
    InstanceKeyMap map;
    std::unordered_map<u64, Instance*> expected;
    for (size_t i = 0; i < keys.size(); ++i) {
        Instance* value = &storage[i % 64];
        EXPECT_TRUE(map.set(keys[i], value));
        expected[keys[i]] = value;
    }
    // Every third key leaves; a removed key is gone, the others stay.
    for (size_t i = 0; i < keys.size(); i += 3) {
        EXPECT_TRUE(map.remove(keys[i]));
        EXPECT_FALSE(map.remove(keys[i]));
        expected.erase(keys[i]);
    }
    EXPECT_EQ(map.size(), expected.size());
    for (u64 key : keys) {
        Instance* const* found = std::as_const(map).find(key);
        const auto it = expected.find(key);
        if (it == expected.end()) {
            EXPECT_EQ(found, nullptr) << key;
        } else {
            ASSERT_NE(found, nullptr) << key;
            EXPECT_EQ(*found, it->second) << key;
        }
    }
    map[5] = &storage[1];
    EXPECT_EQ(*map.find(5), &storage[1]);
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.find(0), nullptr);
}

} // namespace
