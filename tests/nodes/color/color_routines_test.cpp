/*
 * Checks the blend, colour and preset helpers against fixed values. Preset lookups return
 * references, so the tests compare addresses as well as contents. A name that is not in the table
 * must lead to the same default entry whichever table or thread asks for it.
 */
#include "color/color_routines.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace ox::nodes;
using ox::String;
using Rgba = ox::math::RgbaT<double>;

TEST(ColorRoutinesTest, LinearLightBlend)
{
    // The results follow base + 2 * blend - 1, held to 0..1: base 0.8 with blend 0.9 gives 1.6 and
    // ends at 1, while 0.2 with 0.3 gives -0.2 and ends at 0.
    struct Case {
        double base, blend, result;
    } cases[] = {
        {0.2, 0.5, 0.2}, // neutral blend leaves the base
        {0.8, 0.9, 1.0}, // clamped above
        {0.2, 0.3, 0.0}, // clamped below
        {0.4, 0.6, 0.6},  {0.6, 0.4, 0.4}, {0.5, 1.0, 1.0}, {0.5, 0.0, 0.0}, {0.0, 0.75, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(linearLightBlend(c.base, c.blend), c.result, 1e-12) << c.base << ", " << c.blend;
}

TEST(ColorRoutinesTest, ColorFromInts)
{
    EXPECT_TRUE(colorFromInts(0, 0, 0) == Rgba(0, 0, 0, 1));
    EXPECT_TRUE(colorFromInts(1, 2, -3) == Rgba(1, 2, -3, 1));
}

TEST(ColorRoutinesTest, PresetOfFoundAndMissing)
{
    PresetTable table;
    table.set(String("gold"), Preset{0.47, {1.0, 0.78, 0.34, 1.0}});
    table.set(String("diamond"), Preset{2.42, {0.9, 0.9, 0.9, 1.0}});
    // A fresh entry holds the default until assigned.
    const Preset& fresh = table[String("fresh")];
    EXPECT_EQ(fresh.ior, 2.42);
    EXPECT_TRUE(fresh.color == Rgba(1, 1, 1, 1));

    const Preset& gold = presetOf(table, String("gold"));
    EXPECT_EQ(gold.ior, 0.47);
    EXPECT_TRUE(gold.color == Rgba(1.0, 0.78, 0.34, 1.0));

    const Preset& missing = presetOf(table, String("unobtainium"));
    EXPECT_EQ(missing.ior, 2.42);
    EXPECT_TRUE(missing.color == Rgba(1, 1, 1, 1));
    // The default is one shared entry, also for an empty table.
    EXPECT_EQ(&missing, &presetOf(PresetTable(), String("gold")));
}

TEST(ColorRoutinesTest, PresetDefaultIsSharedAcrossThreads)
{
    const PresetTable table;
    // Sized before the threads start, so each thread writes its own element without a lock; the
    // elements are read after the joins.
    std::vector<const Preset*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = &presetOf(table, String("none")); });
    for (auto& t : threads)
        t.join();
    for (const Preset* p : seen) {
        EXPECT_EQ(p, seen[0]);
        EXPECT_EQ(p->ior, 2.42);
    }
}
