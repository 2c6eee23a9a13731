// The exporter's interactive updates in the stand-in host: recorded value
// changes, connections made and broken, shading-group membership, changed
// shapes and changed objects, each checked in the SDK scene they rewrite.
#include "src/change_lists.h"
#include "src/exporter/exporter.h"
#include "src/exporter/geometry_record.h"
#include "src/connection_walkers.h"
#include "src/extensions.h"

#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSet.h>
#include <maya/MPlug.h>
#include <maya/MSelectionList.h>
#include <ox/log.h>
#include <tovra_host/host.h>
#include <tovra_host/testkit.h>
#include <tovra_sdk/handles.h>
#include <tovra_sdk/observers.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exporter_support.h"
#include "support/log_capture.h"

namespace ox::tovra_maya {
namespace {

using tovra_sdk::Node;

using exporter_test::pluginNode;

// A name that finds no plug records a test failure but still returns a null plug, because gtest's
// ASSERT macros can't be used in a function that returns a value. The calling test therefore runs
// on with it.
MPlug plug(const std::string& name)
{
    MPlug p = tovra_host::findPlug(name);
    EXPECT_FALSE(p.isNull()) << "no plug " << name;
    return p;
}

// The lookup isn't checked here, so an unknown name reaches the exporter as the handle of whatever
// findNode returned. Tests that depend on the node assert its creation first.
MObjectHandle hostNode(const std::string& name) { return MObjectHandle(tovra_host::findNode(name)); }

// The record the change tracking makes, reported by the node of the first plug.
AttributeChange change(i32 kind, const std::string& reported, const std::string& other = std::string())
{
    // Without a second name the record carries a null plug on the other side, which is how a test
    // builds a one-ended connection record. The plugs are looked up at the time of the call, so
    // both nodes must already exist in the current scene.
    return AttributeChange(kind, plug(reported), other.empty() ? MPlug() : plug(other));
}

// The ASSERTs end this helper and not the test that called it, so a failed write is reported while
// the test goes on with the colour half set.
void setColor(const std::string& name, double r, double g, double b)
{
    const MPlug p = plug(name);
    // Checked before the children are used, since child(2) needs a compound plug with at least
    // three of them.
    ASSERT_GE(p.numChildren(), 3u);
    ASSERT_TRUE(p.child(0).setValue(r));
    ASSERT_TRUE(p.child(1).setValue(g));
    ASSERT_TRUE(p.child(2).setValue(b));
}

// Host scene and exporter are replaced together. Tests with a table call fresh() again for each
// case, so a node name such as "tex" can be reused and no exported node carries over from the case
// before.
class IprUpdates : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    void TearDown() override
    {
        // A test that leaves early through an ASSERT may skip its own clearing, so injected
        // failures are dropped here too, before the exporter is destroyed and before the next test
        // starts.
        tovra_host::clearInjectedFailures();
        exporter.reset();
    }

    // A new host scene with the plug-in's extensions and a new exporter.
    void fresh()
    {
        // The old exporter goes before the host is reset, so it is destroyed while the host nodes
        // it recorded still exist. On the first call the pointer is null and reset() does nothing.
        exporter.reset();
        tovra_host::resetHost();
        tovra_host::newScene();
        if (tovra_host::findNode("defaultRenderGlobals").isNull())
            GTEST_SKIP() << "this host makes no scene";
        // Runs before a test creates its nodes, because several of them connect into attributes
        // such as spotShape.tovraIesLight and shotShape.tovraTonemapping without adding those
        // attributes themselves. The exporter is made last, so after a skip it stays null.
        extendMayaNodes();
        exporter = std::make_unique<Exporter>();
    }

    // Searches the SDK scene by the SDK node's own name, so it also finds nodes that have no host
    // node of their own behind the lookup, such as "instancer1_0".
    Node sdk(const char* name) { return exporter->scene.findNode(ox::String(name)); }
    // Goes through the exporter's record of the host node instead of the SDK name. A test that
    // uses both lookups checks that the record and the scene agree.
    Node exported(const std::string& hostName) { return exporter->exportedNode(hostNode(hostName)); }

    // A polyCube mesh under a new transform of that name, its creator named
    // transform + "Creator".
    static MObject cubeUnder(const std::string& transform)
    {
        // For "left" this makes the transform "left", the creator "leftCreator" and the mesh
        // "leftShape". The mesh is what is returned; tests reach the other two by name.
        const MObject t = tovra_host::createNode("transform", transform);
        tovra_host::createNode("polyCube", transform + "Creator");
        const MObject shape = tovra_host::createNode("mesh", transform + "Shape", t);
        // The mesh has no geometry of its own: it comes through this connection, so later changes
        // to the creator's plugs reach the shape.
        EXPECT_EQ(tovra_host::connect(transform + "Creator.output", transform + "Shape.inMesh"), MS::kSuccess);
        return shape;
    }

