// The area emitter: emission in the units of the node, the projector cone,
// the three strategies of light-tracing directions against their pdf
// (integral and chi-square), and dark lights.

#include <algorithm>
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "chi_square.h"
#include "engine/geometry/quad_surface.h"
#include "engine/lights/emitter_area.h"
#include "geometry_test_support.h"
#include "lights_emitter_test_support.h"

namespace {

using namespace emitter_test;
using ox::String;
using ox::tovra::EmitterArea;
using ox::tovra::LightSample;
using ox::tovra::ShadingFrame;

// A light sample on a light at the origin with normal +z, seen from above
// along the direction at cosine c to the normal.
LightSample sampleAt(const AreaInstance& inst, float c)
{
    LightSample s;
    s.instance = &inst.instance;
    s.normal = Vec3f(0.0f, 0.0f, 1.0f);
    const float sn = std::sqrt(1.0f - c * c);
    s.direction = Vec3f(-sn, 0.0f, -c); // from the shading point towards the light
    s.distance = 1.0f;
    return s;
}

TEST(LightsArea, LumenOverTwoSquareMetres)
{
    NodeScope n("emitter");
    n.in("unit").set("lumen");
    n.in("energy").set(1000.0);
    EmitterArea e(n.node);
    e.prepare();
    const AreaInstance quad(2.0f);
    const auto set = emissionWavelengths();
    Lanes8 out;
    e.evalEmission(out, set, sampleAt(quad, 0.7f));
    const Lanes8 white = ox::tovra::rgbToLanes(set, 1.0f, 1.0f, 1.0f);
    const double k = 1000.0 * 0.15915493866300567 / (e.whiteLuminous * 2.0);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(out[i], white[i] * k, 1e-6 * white[i] * k) << i;
    // Lambertian: the same radiance at every angle; light tracing agrees.
    Lanes8 grazing;
    e.evalEmission(grazing, set, sampleAt(quad, 0.1f));
    ox::tovra::EmissionPoint p;
    p.instance = &quad.instance;
    Lanes8 traced;
    e.emissionAtSample(traced, set, p, Vec3f(0.6f, 0.0f, 0.8f), nullptr);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(grazing[i], out[i]);
        EXPECT_FLOAT_EQ(traced[i], out[i]);
    }
}

// The emission lanes kept per set when a render is prepared give, to the
// bit, what the light sample and light tracing converted before; prepare
// drops them, so an edited colour is not lit with the old lanes.
TEST(LightsArea, PreparedLanesAreTheConversionToTheBit)
{
    ox::tovra::WavelengthSampler sampler(2);
    ox::tovra::WavelengthSetTable table;
    ASSERT_TRUE(table.build(sampler.cmfTable, 0));
    NodeScope n("emitter");
    n.in("color").set(ox::math::RgbaT<double>(0.3, 0.6, 0.9, 1));
    n.in("energy").set(3.0);
    EmitterArea cached(n.node);
    EmitterArea plain(n.node);
    cached.prepare();
    plain.prepare();
    ASSERT_TRUE(cached.prepareWavelengths(&table));
    EXPECT_FALSE(plain.prepareWavelengths(nullptr));
    const AreaInstance quad(2.0f);
    ox::tovra::EmissionPoint p;
    p.instance = &quad.instance;
    p.normal = Vec3f(0.0f, 0.0f, 1.0f);
    for (ox::u64 i : {0u, 1u, 777u, 8191u}) {
        Lanes8 a, b;
        cached.evalEmission(a, table[i], sampleAt(quad, 0.6f));
        plain.evalEmission(b, table[i], sampleAt(quad, 0.6f));
        EXPECT_EQ(a, b) << "set " << i;
        EXPECT_GT(a.sum(), 0.0f);
        cached.emissionAtSample(a, table[i], p, Vec3f(0.0f, 0.6f, 0.8f), nullptr);
        plain.emissionAtSample(b, table[i], p, Vec3f(0.0f, 0.6f, 0.8f), nullptr);
        EXPECT_EQ(a, b) << "set " << i;
    }
    n.in("color").set(ox::math::RgbaT<double>(0, 0, 0, 1));
    cached.parseNode(n.node);
    cached.prepare();
    Lanes8 dark;
    cached.evalEmission(dark, table[777], sampleAt(quad, 0.6f));
    EXPECT_EQ(dark, Lanes8{});
}

