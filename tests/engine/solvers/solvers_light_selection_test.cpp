// Light selection and the numeric helpers of the tile solvers' kernels.

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/geometry/point_surface.h"
#include "engine/geometry/quad_surface.h"
#include "engine/geometry/render_instance.h"
#include "engine/lights/emitter_area.h"
#include "engine/lights/emitter_point.h"
#include "engine/lights/ibl_map.h"
#include "engine/solvers/light_selection.h"
#include "geometry_test_support.h"
#include "material_test_support.h"

using ox::i32;
using ox::u32;
using ox::u64;
using ox::math::Vec2f;
using ox::math::Vec3d;
using ox::math::Vec3f;
using ox::tovra::ExtendedDouble;
using ox::tovra::Instance;
using ox::tovra::SampledLights;
using ox::tovra::LightChoice;
using ox::tovra::LightChoicePoint;
using ox::tovra::LightPdfQuery;
using ox::tovra::LightRecord;
using ox::tovra::LightSample;
using material_test::NodeScope;

namespace {

// ---- numeric helpers ------------------------------------------------------------

TEST(TileExtendedDouble, ProductRenormalisesAboveTheLimit)
{
    // Both factors lie under the limit and their product 1e70 lies over it, so one step of 2^128
    // moves from the mantissa to the exponent: 1e70 / 2^128 is about 2.9e31.
    ExtendedDouble a(1e60);
    const ExtendedDouble r = a.multiply(ExtendedDouble(1e10));
    EXPECT_EQ(r.exponent, 128);
    EXPECT_DOUBLE_EQ(r.mantissa, std::ldexp(1e70, -128));
    EXPECT_EQ(a.exponent, 128) << "the product is stored in the left operand too";
    EXPECT_DOUBLE_EQ(r.value(), 1e70);
}

TEST(TileExtendedDouble, ProductsOfManyDensitiesKeepTheirValue)
{
    // 400 factors of 1e-3 and 1e3 each: far beyond f64 either way, exact
    // again once multiplied back.
    ExtendedDouble small(1.0), large(1.0);
    // The returned products are dropped on purpose: multiply writes into its left operand, so
    // small ends at 1e-1200 and large at 1e1200, where a plain double ends near 1e-308 and 1e308.
    for (int i = 0; i < 400; ++i) {
        small.multiply(ExtendedDouble(1e-3));
        large.multiply(ExtendedDouble(1e3));
    }
    EXPECT_NE(small.mantissa, 0.0) << "no underflow to zero";
    EXPECT_TRUE(std::isfinite(large.mantissa));
    EXPECT_NEAR((small * large).value(), 1.0, 1e-9);
    // The weights are compared with their exponents, not through value(): neither density fits a
    // double, so converting them first would give 0 / 0 or infinity / infinity.
    EXPECT_NEAR(ox::tovra::powerHeuristic(small, small), 0.5, 1e-12);
    EXPECT_NEAR(ox::tovra::powerHeuristic(large, small), 1.0, 1e-12);
    EXPECT_NEAR(ox::tovra::powerHeuristic(small, large), 0.0, 1e-12);
    // Two zero densities must give a weight of 0 rather than the NaN of 0 / 0, which would spread
    // through a whole pixel sum.
    EXPECT_EQ(ox::tovra::powerHeuristic(ExtendedDouble(0.0), ExtendedDouble(0.0)), 0.0);
}

TEST(TileExtendedDouble, SumsAlignExponents)
{
    struct Case {
        ExtendedDouble a, b;
        double mantissa;
        i32 exponent;
    };
    // The sum takes the larger exponent and scales the other mantissa by the difference: 8 * 2^7
    // becomes 1 * 2^10, so adding 1 * 2^10 gives 2 at exponent 10. The 2 is not renormalised. A
    // gap of 200 still counts when the smaller exponent carries a large mantissa: 2^200 * 2^100
    // equals 1 * 2^300.
    const Case cases[] = {
        {ExtendedDouble(3.0, 5), ExtendedDouble(4.0, 5), 7.0, 5},
        {ExtendedDouble(1.0, 10), ExtendedDouble(8.0, 7), 2.0, 10},   // smaller exponent scaled down
        {ExtendedDouble(8.0, 7), ExtendedDouble(1.0, 10), 2.0, 10},   // either side
        {ExtendedDouble(1.0, 2000), ExtendedDouble(1.0, 976), 1.0, 2000}, // 1024 apart: dropped
        {ExtendedDouble(1.0, 300), ExtendedDouble(std::ldexp(1.0, 200), 100), 2.0, 300},
        {ExtendedDouble(-1.0, 100), ExtendedDouble(1.0, 99), -0.5, 100},
    };
    for (const Case& c : cases) {
        // add changes its left operand, so it works on a copy of the constant table entry.
        ExtendedDouble a = c.a;
        a.add(c.b);
        EXPECT_DOUBLE_EQ(a.mantissa, c.mantissa);
        EXPECT_EQ(a.exponent, c.exponent);
    }
}

TEST(TileRoulette, Table)
{
    struct Case {
        float p, q, r;
        u32 k;
        float probability, companion;
    };
    // Rows one, three and four differ in one input each: with k = 5 and r = 0.1 below p = 0.5 the
    // result is p and q; k = 2, or r = 0.6 above p, gives 1 and 0 instead. A p of 5 is capped at
    // 0.99, and a p of 1e-10 gives 0 even at k = 1.
    const Case cases[] = {
        {0.5f, 0.3f, 0.1f, 5, 0.5f, 0.3f},   {0.1f, 0.3f, 0.1f, 5, 0.2f, 0.0f}, {0.5f, 0.3f, 0.1f, 2, 1.0f, 0.0f},
        {0.5f, 0.3f, 0.6f, 5, 1.0f, 0.0f},   {1e-10f, 0.3f, 0.9f, 1, 0.0f, 0.0f}, {5.0f, 0.3f, 0.1f, 9, 0.99f, 0.3f},
    };
    for (const Case& c : cases) {
        const auto r = ox::tovra::rouletteProbability(c.p, c.q, c.r, c.k);
        // The comparison is exact, so the cap and the passed-through values must be the very
        // floats of the table, not results of further arithmetic.
        EXPECT_EQ(r.probability, c.probability) << c.p << " " << c.k;
        EXPECT_EQ(r.companion, c.companion) << c.p << " " << c.k;
    }
}

TEST(TileDirectionToSquare, Table)
{
    struct Case {
        Vec3f d;
        float u, v;
    };
    // v is the turn about z from +x towards +y: +y is a quarter, -x a half, -y three quarters. u
    // runs from 0 straight down to 1 straight up, with 0.5 at the horizon. At the poles, where the
    // turn is undefined, v is 0. The input need not have unit length (0, 0, -3), and a NaN or
    // infinite component gives (0, 0), the same square point as straight down.
    const Case cases[] = {
        {{0, 0, 1}, 1.0f, 0.0f},   {{-1, 0, 0}, 0.5f, 0.5f}, {{0, -1, 0}, 0.5f, 0.75f},
        {{0, 1, 0}, 0.5f, 0.25f},  {{0, 0, -3}, 0.0f, 0.0f}, {{NAN, 0, 1}, 0.0f, 0.0f},
        {{0, INFINITY, 0}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const Vec2f s = ox::tovra::directionToSquare(c.d.x, c.d.y, c.d.z);
        EXPECT_NEAR(s.x, c.u, 1e-6f) << c.d.x << " " << c.d.y << " " << c.d.z;
        EXPECT_NEAR(s.y, c.v, 1e-6f) << c.d.x << " " << c.d.y << " " << c.d.z;
    }
}

// ---- selection against a recording surface ----------------------------------------

// A light surface that reaches the points its switch allows, samples with
// pdf `density` and records the numbers it was given.
class RecordingSurface : public ox::tovra::Intersector {
public:
    u32 primitiveCount() const override { return 1; }
    void shadingNormal(Vec3f&, Vec3f&, const ox::tovra::Ray&, const ox::tovra::RayHit&,
                       const ox::math::MatT<4, double>&) const override
    {
    }
    bool hitNormalAndUvs(Vec3f&, Vec2f*, const ox::tovra::TraceRayHit&, const Instance&, bool) const override
    {
        return true;
    }
    bool hitDetails(Vec3f&, ox::tovra::SurfaceHit&, ox::tovra::ShadingFrame&, Vec2f*,
                    const ox::tovra::TraceRayHit&, const Instance&, const ox::tovra::Material*) const override
    {
        return true;
    }
    // The answer comes from the switch alone, whatever points are passed, so a test decides which
    // lights are candidates without placing them. The counter shows whether the selection asked at
    // all.
    bool inFrontOfPlane(const Vec3f&, const Vec3f&, const Instance&, bool, bool) const override
    {
        ++reachTests;
        return reaches;
    }
    // The pdf set here is that of the surface by itself; the selection has to divide it by the
    // number of candidates. With density 2 and three candidates the tests expect 2 / 3.
    bool sampleLight(LightSample& sample, const ox::tovra::SurfaceHit&, float x, const Vec2f& u) const override
    {
        ++samples;
        lastX = x;
        lastU = u;
        sample.pdf = density;
        sample.primitive = 0;
        return true;
    }
    // The same density as sampleLight gives, so any difference between a sampled and a queried pdf
    // comes from the selection's own count of candidates.
    bool lightPdf(LightPdfQuery& query) const override
    {
        query.pdf = density;
        return true;
    }

    bool reaches = true;
    float density = 2.0f;
    // These are mutable because the surface methods that record into them are const.
    mutable int reachTests = 0;
    mutable int samples = 0;
    // The start values lie outside the range of a random number, so a surface that was not sampled
    // cannot pass for one that received a number.
    mutable float lastX = -1.0f;
    mutable Vec2f lastU{-1.0f, -1.0f};
};

// The instances point into surfaces and the records point at the instances. The constructor
// therefore sizes surfaces and records once, and each instance sits behind its own pointer so that
// growing the vector does not move it. Nothing may be added to surfaces afterwards.
struct RecordingLights {
    explicit RecordingLights(u32 n) : surfaces(n), records(n)
    {
        for (u32 i = 0; i < n; ++i) {
            instances.push_back(std::make_unique<Instance>(10 + i, ox::tovra_sdk::Node(), 10 + i, &surfaces[i],
                                                           geometry_test::placement({0, 0, 1}, 0, {1, 1, 1}, {}),
                                                           nullptr, nullptr, 0u));
            records[i].instance = instances.back().get();
        }
    }
    // The view refers to the records in place, which is why tests can compare a chosen light with
    // the address of a record. It must not outlive this object.
    SampledLights view() const { return {records.data(), records.size()}; }
    int totalSamples() const
    {
        int s = 0;
        for (const auto& x : surfaces)
            s += x.samples;
        return s;
    }

    // Declared before the instances that point into it, so it is destroyed after them.
    std::vector<RecordingSurface> surfaces;
    std::vector<LightRecord> records;
    std::vector<std::unique_ptr<Instance>> instances;
};

// The plainest receiver: at the origin, facing +z, with material flag 0x1, which accepts light
// from the front side only. Tests change single fields of it to reach the other cases.
LightChoicePoint reflectingPoint()
{
    LightChoicePoint p;
    p.hit.point = p.hit.above = p.hit.below = Vec3f(0, 0, 0);
    p.hit.geometricNormal = p.hit.shadingNormal = Vec3f(0, 0, 1);
    p.normal = Vec3f(0, 0, 1);
    p.materialFlags = 0x1;
    return p;
}

TEST(TileLightSelection, CandidatesOfTheMaskShareTheChoice)
{
    RecordingLights lights(5);
    lights.surfaces[3].reaches = false;
    const u64 mask = 0b11011; // lights 0, 1, 3, 4; light 3 cannot reach
    LightChoice s;
    // Three candidates (0, 1, 4): u = 0.9 picks the third.
    ASSERT_TRUE(ox::tovra::sampleLight(lights.view(), reflectingPoint(), s, 0.9, 0.5, 0.5, mask));
    // 0.9 * 3 = 2.7: the whole part 2 picks the third candidate, light 4, and the fraction 0.7 is
    // handed on as the surface's first random number, so one number serves both choices.
    EXPECT_EQ(s.light, &lights.records[4]);
    EXPECT_DOUBLE_EQ(s.pdf, 2.0 / 3.0);
    EXPECT_NEAR(lights.surfaces[4].lastX, float(3 * 0.9 - 2), 1e-6f);
    EXPECT_EQ(lights.surfaces[2].reachTests, 0) << "lights outside the mask are not tested";

    // The query has to count the candidates again by the same mask and reach tests. If it counted
    // light 3 as well, it would return 2 / 4 and the two sides of multiple importance sampling
    // would disagree.
    LightPdfQuery q;
    EXPECT_DOUBLE_EQ(ox::tovra::lightPdf(lights.view(), reflectingPoint(), lights.records[1], mask, false, q),
                     2.0 / 3.0);
    EXPECT_EQ(q.instance, lights.records[1].instance);
    EXPECT_EQ(ox::tovra::lightPdf(lights.view(), reflectingPoint(), lights.records[3], mask, false, q), 0.0)
        << "a light that cannot reach was never chosen";
    EXPECT_EQ(ox::tovra::lightPdf(lights.view(), reflectingPoint(), lights.records[2], mask, false, q), 0.0)
        << "a light outside the mask was never chosen";
}

TEST(TileLightSelection, SixtyFiveLightsIgnoreTheMask)
{
    // A 64-bit mask has no bit for the 65th light, so beyond 64 lights the choice is uniform over
    // all of them: even the empty mask passed here excludes nothing, and 0.5 * 65 = 32.5 picks
    // light 32.
    RecordingLights many(65);
    for (auto& s : many.surfaces)
        s.reaches = false; // tests are skipped, so this cannot matter
    LightChoice s;
    ASSERT_TRUE(ox::tovra::sampleLight(many.view(), reflectingPoint(), s, 0.5, 0.5, 0.5, 0));
    EXPECT_EQ(s.light, &many.records[32]);
    EXPECT_DOUBLE_EQ(s.pdf, 2.0 / 65.0);
    LightPdfQuery q;
    EXPECT_DOUBLE_EQ(ox::tovra::lightPdf(many.view(), reflectingPoint(), many.records[7], 0, false, q), 2.0 / 65.0);

    // At exactly 64 lights the mask still holds, so an empty one leaves no candidate; the call
    // must fail before it samples a surface.
    RecordingLights limit(64);
    EXPECT_FALSE(ox::tovra::sampleLight(limit.view(), reflectingPoint(), s, 0.5, 0.5, 0.5, 0)) << "empty mask";
    EXPECT_EQ(limit.totalSamples(), 0);
    RecordingLights none(0);
    EXPECT_FALSE(ox::tovra::sampleLight(none.view(), reflectingPoint(), s, 0.5, 0.5, 0.5, ~u64(0)));
}

TEST(TileLightSelection, RandomNumbersStayBelowOne)
{
    // 3 * (1 - 1e-12) still picks index 2, but the fraction left over, 1 - 3e-12, becomes 1.0f
    // when narrowed to float. It has to be clamped after the narrowing, as a clamp in double
    // precision would let it through.
    const double nearOne = 1.0 - 1e-12; // rounds to 1.0 in single precision
    RecordingLights lights(3);
    LightChoice s;
    ASSERT_TRUE(ox::tovra::sampleLight(lights.view(), reflectingPoint(), s, nearOne, nearOne, nearOne, ~u64(0)));
    EXPECT_EQ(s.light, &lights.records[2]);
    EXPECT_EQ(lights.surfaces[2].lastX, ox::tovra::kBelowOne);
    EXPECT_EQ(lights.surfaces[2].lastU.x, ox::tovra::kBelowOne);
    EXPECT_EQ(lights.surfaces[2].lastU.y, ox::tovra::kBelowOne);

    double rest = -1.0;
    // The uniform choice returns the record and hands back the unclamped remainder in double
    // precision, while the surface gets the clamped float.
    const LightRecord* chosen =
        ox::tovra::sampleLightUniform(lights.view(), reflectingPoint(), s, rest, nearOne, nearOne, nearOne);
    ASSERT_EQ(chosen, &lights.records[2]);
    EXPECT_NEAR(rest, 1.0, 1e-9) << "the rest itself is handed back as computed";
    EXPECT_EQ(lights.surfaces[2].lastX, ox::tovra::kBelowOne);
    EXPECT_DOUBLE_EQ(s.pdf, 2.0 / 3.0);
    LightPdfQuery q;
    // This density depends on the number of lights alone: the call takes neither a receiver nor a
    // mask.
    EXPECT_DOUBLE_EQ(ox::tovra::uniformLightPdf(lights.view(), lights.records[1], q), 2.0 / 3.0);

    // u of exactly 1 still picks a light that exists.
    ASSERT_TRUE(ox::tovra::sampleLight(lights.view(), reflectingPoint(), s, 1.0, 0.0, 0.0, ~u64(0)));
    // 1.0 * 3 = 3 would index one past the last record, so the index has to be held to 2.
    EXPECT_EQ(s.light, &lights.records[2]);
}

TEST(TileLightSelection, LobeFlagsOfThePoint)
{
    struct Case {
        u32 kind;
        ox::u8 material;
        u32 geometry;
        bool flip;
        u32 sides;
    };
    const u32 F = LightSample::kAcceptFront, B = LightSample::kAcceptBack;
    // Material bit 0x1 accepts the front. Bit 0x2 alone accepts the back while geometry bit 0x4 is
    // clear, and flip inverts that condition. With 0x1 or 0x4 set beside 0x2, the back is accepted
    // in spite of the geometry bit. Kind 7 accepts both sides even with no material bit.
    const Case cases[] = {
        {0, 0x1, 0, false, F},     {0, 0x2, 0, false, B},      {0, 0x3, 0x4, false, F | B},
        {0, 0x2, 0x4, false, 0},   {0, 0x6, 0x4, false, B},    {0, 0x2, 0x4, true, B},
        {0, 0x2, 0x0, true, 0},    {7, 0x0, 0x4, false, F | B},
    };
    for (const Case& c : cases) {
        LightChoicePoint p = reflectingPoint();
        p.kind = c.kind;
        p.materialFlags = c.material;
        p.geometryFlags = c.geometry;
        EXPECT_EQ(ox::tovra::lobeFlags(p, c.flip), c.sides) << c.kind << " " << int(c.material) << " " << c.geometry;
    }
    // A point that accepts neither side has no light to choose, so sampling fails and the density
    // is 0, although both surfaces would report that they reach it.
    RecordingLights lights(2);
    LightChoicePoint blocked = reflectingPoint();
    blocked.materialFlags = 0x2;
    blocked.geometryFlags = 0x4;
    LightChoice s;
    EXPECT_FALSE(ox::tovra::sampleLight(lights.view(), blocked, s, 0.5, 0.5, 0.5, ~u64(0)));
    LightPdfQuery q;
    EXPECT_EQ(ox::tovra::lightPdf(lights.view(), blocked, lights.records[0], ~u64(0), false, q), 0.0);
    EXPECT_GT(ox::tovra::lightPdf(lights.view(), blocked, lights.records[0], ~u64(0), true, q), 0.0)
        << "a path from the other side inverts the geometry test";
}

// ---- densities of real lights against their closed forms -------------------------------

struct PlacedLight {
    PlacedLight(ox::tovra::Intersector& surface, const geometry_test::Mat4d& m)
        : instance(10, ox::tovra_sdk::Node(), 10, &surface, m, nullptr, nullptr, 0u)
    {
        record.instance = &instance;
        // Record and instance point at each other inside one object, so a PlacedLight must stay
        // where it was built; the fixture holds each by unique_ptr. The link is made before the
        // surface's two setup calls, which receive the instance.
        instance.lightEntry = &record;
        surface.setupSphericalRectangle(instance);
        surface.prepareLightSampling(instance);
    }
    Instance instance;
    LightRecord record;
};

// Every light record of a scene of one area, one point, one spot and one
// dome light; the receiver at the origin faces +z.
class ClosedFormScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        quad.setSize(2.0f, 1.0f);
        quadM = geometry_test::placement({1, 0, 0}, M_PI, {1, 1, 1}, {0.2, -0.1, 1.5}); // facing down
        pointM = geometry_test::placement({0, 0, 1}, 0, {1, 1, 1}, {0.5, 0.0, 2.0});
        spotM = geometry_test::placement({0, 0, 1}, 0, {1, 1, 1}, {-0.5, 0.3, 3.0});
        // Built without an image, the map chooses its cells uniformly, which is what
        // domeCellDensity assumes.
        map.buildImportance(nullptr, ox::tovra::IblSphericalMap::kIlluminationRole);
        map.setRadius(kRadius);
        placed.push_back(std::make_unique<PlacedLight>(quad, quadM));
        placed.push_back(std::make_unique<PlacedLight>(point, pointM));
        placed.push_back(std::make_unique<PlacedLight>(spotSurface, spotM));
        placed.push_back(std::make_unique<PlacedLight>(map, geometry_test::placement({0, 0, 1}, 0, {1, 1, 1}, {})));
        spot = std::make_unique<ox::tovra::EmitterCone>(spotNode.node);
        for (auto& p : placed)
            records.push_back(p->record);
        // Index 2 is the spot, by the order of the push_back calls above; the tests rely on that
        // order too, in their masks and their switch.
        records[2].emitter = spot.get();
        // The records were copied out of the PlacedLights, so each instance must be pointed at its
        // copy, the one the selection sees. This waits until the vector is full, since growing it
        // would move the records and leave the pointers dangling.
        for (std::size_t i = 0; i < records.size(); ++i)
            placed[i]->instance.lightEntry = &records[i];
    }

