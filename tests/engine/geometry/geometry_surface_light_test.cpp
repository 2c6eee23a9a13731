// Emitting surfaces: Monte Carlo estimates of the solid angle and of the
// cosine-weighted solid angle (irradiance of a unit radiance) from
// sampleLight against closed forms, agreement of lightPdf with the samples,
// refusal instead of a zero pdf, the word that nothing is drawn, area
// samplers uniform in area (chi-square), and the pinned values of the
// planar and point lights.

#include <cmath>
#include <memory>
#include <random>

#include "chi_square.h"
#include "geometry_test_support.h"

#include "engine/geometry/cylinder_surface.h"
#include "engine/geometry/disk_surface.h"
#include "engine/geometry/point_surface.h"
#include "engine/geometry/polygonal_surface.h"
#include "engine/geometry/quad_surface.h"
#include "engine/geometry/sphere_surface.h"

namespace geometry_test {
namespace {

using namespace ox::tovra;

// An instance of a surface made a light: its record set up and prepared.
struct Light {
    // instance and record point at each other, so a Light must not be copied or moved: the copy's
    // pointers would still lead to the source. The surface is held by reference and has to outlive
    // it. The two preparation calls come after the links are in place.
    Light(Intersector& surface, const Mat4d& m)
        : instance(10, ox::tovra_sdk::Node(), 10, &surface, m, nullptr, nullptr, 0u)
    {
        record.instance = &instance;
        instance.lightEntry = &record;
        surface.setupSphericalRectangle(instance);
        surface.prepareLightSampling(instance);
    }
    // Takes a point from the surface's local space to the world, translation included.
    Vec3d point(const Vec3d& local) const { return apply(instance.xform, local, 1); }

