// Whole-scene export through the stand-in host: binding, the settings node,
// the defaults a renderable scene needs, the IPR camera messages, the walk's
// collection of cameras and cancellation from the progress bar.
#include "src/exporter/exporter.h"

#include <maya/MGlobal.h>
#include <maya/MObject.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>

#include <ox/log.h>
#include <tovra_host/host.h>
#include <tovra_host/mel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "src/extensions.h"
#include "src/host_queries.h"
#include "support/log_capture.h"
#include "tests/maya/support/host_support.h"

namespace ox::tovra_maya {
namespace {

using tovra_sdk::Node;

// Copies the characters into a std::string, so comparisons go by content, failures print readable
// text, and the result outlives the temporary that asString() returns.
std::string text(const ox::String& s)
{
    return std::string(s.buf());
}

// GoogleTest builds a new fixture object for each test, so no exporter state or host scene carries
// over from one test to the next.
class SceneExport : public ::testing::Test {
protected:
    // The host is reset and given its new scene before the exporter is made. GTEST_SKIP returns
    // from here with exporter still null; the test body is then not run, but TearDown is.
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
        if (!test_support::hostHasAttributes())
            GTEST_SKIP() << "this host has no attribute behaviour";
        exporter = std::make_unique<Exporter>();
    }
    // The exporter is destroyed first, so its destructor runs while the host scene it worked on
    // still exists. After a skip the pointer is null and reset() does nothing.
    void TearDown() override
    {
        exporter.reset();
        tovra_host::resetHost();
    }

    // Looks the node up afresh through the exporter's scene on each call, so after exportToScene
    // has bound another scene it answers for that one. Do not keep the result across a rebind.
    Node settings() { return exporter->scene.settings(true); }

