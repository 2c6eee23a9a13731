// The Tiki's connection estimators: the soft bounce limit over a connected
// path, the depth gates, the one-lane scale, the range fade, the block
// counters, and a vertex-to-vertex connection end to end.

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../camera_test_support.h"
#include "../lights_emitter_test_support.h"
#include "../material_test_support.h"
#include "engine/camera/thin_lens.h"
#include "engine/geometry/intersector.h"
#include "engine/geometry/render_instance.h"
#include "engine/lights/emitter_area.h"
#include "engine/materials/material.h"
#include "engine/render_state/tile_render_state.h"
#include "engine/tiki/tiki_connection.h"
#include "engine/tiki/tiki_estimators.h"
#include "engine/tiki/tiki_guiding.h"
#include "engine/tiki/tiki_kernels.h"
#include "engine/tiki/tiki_steps.h"
#include "engine/tiki/tiki_thread.h"

namespace ox::tovra {
namespace {

using math::Vec3d;
using math::Vec3f;

// A light path origin -> l1 -> l2 -> ..., each vertex reached by a lobe of
// the given specularity (the first by the emission lobe).
struct LightChain {
    explicit LightChain(std::vector<float> lobes) : v(lobes.size() + 1)
    {
        v[0].kind = TikiVertexKind::Emitter;
        v[0].depth = 1;
        for (size_t i = 1; i < v.size(); ++i) {
            v[i].kind = TikiVertexKind::Surface;
            v[i].parent = &v[i - 1];
            v[i].depth = u32(i + 1);
            v[i].arrivingSpecularity = lobes[i - 1];
            v[i].lobeSpecularity = lobes[i - 1];
        }
    }
    TikiVertex& last() { return v.back(); }
    std::vector<TikiVertex> v;
};

TEST(TikiEstimators, BounceWeightIsOneWithoutLimits)
{
    LightChain chain({0.0f, 0.1f, 0.2f, 0.9f, 0.3f});
    EXPECT_EQ(connectionBounceWeight(chain.last(), 50.0f, 50.0f, 0.1f, 1024.0f, 1024.0f), 1.0f);
}

TEST(TikiEstimators, BounceWeightOverTheWholePath)
{
    // The emission lobe never counts; every other lobe on the light side does,
    // with the camera side's counters and the connecting lobe.
    LightChain chain({0.0f, 0.1f, 0.2f});
    struct Case {
        float diffuse, specular, lobe, limitDiffuse, limitSpecular, weight;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.1f, 3.0f, 1024.0f, 1.0f},  // three diffuse bounces within three
        {0.0f, 0.0f, 0.1f, 2.5f, 1024.0f, 0.75f}, // excess 0.5
        {1.0f, 0.0f, 0.1f, 3.0f, 1024.0f, 0.0f},  // excess 1: nothing however bright
        {0.0f, 0.0f, 0.65f, 2.0f, 1024.0f, 0.75f}, // the lobe splits half and half: excess 0.5
        {0.0f, 1.0f, 0.8f, 1024.0f, 1.5f, 0.75f},  // specular counters: 2 against 1.5
        {0.0f, 0.0f, 0.1f, 0.0f, 1024.0f, 0.0f},   // the first bounce already exceeds
    };
    for (const Case& k : cases)
        EXPECT_FLOAT_EQ(connectionBounceWeight(chain.last(), k.diffuse, k.specular, k.lobe, k.limitDiffuse,
                                               k.limitSpecular),
                        k.weight)
            << k.diffuse << " " << k.lobe << " " << k.limitDiffuse;
}

TEST(TikiEstimators, UniqueUnionLeavesOneDepthPairPerConnectionType)
{
    TikiKernelSettings s;
    s.uniqueUnion = true;
    s.depthImportanceContribution = 3;
    s.depthRadianceContribution = 2;
    int pairs = 0;
    for (u32 c = 1; c <= 8; ++c)
        for (u32 l = 1; l <= 8; ++l)
            if (tikiConnectionAllowed(s, 16, c, l)) {
                ++pairs;
                EXPECT_EQ(c, 3u);
                EXPECT_EQ(l, 2u);
            }
    EXPECT_EQ(pairs, 1);
    // Light samples are the light depth 1 and lens connections the camera
    // depth 1: neither is this pair.
    for (u32 d = 1; d <= 8; ++d) {
        EXPECT_FALSE(tikiLightSampleAllowed(s, d)) << d;
        EXPECT_FALSE(tikiLensAllowed(s, d)) << d;
    }
    s.depthRadianceContribution = 1;
    int samples = 0;
    for (u32 d = 1; d <= 8; ++d)
        samples += tikiLightSampleAllowed(s, d) ? 1 : 0;
    EXPECT_EQ(samples, 1);
    EXPECT_TRUE(tikiLightSampleAllowed(s, 3));
    s.depthImportanceContribution = 1;
    s.depthRadianceContribution = 4;
    int lens = 0;
    for (u32 d = 1; d <= 8; ++d)
        lens += tikiLensAllowed(s, d) ? 1 : 0;
    EXPECT_EQ(lens, 1);
    EXPECT_TRUE(tikiLensAllowed(s, 4));

    // Without it every pair within the longest path counts.
    s.uniqueUnion = false;
    EXPECT_TRUE(tikiConnectionAllowed(s, 6, 3, 3));
    EXPECT_FALSE(tikiConnectionAllowed(s, 6, 3, 4));
}

TEST(TikiEstimators, BothOneLaneStatesCountAnEighth)
{
    TikiVertex c;
    TikiVertex l;
    EXPECT_EQ(tikiSingleLaneScale(c, l), 1.0);
    c.arrivingFlags = kTikiStateSingleLane;
    EXPECT_EQ(tikiSingleLaneScale(c, l), 1.0);
    l.arrivingFlags = kTikiStateSingleLane | kTikiStateLastLobeNoInterface;
    EXPECT_EQ(tikiSingleLaneScale(c, l), 0.125);
}

TEST(TikiEstimators, RangeFade)
{
    // Near range 1 to 2, far range 4 to 5; the signs are ignored.
    struct Case {
        double d, fade;
    };
    const Case cases[] = {{0.5, 0.0}, {0.999, 0.0}, {1.5, 0.5}, {2.0, 1.0}, {3.0, 1.0},
                          {4.0, 1.0}, {4.25, 0.75}, {5.0, 0.0}, {5.5, 0.0}, {50.0, 0.0}};
    for (const Case& k : cases) {
        EXPECT_NEAR(tikiRangeFade(k.d, -1.0, 2.0, -4.0, 5.0), k.fade, 1e-12) << k.d;
        EXPECT_NEAR(tikiRangeFade(k.d, 1.0, -2.0, 4.0, -5.0), k.fade, 1e-12) << k.d;
    }
    EXPECT_EQ(tikiEmitterBlend(nullptr, 0.7f), 1.0);
}

TEST(TikiEstimators, BlockCountersStopAt65535FromManyThreads)
{
    TikiBlockLights block;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&block, t] {
            for (int i = 0; i < 20000; ++i) {
                block.countDl(5);
                block.countDa(63);
                block.markDlSeen(u32(t));
                block.markDaSeen(u32(40 + t));
            }
        });
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(block.dlCounters[5].load(), TikiBlockLights::kCounterLimit);
    EXPECT_EQ(block.daCounters[63].load(), TikiBlockLights::kCounterLimit);
    EXPECT_EQ(block.dlCounters[4].load(), 0u);
    EXPECT_EQ(block.dlSeen.load(), 0xFull);
    EXPECT_EQ(block.daSeen.load(), 0xFull << 40);
}

