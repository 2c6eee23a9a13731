// The world build: light records, bounds, numbering and colours, removal of
// unused surfaces, the checks of emitter set-ups, clip planes and distant
// lights, on render scenes assembled through the render scene's own API.

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <algorithm>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <ox/log.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/geometry/clip_plane.h"
#include "engine/geometry/disk_surface.h"
#include "engine/geometry/quad_surface.h"
#include "engine/geometry/sphere_surface.h"
#include "engine/lights/emitter_area.h"
#include "engine/lights/emitter_directional.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/environment_set.h"
#include "engine/scene/world_build.h"
#include "tests/engine/scene_test_support.h"

namespace {

namespace sdk = ox::tovra_sdk;
using namespace ox::tovra;
using ox::String;
using Mat4 = ox::math::MatT<4, double>;
using ox::math::AabbT;
using ox::math::Vec3d;
using ox::math::Vec3f;
using ox::math::Vec4f;

// Assembles render scenes and checks what buildWorld leaves in them: light records, bounding
// boxes, instance numbers, colours and clip plane records. WorldScene adds surfaces, materials and
// instances directly, while kfa::Built writes scene text to a temporary file, reads it and calls
// prepare before building. Content must be in place before the build, because the tests read
// worldData and the instances afterwards. Expected boxes, centres and radii are worked out by hand
// from the placements, so changing a placement means changing those numbers too.
Mat4 placed(double s, double x, double y, double z)
{
    Mat4 m = scene_test::diag(s, s, s);
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

// A render scene over an SDK scene with the built-in definitions; surfaces,
// materials and instances are added directly.
struct WorldScene {
    WorldScene()
    {
        EXPECT_TRUE(sdkScene.loadDefs(String()));
        s.setScene(sdkScene);
        // Sets the low slots aside, so that the first instance placed lands in slot 10; several
        // tests index that slot directly.
        s.reserveSlots();
        grey = s.lambertFor(node("lambert", "grey"));
    }

    sdk::Node node(const char* type, const std::string& name)
    {
        return s.sdkScene.createNode(String(type), String(name.c_str()));
    }

    // An area emitter owned by the render scene.
    EmitterArea* areaEmitter(const std::string& name)
    {
        const sdk::Node n = node("emitter", name);
        auto* e = new EmitterArea(n);
        // Read before the append, so the index equals the position the emitter is about to take in
        // the materials list.
        e->index = static_cast<ox::i32>(s.materials.size());
        s.materials.append(e);
        // The emitter has to be in both the list and the map, as lookups by node go through the
        // map.
        s.materialMap.set(n, e);
        return e;
    }

    Instance* place(Intersector* surface, const Mat4& m, Material* material, const std::string& name)
    {
        // Raised before use, so the first instance gets 101 and no two instances of a scene share
        // a key.
        ++key;
        return s.addInstance(node("xform", name), key, surface, m, material, nullptr, false, false);
    }

    QuadSurface* quad(float w, float h)
    {
        // Creating the surface already enters it in the render scene's lists, even if no instance
        // ever uses it. The removal test depends on that.
        QuadSurface* q = s.createQuadSurface();
        q->setSize(w, h);
        return q;
    }
    SphereSurface* sphere(float r)
    {
        SphereSurface* p = s.createSphereSurface();
        p->setRadius(r);
        return p;
    }
    DiskSurface* disk(float r)
    {
        DiskSurface* d = s.createDiskSurface();
        d->setRadius(r);
        return d;
    }

    // Passing false leaves the geometry flag at 0, for a repeated build over unchanged surfaces.
    bool build(bool geometry = true)
    {
        UpdateFlags flags;
        flags.geometry = geometry ? 1 : 0;
        // Reset each time, so that the member tells about the latest build and not an earlier one.
        recommit = false;
        return s.buildWorld(flags, recommit);
    }

    // Declared before the render scene, so it is constructed first and destroyed last.
    sdk::Scene sdkScene;
    EngineScene s;
    MaterialLambert* grey = nullptr;
    ox::u64 key = 100;
    bool recommit = false;
};

// EXPECT_FLOAT_EQ allows four units in the last place. That absorbs rounding, but not the tiny
// widening of a flat axis lying at zero, so flat boxes are tested by their size instead.
void expectBox(const AabbT<float>& box, Vec3f lo, Vec3f hi)
{
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(box.min[k], lo[k]) << "axis " << k;
        EXPECT_FLOAT_EQ(box.max[k], hi[k]) << "axis " << k;
    }
}

// Whether a captured message contains the text.
bool logged(const scene_test::LogCapture& log, const std::string& text)
{
    // A partial match is enough, so a test can give just the fixed part of a message and leave out
    // node names.
    for (const std::string& m : log.messages)
        if (m.find(text) != std::string::npos)
            return true;
    return false;
}

// Three emitting shapes and two lit objects: counts, records, numbering and
// both boxes by hand.
TEST(SceneWorldBuild, LightsBoundsAndNumbering)
{
    WorldScene w;
    EmitterArea* e1 = w.areaEmitter("panel");
    EmitterArea* e2 = w.areaEmitter("bulb");
    EmitterArea* e3 = w.areaEmitter("spot");
    // Geometry: a 2 x 2 quad at the origin and a sphere of radius 1 at (4, 0, 1).
    Instance* floor = w.place(w.quad(2, 2), Mat4::identity(), w.grey, "floor");
    Instance* ball = w.place(w.sphere(1), placed(1, 4, 0, 1), w.grey, "ball");
    // Lights: a quad at height 5, a sphere of radius 0.5 at (-3, 0, 2), a disk of radius 1 at (0, 6, 3).
    Instance* panel = w.place(w.quad(1, 1), placed(1, 0, 0, 5), e1, "panelXf");
    Instance* bulb = w.place(w.sphere(0.5f), placed(1, -3, 0, 2), e2, "bulbXf");
    Instance* spot = w.place(w.disk(1), placed(1, 0, 6, 3), e3, "spotXf");

    ASSERT_TRUE(w.build());
    const WorldData& wd = w.s.worldData;
    ASSERT_EQ(wd.sampledLights.size(), 3u);
    EXPECT_EQ(wd.otherLights.size(), 0u);
    const Instance* lights[3] = {panel, bulb, spot};
    const Material* emitters[3] = {e1, e2, e3};
    // Sampled lights come in the order of their instance slots, which is the order of placement
    // here.
    for (ox::u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(wd.sampledLights[i].instance, lights[i]);
        EXPECT_EQ(wd.sampledLights[i].emitter, emitters[i]);
        EXPECT_EQ(wd.sampledLights[i].index, i);
        EXPECT_EQ(wd.sampledLights[i].distant, 0u);
        // -1 means the light belongs to no live-light group.
        EXPECT_EQ(wd.sampledLights[i].liveLightGroup, -1);
        // The instance stores the address of its record inside the array, so the array must not be
        // reallocated once these pointers are set.
        EXPECT_EQ(lights[i]->lightEntry, &wd.sampledLights[i]);
        EXPECT_FLOAT_EQ(wd.sampledLights[i].sceneRadius, static_cast<float>(wd.radius));
    }
    EXPECT_EQ(floor->lightEntry, nullptr);
    // Instances are numbered by slot from 10 on.
    const Instance* order[5] = {floor, ball, panel, bulb, spot};
    for (ox::u32 i = 0; i < 5; ++i)
        EXPECT_EQ(order[i]->index, 10 + i);

    // Geometry: x -1..5, y -1..1, z 0..2; with the lights x -3.5..5,
    // y -1..7, z 0..5.
    expectBox(wd.geometryBounds, Vec3f{-1, -1, 0}, Vec3f{5, 1, 2});
    // The outer values come from the lights: the bulb reaches -3 - 0.5 = -3.5 in x, the spot 6 + 1
    // = 7 in y, and the panel lies at z 5.
    expectBox(wd.bounds, Vec3f{-3.5f, -1, 0}, Vec3f{5, 7, 5});
    // The centre belongs to the geometry box: (-1 + 5) / 2 = 2. The box with the lights would give
    // 0.75.
    EXPECT_DOUBLE_EQ(wd.centre.x, 2.0);
    EXPECT_DOUBLE_EQ(wd.centre.y, 0.0);
    EXPECT_DOUBLE_EQ(wd.centre.z, 1.0);
    // Half the diagonal of the 6 x 2 x 2 geometry box, widened by a thousandth: about 3.317 *
    // 1.001 = 3.320. The root is taken in float and only then widened to double, because
    // EXPECT_DOUBLE_EQ would notice a different rounding.
    const double radius = double(0.5f * std::sqrt(36.0f + 4.0f + 4.0f)) * 1.001;
    EXPECT_DOUBLE_EQ(wd.radius, radius);
    EXPECT_DOUBLE_EQ(wd.inverseRadius, 1.0 / radius);
    EXPECT_EQ(wd.liveLightGroupCount, 0u);
    // Emitters learn the scene.
    EXPECT_DOUBLE_EQ(e1->sceneRadius, radius);
    // The inverse area of a disk with the scene's radius.
    EXPECT_DOUBLE_EQ(e1->sceneDiskInvArea, 1.0 / (M_PI * radius * radius));
    EXPECT_TRUE(e1->prepared());
}

TEST(SceneWorldBuild, EmptyAndFlatScenes)
{
    {
        WorldScene w;
        ASSERT_TRUE(w.build());
        const WorldData& wd = w.s.worldData;
        // Without any instance both boxes fall back to -1..1 on each axis, which keeps the radius
        // above zero and its inverse finite.
        expectBox(wd.bounds, Vec3f{-1, -1, -1}, Vec3f{1, 1, 1});
        expectBox(wd.geometryBounds, Vec3f{-1, -1, -1}, Vec3f{1, 1, 1});
        EXPECT_DOUBLE_EQ(wd.centre.x, 0.0);
        // The diagonal of a 2 x 2 x 2 box is the root of 4 + 4 + 4 = 12.
        EXPECT_DOUBLE_EQ(wd.radius, double(0.5f * std::sqrt(12.0f)) * 1.001);
    }
    {
        WorldScene w;
        w.place(w.quad(2, 4), Mat4::identity(), w.grey, "flat");
        ASSERT_TRUE(w.build());
        const AabbT<float>& b = w.s.worldData.geometryBounds;
        EXPECT_FLOAT_EQ(b.max.x - b.min.x, 2.0f);
        EXPECT_FLOAT_EQ(b.max.y - b.min.y, 4.0f);
        // The quad has no thickness in z. That axis is widened to at least 1e-16 but stays below
        // 1e-15, while x and y keep their exact sizes.
        EXPECT_GE(b.max.z - b.min.z, 1e-16f);
        EXPECT_LT(b.max.z - b.min.z, 1e-15f);
    }
}

TEST(SceneWorldBuild, PadBoundsWidensOnlyThinAxes)
{
    struct Case {
        AabbT<float> box;
        bool x, y, z; // axes expected to change
    } cases[] = {
        {AabbT<float>(Vec3f{0, 0, 0}, Vec3f{1, 1, 1}), false, false, false},
        {AabbT<float>(Vec3f{0, 0, 0}, Vec3f{1, 1, 0}), false, false, true},
        {AabbT<float>(Vec3f{0, 0, 0}, Vec3f{0, 0, 0}), true, true, true},
        // A large coordinate absorbs the first steps: the step doubles.
        {AabbT<float>(Vec3f{0, 0, 1000}, Vec3f{1, 1, 1000}), false, false, true},
        {AabbT<float>(Vec3f{5, 0, 0}, Vec3f{5, 1, 1}), true, false, false},
    };
    for (const Case& c : cases) {
        AabbT<float> box = c.box;
        padBounds(box);
        const bool expect[3] = {c.x, c.y, c.z};
        // Near 1000 neighbouring floats lie about 6.1e-5 apart, so adding 1e-16 there changes
        // nothing and a fixed step would never widen the box. Axes not expected to change must
        // keep their max bit for bit.
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(box.max[k] - box.min[k], 1e-16f);
            EXPECT_EQ(box.max[k] != c.box.max[k], expect[k]) << "axis " << k;
        }
    }
    // A NaN box ends instead of widening forever.
    AabbT<float> nan(Vec3f{0, 0, NAN}, Vec3f{1, 1, NAN});
    padBounds(nan);
    EXPECT_TRUE(std::isnan(nan.max.z));
}