    // Held by pointer because a plain member would be constructed before SetUp has reset the host.
    std::unique_ptr<Exporter> exporter;
};

TEST_F(SceneExport, WithoutASettingsNodeOneIsMadeForHostNavigation)
{
    test_support::LogCapture log(test_support::LogCapture::Levels::All);
    ASSERT_EQ(exporter->exportSettingsNode(), MS::kSuccess);
    EXPECT_TRUE(log.has("No settings node found in scene, creating one."));
    // Read through the scene's state rather than by type, which shows that the new node was also
    // selected and not merely created.
    const Node made = exporter->scene.state(true)["settings"].asNode();
    ASSERT_TRUE(made);
    EXPECT_EQ(made.type(), ox::String("settings"));
    EXPECT_EQ(text(made["iprNavigation"].asString()), "maya");
}

TEST_F(SceneExport, AnExportedSettingsNodeIsSelectedAndKeepsItsNavigation)
{
    // Made straight in the engine scene, as if an earlier step had exported it. Its navigation is
    // set to "tovra" because a created node gets "maya", so an overwrite would show.
    Node own = exporter->scene.createNode("settings", "tovraSettings", ox::String());
    ASSERT_TRUE(own);
    own["iprNavigation"] = "tovra";
    test_support::LogCapture log(test_support::LogCapture::Levels::All);
    ASSERT_EQ(exporter->exportSettingsNode(), MS::kSuccess);
    EXPECT_FALSE(log.has("No settings node found"));
    EXPECT_EQ(exporter->scene.state(true)["settings"].asNode(), own);
    EXPECT_EQ(text(own["iprNavigation"].asString()), "tovra");
}

// Calls exportDefaults directly on an empty engine scene, without a walk, so what the settings
// link to afterwards comes from that call.
TEST_F(SceneExport, DefaultsAddBeautyPassAndColourDomeOnceAndOnlyWhereMissing)
{
    test_support::LogCapture log(test_support::LogCapture::Levels::All);
    ASSERT_EQ(exporter->exportDefaults(true), MS::kSuccess);
    const Node beauty = settings()["beautyPass"].asNode();
    const Node dome = settings()["environment"].asNode();
    ASSERT_TRUE(beauty);
    ASSERT_TRUE(dome);
    EXPECT_TRUE(beauty.isTypeOf("beautyPass"));
    EXPECT_TRUE(dome.isTypeOf("colorDome"));
    EXPECT_FALSE(settings()["defaultMaterial"].asNode()) << "lambert1 was not exported";
    EXPECT_TRUE(log.has("No active emitters found in the scene, rendering with colorDome."));
    EXPECT_TRUE(log.has("No colorDome node found in the scene, creating one."));

    // The second call must find what the first one made. Comparing the linked nodes catches a
    // replacement, and counting by type also catches a spare node that nothing links to.
    ASSERT_EQ(exporter->exportDefaults(true), MS::kSuccess);
    EXPECT_EQ(settings()["beautyPass"].asNode(), beauty);
    EXPECT_EQ(settings()["environment"].asNode(), dome);
    EXPECT_EQ(exporter->scene.nodes(ox::String("colorDome")).size(), 1u);
    EXPECT_EQ(exporter->scene.nodes(ox::String("beautyPass")).size(), 1u);
}

// The three nodes exist under the names the export would give them, so the defaults have to link
// these and not make their own. With false as the argument the dome is still linked, but the
// message about missing emitters is not logged.
TEST_F(SceneExport, DefaultsUseTheExportedPlugInNodesAndAreQuietWhenAsked)
{
    const Node beauty = exporter->scene.createNode("beautyPass", "tovraBeautyPass", ox::String());
    const Node dome = exporter->scene.createNode("colorDome", "tovraColorDome", ox::String());
    const Node lambert = exporter->scene.createNode("lambert", "lambert1", ox::String());
    test_support::LogCapture log(test_support::LogCapture::Levels::All);
    ASSERT_EQ(exporter->exportDefaults(false), MS::kSuccess);
    EXPECT_EQ(settings()["beautyPass"].asNode(), beauty);
    EXPECT_EQ(settings()["environment"].asNode(), dome);
    EXPECT_EQ(settings()["defaultMaterial"].asNode(), lambert);
    EXPECT_FALSE(log.has("No active emitters"));
}

// One small scene and whether it should end up with an environment. The emitter flag is read only
// when light is false.
struct EmitterCase {
    const char* what;
    bool light;        // a light below the world, else a mesh with a material
    bool emitter;      // the mesh's material is an emitter
    bool hidden;       // the holding transform is hidden
    bool expectDome;
};

class SceneDefaultsEnvironment : public SceneExport, public ::testing::WithParamInterface<EmitterCase> {};

// The scene is built from engine nodes alone, so this tests how exportDefaults searches for
// emitters, apart from the host walk.
TEST_P(SceneDefaultsEnvironment, AVisibleEmitterLeavesTheEnvironmentEmpty)
{
    const EmitterCase& c = GetParam();
    tovra_sdk::Scene& scene = exporter->scene;
    Node holder = scene.createNode("xform", "holder", ox::String());
    // Hangs the holder below the world, the root of what is rendered; the light or mesh then goes
    // below the holder, so hiding the holder hides it too.
    holder.parentTo(scene.world(true));
    if (c.hidden)
        holder["visibility"] = "hidden";
    if (c.light) {
        Node light = scene.createNode("pointLight", "lamp", ox::String());
        ASSERT_TRUE(light);
        light.parentTo(holder);
    } else {
        Node mesh = scene.createNode("mesh", "body", ox::String());
        ASSERT_TRUE(mesh);
        mesh.parentTo(holder);
        // The material sits on the transform and not on the mesh, so an emitting mesh can be
        // recognised only by looking at the xform above it.
        holder["material"] = scene.createNode(c.emitter ? "emitter" : "lambert", "look", ox::String());
    }
    ASSERT_EQ(exporter->exportDefaults(false), MS::kSuccess);
    // Tests just whether a node is linked. For "hidden light" the lamp exists but its holder is
    // hidden, so it does not count as an emitter and a dome is expected.
    EXPECT_EQ(bool(settings()["environment"].asNode()), c.expectDome) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneDefaultsEnvironment,
    ::testing::Values(EmitterCase{"visible light", true, false, false, false},
        EmitterCase{"hidden light", true, false, true, true},
        EmitterCase{"mesh with an emitter material", false, true, false, false},
        EmitterCase{"mesh with a plain material", false, false, false, true},
        EmitterCase{"hidden mesh with an emitter material", false, true, true, true}));

TEST_F(SceneExport, ExportToSceneBindsTheTargetAndFillsIt)
{
    tovra_sdk::Scene target;
    test_support::LogCapture log(test_support::LogCapture::Levels::All);
    ASSERT_EQ(exporter->exportToScene(target), MS::kSuccess);
    // Scenes compare as handles here: the exporter now works on the caller's scene, so settings()
    // below reads from target.
    EXPECT_EQ(exporter->scene, target);
    EXPECT_FALSE(exporter->skipExported);
    EXPECT_TRUE(log.has("Exporting model..."));
    EXPECT_TRUE(log.has("Export time: "));
    EXPECT_FALSE(log.has("Unable to apply maya-specified IPR")) << "no IPR camera, no messages";

    const Node state = target.state(true);
    ASSERT_TRUE(state["settings"].asNode());
    EXPECT_TRUE(settings()["beautyPass"].asNode());
    EXPECT_TRUE(settings()["environment"].asNode());
    EXPECT_EQ(text(settings()["ocioConfig"].asString()), "OCIO");
    // The default scene's perspective camera is collected by the walk.
    EXPECT_TRUE(exporter->exportedNode(MObjectHandle(tovra_host::findNode("perspShape"))));
    // Exporting a camera does not make it the render camera. No IPR camera was set, so the input
    // stays empty although perspShape was exported.
    EXPECT_FALSE(settings()["camera"].asNode());
}

// Plants a hand-made record and looks for it after later exports: finding it means the table of
// exported nodes was kept, losing it means the table was cleared.
TEST_F(SceneExport, TheBoundSceneKeepsItsBookkeeping)
{
    tovra_sdk::Scene target;
    ASSERT_EQ(exporter->exportToScene(target), MS::kSuccess);
    const MObjectHandle marker(tovra_host::findNode("defaultRenderGlobals"));
    const Node remembered = target.createNode("string", "marker", ox::String());
    exporter->recordNode(marker, remembered);

    ASSERT_EQ(exporter->exportToScene(target), MS::kSuccess);
    EXPECT_EQ(exporter->exportedNode(marker), remembered) << "the same scene is not rebound";

    tovra_sdk::Scene another;
    ASSERT_EQ(exporter->exportToScene(another), MS::kSuccess);
    EXPECT_FALSE(exporter->exportedNode(marker)) << "another scene starts afresh";
}

TEST_F(SceneExport, TheIprCameraIsAppliedOrItsAbsenceLogged)
{
    // The camera is named by its shape, and set before the export because the name is resolved
    // against the nodes that export produces.
    exporter->setIprCamera("perspShape");
    tovra_sdk::Scene target;
    test_support::LogCapture log(test_support::LogCapture::Levels::All);
    ASSERT_EQ(exporter->exportToScene(target), MS::kSuccess);
    const Node camera = exporter->exportedNode(MObjectHandle(tovra_host::findNode("perspShape")));
    ASSERT_TRUE(camera);
    EXPECT_EQ(settings()["camera"].asNode(), camera);
    EXPECT_FALSE(log.has("Unable to apply maya-specified IPR camera"));

    exporter->setIprCamera("missingCamera");
    // Four different numbers, so the message also proves the argument order: left, right, top,
    // bottom.
    exporter->setRegion(1, 2, 3, 4);
    // A separate capture, so that lines logged by the first export cannot satisfy the checks on
    // the second.
    test_support::LogCapture missing(test_support::LogCapture::Levels::All);
    EXPECT_EQ(exporter->exportToScene(target), MS::kSuccess) << "the messages do not fail the export";
    EXPECT_TRUE(missing.has("Unable to apply maya-specified IPR camera: 'missingCamera'"));
    EXPECT_TRUE(missing.has("Unable to apply maya-specified IPR region: l=1 r=2 t=3, b=4"));
}

// Cameras differ from meshes here: hiding the transform above a mesh drops it from the export,
// while a camera under a hidden transform is kept.
TEST_F(SceneExport, AHiddenCameraIsStillExported)
{
    MPlug visibility = tovra_host::findPlug("persp.visibility");
    ASSERT_EQ(visibility.setValue(false), MS::kSuccess);
    ASSERT_EQ(exporter->exportToScene(tovra_sdk::Scene()), MS::kSuccess);
    EXPECT_TRUE(exporter->exportedNode(MObjectHandle(tovra_host::findNode("perspShape"))));
}

struct WalkCase {
    const char* what;
    bool hideGroup;
    bool intermediate;
    bool exported;
};

class SceneWalkMeshes : public SceneExport, public ::testing::WithParamInterface<WalkCase> {};

// Builds group1, pCube1 and pCubeShape1 one below the other. The group is hidden two levels above
// the mesh, so the walk has to take visibility from all ancestors and not just from the direct
// parent.
TEST_P(SceneWalkMeshes, OnlyVisibleRenderableMeshesAreCollected)
{
    const WalkCase& c = GetParam();
    MObject group = tovra_host::createNode("transform", "group1");
    MObject transform = tovra_host::createNode("transform", "pCube1", group);
    tovra_host::createNode("polyCube", "polyCube1");
    MObject cube = tovra_host::createNode("mesh", "pCubeShape1", transform);
    ASSERT_FALSE(cube.isNull());
    // The mesh takes its geometry from the creator through this connection.
    ASSERT_EQ(tovra_host::connect("polyCube1.output", "pCubeShape1.inMesh"), MS::kSuccess);
    if (c.hideGroup) {
        ASSERT_EQ(tovra_host::findPlug("group1.visibility").setValue(false), MS::kSuccess);
    }
    if (c.intermediate) {
        MStatus status;
        // The status tells a missing attribute from a failed set: without the attribute only the
        // intermediate case is skipped, and the other cases still run.
        MPlug plug = tovra_host::findPlug("pCubeShape1.intermediateObject", &status);
        if (!status)
            GTEST_SKIP() << "this host's meshes have no intermediate flag";
        ASSERT_EQ(plug.setValue(true), MS::kSuccess);
    }
    ASSERT_EQ(exporter->exportToScene(tovra_sdk::Scene()), MS::kSuccess) << c.what;
    EXPECT_EQ(bool(exporter->exportedNode(MObjectHandle(cube))), c.exported) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneWalkMeshes,
    ::testing::Values(WalkCase{"visible", false, false, true}, WalkCase{"under a hidden group", true, false, false},
        WalkCase{"intermediate", false, true, false}));

// The bar belongs to the caller and is already cancelled when the export starts, so the walk must
// stop before it collects even the default camera.
TEST_F(SceneExport, CancellingTheCallersBarFailsTheWalkButKeepsColourManagement)
{
    tovra_host::setMayaState(MGlobal::kInteractive);
    MainProgressBar bar;
    bar.begin(MString("test"), true);
    tovra_host::cancelProgressBar();
    // Checks the setup first: if the cancellation had not reached the bar, the failure expected
    // below would prove nothing.
    ASSERT_TRUE(bar.isCancelled());

    test_support::LogCapture log(test_support::LogCapture::Levels::All);
    tovra_sdk::Scene target;
    EXPECT_EQ(exporter->exportToScene(target, false, &bar), MS::kFailure);
    EXPECT_FALSE(exporter->exportedNode(MObjectHandle(tovra_host::findNode("perspShape"))));
    EXPECT_FALSE(settings()["beautyPass"].asNode()) << "the defaults are skipped after a failed walk";
    EXPECT_EQ(text(settings()["ocioConfig"].asString()), "OCIO") << "colour management runs in every case";
    EXPECT_FALSE(log.has("Export cancelled.")) << "only an own bar says so";
    EXPECT_FALSE(exporter->skipExported);
    // The caller ends its own bar, while the host is still in the interactive state it was begun
    // in.
    bar.end();
    tovra_host::setMayaState(MGlobal::kBatch);
}

// A poly primitive set to render perfect exports as the engine's exact shape
// with the creator's sizes, and a plane set as a clip plane as a clip plane
// (which wins over render perfect); switching the clip plane off removes it.
struct PrimitiveCase {
    const char* creator;
    // Attribute names without the node, to which makePrimitive adds "creator1.". An empty list
    // leaves the creator at its default sizes.
    std::vector<std::pair<const char*, double>> sizes; // set on the creator
    bool renderPerfect;
    bool clipPlane;
    const char* engineType;
    std::vector<std::pair<const char*, double>> inputs; // expected on the shape
};

class ScenePrimitive : public SceneExport, public ::testing::WithParamInterface<PrimitiveCase> {
protected:
    // Returns the mesh and not the creator, because the exporter records nodes by their mesh. The
    // checks are EXPECT since ASSERT needs a function that returns void. Node names are fixed, so
    // call it once per scene.
    MObject makePrimitive(const PrimitiveCase& c)
    {
        // The host's node types are extended first, because tovraRenderPerfect and tovraClipPlane
        // are set on the creator below.
        EXPECT_EQ(extendMayaNodes(), MS::kSuccess);
        MObject transform = tovra_host::createNode("transform", "shape1");
        EXPECT_FALSE(tovra_host::createNode(c.creator, "creator1").isNull()) << c.creator;
        MObject mesh = tovra_host::createNode("mesh", "shapeMesh1", transform);
        EXPECT_EQ(tovra_host::connect("creator1.output", "shapeMesh1.inMesh"), MS::kSuccess);
        for (const auto& [attribute, value] : c.sizes)
            EXPECT_EQ(tovra_host::findPlug(std::string("creator1.") + attribute).setValue(value), MS::kSuccess);
        if (c.renderPerfect) {
            EXPECT_EQ(tovra_host::findPlug("creator1.tovraRenderPerfect").setValue(true), MS::kSuccess);
        }
        if (c.clipPlane) {
            EXPECT_EQ(tovra_host::findPlug("creator1.tovraClipPlane").setValue(true), MS::kSuccess);
        }
        return mesh;
    }
};

TEST_P(ScenePrimitive, ExportsAsTheExactShapeWithTheCreatorsSizes)
{
    const PrimitiveCase& c = GetParam();
    const MObject mesh = makePrimitive(c);
    test_support::LogCapture log;
    ASSERT_EQ(exporter->exportToScene(tovra_sdk::Scene()), MS::kSuccess);
    const Node node = exporter->exportedNode(MObjectHandle(mesh));
    ASSERT_TRUE(node);
    EXPECT_EQ(text(node.type()), c.engineType);
    // The clip plane cases list no inputs, so for them the loop does nothing and only the type is
    // checked.
    for (const auto& [input, value] : c.inputs)
        EXPECT_NEAR(node[input].asReal(), value, 1e-6) << input;
    EXPECT_FALSE(log.has("render perfect")) << log.all();
}

// The box swaps two axes: a cube of width 2, height 3 and depth 4 becomes sizeX 2, sizeY 4 and
// sizeZ 3, so depth goes to Y and height to Z. The three sizes differ so that a wrong mapping
// fails. The plane keeps its order, width to sizeX and height to sizeY.
INSTANTIATE_TEST_SUITE_P(Creators, ScenePrimitive,
    ::testing::Values(PrimitiveCase{"polySphere", {{"radius", 2.5}}, true, false, "sphere", {{"radius", 2.5}}},
        PrimitiveCase{"polyCube", {{"width", 2}, {"height", 3}, {"depth", 4}}, true, false, "box",
            {{"sizeX", 2}, {"sizeY", 4}, {"sizeZ", 3}, {"radius", 0}}},
        PrimitiveCase{"polyCylinder", {{"radius", 0.5}, {"height", 3}}, true, false, "cylinder",
            {{"radius", 0.5}, {"height", 3}}},
        PrimitiveCase{"polyPlane", {{"width", 2}, {"height", 5}}, true, false, "plane", {{"sizeX", 2}, {"sizeY", 5}}},
        PrimitiveCase{"polyPlane", {}, true, true, "clipPlane", {}},
        PrimitiveCase{"polyPlane", {}, false, true, "clipPlane", {}}));

// A plain TEST_F may use this parameterised fixture as long as nothing calls GetParam, which is
// why makePrimitive takes its case as an argument.
TEST_F(ScenePrimitive, AClipPlaneSwitchedOffIsRemoved)
{
    const MObject mesh = makePrimitive(PrimitiveCase{"polyPlane", {}, false, true, "clipPlane", {}});
    ASSERT_EQ(exporter->exportToScene(tovra_sdk::Scene()), MS::kSuccess);
    ASSERT_TRUE(exporter->exportedNode(MObjectHandle(mesh)));
    ASSERT_EQ(tovra_host::findPlug("creator1.tovraClipPlane").setValue(false), MS::kSuccess);
    // Only the mesh is exported again, into the scene still bound from the first export. The call
    // succeeds and leaves no node recorded for the mesh, so removal counts as a normal result and
    // not as an error.
    ASSERT_EQ(exporter->exportMesh(MObjectHandle(mesh)), MS::kSuccess);
    EXPECT_FALSE(exporter->exportedNode(MObjectHandle(mesh)));
}

} // namespace
} // namespace ox::tovra_maya