    SampledLights view() const { return {records.data(), records.size()}; }

    // The corners repeat the 2 by 1 size given to setSize and must change with it. They are
    // carried to the world by the light's own placement, and the angle is taken from the origin,
    // where the receiver stands.
    double quadSolidAngle() const
    {
        std::vector<Vec3d> corners;
        for (const Vec3d& c : {Vec3d(-1, -0.5, 0), Vec3d(1, -0.5, 0), Vec3d(1, 0.5, 0), Vec3d(-1, 0.5, 0)})
            corners.push_back(geometry_test::apply(quadM, c, 1));
        return geometry_test::polygonSolidAngle(corners, Vec3d());
    }

    // The area density of a uniformly chosen dome cell: 2^-21 over the
    // cell's area on the sphere of radius R.
    static double domeCellDensity(u32 cell)
    {
        // All cells are equally likely but shrink towards the poles, so the density depends on the
        // row. Cell 5 in row 0 covers about 1.44e-8 sr, or 3.6e-5 of area at radius 50, a density
        // of about 0.0132; a cell at the horizon has about 2.0e-5.
        const u32 row = cell / ox::tovra::IblSphericalMap::kColumns;
        const double t0 = M_PI * row / 1024.0, t1 = M_PI * (row + 1) / 1024.0;
        const double solidAngle = 2.0 * M_PI * (std::cos(t0) - std::cos(t1)) / 2048.0;
        return std::ldexp(1.0, -21) / (solidAngle * kRadius * kRadius);
    }