TEST(TikiEstimators, MediumVertexGetsNoLightSample)
{
    TikiKernelSettings settings;
    TikiCameraPathContext context;
    SampledLights lights;
    context.kernel = &settings;
    context.lights = &lights;
    TikiVertex v;
    v.kind = TikiVertexKind::Medium;
    float out[8];
    for (float& x : out)
        x = 7.0f;
    EXPECT_EQ(directLightingAtVertex(out, context, v), 0.0f);
    for (float x : out)
        EXPECT_EQ(x, 0.0f);
}

TEST(TikiEstimators, InstalledHooksWeighEmitterHits)
{
    TikiPathHooks hooks;
    installTikiWeights(hooks);
    ASSERT_NE(hooks.causticWeight, nullptr);
    ASSERT_NE(hooks.emitterHitWeight, nullptr);
    // Without the solver's settings (the path steps' own tests) they weigh 1.
    TikiCameraPathContext context;
    TikiVertex lens;
    lens.kind = TikiVertexKind::Camera;
    TikiVertex hit;
    hit.kind = TikiVertexKind::Emitter;
    hit.parent = &lens;
    EXPECT_EQ(hooks.causticWeight(context, hit), 1.0);
    EXPECT_EQ(hooks.emitterHitWeight(context, hit, nullptr), 1.0);
    // With them: an emitter seen through the lens weighs 1; "caustics" "none"
    // drops one reached through a mirror from a diffuse wall.
    TikiKernelSettings settings;
    settings.caustics = TikiCaustics::None;
    context.kernel = &settings;
    EXPECT_EQ(hooks.emitterHitWeight(context, hit, nullptr), 1.0);
    TikiVertex wall;
    wall.kind = TikiVertexKind::Surface;
    wall.parent = &lens;
    wall.distance = 1.0;
    TikiVertex mirror = wall;
    mirror.parent = &wall;
    mirror.lobeSpecularity = 0.2f;
    hit.parent = &mirror;
    hit.distance = 1.0;
    hit.lobeSpecularity = 1.0f;
    EXPECT_EQ(hooks.causticWeight(context, hit), 0.0);
    settings.caustics = TikiCaustics::All;
    EXPECT_EQ(hooks.causticWeight(context, hit), 1.0);
    // An emitter that light selection cannot choose keeps its whole hit.
    settings.mode = TikiMode::Bpt;
    EXPECT_EQ(hooks.emitterHitWeight(context, hit, nullptr), 1.0);
}

