// Node preparation: smart nodes expanding into their networks, geometry
// modifiers that start from the base values on every run, modifiers shared by
// several targets running in parallel, and the Prep pass once per update.
//
// Node-library procedures are given to single nodes here (the test's own
// Prep, Eval and Modify), so that calls can be counted.

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <tovra_sdk/eval_ctx.h>
#include <tovra_sdk/tovra_sdk.h>

#include "engine/scene/node_preparation.h"
#include "scene_mesh_test_support.h"
#include "scene_test_support.h"
#include "sdk/src/graph/node.h"

namespace ox::tovra {
namespace {

namespace sdk = ox::tovra_sdk;
using scene_test::LogCapture;

// ---- counting procedures ---------------------------------------------------------

std::mutex callsMutex;
std::map<const void*, int> prepCalls;   // by node
std::map<const void*, int> modifyCalls; // by target
bool failPrep = false;

int prepCount(const sdk::Node& n)
{
    std::lock_guard<std::mutex> lock(callsMutex);
    return prepCalls[n.impl()];
}
int modifyCount(const sdk::Node& n)
{
    std::lock_guard<std::mutex> lock(callsMutex);
    return modifyCalls[n.impl()];
}
void resetCounts()
{
    std::lock_guard<std::mutex> lock(callsMutex);
    prepCalls.clear();
    modifyCalls.clear();
    failPrep = false;
}

bool countingPrep(sdk::interfaces::INode* node, void*)
{
    std::lock_guard<std::mutex> lock(callsMutex);
    ++prepCalls[node];
    return !failPrep;
}

void givePrep(const sdk::Node& n) { sdk::impl::nodeOf(n)->m_procs.prep = &countingPrep; }

// A smart node's record: the name of the node its Prep makes ("" makes none).
struct SmartRecord {
    std::string outName;
    std::string made;
};

bool smartPrep(sdk::interfaces::INode* node, void* userData)
{
    countingPrep(node, userData);
    const auto* rec = static_cast<const SmartRecord*>(userData);
    sdk::Node self(node);
    if (!rec->made.empty() && !self.scene().findNode(String(rec->made.c_str()))) {
        sdk::Node inner = self.scene().createNode(String("lambert"), String(rec->made.c_str()), String());
        givePrep(inner);
    }
    return true;
}

bool smartEval(sdk::EvalCtx* ctx, void* out)
{
    const auto* rec = static_cast<const SmartRecord*>(ctx->data());
    if (!rec)
        return false;
    *static_cast<String*>(out) = String(rec->outName.c_str());
    return true;
}

void makeSmart(const sdk::Node& n, SmartRecord* rec)
{
    sdk::impl::Node* impl = sdk::impl::nodeOf(n);
    // The library's own record goes first; the test's is not freed by the node.
    if (impl->m_procs.free)
        impl->m_procs.free(impl, &impl->m_userData);
    impl->m_procs.free = nullptr;
    impl->m_procs.prep = &smartPrep;
    impl->m_procs.eval = &smartEval;
    impl->m_userData = rec;
}

// Moves the x of every point of every step by +1 (once per call: run on
// stale values it would keep drifting). Reads the shared modifier's own list
// like a real modifier reads its settings.
bool shiftModify(sdk::interfaces::INode* modifier, sdk::interfaces::INode* target)
{
    const sdk::Node mod(modifier);
    (void)mod.input(String("modifies")).asString(false, nullptr);
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        ++modifyCalls[target];
    }
    sdk::Node t(target);
    if (!t.hasInput(String("steps")))
        return true; // not a mesh: claims a change all the same
    sdk::Input steps = t.input(String("steps"));
    for (u64 s = 0; s < steps.inputCount(); ++s) {
        sdk::Input points = steps.input(s).input(String("points"));
        std::vector<float> p = mesh_test::readFloats(points, 3);
        for (u64 i = 0; i < p.size(); i += 3)
            p[i] += 1.0f;
        points.setBuffer(BufRef(p.data(), DataType::Pos3f, p.size() / 3));
    }
    return true;
}

// ---- scene building ----------------------------------------------------------------

struct PrepScene {
    sdk::Scene scene;
    sdk::Node world;