// The colour generator against a PCG32 reference written out here.
TEST(SceneWorldBuild, ColourGeneratorIsPcg32)
{
    ox::u64 state = kInstanceColourSeed;
    ColourGenerator g(kInstanceColourSeed, kInstanceColourIncrement);
    for (int i = 0; i < 100; ++i) {
        // The output is formed from the state before the step, so the first number comes from the
        // seed itself.
        const ox::u64 old = state;
        // Unsigned arithmetic wraps modulo 2^64, which the generator relies on.
        state = old * 6364136223846793005ull + kInstanceColourIncrement;
        const ox::u32 x = ox::u32(((old >> 18) ^ old) >> 27);
        const ox::u32 r = ox::u32(old >> 59);
        // A rotation by 0 is handled apart, since shifting a 32-bit value left by 32 is undefined
        // in C++.
        const ox::u32 expected = r == 0 ? x : ((x >> r) | (x << (32 - r)));
        ASSERT_EQ(g.next(), expected);
    }
    // The full range of 32-bit numbers maps to 0.15 up to 0.9, so a drawn colour is never black.
    EXPECT_FLOAT_EQ(colourChannel(0), 0.15f);
    EXPECT_LE(colourChannel(0xffffffffu), 0.9f);
    EXPECT_GT(colourChannel(0xffffffffu), 0.8999f);
    // Black with alpha 1, or a NaN channel, asks for a new colour; alpha 0 or any channel above
    // zero does not. Drawn channels start at 0.15, so a drawn colour does not ask again.
    EXPECT_TRUE(needsIdColour(Vec4f{0, 0, 0, 1}));
    EXPECT_TRUE(needsIdColour(Vec4f{NAN, 0, 0, 1}));
    EXPECT_FALSE(needsIdColour(Vec4f{0, 0, 0, 0}));
    EXPECT_FALSE(needsIdColour(Vec4f{0, 0.1f, 0, 1}));
}