// ---- a connection end to end ----

class FixedLobes : public Material {
public:
    FixedLobes() : Material(tovra_sdk::Node()) { lobeSides = kReflectSide; }
    void evaluateD(EvaluationListD& list, const Vec3d&, const Vec3d&, ShadingRecord&) override
    {
        EvaluationEntryD e{};
        e.pdf = pdf;
        e.reversePdf = pdf;
        e.weight = Lanes8::splat(value);
        e.reverseWeight = Lanes8::splat(value);
        e.specularity = specularity;
        list.append(e);
    }
    double pdf = 0.5;
    float value = 0.4f;
    float specularity = 0.2f;
};

class NothingBlocks final : public TikiShadowScene {
public:
    bool intersect(RayHit&, const Ray&, double, double) const override { return false; }
    const Instance* instance(u32) const override { return nullptr; }
    const Material* const* materials() const override { return nullptr; }
    u32 materialCount() const override { return 0; }
};

class VertexConnection : public ::testing::Test {
protected:
    VertexConnection()
    {
        EXPECT_TRUE(thread->cameraPath.resize(8, 1.0f));
        EXPECT_TRUE(thread->lightPath.resize(8, 1.0f));
        settings.mode = TikiMode::Bpt;
        settings.disableMis = true; // each of the four techniques of a 3-segment path: a quarter
        settings.caustics = TikiCaustics::All;
        settings.shadowScene = &scene;
        context.kernel = &settings;
        context.thread = thread.get();
        context.path = &thread->cameraPath;
        context.lightPath = &thread->lightPath;
        context.bouncesDiffuse = 1024.0f;
        context.bouncesSpecular = 1024.0f;
        context.maxPathDepth = 16;

        // The camera path: the lens and one vertex at the origin facing up.
        TikiPath& cam = thread->cameraPath;
        cam.resetSample();
        TikiVertex* lens = cam.newVertex();
        lens->kind = TikiVertexKind::Camera;
        lens->depth = 1;
        cameraVertex = cam.newVertex();
        setUp(*cameraVertex, lens, Vec3d(0.0, 0.0, 0.0), Vec3f(0.0f, 0.0f, 1.0f), 2, 0.5f);
        // The light path: its origin and one vertex 2 above, facing down.
        TikiPath& light = thread->lightPath;
        light.resetSample();
        TikiVertex* origin = light.newVertex();
        origin->kind = TikiVertexKind::Emitter;
        origin->depth = 1;
        lightVertex = light.newVertex();
        origin->children[origin->childCount++] = 1;
        setUp(*lightVertex, origin, Vec3d(0.0, 0.0, 2.0), Vec3f(0.0f, 0.0f, -1.0f), 2, 2.0f);
        lightVertex->material = &lightMaterial;
        lightVertex->incoming = Vec3d(0.0, 0.0, 1.0);
    }