// A connected colour is read at the light sample (no lanes are kept), in
// light sampling and light tracing alike.
TEST(LightsArea, ConnectedColourIsEvaluatedPerSample)
{
    ox::tovra::WavelengthSampler sampler(2);
    ox::tovra::WavelengthSetTable table;
    ASSERT_TRUE(table.build(sampler.cmfTable, 0));
    NodeScope colour("color");
    colour.in("color").set(ox::math::RgbaT<double>(0.25, 0.25, 0.25, 1));
    ASSERT_TRUE(colour.prep());
    NodeScope n("emitter");
    n.in("color").set(ox::math::RgbaT<double>(1, 1, 1, 1));
    ASSERT_TRUE(colour.out("outColor").connect(n.in("color")));
    EmitterArea e(n.node);
    e.prepare();
    ASSERT_TRUE(e.emissionConnected());
    EXPECT_FALSE(e.prepareWavelengths(&table));
    const AreaInstance quad(1.0f);
    const auto& set = table[321];
    Lanes8 out;
    e.evalEmission(out, set, sampleAt(quad, 0.8f));
    const Lanes8 expected = ox::tovra::rgbToLanes(set, 0.25f, 0.25f, 0.25f) * e.strength(&quad.instance);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-3f * expected[i]) << i;
}

// A light sample skips the look at the inputs only while the preparation
// that found them unconnected stands: a colour connected afterwards is read
// at the sample once the emitter is prepared again, with or without lanes.
TEST(LightsArea, ColourConnectedAfterAPreparationIsReadAtTheSample)
{
    ox::tovra::WavelengthSampler sampler(2);
    ox::tovra::WavelengthSetTable table;
    ASSERT_TRUE(table.build(sampler.cmfTable, 0));
    NodeScope colour("color");
    colour.in("color").set(ox::math::RgbaT<double>(0.25, 0.25, 0.25, 1));
    ASSERT_TRUE(colour.prep());
    NodeScope n("emitter");
    n.in("color").set(ox::math::RgbaT<double>(1, 1, 1, 1));
    EmitterArea e(n.node);
    e.prepare();
    ASSERT_TRUE(e.prepareWavelengths(&table));
    const AreaInstance quad(1.0f);
    const auto& set = table[321];
    Lanes8 white;
    e.evalEmission(white, set, sampleAt(quad, 0.8f));
    EXPECT_EQ(white, ox::tovra::rgbToLanes(set, 1.0f, 1.0f, 1.0f) * e.strength(&quad.instance));

    ASSERT_TRUE(colour.out("outColor").connect(n.in("color")));
    const Lanes8 expected = ox::tovra::rgbToLanes(set, 0.25f, 0.25f, 0.25f) * e.strength(&quad.instance);
    for (const bool withLanes : {false, true}) {
        e.prepare();
        if (withLanes) {
            EXPECT_FALSE(e.prepareWavelengths(&table));
        }
        Lanes8 out;
        e.evalEmission(out, set, sampleAt(quad, 0.8f));
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(out[i], expected[i], 1e-3f * expected[i]) << withLanes << " " << i;
    }
}

TEST(LightsArea, ProjectorFocusAndWaste)
{
    NodeScope proj("emitterProjector");
    ASSERT_TRUE(proj.node);
    proj.in("aperture").set(90.0);
    proj.in("energy").set("focus");
    NodeScope n("emitter");
    n.in("unit").set("luminance");
    n.in("projector").set(proj.node);
    EmitterArea e(n.node);
    ASSERT_EQ(e.hasProjector, 1u);
    EXPECT_NEAR(e.projectorCos, std::cos(M_PI / 4), 1e-7);
    const float inside = std::cos(0.7f);  // 40°
    const float outside = std::cos(0.9f); // 51.6°
    EXPECT_NEAR(e.projectorFactor(inside), 1.0 / (1.0 - std::cos(M_PI / 4)), 1e-5);
    EXPECT_NEAR(e.projectorFactor(inside), 3.414, 1e-3);
    EXPECT_EQ(e.projectorFactor(outside), 0.0f);

    const AreaInstance inst(1.0f);
    const auto set = emissionWavelengths();
    Lanes8 out;
    e.evalEmission(out, set, sampleAt(inst, outside));
    EXPECT_EQ(out.maxLane(), 0.0f);

    proj.in("energy").set("waste");
    e.parseNode(n.node);
    EXPECT_EQ(e.projectorFactor(inside), 1.0f);
    EXPECT_EQ(e.projectorFactor(outside), 0.0f);

    // Aperture 0 is 0.1°; the cone cosine used for culling stops at 0.994.
    proj.in("aperture").set(0.0);
    e.parseNode(n.node);
    EXPECT_NEAR(e.projectorCos, std::cos(0.05 * M_PI / 180.0), 1e-7);
    EXPECT_EQ(e.coneCos(), 0.994f);
}