TEST(SceneWorldBuild, IdenticalBuildsGiveIdenticalColours)
{
    std::vector<Vec4f> colours[2];
    std::vector<Vec4f> materialColours[2];
    for (int run = 0; run < 2; ++run) {
        // Each run starts from a fresh scene, so equal colours show that nothing carries over from
        // one build to the next.
        WorldScene w;
        EmitterArea* e = w.areaEmitter("light");
        for (int i = 0; i < 6; ++i)
            w.place(w.sphere(0.5f), placed(1, 2.0 * i, 0, 0), w.grey, "s" + std::to_string(i));
        w.place(w.quad(1, 1), placed(1, 0, 0, 4), e, "lightXf");
        ASSERT_TRUE(w.build());
        // The reserved slots are empty here and have to be skipped.
        for (Instance* instance : w.s.instances)
            if (instance)
                colours[run].push_back(instance->color);
        for (Material* m : w.s.materials)
            materialColours[run].push_back(m->idColor);
        // Colours once drawn stay through a second build.
        const Vec4f first = colours[run][0];
        ASSERT_TRUE(w.build(false));
        EXPECT_EQ(w.s.instances[10]->color.x, first.x);
    }
    // Six spheres and the light's quad.
    ASSERT_EQ(colours[0].size(), 7u);
    for (ox::u64 i = 0; i < colours[0].size(); ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(colours[0][i][k], colours[1][i][k]);
    for (ox::u64 i = 0; i < materialColours[0].size(); ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(materialColours[0][i][k], materialColours[1][i][k]);
            // 0.15 is the lowest value colourChannel gives, so this also shows that each material
            // had its colour drawn.
            EXPECT_GE(materialColours[0][i][k], 0.15f);
        }
    // Distinct instances get distinct colours.
    EXPECT_NE(colours[0][0].x, colours[0][1].x);
}

TEST(SceneWorldBuild, UnusedAndInvalidSurfacesAreRemoved)
{
    WorldScene w;
    // One surface for each outcome: this quad is never placed, the first sphere is placed but
    // marked invalid, and the second is placed and stays.
    QuadSurface* unused = w.quad(1, 1);
    SphereSurface* invalid = w.sphere(1);
    SphereSurface* kept = w.sphere(2);
    invalid->valid = false;
    w.place(invalid, Mat4::identity(), w.grey, "broken");
    Instance* keptInstance = w.place(kept, placed(1, 1, 0, 0), w.grey, "kept");
    // The three surfaces made here follow two that the render scene already had, so kept stands at
    // position 4 until the build.
    ASSERT_EQ(w.s.intersectors.size(), 5u);
    (void)unused;

    ASSERT_TRUE(w.build());
    // With surfaces removed, the build reports through this flag that a new commit is needed.
    EXPECT_TRUE(w.recommit);
    ASSERT_EQ(w.s.intersectors.size(), 3u);
    EXPECT_EQ(w.s.intersectors[2], kept);
    // Closing the gaps moves kept from 4 to 2, and its index has to follow its position.
    EXPECT_EQ(kept->index, 2u);
    // The instance of the invalid surface goes too, and the remaining one moves down from slot 11
    // to 10.
    ASSERT_EQ(w.s.instances.size(), 11u);
    EXPECT_EQ(w.s.instances[10], keptInstance);
    EXPECT_EQ(keptInstance->index, 10u);
    // The pools per surface type must drop the same surfaces, or they would keep pointers to
    // removed ones.
    EXPECT_EQ(w.s.pool(SurfacePool::quad).size(), 0u);
    ASSERT_EQ(w.s.pool(SurfacePool::sphere).size(), 1u);
    EXPECT_EQ(w.s.pool(SurfacePool::sphere)[0], kept);
}

// Emitter set-ups that cannot be rendered fail with their message.
TEST(SceneWorldBuild, RejectedEmitterSetUps)
{
    struct Case {
        const char* what;
        const char* message;
    } cases[] = {
        {"multimaterial", "Emitters are not supported in multimaterial."},
        {"nullPrimitive", "contains null material."},
        {"noEmitter", "which does not support emitter material."},
        {"nonUniform", "that requires uniform per-axis scale."},
    };
    for (const Case& c : cases) {
        WorldScene w;
        // Has to exist before the build, which is when the messages are logged.
        scene_test::LogCapture log;
        EmitterArea* e = w.areaEmitter("lamp");
        const std::string what = c.what;
        if (what == "multimaterial" || what == "nullPrimitive") {
            Instance* i = w.place(w.quad(1, 1), Mat4::identity(), w.grey, "multi");
            // The instance's main material is the plain grey one, so the fault lies in the
            // per-primitive list alone.
            i->primitiveMaterials.create(1);
            i->primitiveMaterials[0] = what == "multimaterial" ? static_cast<Material*>(e) : nullptr;
        } else if (what == "noEmitter") {
            QuadSurface* q = w.quad(1, 1);
            q->noEmitter = true;
            w.place(q, Mat4::identity(), e, "refusing");
        } else {
            // Scaling y by 2 and x by 1 would turn the disk into an ellipse.
            w.place(w.disk(1), scene_test::diag(1, 2, 1), e, "stretched");
        }
        // The set-up must fail the whole build and not merely log a message.
        EXPECT_FALSE(w.build()) << c.what;
        EXPECT_TRUE(logged(log, c.message)) << c.what;
    }
}

TEST(SceneWorldBuild, ClipPlanesBecomeRecords)
{
    WorldScene w;
    ClipPlane* plane = w.s.createClipPlane();
    plane->opaque = true;
    // A quarter turn about x carries the plane's +z normal to -y, which gives the (0, -1, 0)
    // expected below. The last column becomes the record's point.
    Mat4 m = scene_test::rotation(1, 0, 0, 90);
    m(0, 3) = 1;
    m(1, 3) = 2;
    m(2, 3) = 3;
    Instance* i = w.place(plane, m, w.grey, "clip");
    w.place(w.sphere(1), Mat4::identity(), w.grey, "ball");
    ASSERT_TRUE(w.build());
    // The instance stays in the scene but loses its visible flag; the plane acts through its
    // record instead.
    EXPECT_EQ(i->flags & RenderFlag::visible, 0u);
    ASSERT_EQ(w.s.clipPlanes.size(), 1u);
    const ClipPlaneRecord& r = w.s.clipPlanes[0];
    EXPECT_EQ(r.opaque, 1);
    EXPECT_FLOAT_EQ(r.point.x, 1.0f);
    EXPECT_FLOAT_EQ(r.point.y, 2.0f);
    EXPECT_FLOAT_EQ(r.point.z, 3.0f);
    EXPECT_NEAR(r.normal.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.normal.y, -1.0f, 1e-6f);
    EXPECT_NEAR(r.normal.z, 0.0f, 1e-6f);
    // The plane takes no part in the bounds.
    expectBox(w.s.worldData.geometryBounds, Vec3f{-1, -1, -1}, Vec3f{1, 1, 1});
}

TEST(SceneWorldBuild, DirectionalLightIsPlacedFarAway)
{
    WorldScene w;
    const sdk::Node lightNode = w.node("directionalLight", "dir");
    auto* emitter = new EmitterDirectional(lightNode);
    // As in areaEmitter, the index is taken before the append so that it matches the position.
    emitter->index = static_cast<ox::i32>(w.s.materials.size());
    w.s.materials.append(emitter);
    w.s.materialMap.set(lightNode, emitter);
    DiskSurface* d = w.disk(1);
    d->node = lightNode;
    const Mat4 rest = scene_test::rotation(0, 1, 0, 30);
    Instance* light = w.place(d, rest, emitter, "dirXf");
    w.place(w.sphere(2), Mat4::identity(), w.grey, "ball");

    ASSERT_TRUE(w.build());
    const WorldData& wd = w.s.worldData;
    ASSERT_EQ(wd.sampledLights.size(), 1u);
    // Marked as distant, and as the first distant light it has distantIndex 0.
    EXPECT_EQ(wd.sampledLights[0].distant, 1u);
    EXPECT_EQ(wd.sampledLights[0].distantIndex, 0);
    // The far-away disk is kept out of the world commit.
    EXPECT_TRUE(d->skipCommit);
    // The disk is not in the bounds.
    expectBox(wd.bounds, Vec3f{-2, -2, -2}, Vec3f{2, 2, 2});

    const Vec3f eye = w.s.camera->position();
    const Vec3f target = w.s.camera->target();
    // The distance from camera to target also takes part in the placement, so it is worked out
    // here from the scene's own camera.
    const double eyeDistance = std::sqrt(double(target.x - eye.x) * double(target.x - eye.x) +
                                         double(target.y - eye.y) * double(target.y - eye.y) +
                                         double(target.z - eye.z) * double(target.z - eye.z));
    // The larger of two lengths, each times 1e5: half the diagonal of the ball's 4 x 4 x 4 box,
    // about 3.46, and the eye distance. The first alone gives about 346,000. The margin of 1.001
    // is not part of it.
    const double D = std::max(double(0.5f * std::sqrt(48.0f)) * 1e5, eyeDistance * 1e5);
    for (int k = 0; k < 3; ++k) {
        // The light moves back along its own z axis. Turned by 30 degrees about y, that axis is
        // about (0.5, 0, 0.866), so x ends near -0.5 D and z near -0.866 D. The tolerance grows
        // with D, as rounding does.
        EXPECT_NEAR(light->xform(k, 3), -D * rest(k, 2), D * 1e-12) << k;
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(light->restXform()(k, j), rest(k, j));
    }
    // The radius follows from the light's angular diameter and D, so the disk spans the same angle
    // however far away it is put. It replaces the 1 given at creation.
    const double r = std::tan(lightAngularDiameter(*emitter) * 0.5) * D;
    EXPECT_FLOAT_EQ(d->radius, static_cast<float>(r));
}

TEST(SceneWorldBuild, LambertForReusesTheMappedMaterial)
{
    WorldScene w;
    const sdk::Node n = w.node("lambert", "paint");
    // The grey material is already in the list, so the count is compared with this value and not
    // with zero.
    const ox::u64 before = w.s.materials.size();
    MaterialLambert* a = w.s.lambertFor(n);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->index, static_cast<ox::i32>(before));
    // The second call finds the node in the map: it returns the same pointer and adds nothing.
    EXPECT_EQ(w.s.lambertFor(n), a);
    EXPECT_EQ(w.s.materials.size(), before + 1);
    EXPECT_TRUE(w.s.reparseLambert(n));
    // A node without a mapped material gives false.
    EXPECT_FALSE(w.s.reparseLambert(w.node("lambert", "unmapped")));
}