    // A one-quad mesh named name below the transform.
    static MObject quadUnder(const std::string& name, const MObject& transform)
    {
        tovra_host::MeshDescription quad;
        // The corners run counter-clockwise in the XY plane. One face with four corners needs
        // exactly four entries in connects, and each entry indexes one of these points.
        quad.points = {{-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}};
        quad.counts = {4};
        quad.connects = {0, 1, 2, 3};
        return tovra_host::createMesh(quad, name, transform);
    }

    // A spot light linked to an IES profile node; the light exported before
    // the link, as a plain spot light.
    void linkedSpot()
    {
        // An ASSERT that fails in here returns from the helper alone, so the test goes on with the
        // light not yet linked.
        ASSERT_FALSE(pluginNode("tovraIesLight", "profile").isNull());
        const MObject light = tovra_host::createNode("spotLight", "spotShape");
        ASSERT_FALSE(light.isNull());
        // Exporting before the link leaves the two sides apart on purpose: the host has a linked
        // light, the SDK scene a plain "spotLight". The type seen after an update therefore tells
        // whether that update exported the light again.
        ASSERT_EQ(exporter->exportLight(MObjectHandle(light)), MS::kSuccess);
        ASSERT_EQ(std::string(exported("spotShape").type().buf()), "spotLight");
        ASSERT_TRUE(tovra_host::connect("profile.message", "spotShape.tovraIesLight"));
    }

