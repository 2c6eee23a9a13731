// Geometry translation: scenes written as scene files (a mesh with grass and
// material slots, a sphere, an instancer of a mesh with grass, three area
// lights of different shapes, an optional override material) are mirrored
// into a render scene, and the tests check the instances (count, keys,
// surfaces, materials, emitters, bounds), their pruning and the swap of an
// area light's surface; plus the material table of an instance read from a
// strided, offset index buffer.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/geometry/cylinder_surface.h"
#include "engine/geometry/disk_surface.h"
#include "engine/geometry/grass.h"
#include "engine/geometry/intersector.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/polygonal_surface.h"
#include "engine/geometry/quad_surface.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/sphere_surface.h"
#include "engine/lights/emitter.h"
#include "engine/materials/material.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/geometry_translation.h"

#include "scene_test_support.h"

namespace {

namespace sdk = ox::tovra_sdk;
using ox::BufRef;
using ox::DataType;
using ox::String;
using ox::u32;
using ox::u64;
using namespace ox::tovra;

// The defaults describe the base scene, which gives 12 instances. A test changes just the fields
// it is about, and its expected counts start from that 12.
struct SceneOptions {
    bool overrideMaterial = false;
    const char* diskShape = "disk";
    const char* lightOutput = "absolute";
    // Extra nodes, and the name of one more child of the root (placed before
    // the ball, which stays the last child).
    std::string extraNodes;
    std::string extraChild;
};

// A row-vector translation matrix as scene text.
std::string translation(double x, double y, double z)
{
    // The translation takes the last row of the text, before the closing 1. snprintf cuts off at
    // the size of the buffer, which has ample room for the fixed text and three %g numbers.
    char text[160];
    std::snprintf(text, sizeof text, "mat4(1 0 0 0 0 1 0 0 0 0 1 0 %g %g %g 1)", x, y, z);
    return text;
}

// Builds the scene text from the leaves up: each node is written before the nodes that name it.
// The sizes, positions and child order used here are the source of the numbers expected in the
// tests below.
std::string sceneText(const SceneOptions& o)
{
    std::string t = "# tovra scene\n# version: 20241014\n\n";
    t += "lambert red:\n";
    t += "lambert ovr:\n";
    t += "grass lawn:\n  .density = 100u;\n  .maxBlades = 40u;\n";
    t += "grass tuft:\n  .density = 100u;\n  .maxBlades = 10u;\n";
    // Two unit quads side by side: polygons 0 and 1.
    t += "mesh ground:\n";
    // The quads share the edge between points 1 and 2. Together they span (0, 0, 0) to (2, 1, 0),
    // the box that the bounds test moves by -1 in z.
    t += "  .polygons = vec4u[2]{0 1 2 3 1 4 5 2};\n";
    t += "  .steps[0].points = pos3f[6]{0 0 0 1 0 0 1 1 0 0 1 0 2 0 0 2 1 0};\n";
    t += "  .grass = lawn;\n";
    t += "xform groundXf:\n";
    t += "  .steps[0].xform = " + translation(0, 0, -1) + ";\n";
    t += "  .materials[0].material = red;\n";
    // The slot names polygon 1 only. Polygon 0 must fall back to the material of the instance,
    // which the material tests rely on.
    t += "  .materials[0].indices = uint32[1]{1};\n";
    t += "  .children[0] = ground;\n";
    t += "mesh pebble:\n";
    t += "  .polygons = vec4u[1]{0 1 2 3};\n";
    t += "  .steps[0].points = pos3f[4]{0 0 0 1 0 0 1 1 0 0 1 0};\n";
    t += "  .grass = tuft;\n";
    t += "instancer scatter:\n";
    // One matrix per element, with translations of 10, 20 and 30 along y, so that each element can
    // be told apart by its bounds.
    t += "  .steps[0].instances = mat4f[3]{1 0 0 0 0 1 0 0 0 0 1 0 0 10 0 1 "
         "1 0 0 0 0 1 0 0 0 0 1 0 0 20 0 1 1 0 0 0 0 1 0 0 0 0 1 0 0 30 0 1};\n";
    t += "  .children[0] = pebble;\n";
    t += "areaLight lampQuad:\n  .shape = \"rectangle\";\n  .sizeX = 2;\n  .sizeY = 1;\n";
    t += std::string("  .output = \"") + o.lightOutput + "\";\n";
    // The two sizes differ on purpose for the checks: a disk takes half the smaller one, 0.5,
    // while a rectangle takes both, 2 x 1.
    t += std::string("areaLight lampDisk:\n  .shape = \"") + o.diskShape + "\";\n  .sizeX = 2;\n  .sizeY = 1;\n";
    t += "areaLight lampPoly:\n  .shape = \"polygon\";\n  .sides = 6u;\n  .sizeX = 3;\n  .sizeY = 4;\n";
    t += "xform quadXf:\n  .steps[0].xform = " + translation(0, 0, 5) + ";\n  .children[0] = lampQuad;\n";
    t += "xform diskXf:\n  .steps[0].xform = " + translation(0, 5, 5) + ";\n  .children[0] = lampDisk;\n";
    t += "xform polyXf:\n  .steps[0].xform = " + translation(5, 0, 5) + ";\n  .children[0] = lampPoly;\n";
    t += "sphere ball:\n  .radius = 2;\n";
    t += "xform ballXf:\n  .steps[0].xform = " + translation(10, 0, 0) + ";\n  .children[0] = ball;\n";
    t += "thinLens lens1:\n";
    t += "sensor sensor1:\n";
    t += "camera cam:\n  .lens = lens1;\n  .sensor = sensor1;\n";
    t += "xform camXf:\n  .steps[0].xform = " + translation(0, -20, 2) + ";\n  .children[0] = cam;\n";
    // Placed before the root, so that the root's child list can name the extra nodes.
    t += o.extraNodes;
    t += "xform root:\n";
    t += "  .children[0] = camXf;\n  .children[1] = groundXf;\n  .children[2] = scatter;\n";
    t += "  .children[3] = quadXf;\n  .children[4] = diskXf;\n  .children[5] = polyXf;\n";
    if (!o.extraChild.empty())
        t += "  .children[6] = " + o.extraChild + ";\n";
    // The ball moves from index 6 to 7 when there is an extra child. The indices stay without a
    // gap and the ball stays last, which the pruning test needs because it removes the last child.
    t += "  .children[" + std::string(o.extraChild.empty() ? "6" : "7") + "] = ballXf;\n";
    t += "settings settings1:\n  .camera = cam;\n";
    if (o.overrideMaterial)
        t += "  .overrideMaterial = ovr;\n";
    t += "state state1:\n  .world = root;\n  .settings = settings1;\n";
    t += "global global:\n  .states[0] = state1;\n";
    return t;
}

// A render scene prepared from the scene text of o.
struct Translated {
    // Goes through a real file: write the text, read it into a scene, hand that to the render
    // scene and prepare it. The checks are EXPECTs because the ASSERT macros cannot be used in a
    // constructor.
    explicit Translated(const SceneOptions& o)
    {
        sdk::Scene scene;
        EXPECT_TRUE(scene.loadDefs(String()));
        // Has to be a writable array, because mkstemps replaces the six X characters in place. Its
        // second argument, 4, is the length of the ".kfa" suffix.
        char name[] = "/tmp/tovra_geometry_XXXXXX.kfa";
        // Creating the file reserves a unique name, so test processes running side by side do not
        // collide. The descriptor is closed at once, as the stream below opens the file by name.
        const int fd = mkstemps(name, 4);
        EXPECT_GE(fd, 0);
        if (fd >= 0)
            close(fd);
        {
            // The inner block ends the life of the stream, which flushes and closes the file
            // before it is read.
            std::ofstream out(name);
            out << sceneText(o);
        }
        EXPECT_TRUE(scene.read(String(name))) << sceneText(o);
        std::remove(name);
        es.setScene(scene);
        // Kept and not checked here, because the test with an unsupported node type expects it to
        // be false.
        prepared = es.prepare(1, false);
    }

