// The Tiki's caustics control: the camera-side walk of the caustic track,
// the per-estimator weights and the fast power of two.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/materials/material.h"
#include "engine/tiki/tiki_caustics.h"
#include "engine/tiki/tiki_connection.h"

namespace {

using ox::u32;
using ox::math::Vec3d;
using ox::math::Vec3f;
namespace tv = ox::tovra;
using tv::TikiCaustics;
using tv::TikiVertex;
using tv::TikiVertexKind;

tv::TikiKernelSettings withCaustics(TikiCaustics c, float k = 0.25f)
{
    tv::TikiKernelSettings s;
    s.caustics = c;
    s.causticsComplexity = k;
    return s;
}

// A camera path lens -> v[1] -> ... -> v[n]: each vertex's lobe specularity
// is that of the lobe that reached it (sampled at its parent), each segment
// has length 1.
struct CameraChain {
    explicit CameraChain(std::vector<float> lobes) : v(lobes.size() + 1)
    {
        v[0].kind = TikiVertexKind::Camera;
        v[0].depth = 1;
        for (size_t i = 1; i < v.size(); ++i) {
            v[i].kind = TikiVertexKind::Surface;
            v[i].parent = &v[i - 1];
            v[i].depth = u32(i + 1);
            v[i].distance = 1.0;
            v[i].lobeSpecularity = lobes[i - 1];
            v[i].arrivingSpecularity = lobes[i - 1];
            v[i].specularity = 0.1f;
            v[i].incoming = Vec3d(0.0, 0.0, -1.0);
            v[i].facingNormal = v[i].normal = Vec3f(0.0f, 0.0f, 1.0f);
        }
        v.back().kind = TikiVertexKind::Emitter;
    }
    TikiVertex& last() { return v.back(); }
    std::vector<TikiVertex> v;
};

TEST(TikiCaustics, FastPowerOfTwo)
{
    for (float g : {-13.5f, -3.3256357f, -1.5f, -1.0f, 0.0f, 0.25f, 2.0f, 7.75f})
        EXPECT_NEAR(tv::tikiFastPow2(g) / std::exp2(g), 1.0, 3e-3) << g;
    // A negative non-integer rounds down: -1.5 is 2^-2 times the quadratic at 0.5.
    const float q = (0.5f * 0.3440011f + 0.65104675f) * 0.5f + 1.0024761f;
    EXPECT_FLOAT_EQ(tv::tikiFastPow2(-1.5f), q * 0.25f);
}

TEST(TikiCaustics, FastPowerOfTwoStaysInRangeFarOut)
{
    // Far below the smallest normal float the exponent bits saturate instead
    // of wrapping into a sign or a huge value.
    for (float g : {-126.5f, -200.0f, -1e6f}) {
        const float e = tv::tikiFastPow2(g);
        EXPECT_GE(e, 0.0f) << g;
        EXPECT_LT(e, 1e-37f) << g;
    }
    EXPECT_TRUE(std::isfinite(tv::tikiFastPow2(200.0f)));
    EXPECT_GT(tv::tikiFastPow2(200.0f), 1e37f);
}

TEST(TikiCaustics, PassThroughBetweenLightAndMirrorKeepsTheTrack)
{
    // lens -> wall -> mirror -> a pane crossed without scattering -> light:
    // the pane's pass-through leaves the track at the light, so the mirror
    // still starts the chain.
    CameraChain chain({0.0f, 0.2f, 1.0f, -1.0f});
    EXPECT_EQ(tv::causticWeightEmitterHit(withCaustics(TikiCaustics::None), chain.last(), 1.0), 0.0);
    // Between the mirror and the wall it only lengthens the chain.
    CameraChain later({0.0f, 0.2f, -1.0f, 1.0f});
    EXPECT_EQ(tv::causticWeightEmitterHit(withCaustics(TikiCaustics::None), later.last(), 1.0), 0.0);
    const auto k = withCaustics(TikiCaustics::ComplexityBased, 0.01f);
    const double t = tv::tikiFastPow2(float(-13.292102 * 0.01 - 3.3256357 * 0.99));
    // Chain length 3 (light-mirror, mirror-pane, pane-wall): x = 2 T d^2 is the edge.
    EXPECT_NEAR(tv::causticWeightEmitterHit(k, later.last(), 2.0 * t * 9.0), 1.0, 1e-5);
    EXPECT_NEAR(tv::causticWeightEmitterHit(k, later.last(), 0.5 * t * 9.0), 0.0, 1e-5);
}

TEST(TikiCaustics, MirrorThenDiffuseIsDroppedWithNoneAndKeptWithAll)
{
    // Seen from the camera: lens -> diffuse wall -> mirror -> light. The light
    // left the light, met the mirror (specularity 1), then the diffuse wall.
    CameraChain chain({0.0f, 0.2f, 1.0f});
    const auto none = withCaustics(TikiCaustics::None);
    const auto all = withCaustics(TikiCaustics::All);
    const auto direct = withCaustics(TikiCaustics::OnlyDirect);
    EXPECT_EQ(tv::causticWeightEmitterHit(none, chain.last(), 1.0), 0.0);
    EXPECT_EQ(tv::causticWeightEmitterHit(all, chain.last(), 1.0), 1.0);
    // Only direct caustics: nothing scatters after the chain but the wall.
    EXPECT_EQ(tv::causticWeightEmitterHit(direct, chain.last(), 1.0), 1.0);

    // A light sample at the mirror through its mirror lobe towards the light;
    // the same at the wall, seen directly, is a plain reflection.
    tv::TikiConnection c;
    c.distance = 1.0;
    c.farCosine = 1.0;
    TikiVertex& wall = chain.v[1];
    TikiVertex& mirror = chain.v[2];
    EXPECT_EQ(tv::causticWeightLightSample(none, mirror, c, 1.0f, 1.0), 0.0);
    EXPECT_EQ(tv::causticWeightLightSample(all, mirror, c, 1.0f, 1.0), 1.0);
    EXPECT_EQ(tv::causticWeightLightSample(none, wall, c, 1.0f, 1.0), 1.0);

    // The light path's side: a vertex on the wall reached through the mirror
    // (its track is in state 1) and a diffuse lobe towards the lens.
    TikiVertex lightWall;
    lightWall.causticTrack.advance(1.0f, 1.0);
    ASSERT_EQ(lightWall.causticTrack.state, 1);
    EXPECT_EQ(tv::causticLobeFilter(none, lightWall, 0.2f), 0.0);
    EXPECT_EQ(tv::causticLobeFilter(all, lightWall, 0.2f), 1.0);
    // A further mirror lobe keeps the chain going: no caustic yet.
    EXPECT_EQ(tv::causticLobeFilter(none, lightWall, 0.9f), 1.0);

    // A vertex connection: camera vertex on the wall, light vertex on the
    // mirror (the light's first vertex, its track still at the light).
    TikiVertex origin;
    origin.kind = TikiVertexKind::Emitter;
    tv::TikiPath lightPath;
    EXPECT_EQ(tv::causticWeightConnection(none, lightPath, wall, origin, 0.2f, 1.0f, 1.0, 1.0), 0.0);
    EXPECT_EQ(tv::causticWeightConnection(all, lightPath, wall, origin, 0.2f, 1.0f, 1.0, 1.0), 1.0);
    // A diffuse light-side lobe at the light's first vertex is no caustic.
    EXPECT_EQ(tv::causticWeightConnection(none, lightPath, wall, origin, 0.2f, 0.3f, 1.0, 1.0), 1.0);
}

TEST(TikiCaustics, PhotonGatheringVertexMakesItACausticPath)
{
    // lens -> diffuse gathering vertex -> mirror -> light: the gathering
    // vertex's caustic photons carry this light, so "all" drops the hit.
    CameraChain chain({0.0f, 0.2f, 1.0f});
    tv::Material matte{ox::tovra_sdk::Node()};
    matte.maxSmoothness = 0.1f;
    chain.v[1].material = &matte;
    chain.v[1].flags |= tv::kTikiVertexSpecularA;
    // From the light: the mirror lobe (1) makes the chain, the diffuse lobe
    // (0.2) reaches the gathering vertex.
    EXPECT_TRUE(tv::isCausticPath(chain.last()));
    EXPECT_EQ(tv::causticWeightEmitterHit(withCaustics(TikiCaustics::All), chain.last(), 1.0), 0.0);
    // From the mirror the chain below is empty: nothing to carry.
    EXPECT_FALSE(tv::isCausticPath(chain.v[2]));
    // Without the flag nothing gathers there.
    chain.v[1].flags = 0;
    EXPECT_FALSE(tv::isCausticPath(chain.last()));
    // A medium event never gathers.
    chain.v[1].flags |= tv::kTikiVertexSpecularA;
    chain.v[1].kind = TikiVertexKind::Medium;
    EXPECT_FALSE(tv::isCausticPath(chain.last()));
    // A glossy gathering surface gathers no photons.
    chain.v[1].kind = TikiVertexKind::Surface;
    matte.maxSmoothness = 0.6f;
    EXPECT_FALSE(tv::isCausticPath(chain.last()));
    matte.maxSmoothness = 0.1f;
    EXPECT_TRUE(tv::isCausticPath(chain.last()));
    // A glossy chain (0.8) is not sharp enough for photons to carry it.
    chain.v[3].lobeSpecularity = 0.8f;
    EXPECT_FALSE(tv::isCausticPath(chain.last()));
}

TEST(TikiCaustics, LightSampleThroughDiffuseLobeAlwaysWeighsOne)
{
    CameraChain chain({0.0f, 0.2f});
    tv::TikiConnection c;
    c.distance = 2.0;
    c.farCosine = 0.5;
    for (TikiCaustics mode : {TikiCaustics::None, TikiCaustics::OnlyDirect, TikiCaustics::ComplexityBased})
        for (float s : {-1.0f, 0.0f, 0.3f, 0.55f})
            EXPECT_EQ(tv::causticWeightLightSample(withCaustics(mode), chain.v[2], c, s, 1.0), 1.0)
                << int(mode) << " " << s;
}

TEST(TikiCaustics, ComplexityRampAtTheLowestSetting)
{
    // lens -> diffuse -> mirror -> light, segments of length 1: the chain's
    // length is the light-to-mirror segment plus the mirror-to-wall one, 2.
    CameraChain chain({0.0f, 0.2f, 1.0f});
    const auto s = withCaustics(TikiCaustics::ComplexityBased, 0.01f);
    const double t = tv::tikiFastPow2(float(-13.292102 * 0.01 - 3.3256357 * 0.99));
    const double d2 = 4.0;
    // x = the light's area times the cosine (1 here): the solid angle is x / d^2.
    struct Case {
        double solidAngle;
        double weight;
    };
    const Case cases[] = {{2.0 * t, 1.0}, {4.0 * t, 1.0}, {0.5 * t, 0.0}, {0.1 * t, 0.0}, {1.25 * t, 0.5}};
    for (const Case& k : cases)
        EXPECT_NEAR(tv::causticWeightEmitterHit(s, chain.last(), k.solidAngle * d2), k.weight, 1e-5)
            << k.solidAngle / t;
}

TEST(TikiCaustics, ChainEndingOnExactlyPointEightFiveStaysSpecular)
{
    // A track already in the chain (state 1) meets a lobe of 0.85 on the way
    // to the lens: still in the chain, so no caustic; 0.8499 ends it.
    tv::TikiCausticTrack track;
    track.state = 1;
    track.weight = 1.0f;
    track.distance = 1.0;
    const auto none = withCaustics(TikiCaustics::None);
    CameraChain stays({0.0f, 0.85f});
    EXPECT_EQ(tv::causticWeight(none, track, stays.last(), 1.0, tv::TikiCausticKind::LightSample), 1.0);
    CameraChain ends({0.0f, 0.8499f});
    EXPECT_EQ(tv::causticWeight(none, track, ends.last(), 1.0, tv::TikiCausticKind::LightSample), 0.0);
    // The light side's rule agrees.
    tv::TikiCausticTrack light;
    light.advance(1.0f, 1.0);
    light.advance(0.85f, 1.0);
    EXPECT_EQ(light.state, 1);
}

TEST(TikiCaustics, OnlyDirectKeepsCausticsWithoutLaterScattering)
{
    // lens -> diffuse -> diffuse -> mirror -> light: the chain ends on the
    // first diffuse lobe and another diffuse bounce follows: not direct.
    CameraChain chain({0.0f, 0.3f, 0.2f, 1.0f});
    const auto direct = withCaustics(TikiCaustics::OnlyDirect);
    EXPECT_EQ(tv::causticWeightEmitterHit(direct, chain.last(), 1.0), 0.0);
    // A light vertex in state 2 whose tail is still -1 passes its lobe only
    // when the lobe does not scatter again.
    TikiVertex l;
    l.causticTrack.state = 2;
    l.causticTrack.tail = -1.0f;
    EXPECT_EQ(tv::causticLobeFilter(direct, l, -1.0f), 1.0);
    EXPECT_EQ(tv::causticLobeFilter(direct, l, 0.3f), 0.0);
}

} // namespace

