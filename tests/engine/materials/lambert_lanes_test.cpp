// The cosine lobe's continuation taken eight paths at a time equals the
// one-path form to the bit: pdf, unit world direction, cosine to the
// geometric normal and weight sum, over a table of pairs (the quarter turns,
// the ends of the unit interval, random ones), frames (orthonormal from both
// builders, unnormalised, zero, NaN) and weights, in batches of every size up
// to a stage's; and only exact Lambert materials are taken in lanes.

#include <bit>
#include <iterator>
#include <string>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include <ox/pcg_rng.h>

#include "engine/materials/lambert.h"
#include "engine/materials/lambert_lanes.h"
#include "engine/materials/material_std.h"
#include "material_test_support.h"

namespace ox::tovra::test {
namespace {

// Equal bits, or NaN in both (a NaN's payload is not part of the answer).
bool sameBits(float a, float b)
{
    return std::bit_cast<u32>(a) == std::bit_cast<u32>(b) || (std::isnan(a) && std::isnan(b));
}

void expectSame(const CosineLobeTurn& lanes, const CosineLobeTurn& one, const char* what, size_t k)
{
    EXPECT_TRUE(sameBits(lanes.pdf, one.pdf)) << what << " job " << k;
    EXPECT_TRUE(sameBits(lanes.direction.x, one.direction.x)) << what << " job " << k;
    EXPECT_TRUE(sameBits(lanes.direction.y, one.direction.y)) << what << " job " << k;
    EXPECT_TRUE(sameBits(lanes.direction.z, one.direction.z)) << what << " job " << k;
    EXPECT_TRUE(sameBits(lanes.geometricCosine, one.geometricCosine)) << what << " job " << k;
    EXPECT_TRUE(sameBits(lanes.weightSum, one.weightSum)) << what << " job " << k;
}

math::Vec3f randomUnit(PcgRng& rng)
{
    for (;;) {
        const math::Vec3f v(2.0f * rng.uniformFloat() - 1.0f, 2.0f * rng.uniformFloat() - 1.0f,
                            2.0f * rng.uniformFloat() - 1.0f);
        const float l = math::length(v);
        if (l > 0.1f && l <= 1.0f)
            return v / l;
    }
}

enum class FrameKind { fromNormal, fromNormalTangent, unnormalised, zero, notANumber };

struct LaneCase {
    const char* name;
    FrameKind frame;
    bool edgePairs;   // pairs from the table of special values, else random
    bool oddWeights;  // zero, tiny, negative-zero and NaN weight lanes among the usual
};

const LaneCase kCases[] = {
    {"orthonormal frames, random pairs", FrameKind::fromNormal, false, false},
    {"tangent frames, random pairs", FrameKind::fromNormalTangent, false, false},
    {"orthonormal frames, special pairs", FrameKind::fromNormal, true, false},
    {"tangent frames, special pairs, odd weights", FrameKind::fromNormalTangent, true, true},
    {"unnormalised frames", FrameKind::unnormalised, false, true},
    {"zero frames", FrameKind::zero, true, false},
    {"NaN frames", FrameKind::notANumber, true, true},
};

class LambertLanes : public ::testing::TestWithParam<LaneCase> {};

TEST_P(LambertLanes, AnswerBitForBitLikeOnePathAtATime)
{
    const LaneCase& c = GetParam();
    PcgRng rng(0x51u + u64(c.frame) * 7u + (c.edgePairs ? 1u : 0u));
    const float below1 = std::nextafter(1.0f, 0.0f);
    const float specials[] = {0.0f, 1.0f, below1, 0.25f, 0.5f, 0.75f, 0.125f, 0.375f, 1e-30f, 0x1p-24f, 0.9999f};
    constexpr size_t kJobs = 32 * 9;
    std::vector<ShadingFrame> frames(kJobs);
    std::vector<math::Vec3f> normals(kJobs);
    std::vector<Lanes8> weights(kJobs);
    std::vector<CosineLobeJob> jobs(kJobs);
    for (size_t k = 0; k < kJobs; ++k) {
        const math::Vec3f n = randomUnit(rng);
        ShadingFrame& f = frames[k];
        switch (c.frame) {
        case FrameKind::fromNormal: f = ShadingFrame::fromNormal(n); break;
        case FrameKind::fromNormalTangent: f = ShadingFrame::fromNormalTangent(n, randomUnit(rng)); break;
        case FrameKind::unnormalised:
            f = ShadingFrame::fromNormal(n);
            f.normal = f.normal * (0.5f + rng.uniformFloat());
            f.tangent = f.tangent * (0.5f + rng.uniformFloat()) + randomUnit(rng) * 0.1f;
            break;
        case FrameKind::zero: f.normal = f.tangent = f.bitangent = math::Vec3f(0.0f, 0.0f, 0.0f); break;
        case FrameKind::notANumber:
            f = ShadingFrame::fromNormal(n);
            if (k % 3 == 0)
                f.tangent.y = std::numeric_limits<float>::quiet_NaN();
            else if (k % 3 == 1)
                f.normal.z = std::numeric_limits<float>::quiet_NaN();
            break;
        }
        // Geometric normals near the shading normal, across it and opposite.
        normals[k] = k % 4 == 3 ? -n : math::normalize(n + randomUnit(rng) * (k % 4 == 2 ? 1.2f : 0.3f));
        for (int l = 0; l < 8; ++l)
            weights[k][l] = rng.uniformFloat();
        if (c.oddWeights) {
            const float odd[] = {0.0f, 1e-7f, -0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f};
            for (int l = 0; l < 8; ++l)
                if ((k + l) % 3 != 0)
                    weights[k][l] = odd[(k * 3 + l) % 5];
        }
        math::Vec2f u(rng.uniformFloat(), rng.uniformFloat());
        if (c.edgePairs) {
            u.x = specials[k % std::size(specials)];
            u.y = specials[(k / std::size(specials) + k) % std::size(specials)];
        }
        jobs[k] = CosineLobeJob{&frames[k], &normals[k], &weights[k], u};
    }

    std::vector<CosineLobeTurn> one(kJobs);
    for (size_t k = 0; k < kJobs; ++k)
        sampleCosineLobeTurn(jobs[k], one[k]);
    // Batches of every size from 1 to 32, starting anywhere in the table.
    size_t start = 0;
    for (u32 count = 1; count <= 32; ++count) {
        if (start + count > kJobs)
            start = 0;
        CosineLobeTurns lanes;
        sampleCosineLobeLanes(jobs.data() + start, lanes, count);
        for (u32 k = 0; k < count; ++k)
            expectSame(lanes.at(k), one[start + k], c.name, start + k);
        start += count;
    }
    // The whole table in full batches.
    for (size_t first = 0; first < kJobs; first += CosineLobeTurns::kCapacity) {
        CosineLobeTurns lanes;
        sampleCosineLobeLanes(jobs.data() + first, lanes, CosineLobeTurns::kCapacity);
        for (u32 k = 0; k < CosineLobeTurns::kCapacity; ++k)
            expectSame(lanes.at(k), one[first + k], c.name, first + k);
    }
    if (c.frame == FrameKind::fromNormal && !c.edgePairs) {
        // The table reaches both sides of the geometric test.
        size_t above = 0;
        for (const CosineLobeTurn& t : one)
            above += t.pdf > 0.0f && t.geometricCosine >= 1e-6f ? 1u : 0u;
        EXPECT_GT(above, kJobs / 4);
        EXPECT_LT(above, kJobs);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LambertLanes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LaneCase>& info) { return std::to_string(info.index); });

// A kind derived from the Lambert may sample otherwise.
struct DerivedLambert : MaterialLambert {
    using MaterialLambert::MaterialLambert;
};

TEST(LambertLanesChoice, TakesExactlyTheLambertKind)
{
    material_test::NodeScope lambertNode("lambert");
    material_test::NodeScope metalNode("conductor");
    const MaterialLambert lambert(lambertNode.node);
    EXPECT_EQ(laneLambert(&lambert), &lambert);
    const DerivedLambert derived(lambertNode.node);
    EXPECT_EQ(laneLambert(&derived), nullptr);
    const MaterialStd metal(metalNode.node);
    EXPECT_EQ(laneLambert(&metal), nullptr);
    // Prepared, the kind is told by its mark; still exactly the Lambert.
    MaterialLambert preparedLambert(lambertNode.node);
    DerivedLambert preparedDerived(lambertNode.node);
    preparedLambert.prepare();
    preparedDerived.prepare();
    EXPECT_EQ(laneLambert(&preparedLambert), &preparedLambert);
    EXPECT_EQ(laneLambert(&preparedDerived), nullptr);
}

} // namespace
} // namespace ox::tovra::test