    // Finds the first geometry path whose last node has this name. A missing name records a
    // failure and returns an empty path, so the calling test carries on.
    sdk::Path path(const char* leaf) const
    {
        for (const sdk::Path& p : es.sdkScene.paths(String("geometry"), true))
            if (p.leaf().name() == leaf)
                return p;
        ADD_FAILURE() << "no path to " << leaf;
        return sdk::Path();
    }

    // Returns null for an unknown key. The pruning test uses this to see that an instance has
    // gone.
    Instance* instance(u64 key) const
    {
        Instance* const* found = es.instanceMap.find(key);
        return found ? *found : nullptr;
    }

    // The instance of a path without an instancer.
    Instance* instanceOf(const char* leaf) const { return instance(path(leaf).hash()); }

    Surface* surfaceOf(const char* leaf) const { return es.surfaceMap.find(es.sdkScene.findNode(String(leaf))); }

    // Skips the reserved slots at the front and the empty entries behind them. The result keeps
    // the table order, so comparing two of these lists also compares positions.
    std::vector<Instance*> ordinary() const
    {
        std::vector<Instance*> out;
        for (u64 i = kReservedInstanceSlots; i < es.instances.size(); ++i)
            if (es.instances[i])
                out.push_back(es.instances[i]);
        return out;
    }

