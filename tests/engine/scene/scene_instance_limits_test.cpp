// Small scenes that describe huge ones: a chain of 5,000 nested transforms
// prepares; instancing nested deeper or placing more instances than the
// render settings allow stops the preparation with an error that names the
// settings input and the transform, before any path is listed; a scene
// within the limits (exactly at them, too) is prepared and renders.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "../sdk/nested_scene_text.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/instance_limits.h"
#include "log_capture_support.h"
#include "orvane_render_support.h"

namespace {

namespace sdk = ox::tovra_sdk;
using ox::String;
using ox::u64;

// A scene read from text and prepared into a render scene.
struct Prepared {
    explicit Prepared(const std::string& text)
    {
        EXPECT_TRUE(scene.loadDefs(String()));
        parsed = scene.parse(String(text.c_str()));
        if (!parsed)
            return;
        render.setScene(scene);
        prepared = render.prepare(1, true);
    }

    // The render instances placed below the transform of that name.
    u64 instancesBelow(const char* xformName) const
    {
        u64 n = 0;
        for (u64 i = 0; i < render.instances.size(); ++i)
            if (render.instances[i] && render.instances[i]->node.name() == String(xformName))
                ++n;
        return n;
    }

    sdk::Scene scene;
    ox::tovra::EngineScene render;
    bool parsed = false;
    bool prepared = false;
};

std::string sharedLevelsScene(int levels, const std::string& settingsLines = std::string())
{
    return nested_scene::header() + nested_scene::sharedLevelsText(levels) +
           nested_scene::closingText(nested_scene::sharedLevelsTop(levels), settingsLines);
}

TEST(SceneInstanceLimits, AChainOfFiveThousandNestedTransformsPrepares)
{
    const int length = 5000;
    Prepared p(nested_scene::header() + nested_scene::chainText(length) +
               nested_scene::closingText(nested_scene::chainTop()));
    ASSERT_TRUE(p.parsed);
    EXPECT_TRUE(p.prepared);
    ASSERT_EQ(p.instancesBelow("t4999"), 1u);
}

struct OverLimitCase {
    const char* name;
    std::string text;
    const char* input;     // the settings input named
    const char* transform; // the transform named
};

TEST(SceneInstanceLimits, HierarchiesOverALimitStopThePreparationNamingTheInputAndTheTransform)
{
    const OverLimitCase cases[] = {
        // 30 shared levels would place 2^30 spheres; nesting stops at 16 by
        // default: l0 to l15 are shared, l16 is the seventeenth.
        {"thirty levels, default limits", sharedLevelsScene(30), "maxInstanceNesting", "'l16'"},
        {"six levels over a nesting of 4", sharedLevelsScene(6, "  .maxInstanceNesting = 4u;\n"),
         "maxInstanceNesting", "'l4'"},
        // l10 is the first to place more than 1,000 (1,024).
        {"ten levels over 1,000 instances", sharedLevelsScene(12, "  .maxInstances = 1000u;\n"), "maxInstances",
         "'l10'"},
        // 40 copies of 32 spheres: the instancer multiplies its children.
        {"an instancer over 1,000 instances",
         nested_scene::header() + nested_scene::sharedLevelsText(5) + nested_scene::instancerText("copies", "l5", 40) +
             nested_scene::closingText("copies", "  .maxInstances = 1000u;\n"),
         "maxInstances", "'copies'"},
    };
    for (const OverLimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        log_capture::LogCapture log;
        Prepared p(c.text);
        ASSERT_TRUE(p.parsed);
        EXPECT_FALSE(p.prepared);
        EXPECT_EQ(log.count(std::string("Node 'settings1', input '") + c.input + "'"), 1);
        EXPECT_EQ(log.count(std::string("transform ") + c.transform), 1);
        EXPECT_GE(log.count("the scene is not rendered"), 1);
        EXPECT_EQ(p.instancesBelow("l0"), 0u);
    }
}

// Left at its default, the instance limit is what the available memory
// holds (never above the default); a value the user set stays theirs.
TEST(SceneInstanceLimits, TheDefaultInstanceLimitFollowsTheAvailableMemory)
{
    constexpr u64 kGiB = u64(1) << 30;
    constexpr u64 kDefault = 10000000; // the declared default of "maxInstances"
    const u64 each = ox::tovra::kInstanceBytesEstimate;
    struct Case {
        const char* name;
        const char* settingsLines;
        u64 available;
        u64 limit;
        bool fromMemory;
    };
    const Case cases[] = {
        {"default, 1.5 GiB free", "", 3 * kGiB / 2, 3 * kGiB / 2 / each, true},
        {"default, 64 GiB free", "", 64 * kGiB, kDefault, false},
        {"default, memory unknown", "", 0, kDefault, false},
        {"default, almost nothing free", "", 10, 1, true},
        {"the default written out", "  .maxInstances = 10000000u;\n", 3 * kGiB / 2, 3 * kGiB / 2 / each, true},
        {"the user's larger count, 1.5 GiB free", "  .maxInstances = 20000000u;\n", 3 * kGiB / 2, 20000000, false},
        {"the user's smaller count, 64 GiB free", "  .maxInstances = 1000u;\n", 64 * kGiB, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sdk::Scene scene;
        ASSERT_TRUE(scene.loadDefs(String()));
        ASSERT_TRUE(scene.parse(String(sharedLevelsScene(2, c.settingsLines).c_str())));
        const ox::tovra::InstanceLimits limits = ox::tovra::instanceLimits(scene.settings(), c.available);
        EXPECT_EQ(limits.maxInstances, c.limit);
        EXPECT_EQ(limits.instancesFromMemory, c.fromMemory);
        EXPECT_EQ(limits.maxNesting, 16u);
    }
}

// A scene over the memory-bound default is refused before a path is listed,
// saying that memory is the bound and how to lift it.
TEST(SceneInstanceLimits, AScenePastWhatMemoryHoldsIsRefusedSayingSo)
{
    sdk::Scene scene;
    ASSERT_TRUE(scene.loadDefs(String()));
    ASSERT_TRUE(scene.parse(String(sharedLevelsScene(12).c_str())));
    log_capture::LogCapture log;
    // 2^12 spheres against room for 1,000.
    const ox::tovra::InstanceLimits limits =
        ox::tovra::instanceLimits(scene.settings(), 1000 * ox::tovra::kInstanceBytesEstimate);
    ASSERT_EQ(limits.maxInstances, 1000u);
    const ox::tovra::InstanceTally tally = ox::tovra::tallyInstances(scene.world(false), limits);
    EXPECT_EQ(tally.instances, 4096u);
    EXPECT_EQ(tally.overCount.name(), String("l10"));
    EXPECT_FALSE(ox::tovra::checkInstanceLimits(scene.world(false), scene.settings(),
                                                1000 * ox::tovra::kInstanceBytesEstimate));
    char room[32];
    std::snprintf(room, sizeof room, "%.1f MiB", 1000.0 * double(ox::tovra::kInstanceBytesEstimate) / 1048576.0);
    EXPECT_EQ(log.count((std::string("Node 'settings1', input 'maxInstances': transform 'l10' places 1024 instances, "
                                     "more than the 1000 that the ") +
                         room + " of memory available hold")),
              1);
    EXPECT_EQ(log.count("A 'maxInstances' of your own replaces this bound."), 1);
    // The user's own count is not bounded by the memory.
    sdk::Node settings = scene.settings();
    settings.input(String("maxInstances")).set(u64(5000));
    EXPECT_TRUE(ox::tovra::checkInstanceLimits(scene.world(false), settings, 1000 * ox::tovra::kInstanceBytesEstimate));
}

TEST(SceneInstanceLimits, TheTallyCountsPlacementsInstancerElementsAndSharedLevels)
{
    sdk::Scene scene;
    ASSERT_TRUE(scene.loadDefs(String()));
    const std::string text = nested_scene::header() + nested_scene::sharedLevelsText(6) +
                             nested_scene::instancerText("copies", "l6", 3) + nested_scene::closingText("copies");
    ASSERT_TRUE(scene.parse(String(text.c_str())));
    const ox::tovra::InstanceTally tally =
        ox::tovra::tallyInstances(scene.world(false), ox::tovra::InstanceLimits());
    EXPECT_EQ(tally.instances, 3u * 64u);
    // Six shared levels and the instancer.
    EXPECT_EQ(tally.nesting, 7u);
    EXPECT_FALSE(tally.overCount);
    EXPECT_FALSE(tally.overNesting);
}

TEST(SceneInstanceLimits, AHierarchyAtTheLimitsIsPreparedAndRenders)
{
    const std::string text = sharedLevelsScene(4, "  .maxInstances = 16u;\n  .maxInstanceNesting = 4u;\n");
    {
        Prepared p(text);
        ASSERT_TRUE(p.parsed);
        EXPECT_TRUE(p.prepared);
        EXPECT_EQ(p.instancesBelow("l0"), 16u);
    }
    orvane_render_test::ScratchDir dir("instance_limits");
    orvane_render_test::RenderOutput info;
    const orvane_render_test::LinearImage image = orvane_render_test::renderText(text, dir, &info);
    EXPECT_TRUE(info.finished);
    EXPECT_TRUE(info.errors.empty()) << (info.errors.empty() ? std::string() : info.errors[0]);
    EXPECT_EQ(image.width, 32);
}

} // namespace