TEST(SceneWorldBuild, MatrixHelpers)
{
    const Mat4 a = scene_test::rotation(1, 2, 3, 40);
    // Scale, offset and the rotation in a do not commute as a whole, so a product taken in the
    // wrong order would show.
    const Mat4 b = placed(2, 1, 2, 3);
    const Mat4 c = multiplyMatrix(a, b);
    const Mat4 expected = scene_test::mul(a, b);
    const Mat4 t = transposeMatrix(c);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_DOUBLE_EQ(c(i, j), expected(i, j));
            EXPECT_EQ(t(i, j), c(j, i));
        }
    const Vec3d z = ox::tovra::cross(Vec3d{1, 0, 0}, Vec3d{0, 1, 0});
    EXPECT_TRUE(nearlyEqual3(z, Vec3d{0, 0, 1}));
    // A 3-4-5 triangle: the length is 5, so the result is (0, 0.6, 0.8) up to rounding.
    EXPECT_TRUE(nearlyEqual3(ox::tovra::normalize(Vec3d{0, 3, 4}), Vec3d{0, 0.6, 0.8}));
    // A difference of 1e-11 already counts as unequal, so the tolerance is smaller than that.
    EXPECT_FALSE(nearlyEqual3(Vec3d{0, 0, 0}, Vec3d{0, 0, 1e-11}));
}

} // namespace