    static constexpr float kRadius = 50.0f;
    ox::tovra::QuadSurface quad;
    ox::tovra::PointSurface point;
    ox::tovra::PointSurface spotSurface;
    ox::tovra::IblSphericalMap map;
    // Declared before the emitter built from it, so the node is destroyed after the emitter.
    NodeScope spotNode{"spotLight"};
    std::unique_ptr<ox::tovra::EmitterCone> spot;
    geometry_test::Mat4d quadM, pointM, spotM;
    std::vector<std::unique_ptr<PlacedLight>> placed;
    std::vector<LightRecord> records;
};

TEST_F(ClosedFormScene, SampledAndQueriedDensitiesMatchClosedForms)
{
    const double m = 4.0; // every light reaches the receiver
    const double quadPdf = 1.0 / quadSolidAngle();
    int seen[4] = {0, 0, 0, 0};
    // A fixed seed makes the counts checked at the end the same on each run.
    ox::PcgRng rng(7, 3);
    for (int i = 0; i < 4000; ++i) {
        LightChoice s;
        const double u = rng.uniformDouble(), u1 = rng.uniformDouble(), u2 = rng.uniformDouble();
        if (!ox::tovra::sampleLight(view(), reflectingPoint(), s, u, u1, u2, ~u64(0)))
            continue; // a dome direction below the horizon
        const auto index = s.light - records.data();
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 4);
        ++seen[index];
        double exact = 0.0;
        switch (index) {
        case 0: exact = quadPdf / m; break;        // per solid angle
        case 1: case 2: exact = 1.0 / m; break;    // a point: the choice alone
        default: exact = domeCellDensity(s.sample.primitive) / m; break; // per area
        }
        ASSERT_NEAR(s.pdf / exact, 1.0, 2e-4) << "light " << index;
        // The densities carry different units: the rectangle's is per solid angle, the others are
        // flagged as per area. A caller must read the flag before it converts or compares them.
        EXPECT_EQ((s.sample.flags & LightSample::kPerArea) != 0, index != 0) << "light " << index;

        // The hit side asks for the same density.
        LightPdfQuery q;
        q.point = Vec3f(0, 0, 0);
        q.normal = Vec3f(0, 0, 1);
        // The dome's density differs from cell to cell, so the query must name the cell that was
        // sampled.
        q.primitive = s.sample.primitive;
        q.flags = LightSample::kAcceptFront;
        const double back = ox::tovra::lightPdf(view(), reflectingPoint(), *s.light, ~u64(0), false, q);
        ASSERT_NEAR(back / exact, 1.0, 2e-4) << "light " << index;
    }
    // Each light is picked about 1000 times in 4000, and the dome loses the half of its directions
    // that lie below the horizon, leaving about 500; 300 keeps well under that.
    for (int k = 0; k < 4; ++k)
        EXPECT_GT(seen[k], 300) << "light " << k << " chosen (the dome only above the horizon)";
}