    // Runs the geometry step alone and returns whether the update succeeded. Tests call it after
    // editing nodes of es.sdkScene directly.
    bool geometryUpdate()
    {
        UpdateFlags flags;
        flags.geometry = 1;
        return es.update(flags, false);
    }

    EngineScene es;
    bool prepared = false;
};

void expectBox(const ox::math::AabbT<float>& box, const float lo[3], const float hi[3], const char* what)
{
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(box.min[k], lo[k], 1e-5f) << what << " axis " << k;
        EXPECT_NEAR(box.max[k], hi[k], 1e-5f) << what << " axis " << k;
    }
}

TEST(SceneGeometryTranslation, KeysCombineThePathHashWithElementsAndGrass)
{
    // The combination on plain numbers, including the wrap of the addition.
    EXPECT_EQ(combineInstanceKey(0, 0), 0x9e3779b9ull);
    // The expected value is a ^ (b + constant + (a << 6) + (a >> 2)). With a = 1 and b = 2 the
    // shifts give 64 and 0.
    EXPECT_EQ(combineInstanceKey(1, 2), 1ull ^ (2ull + 0x9e3779b9ull + 64ull + 0ull));
    // With all bits of a set, the sum exceeds 64 bits. Unsigned arithmetic wraps modulo 2^64, so
    // the result is well defined.
    EXPECT_EQ(combineInstanceKey(~0ull, 0), ~0ull ^ (0x9e3779b9ull + (~0ull << 6) + (~0ull >> 2)));

    Translated t{SceneOptions()};
    // Instancer of a mesh with grass: element key, then its grass key.
    const sdk::Path scattered = t.path("pebble");
    const u64 h = scattered.hash();
    const u64 tuft = t.es.sdkScene.findNode(String("tuft")).hash(ox::StringVector());
    // The order is part of the check: element 0, grass of element 0, element 1 and so on. A grass
    // key is built from the key of its element, not from the path hash, or all three elements
    // would share one grass key.
    std::vector<u64> expected;
    for (u64 i = 0; i < 3; ++i) {
        expected.push_back(combineInstanceKey(h, i));
        expected.push_back(combineInstanceKey(combineInstanceKey(h, i), tuft));
    }
    EXPECT_EQ(instanceKeys(scattered), expected);

    // A plain mesh with grass: h, then its grass key; a sphere: h alone.
    const sdk::Path ground = t.path("ground");
    const u64 lawn = t.es.sdkScene.findNode(String("lawn")).hash(ox::StringVector());
    EXPECT_EQ(instanceKeys(ground), (std::vector<u64>{ground.hash(), combineInstanceKey(ground.hash(), lawn)}));
    EXPECT_EQ(instanceKeys(t.path("ball")), std::vector<u64>{t.path("ball").hash()});
}