    void setUp(TikiVertex& v, TikiVertex* parent, Vec3d p, Vec3f n, u32 depth, float weight)
    {
        v.kind = TikiVertexKind::Surface;
        v.parent = parent;
        v.material = &material;
        v.instance = &object;
        v.position = p;
        v.normal = v.facingNormal = n;
        v.distance = 1.0;
        bsdf.shading = &record;
        v.bsdf = &bsdf;
        v.depth = depth;
        v.incoming = Vec3d(0.0, 0.0, -1.0);
        for (float& w : v.weights)
            w = weight;
    }

    // What the one pair of lobes adds: both throughputs, both lobes' pdf
    // times value, the inverse square distance, the quarter.
    float expected() const { return 0.5f * 2.0f * (0.5f * 0.4f) * (0.5f * 0.4f) * 0.25f * 0.25f; }

    std::unique_ptr<TikiThread> thread = std::make_unique<TikiThread>();
    TikiKernelSettings settings;
    TikiCameraPathContext context;
    NothingBlocks scene;
    FixedLobes material;
    FixedLobes lightMaterial;
    Instance object;
    ShadingRecord record;
    TikiBsdfRecord bsdf;
    TikiVertex* cameraVertex = nullptr;
    TikiVertex* lightVertex = nullptr;
};

TEST_F(VertexConnection, OnePairOfLobesWeighedByTheTechniqueCount)
{
    float out[8];
    ASSERT_TRUE(connectVertices(out, context, *cameraVertex, *lightVertex, false));
    for (float x : out)
        EXPECT_FLOAT_EQ(x, expected());
    // The light tree walk adds it once (the vertex has no children).
    float sum[8] = {};
    ASSERT_TRUE(connectLightTree(sum, context, *cameraVertex, thread->lightPath.vertices[1], false));
    EXPECT_FLOAT_EQ(sum[3], expected());
}

TEST_F(VertexConnection, BothOneLaneStatesGiveAnEighth)
{
    cameraVertex->arrivingFlags = kTikiStateSingleLane;
    lightVertex->arrivingFlags = kTikiStateSingleLane;
    float out[8];
    ASSERT_TRUE(connectVertices(out, context, *cameraVertex, *lightVertex, false));
    EXPECT_FLOAT_EQ(out[0], expected() * 0.125f);
}

TEST_F(VertexConnection, BounceExcessOfOneAddsNothing)
{
    // One diffuse bounce allowed; the camera side's lobe is the second.
    context.bouncesDiffuse = 0.0f;
    float out[8];
    EXPECT_FALSE(connectVertices(out, context, *cameraVertex, *lightVertex, false));
    for (float x : out)
        EXPECT_EQ(x, 0.0f);
    context.bouncesDiffuse = 1.5f; // the pair counts two: excess 0.5
    ASSERT_TRUE(connectVertices(out, context, *cameraVertex, *lightVertex, false));
    EXPECT_FLOAT_EQ(out[0], expected() * 0.75f);
}