// ---- a whole scene read from scene text -------------------------------------------

namespace kfa {

// The text lists the matrix column by column, so x, y and z come 13th to 15th. std::to_string
// writes six decimals, which is exact for the whole numbers used here.
std::string translation(double x, double y, double z)
{
    return "mat4(1 0 0 0 0 1 0 0 0 0 1 0 " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) +
           " 1)";
}

// A mesh with grass and a material slot, an instancer of three quads, three
// area-light shapes, a sphere, a ground plane, a sun and an override
// material.
std::string sceneText(const std::string& extraNodes = "", const std::string& extraSettings = "")
{
    std::string t = "# tovra scene\n# version: 20241014\n\n";
    t += "lambert red:\n";
    t += "lambert ovr:\n";
    t += "grass lawn:\n  .density = 100u;\n  .maxBlades = 40u;\n";
    t += "mesh ground:\n";
    // Two quads that share the edge between points 1 and 2 and cover x 0..2, y 0..1. The transform
    // below puts them at z -1.
    t += "  .polygons = vec4u[2]{0 1 2 3 1 4 5 2};\n";
    t += "  .steps[0].points = pos3f[6]{0 0 0 1 0 0 1 1 0 0 1 0 2 0 0 2 1 0};\n";
    t += "  .grass = lawn;\n";
    t += "xform groundXf:\n";
    t += "  .steps[0].xform = " + translation(0, 0, -1) + ";\n";
    t += "  .materials[0].material = red;\n";
    t += "  .materials[0].indices = uint32[1]{1};\n";
    t += "  .children[0] = ground;\n";
    t += "mesh pebble:\n";
    t += "  .polygons = vec4u[1]{0 1 2 3};\n";
    t += "  .steps[0].points = pos3f[4]{0 0 0 1 0 0 1 1 0 0 1 0};\n";
    t += "instancer scatter:\n";
    // Three copies of the unit quad, moved to y 10, 20 and 30; the last reaches y 31, the upper
    // limit of both boxes.
    t += "  .steps[0].instances = mat4f[3]{1 0 0 0 0 1 0 0 0 0 1 0 0 10 0 1 "
         "1 0 0 0 0 1 0 0 0 0 1 0 0 20 0 1 1 0 0 0 0 1 0 0 0 0 1 0 0 30 0 1};\n";
    t += "  .children[0] = pebble;\n";
    t += "areaLight lampQuad:\n  .shape = \"rectangle\";\n  .sizeX = 2;\n  .sizeY = 1;\n";
    // The two sizes differ on purpose, so that the area in the test shows which of them sets the
    // disk's radius.
    t += "areaLight lampDisk:\n  .shape = \"disk\";\n  .sizeX = 2;\n  .sizeY = 1;\n";
    t += "areaLight lampPoly:\n  .shape = \"polygon\";\n  .sides = 6u;\n  .sizeX = 3;\n  .sizeY = 4;\n";
    t += "xform quadXf:\n  .steps[0].xform = " + translation(0, 0, 5) + ";\n  .children[0] = lampQuad;\n";
    t += "xform diskXf:\n  .steps[0].xform = " + translation(0, 5, 5) + ";\n  .children[0] = lampDisk;\n";
    t += "xform polyXf:\n  .steps[0].xform = " + translation(5, 0, 5) + ";\n  .children[0] = lampPoly;\n";
    t += "sphere ball:\n  .radius = 2;\n";
    t += "sensor sensor1:\n";
    t += "thinLens lens1:\n";
    t += "camera cam:\n  .lens = lens1;\n  .sensor = sensor1;\n";
    t += "xform camXf:\n  .steps[0].xform = " + translation(0, 0, 30) + ";\n  .children[0] = cam;\n";
    t += "xform ballXf:\n  .steps[0].xform = " + translation(10, 0, 0) + ";\n  .children[0] = ball;\n";
    t += "xform root:\n";
    t += "  .children[0] = groundXf;\n  .children[1] = scatter;\n  .children[2] = quadXf;\n";
    t += "  .children[3] = diskXf;\n  .children[4] = polyXf;\n  .children[5] = ballXf;\n";
    t += "  .children[6] = camXf;\n";
    t += "groundPlane floor:\n";
    t += "sun sun1:\n";
    // Extra nodes stand before the settings, so that they are already declared when extraSettings
    // names them, as ".liveLights = ll;" does.
    t += extraNodes;
    t += "settings settings1:\n";
    // These lines land inside the settings block, so they need its indentation and a line break at
    // the end.
    t += extraSettings;
    t += "  .overrideMaterial = ovr;\n";
    t += "  .groundPlane = floor;\n";
    t += "  .sun = sun1;\n";
    t += "  .camera = cam;\n";
    t += "state state1:\n  .world = root;\n  .settings = settings1;\n";
    t += "global global:\n  .states[0] = state1;\n";
    return t;
}