    PrepScene()
    {
        EXPECT_TRUE(scene.loadDefs(String()));
        world = scene.world(true);
    }

    sdk::Node node(const char* type, const std::string& name)
    {
        sdk::Node n = scene.createNode(String(type), String(name.c_str()), String());
        EXPECT_TRUE(n) << type << " " << name;
        return n;
    }

    void addChild(sdk::Node parent, const sdk::Node& child) { parent[String("children")].appendElement().set(child); }

    // An xform under the world holding `leaf`, with an optional material.
    sdk::Node place(const std::string& name, const sdk::Node& leaf, const sdk::Node& material = sdk::Node())
    {
        sdk::Node x = node("xform", name);
        addChild(x, leaf);
        if (material)
            x[String("material")].set(material);
        addChild(world, x);
        return x;
    }

    // The 24-point cube with per-face normals and UVs.
    sdk::Node cube(const std::string& name)
    {
        std::vector<u32> polygons;
        mesh_test::StepArrays step;
        mesh_test::cube24(polygons, step, true, true);
        sdk::Node m = node("mesh", name);
        EXPECT_TRUE(m[String("polygons")].setBuffer(BufRef(polygons.data(), DataType::Vec4u, polygons.size() / 4)));
        sdk::Input steps = m[String("steps")];
        while (steps.inputCount() > 0)
            steps.removeLastInput();
        sdk::Input s = steps.appendElement();
        mesh_test::setFloats(s, "points", step.points, DataType::Pos3f, 3);
        mesh_test::setFloats(s, "normals", step.normals, DataType::Vec3f, 3);
        mesh_test::setFloats(s, "uvs", step.uvs, DataType::Vec2f, 2);
        return m;
    }

    sdk::Node modifier(const std::string& name, const char* modifies)
    {
        sdk::Node m = node("smoothNormals", name);
        m[String("modifies")].set(modifies);
        sdk::impl::nodeOf(m)->m_procs.modify = &shiftModify;
        return m;
    }

    static void attach(sdk::Node geometry, const sdk::Node& modifier)
    {
        geometry[String("modifiers")].appendElement().set(modifier);
    }

    sdk::PathVector paths() const { return scene.paths(String("geometry"), true); }

