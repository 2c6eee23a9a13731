#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/geometry/intersector.h"
#include "engine/lights/emitter_area.h"
#include "engine/materials/lambert.h"
#include "engine/render_state/tile_render_state.h"
#include "engine/solvers/light_selection.h"
#include "engine/tiki/tiki_camera_path.h"
#include "lights_emitter_test_support.h"
#include "tiki_path_support.h"
#include "world_test_support.h"

namespace ox::tovra {
namespace {

using material_test::NodeScope;
using tiki_test::DownCamera;
using tiki_test::PlaneScene;
using tiki_test::ScriptedRandom;

constexpr double kPi = 3.14159265358979323846;

// A worker's camera path over a plane z = 0 seen from (0, 0, 1).
struct CameraRig {
    CameraRig()
    {
        EXPECT_TRUE(path.create(true));
        EXPECT_TRUE(path.resize(32, 1.0f));
        scene.instance->flags = tiki_test::kVisibleObject;
        context.path = &path;
        context.sampler = &random;
        context.scene = &scene;
        context.camera = &camera;
        context.wavelengths = &set;
    }

    TikiPath path;
    ScriptedRandom random;
    PlaneScene scene;
    DownCamera camera;
    WavelengthSet set = material_test::testWavelengths();
    TikiCameraPathContext context;
};

TEST(TikiCameraPath, RayWeightBelowThresholdGivesNoSample)
{
    CameraRig rig;
    rig.camera.weight = 5e-7f;
    EXPECT_FALSE(startCameraPath(rig.context, math::Vec2u(1, 1), math::Vec2f(0.5f, 0.5f)));
    rig.camera.weight = 2e-6f;
    EXPECT_TRUE(startCameraPath(rig.context, math::Vec2u(1, 1), math::Vec2f(0.5f, 0.5f)));
    rig.camera.weight = 1.0f;
    rig.camera.pdf = 0.0;
    EXPECT_FALSE(startCameraPath(rig.context, math::Vec2u(1, 1), math::Vec2f(0.5f, 0.5f)));
}

TEST(TikiCameraPath, LensVertexAndInverseCameraWeights)
{
    CameraRig rig;
    ASSERT_TRUE(startCameraPath(rig.context, math::Vec2u(3, 4), math::Vec2f(0.25f, 0.75f)));
    const TikiVertex& lens = rig.path.vertices[0];
    EXPECT_EQ(lens.kind, TikiVertexKind::Camera);
    EXPECT_EQ(lens.depth, 1u);
    EXPECT_EQ(lens.specularity, -1.0f);
    EXPECT_EQ(rig.path.filmPosition.x, 3.25f);
    EXPECT_EQ(rig.path.filmPosition.y, 4.75f);
    for (int k = 0; k < 8; ++k) {
        EXPECT_FLOAT_EQ(lens.weights[k], 1.0f);
        // L = lens value 1 x lane 1 x (1 x 1) x 0.01.
        EXPECT_FLOAT_EQ(rig.path.lens->inverseCameraWeights[k], 1.0013256f / 0.01f);
    }
    EXPECT_EQ(rig.context.state.direction.z, -1.0);
    EXPECT_DOUBLE_EQ(rig.context.state.pdfFactors[0], 1.0);
}

TEST(TikiCameraPath, LambertPlaneVertexKindsDepthsAndThroughputs)
{
    NodeScope n("lambert");
    n.in("reflectance").set(math::RgbaT<double>(0.5, 0.5, 0.5, 1.0));
    MaterialLambert lambert(n.node);
    lambert.prepare();
    CameraRig rig;
    rig.scene.material = &lambert;
    rig.scene.hasSky = true;
    rig.scene.sky = Lanes8::splat(2.0f);
    rig.context.maxPathDepth = 3;
    ASSERT_TRUE(startCameraPath(rig.context, math::Vec2u(0, 0), math::Vec2f(0.5f, 0.5f)));
    tracePath(rig.context, rig.path.vertices[0]);

    // The lens, the plane, and the sky above it.
    ASSERT_EQ(rig.path.poolTop, 3u);
    const TikiVertex& lens = rig.path.vertices[0];
    const TikiVertex& plane = rig.path.vertices[1];
    const TikiVertex& sky = rig.path.vertices[2];
    EXPECT_EQ(lens.childCount, 1u);
    EXPECT_EQ(plane.childCount, 1u);
    EXPECT_EQ(plane.kind, TikiVertexKind::Surface);
    EXPECT_EQ(plane.depth, 2u);
    EXPECT_EQ(plane.parent, &lens);
    EXPECT_NEAR(plane.distance, 1.0, 1e-12);
    EXPECT_NE(plane.flags & kTikiVertexFront, 0u);
    EXPECT_EQ(plane.specularity, -1.0f) << "the first vertex below the lens";
    EXPECT_NEAR(plane.pathPdf.value(), 1.0, 1e-9) << "direction pdf 1, cosine 1, distance 1";
    EXPECT_EQ(rig.path.firstBounceDepth, 2u);
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(plane.weights[k], 1.0f) << k;

    EXPECT_EQ(sky.kind, TikiVertexKind::Emitter);
    EXPECT_NE(sky.flags & kTikiVertexEnvironment, 0u);
    EXPECT_EQ(sky.depth, 3u);
    EXPECT_EQ(sky.hit.subIndex, 1u) << "a diffuse bounce selects slot 1";
    const double cosine = sky.incoming.z;
    ASSERT_GT(cosine, 0.0);
    // The plane's lobe was sampled with the plane's own 2D sample.
    EXPECT_NEAR(cosine, std::sqrt(1.0 - plane.sample2D.x), 1e-6);
    // Roulette keeps everything below depth 4: the throughput is the
    // reflectance, the pdf the cosine lobe's.
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(sky.weights[k], 0.5f, 1e-6f) << k;
    EXPECT_NEAR(sky.pathPdf.value(), cosine / kPi, 1e-6);

    float out[8];
    ASSERT_TRUE(emitterHit(out, rig.context, sky));
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(out[k], 2.0f);
    EXPECT_FALSE(emitterHit(out, rig.context, plane)) << "a scattering surface emits nothing";

    // Features: a diffuse lobe below the first vertex ends the walk there,
    // with that vertex's shading normal at full weight.
    const TikiFeatures features = cameraPathFeatures(rig.path);
    EXPECT_EQ(features.normal.z, 1.0f);
    EXPECT_EQ(features.normal.x, 0.0f);
    TileRenderState state;
    ASSERT_TRUE(state.auxCells.create(4, 4));
    ASSERT_TRUE(state.colorCells.create(4, 4));
    state.auxCells.zero();
    state.colorCells.zero();
    accumulateFeatures(state, rig.path, math::Vec2u(1, 0), math::Vec2f(0.75f, 0.25f));
    accumulateFeatures(state, rig.path, math::Vec2u(1, 0), math::Vec2f(0.75f, 0.25f));
    EXPECT_EQ(halfToFloat(state.auxCells.at(3, 0).c[2]), 2.0f);
    EXPECT_EQ(halfToFloat(state.auxCells.at(3, 0).c[3]), 2.0f) << "a count of one per sample";
    EXPECT_EQ(halfToFloat(state.auxCells.at(2, 0).c[3]), 0.0f);

    // One bounce fewer: the lobe at the depth limit is not followed.
    rig.context.maxPathDepth = 2;
    ASSERT_TRUE(startCameraPath(rig.context, math::Vec2u(0, 0), math::Vec2f(0.5f, 0.5f)));
    tracePath(rig.context, rig.path.vertices[0]);
    EXPECT_EQ(rig.path.poolTop, 2u);
    EXPECT_EQ(rig.path.vertices[1].childCount, 0u);
    EXPECT_EQ(rig.path.branchTop, 0u);
}

// The multiple-importance weights price a camera vertex's roulette by the
// lobe's value alone; a roulette that also read the light the path carries
// (which holds the camera's scale) would sample by another pdf than the one
// the weights assume, and the weights of a long path would no longer sum to
// one. The same vertex deep in a path must survive with the same
// probability whatever the path's throughput.
TEST(TikiCameraPath, RouletteReadsTheLobeNotThePathThroughput)
{
    NodeScope n("lambert");
    n.in("reflectance").set(math::RgbaT<double>(0.5, 0.5, 0.5, 1.0));
    MaterialLambert lambert(n.node);
    lambert.prepare();
    struct Case {
        float throughput;
    };
    for (const Case& c : {Case{1.0f}, Case{100.0f}, Case{0.01f}}) {
        SCOPED_TRACE(c.throughput);
        CameraRig rig;
        rig.scene.material = &lambert;
        rig.scene.hasSky = true;
        rig.scene.sky = Lanes8::splat(2.0f);
        rig.random.fallback = 0.1;
        rig.context.maxPathDepth = 16;
        ASSERT_TRUE(startCameraPath(rig.context, math::Vec2u(0, 0), math::Vec2f(0.5f, 0.5f)));
        // The lens stands in for a scattering vertex at depth 3 (deeper
        // vertices are kept only below an object that casts shadows), so
        // that the plane is the vertex at depth 4, where the roulette starts.
        TikiVertex& lens = rig.path.vertices[0];
        lens.depth = 3;
        lens.instance = rig.scene.instance;
        for (int k = 0; k < 8; ++k)
            lens.weights[k] = c.throughput;
        tracePath(rig.context, lens);
        ASSERT_EQ(rig.path.poolTop, 3u);
        const TikiVertex& plane = rig.path.vertices[1];
        const TikiVertex& sky = rig.path.vertices[2];
        ASSERT_EQ(plane.depth, 4u);
        ASSERT_EQ(sky.kind, TikiVertexKind::Emitter);
        const double cosine = sky.incoming.z;
        ASSERT_GT(cosine, 0.0);
        // Survival = the lobe's value 0.5: the pdf carries it and the
        // throughput is divided by it, which gives back the path's own.
        EXPECT_NEAR(sky.pathPdf.value() / plane.pathPdf.value(), 0.5 * cosine / kPi, 1e-6);
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(sky.weights[k], c.throughput, 1e-5f * c.throughput) << k;
    }
}

// The roulette's number is the path's own stream, not an entry of its
// stratified samples: an entry is tied to the samples drawn around it (the
// vertex's direction among them), and a survival read from it leans on
// where the path went, which left a closed room's image dark. At the depth-4
// plane of reflectance 0.5 a path survives with probability 0.5, so a
// stream number below it survives and one above it ends the path, whatever
// the sample sequence holds.
TEST(TikiCameraPath, RouletteReadsThePathsOwnStreamNotItsSamples)
{
    NodeScope n("lambert");
    n.in("reflectance").set(math::RgbaT<double>(0.5, 0.5, 0.5, 1.0));
    MaterialLambert lambert(n.node);
    lambert.prepare();
    struct Case {
        double sample, random;
        bool survives;
    };
    for (const Case& c : {Case{0.9, 0.1, true}, Case{0.1, 0.9, false}, Case{0.3, 0.3, true}, Case{0.7, 0.7, false}}) {
        SCOPED_TRACE(::testing::Message() << "sample " << c.sample << ", stream " << c.random);
        CameraRig rig;
        // The sample sequence gives one number and the stream another, so that
        // the test tells which of the two the roulette read.
        ScriptedRandom split = random_test::splitRandom(c.sample, c.random);
        rig.context.sampler = &split;
        rig.scene.material = &lambert;
        rig.scene.hasSky = true;
        rig.scene.sky = Lanes8::splat(2.0f);
        rig.context.maxPathDepth = 16;
        ASSERT_TRUE(startCameraPath(rig.context, math::Vec2u(0, 0), math::Vec2f(0.5f, 0.5f)));
        // The lens stands in for a scattering vertex at depth 3, as above.
        TikiVertex& lens = rig.path.vertices[0];
        lens.depth = 3;
        lens.instance = rig.scene.instance;
        tracePath(rig.context, lens);
        ASSERT_GE(rig.path.poolTop, 2u);
        ASSERT_EQ(rig.path.vertices[1].depth, 4u);
        EXPECT_EQ(rig.path.poolTop, c.survives ? 3u : 2u);
        if (c.survives) {
            EXPECT_EQ(rig.path.vertices[2].kind, TikiVertexKind::Emitter);
        }
    }
}

TEST(TikiCameraPath, EmitterPlaneGivesItsEmission)
{
    NodeScope n("emitter");
    n.in("unit").set("lumen");
    n.in("energy").set(500.0);
    EmitterArea emitter(n.node);
    emitter.prepare();
    emitter_test::AreaInstance quad(2.0f);
    quad.instance.flags = tiki_test::kVisibleObject;
    CameraRig rig;
    rig.set = emitter_test::emissionWavelengths();
    rig.scene.material = &emitter;
    rig.scene.instance = &quad.instance;
    ASSERT_TRUE(startCameraPath(rig.context, math::Vec2u(0, 0), math::Vec2f(0.5f, 0.5f)));
    tracePath(rig.context, rig.path.vertices[0]);
    ASSERT_EQ(rig.path.poolTop, 2u);
    const TikiVertex& hit = rig.path.vertices[1];
    EXPECT_EQ(hit.kind, TikiVertexKind::Emitter);
    EXPECT_EQ(hit.childCount, 0u) << "an emitter does not scatter";

    // The emitter's own radiance towards the camera.
    EmitterShadingRecord record;
    record.frame = ShadingFrame{};
    record.wavelengths = &rig.set;
    record.instance = &quad.instance;
    ASSERT_TRUE(emitter.beginShading(record, nullptr, math::Vec3f(0, 0, 1), math::Vec3f(0, 0, 1), nullptr, nullptr,
                                     0, 0));
    Lanes8 expected{};
    emitter.radianceTowards(expected, record, math::Vec3f(0, 0, -1));
    float out[8];
    ASSERT_TRUE(emitterHit(out, rig.context, hit));
    for (int k = 0; k < 8; ++k) {
        EXPECT_GT(expected[k], 0.0f) << k;
        EXPECT_FLOAT_EQ(out[k], expected[k]) << k;
    }

    // A hook's weight scales it; below 1e-9 nothing is left.
    rig.context.hooks.emitterHitWeight = [](const TikiCameraPathContext&, const TikiVertex&, const float*) {
        return 0.5;
    };
    ASSERT_TRUE(emitterHit(out, rig.context, hit));
    EXPECT_FLOAT_EQ(out[0], 0.5f * expected[0]);
    rig.context.hooks.emitterHitWeight = [](const TikiCameraPathContext&, const TikiVertex&, const float*) {
        return 1e-10;
    };
    EXPECT_FALSE(emitterHit(out, rig.context, hit));
    rig.context.hooks.emitterHitWeight = nullptr;

    // Seen from below, the light faces away: nothing.
    rig.camera.origin = math::Vec3d(0.0, 0.0, -1.0);
    rig.scene.height = 0.0;
    TikiVertex below = hit;
    below.incoming = math::Vec3d(0.0, 0.0, 1.0);
    EXPECT_FALSE(emitterHit(out, rig.context, below));
}

TEST(TikiCameraPath, SampleSplatAndHalfConversion)
{
    TileRenderState state;
    ASSERT_TRUE(state.imageA.create(5, 4));
    ASSERT_TRUE(state.imageB.create(9, 7));
    state.imageA.zero();
    state.imageB.zero();
    addSample(state, 1.0f, 2.0f, 3.0f, math::Vec2f(2.75f, 1.25f));
    addSample(state, 1.0f, 1.0f, 1.0f, math::Vec2f(2.25f, 1.25f));
    EXPECT_EQ(state.imageA.at(2, 1).r, 2.0f);
    EXPECT_EQ(state.imageA.at(2, 1).g, 3.0f);
    EXPECT_EQ(state.imageA.at(2, 1).b, 4.0f);
    EXPECT_EQ(state.imageB.at(5, 2), 6.0f);
    EXPECT_EQ(state.imageB.at(4, 2), 3.0f);
    // Outside the images nothing is written.
    addSample(state, 1.0f, 1.0f, 1.0f, math::Vec2f(-1.0f, 0.0f));
    addSample(state, 1.0f, 1.0f, 1.0f, math::Vec2f(100.0f, 0.0f));

    const float values[] = {0.0f, 1.0f, -2.5f, 65504.0f, 6.1035156e-05f, 5.9604645e-08f, 0.33325195f};
    for (float v : values)
        EXPECT_EQ(halfToFloat(tikiFloatToHalf(v)), v) << v;
    EXPECT_EQ(tikiFloatToHalf(1e6f), 0x7c00u);
    EXPECT_EQ(halfToFloat(tikiFloatToHalf(1.0f + 1.0f / 4096.0f)), 1.0f) << "ties to even";
}


// A surface that samples one fixed point with area pdf 0.25 and records the
// numbers it was given.
class PointSurface final : public Intersector {
public:
    u32 primitiveCount() const override { return 1; }
    void shadingNormal(math::Vec3f& s, math::Vec3f& g, const Ray&, const RayHit&,
                       const math::MatT<4, double>&) const override
    {
        s = g = math::Vec3f(0.0f, 0.0f, 1.0f);
    }
    bool hitNormalAndUvs(math::Vec3f& n, math::Vec2f*, const TraceRayHit&, const Instance&, bool) const override
    {
        n = math::Vec3f(0.0f, 0.0f, 1.0f);
        return true;
    }
    bool hitDetails(math::Vec3f&, SurfaceHit&, ShadingFrame&, math::Vec2f*, const TraceRayHit&, const Instance&,
                    const Material*) const override
    {
        return true;
    }
    bool samplePoint(SurfaceSample& out, const Instance&, float x, const math::Vec2f& u) const override
    {
        lastX = x;
        lastU = u;
        out.position = math::Vec3d(1.0, 2.0, 3.0);
        out.normal = math::Vec3f(0.0f, 0.0f, 1.0f);
        out.pdf = 0.25;
        out.primitive = 0;
        return true;
    }
    mutable float lastX = -1.0f;
    mutable math::Vec2f lastU{-1.0f, -1.0f};
};

TEST(TikiCameraPath, LightPathStartsAtAnAreaLight)
{
    NodeScope n("emitter");
    n.in("unit").set("lumen");
    n.in("energy").set(100.0);
    EmitterArea emitter(n.node);
    emitter.prepare();
    PointSurface surface;
    emitter_test::AreaInstance lights[2] = {emitter_test::AreaInstance(4.0f), emitter_test::AreaInstance(4.0f)};
    LightRecord records[2];
    for (int i = 0; i < 2; ++i) {
        lights[i].instance.intersector = &surface;
        lights[i].instance.material = &emitter;
        records[i].instance = &lights[i].instance;
        records[i].emitter = &emitter;
    }
    SampledLights table;
    table.records = records;
    table.count = 2;

    CameraRig rig;
    rig.set = emitter_test::emissionWavelengths();
    TikiPath lightPath;
    ASSERT_TRUE(lightPath.create(false));
    ASSERT_TRUE(lightPath.resize(8, 1.0f));
    rig.context.lightPath = &lightPath;
    rig.context.lights = &table;
    rig.random.script = {0.75, 0.2, 0.6, 0.3, 0.4}; // the pick, the point pair, the direction pair
    ASSERT_TRUE(startLightPath(rig.context));
    EXPECT_FLOAT_EQ(surface.lastX, 0.5f) << "the rest of the pick chooses the primitive";
    EXPECT_FLOAT_EQ(surface.lastU.x, 0.2f);
    ASSERT_EQ(lightPath.poolTop, 1u);
    const TikiVertex& origin = lightPath.vertices[0];
    EXPECT_EQ(origin.kind, TikiVertexKind::Emitter);
    EXPECT_EQ(origin.instance, &lights[1].instance);
    EXPECT_EQ(origin.position.z, 3.0);
    EXPECT_DOUBLE_EQ(origin.pathPdf.value(), 0.25);
    EXPECT_EQ(origin.flags, 0u);
    EXPECT_EQ(rig.context.lastPhotonDepth, 255);

    // The same light vertex made directly: selection 1/2, the direction pair.
    TikiLightPoint point;
    point.light = &records[1];
    point.instance = &lights[1].instance;
    point.emitter = &emitter;
    point.position = math::Vec3d(1.0, 2.0, 3.0);
    point.normal = math::Vec3f(0.0f, 0.0f, 1.0f);
    point.areaPdf = 0.25;
    TikiVertex direct;
    direct.reset();
    TikiPathState state;
    ASSERT_TRUE(emitFromLight(direct, state, rig.set, point, 0.5, 0.3, 0.4));
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(origin.weights[k], direct.weights[k]) << k;

    // No lights: no light path.
    table.count = 0;
    EXPECT_FALSE(startLightPath(rig.context));
}


TEST(TikiCameraPath, IntoTheEngineWorld)
{
    using namespace ox::tovra::test;
    NodeScope n("lambert");
    n.in("reflectance").set(math::RgbaT<double>(0.5, 0.5, 0.5, 1.0));
    MaterialLambert lambert(n.node);
    lambert.prepare();
    // A 20 x 20 square in the plane z = 0, seen from 1 m above.
    std::unique_ptr<Mesh> mesh = makeMesh({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}}, {{0, 1, 2, 3}});
    std::unique_ptr<Instance> square = place(mesh.get(), translation(0, 0, 0), 10);
    square->material = &lambert;
    square->flags = tiki_test::kVisibleObject;
    std::vector<Intersector*> surfaces{nullptr, nullptr, mesh.get()};
    std::vector<Instance*> instances(10, nullptr);
    instances.push_back(square.get());
    WorldTables tables;
    tables.device = sharedDevice();
    tables.intersectors = surfaces.data();
    tables.intersectorCount = surfaces.size();
    tables.instances = instances.data();
    tables.instanceCount = instances.size();
    SceneIntersector world;
    world.createScene(sharedDevice());
    world.startCommit(tables);
    world.waitForCommit();
    ASSERT_TRUE(world.committed());
    const TikiWorldScene scene(world, instances.data(), instances.size(), nullptr, 15.0);