// The scene text read into a render scene and prepared.
struct Built {
    explicit Built(const std::string& extraNodes = "", const std::string& extraSettings = "")
    {
        sdk::Scene scene;
        EXPECT_TRUE(scene.loadDefs(String()));
        char name[] = "/tmp/tovra_world_XXXXXX.kfa";
        // mkstemps replaces the six X in place and needs the length of the suffix that follows
        // them: ".kfa" is 4.
        const int fd = mkstemps(name, 4);
        EXPECT_GE(fd, 0);
        if (fd >= 0)
            close(fd);
        {
            // The inner block ends the stream's life, which flushes and closes the file before
            // scene.read opens it.
            std::ofstream out(name);
            out << sceneText(extraNodes, extraSettings);
        }
        EXPECT_TRUE(scene.read(String(name))) << sceneText(extraNodes, extraSettings);
        std::remove(name);
        s.setScene(scene);
        prepared = s.prepare(1, false);
        UpdateFlags flags;
        flags.geometry = 1;
        // buildWorld runs only if prepare succeeded; otherwise built stays false.
        built = prepared && s.buildWorld(flags, recommit);
    }
    EngineScene s;
    bool prepared = false;
    bool built = false;
    bool recommit = false;
};

} // namespace kfa

TEST(SceneWorldBuild, SceneTextWithInstancerLightsGrassGroundAndSun)
{
    kfa::Built b;
    ASSERT_TRUE(b.prepared);
    ASSERT_TRUE(b.built);
    const EngineScene& s = b.s;
    const WorldData& wd = s.worldData;
    // Slots: 0 the ground plane; 3, 5, 7, 9 the suns of the four
    // environment roles; from 10 the grass, the mesh, three instancer
    // quads, the quad, disk and polygon lights and the sphere.
    ASSERT_EQ(s.instances.size(), 19u);
    ASSERT_NE(s.instances[0], nullptr);
    // k runs over slots 3, 5, 7 and 9 for the suns; the even slot before each one stays empty.
    for (ox::u32 k = 0; k < 4; ++k) {
        ASSERT_NE(s.instances[3 + 2 * k], nullptr) << k;
        EXPECT_EQ(s.instances[2 + 2 * k], nullptr) << k;
    }
    for (ox::u64 i = 0; i < s.instances.size(); ++i) {
        if (s.instances[i]) {
            EXPECT_EQ(s.instances[i]->index, i);
        }
    }

    // Lights: the illumination role's sun (slot 5, distant) and the three
    // area lights are sampled, in slot order; the other roles' suns are not.
    ASSERT_EQ(wd.sampledLights.size(), 4u);
    ASSERT_EQ(wd.otherLights.size(), 3u);
    const ox::u32 sampledSlots[4] = {5, 15, 16, 17};
    for (ox::u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(wd.sampledLights[i].instance, s.instances[sampledSlots[i]]) << i;
        EXPECT_EQ(s.instances[sampledSlots[i]]->lightEntry, &wd.sampledLights[i]) << i;
        EXPECT_EQ(wd.sampledLights[i].distant, i == 0 ? 1u : 0u) << i;
        // Only distant lights are numbered here, so the area lights have -1.
        EXPECT_EQ(wd.sampledLights[i].distantIndex, i == 0 ? 0 : -1) << i;
    }
    const ox::u32 otherSlots[3] = {3, 7, 9};
    for (ox::u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(wd.otherLights[i].instance, s.instances[otherSlots[i]]) << i;
        // Lights that are not sampled have no place in the sampled array, and their index is all
        // ones.
        EXPECT_EQ(wd.otherLights[i].index, ~0u) << i;
    }
    // Light records of the three shapes have their areas: 2 x 1, a disk of
    // radius 0.5 and a hexagon.
    EXPECT_FLOAT_EQ(wd.sampledLights[1].totalArea, 2.0f);
    // 0.25 pi means a radius of 0.5, so sizeY = 1 acts as the diameter and sizeX = 2 does not.
    EXPECT_NEAR(wd.sampledLights[2].totalArea, float(M_PI * 0.25), 1e-5f);
    EXPECT_GT(wd.sampledLights[3].totalArea, 0.0f);

    // Bounds by hand: lights reach x -1 and z 5; the sphere x 12 and z -2;
    // the instancer y 31; the far-away suns are left out.
    expectBox(wd.bounds, Vec3f{-1, -2, -2}, Vec3f{12, 31, 5});
    // Without the lights x starts at 0, with the ground and the quads, and z ends at 2, the top of
    // the sphere.
    expectBox(wd.geometryBounds, Vec3f{0, -2, -2}, Vec3f{12, 31, 2});
    EXPECT_DOUBLE_EQ(wd.centre.x, 6.0);
    EXPECT_DOUBLE_EQ(wd.centre.y, 14.5);
    EXPECT_DOUBLE_EQ(wd.centre.z, 0.0);
    // The geometry box measures 12 x 33 x 4, and the squares are 144, 1089 and 16.
    EXPECT_DOUBLE_EQ(wd.radius, double(0.5f * std::sqrt(144.0f + 1089.0f + 16.0f)) * 1.001);
    // The sampled sun's disk is kept out of the world commit.
    EXPECT_TRUE(s.instances[5]->intersector->skipCommit);

    // Material slots: the override material on all geometry, one emitter
    // per light.
    const Material* override = s.instances[10]->material;
    ASSERT_NE(override, nullptr);
    EXPECT_EQ(override->node.name(), String("ovr"));
    for (ox::u32 slot : {10u, 11u, 12u, 13u, 14u, 18u}) {
        EXPECT_EQ(s.instances[slot]->material, override) << slot;
        // The override also replaces per-primitive materials, such as those coming from the red
        // slot on groundXf.
        for (const Material* m : s.instances[slot]->primitiveMaterials)
            EXPECT_EQ(m, override) << slot;
    }
    for (ox::u32 i = 0; i < 3; ++i) {
        const Material* e = s.instances[15 + i]->material;
        ASSERT_NE(e, nullptr);
        EXPECT_NE(e->flags & 0x04, 0) << i;
        // The material's index must lead back to the same material in the scene's list.
        EXPECT_EQ(s.materials[e->index], e);
        EXPECT_EQ(wd.sampledLights[1 + i].emitter, e);
    }

    // Instance keys: one per path, the instancer's three distinct, each
    // found in the instance map.
    std::vector<ox::u64> keys;
    for (ox::u64 i = 10; i < s.instances.size(); ++i) {
        const Instance* in = s.instances[i];
        keys.push_back(in->pathHash);
        Instance* const* mapped = s.instanceMap.find(in->pathHash);
        ASSERT_NE(mapped, nullptr) << i;
        EXPECT_EQ(*mapped, in);
    }
    // Sorting puts equal keys next to each other, so std::unique returns the end only if there are
    // no duplicates.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end());
    // Copies made by an instancer carry the instancer's node, not that of the mesh they repeat.
    EXPECT_EQ(s.instances[12]->node.name(), String("scatter"));
    EXPECT_EQ(s.instances[14]->node.name(), String("scatter"));
}