    Instance instance;
    LightRecord record;
};

Vec3f narrowV(const Vec3d& v) { return Vec3f(float(v.x), float(v.y), float(v.z)); }

TEST(GeometryLightReference, KnownSolidAngles)
{
    // A unit square seen from distance 1 along its axis, the configuration that the quad light is
    // pinned to further down.
    const std::vector<Vec3d> square = {{-0.5, -0.5, 1}, {0.5, -0.5, 1}, {0.5, 0.5, 1}, {-0.5, 0.5, 1}};
    EXPECT_NEAR(polygonSolidAngle(square, Vec3d()), 0.8054317, 1e-7);
    EXPECT_NEAR(triangleSolidAngle({0, 0, 1}, {1, 0, 1}, {0, 1, 1}), 0.3398369, 1e-7);
    // A disk of radius 1 at height 1: the polygon formula tends to the closed form.
    std::vector<Vec3d> ring;
    // For r = h = 1 the closed forms are 2π(1 - 1/√2) ≈ 1.840 for the solid angle and π r² / (h² +
    // r²) = π / 2 for the irradiance. 4096 corners come within 1e-5 of both.
    for (int i = 0; i < 4096; ++i)
        ring.push_back({std::cos(2 * kPi * i / 4096), std::sin(2 * kPi * i / 4096), 1});
    EXPECT_NEAR(polygonSolidAngle(ring, Vec3d()), 2 * kPi * (1 - 1 / std::sqrt(2.0)), 1e-5);
    EXPECT_NEAR(polygonIrradiance(ring, Vec3d(), Vec3d(0, 0, 1)), kPi / 2, 1e-5);
}

// A quad light and a receiver. The receiver is given in the quad's local space and goes through m
// with it, so it is scaled and mirrored too.
struct QuadCase {
    const char* name;
    Mat4d m;
    float w, h;
    Vec3d localReceiver; // local z > 0: the emitting side
};

class GeometryQuadLight : public ::testing::TestWithParam<QuadCase> {};

TEST_P(GeometryQuadLight, EstimatesMatchTheClosedForms)
{
    const QuadCase& c = GetParam();
    QuadSurface quad;
    quad.setSize(c.w, c.h);
    Light light(quad, c.m);
    // The corners run round the rectangle in order, as a polygon formula needs; swapping two would
    // describe a crossed outline.
    const std::vector<Vec3d> corners = {light.point({-c.w / 2.0, -c.h / 2.0, 0}), light.point({c.w / 2.0, -c.h / 2.0, 0}),
                                        light.point({c.w / 2.0, c.h / 2.0, 0}), light.point({-c.w / 2.0, c.h / 2.0, 0})};
    const Vec3d p = light.point(c.localReceiver);
    const Vec3d centre = light.point({0, 0, 0});
    // The receiver faces the centre of the light. The closed forms take p and n in double, while
    // the estimate gets them narrowed to float.
    const Vec3d n = unitD(centre - p);
    const LightEstimate e = estimateLight(quad, light.instance, narrowV(p), narrowV(n), 200000, 11);
    EXPECT_EQ(e.failures, 0);
    expectEstimate(e.solidAngle, e.solidAngleSigma, polygonSolidAngle(corners, p), "solid angle");
    expectEstimate(e.irradiance, e.irradianceSigma, polygonIrradiance(corners, p, n), "irradiance");
}

// Half a turn about x points the local +z down, and the shift then lifts the quad to z = 1. A
// local receiver (0, 0, 1) thus lands on the world origin.
const Mat4d kFacingDown = placement({1, 0, 0}, kPi, {1, 1, 1}, {0, 0, 1});

// The cases cover both ways of sampling the quad, near and far. FarUniformArea has a unit area and
// d² = 0.09 + 0.04 + 36 = 36.13, above the switch at 32. The names become parts of test names and
// must stay letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeometryQuadLight,
    ::testing::Values(QuadCase{"UnitSquareAtDistance1", kFacingDown, 1, 1, {0, 0, 1}},
                      QuadCase{"FarUniformArea", kFacingDown, 1, 1, {0.3, -0.2, 6}},
                      QuadCase{"RotatedNonUniformNear", placement({1, 2, 3}, 0.7, {1.5, 0.6, 1.1}, {0.3, -0.2, 0.5}),
                               2, 1, {0.4, 0.2, 0.8}},
                      QuadCase{"RotatedNonUniformFar", placement({1, 2, 3}, 0.7, {1.5, 0.6, 1.1}, {0.3, -0.2, 0.5}),
                               2, 1, {0.4, 0.2, 9}},
                      QuadCase{"Mirrored", placement({-1, 0.5, 2}, 2.1, {-1.2, 0.9, 0.8}, {-1.5, 1.0, -0.3}), 1.5,
                               1, {-0.3, 0.2, 1.2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GeometryQuadLight, UnitSquareSolidAngleIsPinned)
{
    QuadSurface quad;
    quad.setSize(1, 1);
    Light light(quad, kFacingDown);
    EXPECT_NEAR(light.record.geometry.rectangle.solidAngle(Vec3f(0, 0, 0)), 0.8054317f, 2e-6f);
    LightPdfQuery query;
    query.instance = &light.instance;
    query.point = Vec3f(0, 0, 0);
    // The flag is set on purpose before the call, so that the check below proves lightPdf clears
    // it and does not merely leave it alone.
    query.flags = LightSample::kPerArea;
    ASSERT_TRUE(quad.lightPdf(query));
    // The density is uniform over the solid angle: 1 / 0.8054 ≈ 1.242 per steradian.
    EXPECT_NEAR(query.pdf, 1 / 0.8054317f, 1e-5f);
    EXPECT_EQ(query.flags & LightSample::kPerArea, 0u) << "per solid angle near the light";
    // In the light's plane: outside the rectangle nothing, inside a hemisphere.
    EXPECT_EQ(light.record.geometry.rectangle.solidAngle(Vec3f(2, 0, 1)), 0.0f);
    // The solid angle is zero here, and its inverse would be infinite, so lightPdf has to refuse.
    query.point = Vec3f(2, 0, 1);
    EXPECT_FALSE(quad.lightPdf(query));
    EXPECT_NEAR(light.record.geometry.rectangle.solidAngle(Vec3f(0.1f, 0.2f, 1)), 2 * kPi, 1e-5);
}

TEST(GeometryQuadLight, NearFarSwitch)
{
    QuadSurface quad;
    quad.setSize(1, 1);
    Light light(quad, kFacingDown); // area 1: near while d² < 32
    LightPdfQuery query;
    query.instance = &light.instance;
    // 5.5² = 30.25 is below the switch and 5.7² = 32.49 above it. The far distance must come last,
    // because the check after the loop reads the pdf it leaves behind.
    for (const float d : {5.5f, 5.7f}) {
        query.point = Vec3f(0, 0, 1 - d);
        ASSERT_TRUE(quad.lightPdf(query));
        EXPECT_EQ((query.flags & LightSample::kPerArea) != 0, d * d >= 32) << d;
    }
    EXPECT_EQ(query.pdf, 1.0f) << "far: the inverse area";
}

TEST(GeometryQuadLight, AreaIsExactUnderNonUniformScale)
{
    QuadSurface quad;
    quad.setSize(2, 3);
    // The area is 2 · 3 scaled by 2 and 0.5, which is 6. The factor 7 acts along the normal and
    // must not enter.
    Light light(quad, placement({1, 1, 0}, 0.9, {2, 0.5, 7}, {1, 2, 3}));
    EXPECT_NEAR(light.record.totalArea, 2 * 2 * 3 * 0.5, 1e-5);
    EXPECT_NEAR(quad.areaPdf(0, light.instance), 1 / 6.0, 1e-7);
}

TEST(GeometryQuadLight, ConeFootprint)
{
    QuadSurface quad;
    quad.setSize(4, 2);
    // Scaled by 2, the quad is 8 by 4 in the world. The footprint's centre is in local units, so
    // the world point (1, 0.5) is expected at (0.5, 0.25).
    Light light(quad, placement({0, 0, 1}, 0.0, {2, 2, 2}, {0, 0, 0}));
    ConeFootprint f;
    // Cosine 1: a footprint of radius 0 at the projection of the point.
    ASSERT_TRUE(quad.coneTest(f, Vec3f(1, 0.5f, 3), 1.0f, light.instance));
    EXPECT_EQ(f.valid, 1);
    EXPECT_NEAR(f.centreX, 0.5, 1e-7);
    EXPECT_NEAR(f.centreY, 0.25, 1e-7);
    EXPECT_EQ(f.radius, 0.0);
    ConeFootprint miss;
    // The projection at x = 9 lies outside the half width of 4, and with radius 0 nothing of the
    // footprint can reach the quad.
    EXPECT_FALSE(quad.coneTest(miss, Vec3f(9, 0, 3), 1.0f, light.instance));
    EXPECT_EQ(miss.valid, 0);
    // A small footprint: samples uniform over the world disk of radius R,
    // those outside the rectangle refused; the pdf ignores the point.
    const float cosine = 0.999f;
    // The cone's axis meets the quad 0.05 from its edge at x = 4, while the footprint's radius is
    // about 0.09, so part of the disk hangs over the edge.
    ASSERT_TRUE(quad.coneTest(f, Vec3f(3.95f, 0, 2), cosine, light.instance));
    // The tangent of the cone's half angle times the height 2. radiusX is the same length in local
    // units, hence r / 2.
    const double r = std::sqrt(1 - double(cosine) * cosine) * 2 / cosine;
    EXPECT_NEAR(f.radius, r, 1e-6);
    EXPECT_NEAR(f.radiusX, r / 2, 1e-6);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> uni(0, 1);
    int refused = 0;
    for (int i = 0; i < 4000; ++i) {
        SurfaceSample s;
        if (!quad.sampleFromPoint(s, light.instance, &f, 0.5f, Vec2f(uni(rng), uni(rng)))) {
            ++refused;
            continue;
        }
        EXPECT_LE(s.position.x, 4.0 + 1e-9);
        EXPECT_NEAR(len(Vec3d(s.position.x - 3.95, s.position.y, 0)), 0.0, r * (1 + 1e-6));
        // The pdf is that of the whole disk, not raised for the part cut off by the edge. Refused
        // draws then count as zero in an estimate, which keeps it unbiased.
        EXPECT_NEAR(s.pdf, 1 / (kPi * r * r), 1e-9 * s.pdf);
    }
    EXPECT_GT(refused, 0);
    EXPECT_NEAR(quad.pdfFromPoint(light.instance, 0, &f), 1 / (kPi * r * r), 1e-6 / (kPi * r * r));
    // A large footprint falls back to uniform sampling and the area pdf.
    ConeFootprint wide;
    // A cosine of 0.5 is a half angle of 60°, so at height 4 the footprint's radius is about 6.9,
    // larger than the quad's half sizes 4 and 2.
    ASSERT_TRUE(quad.coneTest(wide, Vec3f(0, 0, 4), 0.5f, light.instance));
    EXPECT_EQ(quad.pdfFromPoint(light.instance, 0, &wide), quad.areaPdf(0, light.instance));
}

TEST(GeometryQuadLight, CornerAndSideTests)
{
    QuadSurface quad;
    quad.setSize(2, 2);
    Light light(quad, Mat4d::identity());
    const Vec3f up(0, 0, 1);
    EXPECT_TRUE(quad.isFacing(Vec3f(0, 0, 1), light.instance));
    EXPECT_FALSE(quad.isFacing(Vec3f(5, 0, 0), light.instance)) << "in the plane";
    // The corners lie at x = -1 and x = 1, well in front of a plane at x = 5 facing -x. The last
    // argument picks the side asked about: the two calls below differ in it alone and give
    // opposite answers.
    EXPECT_TRUE(quad.cornersInHalfSpace(Vec3f(5, 0, 0), Vec3f(-1, 0, 0), light.instance, true)) << "z = 0 counts";
    EXPECT_FALSE(quad.cornersInHalfSpace(Vec3f(5, 0, 0), Vec3f(1, 0, 0), light.instance, true));
    EXPECT_TRUE(quad.cornersInHalfSpace(Vec3f(5, 0, 0), Vec3f(1, 0, 0), light.instance, false));
    EXPECT_FALSE(quad.inFrontOfPlane(Vec3f(0, 0, -1), up, light.instance, true, true)) << "behind the light";
    EXPECT_TRUE(quad.inFrontOfPlane(Vec3f(0, 0, 1), up, light.instance, true, true));
    // The light lies behind the receiver's plane. The call above has the same point and normal but
    // true as its last argument, and there the corners do not decide.
    EXPECT_FALSE(quad.inFrontOfPlane(Vec3f(0, 0, 1), up, light.instance, true, false));
}

TEST(GeometryDiskLight, OnAxisClosedForms)
{
    DiskSurface disk;
    disk.setRadius(0.8f);
    const Mat4d m = placement({1, -1, 0.5}, 2.4, {1.3, 1.3, 1.3}, {0.5, 1, -2});
    Light light(disk, m);
    // The scale acts on the height as well as on the radius, so both are taken to world units
    // before they enter the formulas.
    const double radius = 0.8 * 1.3;
    EXPECT_NEAR(light.record.totalArea, kPi * radius * radius, 1e-5);
    for (const double hLocal : {0.4, 1.5, 6.0}) {
        const Vec3d p = light.point({0, 0, hLocal});
        // For a local height of 0.4, h = 0.52 and h² + R² = 0.2704 + 1.0816 = 1.352, which gives a
        // solid angle of about 3.473 and an irradiance of 0.8π.
        const double h = hLocal * 1.3;
        const Vec3d n = unitD(light.point({0, 0, 0}) - p);
        const LightEstimate e = estimateLight(disk, light.instance, narrowV(p), narrowV(n), 200000, 5);
        expectEstimate(e.solidAngle, e.solidAngleSigma, 2 * kPi * (1 - h / std::sqrt(h * h + radius * radius)),
                       "solid angle");
        expectEstimate(e.irradiance, e.irradianceSigma, kPi * radius * radius / (h * h + radius * radius),
                       "irradiance");
    }
}

TEST(GeometrySphereLight, ClosedForms)
{
    SphereSurface sphere;
    sphere.setRadius(0.6f);
    Light light(sphere, placement({0, 1, 1}, 1.1, {1.5, 1.5, 1.5}, {1, -1, 2}));
    const double radius = 0.9;
    EXPECT_NEAR(light.record.totalArea, 4 * kPi * radius * radius, 1e-4);
    // World distances from the centre, all beyond the radius 0.9. The formulas need this: the
    // receiver is outside and the whole sphere lies above its horizon.
    for (const double distance : {1.2, 3.0, 20.0}) {
        const Vec3d centre = light.point({0, 0, 0});
        const Vec3d p = centre + unitD({1, 2, -0.5}) * distance;
        const Vec3d n = unitD(centre - p);
        const LightEstimate e = estimateLight(sphere, light.instance, narrowV(p), narrowV(n), 200000, 9);
        // s is the sine of the angle the sphere's radius spans. At 1.2 it is 0.75, giving an
        // irradiance of 0.5625π and a solid angle of about 2.127.
        const double s = radius / distance;
        expectEstimate(e.solidAngle, e.solidAngleSigma, 2 * kPi * (1 - std::sqrt(1 - s * s)), "solid angle");
        expectEstimate(e.irradiance, e.irradianceSigma, kPi * s * s, "irradiance");
    }
}

class GeometryPolygonLight : public ::testing::TestWithParam<u32> {};

TEST_P(GeometryPolygonLight, EstimatesMatchTheClosedForms)
{
    const u32 sides = GetParam();
    PolygonalSurface polygon;
    polygon.setParameters(1.1f, sides);
    Light light(polygon, placement({2, -1, 1}, 0.8, {0.9, 0.9, 0.9}, {0, 1, 1}));
    std::vector<Vec3d> corners;
    // Without at least three sides the light is a disk, which the closed forms see as a polygon of
    // 4096 corners.
    const u32 count = sides >= 3 ? sides : 4096;
    for (u32 j = 0; j < count; ++j) {
        const double a = 2 * kPi * j / count;
        corners.push_back(light.point({1.1 * std::cos(a), 1.1 * std::sin(a), 0}));
    }
    // n triangles of area R² sin(2π / n) / 2, times 0.9² = 0.81 for the scale. Four sides give 2 ·
    // 1.21 · 0.81 = 1.9602.
    const double exactArea = 0.5 * count * 1.1 * 1.1 * std::sin(2 * kPi / count) * 0.81;
    EXPECT_NEAR(light.record.totalArea, exactArea, sides >= 3 ? 1e-5 : 1e-3);
    const Vec3d p = light.point({0.3, -0.2, 1.4});
    const Vec3d n = unitD(light.point({0, 0, 0}) - p);
    const LightEstimate e = estimateLight(polygon, light.instance, narrowV(p), narrowV(n), 200000, 21 + sides);
    const double tolerance = sides >= 3 ? 0.0 : 2e-4; // the many-sided stand-in of the disk
    // Three standard deviations of noise, plus an allowance for the disk, whose reference is
    // itself an approximation.
    EXPECT_NEAR(e.solidAngle, polygonSolidAngle(corners, p), 3 * e.solidAngleSigma + tolerance);
    EXPECT_NEAR(e.irradiance, polygonIrradiance(corners, p, n), 3 * e.irradianceSigma + tolerance);
}

INSTANTIATE_TEST_SUITE_P(Sides, GeometryPolygonLight, ::testing::Values(0u, 3u, 4u, 5u, 6u));

TEST(GeometryPolygonLight, HexagonArea)
{
    PolygonalSurface polygon;
    polygon.setParameters(1.0f, 6);
    Light light(polygon, Mat4d::identity());
    // Six equilateral triangles of side 1, each of area √3 / 4, about 2.598 together.
    EXPECT_NEAR(light.record.totalArea, 6 * std::sqrt(3.0) / 4, 1e-6);
}

TEST(GeometryPolygonLight, PlaneTestAnswersTheActualQuestion)
{
    PolygonalSurface polygon;
    polygon.setParameters(1.0f, 5);
    Light light(polygon, Mat4d::identity());
    // A point above the light, its plane facing the light: light reaches it.
    EXPECT_TRUE(polygon.inFrontOfPlane(Vec3f(0, 0, 2), Vec3f(0, 0, -1), light.instance, true, false));
    EXPECT_TRUE(polygon.inFrontOfPlane(Vec3f(0, 0, 2), Vec3f(0, 0, -1), light.instance, true, true));
    // Its plane facing away with the whole light behind it: none.
    EXPECT_FALSE(polygon.inFrontOfPlane(Vec3f(0, 0, 2), Vec3f(0, 0, 1), light.instance, true, false));
    // The same plane as on the line above, but asked about its other side, where the whole light
    // lies.
    EXPECT_TRUE(polygon.inFrontOfPlane(Vec3f(0, 0, 2), Vec3f(0, 0, 1), light.instance, false, false));
    // Below the light (its back side): never.
    EXPECT_FALSE(polygon.inFrontOfPlane(Vec3f(0, 0, -2), Vec3f(0, 0, 1), light.instance, true, true));
    // In front of the light the facing test passes, so with false as the last argument the result
    // comes down to the corner test alone.
    EXPECT_EQ(polygon.cornersInHalfSpace(Vec3f(0, 0, 2), Vec3f(0, 0, -1), light.instance, true),
              polygon.inFrontOfPlane(Vec3f(0, 0, 2), Vec3f(0, 0, -1), light.instance, true, false));
}

TEST(GeometryPlanarLights, ScaledBelowOneIsNotCulledWhenItReaches)
{
    // An instance scaled by 0.5: the light's bounding sphere of world radius
    // 0.5 reaches 0.3 past the receiving plane.
    DiskSurface disk;
    disk.setRadius(1.0f);
    Light light(disk, placement({0, 0, 1}, 0.0, {0.5, 0.5, 0.5}, {0, 0, 0}));
    // The half space is x < 0.2, which holds the light's centre and most of its disk.
    EXPECT_TRUE(disk.cornersInHalfSpace(Vec3f(0.2f, 0, 1), Vec3f(-1, 0, 0), light.instance, true));
    // The half space is x < -0.6, and the light ends at -0.5. A bounding radius left unscaled at 1
    // would wrongly answer that it reaches.
    EXPECT_FALSE(disk.cornersInHalfSpace(Vec3f(-0.6f, 0, 1), Vec3f(-1, 0, 0), light.instance, true));
}

TEST(GeometryLights, NoAreaMeansNoSampleRatherThanAZeroPdf)
{
    // A non-uniformly scaled instance leaves spheres, disks and polygons
    // without area: sampling refuses instead of succeeding with pdf 0.
    const Mat4d stretched = placement({0, 0, 1}, 0.3, {1, 2, 1}, {0, 0, -3});
    SphereSurface sphere;
    sphere.setRadius(1);
    DiskSurface disk;
    disk.setRadius(1);
    PolygonalSurface polygon;
    polygon.setParameters(1, 4);
    // Goes through the base class, so the same calls and expectations hold for the three kinds.
    // Each pass builds a new Light from the stretched matrix.
    for (Intersector* s : std::initializer_list<Intersector*>{&sphere, &disk, &polygon}) {
        Light light(*s, stretched);
        EXPECT_EQ(light.record.inverseArea, 0.0f);
        EXPECT_TRUE(light.record.areas.empty());
        const LightEstimate e = estimateLight(*s, light.instance, Vec3f(0, 0, 0), Vec3f(0, 0, -1), 100, 1);
        // estimateLight has to count each draw as refused. samplePoint and lightPdf must refuse
        // too, so that the samplers and the density tell the same story.
        EXPECT_EQ(e.failures, 100);
        SurfaceSample sample;
        EXPECT_FALSE(s->samplePoint(sample, light.instance, 0.5f, Vec2f(0.5f, 0.5f)));
        LightPdfQuery query;
        query.instance = &light.instance;
        EXPECT_FALSE(s->lightPdf(query));
    }
}

TEST(GeometryDiskLight, SaysItDrawsNothingExactlyWhereEveryDrawFails)
{
    // The light stage passes over a light that says it draws nothing: a disk
    // says so without an area or without a light record, and only then.
    DiskSurface disk;
    disk.setRadius(1);
    struct Case {
        const char* name;
        Vec3d scale;
        bool record;
        bool draws;
    };
    for (const Case& c : {Case{"uniformly scaled", {2, 2, 2}, true, true},
                          Case{"stretched, no area", {1, 2, 1}, true, false},
                          Case{"no light record", {2, 2, 2}, false, false}}) {
        // The record is taken away after construction, because the constructor is what links it to
        // the instance.
        Light light(disk, placement({0, 0, 1}, 0.3, c.scale, {0, 0, -3}));
        if (!c.record)
            light.instance.lightEntry = nullptr;
        EXPECT_EQ(disk.drawsLightSamples(light.instance), c.draws) << c.name;
        const LightEstimate e = estimateLight(disk, light.instance, Vec3f(0, 0, 0), Vec3f(0, 0, -1), 100, 1);
        // A light that draws may still refuse some samples, so one success in 100 is enough. One
        // that says it draws nothing must fail on the full 100.
        if (c.draws)
            EXPECT_LT(e.failures, 100) << c.name;
        else
            EXPECT_EQ(e.failures, 100) << c.name;
    }
}

TEST(GeometryPointLight, SamplesAndPinnedValues)
{
    PointSurface point;
    EXPECT_TRUE(point.skipCommit);
    EXPECT_TRUE(point.isPointLike());
    Light light(point, placement({0, 0, 1}, 0.5, {2, 2, 2}, {1, 2, 3}));
    EXPECT_TRUE(light.record.areas.empty());
    // A point has no area to spread a density over, so both pdfs are exactly 1 and the falloff is
    // left to the geometry factor checked below.
    EXPECT_EQ(point.areaPdf(0, light.instance), 1.0);
    EXPECT_EQ(point.pdfFromPoint(light.instance, 0, nullptr), 1.0);
    SurfaceSample s;
    // With v = 0.5 the direction lies on the equator and u = 0 turns it to +x; with v = 0 it is
    // the +z pole whatever u is.
    ASSERT_TRUE(point.samplePoint(s, light.instance, 0.3f, Vec2f(0.0f, 0.5f)));
    EXPECT_EQ(s.position.x, 1.0);
    EXPECT_EQ(s.position.z, 3.0);
    EXPECT_NEAR(s.normal.x, 1.0f, 1e-7f);
    ASSERT_TRUE(point.samplePoint(s, light.instance, 0.3f, Vec2f(0.7f, 0.0f)));
    EXPECT_NEAR(s.normal.z, 1.0f, 1e-7f);
    // position is read as the receiver and overwritten with the light's own position, so it has to
    // be set again before the next call. The normal then points from the light to the receiver,
    // here +z.
    s.position = Vec3d(1, 2, 5);
    ASSERT_TRUE(point.sampleFromPoint(s, light.instance, nullptr, 0, Vec2f()));
    EXPECT_EQ(s.position.z, 3.0);
    EXPECT_NEAR(s.normal.z, 1.0f, 1e-7f);
    // With receiver and light in the same place there is no direction to normalise, and the draw
    // must be refused.
    s.position = Vec3d(1, 2, 3);
    EXPECT_FALSE(point.sampleFromPoint(s, light.instance, nullptr, 0, Vec2f())) << "at the light";

    // The receiver is 2 away, so 1/d² = 0.25. With no area to sample, ten draws are enough.
    const LightEstimate e = estimateLight(point, light.instance, Vec3f(1, 2, 1), Vec3f(0, 0, 1), 10, 1);
    EXPECT_EQ(e.failures, 0);
    EXPECT_NEAR(e.solidAngle, 0.25, 1e-6) << "the geometry factor 1/d²";
    EXPECT_EQ(estimateLight(point, light.instance, Vec3f(1, 2, 3), Vec3f(0, 0, 1), 10, 1).failures, 10);

    Vec2f uvs[16];
    point.hitUvChannels(uvs, Vec3f(0, 1, 0), Vec2f(), 0);
    EXPECT_NEAR(uvs[0].y, 1.0f, 1e-6f);
    point.hitUvChannels(uvs, Vec3f(-1, 0, 0), Vec2f(), 0);
    EXPECT_NEAR(uvs[15].x, 0.5f, 1e-6f);
    // A plane through the light: strictly nothing on either side.
    EXPECT_FALSE(point.inFrontOfPlane(Vec3f(0, 2, 3), Vec3f(0, 0, 1), light.instance, true, false));
    EXPECT_FALSE(point.inFrontOfPlane(Vec3f(0, 2, 3), Vec3f(0, 0, 1), light.instance, false, false));
    // The light at z = 3 lies 1 in front of the plane z = 2. On the next line it lies 1 behind the
    // plane z = 4, and the last argument asks for that side.
    EXPECT_TRUE(point.inFrontOfPlane(Vec3f(0, 2, 2), Vec3f(0, 0, 1), light.instance, true, false));
    EXPECT_TRUE(point.cornersInHalfSpace(Vec3f(0, 2, 4), Vec3f(0, 0, 1), light.instance, false));
}

TEST(GeometryConcentricDisk, PinnedPoints)
{
    // The middle of the square is the special point of this mapping: both offsets are 0, and the
    // ratio of the two would be 0 / 0.
    const Vec2f c = concentricDiskSample(Vec2f(0.5f, 0.5f));
    EXPECT_EQ(c.x, 0.0f);
    EXPECT_EQ(c.y, 0.0f);
    const float h = std::sqrt(2.0f) / 2;
    const struct {
        Vec2f u, p;
    } corners[] = {{{1, 1}, {h, h}}, {{0, 0}, {-h, -h}}, {{1, 0}, {h, -h}}, {{0, 1}, {-h, h}}};
    for (const auto& k : corners) {
        const Vec2f p = concentricDiskSample(k.u);
        EXPECT_NEAR(p.x, k.p.x, 1e-6f);
        EXPECT_NEAR(p.y, k.p.y, 1e-6f);
    }
}

// ---- uniform area sampling (chi-square) --------------------------------------------

// Runs samplePoint and bins the local point; `bin` maps it to an index of
// equal-probability bins (or -1).
template <class Bin>
double areaChiSquare(const Intersector& surface, const Light& light, int bins, Bin bin)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> uni(0, 1);
    // Samples come back in world space, while the bins are defined on the local shape.
    const Mat4d inv = inverse(light.instance.xform);
    const double area = light.record.totalArea;
    return test::chiSquareDiscrete(
        [&]() -> int {
            SurfaceSample s;
            if (!surface.samplePoint(s, light.instance, uni(rng), Vec2f(uni(rng), uni(rng))))
                return -1;
            // Checked on each draw: uniform sampling by area has one constant density, the inverse
            // of the world area.
            EXPECT_NEAR(s.pdf, 1 / area, 1e-6 / area);
            return bin(apply(inv, s.position, 1));
        },
        std::vector<double>(bins, 1.0 / bins), 100000);
}

int gridBin(double a, double b, int n)
{
    // The clamp takes care of a or b reaching 1, which would give index n. With n = 8,
    // gridBin(0.3, 1.0) has i = 2 and j = 8 held to 7, so the bin is 23.
    const int i = std::clamp(int(a * n), 0, n - 1), j = std::clamp(int(b * n), 0, n - 1);
    return i * n + j;
}

double angleFraction(double x, double y)
{
    // atan2 covers -π to π, and negative angles are moved up by a full turn: (0, -1) gives -0.25
    // and then 0.75.
    const double a = std::atan2(y, x) / (2 * kPi);
    return a < 0 ? a + 1 : a;
}

// The scale is the same on the three axes, because spheres, disks and polygons have no area under
// an uneven one.
const Mat4d kUniformPlacement = placement({1, 2, -1}, 1.3, {1.4, 1.4, 1.4}, {0.2, 0.1, -0.4});

TEST(GeometryAreaSampling, SphereIsUniform)
{
    SphereSurface sphere;
    sphere.setRadius(0.7f);
    Light light(sphere, kUniformPlacement);
    EXPECT_GT(areaChiSquare(sphere, light, 64,
                            [](const Vec3d& p) {
                                const Vec3d n = unitD(p);
                                // On a sphere equal steps in z cut bands of equal area, so z and
                                // the angle together give equal bins. The result is a p-value, and
                                // the fixed seed in areaChiSquare means a rerun draws the same
                                // random numbers.
                                return gridBin((n.z + 1) / 2, angleFraction(n.x, n.y), 8);
                            }),
              0.01);
}

TEST(GeometryAreaSampling, DiskIsUniform)
{
    DiskSurface disk;
    disk.setRadius(0.7f);
    Light light(disk, kUniformPlacement);
    EXPECT_GT(areaChiSquare(disk, light, 64,
                            [](const Vec3d& p) {
                                // The area within a radius grows with its square, so r² is binned
                                // and not r; 0.49 is 0.7².
                                return gridBin((p.x * p.x + p.y * p.y) / 0.49, angleFraction(p.x, p.y), 8);
                            }),
              0.01);
}

TEST(GeometryAreaSampling, QuadIsUniform)
{
    QuadSurface quad;
    quad.setSize(2, 0.5f);
    // An uneven scale is fine here: an affine map multiplies areas in a plane by one factor, so
    // equal local bins stay equal in the world.
    Light light(quad, placement({1, 2, 3}, 0.7, {1.5, 0.6, 1.1}, {0.3, -0.2, 0.5}));
    EXPECT_GT(areaChiSquare(quad, light, 64, [](const Vec3d& p) { return gridBin(p.x / 2 + 0.5, p.y / 0.5 + 0.5, 8); }),
              0.01);
}

class GeometryPolygonArea : public ::testing::TestWithParam<u32> {};

TEST_P(GeometryPolygonArea, IsUniform)
{
    const u32 sides = GetParam();
    PolygonalSurface polygon;
    polygon.setParameters(0.9f, sides);
    Light light(polygon, kUniformPlacement);
    // Bins per fan triangle (centre O, corners A, B): P = αA + βB is uniform
    // when (α + β)² and β/(α + β) are.
    const int per = 4;
    EXPECT_GT(areaChiSquare(polygon, light, int(sides) * per * per,
                            [&](const Vec3d& p) {
                                const double step = 2 * kPi / sides;
                                // Finds the fan triangle from the angle. The min keeps a fraction
                                // that rounds up to 1 in the last triangle.
                                const int k = std::min(int(angleFraction(p.x, p.y) * sides), int(sides) - 1);
                                const double ax = 0.9 * std::cos(k * step), ay = 0.9 * std::sin(k * step);
                                const double bx = 0.9 * std::cos((k + 1) * step), by = 0.9 * std::sin((k + 1) * step);
                                const double det = ax * by - ay * bx;
                                // Solves P = αA + βB by Cramer's rule, with det equal to A × B.
                                const double alpha = (p.x * by - p.y * bx) / det, beta = (ax * p.y - ay * p.x) / det;
                                const double t = alpha + beta;
                                // t runs from 0 at the centre to 1 on the outer edge. In a square,
                                // P = A/2 + B/4 has t = 0.75, so t² = 0.5625 falls in row 2 and β
                                // / t = 1/3 in column 1, which is bin 9 of triangle 0.
                                return k * per * per + gridBin(t * t, beta / t, per);
                            }),
              0.01);
}

INSTANTIATE_TEST_SUITE_P(Sides, GeometryPolygonArea, ::testing::Values(3u, 4u, 5u, 6u));

TEST(GeometryAreaSampling, CylinderIsUniform)
{
    CylinderSurface cylinder;
    cylinder.setSize(0.5f, 1.5f);
    Light light(cylinder, kUniformPlacement);
    // Equal-area bins: caps by r² and angle, the side by z and angle, in
    // proportion to their areas (π r² each, 2π r H).
    const double cap = kPi * 0.25, side = 2 * kPi * 0.5 * 1.5, total = 2 * cap + side;
    std::vector<double> probabilities;
    // The order fixes the bin numbers used below: 0 to 15 for the bottom cap, 16 to 31 for the top
    // one, 32 to 47 for the side. Their probabilities differ, so areaChiSquare, which expects
    // equal ones, does not fit.
    for (int part = 0; part < 3; ++part)
        for (int b = 0; b < 16; ++b)
            probabilities.push_back((part < 2 ? cap : side) / total / 16);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> uni(0, 1);
    const Mat4d inv = inverse(light.instance.xform);
    const double p = test::chiSquareDiscrete(
        [&]() -> int {
            SurfaceSample s;
            if (!cylinder.samplePoint(s, light.instance, uni(rng), Vec2f(uni(rng), uni(rng))))
                return -1;
            const Vec3d q = apply(inv, s.position, 1);
            // The way to world space and back rounds z, so a cap is recognised within 1e-6 of
            // ±0.75. Side points in that thin strip are counted with the cap, far too few to shift
            // the result.
            if (q.z < -0.75 + 1e-6)
                return gridBin((q.x * q.x + q.y * q.y) / 0.25, angleFraction(q.x, q.y), 4);
            if (q.z > 0.75 - 1e-6)
                return 16 + gridBin((q.x * q.x + q.y * q.y) / 0.25, angleFraction(q.x, q.y), 4);
            return 32 + gridBin(q.z / 1.5 + 0.5, angleFraction(q.x, q.y), 4);
        },
        probabilities, 100000);
    EXPECT_GT(p, 0.01);
}

} // namespace
} // namespace geometry_test