TEST_F(ClosedFormScene, FootprintSamplesArePerUnitArea)
{
    // A narrow projector on the area light: its samples come from the cone's
    // footprint on the rectangle, a density per unit area, and say so.
    NodeScope areaNode{"areaLight"};
    ox::tovra::EmitterArea area(areaNode.node);
    area.prepare();
    // The projector is switched on by hand after prepare(), with a cone of 10 degrees about its
    // axis.
    area.hasProjector = 1;
    area.projectorCos = float(std::cos(10.0 * M_PI / 180.0));
    records[0].emitter = &area;
    int footprints = 0;
    // u = 0.05 picks light 0 of four (0.05 * 4 = 0.2), so u1 and the fixed 0.5 only move the
    // sample within the footprint. A refused sample is skipped, and the count after the loop makes
    // sure that not all were.
    for (double u1 : {0.2, 0.5, 0.8}) {
        LightChoice s;
        if (!ox::tovra::sampleLight(view(), reflectingPoint(), s, 0.05, u1, 0.5, ~u64(0)))
            continue;
        ASSERT_EQ(s.light, &records[0]);
        ++footprints;
        EXPECT_NE(s.sample.flags & LightSample::kPerArea, 0u) << u1;
        LightPdfQuery q;
        q.point = Vec3f(0, 0, 0);
        q.normal = Vec3f(0, 0, 1);
        q.primitive = s.sample.primitive;
        q.flags = LightSample::kAcceptFront;
        const double back = ox::tovra::lightPdf(view(), reflectingPoint(), records[0], ~u64(0), false, q);
        // The flags go in as the accepted side and come back with the unit added. The ratio of the
        // two densities means something only when both are per area.
        EXPECT_NE(q.flags & LightSample::kPerArea, 0u);
        EXPECT_NEAR(s.pdf / back, 1.0, 1e-5) << u1;
    }
    EXPECT_GT(footprints, 0);
}