TEST(SceneWorldBuild, SceneTextBuildsGiveIdenticalColours)
{
    kfa::Built first;
    kfa::Built second;
    ASSERT_TRUE(first.built && second.built);
    ASSERT_EQ(first.s.instances.size(), second.s.instances.size());
    for (ox::u64 i = 0; i < first.s.instances.size(); ++i) {
        const Instance* a = first.s.instances[i];
        const Instance* b = second.s.instances[i];
        // Both scenes must have the same empty slots; this is asserted before either pointer is
        // used.
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (a == nullptr)
            continue;
        // The keys repeat across two separate loads, so they must not depend on memory addresses.
        EXPECT_EQ(a->pathHash, b->pathHash);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(a->color[k], b->color[k]) << i;
    }
    ASSERT_EQ(first.s.materials.size(), second.s.materials.size());
    for (ox::u64 i = 0; i < first.s.materials.size(); ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(first.s.materials[i]->idColor[k], second.s.materials[i]->idColor[k]) << i;
}

namespace {

// The build followed by the world commit on its own thread, twice: the
// second build clears the world the first commit made.
TEST(SceneWorldBuild, SceneTextBuildThenCommitTwice)
{
    kfa::Built b;
    ASSERT_TRUE(b.built);
    ASSERT_NE(b.s.device, nullptr);
    // Round 0 commits the world built by the constructor; round 1 builds again first, which has to
    // take back the committed state.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            UpdateFlags flags;
            flags.geometry = 1;
            bool recommit = false;
            ASSERT_TRUE(b.s.buildWorld(flags, recommit));
            EXPECT_FALSE(b.s.world.committed());
        }
        b.s.world.startCommit(b.s);
        // The commit runs on its own thread, so its result may be read, and the next build
        // started, only after this wait.
        b.s.world.waitForCommit();
        EXPECT_TRUE(b.s.world.committed()) << round;
        // Still four after the second build: records are replaced and not added to the earlier
        // ones.
        EXPECT_EQ(b.s.worldData.sampledLights.size(), 4u);
    }
}

} // namespace