TEST_F(VertexConnection, DepthGatesAndGatheredCaustics)
{
    context.maxPathDepth = 3;
    float out[8];
    EXPECT_FALSE(connectVertices(out, context, *cameraVertex, *lightVertex, false));
    context.maxPathDepth = 4;
    settings.uniqueUnion = true;
    settings.depthImportanceContribution = 2;
    settings.depthRadianceContribution = 3;
    EXPECT_FALSE(connectVertices(out, context, *cameraVertex, *lightVertex, false));
    settings.depthRadianceContribution = 2;
    EXPECT_TRUE(connectVertices(out, context, *cameraVertex, *lightVertex, false));
    settings.uniqueUnion = false;
    // Photons gathered at the camera vertex carry a sharp light-side lobe
    // into its diffuse one.
    lightMaterial.specularity = 0.9f;
    lightVertex->specularity = 1.0f;
    EXPECT_FALSE(connectVertices(out, context, *cameraVertex, *lightVertex, true));
    EXPECT_TRUE(connectVertices(out, context, *cameraVertex, *lightVertex, false));
    // Not sharp enough for photons to have carried it.
    lightMaterial.specularity = 0.8f;
    EXPECT_TRUE(connectVertices(out, context, *cameraVertex, *lightVertex, true));
    // A sharp camera-side lobe does not gather photons.
    lightMaterial.specularity = 0.9f;
    material.specularity = 0.6f;
    EXPECT_TRUE(connectVertices(out, context, *cameraVertex, *lightVertex, true));
}

// ---- a light sample end to end ----

// A light surface that always offers one point, per unit area, or with
// `perSolidAngle` the same point priced per solid angle from the receiver.
class OnePointLight final : public Intersector {
public:
    u32 primitiveCount() const override { return 1; }
    void shadingNormal(Vec3f& s, Vec3f& g, const Ray&, const RayHit&, const math::MatT<4, double>&) const override
    {
        s = g = normal;
    }
    bool hitNormalAndUvs(Vec3f& n, math::Vec2f*, const TraceRayHit&, const Instance&, bool) const override
    {
        n = normal;
        return true;
    }
    bool hitDetails(Vec3f&, SurfaceHit&, ShadingFrame&, math::Vec2f*, const TraceRayHit&, const Instance&,
                    const Material*) const override
    {
        return true;
    }
    bool inFrontOfPlane(const Vec3f&, const Vec3f&, const Instance&, bool, bool) const override { return true; }
    bool sampleLight(LightSample& sample, const SurfaceHit& receiver, float, const math::Vec2f&) const override
    {
        if (!sample.setFromPoint(receiver, point, normal, math::Vec2f(0.0f, 0.0f), pdf, 0))
            return false;
        if (perSolidAngle) {
            sample.pdf = pdf / sample.geometryFactor;
            sample.flags &= ~u32(LightSample::kPerArea);
        } else {
            sample.flags |= LightSample::kPerArea;
        }
        return true;
    }
    bool lightPdf(LightPdfQuery& query) const override
    {
        query.pdf = pdf;
        query.flags |= LightSample::kPerArea;
        return true;
    }
    Vec3f point{0.0f, 0.0f, 2.0f};
    Vec3f normal{0.0f, 0.0f, -1.0f};
    float pdf = 0.25f;
    bool perSolidAngle = false;
};

class LightSampleAtVertex : public ::testing::Test {
protected:
    LightSampleAtVertex() : node("emitter"), emitter((setUpNode(), node.node)), light(4.0f)
    {
        emitter.prepare();
        light.instance.intersector = &surface;
        light.instance.material = &emitter;
        light.record.emitter = &emitter;
        light.record.index = 0;
        lights.records = &light.record;
        lights.count = 1;
        set = emitter_test::emissionWavelengths();

        settings.mode = TikiMode::PtDl; // the light sample weighs 1
        settings.caustics = TikiCaustics::All;
        settings.shadowScene = &scene;
        context.kernel = &settings;
        context.thread = thread.get();
        context.path = &thread->cameraPath;
        context.lights = &lights;
        context.wavelengths = &set;
        context.bouncesDiffuse = 1024.0f;
        context.bouncesSpecular = 1024.0f;
        EXPECT_TRUE(thread->cameraPath.resize(8, 1.0f));

        lens.kind = TikiVertexKind::Camera;
        lens.depth = 1;
        v.kind = TikiVertexKind::Surface;
        v.parent = &lens;
        v.material = &material;
        object.flags = RenderFlag::castShadows | RenderFlag::visible;
        v.instance = &object;
        v.position = Vec3d(0.0, 0.0, 0.0);
        v.normal = v.facingNormal = Vec3f(0.0f, 0.0f, 1.0f);
        v.distance = 1.0;
        bsdf.shading = &record;
        v.bsdf = &bsdf;
        v.depth = 2;
        v.incoming = Vec3d(0.0, 0.0, -1.0);
        v.sample1D = 0.5;
        v.sample2D = math::Vec2d(0.5, 0.5);
        v.guidingBlock = &block;
        for (float& w : v.weights)
            w = 0.5f;
    }

