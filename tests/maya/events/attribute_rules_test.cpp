// What the event callbacks record while an interactive render runs, edit by
// edit through the host's own MEL: values of transforms, meshes, lights and
// IES lights mark their node dirty; values of the plug-in's other nodes, of
// cameras and of shading nodes are queued as attribute sets; a uv-set choice is ignored; a poly creator's new values
// reach its mesh through the mesh's new output; a connection made or broken
// is queued once, one into a shading engine lists the engine; a new current
// frame marks everything but the surfaces dirty; new nodes are listed as new
// and deleted ones lose their callbacks; the host's exit shuts the renderer down. Nothing is applied: the test never
// pumps the host, so the interactive step never runs.

#include <gtest/gtest.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MSceneMessage.h>
#include <maya/MString.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/testkit.h>

#include "../exporter/exporter_support.h"
#include "../renderer/render_scene_support.h"
#include "src/events.h"
#include "src/ipr_changes.h"
#include "src/renderer.h"
#include "support/host_support.h"

namespace ox::tovra_maya {
namespace {

std::string nameOf(const MObjectHandle& node)
{
    return node.isValid() ? std::string(MFnDependencyNode(node.object()).name().asChar()) : std::string("<gone>");
}

std::vector<std::string> names(const ox::ds::Vector<MObjectHandle>& nodes)
{
    std::vector<std::string> out;
    for (const MObjectHandle& n : nodes)
        out.push_back(nameOf(n));
    return out;
}

using Change = std::pair<int, std::string>;

std::vector<Change> changes(const IprDirtySets& lists)
{
    std::vector<Change> out;
    for (const AttributeChange& c : lists.attributeChanges)
        out.emplace_back(c.kind, std::string(c.plugName.buf()));
    return out;
}

using exporter_test::pluginNode;

std::size_t attributeCallbacks()
{
    std::size_t n = 0;
    for (const tovra_host::LedgerEntry& e : tovra_host::ledger())
        n += e.name == "MNodeMessage::addAttributeChangedCallback";
    return n;
}

class IprRecording : public ::testing::Test {
protected:
    // One interactive engine for the suite, started on a small scene of its
    // own and paused (it still counts as running): the callbacks only ask
    // whether it runs, and nothing renders while the exporter is called.
    static void SetUpTestSuite()
    {
        folder = new render_test::ScratchFolder;
        tovra_host::resetHost();
        resetRenderer();
        tovra_sdk::Engine e = engine();
        e.enableInteractiveMode();
        ASSERT_TRUE(render_test::readQuadScene(liveScene(), folder->path.string()));
        ASSERT_TRUE(e.start());
        e.pause(true, true);
        ASSERT_TRUE(e.running());
    }
    static void TearDownTestSuite()
    {
        resetRenderer();
        tovra_host::resetHost();
        delete folder;
        folder = nullptr;
    }

    void SetUp() override
    {
        if (!test_support::hostHasAttributes())
            GTEST_SKIP() << "the stand-in has no attributes";
        tovra_host::resetHost();
        // The scene the callbacks find when they are installed...
        for (const char* statement : {"polySphere", "createNode checker -n squares",
                 "sets -renderable true -noSurfaceShader true -empty -name redSG"})
            ASSERT_TRUE(tovra_host::runMel(statement)) << statement << tovra_host::logText();
        ASSERT_FALSE(pluginNode("tovraColor", "tint").isNull());
        installEventCallbacks();
        // ...and lights made afterwards, which the node-added callback finds.
        for (const char* statement : {"createNode transform -n sun", "createNode directionalLight -n sunShape -p sun"})
            ASSERT_TRUE(tovra_host::runMel(statement)) << statement << tovra_host::logText();
        ASSERT_FALSE(pluginNode("tovraIesLight", "profile").isNull());
        clearIprDirtySets();
        ASSERT_TRUE(iprActive());
    }
    void TearDown() override
    {
        removeEventCallbacks();
        clearIprDirtySets();
        tovra_host::resetHost();
    }

    static void run(const std::string& statement)
    {
        EXPECT_TRUE(tovra_host::runMel(statement)) << statement << "\n" << tovra_host::logText();
    }