TEST_F(ClosedFormScene, MaskAndReachSetTheDivisor)
{
    // The mask keeps the point and the spot: each is half of the choice.
    LightPdfQuery q;
    q.point = Vec3f(0, 0, 0);
    q.normal = Vec3f(0, 0, 1);
    q.flags = LightSample::kAcceptFront;
    EXPECT_NEAR(ox::tovra::lightPdf(view(), reflectingPoint(), records[1], 0b0110, false, q), 0.5, 1e-7);
    EXPECT_NEAR(ox::tovra::lightPdf(view(), reflectingPoint(), records[2], 0b0110, false, q), 0.5, 1e-7);
    EXPECT_EQ(ox::tovra::lightPdf(view(), reflectingPoint(), records[0], 0b0110, false, q), 0.0);

    // A receiver above every light but the dome, facing up: only the dome
    // reaches it, so it is the whole choice.
    LightChoicePoint above = reflectingPoint();
    // At height 10 the rectangle (1.5), the point (2) and the spot (3) all lie below the
    // receiver's plane, so they fail the reach test.
    above.hit.point = above.hit.above = above.hit.below = Vec3f(0, 0, 10);
    LightPdfQuery d;
    d.point = above.hit.point;
    d.normal = Vec3f(0, 0, 1);
    d.primitive = 5;
    d.flags = LightSample::kAcceptFront;
    // No division by 4 here: with one candidate left the density is that of the dome cell itself.
    EXPECT_NEAR(ox::tovra::lightPdf(view(), above, records[3], ~u64(0), false, d) / domeCellDensity(5), 1.0, 1e-5);
    EXPECT_EQ(ox::tovra::lightPdf(view(), above, records[1], ~u64(0), false, d), 0.0);
    LightChoice s;
    // Without the reach test these four numbers would pick lights 0, 1, 2 and 3 in turn; with it
    // each must land on the dome. A dome direction below the horizon may still be refused, hence
    // the if.
    for (double u : {0.1, 0.4, 0.6, 0.9}) {
        if (ox::tovra::sampleLight(view(), above, s, u, 0.5, 0.1, ~u64(0))) {
            EXPECT_EQ(s.light, &records[3]);
            EXPECT_NEAR(s.pdf / domeCellDensity(s.sample.primitive), 1.0, 2e-4);
        }
    }
}

} // namespace