TEST(SceneGeometryTranslation, EveryPathGetsItsInstancesSurfacesAndEmitters)
{
    Translated t{SceneOptions()};
    EXPECT_TRUE(t.prepared);
    // Ground 1 + its grass 1, three pebbles and their grass 6, three lights, the ball.
    const std::vector<Instance*> all = t.ordinary();
    EXPECT_EQ(all.size(), 12u);
    // The map holds as many keys as there are instances, so no two of them collide.
    EXPECT_EQ(t.es.instanceMap.size(), 12u);

    // Every key of every path names an instance that carries that key.
    for (const char* leaf : {"ground", "pebble", "lampQuad", "lampDisk", "lampPoly", "ball"})
        for (u64 key : instanceKeys(t.path(leaf))) {
            const Instance* inst = t.instance(key);
            ASSERT_NE(inst, nullptr) << leaf;
            EXPECT_EQ(inst->pathHash, key) << leaf;
        }

    // Surfaces of the right kinds, shared by the elements of the instancer.
    struct Kind {
        const char* leaf;
        SurfacePool pool;
    };
    const Kind kinds[] = {{"ground", SurfacePool::mesh},  {"pebble", SurfacePool::mesh},
                          {"lampQuad", SurfacePool::quad}, {"lampDisk", SurfacePool::disk},
                          {"lampPoly", SurfacePool::polygon}, {"ball", SurfacePool::sphere}};
    for (const Kind& k : kinds) {
        Surface* s = t.surfaceOf(k.leaf);
        ASSERT_NE(s, nullptr) << k.leaf;
        // A surface has to be found in two places: in the pool of its kind, and in the common
        // table at the position given by its index.
        bool pooled = false;
        for (u64 i = 0; i < t.es.pool(k.pool).size(); ++i)
            pooled = pooled || t.es.pool(k.pool)[i] == s;
        EXPECT_TRUE(pooled) << k.leaf;
        EXPECT_EQ(t.es.intersectors[s->index], s) << k.leaf;
    }
    const sdk::Path scattered = t.path("pebble");
    // Three instances but one surface: elements differ in their transforms, not in their geometry.
    for (u64 i = 0; i < 3; ++i)
        EXPECT_EQ(t.instance(combineInstanceKey(scattered.hash(), i))->intersector, t.surfaceOf("pebble"));

    // Grass grew on both meshes and its instances place the grass surfaces.
    Surface* lawn = t.es.grassMap.find(t.es.sdkScene.findNode(String("ground")));
    ASSERT_NE(lawn, nullptr);
    EXPECT_GT(lawn->primitiveCount(), 0u);
    const u64 lawnHash = t.es.sdkScene.findNode(String("lawn")).hash(ox::StringVector());
    EXPECT_EQ(t.instance(combineInstanceKey(t.path("ground").hash(), lawnHash))->intersector, lawn);

    // Light shapes: quad 2 x 1, disk of half the smaller size, hexagon.
    auto* quad = dynamic_cast<QuadSurface*>(t.surfaceOf("lampQuad"));
    ASSERT_NE(quad, nullptr);
    EXPECT_FLOAT_EQ(quad->width, 2.0f);
    EXPECT_FLOAT_EQ(quad->height, 1.0f);
    auto* disk = dynamic_cast<DiskSurface*>(t.surfaceOf("lampDisk"));
    ASSERT_NE(disk, nullptr);
    // Half the smaller of the sizes 2 and 1.
    EXPECT_FLOAT_EQ(disk->radius, 0.5f);
    auto* poly = dynamic_cast<PolygonalSurface*>(t.surfaceOf("lampPoly"));
    ASSERT_NE(poly, nullptr);
    // The same rule for the polygon: sizes 3 and 4 give 1.5. The step is the angle between
    // neighbouring corners, a full turn over 6 sides, about 1.0472.
    EXPECT_FLOAT_EQ(poly->radius, 1.5f);
    EXPECT_EQ(poly->sides, 6u);
    EXPECT_FLOAT_EQ(poly->step, 6.2831855f / 6.0f);

    // Each area light emits through its own "<name>_e" emitter node.
    for (const char* lamp : {"lampQuad", "lampDisk", "lampPoly"}) {
        const Instance* inst = t.instanceOf(lamp);
        ASSERT_NE(inst, nullptr) << lamp;
        ASSERT_NE(inst->material, nullptr) << lamp;
        EXPECT_NE(dynamic_cast<const Emitter*>(inst->material), nullptr) << lamp;
        EXPECT_EQ(inst->material->node.name(), String(lamp) + String("_e"));
        EXPECT_EQ(inst->material->node.type(), String("emitter"));
        // A light has one material for its whole surface, so it needs no table per primitive.
        EXPECT_TRUE(inst->primitiveMaterials.empty()) << lamp;
    }
    // Nothing else emits.
    for (const char* leaf : {"ground", "ball"})
        EXPECT_EQ(dynamic_cast<const Emitter*>(t.instanceOf(leaf)->material), nullptr) << leaf;
}