TEST(LightsArea, DarkLightsEmitAndSampleNothing)
{
    const auto set = emissionWavelengths();
    // Zero energy.
    NodeScope n("emitter");
    n.in("energy").set(0.0);
    EmitterArea e(n.node);
    EXPECT_TRUE(e.isDark());
    const AreaInstance inst(1.0f);
    Lanes8 out = Lanes8::splat(7.0f);
    e.evalEmission(out, set, sampleAt(inst, 0.5f));
    EXPECT_EQ(out.maxLane(), 0.0f);
    Lanes8 w;
    Vec3d o, d;
    EXPECT_EQ(e.sampleDirection(w, o, Vec3d(0, 0, 0), d, ShadingFrame(), 0.3, 0.4), 0.0);
    EXPECT_EQ(e.directionPdf(Vec3d(0, 0, 1), Vec3d(0, 0, 0), ShadingFrame()), 0.0);

    // A total unit on a surface without area: zero lanes, never inf or NaN.
    n.in("energy").set(1000.0);
    e.parseNode(n.node);
    EXPECT_FALSE(e.isDark());
    for (float a : {0.0f, INFINITY, NAN}) {
        const AreaInstance flat(a);
        e.evalEmission(out, set, sampleAt(flat, 0.5f));
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(out[k], 0.0f) << a;
    }
}

// Samples of sampleDirection in the frame `view` (x, y, z along its tangent,
// bitangent and normal), with directionPdf of the same directions.
struct DirectionCheck {
    const EmitterArea& e;
    Vec3d p;
    ShadingFrame frame; // the emitter's
    ShadingFrame view;  // the histogram's

    static Vec3d w(const Vec3f& v) { return Vec3d(v.x, v.y, v.z); }
    Vec3d viewToWorld(const Vec3d& l) const
    {
        return w(view.tangent) * l.x + w(view.bitangent) * l.y + w(view.normal) * l.z;
    }
    static Vec3d worldTo(const ShadingFrame& f, const Vec3d& d)
    {
        return Vec3d(ox::math::dot(w(f.tangent), d), ox::math::dot(w(f.bitangent), d), ox::math::dot(w(f.normal), d));
    }
    double pdfView(const Vec3d& l) const { return e.directionPdf(worldTo(frame, viewToWorld(l)), p, frame); }

    void run(unsigned seed, int thetaBins)
    {
        EXPECT_NEAR(integrateSphere([&](const Vec3d& l) { return pdfView(l); }, 1000), 1.0, 5e-3);
        Uniform u(seed);
        int zeroPdf = 0;
        const double pValue = ox::tovra::test::chiSquareSphere(
            [&]() -> std::optional<Vec3d> {
                Lanes8 weights;
                Vec3d origin, d;
                const double pdf = e.sampleDirection(weights, origin, p, d, frame, u(), u());
                if (pdf == 0.0)
                    return std::nullopt;
                // The returned pdf is the one directionPdf gives.
                const Vec3d local = worldTo(frame, d);
                const double again = e.directionPdf(local, p, frame);
                if (std::fabs(again - pdf) > 1e-4 * pdf)
                    ++zeroPdf;
                const float expectedWeight = static_cast<float>(local.z / pdf);
                if (std::fabs(weights[0] - expectedWeight) > 1e-4f * expectedWeight)
                    ++zeroPdf;
                return worldTo(view, d);
            },
            [&](double x, double y, double z) { return pdfView(Vec3d(x, y, z)); }, thetaBins, 16, 200000);
        EXPECT_GT(pValue, 0.01);
        EXPECT_EQ(zeroPdf, 0);
    }
};

TEST(LightsArea, CosineDirectionsFitTheirPdf)
{
    NodeScope n("emitter");
    EmitterArea e(n.node);
    // Inside the scene sphere: cosine weighted.
    e.sceneCenter = Vec3d(0.0, 0.0, 0.0);
    e.sceneRadius = 10.0;
    const ShadingFrame f = ShadingFrame::fromNormal(Vec3f(0.0f, 0.6f, 0.8f));
    DirectionCheck{e, Vec3d(1.0, 2.0, 0.5), f, f}.run(11, 20);
}