    static render_test::ScratchFolder* folder;
};

render_test::ScratchFolder* IprRecording::folder = nullptr;

struct RuleCase {
    const char* name;
    std::vector<std::string> edit;
    std::vector<std::string> dirty;
    std::vector<Change> queued;
    // An edit made through the API instead (the host's setAttr of a mesh's
    // stored data sends no message here).
    std::function<void()> apply = nullptr;
};

TEST_F(IprRecording, EachEditIsRecordedByTheFirstRuleThatMatchesIt)
{
    const std::vector<RuleCase> cases = {
        {"a uv-set choice", {}, {}, {},
            [] { EXPECT_TRUE(tovra_host::findPlug("pSphereShape1.currentUVSet").setValue(MString("map1"))); }},
        {"a mesh's own value", {"setAttr pSphereShape1.castsShadows 0"}, {"pSphereShape1"}, {}},
        {"a poly creator's value", {"setAttr polySphere1.radius 2"}, {"pSphereShape1"}, {}},
        {"a uv set renamed", {"setAttr pSphereShape1.uvSet[0].uvSetName -type \"string\" \"other\""},
            {"pSphereShape1"}, {}},
        {"a transform's value, twice", {"setAttr pSphere1.translateX 1", "setAttr pSphere1.translateY 2"},
            {"pSphere1"}, {}},
        {"a light's value", {"setAttr sunShape.intensity 2"}, {"sunShape"}, {}},
        {"a plug-in node's value, twice", {"setAttr tint.variation 0.5", "setAttr tint.variation 0.75"}, {},
            {{0, "tint.variation"}, {0, "tint.variation"}}},
        {"an IES light's value", {"setAttr profile.multiplier 2"}, {"profile"}, {}},
        {"a camera's value", {"setAttr perspShape.focalLength 50"}, {}, {{0, "perspShape.focalLength"}}},
        {"a shading node's value, twice", {"setAttr lambert1.diffuse 0.5", "setAttr lambert1.diffuse 0.25"}, {},
            {{0, "lambert1.diffuse"}, {0, "lambert1.diffuse"}}},
        {"a texture connected, then disconnected",
            {"connectAttr squares.outColor lambert1.color", "disconnectAttr squares.outColor lambert1.color"}, {},
            {{1, "lambert1.color"}, {2, "lambert1.color"}}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearIprDirtySets();
        for (const std::string& statement : c.edit)
            run(statement);
        if (c.apply)
            c.apply();
        const IprDirtySets lists = iprDirtySets();
        EXPECT_EQ(names(lists.dirtyNodes), c.dirty);
        EXPECT_EQ(changes(lists), c.queued);
        EXPECT_TRUE(lists.addedNodes.empty());
        EXPECT_TRUE(lists.dirtySets.empty());
    }
}

TEST_F(IprRecording, AMemberJoiningAShadingEngineListsTheEngineOnce)
{
    // The sphere leaves the initial shading group for it.
    run("sets -e -forceElement redSG pSphere1");
    IprDirtySets lists = iprDirtySets();
    std::vector<std::string> sets = names(lists.dirtySets);
    EXPECT_EQ(std::count(sets.begin(), sets.end(), "redSG"), 1);
    for (const AttributeChange& c : lists.attributeChanges)
        EXPECT_FALSE(c.kind == AttributeChange::kConnectionMade && nameOf(c.otherNode) == "redSG")
            << "queued " << c.plugName.buf();
    // The same engine again, through another member: still listed once.
    run("polyCube -n box");
    run("sets -e -forceElement redSG box");
    lists = iprDirtySets();
    sets = names(lists.dirtySets);
    EXPECT_EQ(std::count(sets.begin(), sets.end(), "redSG"), 1);
}

TEST_F(IprRecording, ANewFrameMarksEveryNodeButTheSurfacesDirtyOnce)
{
    run("setAttr pSphere1.translateX 1");
    run("currentTime 5");
    const std::vector<std::string> dirty = names(iprDirtySets().dirtyNodes);
    const std::set<std::string> unique(dirty.begin(), dirty.end());
    EXPECT_EQ(unique.size(), dirty.size()) << "no repeats";
    for (const char* node : {"pSphere1", "polySphere1", "sun", "sunShape", "persp", "perspShape", "lambert1", "squares"})
        EXPECT_EQ(unique.count(node), 1u) << node;
    EXPECT_EQ(unique.count("pSphereShape1"), 0u) << "meshes keep their export";
}

TEST_F(IprRecording, ANewNodeIsListedAsNewAndADeletedOneLosesItsCallbacks)
{
    run("polyCube -n box");
    const std::vector<std::string> added = names(iprDirtySets().addedNodes);
    for (const char* node : {"box", "boxShape", "polyCube1"})
        EXPECT_EQ(std::count(added.begin(), added.end(), node), 1) << node;

    const std::size_t before = attributeCallbacks();
    run("delete squares");
    EXPECT_EQ(attributeCallbacks(), before - 1);
    // Nothing recorded of it names a node that is gone.
    const IprDirtySets lists = iprDirtySets();
    for (const MObjectHandle& n : lists.dirtyNodes)
        EXPECT_TRUE(n.isValid());
}

// The host's exit reaches the event callbacks too, which shut the renderer
// down whether or not the renderer's own exit callback is installed.
TEST_F(IprRecording, TheHostExitShutsTheRendererDown)
{
    removeRendererCallbacks();
    ASSERT_TRUE(engine().running());
    ASSERT_FALSE(liveScene().nodes(String("mesh"), false).empty());
    tovra_host::fireSceneMessage(MSceneMessage::kMayaExiting);
    EXPECT_FALSE(engine().running());
    EXPECT_TRUE(liveScene().nodes(String("mesh"), false).empty());

    // The suite's engine, as the other cases find it.
    ASSERT_TRUE(render_test::readQuadScene(liveScene(), folder->path.string()));
    tovra_sdk::Engine e = engine();
    e.enableInteractiveMode();
    ASSERT_TRUE(e.start());
    e.pause(true, true);
}

} // namespace
} // namespace ox::tovra_maya