    bool prepare(UpdateFlags& flags) { return prepareNodes(scene, flags, paths()); }
    bool prepare()
    {
        UpdateFlags flags = UpdateFlags::full();
        return prepare(flags);
    }
};

std::vector<float> pointsOf(const sdk::Node& mesh)
{
    return mesh_test::readFloats(mesh[String("steps")][0][String("points")], 3);
}

// The base values a modifier pass keeps beside the points.
std::vector<float> stashOf(const sdk::Node& mesh)
{
    const sdk::Input step = mesh[String("steps")][0];
    if (!step.hasInput(String("points_stash")))
        return {};
    return mesh_test::readFloats(step.input(String("points_stash")), 3);
}

// Every x one more than in base, y and z as they were.
void expectShifted(const std::vector<float>& points, const std::vector<float>& base, const char* what)
{
    ASSERT_EQ(points.size(), base.size()) << what;
    ASSERT_FALSE(base.empty()) << what;
    for (u64 i = 0; i < base.size(); ++i)
        EXPECT_FLOAT_EQ(points[i], base[i] + (i % 3 == 0 ? 1.0f : 0.0f)) << what << " " << i;
}

class NodePreparation : public ::testing::Test {
protected:
    void SetUp() override { resetCounts(); }
};

// ---- smart nodes -----------------------------------------------------------------------

TEST_F(NodePreparation, SmartNodeExpandsOnceAndItsOutputIsPrepared)
{
    PrepScene s;
    SmartRecord rec{"gold__out", "gold__out"};
    sdk::Node gold = s.node("pbr", "gold");
    makeSmart(gold, &rec);
    s.place("x", s.cube("m"), gold);

    for (int update = 1; update <= 2; ++update) {
        UpdateFlags flags;
        flags.geometry = 1;
        ASSERT_TRUE(s.prepare(flags));
        EXPECT_EQ(flags.materials, 1) << "smart nodes ask for a material update";

        // The smart node's own Prep runs in its expansion only.
        EXPECT_EQ(prepCount(gold), update);
        const sdk::Node inner = s.scene.findNode(String("gold__out"));
        ASSERT_TRUE(inner);
        EXPECT_EQ(prepCount(inner), update) << "the output node joins the Prep pass once";

        // One default texform, made on the first update only.
        const sdk::Node texform = s.scene.findNode(String("gold__deftexform__"));
        ASSERT_TRUE(texform);
        EXPECT_EQ(texform.type(), String("texform"));
        const sdk::Input uv = gold.input(String("uvCoord"));
        ASSERT_TRUE(uv.connected());
        EXPECT_EQ(uv.output().node().impl(), texform.impl());
        EXPECT_EQ(s.scene.nodes(String("texform"), false).size(), 1u);
    }
}

TEST_F(NodePreparation, SmartNodeWithoutOutputIsLoggedAndIgnored)
{
    struct Case {
        const char* outName;
        const char* message;
    };
    const Case cases[] = {
        {"", "Smart node 'p' failed to produce an output node."},
        {"missing", "Smart node 'p' failed to produce an output node named 'missing'."},
    };
    for (const Case& c : cases) {
        PrepScene s;
        SmartRecord rec{c.outName, ""};
        sdk::Node p = s.node("pbr", "p");
        makeSmart(p, &rec);
        s.place("x", s.cube("m"), p);
        LogCapture log;
        EXPECT_TRUE(s.prepare()) << c.outName;
        EXPECT_TRUE(log.has(c.message)) << c.outName;
    }
}

TEST_F(NodePreparation, SceneWithoutSmartNodesLeavesMaterialFlag)
{
    PrepScene s;
    s.place("x", s.cube("m"));
    UpdateFlags flags;
    flags.geometry = 1;
    ASSERT_TRUE(s.prepare(flags));
    EXPECT_EQ(flags.materials, 0);
}

// ---- modifiers -------------------------------------------------------------------------

TEST_F(NodePreparation, ModifierRunsFromBaseValuesEveryTime)
{
    PrepScene s;
    sdk::Node mesh = s.cube("m");
    PrepScene::attach(mesh, s.modifier("shift", "points,uvs"));
    s.place("x", mesh);
    const u64 pointCount = pointsOf(mesh).size() / 3;

    std::vector<float> first;
    for (int update = 1; update <= 3; ++update) {
        mesh.setDirty(true);
        UpdateFlags flags;
        flags.materials = 1;
        ASSERT_TRUE(s.prepare(flags));
        EXPECT_EQ(flags.geometry, 1) << "a changed node asks for a geometry update";
        EXPECT_EQ(modifyCount(mesh), update);
        const std::vector<float> now = pointsOf(mesh);
        if (update == 1)
            first = now;
        EXPECT_EQ(now, first) << "update " << update;
        expectShifted(now, stashOf(mesh), "points against their base");
    }
    // Points and UVs changed: the tangents were made again, one per point.
    EXPECT_EQ(mesh_test::readStep(mesh).tangents.size(), pointCount * 4u);
}

TEST_F(NodePreparation, CleanLeafIsNotModified)
{
    PrepScene s;
    sdk::Node mesh = s.cube("m");
    PrepScene::attach(mesh, s.modifier("shift", "points"));
    s.place("x", mesh);
    ASSERT_TRUE(s.prepare());
    for (sdk::Node n : s.scene.nodes())
        n.setDirty(false);
    UpdateFlags flags;
    flags.materials = 1;
    ASSERT_TRUE(s.prepare(flags));
    EXPECT_EQ(modifyCount(mesh), 1);
    EXPECT_EQ(flags.geometry, 0);
}

// Only point and UV changes re-prepare a mesh: on a geometry node that is
// no mesh that preparation fails.
TEST_F(NodePreparation, MeshDataModifiersReprepareTheTarget)
{
    struct Case {
        const char* modifies;
        bool meshData;
    };
    const Case cases[] = {{"normals", false}, {"points", true}, {"uvs", true}, {"normals,,uvs", true}, {"", false}};
    for (const Case& c : cases) {
        PrepScene s;
        sdk::Node mod = s.modifier("mod", c.modifies);
        EXPECT_EQ(modifiesMeshData(mod), c.meshData) << c.modifies;

        sdk::Node ball = s.node("sphere", "ball");
        PrepScene::attach(ball, mod);
        s.place("x", ball);
        LogCapture log;
        UpdateFlags flags;
        flags.materials = 1;
        EXPECT_EQ(s.prepare(flags), !c.meshData) << c.modifies;
        EXPECT_EQ(flags.geometry, 1) << c.modifies;
        EXPECT_EQ(log.has("Node 'ball': cannot preprocess sphere as mesh."), c.meshData) << c.modifies;
    }
}

// One modifier shared by many meshes, one mesh placed twice: every target is
// modified exactly once per update, from its own base values, on 8 threads.
TEST_F(NodePreparation, SharedModifierRunsOncePerTargetInParallel)
{
    PrepScene s;
    sdk::Node shared = s.modifier("shared", "points,uvs");
    std::vector<sdk::Node> meshes;
    for (int i = 0; i < 12; ++i) {
        sdk::Node m = s.cube("m" + std::to_string(i));
        PrepScene::attach(m, shared);
        s.place("x" + std::to_string(i), m);
        meshes.push_back(m);
    }
    // Placed under two transforms: one target, two paths.
    s.place("twiceA", meshes[0]);
    s.place("twiceB", meshes[0]);

    tbb::task_arena arena(8);
    for (int update = 1; update <= 2; ++update) {
        for (sdk::Node& m : meshes)
            m.setDirty(true);
        bool ok = false;
        UpdateFlags flags;
        flags.geometry = 1;
        arena.execute([&] { ok = s.prepare(flags); });
        ASSERT_TRUE(ok);
        for (const sdk::Node& m : meshes) {
            EXPECT_EQ(modifyCount(m), update) << m.name().buf();
            expectShifted(pointsOf(m), stashOf(m), m.name().buf());
        }
        EXPECT_EQ(modifyCount(shared), 0) << "the shared modifier itself is never a target";
    }
}

// ---- the Prep pass ---------------------------------------------------------------------

TEST_F(NodePreparation, PrepRunsOncePerUpdateUnlessOnlyTheCameraChanged)
{
    struct Case {
        const char* what;
        UpdateFlags flags;
        int calls;
    };
    UpdateFlags camera, cameraXform, lights;
    camera.camera = 1;
    cameraXform.cameraXform = 1;
    lights.camera = 1;
    lights.lights = 1;
    const Case cases[] = {
        {"camera only", camera, 0},
        {"camera transform only", cameraXform, 1},
        {"camera and lights", lights, 1},
        {"full", UpdateFlags::full(), 1},
    };
    for (const Case& c : cases) {
        resetCounts();
        PrepScene s;
        sdk::Node red = s.node("lambert", "red");
        givePrep(red);
        s.place("x", s.cube("m"), red);
        for (int update = 1; update <= 2; ++update) {
            UpdateFlags flags = c.flags;
            ASSERT_TRUE(s.prepare(flags)) << c.what;
        }
        EXPECT_EQ(prepCount(red), 2 * c.calls) << c.what;
    }
}

TEST_F(NodePreparation, FailingPrepStopsThePreparation)
{
    PrepScene s;
    sdk::Node red = s.node("lambert", "red");
    givePrep(red);
    s.place("x", s.cube("m"), red);
    failPrep = true;
    LogCapture log;
    EXPECT_FALSE(s.prepare());
    EXPECT_TRUE(log.has("nodePrep() failed for lambert node 'red'."));
    EXPECT_EQ(prepCount(red), 1);
}

TEST_F(NodePreparation, EmptySceneSucceeds)
{
    sdk::Scene scene;
    ASSERT_TRUE(scene.loadDefs(String()));
    UpdateFlags flags = UpdateFlags::full();
    EXPECT_TRUE(prepareNodes(scene, flags, sdk::PathVector()));
    sdk::NodeVector none;
    EXPECT_TRUE(preprocessMeshes(none));
    EXPECT_TRUE(sdk::executeGeoModifiers(none, flags, none));
}

} // namespace
} // namespace ox::tovra