    TikiSceneHit hit;
    TikiRay ray;
    ray.origin = math::Vec3d(0.5, 0.25, 3.0);
    ray.direction = math::Vec3d(0.0, 0.0, -1.0);
    ASSERT_TRUE(scene.intersect(hit, ray, 0.0, kTikiFarHit, false));
    EXPECT_NEAR(hit.distance, 3.0, 1e-5);
    EXPECT_EQ(hit.instance, square.get());
    EXPECT_EQ(hit.material, &lambert);
    EXPECT_NEAR(std::fabs(hit.normal.z), 1.0f, 1e-6f);
    EXPECT_EQ(hit.instanceFlags, tiki_test::kVisibleObject);
    EXPECT_FALSE(scene.intersect(hit, ray, 0.0, 2.0, false)) << "beyond the far limit";
    EXPECT_TRUE(isVisible(scene, math::Vec3d(0, 0, 3), math::Vec3d(0, 0, 0.5)));
    EXPECT_FALSE(isVisible(scene, math::Vec3d(0, 0, 3), math::Vec3d(0, 0, -0.5)));

    CameraRig rig;
    rig.context.scene = &scene;
    rig.context.maxPathDepth = 3;
    ASSERT_TRUE(startCameraPath(rig.context, math::Vec2u(0, 0), math::Vec2f(0.5f, 0.5f)));
    tracePath(rig.context, rig.path.vertices[0]);
    ASSERT_GE(rig.path.poolTop, 2u);
    const TikiVertex& plane = rig.path.vertices[1];
    EXPECT_EQ(plane.kind, TikiVertexKind::Surface);
    EXPECT_EQ(plane.depth, 2u);
    EXPECT_NEAR(plane.distance, 1.0, 1e-5);
    EXPECT_EQ(plane.facingNormal.z, 1.0f);
    EXPECT_NEAR(plane.pathPdf.value(), 1.0, 1e-4);
    ASSERT_EQ(rig.path.poolTop, 3u) << "the bounce leaves the square for the sky";
    EXPECT_EQ(rig.path.vertices[2].kind, TikiVertexKind::Emitter);
    EXPECT_GT(rig.path.vertices[2].incoming.z, 0.0);
    world.clear(tables);
}

} // namespace
} // namespace ox::tovra
