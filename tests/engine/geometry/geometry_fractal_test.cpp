// The Julia-set surface: with c = 0 the set of z <- z³ + c is the unit ball,
// so marched hits must land on the unit sphere with radial normals (also
// through a scaled instance); the built-in set converges onto its estimate's
// zero; rays that miss the box, start inside it or run out of range.

#include <cmath>
#include <memory>
#include <random>

#include "geometry_test_support.h"

#include "engine/geometry/fractal_surface.h"

namespace geometry_test {
namespace {

using namespace ox::tovra;

std::unique_ptr<FractalSurface> unitBall()
{
    auto f = std::make_unique<FractalSurface>();
    std::fill(f->c, f->c + 4, 0.0f);
    f->resetBounds();
    return f;
}

TEST(Fractal, BuiltInParameters)
{
    FractalSurface f;
    const float c[4] = {-0.117f, 0.263f, 0.727f, -0.227f};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(f.c[k], c[k]);
    EXPECT_EQ(f.iterations, 256u);
    EXPECT_EQ(f.escape, 32.0f);
    EXPECT_EQ(f.maxStep, 0.01f);
    EXPECT_EQ(f.steps, 4096u);
    f.valid = false;
    f.resetBounds();
    EXPECT_TRUE(f.valid);
    const float box[6] = {-2, -2, -2, 2, 2, 2};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(f.bounds[k], box[k]);
    // Never a light.
    Instance instance;
    SurfaceSample sample;
    EXPECT_EQ(f.areaPdf(0, instance), 0.0);
    EXPECT_FALSE(f.samplePoint(sample, instance, 0.5f, Vec2f(0.5f, 0.5f)));
    EXPECT_EQ(f.primitiveCount(), 1u);
}

TEST(Fractal, EstimateOfTheUnitBall)
{
    auto f = unitBall();
    // Outside: positive, capped at the largest step; inside: not positive.
    EXPECT_EQ(f->distance(Vec3f(1.8f, 0, 0)), 0.01f);
    EXPECT_GT(f->distance(Vec3f(0, 1.002f, 0)), 0.0f);
    EXPECT_LE(f->distance(Vec3f(0, 0, 0.9f)), 0.0f);
    // The origin itself (z stays 0) counts as inside, not NaN.
    EXPECT_EQ(f->distance(Vec3f(0, 0, 0)), 0.0f);
}

TEST(Fractal, MarchedHitsLandOnTheUnitSphere)
{
    auto f = unitBall();
    std::mt19937 rng(3);
    std::normal_distribution<double> gauss;
    std::uniform_real_distribution<double> uni(-0.5, 0.5);
    int hits = 0;
    for (int i = 0; i < 200; ++i) {
        const Vec3d dir = unitD({gauss(rng), gauss(rng), gauss(rng)});
        const Vec3d o = dir * -5.0;
        // Aim at a point near the centre so the ray meets the sphere at
        // various angles.
        const Vec3d target(uni(rng), uni(rng), uni(rng));
        const Vec3d d = unitD(target - o);
        const Vec3f of(float(o.x), float(o.y), float(o.z)), df(float(d.x), float(d.y), float(d.z));
        float t;
        Vec3f n;
        ASSERT_TRUE(f->intersect(of, df, 0.0f, 1e30f, t, n)) << i;
        ++hits;
        // The exact first crossing of the unit sphere.
        const Vec3d O = widen(of), D = widen(df);
        const double b = ox::math::dot(O, D), c = ox::math::dot(O, O) - 1;
        const double exact = -b - std::sqrt(b * b - c);
        EXPECT_NEAR(t, exact, 2e-3) << i;
        const Vec3d p = O + D * double(t);
        EXPECT_LT(len(widen(n) - unitD(p)), 1e-2) << i;
    }
    EXPECT_EQ(hits, 200);
}

TEST(Fractal, ScaledInstanceThroughTheWorld)
{
    // A uniformly scaled placement: local steps are divided by the length of
    // the local direction, so the hit still lands on the scaled sphere.
    TestWorld world;
    FractalSurface* f = world.adopt(unitBall());
    world.place(f, placement({0, 0, 1}, 0.3, {2.5, 2.5, 2.5}, {1, 0, 0}));
    world.place(f, placement({1, 0, 0}, 0.0, {0.5, 0.5, 0.5}, {-20, 0, 0}));
    world.commit();
    const struct {
        Vec3f origin, direction;
        float t;
        u32 slot;
    } cases[] = {{{1, 0, 9}, {0, 0, -1}, 6.5f, 10}, {{-20, 0, 9}, {0, 0, -1}, 8.5f, 11}};
    for (const auto& c : cases) {
        const TraceRayHit rh = world.trace(c.origin, c.direction);
        ASSERT_NE(rh.hit.geometryId, kInvalidGeometryId);
        EXPECT_EQ(rh.hit.instanceId, c.slot);
        EXPECT_NEAR(rh.ray.farDistance, c.t, 5e-3f * c.t);
        const Instance& instance = world.instanceOfSlot(rh.hit.instanceId);
        Vec3f local;
        SurfaceHit hit;
        ShadingFrame frame;
        Vec2f uvs[kHitUvChannels];
        EXPECT_TRUE(f->hitDetails(local, hit, frame, uvs, rh, instance, nullptr));
        EXPECT_NEAR(len(widen(local)), 1.0, 5e-3);
        EXPECT_LT(len(widen(hit.geometricNormal) - Vec3d(0, 0, 1)), 2e-2);
        EXPECT_NEAR(ox::math::dot(frame.tangent, frame.normal), 0.0f, 1e-5f);
        EXPECT_GT(ox::math::dot(hit.above - hit.point, hit.geometricNormal), 0.0f);
        EXPECT_EQ(uvs[0], uvs[15]);
        EXPECT_EQ(uvs[0], Vec2f(rh.hit.u, rh.hit.v));
    }
}

TEST(Fractal, RayEdgeCases)
{
    auto ball = unitBall();
    float t;
    Vec3f n;
    // A ray starting inside the set's box begins 0.001 along; from the
    // centre of the ball that first point is already inside.
    ASSERT_TRUE(ball->intersect(Vec3f(0, 0, 0), Vec3f(0, 0, 1), 0.0f, 1e30f, t, n));
    EXPECT_NEAR(t, 0.001f, 1e-6f);
    // Missing the box, pointing away from it, parallel outside a slab.
    EXPECT_FALSE(ball->intersect(Vec3f(0, 5, 0), Vec3f(1, 0, 0), 0.0f, 1e30f, t, n));
    EXPECT_FALSE(ball->intersect(Vec3f(0, 0, 5), Vec3f(0, 0, 1), 0.0f, 1e30f, t, n));
    EXPECT_FALSE(ball->intersect(Vec3f(0, 0, 0), Vec3f(0, 0, 0), 0.0f, 1e30f, t, n));
    // Passing beside the ball inside the box.
    EXPECT_FALSE(ball->intersect(Vec3f(-5, 1.5f, 0), Vec3f(1, 0, 0), 0.0f, 1e30f, t, n));
    // The hit must lie strictly inside (tnear, tfar).
    EXPECT_FALSE(ball->intersect(Vec3f(0, 0, 5), Vec3f(0, 0, -1), 0.0f, 3.9f, t, n));
    EXPECT_FALSE(ball->intersect(Vec3f(0, 0, 5), Vec3f(0, 0, -1), 4.1f, 1e30f, t, n));
    ASSERT_TRUE(ball->intersect(Vec3f(0, 0, 5), Vec3f(0, 0, -1), 0.0f, 4.1f, t, n));
    EXPECT_NEAR(t, 4.0f, 2e-3f);
}

TEST(Fractal, BuiltInSetConverges)
{
    // Rays at the built-in set from several sides: each hit lies in the box
    // where the estimate has reached zero, with a unit normal that faces
    // the ray's origin.
    FractalSurface f;
    f.resetBounds();
    const Vec3f origins[] = {{0, 0, 5}, {5, 0.1f, 0}, {-4, -3, 1}, {0.2f, -5, -0.3f}};
    int hits = 0;
    for (const Vec3f& o : origins) {
        const Vec3f d = o * (-1.0f / std::sqrt(ox::math::dot(o, o)));
        float t;
        Vec3f n;
        if (!f.intersect(o, d, 0.0f, 1e30f, t, n))
            continue;
        ++hits;
        const Vec3f p = o + d * t;
        for (float c : {p.x, p.y, p.z})
            EXPECT_LE(std::fabs(c), 2.0f);
        EXPECT_LT(f.distance(p), 2e-5f);
        EXPECT_GT(f.distance(p - d * 0.05f), 0.0f); // just before it the ray was outside
        EXPECT_NEAR(ox::math::dot(n, n), 1.0f, 1e-5f);
        EXPECT_LT(ox::math::dot(n, d), 0.0f);
    }
    EXPECT_GE(hits, 2);
}

} // namespace
} // namespace geometry_test