namespace {

// Live-light groups: a light listed twice stays in the first group without a
// warning; the sun joins its group; every other light and every role goes to
// one extra group.
TEST(SceneWorldBuild, LiveLightGroups)
{
    const std::string groups = "liveLights ll:\n"
                               "  .groups[0].elements[0] = quadXf;\n"
                               "  .groups[0].elements[1] = sun1;\n"
                               "  .groups[1].elements[0] = quadXf;\n"
                               "  .groups[1].elements[1] = diskXf;\n";
    // Created before Built, because the constructor below already runs the build that would log
    // the warning.
    scene_test::LogCapture log;
    kfa::Built b(groups, "  .liveLights = ll;\n");
    ASSERT_TRUE(b.built);
    const WorldData& wd = b.s.worldData;
    ASSERT_EQ(wd.sampledLights.size(), 4u);
    // Sampled lights in slot order: the sun, the quad, the disk, the polygon.
    EXPECT_EQ(wd.sampledLights[0].liveLightGroup, 0);
    // quadXf is listed in groups 0 and 1 and keeps the first.
    EXPECT_EQ(wd.sampledLights[1].liveLightGroup, 0);
    EXPECT_EQ(wd.sampledLights[2].liveLightGroup, 1);
    // The polygon light is in neither list, so it gets the extra group, numbered 2 after groups 0
    // and 1.
    EXPECT_EQ(wd.sampledLights[3].liveLightGroup, 2);
    for (Environment* role : b.s.environments->roles)
        EXPECT_EQ(role->lightIndex, 2);
    // Two listed groups and the extra one.
    EXPECT_EQ(wd.liveLightGroupCount, 3u);
    EXPECT_FALSE(logged(log, "assigned to multiple Live Lights groups"));

    // Without groups every light stays at -1 and the count is 0.
    kfa::Built plain;
    ASSERT_TRUE(plain.built);
    for (ox::u64 i = 0; i < plain.s.worldData.sampledLights.size(); ++i)
        EXPECT_EQ(plain.s.worldData.sampledLights[i].liveLightGroup, -1);
    EXPECT_EQ(plain.s.worldData.liveLightGroupCount, 0u);
}

} // namespace