TEST(SceneGeometryTranslation, MaterialSlotsAndTheOverride)
{
    Translated plain{SceneOptions()};
    Material* red = plain.es.materialMap.find(plain.es.sdkScene.findNode(String("red")));
    ASSERT_NE(red, nullptr);
    const Instance* ground = plain.instanceOf("ground");
    ASSERT_NE(ground, nullptr);
    // The table reaches up to the largest index named by a slot, here 1, which makes two entries.
    ASSERT_EQ(ground->primitiveMaterials.size(), 2u);
    EXPECT_EQ(ground->materialOf(1), red);
    EXPECT_EQ(ground->materialOf(0), ground->material);
    // Shows that the slot's material does not leak into the rest of the mesh.
    EXPECT_NE(ground->material, red);

    SceneOptions o;
    o.overrideMaterial = true;
    Translated over{o};
    Material* ovr = over.es.materialMap.find(over.es.sdkScene.findNode(String("ovr")));
    ASSERT_NE(ovr, nullptr);
    // The override replaces the path's material and the slot's material.
    const Instance* g = over.instanceOf("ground");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->material, ovr);
    EXPECT_EQ(g->materialOf(0), ovr);
    EXPECT_EQ(g->materialOf(1), ovr);
    EXPECT_EQ(over.instanceOf("ball")->material, ovr);
    // Emitters are not overridden.
    EXPECT_NE(dynamic_cast<const Emitter*>(over.instanceOf("lampQuad")->material), nullptr);
}

TEST(SceneGeometryTranslation, WorldBoundsFollowTransformsAndInstancerElements)
{
    Translated t{SceneOptions()};
    {
        // The ball has radius 2 and its transform moves it to x = 10, so it spans 8 to 12 there
        // and -2 to 2 on the other axes.
        const float lo[3] = {8, -2, -2}, hi[3] = {12, 2, 2};
        expectBox(t.instanceOf("ball")->worldBounds(), lo, hi, "ball");
    }
    {
        const float lo[3] = {0, 0, -1}, hi[3] = {2, 1, -1};
        expectBox(t.instanceOf("ground")->worldBounds(), lo, hi, "ground");
    }
    const u64 h = t.path("pebble").hash();
    for (u64 i = 0; i < 3; ++i) {
        // Element 1 starts at y = 20 and ends at 21, as the pebble is one unit wide. The boxes are
        // flat in z.
        const float y = 10.0f * static_cast<float>(i + 1);
        const float lo[3] = {0, y, 0}, hi[3] = {1, y + 1, 0};
        expectBox(t.instance(combineInstanceKey(h, i))->worldBounds(), lo, hi, "pebble");
    }
}

