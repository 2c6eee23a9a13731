// The worker's held-back sample adds: every pixel sum and class cell ends
// with exactly the float sums that adding each sample at once would give,
// in the same order, once the adds are flushed.

#include <vector>

#include <gtest/gtest.h>

#include "engine/orvane/orvane_thread.h"

namespace {

using namespace ox;
using namespace ox::tovra;
using namespace ox::tovra::orvane::cpu;

struct Sample {
    u32 pixel;
    math::Vec3f xyz;
};

// Adds the samples both ways: held back in a PendingSamples and at once.
void compareWithDirectAdds(const std::vector<Sample>& samples, u32 pixels)
{
    std::vector<math::RgbT<float>> heldSums(pixels, math::RgbT<float>{0, 0, 0});
    std::vector<math::RgbT<float>> directSums(pixels, math::RgbT<float>{0, 0, 0});
    std::vector<float> heldCells(pixels, 0.0f), directCells(pixels, 0.0f);
    PendingSamples pending;
    for (const Sample& s : samples) {
        pending.add(&heldSums[s.pixel], &heldCells[s.pixel], s.xyz);
        directSums[s.pixel].r += s.xyz.x;
        directSums[s.pixel].g += s.xyz.y;
        directSums[s.pixel].b += s.xyz.z;
        directCells[s.pixel] += s.xyz.y;
    }
    pending.flush();
    for (u32 p = 0; p < pixels; ++p) {
        // Bit for bit: a changed order of the float adds would show.
        EXPECT_EQ(heldSums[p].r, directSums[p].r) << p;
        EXPECT_EQ(heldSums[p].g, directSums[p].g) << p;
        EXPECT_EQ(heldSums[p].b, directSums[p].b) << p;
        EXPECT_EQ(heldCells[p], directCells[p]) << p;
    }
}

TEST(OrvanePendingSamples, FlushedSumsEqualImmediateAddsInOrder)
{
    // Values whose float sum depends on the order they are added in.
    const float values[] = {1e8f, 1.0f, -1e8f, 3.5f, 1e-3f, 7e7f, -2.0f};
    const u32 counts[] = {1, PendingSamples::kDepth - 1, PendingSamples::kDepth, PendingSamples::kDepth + 1,
                          5 * PendingSamples::kDepth + 3};
    for (const u32 count : counts) {
        for (const u32 pixels : {1u, 3u, 40u}) {
            std::vector<Sample> samples;
            for (u32 i = 0; i < count; ++i) {
                const float v = values[i % 7];
                samples.push_back(Sample{(i * 7u) % pixels, math::Vec3f(v, -v * 0.5f, v * 3.0f)});
            }
            SCOPED_TRACE(testing::Message() << count << " samples on " << pixels << " pixels");
            compareWithDirectAdds(samples, pixels);
        }
    }
}

TEST(OrvanePendingSamples, AddsAreHeldOnlyUntilTheRingFillsOrAFlush)
{
    math::RgbT<float> sum{0, 0, 0};
    float cell = 0.0f;
    PendingSamples pending;
    for (u32 i = 0; i < PendingSamples::kDepth; ++i)
        pending.add(&sum, &cell, math::Vec3f(1, 2, 3));
    EXPECT_EQ(sum.g, 0.0f); // all still held
    pending.add(&sum, &cell, math::Vec3f(1, 2, 3));
    EXPECT_EQ(sum.g, 2.0f); // the oldest one made room
    EXPECT_EQ(cell, 2.0f);
    pending.flush();
    EXPECT_EQ(sum.r, float(PendingSamples::kDepth + 1));
    EXPECT_EQ(cell, 2.0f * float(PendingSamples::kDepth + 1));
    // A flushed ring holds nothing: a second flush adds nothing more.
    pending.flush();
    EXPECT_EQ(sum.b, 3.0f * float(PendingSamples::kDepth + 1));
    EXPECT_EQ(pending.count, 0u);
}

} // namespace