    std::unique_ptr<Exporter> exporter;
};

// ---- value changes ----

TEST_F(IprUpdates, ValueChangesReexportPluginNodesAndLeaveTheRestAlone)
{
    struct Case {
        const char* what;
        // A function and not a finished record, because the plugs can be looked up only after
        // fresh() and after the case's nodes have been made. The table itself is built before
        // either.
        std::function<AttributeChange()> record;
        MStatus::MStatusCode status;
        double variation; // the SDK node's value afterwards
    };
    // The host holds 0.7 by the time of the update. A result of 0.7 means the node was read again,
    // and 0.2 means the failing call left the first export's value in place.
    const Case cases[] = {
        {"a plug-in node's value", [] { return change(AttributeChange::kAttributeSet, "tex.variation"); }, MS::kSuccess,
         0.7},
        {"a record naming a second node",
         [] { return change(AttributeChange::kAttributeSet, "tex.variation", "other.variation"); }, MS::kFailure, 0.2},
        {"an invalid node", [] { return AttributeChange(); }, MS::kFailure, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        ASSERT_FALSE(pluginNode("tovraColor", "tex").isNull());
        ASSERT_FALSE(pluginNode("tovraColor", "other").isNull());
        ASSERT_TRUE(plug("tex.variation").setValue(0.2));
        ASSERT_EQ(exporter->exportPluginNode(hostNode("tex")), MS::kSuccess);
        // The SDK node is kept from before the update, so that reading the value through it shows
        // the same node was rewritten and not replaced by a new one.
        const Node before = exported("tex");
        // Changing the host value does not touch the SDK node by itself; it stays at 0.2 until
        // updateAttribute runs.
        ASSERT_TRUE(plug("tex.variation").setValue(0.7));

        EXPECT_EQ(exporter->updateAttribute(c.record()), c.status);
        EXPECT_TRUE(exported("tex") == before) << "refreshed in place";
        EXPECT_NEAR(before["variation"].asReal(), c.variation, 1e-12);
        EXPECT_TRUE(exported("other").isNull()) << "the second node is not exported";
    }
}

// A pass exported again while the render runs asks for the host's display
// transform as the whole export left it: the colour space the colour
// management found, not the placeholder, which the engine would take for a
// change of the display and refresh the image for.
TEST_F(IprUpdates, APassExportedAgainKeepsTheDisplaySpaceTheColourManagementFound)
{
    ASSERT_FALSE(pluginNode("tovraBeautyPass", "beauty").isNull());
    ASSERT_EQ(exporter->exportPluginNode(hostNode("beauty")), MS::kSuccess);
    // Looks the node up on each call, so the value read belongs to whichever node the exporter
    // records for the pass at that moment.
    const auto space = [&] { return std::string(exported("beauty")["colorSpace"].asString().buf()); };
    ASSERT_EQ(space(), "Maya Display Transform") << "the placeholder, before any colour management";
    exporter->exportColorManagement();
    const std::string resolved = space();
    // The checks below compare with this value, and they would prove nothing if it were still the
    // placeholder.
    ASSERT_NE(resolved, "Maya Display Transform");

    // Every value the scene's observers (a running engine among them) are
    // told of: the placeholder must never be one, even for a moment.
    struct Told : tovra_sdk::SceneObserver {
        std::vector<std::string> spaces;
        // Takes the value at the moment of the change. A placeholder written and then overwritten
        // within one update would be caught here, while a comparison after the update would see
        // just the final value.
        void onInputChanged(tovra_sdk::Input input) override
        {
            if (std::string(input.name().buf()) == "colorSpace")
                spaces.emplace_back(input.asString().buf());
        }
    } told;
    // Subscribed after the colour management has run, so the step from placeholder to resolved
    // space isn't among the values collected.
    ASSERT_TRUE(exporter->scene.subscribe(&told));
    EXPECT_EQ(exporter->updateObject(hostNode("beauty")), MS::kSuccess);
    EXPECT_EQ(space(), resolved);
    EXPECT_EQ(exporter->updateAttribute(change(AttributeChange::kAttributeSet, "beauty.colorSpace")), MS::kSuccess);
    EXPECT_EQ(space(), resolved);
    // The scene was given a pointer to a local object, so it must let go before the test returns.
    // Between the two calls stand EXPECTs and no ASSERT, because an early return would skip this
    // line.
    exporter->scene.unsubscribe(&told);
    // The list may be empty, which passes: an update that writes no colour space has shown no
    // placeholder either.
    for (const std::string& told_space : told.spaces)
        EXPECT_EQ(told_space, resolved) << "a running render would read the placeholder";
}

TEST_F(IprUpdates, AValueChangeOnATransformDoesNothing)
{
    const MObject shape = cubeUnder("pCube1");
    ASSERT_EQ(exporter->exportMesh(MObjectHandle(shape)), MS::kSuccess);
    ASSERT_TRUE(plug("pCube1.translateX").setValue(4.0));
    // The report is accepted with kSuccess although nothing is rewritten. The translation in the
    // fourth row of the matrix stays at the 0 of the first export while the host is already at 4.
    EXPECT_EQ(exporter->updateAttribute(change(AttributeChange::kAttributeSet, "pCube1.translateX")), MS::kSuccess);
    EXPECT_EQ(sdk("pCube1")["steps"][u64(0)]["xform"].asMat4()(3, 0), 0.0) << "transforms follow elsewhere";
}

// ---- connections made ----

TEST_F(IprUpdates, ATextureConnectedIntoAPluginMaterialIsExportedAndConnected)
{
    // Reported by the material (the destination) and by the texture (the source).
    const std::pair<const char*, const char*> reports[] = {{"look.reflectance", "chk.outColor"},
                                                           {"chk.outColor", "look.reflectance"}};
    // Neither node has been exported when the report arrives, so connect() has to export both and
    // join them, whichever end the record names first.
    for (const auto& [reported, other] : reports) {
        SCOPED_TRACE(reported);
        fresh();
        ASSERT_FALSE(pluginNode("tovraLambert", "look").isNull());
        ASSERT_FALSE(tovra_host::createNode("checker", "chk").isNull());
        // The connection is made in the host before it is reported, the order in which the
        // exporter would meet it: the report describes a state that the host already has.
        ASSERT_TRUE(tovra_host::connect("chk.outColor", "look.reflectance"));

        EXPECT_EQ(exporter->connect(change(AttributeChange::kConnectionMade, reported, other)), MS::kSuccess);
        const Node texture = exported("chk");
        const Node material = exported("look");
        ASSERT_FALSE(texture.isNull());
        ASSERT_FALSE(material.isNull());
        const tovra_sdk::Input reflectance = material["reflectance"];
        ASSERT_TRUE(reflectance.connected());
        // Checks the source node as well as the output's name. An input that is connected to some
        // other node would pass the connected() check alone.
        EXPECT_TRUE(reflectance.output().node() == texture);
        EXPECT_EQ(std::string(reflectance.output().name().buf()), "outColor");
    }
}

TEST_F(IprUpdates, AMessageIntoANodeReferenceRefersToItsNodeFromEitherSide)
{
    const std::pair<const char*, const char*> reports[] = {{"look.bevel", "bev.message"}, {"bev.message", "look.bevel"}};
    for (const auto& [reported, other] : reports) {
        SCOPED_TRACE(reported);
        fresh();
        ASSERT_FALSE(pluginNode("tovraLambert", "look").isNull());
        ASSERT_FALSE(pluginNode("tovraBevel", "bev").isNull());
        ASSERT_TRUE(tovra_host::connect("bev.message", "look.bevel"));

        EXPECT_EQ(exporter->connect(change(AttributeChange::kConnectionMade, reported, other)), MS::kSuccess);
        const Node bevel = exported("bev");
        ASSERT_FALSE(bevel.isNull());
        ASSERT_FALSE(exported("look").isNull());
        // A message connection ends up as a node value on the input, so it is read with asNode()
        // and not looked for with connected() as a colour connection is.
        EXPECT_TRUE(exported("look")["bevel"].asNode() == bevel);
    }
}

TEST_F(IprUpdates, AMaterialConnectedIntoAShadingGroupExportsNothing)
{
    ASSERT_FALSE(tovra_host::createNode("lambert", "mat").isNull());
    MFnSet fn;
    // An empty set made with kRenderableOnly is a shading engine, which the next line confirms.
    // The host picks its name, so the name is read back before plugs are built from it.
    const MObject group = fn.create(MSelectionList(), MFnSet::kRenderableOnly);
    ASSERT_TRUE(group.hasFn(MFn::kShadingEngine));
    const std::string groupName = MFnDependencyNode(group).name().asChar();
    ASSERT_TRUE(tovra_host::connect("mat.outColor", groupName + ".surfaceShader"));

    EXPECT_EQ(exporter->connect(change(AttributeChange::kConnectionMade, "mat.outColor", groupName + ".surfaceShader")),
              MS::kSuccess);
    // Success here means that nothing had to be done. The material is looked for through the
    // exporter's record and by name, and the count of recorded nodes catches an export under
    // another name.
    EXPECT_TRUE(exported("mat").isNull());
    EXPECT_TRUE(sdk("mat").isNull());
    EXPECT_EQ(exporter->exportedNodes.size(), 0u);
}

TEST_F(IprUpdates, ConnectionsWithoutTwoNodesOrNamesFail)
{
    ASSERT_FALSE(pluginNode("tovraColor", "tex").isNull());
    // Both plugs are valid and the name is then cleared, so this record has its two nodes and
    // lacks just the name. The other record of the table has a single node.
    AttributeChange noName = change(AttributeChange::kConnectionMade, "tex.color", "tex.variation");
    noName.otherPlugName = ox::String();
    const AttributeChange records[] = {change(AttributeChange::kConnectionMade, "tex.color"), noName};
    for (const AttributeChange& record : records) {
        EXPECT_EQ(exporter->connect(record), MS::kFailure);
        EXPECT_EQ(exporter->disconnect(record), MS::kFailure);
    }
    // The failure has to come before an export: a record that can't be used must not leave the
    // reporting node in the scene.
    EXPECT_TRUE(exported("tex").isNull());
}

// ---- IES profiles ----

// A link change as one side reports it, and the spot's SDK type afterwards.
struct IesReport {
    const char* reported;
    const char* other;
    // The SDK type expected for the light's emitter after the update, "iesLight" or "spotLight".
    const char* emitter;
};

TEST_F(IprUpdates, AnIesLinkReportedByTheProfileMakesTheSpotAnIesEmitter)
{
    const IesReport cases[] = {
        {"profile.message", "spotShape.tovraIesLight", "iesLight"},
        // The light's own report finds no input for either name.
        {"spotShape.tovraIesLight", "profile.message", "spotLight"},
    };
    for (const IesReport& c : cases) {
        SCOPED_TRACE(c.reported);
        fresh();
        linkedSpot();
        // Both reports succeed, so the status can't tell them apart. linkedSpot() left a
        // "spotLight" behind, and the emitter's type shows whether it was made again.
        EXPECT_EQ(exporter->connect(change(AttributeChange::kConnectionMade, c.reported, c.other)), MS::kSuccess);
        EXPECT_EQ(std::string(exported("spotShape").type().buf()), c.emitter);
    }
}

TEST_F(IprUpdates, AnIesUnlinkReportedByTheSpotMakesItASpotAgain)
{
    const IesReport cases[] = {
        {"spotShape.tovraIesLight", "profile.message", "spotLight"},
        // The profile's report goes through the generic steps and changes nothing.
        {"profile.message", "spotShape.tovraIesLight", "iesLight"},
    };
    for (const IesReport& c : cases) {
        SCOPED_TRACE(c.reported);
        fresh();
        linkedSpot();
        // linkedSpot() exported before the link, so a second export is needed to get an "iesLight"
        // whose unlinking can then be seen.
        ASSERT_EQ(exporter->exportLight(hostNode("spotShape")), MS::kSuccess);
        ASSERT_EQ(std::string(exported("spotShape").type().buf()), "iesLight");
        ASSERT_TRUE(tovra_host::disconnect("profile.message", "spotShape.tovraIesLight"));
        // The returned status is not looked at for either report; the case is decided by the
        // emitter's type alone.
        exporter->disconnect(change(AttributeChange::kConnectionBroken, c.reported, c.other));
        EXPECT_EQ(std::string(exported("spotShape").type().buf()), c.emitter);
    }
}

// ---- connections broken ----

TEST_F(IprUpdates, BreakingANodeReferenceClearsItAndAnyOtherInputKeepsItsValue)
{
    struct Case {
        const char* reported;
        const char* other;
    };
    const Case cases[] = {
        {"look.bevel", "bev.message"},
        {"bev.message", "look.bevel"},
        {"look.reflectance", "chk.outColor"},
        {"chk.outColor", "look.reflectance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        fresh();
        ASSERT_FALSE(pluginNode("tovraLambert", "look").isNull());
        ASSERT_FALSE(pluginNode("tovraBevel", "bev").isNull());
        ASSERT_FALSE(pluginNode("tovraChecker", "chk").isNull());
        // Set before the connection is made, so that the plug has a value of its own. After the
        // export the SDK input holds that colour as well as its connection.
        setColor("look.reflectance", 0.25, 0.5, 0.75);
        ASSERT_TRUE(tovra_host::connect("bev.message", "look.bevel"));
        ASSERT_TRUE(tovra_host::connect("chk.outColor", "look.reflectance"));
        ASSERT_EQ(exporter->exportPluginNode(hostNode("look")), MS::kSuccess);
        // Kept across the disconnect: the checks below read through this same node, so the
        // material has to be changed in place.
        const Node look = exported("look");
        ASSERT_FALSE(look["bevel"].asNode().isNull());
        ASSERT_TRUE(look["reflectance"].connected());
        const math::RgbaT<double> held = look["reflectance"].asRgba();

        // Both plugs of the bevel link contain "bev" and both plugs of the colour link do not, so
        // the reported name is enough to tell which of the two connections this case breaks.
        const bool reference = std::string(c.reported).find("bev") != std::string::npos;
        if (reference)
            ASSERT_TRUE(tovra_host::disconnect("bev.message", "look.bevel"));
        else
            ASSERT_TRUE(tovra_host::disconnect("chk.outColor", "look.reflectance"));
        EXPECT_EQ(exporter->disconnect(change(AttributeChange::kConnectionBroken, c.reported, c.other)), MS::kSuccess);

        // One flag serves both checks. With the bevel broken, the reference is null and the colour
        // is still connected; with the colour broken, the reference stays and the colour is
        // unconnected. Either way the other link must survive.
        EXPECT_EQ(look["bevel"].asNode().isNull(), reference);
        EXPECT_EQ(look["reflectance"].connected(), reference);
        const math::RgbaT<double> now = look["reflectance"].asRgba();
        // Compared exactly, since the stored colour must be left untouched and not computed again.
        EXPECT_EQ(now.r, held.r);
        EXPECT_EQ(now.g, held.g);
        EXPECT_EQ(now.b, held.b);
        EXPECT_NEAR(held.g, 0.5, 1e-6) << "the value written before the connection";
    }
}

TEST_F(IprUpdates, BreakingALambertsColourDisconnectsItsMaterial)
{
    const std::pair<const char*, const char*> reports[] = {{"lam.color", "chk.outColor"}, {"chk.outColor", "lam.color"}};
    for (const auto& [reported, other] : reports) {
        SCOPED_TRACE(reported);
        fresh();
        ASSERT_FALSE(tovra_host::createNode("lambert", "lam").isNull());
        ASSERT_FALSE(tovra_host::createNode("checker", "chk").isNull());
        ASSERT_TRUE(tovra_host::connect("chk.outColor", "lam.color"));
        // The colour is already connected at this point, so this one export has to bring the
        // checker along as well, as the connected() check below shows.
        const Node material = exporter->exportNode(hostNode("lam"));
        ASSERT_FALSE(material.isNull());
        // The SDK node made for a lambert may have its colour under either name, so the node is
        // asked which one it has. The name then serves before and after the break.
        const char* colour = material.hasInput(ox::String("reflectance")) ? "reflectance" : "transmittance";
        ASSERT_TRUE(material[colour].connected()) << colour;

        ASSERT_TRUE(tovra_host::disconnect("chk.outColor", "lam.color"));
        EXPECT_EQ(exporter->disconnect(change(AttributeChange::kConnectionBroken, reported, other)), MS::kSuccess);
        EXPECT_FALSE(material[colour].connected()) << colour;
        EXPECT_TRUE(exported("lam") == material);
    }
}

TEST_F(IprUpdates, BreakingACameraLinkExportsTheCameraAgain)
{
    const std::pair<const char*, const char*> reports[] = {{"shotShape.tovraTonemapping", "tone.message"},
                                                           {"tone.message", "shotShape.tovraTonemapping"}};
    for (const auto& [reported, other] : reports) {
        SCOPED_TRACE(reported);
        fresh();
        // The camera shape gets a transform with a name of its own, and the links are made on the
        // shape.
        const MObject shot = tovra_host::createNode("transform", "shot");
        ASSERT_FALSE(tovra_host::createNode("camera", "shotShape", shot).isNull());
        ASSERT_FALSE(pluginNode("tovraReinhard", "tone").isNull());
        ASSERT_TRUE(tovra_host::connect("tone.message", "shotShape.tovraTonemapping"));
        // The camera takes the tonemapping node exported with the plug-in nodes.
        ASSERT_EQ(exporter->exportPluginNode(hostNode("tone")), MS::kSuccess);
        ASSERT_EQ(exporter->exportCamera(hostNode("shotShape")), MS::kSuccess);
        // The tonemapping reference sits on a sensor node below the camera, so two node inputs
        // have to be followed to reach it.
        const Node sensor = exported("shotShape")["sensor"].asNode();
        ASSERT_FALSE(sensor.isNull());
        ASSERT_FALSE(sensor["tonemapping"].asNode().isNull());

        ASSERT_TRUE(tovra_host::disconnect("tone.message", "shotShape.tovraTonemapping"));
        EXPECT_EQ(exporter->disconnect(change(AttributeChange::kConnectionBroken, reported, other)), MS::kSuccess);
        // Follows the path again from the exporter's record and does not reuse the sensor read
        // above, because exporting the camera again may put other nodes in its place.
        EXPECT_TRUE(exported("shotShape")["sensor"].asNode()["tonemapping"].asNode().isNull());
    }
}

TEST_F(IprUpdates, BreakingAConnectionOfNodesNeverExportedFails)
{
    ASSERT_FALSE(pluginNode("tovraLambert", "look").isNull());
    ASSERT_FALSE(pluginNode("tovraBevel", "bev").isNull());
    // Neither node has an SDK node, so there is nothing to disconnect. The call reports that and
    // must not export the material on the way, which the next check covers.
    EXPECT_EQ(exporter->disconnect(change(AttributeChange::kConnectionBroken, "look.bevel", "bev.message")),
              MS::kFailure);
    EXPECT_TRUE(sdk("look").isNull());
}

// ---- shading-group membership ----

TEST_F(IprUpdates, SetMembersOfAShadingGroupAreExportedAgainWithItsMaterial)
{
    EXPECT_EQ(exporter->updateSetMembers(MObjectHandle()), MS::kFailure);
    MFnSet fn;
    // A set made with kNone is an ordinary object set. It is a valid node and still refused, so
    // the test covers the kind of set apart from the null handle above.
    const MObject bag = fn.create(MSelectionList(), MFnSet::kNone);
    ASSERT_FALSE(bag.isNull());
    ASSERT_FALSE(bag.hasFn(MFn::kShadingEngine));
    EXPECT_EQ(exporter->updateSetMembers(MObjectHandle(bag)), MS::kFailure);

    const MObject left = cubeUnder("left");
    const MObject right = cubeUnder("right");
    // Both meshes are exported before they join the group. Their material can then come from
    // nowhere but updateSetMembers.
    ASSERT_EQ(exporter->exportMesh(MObjectHandle(left)), MS::kSuccess);
    ASSERT_EQ(exporter->exportMesh(MObjectHandle(right)), MS::kSuccess);

    ASSERT_FALSE(tovra_host::createNode("lambert", "red").isNull());
    setColor("red.color", 1.0, 0.0, 0.0);
    const MObject group = fn.create(MSelectionList(), MFnSet::kRenderableOnly);
    ASSERT_TRUE(group.hasFn(MFn::kShadingEngine));
    const std::string groupName = MFnDependencyNode(group).name().asChar();
    ASSERT_TRUE(tovra_host::connect("red.outColor", groupName + ".surfaceShader"));
    ASSERT_TRUE(tovra_host::assignToSet(group, left));
    ASSERT_TRUE(tovra_host::assignToSet(group, right));
    // Assigning members in the host exports nothing by itself, so the material found later was
    // made by the update.
    EXPECT_TRUE(exported("red").isNull());

    EXPECT_EQ(exporter->updateSetMembers(MObjectHandle(group)), MS::kSuccess);
    const Node red = exported("red");
    ASSERT_FALSE(red.isNull());
    // The material is set on the SDK node of the transform, "left", and not on the mesh below it.
    // Both members must point at the one node recorded for "red".
    EXPECT_TRUE(sdk("left")["material"].asNode() == red);
    EXPECT_TRUE(sdk("right")["material"].asNode() == red);
}

// ---- changed shapes ----

TEST_F(IprUpdates, AnInstancedMeshIsExportedOnceAndBothInstancesFollow)
{
    // A null handle gives kInvalidParameter here, as it does for updateObject, whereas
    // updateSetMembers answers it with kFailure.
    EXPECT_EQ(exporter->updateShape(MObjectHandle()), MS::kInvalidParameter);

    // Both the shape and a transform above it name the shape.
    for (const bool byShape : {true, false}) {
        SCOPED_TRACE(byShape ? "the shape" : "its transform");
        fresh();
        const MObject cube = cubeUnder("first");
        // Gives the one mesh a second parent, so there are two paths to the shape but a single set
        // of geometry to read.
        ASSERT_EQ(tovra_host::addInstance(cube, tovra_host::createNode("transform", "second")), MS::kSuccess);
        // The first parent is the transform "first", under which cubeUnder() made the mesh.
        const MObject target = byShape ? cube : MFnDagNode(cube).parent(0);
        // A second read of the geometry would fail and be said.
        tovra_host::injectFailure("MFnMesh::getVertices", MStatus::kFailure, 1, 1);
        test_support::LogCapture log;
        EXPECT_EQ(exporter->updateShape(MObjectHandle(target)), MS::kSuccess);
        tovra_host::clearInjectedFailures();
        // updateShape returns kSuccess either way, so a second read of the geometry is noticed by
        // its log line.
        EXPECT_FALSE(log.has("Skipping mesh")) << log.all();

        const Node mesh = sdk("firstShape");
        ASSERT_FALSE(mesh.isNull());
        EXPECT_GT(mesh["steps"][u64(0)]["points"].asBuffer().count, 0u);
        if (byShape) {
            // Both instances were made by that one export.
            for (const char* instance : {"first", "second"}) {
                const Node xform = sdk(instance);
                ASSERT_FALSE(xform.isNull()) << instance;
                // One child per transform, and the same SDK mesh below both: a copy made for the
                // second instance, or the mesh added twice, would fail here.
                ASSERT_EQ(xform["children"].inputCount(), 1u) << instance;
                EXPECT_TRUE(xform["children"][u64(0)].asNode() == mesh) << instance;
            }
        }
    }
}

TEST_F(IprUpdates, AShapeWhoseNodeWasRemovedIsOnlyRestored)
{
    const MObject shape = cubeUnder("pCube1");
    ASSERT_EQ(exporter->exportMesh(MObjectHandle(shape)), MS::kSuccess);
    const u64 polygons = sdk("pCube1Shape")["polygons"].asBuffer().count;
    // Takes the node out of the SDK scene while the host shape stays as it is, so the next update
    // meets a known shape that has no live node.
    ASSERT_TRUE(exporter->removeExportedNode(MObjectHandle(shape)));
    ASSERT_TRUE(sdk("pCube1Shape").isNull());
    // Makes a difference that a new read would show: with one subdivision the other two ways, a
    // cube goes from 6 faces to 2 x (3 + 3 + 1) = 14.
    ASSERT_TRUE(plug("pCube1Creator.subdivisionsWidth").setValue(3));

    EXPECT_EQ(exporter->updateShape(MObjectHandle(shape)), MS::kSuccess);
    const Node back = sdk("pCube1Shape");
    ASSERT_FALSE(back.isNull());
    EXPECT_TRUE(exported("pCube1Shape") == back);
    // The count from before the removal proves that the old node came back as it was and that the
    // changed creator was not read.
    EXPECT_EQ(back["polygons"].asBuffer().count, polygons) << "the geometry follows with the next update";
}

// ---- changed objects ----

TEST_F(IprUpdates, InstancersAreLeftAloneAndMashNodesExportThemAgain)
{
    const MObject prototype = tovra_host::createNode("transform", "proto");
    const MObject protoShape = quadUnder("protoShape", prototype);
    ASSERT_FALSE(protoShape.isNull());
    ASSERT_EQ(tovra_host::runMel("createNode instancer -n instancer1;"), MS::kSuccess);
    ASSERT_EQ(tovra_host::runMel("connectAttr proto.matrix instancer1.inputHierarchy[0];"), MS::kSuccess);
    // Two points, at (0, 0, 0) and (2, 0, 0), both with object index 0 and so both showing the
    // prototype at inputHierarchy[0]. The instance buffer is therefore expected to hold 2 entries.
    ASSERT_EQ(tovra_host::runMel("setAttr instancer1.position -type vectorArray 2 0 0 0 2 0 0;\n"
                                 "setAttr instancer1.objectIndex -type doubleArray 2 0 0;"),
              MS::kSuccess);
    // A probe node registered under a MASH type name. The test connects it to nothing, so the
    // instancer is exported for what the node is and not for a connection to it.
    const MObject mash = exporter_test::createNodeOfType("MASH_Waiter", MTypeId(0x7ff401u),
                                                         exporter_test::ProbeNode::creator,
                                                         [] { return MStatus(MS::kSuccess); }, "waiter");
    ASSERT_FALSE(mash.isNull());
    // The prototype's mesh is exported beforehand, so it is already part of the count taken next
    // and of the scene the instancer refers to.
    ASSERT_EQ(exporter->exportMesh(MObjectHandle(protoShape)), MS::kSuccess);
    const u64 before = exporter->exportedNodes.size();

    // A change of the instancer itself is accepted without an export, and the unchanged count
    // shows that nothing else was recorded in its place.
    EXPECT_EQ(exporter->updateObject(hostNode("instancer1")), MS::kSuccess);
    EXPECT_TRUE(sdk("instancer1_0").isNull());
    EXPECT_EQ(exporter->exportedNodes.size(), before);

    EXPECT_EQ(exporter->updateObject(MObjectHandle(mash)), MS::kSuccess);
    const Node instancer = sdk("instancer1_0");
    ASSERT_FALSE(instancer.isNull());
    EXPECT_EQ(instancer["steps"][u64(0)]["instances"].asBuffer().count, 2u);
    // The node that set off the export gets no SDK node itself.
    EXPECT_TRUE(exporter->exportedNode(MObjectHandle(mash)).isNull());
    EXPECT_EQ(exporter->updateObject(MObjectHandle()), MS::kInvalidParameter);
}

TEST_F(IprUpdates, ATransformsVisibleChildrenFollowItAndHiddenOnesAreSkipped)
{
    const MObject transform = tovra_host::createNode("transform", "rig");
    const MObject seen = quadUnder("seenShape", transform);
    const MObject hidden = quadUnder("hiddenShape", transform);
    // This local hides the fixture's fresh() for the rest of the test. The shape is left out of
    // the first export, so that the update has one unexported visible child to make.
    const MObject fresh = quadUnder("freshShape", transform);
    ASSERT_FALSE(seen.isNull() || hidden.isNull() || fresh.isNull());
    ASSERT_TRUE(plug("hiddenShape.visibility").setValue(false));
    ASSERT_EQ(exporter->exportMesh(MObjectHandle(seen)), MS::kSuccess);
    // Kept to show that the child exported earlier is still the same node after its transform has
    // been updated.
    const Node seenNode = sdk("seenShape");
    ASSERT_FALSE(seenNode.isNull());
    ASSERT_TRUE(sdk("freshShape").isNull());
    // Moved after the first export, which wrote the transform at 0. An x translation of 5 in the
    // matrix can then come from the update alone.
    ASSERT_TRUE(plug("rig.translateX").setValue(5.0));

    EXPECT_EQ(exporter->updateObject(MObjectHandle(transform)), MS::kSuccess);
    // The instance follows the transform, the unseen child is made, the hidden one is not.
    EXPECT_EQ(sdk("rig")["steps"][u64(0)]["xform"].asMat4()(3, 0), 5.0);
    EXPECT_TRUE(sdk("seenShape") == seenNode);
    const Node freshNode = sdk("freshShape");
    ASSERT_FALSE(freshNode.isNull());
    EXPECT_TRUE(freshNode.isTypeOf(ox::String("mesh")));
    EXPECT_TRUE(sdk("hiddenShape").isNull());
    EXPECT_TRUE(exported("hiddenShape").isNull());
}

TEST_F(IprUpdates, APolyCubeFeedingARenderPerfectMeshRefreshesTheBoxSizes)
{
    struct Case {
        const char* what;
        bool perfectWhenChanged;
        double sizeX; // the box's size afterwards
    };
    // In the second case the switch goes off before the size changes. The update then leaves the
    // box as it is, with the 1.0 of the first export, although the host cube is 3 wide.
    const Case cases[] = {
        {"render perfect on", true, 3.0},
        {"both switches off", false, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        const MObject shape = cubeUnder("perfect");
        // Switched on before the first export, because that is what makes the shape a "box" with
        // sizes and not a mesh with points.
        ASSERT_TRUE(plug("perfectCreator.tovraRenderPerfect").setValue(true));
        ASSERT_EQ(exporter->exportMesh(MObjectHandle(shape)), MS::kSuccess);
        const Node box = exported("perfectShape");
        ASSERT_FALSE(box.isNull());
        ASSERT_TRUE(box.isTypeOf(ox::String("box")));
        ASSERT_EQ(box["sizeX"].asReal(), 1.0);

        ASSERT_TRUE(plug("perfectCreator.tovraRenderPerfect").setValue(c.perfectWhenChanged));
        ASSERT_TRUE(plug("perfectCreator.width").setValue(3.0));
        ASSERT_TRUE(plug("perfectCreator.depth").setValue(2.0));
        // The changed node is the creator, which has no SDK node to rewrite. The exporter has to
        // find the mesh it feeds and refresh that mesh's box.
        EXPECT_EQ(exporter->updateObject(hostNode("perfectCreator")), MS::kSuccess);
        EXPECT_TRUE(exported("perfectShape") == box);
        EXPECT_NEAR(box["sizeX"].asReal(), c.sizeX, 1e-6);
        // The cube's depth arrives in the box's sizeY, not in a third size, so a depth of 2 is
        // expected here.
        EXPECT_NEAR(box["sizeY"].asReal(), c.perfectWhenChanged ? 2.0 : 1.0, 1e-6);
    }
}

TEST_F(IprUpdates, TheMeshesDownstreamOfACreatorAreFoundAndAnInvalidHandleFindsNone)
{
    const MObject shape = cubeUnder("fed");
    // A second cube with its own creator, which a search gathering meshes from the whole scene
    // would wrongly return.
    const MObject other = cubeUnder("apart");
    ox::ds::Vector<MObjectHandle> meshes;
    EXPECT_EQ(downstreamMeshes(hostNode("fedCreator"), meshes), 1);
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_TRUE(meshes[0] == MObjectHandle(shape));
    EXPECT_FALSE(meshes[0] == MObjectHandle(other));
    // The vector still holds the mesh of the first search. The function must empty it even when
    // the handle is invalid, or a caller that reuses the vector would update the wrong mesh.
    EXPECT_EQ(downstreamMeshes(MObjectHandle(), meshes), 0);
    EXPECT_EQ(meshes.size(), 0u);
}

TEST_F(IprUpdates, UpdatesRewriteNodesEvenWhenCalledInsideAWholeSceneExport)
{
    ASSERT_FALSE(pluginNode("tovraColor", "tex").isNull());
    ASSERT_TRUE(plug("tex.variation").setValue(0.2));
    ASSERT_EQ(exporter->exportPluginNode(hostNode("tex")), MS::kSuccess);
    ASSERT_TRUE(plug("tex.variation").setValue(0.9));
    // Set by hand to put the exporter into the state of a whole-scene export, in which nodes that
    // already have an SDK node are passed over. Unless updateObject lifts it for its own run, the
    // value would stay at 0.2.
    exporter->skipExported = true;
    EXPECT_EQ(exporter->updateObject(hostNode("tex")), MS::kSuccess);
    EXPECT_NEAR(exported("tex")["variation"].asReal(), 0.9, 1e-12);
    EXPECT_TRUE(exporter->skipExported) << "the flag is put back";
}

} // namespace
} // namespace ox::tovra_maya