TEST(SceneGeometryTranslation, RemovedNodesArePrunedAndOthersKept)
{
    Translated t{SceneOptions()};
    const u64 ballKey = t.path("ball").hash();
    ASSERT_NE(t.instance(ballKey), nullptr);
    // Kept to compare addresses after the update: an instance whose path survives must be the same
    // object.
    const Instance* ground = t.instanceOf("ground");

    // ballXf is the last child of the root.
    sdk::Node root = t.es.sdkScene.findNode(String("root"));
    // Removing the last child takes the ball's path out of the scene without shifting the index of
    // any other child.
    ASSERT_TRUE(root.input(String("children")).removeLastInput());
    EXPECT_TRUE(t.geometryUpdate());

    EXPECT_EQ(t.instance(ballKey), nullptr);
    const std::vector<Instance*> left = t.ordinary();
    // One fewer than the 12 of the base scene. The ball has no grass, so a single instance goes
    // with it.
    EXPECT_EQ(left.size(), 11u);
    for (const Instance* inst : left)
        EXPECT_NE(inst->pathHash, ballKey);
    // The others are re-bound in place, not made again.
    EXPECT_EQ(t.instanceOf("ground"), ground);
}

TEST(SceneGeometryTranslation, ChangingAnAreaLightsShapeReplacesItsSurface)
{
    Translated t{SceneOptions()};
    // Serves only to confirm the kind of surface before the change. The update replaces this
    // surface, so the pointer is not used after it.
    Surface* before = t.surfaceOf("lampDisk");
    ASSERT_NE(dynamic_cast<DiskSurface*>(before), nullptr);
    const u64 disksBefore = t.es.pool(SurfacePool::disk).size();
    const u64 quadsBefore = t.es.pool(SurfacePool::quad).size();

    t.es.sdkScene.findNode(String("lampDisk")).input(String("shape")).set(String("rectangle"));
    EXPECT_TRUE(t.geometryUpdate());

    auto* quad = dynamic_cast<QuadSurface*>(t.surfaceOf("lampDisk"));
    ASSERT_NE(quad, nullptr);
    // The new shape reads both size inputs afresh: 2 x 1, where the disk had reduced them to a
    // radius of 0.5.
    EXPECT_FLOAT_EQ(quad->width, 2.0f);
    EXPECT_FLOAT_EQ(quad->height, 1.0f);
    EXPECT_EQ(t.es.pool(SurfacePool::disk).size(), disksBefore - 1);
    EXPECT_EQ(t.es.pool(SurfacePool::quad).size(), quadsBefore + 1);
    // The light's instance now places the new surface; indices stay table positions.
    EXPECT_EQ(t.instanceOf("lampDisk")->intersector, quad);
    // Swapping a surface takes one out of the table and puts another in. Empty entries are
    // allowed, but each remaining surface must still know its own position.
    for (u64 i = 0; i < t.es.intersectors.size(); ++i) {
        if (t.es.intersectors[i]) {
            EXPECT_EQ(t.es.intersectors[i]->index, i);
        }
    }
    // The emitter node is found again, not made twice.
    EXPECT_EQ(t.es.sdkScene.nodes(String("emitter"), false).size(), 3u);
}

TEST(SceneGeometryTranslation, EmitterUnitFollowsTheLightsOutput)
{
    // The last row shows that the output name is compared without regard to case.
    const struct {
        const char* output;
        const char* unit;
    } cases[] = {{"absolute", "lumen"}, {"scaleByArea", "lux"}, {"SCALEBYAREA", "lux"}};
    for (const auto& c : cases) {
        SceneOptions o;
        o.lightOutput = c.output;
        Translated t{o};
        const sdk::Node e = t.es.sdkScene.findNode(String("lampQuad_e"));
        ASSERT_TRUE(e) << c.output;
        EXPECT_EQ(e.input(String("unit")).asString(), String(c.unit)) << c.output;
        // multiplier 1 x intensity 1 x 8.
        EXPECT_DOUBLE_EQ(e.input(String("energy")).asReal(), 8.0) << c.output;
    }
}

