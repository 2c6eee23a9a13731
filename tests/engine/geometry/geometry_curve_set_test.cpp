// Curve sets: rays traced through the library's round and flat Bézier curves
// hit a straight test curve at the expected distance and curve coordinate,
// the hit bodies give the ray-facing normals and UVs of both kinds, bounds
// widen by the radius, and bad or empty arrays commit no geometry.

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/geometry/curve_set.h"
#include "engine/geometry/embree_device.h"
#include "engine/geometry/render_instance.h"
#include "world_test_support.h"

namespace ox::tovra {
namespace {

using math::Vec2f;
using math::Vec3f;
using math::Vec4f;

// A straight segment from x = -1 to x = 1 along the x axis, its control
// points evenly spaced so that the curve coordinate u is (x + 1)/2.
void straightSegment(CurveSet& c, float y, float radius)
{
    // Taken before the new points are added, so the index entry names the first of this call's
    // four control points. In an empty set it is 0, and a second call on the same set gets 4.
    const u32 first = u32(c.points.size());
    // The points already in the set are copied out and assigned again together with the new ones,
    // so calling this twice builds two segments with primitive ids 0 and 1.
    std::vector<Vec4f> pts(c.points.begin(), c.points.end());
    for (int k = 0; k < 4; ++k)
        pts.push_back(Vec4f(-1.0f + 2.0f * float(k) / 3.0f, y, 0.0f, radius));
    std::vector<u32> idx(c.indices.begin(), c.indices.end());
    idx.push_back(first);
    // A failed ASSERT in a helper returns from the helper only, so the calling test would still
    // run on.
    ASSERT_TRUE(c.points.assign(pts.data(), pts.data() + pts.size()));
    ASSERT_TRUE(c.indices.assign(idx.data(), idx.data() + idx.size()));
    c.updateBounds();
}

TraceRayHit downwardRay(float x, float y, float height = 5.0f)
{
    // Only the downward z component of the direction is set. The expected distances rely on x and
    // y of the direction being zero by default.
    TraceRayHit r;
    r.ray.originX = x;
    r.ray.originY = y;
    r.ray.originZ = height;
    r.ray.directionZ = -1.0f;
    r.ray.farDistance = 1e30f;
    return r;
}

// The record is taken by value, so the caller's ray stays untouched. In the returned copy the far
// distance has become the hit distance, or keeps its start value on a miss.
TraceRayHit trace(const CurveSet& c, TraceRayHit r)
{
    embree::intersect1(c.scene, r, false, false);
    return r;
}

struct CurveRayCase {
    bool flat;
    float x;
    // With the ray starting at height 5 and a radius of 0.1, a tube is met at 5 - 0.1 = 4.9 and a
    // ribbon at 5.0.
    float expectedT; // round tubes are met on their surface, ribbons at their centre line
};

class CurveSetRays : public ::testing::TestWithParam<CurveRayCase> {};

TEST_P(CurveSetRays, HitAtTheExpectedDistanceAndCurveCoordinate)
{
    const CurveRayCase c = GetParam();
    // The error counter is shared by the whole process, so the test compares it with its value at
    // the start and not with zero.
    const u64 errors = embree::errorCount();
    CurveSet curves;
    curves.flatBlades = c.flat;
    straightSegment(curves, 0.0f, 0.1f);
    curves.commit(test::sharedDevice());
    // This has to stop the test: with an invalid id here, a ray that hit nothing would pass the
    // comparison of geometry ids below.
    ASSERT_NE(curves.geometryId, kInvalidGeometryId);
    EXPECT_EQ(curves.primitiveCount(), 1u);

    const TraceRayHit r = trace(curves, downwardRay(c.x, 0.0f));
    ASSERT_EQ(r.hit.geometryId, curves.geometryId);
    EXPECT_EQ(r.hit.primitiveId, 0u);
    EXPECT_NEAR(r.ray.farDistance, c.expectedT, 2e-3f);
    // Evenly spaced control points make the Bézier curve linear in u, so x = -0.6 must give 0.2
    // and x = 0.5 must give 0.75.
    EXPECT_NEAR(r.hit.u, (c.x + 1.0f) * 0.5f, 2e-3f);
    // Both kinds face the viewer above: the tube's top, the ribbon turned up.
    Instance instance;
    Vec3f n;
    EXPECT_TRUE(curves.hitNormalAndUvs(n, nullptr, r, instance, false));
    EXPECT_NEAR(n.z, 1.0f, 1e-3f);

    // Beside the strand the ray misses.
    const TraceRayHit miss = trace(curves, downwardRay(c.x, 0.3f));
    // The ray at y = 0.3 passes well outside the radius of 0.1, for the tube and the ribbon alike,
    // so the id keeps its initial invalid value.
    EXPECT_EQ(miss.hit.geometryId, kInvalidGeometryId);
    EXPECT_EQ(embree::errorCount(), errors);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CurveSetRays,
                         ::testing::Values(CurveRayCase{false, 0.0f, 4.9f}, CurveRayCase{false, 0.5f, 4.9f},
                                           CurveRayCase{false, -0.6f, 4.9f}, CurveRayCase{true, 0.0f, 5.0f},
                                           CurveRayCase{true, 0.5f, 5.0f}, CurveRayCase{true, -0.6f, 5.0f}));

TEST(CurveSet, RoundHitFacesTheRayAndCarriesTheCurveCoordinates)
{
    CurveSet curves;
    straightSegment(curves, 0.0f, 0.1f);
    curves.commit(test::sharedDevice());
    // Away from the middle, x = 0.2 gives a curve coordinate near 0.6, which a fixed 0.5 could not
    // imitate.
    const TraceRayHit r = trace(curves, downwardRay(0.2f, 0.0f));
    ASSERT_EQ(r.hit.geometryId, curves.geometryId);

    Instance instance;
    Vec3f n;
    Vec2f uvs[kHitUvChannels];
    EXPECT_TRUE(curves.hitNormalAndUvs(n, uvs, r, instance, true));
    EXPECT_NEAR(n.z, 1.0f, 1e-3f);
    // With no segment UVs set, every channel repeats the hit's own pair. The values are handed on
    // without arithmetic, hence the exact comparison.
    for (const Vec2f& uv : uvs) {
        EXPECT_EQ(uv.x, r.hit.u);
        EXPECT_EQ(uv.y, r.hit.v);
    }

    Vec3f local;
    SurfaceHit hit;
    ShadingFrame frame;
    EXPECT_TRUE(curves.hitDetails(local, hit, frame, uvs, r, instance, nullptr));
    // The hit point is the tube's top, one radius above the centre line at z = 0.
    EXPECT_NEAR(hit.point.z, 0.1f, 2e-3f);
    EXPECT_NEAR(hit.geometricNormal.z, 1.0f, 1e-3f);
    // The two offset points must lie on opposite sides of the surface: above on the side the
    // normal points to, below inside the tube.
    EXPECT_GT(hit.above.z, hit.point.z);
    EXPECT_LT(hit.below.z, hit.point.z);
    EXPECT_NEAR(math::dot(frame.normal, frame.tangent), 0.0f, 1e-5f);
    EXPECT_NEAR(frame.tangent.x, 1.0f, 1e-3f) << "the tangent keeps +x";
    // The instance is left at its default placement, so local and world positions coincide.
    EXPECT_EQ(local.x, hit.point.x);
}

// A synthetic hit record: the library's normal and the ray direction.
TraceRayHit syntheticHit(const Vec3f& ng, const Vec3f& d, float u = 0.25f, float v = 0.5f, u32 primitive = 0)
{
    // No scene is traced for such a record, so the curve set under test needs neither points nor a
    // commit, and directions can be chosen that a real trace would hardly give exactly.
    TraceRayHit r;
    r.ray.originX = 0.0f;
    r.ray.originY = 0.0f;
    r.ray.originZ = 0.0f;
    r.ray.directionX = d.x;
    r.ray.directionY = d.y;
    r.ray.directionZ = d.z;
    r.ray.farDistance = 2.0f;
    // The normal need not have unit length. Callers pass lengths of 2 and 3 to show that the
    // results are normalised.
    r.hit.normalX = ng.x;
    r.hit.normalY = ng.y;
    r.hit.normalZ = ng.z;
    r.hit.u = u;
    r.hit.v = v;
    r.hit.primitiveId = primitive;
    r.hit.geometryId = 0;
    return r;
}

void expectNear(const Vec3f& a, const Vec3f& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(CurveSet, RoundHitFromInsideReturnsFalseAndTheNegatedNormal)
{
    CurveSet curves;
    Instance instance;
    Vec3f n;
    // The normal and the ray direction point the same way (their dot product is 2 * 0.8 = 1.6),
    // which means the ray leaves the tube from inside. The result is then false, with the normal
    // scaled to unit length and negated.
    const TraceRayHit r = syntheticHit(Vec3f(0, 0, 2), Vec3f(0, 0.6f, 0.8f));
    EXPECT_FALSE(curves.hitNormalAndUvs(n, nullptr, r, instance, false));
    expectNear(n, Vec3f(0, 0, -1));
    Vec3f local;
    SurfaceHit hit;
    ShadingFrame frame;
    Vec2f uvs[kHitUvChannels];
    EXPECT_FALSE(curves.hitDetails(local, hit, frame, uvs, r, instance, nullptr));
    expectNear(hit.geometricNormal, Vec3f(0, 0, -1));
    expectNear(frame.normal, Vec3f(0, 0, -1));
    // The hit's pair still reaches the UV channels when the result is false. Channel 7 stands for
    // the others.
    EXPECT_EQ(uvs[7].x, 0.25f);
    EXPECT_EQ(uvs[7].y, 0.5f);
}

// For flat curves the record's normal holds the direction along the curve. The facing normal is
// the reversed ray direction less its part along the curve, scaled to unit length.
struct FlatCase {
    Vec3f curveDirection; // the library's normal for flat curves
    Vec3f rayDirection;
    Vec3f facing;         // expected facing normal
};

class CurveSetFlatFacing : public ::testing::TestWithParam<FlatCase> {};

TEST_P(CurveSetFlatFacing, FacesTheViewerAcrossTheCurve)
{
    const FlatCase c = GetParam();
    CurveSet curves;
    curves.flatBlades = true;
    Instance instance;
    // With u = 0.25 and v = 0.5 the ribbon's UVs become 0.5 * 0.5 - 0.5 = -0.25 and 1 - 0.25 =
    // 0.75.
    const TraceRayHit r = syntheticHit(c.curveDirection, c.rayDirection, 0.25f, 0.5f);
    Vec3f n;
    Vec2f uvs[kHitUvChannels];
    EXPECT_TRUE(curves.hitNormalAndUvs(n, uvs, r, instance, true));
    expectNear(n, c.facing);
    // Flat ribbons report (0.5 v - 0.5, 1 - u).
    EXPECT_FLOAT_EQ(uvs[15].x, -0.25f);
    EXPECT_FLOAT_EQ(uvs[15].y, 0.75f);

    Vec3f local;
    SurfaceHit hit;
    ShadingFrame frame;
    EXPECT_TRUE(curves.hitDetails(local, hit, frame, uvs, r, instance, nullptr));
    expectNear(hit.geometricNormal, c.facing);
    expectNear(frame.normal, c.facing);
    EXPECT_NEAR(math::dot(frame.normal, frame.tangent), 0.0f, 1e-5f);
    EXPECT_NEAR(math::dot(frame.normal, frame.bitangent), 0.0f, 1e-5f);
    // The facing normal is made from the reversed ray direction, so this product cannot turn
    // positive. The third case below gives -0.6.
    EXPECT_LE(math::dot(hit.geometricNormal, c.rayDirection), 0.0f) << "leans towards the viewer";

    // The world-query path agrees (in double).
    Ray ray;
    ray.direction = math::Vec3d(c.rayDirection.x, c.rayDirection.y, c.rayDirection.z);
    RayHit world;
    world.ng = c.curveDirection;
    Vec3f shading, geometric;
    // The identity matrix makes world and local directions equal, so the same expected normal
    // serves both paths.
    curves.shadingNormal(shading, geometric, ray, world, math::MatT<4, double>::identity());
    expectNear(shading, c.facing);
    expectNear(geometric, c.facing);
}

// One over the square root of two, which gives the diagonal directions below unit length.
const float kS = 0.70710678f;
// In the third case the way back to the viewer is (0.6, 0, 0.8). Dropping the part along z leaves
// (0.6, 0, 0), which scales to (1, 0, 0). In the last case nothing would be left to scale, so the
// whole view direction is used.
INSTANTIATE_TEST_SUITE_P(
    Directions, CurveSetFlatFacing,
    ::testing::Values(
        // Seen square on: the facing normal is the way back to the viewer.
        FlatCase{Vec3f(1, 0, 0), Vec3f(0, -kS, -kS), Vec3f(0, kS, kS)},
        // Seen obliquely: the part of the view direction along the curve is dropped.
        FlatCase{Vec3f(1, 0, 0), Vec3f(-kS, -kS, 0), Vec3f(0, 1, 0)},
        FlatCase{Vec3f(0, 0, 3), Vec3f(-0.6f, 0, -0.8f), Vec3f(1, 0, 0)},
        // Seen exactly along the curve: the view direction itself.
        FlatCase{Vec3f(1, 0, 0), Vec3f(-1, 0, 0), Vec3f(1, 0, 0)}));

TEST(CurveSet, SegmentUvsReplaceTheHitCoordinatesOnEverySegment)
{
    // Both kinds are tried because each has its own default UVs that the segment's pair must
    // replace.
    for (bool flat : {false, true}) {
        CurveSet curves;
        curves.flatBlades = flat;
        straightSegment(curves, 0.0f, 0.1f);
        // The second strand runs at y = 1, far beyond the radius of the first, so the ray at y = k
        // can meet segment k only.
        straightSegment(curves, 1.0f, 0.1f);
        // One pair per segment, in segment order. The rays hit at a curve coordinate near 0.65,
        // which matches neither pair, so leftover hit coordinates would show.
        const Vec2f perSegment[2] = {Vec2f(0.125f, 0.25f), Vec2f(0.5f, 0.875f)};
        ASSERT_TRUE(curves.segmentUvs.assign(perSegment, perSegment + 2));
        curves.commit(test::sharedDevice());
        Instance instance;
        for (u32 k = 0; k < 2; ++k) {
            const TraceRayHit r = trace(curves, downwardRay(0.3f, float(k)));
            ASSERT_EQ(r.hit.primitiveId, k) << "flat " << flat;
            Vec2f uvs[kHitUvChannels];
            Vec3f n, local;
            curves.hitNormalAndUvs(n, uvs, r, instance, true);
            for (const Vec2f& uv : uvs) {
                EXPECT_EQ(uv.x, perSegment[k].x);
                EXPECT_EQ(uv.y, perSegment[k].y);
            }
            SurfaceHit hit;
            ShadingFrame frame;
            Vec2f detailUvs[kHitUvChannels];
            curves.hitDetails(local, hit, frame, detailUvs, r, instance, nullptr);
            EXPECT_EQ(detailUvs[kHitUvChannels - 1].x, perSegment[k].x);
            EXPECT_EQ(detailUvs[0].y, perSegment[k].y);
        }
    }
}

TEST(CurveSet, BoundsWidenByTheRadiusWhateverItsSign)
{
    struct Case {
        std::vector<Vec4f> points;
        // The three minima come first, then the three maxima.
        float box[6];
    };
    // In the third case the smallest x is min(1 - 0.25, -1 - 1) = -2 and the largest is max(1 +
    // 0.25, -1 + 1) = 1.25, so each point widens by its own radius. With no points the box stays
    // inverted, its minima above its maxima.
    const Case cases[] = {
        {{Vec4f(0, 0, 0, 0.5f)}, {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}},
        {{Vec4f(0, 0, 0, -0.5f)}, {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}},
        {{Vec4f(1, 2, 3, 0.25f), Vec4f(-1, 4, 0, 1.0f)}, {-2.0f, 1.75f, -1.0f, 1.25f, 5.0f, 3.25f}},
        {{}, {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX}},
    };
    for (const Case& c : cases) {
        CurveSet curves;
        ASSERT_TRUE(curves.points.assign(c.points.data(), c.points.data() + c.points.size()));
        curves.updateBounds();
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(curves.bounds[k], c.box[k]) << "axis " << k << " of " << c.points.size() << " points";
    }
}

TEST(CurveSet, TangentAndWorldQueryUvsAreFixed)
{
    CurveSet curves;
    Vec4f t(0, 0, 0, 0);
    const math::MatT<4, double> m = test::rotationZ(0.7);
    // The tangent is written into the caller's vector and that same vector is returned. Neither
    // the rotation nor the channel number changes the result.
    EXPECT_EQ(&curves.uvTangent(t, RayHit(), m, 3), &t);
    EXPECT_EQ(t.x, 1.0f);
    EXPECT_EQ(t.y, 0.0f);
    EXPECT_EQ(t.z, 0.0f);
    EXPECT_EQ(t.w, 1.0f);
    Vec2f uvs[kHitUvChannels];
    curves.hitUvChannels(uvs, Vec3f(0, 0, 1), Vec2f(0.3f, 0.6f), 0);
    for (const Vec2f& uv : uvs) {
        EXPECT_EQ(uv.x, 0.3f);
        EXPECT_EQ(uv.y, 0.6f);
    }
}

TEST(CurveSet, EmptyOrOutOfRangeArraysCommitNoGeometry)
{
    const u64 errors = embree::errorCount();
    CurveSet empty;
    empty.commit(test::sharedDevice());
    // Even without geometry the commit leaves a scene behind, so an empty set can be traced and
    // simply reports a miss.
    EXPECT_NE(empty.scene, nullptr);
    EXPECT_EQ(empty.geometryId, kInvalidGeometryId);
    EXPECT_EQ(trace(empty, downwardRay(0, 0)).hit.geometryId, kInvalidGeometryId);

    CurveSet broken;
    straightSegment(broken, 0.0f, 0.1f);
    const u32 past[] = {0, 1}; // the second segment would read points 1 to 4 of 4
    ASSERT_TRUE(broken.indices.assign(past, past + 2));
    broken.commit(test::sharedDevice());
    // The first segment is valid and lies under the ray, yet one bad index keeps the whole set
    // out.
    EXPECT_EQ(broken.geometryId, kInvalidGeometryId);
    EXPECT_EQ(trace(broken, downwardRay(0, 0)).hit.geometryId, kInvalidGeometryId);
    // The arrays are turned down without the ray tracing library reporting an error.
    EXPECT_EQ(embree::errorCount(), errors);
}

TEST(CurveSet, PlacedByAnInstanceInTheWorld)
{
    auto curves = std::make_unique<CurveSet>();
    straightSegment(*curves, 0.0f, 0.1f);
    test::TestWorld world;
    world.surfaces.push_back(curves.get());
    // Scaled by 2 and lifted by 1: the tube's top lies at z = 1.2.
    auto instance = test::place(curves.get(), test::translation(0, 0, 1) * test::scaling(2, 2, 2), 10);
    world.instances.push_back(instance.get());
    world.commit();

    RayHit hit;
    // The incoming distance is the far limit of the search, so it starts huge.
    hit.t = 1e30;
    Ray ray;
    ray.origin = math::Vec3d(1.0, 0.0, 5.0);
    ray.direction = math::Vec3d(0.0, 0.0, -1.0);
    world.world.intersect(hit, ray, 0.0f, false);
    ASSERT_EQ(hit.instanceIndex, 10u);
    // The ray starts at z = 5 and meets the tube's top at 1.2, which leaves 3.8.
    EXPECT_NEAR(hit.t, 3.8, 5e-3);
    // World x = 1 is local x = 0.5 under the scale of 2, and (0.5 + 1) / 2 = 0.75.
    EXPECT_NEAR(hit.u, 0.75f, 2e-3f);
    Vec3f shading, geometric;
    curves->shadingNormal(shading, geometric, ray, hit, instance->inverseXform);
    EXPECT_NEAR(shading.z, 1.0f, 1e-3f);
}

} // namespace
} // namespace ox::tovra