    void setUpNode()
    {
        node.in("unit").set("lumen");
        node.in("energy").set(100.0);
    }

    // The emission the light sends to the vertex: E for the sample the
    // estimate drew.
    Lanes8 emission()
    {
        LightChoice sample;
        EXPECT_TRUE(sampleLight(lights, tikiShadingPoint(v), sample, 0.5, 0.5, 0.5, ~u64(0)));
        Lanes8 e{};
        emitter.evalEmission(e, set, sample.sample);
        return e;
    }

    material_test::NodeScope node;
    EmitterArea emitter;
    OnePointLight surface;
    emitter_test::AreaInstance light;
    SampledLights lights;
    WavelengthSet set;
    std::unique_ptr<TikiThread> thread = std::make_unique<TikiThread>();
    TikiKernelSettings settings;
    TikiCameraPathContext context;
    NothingBlocks scene;
    FixedLobes material;
    Instance object;
    ShadingRecord record;
    TikiBsdfRecord bsdf;
    TikiBlockLights block;
    TikiVertex lens;
    TikiVertex v;
};

TEST_F(LightSampleAtVertex, AddsTheLobesLightAndCountsTheBlock)
{
    const Lanes8 e = emission();
    float out[8];
    // Straight above at distance 2, facing down: both cosines 1; the area pdf
    // 0.25 over the inverse square distance 0.25 leaves 1.
    EXPECT_FLOAT_EQ(directLightingAtVertex(out, context, v), 1.0f);
    for (int k = 0; k < 8; ++k) {
        EXPECT_GT(e[k], 0.0f) << k;
        EXPECT_NEAR(out[k], 0.5f * (0.5f * 0.4f) * e[k], 1e-6f * e[k]) << k;
    }
    EXPECT_EQ(block.dlCounters[0].load(), 1u) << "first surface: the direct counter";
    EXPECT_EQ(block.dlSeen.load(), 1u);
    EXPECT_EQ(block.daCounters[0].load(), 0u);
}

TEST_F(LightSampleAtVertex, AnySampleMeasureGivesTheSameEstimate)
{
    // Off the axis both cosines and the distance matter: the light point
    // (1.5, 0, 2), facing down, is 2.5 away at cosine 0.8 on both ends. A
    // surface that samples by solid angle (a rectangle near the point) prices
    // the same point with pdf_area x d^2 / cos; the estimate may not change.
    surface.point = Vec3f(1.5f, 0.0f, 2.0f);
    float perArea[8];
    float perSolidAngle[8];
    const float cosines = directLightingAtVertex(perArea, context, v);
    EXPECT_NEAR(cosines, 0.8f * 0.8f, 1e-6f);
    surface.perSolidAngle = true;
    EXPECT_FLOAT_EQ(directLightingAtVertex(perSolidAngle, context, v), cosines);
    const Lanes8 e = emission();
    for (int k = 0; k < 8; ++k) {
        // Throughput 0.5, lobe 0.5 x 0.4, emission, cos_far / d^2 / pdf_area.
        const double expected = 0.5 * (0.5 * 0.4) * e[k] * (0.8 / 6.25) / 0.25;
        EXPECT_NEAR(perArea[k], expected, 1e-5 * expected) << k;
        EXPECT_NEAR(perSolidAngle[k], perArea[k], 1e-5 * perArea[k]) << k;
    }
}