TEST(SceneGeometryTranslation, IdenticalBuildsGiveIdenticalKeys)
{
    // Both scenes are read from temporary files with different names and live at different
    // addresses. Equal keys in equal order show that neither enters the hash.
    Translated a{SceneOptions()};
    Translated b{SceneOptions()};
    const std::vector<Instance*> ia = a.ordinary(), ib = b.ordinary();
    ASSERT_EQ(ia.size(), ib.size());
    for (u64 i = 0; i < ia.size(); ++i)
        EXPECT_EQ(ia[i]->pathHash, ib[i]->pathHash) << i;
}

TEST(SceneGeometryTranslation, ASecondUpdateKeepsEveryInstance)
{
    Translated t{SceneOptions()};
    // Compared as pointers and in order, so an instance that was deleted and made again, or moved
    // to another slot, would show up.
    const std::vector<Instance*> before = t.ordinary();
    // Touch one leaf so the geometry step runs; every path claims its keys again.
    t.es.sdkScene.findNode(String("ball")).input(String("radius")).set(3.0);
    EXPECT_TRUE(t.geometryUpdate());
    EXPECT_EQ(t.ordinary(), before);
    EXPECT_FLOAT_EQ(dynamic_cast<SphereSurface*>(t.surfaceOf("ball"))->radius, 3.0f);
    // The new radius of 3 around x = 10: the instance's bounds must follow a change of the surface
    // below it.
    const float lo[3] = {7, -3, -3}, hi[3] = {13, 3, 3};
    expectBox(t.instanceOf("ball")->worldBounds(), lo, hi, "ball");
}

TEST(SceneGeometryTranslation, SunsGetNoSurfaceAndUnsupportedTypesFailTheStep)
{
    {
        SceneOptions o;
        o.extraNodes = "sun sun1:\nxform sunXf:\n  .children[0] = sun1;\n";
        o.extraChild = "sunXf";
        // Must exist before the Translated below, whose constructor does the work that writes the
        // messages.
        scene_test::LogCapture log;
        Translated t{o};
        EXPECT_TRUE(t.prepared);
        // A sun is a geometry path without a surface. It counts as success: no instance, no
        // message, and the usual 12 remain.
        EXPECT_EQ(t.surfaceOf("sun1"), nullptr);
        EXPECT_EQ(t.ordinary().size(), 12u);
        EXPECT_FALSE(log.any("Intersector for node"));
    }
    {
        SceneOptions o;
        o.extraNodes = "ribbon band:\nxform bandXf:\n  .children[0] = band;\n";
        o.extraChild = "bandXf";
        scene_test::LogCapture log;
        Translated t{o};
        // One unsupported node makes the whole step report failure, but the loop over the paths
        // goes on, so the 12 instances of the base scene are still there.
        EXPECT_FALSE(t.prepared);
        EXPECT_TRUE(log.has("Unsupported ribbon (geometry) node: band"));
        EXPECT_TRUE(log.has("Scene-update failure(s): geometry"));
        // The other paths are still translated.
        EXPECT_EQ(t.ordinary().size(), 12u);
    }
}

