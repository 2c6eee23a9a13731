#include <cmath>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "engine/data/color_map.h"
#include "engine/orvane/stage_timers.h"
#include "engine/runtime/cam16.h"
#include "engine/runtime/load_time.h"
#include "engine/runtime/timer.h"

namespace ox::tovra {
namespace {

TEST(RuntimeLoadTime, VersionAndDefaultBox)
{
    const Version v = tovraVersion();
    EXPECT_EQ(v.major, 24u);
    EXPECT_EQ(v.minor, 6u);
    EXPECT_EQ(v.patch, 0u);
    EXPECT_EQ(v.build, 0u);
    EXPECT_STREQ(v.toString().buf(), "24.6.0.0");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(defaultBbox.min[i], 0.0);
        EXPECT_EQ(defaultBbox.max[i], 0.0);
    }
}

TEST(RuntimeLoadTime, CachesStartEmpty)
{
    EXPECT_STREQ(vulkanModuleName.buf(), "libvulkan.so.1");
    EXPECT_FALSE(computeQueueFamilies[0].has_value());
    EXPECT_FALSE(computeQueueFamilies[1].has_value());
    EXPECT_EQ(reportedPhotometricFiles.find(String("a.ies")), nullptr);
    EXPECT_EQ(reportedImageErrors.find(String("a.exr")), nullptr);
    EXPECT_TRUE(cameraChangeInProgress.isEmpty());
    // Locks are plain and start unlocked.
    for (std::mutex* m : {&devLogMutex, &reportedPhotometricFilesMutex, &assertionMutex, &computeQueueFamilyMutex,
                          &bsdfTablesMutex, &reportedImageErrorsMutex, &vulkanLoadMutex}) {
        ASSERT_TRUE(m->try_lock());
        m->unlock();
    }
}

TEST(RuntimeLoadTime, TimerCountsMonotonicNanoseconds)
{
    EXPECT_EQ(Timer::queryFrequency(), 1e9);
    EXPECT_EQ(Timer::secondsPerTick, 1.0f / 1e9f);
    const u64 a = Timer::now();
    const u64 b = Timer::now();
    EXPECT_GT(a, 0u);
    EXPECT_GE(b, a);
    Timer t;
    EXPECT_GE(t.elapsedSeconds(), 0.0f);
}

TEST(RuntimeLoadTime, DefaultViewingConditions)
{
    const Cam16ViewingConditions& v = defaultViewingConditions;
    const float expected[17] = {95.047058f, 100.0f,     108.882874f, 20.0f,      50.0f,      1.0f,
                                0.8908987f, 0.69f,      1.0f,        1.0224986f, 0.9854537f, 0.92984146f,
                                0.62996054f, 0.19999999f, 1.9272137f, 1.000304f,  1.000304f};
    float fields[18];
    std::memcpy(fields, &v, sizeof(fields));
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(fields[i], expected[i]) << "field " << i;
    EXPECT_NEAR(v.achromaticWhite, 35.9417f, 1e-3f);

    math::Rgbf out;
    cam16ResponseCompression(out, math::Rgbf(97.555328f, 101.646873f, 108.476807f));
    EXPECT_NEAR(out.r, 11.8731f, 1e-3f);
    EXPECT_NEAR(out.g, 11.8932f, 1e-3f);
    EXPECT_NEAR(out.b, 11.9266f, 1e-3f);
    // Negative responses compress symmetrically before the 0.1 offset; zero gives 0.1.
    math::Rgbf neg;
    cam16ResponseCompression(neg, math::Rgbf(-97.555328f, 0.0f, 1e6f), &v);
    EXPECT_FLOAT_EQ(neg.r - 0.1f, -(out.r - 0.1f));
    EXPECT_EQ(neg.g, 0.1f);
    EXPECT_LT(neg.b, 400.1f);
}

TEST(RuntimeLoadTime, StageTimersPerThread)
{
    const StageTimers& s = threadStageTimers;
    ASSERT_EQ(s.stages.size(), 38u);
    EXPECT_STREQ(s.stages[0].name, "OnInitialize");
    EXPECT_STREQ(s.stages[7].name, "Material Sample");
    EXPECT_STREQ(s.stages[19].name, "IPR");
    EXPECT_STREQ(s.stages[28].name, "IPR9");
    EXPECT_STREQ(s.stages[37].name, "AUX9");
    const StageTimers* mine = &threadStageTimers;
    const StageTimers* other = nullptr;
    std::thread([&] { other = &threadStageTimers; }).join();
    EXPECT_NE(mine, other);
}

TEST(RuntimeLoadTime, CopyColorMap)
{
    const math::Rgbf source[] = {{0.0f, 0.04f, 0.5f}, {1.0f, 0.04045f, 0.2f}};
    Vector<math::Rgbf> dest;
    copyColorMap(dest, source, source + 2, false);
    ASSERT_EQ(dest.size(), 2u);
    EXPECT_EQ(dest[1].g, 0.04045f);
    EXPECT_EQ(&copyColorMap(dest, source, source + 2, true), &dest);
    ASSERT_EQ(dest.size(), 2u);
    EXPECT_EQ(dest[0].r, 0.0f);
    EXPECT_FLOAT_EQ(dest[0].g, 0.04f * 0.0773993805f);
    EXPECT_NEAR(dest[0].b, 0.214041f, 1e-6f);
    EXPECT_NEAR(dest[1].r, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(dest[1].g, 0.04045f * 0.0773993805f); // the threshold itself is linear
    EXPECT_NEAR(dest[1].b, 0.0331048f, 1e-6f);
    copyColorMap(dest, source, source, true);
    EXPECT_TRUE(dest.empty());
}

} // namespace
} // namespace ox::tovra