TEST(TikiLightSampleAreaPdf, TurnsASolidAngleDensityIntoTheAreaMeasure)
{
    struct Case {
        u32 flags;
        double pdf, farCosine, inverseDistance2, expected;
    };
    const Case cases[] = {
        {LightSample::kPerArea, 0.5, 0.3, 0.25, 0.5},  // already per area
        {0, 2.0, 0.5, 0.25, 0.25},                     // pdf_w x cos / d^2
        {0, 2.0, -0.5, 0.25, 0.25},                    // the cosine's sign does not matter
        {LightSample::kFront, 4.0, 1.0, 1.0 / 9.0, 4.0 / 9.0},
    };
    for (const Case& c : cases) {
        LightChoice sample;
        sample.pdf = c.pdf;
        sample.sample.flags = c.flags;
        EXPECT_DOUBLE_EQ(tikiLightSampleAreaPdf(sample, c.farCosine, c.inverseDistance2), c.expected)
            << c.flags << " " << c.pdf;
    }
}

TEST_F(LightSampleAtVertex, ModesGatesAndLimits)
{
    float out[8];
    settings.mode = TikiMode::Ppt; // no light samples
    EXPECT_EQ(directLightingAtVertex(out, context, v), 0.0f);
    settings.mode = TikiMode::PtDl;
    settings.uniqueUnion = true;
    settings.depthImportanceContribution = 2;
    settings.depthRadianceContribution = 2;
    EXPECT_EQ(directLightingAtVertex(out, context, v), 0.0f);
    settings.depthRadianceContribution = 1;
    EXPECT_GT(directLightingAtVertex(out, context, v), 0.0f);
    settings.uniqueUnion = false;
    // Bounce limits: the lobe's own bounce is the one too many.
    context.bouncesDiffuse = 0.0f;
    EXPECT_EQ(directLightingAtVertex(out, context, v), 0.0f);
    for (float x : out)
        EXPECT_EQ(x, 0.0f);
    context.bouncesDiffuse = 1024.0f;
    // A deeper vertex counts in the indirect counter.
    TikiVertex previous = v;
    v.parent = &previous;
    EXPECT_GT(directLightingAtVertex(out, context, v), 0.0f);
    EXPECT_EQ(block.daCounters[0].load(), 1u);
    EXPECT_EQ(block.daSeen.load(), 1u);
}

// ---- a light vertex to the lens ----

class LensSplat : public ::testing::Test {
protected:
    LensSplat() : cameraScene(camera_test::CameraSettings()), node("emitter"), emitter((setUpNode(), node.node))
    {
        lens.update(cameraScene.path, false, false);
        emitter.prepare();
        EXPECT_TRUE(state.imageA.create(641, 481));
        EXPECT_TRUE(state.imageB.create(1281, 961));
        state.imageA.zero();
        state.imageB.zero();
        set = emitter_test::emissionWavelengths();
        // The test set has no colour matching: Y is the lanes' plain sum.
        set.cmfX = Lanes8::splat(0.0f);
        set.cmfY = Lanes8::splat(1.0f);
        set.cmfZ = Lanes8::splat(0.0f);

        settings.mode = TikiMode::Lt; // the lens connection weighs 1
        settings.caustics = TikiCaustics::All;
        settings.shadowScene = &scene;
        settings.camera = &lens;
        settings.state = &state;
        context.kernel = &settings;
        context.thread = thread.get();
        context.path = &thread->cameraPath;
        context.lightPath = &thread->lightPath;
        context.wavelengths = &set;
        context.bouncesDiffuse = 1024.0f;
        context.bouncesSpecular = 1024.0f;
        EXPECT_TRUE(thread->cameraPath.resize(8, 1.0f));
        EXPECT_TRUE(thread->lightPath.resize(8, 1.0f));
        TikiPath& cam = thread->cameraPath;
        cam.resetSample();
        TikiVertex* lensVertex = cam.newVertex();
        lensVertex->kind = TikiVertexKind::Camera;
        lensVertex->depth = 1;
        for (int k = 0; k < 8; ++k) {
            lensVertex->weights[k] = 1.0f;
            cam.lens->inverseCameraWeights[k] = 1.0f;
        }

        const Vec3f p = lens.position();
        eye = Vec3d(p.x, p.y, p.z);
        TikiPath& light = thread->lightPath;
        light.resetSample();
        origin = light.newVertex();
        origin->kind = TikiVertexKind::Emitter;
        origin->depth = 1;
        origin->material = &emitter;
        origin->position = eye + Vec3d(0.0, 0.0, 8.0);
        vertex = light.newVertex();
        origin->children[origin->childCount++] = 1;
        vertex->kind = TikiVertexKind::Surface;
        vertex->parent = origin;
        vertex->depth = 2;
        vertex->material = &material;
        object.flags = RenderFlag::visible | RenderFlag::visibleToCamera;
        vertex->instance = &object;
        vertex->position = eye + Vec3d(0.0, 0.0, 5.0);
        vertex->normal = vertex->facingNormal = Vec3f(0.0f, 0.0f, -1.0f);
        vertex->incoming = Vec3d(0.0, 0.0, -1.0);
        vertex->distance = 3.0;
        bsdf.shading = &record;
        vertex->bsdf = &bsdf;
        for (float& w : vertex->weights)
            w = 1.0f;
    }