TEST(SceneGeometryTranslation, AnalyticShapesReadTheirInputs)
{
    SceneOptions o;
    // Values at the edge of what each shape accepts: a plane with no width and a polygon with two
    // sides, next to ordinary ones.
    o.extraNodes = "plane flat:\n  .sizeX = 0;\n  .sizeY = 3;\n"
                   "polygon duo:\n  .sides = 2u;\n  .radius = 1.5;\n"
                   "polygon hex:\n  .sides = 6u;\n  .radius = 2;\n"
                   "disk round:\n  .radius = 0.25;\n"
                   "cylinder can:\n  .radius = 0.5;\n  .height = 4;\n"
                   "xform shapesXf:\n  .children[0] = flat;\n  .children[1] = duo;\n  .children[2] = hex;\n"
                   "  .children[3] = round;\n  .children[4] = can;\n";
    o.extraChild = "shapesXf";
    Translated t{o};
    EXPECT_TRUE(t.prepared);
    // The 12 of the base scene and one for each of the five shapes.
    EXPECT_EQ(t.ordinary().size(), 17u);

    auto* flat = dynamic_cast<QuadSurface*>(t.surfaceOf("flat"));
    ASSERT_NE(flat, nullptr);
    // A size of 0 is raised to 0.001, so the quad never collapses to a line.
    EXPECT_FLOAT_EQ(flat->width, 0.001f);
    EXPECT_FLOAT_EQ(flat->height, 3.0f);

    const struct {
        const char* leaf;
        float radius;
        u32 sides;
        float step;
    } polygons[] = {{"duo", 1.5f, 2, 0.0f}, {"hex", 2.0f, 6, 6.2831855f / 6.0f}};
    for (const auto& c : polygons) {
        auto* p = dynamic_cast<PolygonalSurface*>(t.surfaceOf(c.leaf));
        ASSERT_NE(p, nullptr) << c.leaf;
        EXPECT_FLOAT_EQ(p->radius, c.radius) << c.leaf;
        EXPECT_EQ(p->sides, c.sides) << c.leaf;
        EXPECT_FLOAT_EQ(p->step, c.step) << c.leaf;
    }
    auto* disk = dynamic_cast<DiskSurface*>(t.surfaceOf("round"));
    ASSERT_NE(disk, nullptr);
    EXPECT_FLOAT_EQ(disk->radius, 0.25f);
    auto* can = dynamic_cast<CylinderSurface*>(t.surfaceOf("can"));
    ASSERT_NE(can, nullptr);
    EXPECT_FLOAT_EQ(can->radius, 0.5f);
    EXPECT_FLOAT_EQ(can->height, 4.0f);
    // The cylinder is centred on its origin, so a height of 4 along z reaches from -2 to 2. Its
    // parent xform sets no transform.
    const float lo[3] = {-0.5f, -0.5f, -2.0f}, hi[3] = {0.5f, 0.5f, 2.0f};
    expectBox(t.instanceOf("can")->worldBounds(), lo, hi, "can");
}

// ---- the instance's material table from index views ---------------------------------

TEST(SceneGeometryTranslation, InstanceMaterialTableReadsOffsetAndStride)
{
    // The materials have no nodes behind them; only their addresses matter in the comparisons
    // below.
    MaterialLambert a{sdk::Node()}, b{sdk::Node()}, fallback{sdk::Node()};
    // Pairs (index, padding) after 8 bytes of something else.
    const u32 raw[] = {0xdead, 0xbeef, 3, 99, 1, 99};
    MaterialIndexMap map;
    // Two entries, 8 bytes apart, starting 8 bytes in. That reads raw[2] = 3 and raw[4] = 1 and
    // steps over the 99s.
    map.entry(&a) = BufRef(raw, DataType::UInt32, 2, 8, 8); // indices 3 and 1
    const u32 plain[] = {0};
    map.entry(&b) = BufRef(plain, DataType::UInt32, 1); // index 0
    Instance inst;
    inst.bindMaterials(nullptr, ox::math::MatT<4, double>::identity(), &fallback, &map, 0);
    // The largest index is 3, so there are four entries. Index 2 is named by no view and gets the
    // fallback, as does index 4, which lies past the end.
    ASSERT_EQ(inst.primitiveMaterials.size(), 4u);
    EXPECT_EQ(inst.materialOf(0), &b);
    EXPECT_EQ(inst.materialOf(1), &a);
    EXPECT_EQ(inst.materialOf(2), &fallback);
    EXPECT_EQ(inst.materialOf(3), &a);
    EXPECT_EQ(inst.materialOf(4), &fallback);

    // A view without memory assigns nothing.
    MaterialIndexMap empty;
    // It claims five indices but has no memory behind it. Binding it must not read them, and must
    // also clear the four entries left by the previous call.
    empty.entry(&a) = BufRef(nullptr, DataType::UInt32, 5);
    inst.bindMaterials(nullptr, ox::math::MatT<4, double>::identity(), &fallback, &empty, 0);
    EXPECT_TRUE(inst.primitiveMaterials.empty());
}

} // namespace