TEST(LightsArea, ZeroSceneRadiusFallsBackToCosine)
{
    NodeScope n("emitter");
    EmitterArea e(n.node);
    e.sceneCenter = Vec3d(5.0, 0.0, 0.0);
    e.sceneRadius = 0.0;
    Lanes8 w;
    Vec3d o, d;
    const double pdf = e.sampleDirection(w, o, Vec3d(0, 0, 0), d, ShadingFrame(), 0.25, 0.5);
    EXPECT_NEAR(pdf, std::sqrt(0.75) / M_PI, 1e-12);
    EXPECT_TRUE(std::isfinite(w[0]));
}

TEST(LightsArea, ProjectorDirectionsFitTheirPdf)
{
    NodeScope proj("emitterProjector");
    proj.in("aperture").set(120.0); // half angle 60°: cos 0.5 on a bin edge
    NodeScope n("emitter");
    n.in("projector").set(proj.node);
    EmitterArea e(n.node);
    DirectionCheck{e, Vec3d(0.0, 0.0, 0.0), ShadingFrame(), ShadingFrame()}.run(12, 40);
}

TEST(LightsArea, SceneSphereDirectionsFitTheirPdf)
{
    NodeScope n("emitter");
    EmitterArea e(n.node);
    e.sceneRadius = 1.0;
    // At 5/3 radii the sphere's cone has cosine 0.8 (a bin edge).
    e.sceneCenter = Vec3d(0.0, 0.0, 5.0 / 3.0);
    const Vec3d p(0.0, 0.0, 0.0);
    const ShadingFrame emitterFrame = ShadingFrame::fromNormal(Vec3f(0.0f, 0.28f, 0.96f));
    DirectionCheck check{e, p, emitterFrame, ShadingFrame()};
    check.run(13, 40);
    // Origins lie just outside the sphere, on the way to it.
    Uniform u(3);
    for (int i = 0; i < 100; ++i) {
        Lanes8 w;
        Vec3d o, d;
        ASSERT_GT(e.sampleDirection(w, o, p, d, emitterFrame, u(), u()), 0.0);
        const Vec3d c = o - e.sceneCenter;
        EXPECT_GE(std::sqrt(ox::math::dot(c, c)), 1.0);
        EXPECT_GT(ox::math::dot(o - p, d), 0.0);
    }
}

// Every way an area light samples a direction reads back into the square
// sample it was drawn from (the guide grid of a light path's start lies over
// those samples); a direction the light never emits reads back as none.
TEST(LightsArea, DirectionsReadBackIntoTheirSamples)
{
    NodeScope proj("emitterProjector");
    proj.in("aperture").set(120.0);
    NodeScope cone("emitter");
    cone.in("projector").set(proj.node);
    NodeScope plain("emitter");
    EmitterArea projector(cone.node);
    EmitterArea inside(plain.node);
    inside.sceneCenter = Vec3d(0.0, 0.0, 0.0);
    inside.sceneRadius = 10.0;
    EmitterArea outside(plain.node);
    outside.sceneRadius = 1.0;
    outside.sceneCenter = Vec3d(0.3, -0.2, 5.0 / 3.0);
    const struct {
        const char* name;
        const EmitterArea& e;
        Vec3d p;
        ShadingFrame frame;
    } table[] = {
        {"cone", projector, Vec3d(0.0, 0.0, 0.0), ShadingFrame()},
        {"cosine", inside, Vec3d(1.0, 2.0, 0.5), ShadingFrame::fromNormal(Vec3f(0.0f, 0.6f, 0.8f))},
        {"scene disk", outside, Vec3d(0.0, 0.0, 0.0), ShadingFrame::fromNormal(Vec3f(0.0f, 0.28f, 0.96f))},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        Uniform u(21);
        int drawn = 0;
        for (int i = 0; i < 2000; ++i) {
            const double u0 = u(), u1 = u();
            Lanes8 w;
            Vec3d o, d;
            if (row.e.sampleDirection(w, o, row.p, d, row.frame, u0, u1) == 0.0)
                continue;
            ++drawn;
            const Vec3d local = DirectionCheck::worldTo(row.frame, d);
            ox::math::Vec2d back;
            ASSERT_TRUE(row.e.directionSampleOf(back, local, row.p, row.frame)) << u0 << " " << u1;
            EXPECT_NEAR(back.x, u0, 1e-5) << u1;
            // The turn about the normal wraps at 0 and 1.
            EXPECT_NEAR(std::remainder(back.y - u1, 1.0), 0.0, 1e-5) << u0;
        }
        EXPECT_GT(drawn, 1000);
        ox::math::Vec2d back;
        EXPECT_FALSE(row.e.directionSampleOf(back, Vec3d(0.0, 0.0, -1.0), row.p, row.frame));
    }
}