    void setUpNode()
    {
        node.in("unit").set("lumen");
        node.in("energy").set(100.0);
    }

    // Y splatted at the centre pixel.
    float centre() const { return state.imageA.at(320, 240).g; }
    float total() const
    {
        float sum = 0.0f;
        for (u32 y = 0; y < 481; ++y)
            for (u32 x = 0; x < 641; ++x)
                sum += state.imageA.at(x, y).g;
        return sum;
    }

    camera_test::CameraScene cameraScene;
    CameraThinLens lens;
    material_test::NodeScope node;
    EmitterArea emitter;
    TileRenderState state;
    WavelengthSet set;
    std::unique_ptr<TikiThread> thread = std::make_unique<TikiThread>();
    TikiKernelSettings settings;
    TikiCameraPathContext context;
    NothingBlocks scene;
    FixedLobes material;
    Instance object;
    ShadingRecord record;
    TikiBsdfRecord bsdf;
    Vec3d eye;
    TikiVertex* origin = nullptr;
    TikiVertex* vertex = nullptr;
};

TEST_F(LensSplat, LightVertexSplatsAtItsRasterPosition)
{
    connectToCamera(context, *vertex, eye);
    EXPECT_GT(centre(), 0.0f);
    EXPECT_FLOAT_EQ(total(), centre()) << "one pixel only";
    // Objects the lens does not see take no part.
    state.imageA.zero();
    object.flags = RenderFlag::visible;
    connectToCamera(context, *vertex, eye);
    EXPECT_EQ(total(), 0.0f);
    object.flags = RenderFlag::visible | RenderFlag::visibleToCamera | RenderFlag::captureShadows;
    connectToCamera(context, *vertex, eye);
    EXPECT_EQ(total(), 0.0f);
    // Nor in a mode without light tracing.
    object.flags = RenderFlag::visible | RenderFlag::visibleToCamera;
    settings.mode = TikiMode::PtMis;
    connectToCamera(context, *vertex, eye);
    EXPECT_EQ(total(), 0.0f);
}

TEST_F(LensSplat, RangeFadeOfTheLight)
{
    connectToCamera(context, *vertex, eye);
    const float full = centre();
    ASSERT_GT(full, 0.0f);
    // The vertex is 3 from the light's origin.
    emitter.emitterFlags |= kHasRamp;
    struct Case {
        double r0, r1, r2, r3, fade;
    };
    const Case cases[] = {
        {1.0, 2.0, 10.0, 20.0, 1.0},  {2.0, 4.0, 10.0, 20.0, 0.5}, {-4.0, 5.0, 10.0, 20.0, 0.0},
        {0.5, 1.0, 2.0, -4.0, 0.5},   {0.5, 1.0, 2.0, 2.5, 0.0},
    };
    for (const Case& k : cases) {
        state.imageA.zero();
        emitter.rampInStart = k.r0;
        emitter.rampInEnd = k.r1;
        emitter.rampOutStart = k.r2;
        emitter.rampOutEnd = k.r3;
        connectToCamera(context, *vertex, eye);
        EXPECT_NEAR(centre(), full * k.fade, 1e-5f * full) << k.r0 << " " << k.r3;
    }
}

} // namespace
} // namespace ox::tovra