namespace {

TEST(TikiCausticsComplexity, LightSampleKeepsTheUnsharpPartOfTheChain)
{
    // lens -> wall -> glossy vertex; a light sample there through a lobe of
    // 0.7 (half specular): the chain ends at the wall's diffuse lobe.
    CameraChain chain({0.0f, 0.2f});
    chain.v[2].kind = TikiVertexKind::Surface;
    const auto s = withCaustics(TikiCaustics::ComplexityBased, 0.5f);
    tv::TikiConnection c;
    c.distance = 1.0;
    c.farCosine = 1.0;
    const double t = tv::tikiFastPow2(float(-13.292102 * 0.5 - 6.63984 * 0.5));
    // Chain length 2: the connection and the glossy-to-wall segment.
    EXPECT_NEAR(tv::causticWeightLightSample(s, chain.v[2], c, 0.7f, 0.01 * t * 4.0), 0.5, 1e-6);
    EXPECT_NEAR(tv::causticWeightLightSample(s, chain.v[2], c, 0.7f, 3.0 * t * 4.0), 1.0, 1e-6);
    EXPECT_NEAR(tv::causticWeightLightSample(s, chain.v[2], c, 0.7f, 1.25 * t * 4.0), 0.75, 1e-5);
    // A sharp lobe (ramp 1) leaves nothing of a small light.
    EXPECT_NEAR(tv::causticWeightLightSample(s, chain.v[2], c, 0.9f, 0.01 * t * 4.0), 0.0, 1e-6);
    // Vertex connections are not weighed by the complexity.
    TikiVertex origin;
    origin.kind = TikiVertexKind::Emitter;
    tv::TikiPath lightPath;
    EXPECT_EQ(tv::causticWeightConnection(s, lightPath, chain.v[1], origin, 0.2f, 1.0f, 1.0, 1e-9), 1.0);
}

} // namespace