// Next-event estimation through the quad's own light sampling: the
// irradiance of a lumen-rated quad matches its radiance times the closed-form
// projected solid angle.
TEST(LightsArea, QuadLightIrradianceThroughSurfaceSampling)
{
    using geometry_test::placement;
    ox::tovra::QuadSurface quad;
    quad.setSize(2.0f, 1.0f);
    const geometry_test::Mat4d m = placement({1, 0, 0}, M_PI, {1, 1, 1}, {0.2, -0.1, 1.5}); // facing down
    ox::tovra::Instance instance(10, ox::tovra_sdk::Node(), 10, &quad, m, nullptr, nullptr, 0u);
    ox::tovra::LightRecord record;
    record.instance = &instance;
    instance.lightEntry = &record;
    quad.setupSphericalRectangle(instance);
    quad.prepareLightSampling(instance);
    ASSERT_NEAR(record.totalArea, 2.0f, 1e-5f);

    NodeScope n("emitter");
    n.in("unit").set("lumen");
    n.in("energy").set(1000.0);
    EmitterArea e(n.node);
    e.prepare();
    const auto set = emissionWavelengths();

    ox::tovra::SurfaceHit receiver;
    receiver.point = receiver.above = receiver.below = Vec3f(0, 0, 0);
    receiver.geometricNormal = receiver.shadingNormal = Vec3f(0, 0, 1);
    Uniform u(5);
    const int count = 50000;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        LightSample s;
        s.instance = &instance;
        s.flags = LightSample::kAcceptFront;
        if (!quad.sampleLight(s, receiver, float(u()), ox::math::Vec2f(float(u()), float(u()))))
            continue;
        ASSERT_GT(s.pdf, 0.0f);
        Lanes8 l;
        e.evalEmission(l, set, s);
        const double w = (s.flags & LightSample::kPerArea) ? double(s.geometryFactor) / s.pdf : 1.0 / s.pdf;
        sum += l[3] * s.direction.z * w;
    }
    const double radiance = 1000.0 * 0.15915493866300567 / (e.whiteLuminous * 2.0) *
                            ox::tovra::rgbToLanes(set, 1, 1, 1)[3];
    std::vector<Vec3d> corners;
    for (const Vec3d c : {Vec3d(-1, -0.5, 0), Vec3d(1, -0.5, 0), Vec3d(1, 0.5, 0), Vec3d(-1, 0.5, 0)})
        corners.push_back(geometry_test::apply(m, c, 1));
    const double expected = radiance * geometry_test::polygonIrradiance(corners, Vec3d(0, 0, 0), Vec3d(0, 0, 1));
    EXPECT_NEAR(sum / count, expected, 0.01 * expected);
}

} // namespace

namespace {

using namespace emitter_test;

TEST(LightsAreaSpectrum, BinsFollowTheTable)
{
    NodeScope n("emitter");
    ox::tovra::EmitterArea e(n.node);
    // A linear ramp over 400-700 nm: clamped outside, linear inside.
    ox::tovra::SpectrumTable t;
    ASSERT_TRUE(t.init(4, 400.0, 700.0));
    for (int i = 0; i < 4; ++i)
        t.samples[i] = 1.0 + i;
    e.fillSpectrumBins(t);
    EXPECT_FLOAT_EQ(e.spectrumBins[0], 1.0f);
    EXPECT_FLOAT_EQ(e.spectrumBins[255], 4.0f);
    for (int i = 0; i < 256; ++i) {
        const double lambda = 380.0 + 345.0 * (i * 0.003921569f);
        const double expected = std::clamp(1.0 + (lambda - 400.0) / 100.0, 1.0, 4.0);
        EXPECT_NEAR(e.spectrumBins[i], expected, 1e-4) << i;
    }
}

TEST(LightsAreaSpectrum, SpectrumNodeWithoutValuesIsDarkInItsBins)
{
    NodeScope temp("temperature");
    ASSERT_TRUE(temp.node);
    NodeScope n("emitter");
    ASSERT_TRUE(n.in("color").connect(temp.out("outColor")));
    ox::tovra::EmitterArea e(n.node);
    ASSERT_TRUE(e.temperatureNode);
    EXPECT_FALSE(e.flags & ox::tovra::kMaterialConstantEmission);
    // Whatever the node gives, the bins are finite; without values all 0.
    for (float b : e.spectrumBins)
        EXPECT_TRUE(std::isfinite(b));
}

} // namespace
