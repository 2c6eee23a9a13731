// The connection walkers and node lookups on small graphs of the stand-in
// host: sources and destinations, the first one, null handles, the type
// filters, meshes downstream, the creator of a mesh, the IES link, the settings
// node and its beauty pass, the engine type names, and the two operations that
// move old values and connections onto new attributes.

#include <maya/MFnDependencyNode.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericData.h>
#include <maya/MNodeClass.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/testkit.h>

#include "renderer/final_render_support.h"
#include "src/extensions.h"
#include "src/connection_walkers.h"
#include "src/upgrade_moves.h"

namespace ox::tovra_maya {
namespace {

using final_render_test::pluginNode;

// A value-returning function cannot use the ASSERT macros, which need a void return, so a failed
// creation is recorded with EXPECT and the caller goes on with the object it got. Shapes are made
// by passing their transform as parent.
MObject node(const char* type, const char* name, const MObject& parent = MObject::kNullObj)
{
    MStatus status;
    const MObject object = tovra_host::createNode(type, name, parent, &status);
    EXPECT_TRUE(status && !object.isNull()) << "cannot create " << type;
    return object;
}

// Takes the host's "node.attribute" form, long or short, as in "c.translateX" or "a.tx". A missing
// plug fails the running test through EXPECT but is still returned. Where a null plug is the input
// under test, the tests pass MPlug() instead.
MPlug plug(const std::string& name)
{
    MStatus status;
    const MPlug p = tovra_host::findPlug(name, &status);
    EXPECT_TRUE(status && !p.isNull()) << "no plug " << name;
    return p;
}

// An invalid handle becomes the empty string, so the case tables can write "" for "no node" and
// compare found and missing results in the same line.
std::string nameOf(const MObjectHandle& handle)
{
    return handle.isValid() ? std::string(MFnDependencyNode(handle.object()).name().asUTF8()) : std::string();
}

// Copies the plug names into a standard vector, which gtest can compare with a literal list and
// print on failure. Order and duplicates are kept, since the chain tests check both.
std::vector<std::string> namesOf(const ox::ds::Vector<MPlug>& plugs)
{
    std::vector<std::string> names;
    for (const MPlug& p : plugs)
        names.emplace_back(p.name().asUTF8());
    return names;
}

std::vector<std::string> namesOf(const ox::StringVector& texts)
{
    std::vector<std::string> names;
    for (const ox::String& t : texts)
        names.emplace_back(t.buf());
    return names;
}

class Walkers : public ::testing::Test {
protected:
    // Tests start from a reset host and a new scene, which lets them reuse names such as "a",
    // "shader" or "tovraSettings" without meeting nodes of an earlier test.
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
        // defaultRenderGlobals serves as the probe for a working scene. GTEST_SKIP in SetUp keeps
        // the test body from running, so a host that makes no scene reports skips rather than
        // failures.
        if (tovra_host::findNode("defaultRenderGlobals").isNull())
            GTEST_SKIP() << "this host makes no scene";
    }

    // Three transforms whose translateX run a -> b -> c.
    static void chainOfThree()
    {
        node("transform", "a");
        node("transform", "b");
        node("transform", "c");
        // A fatal ASSERT returns from this helper alone, not from the test that called it; the
        // failure is recorded and the test body still runs. The same holds for twoLights.
        ASSERT_TRUE(tovra_host::connect("a.translateX", "b.translateX"));
        ASSERT_TRUE(tovra_host::connect("b.translateX", "c.translateX"));
    }

    // A spot light and a point light, both with the message input the IES
    // link uses (the point light's added here: the plug-in gives it to spots only).
    static void twoLights()
    {
        // Runs before the hasAttribute check below, so that check sees what the plug-in itself has
        // put on the light types and adds nothing a second time.
        ASSERT_EQ(extendMayaNodes(), MS::kSuccess);
        if (!MNodeClass(MString("pointLight")).typeName().length())
            FAIL() << "no point lights";
        const MObject point = node("pointLight", "pointShape", node("transform", "point"));
        // The extension attribute is added to the node class, not to this one node, and still
        // reaches the pointShape already made: later code connects to pointShape.tovraIesLight.
        if (!MFnDependencyNode(point).hasAttribute("tovraIesLight")) {
            MFnMessageAttribute message;
            MNodeClass(MString("pointLight")).addExtensionAttribute(message.create("tovraIesLight", "tvies"));
        }
        node("spotLight", "spotShape", node("transform", "spot"));
    }
};

// ---- sources ----

TEST_F(Walkers, TheSourceNodeOfAnAttributeIsItsFirstSourceOrNull)
{
    chainOfThree();
    const MFnDependencyNode b(tovra_host::findNode("b"));
    const MFnDependencyNode a(tovra_host::findNode("a"));
    struct Case {
        const MFnDependencyNode* node;
        const char* attribute;
        const char* expected;
    } cases[] = {
        {&b, "translateX", "a"}, // fed
        {&b, "tx", "a"},         // the short name finds the same plug
        {&b, "translateY", ""},  // nothing feeds it
        {&a, "translateX", ""},  // it only feeds
        {&b, "noSuchAttribute", ""},
    };
    for (const Case& c : cases) {
        // Rows go through both forms of the walker, by node and attribute name and then by plug,
        // and the two must agree. When findPlug fails, as for noSuchAttribute, a null MPlug stands
        // in, so that row also covers the null plug.
        EXPECT_EQ(nameOf(connectedSourceNode(*c.node, c.attribute)), c.expected) << c.attribute;
        MStatus status;
        const MPlug p = c.node->findPlug(c.attribute, true, &status);
        EXPECT_EQ(nameOf(connectedSource(status ? p : MPlug())), c.expected) << c.attribute;
    }
    EXPECT_FALSE(connectedSource(MPlug()).isValid());
    // A function set with no node attached has no attribute to look up, even under a name that is
    // valid for transforms. The result must be an invalid handle, not an error.
    EXPECT_FALSE(connectedSourceNode(MFnDependencyNode(), "translateX").isValid());
}

TEST_F(Walkers, ATypedSourceMustBeAPluginNodeOfTheTypeOrDerivedFromIt)
{
    twoLights();
    // Both plug-in nodes exist before the table runs, because its rows tell a node of the right
    // type from one that belongs to the plug-in but has another type.
    ASSERT_FALSE(pluginNode("tovraIesLight", "profile").isNull());
    ASSERT_FALSE(pluginNode("tovraSettings", "settings").isNull());
    node("lambert", "shader");
    const MObjectHandle spot(tovra_host::findNode("spotShape"));
    struct Case {
        const char* source; // the node whose message feeds the spot's tovraIesLight
        const char* type;
        const char* expected;
    } cases[] = {
        {"profile", "tovraIesLight", "profile"},
        {"profile", "iesLight", "profile"},    // without the prefix
        {"profile", "tovraLight", "profile"},  // a base type of the record
        {"profile", "light", "profile"},
        {"profile", "tovraMaterial", ""},      // not among its bases
        {"settings", "tovraIesLight", ""},     // a plug-in node of another type
        {"shader", "lambert", ""},             // a host node never answers
    };
    for (const Case& c : cases) {
        // One source is linked at a time and unlinked at the end of the round, since an input plug
        // holds a single incoming connection and the next row needs it free. For "profile" as
        // "tovraMaterial" the link exists, so the empty answer comes from the type filter.
        ASSERT_TRUE(tovra_host::connect(std::string(c.source) + ".message", "spotShape.tovraIesLight"));
        EXPECT_EQ(nameOf(connectedSourceOfType(spot, "tovraIesLight", c.type)), c.expected)
            << c.source << " as " << c.type;
        EXPECT_EQ(nameOf(connectedSourceOfType(plug("spotShape.tovraIesLight"), c.type)), c.expected)
            << c.source << " as " << c.type;
        ASSERT_TRUE(tovra_host::disconnect(std::string(c.source) + ".message", "spotShape.tovraIesLight"));
    }
    EXPECT_FALSE(connectedSourceOfType(MObjectHandle(), "tovraIesLight", "tovraIesLight").isValid());
    EXPECT_FALSE(connectedSourceOfType(MPlug(), "tovraIesLight").isValid());
    // The handle is valid here and the attribute is what is missing; the two lines above cover the
    // missing node and the null plug.
    EXPECT_FALSE(connectedSourceOfType(spot, "noSuchAttribute", "tovraIesLight").isValid());
}

TEST_F(Walkers, OnlyASpotLightHasAnIesProfile)
{
    twoLights();
    ASSERT_FALSE(pluginNode("tovraIesLight", "profile").isNull());
    const MObjectHandle spot(tovra_host::findNode("spotShape"));
    const MObjectHandle point(tovra_host::findNode("pointShape"));
    // Asked before any link is made, while the spot already has the attribute: having the input is
    // not enough, something must feed it.
    EXPECT_FALSE(findIesLight(spot).isValid()) << "nothing linked yet";
    ASSERT_TRUE(tovra_host::connect("profile.message", "spotShape.tovraIesLight"));
    ASSERT_TRUE(tovra_host::connect("profile.message", "pointShape.tovraIesLight"));
    EXPECT_EQ(nameOf(findIesLight(spot)), "profile");
    EXPECT_FALSE(findIesLight(point).isValid()) << "a point light, though linked";
    EXPECT_FALSE(findIesLight(MObjectHandle()).isValid());
    // A default handle and one built from a null object are separate ways to hold nothing, and
    // both must end in an invalid result.
    EXPECT_FALSE(findIesLight(MObjectHandle(MObject::kNullObj)).isValid());
}

// ---- the upstream chain and destinations ----

TEST_F(Walkers, TheUpstreamChainIsAppendedDepthFirstAndGrowsByDoubling)
{
    chainOfThree();
    ox::ds::Vector<MPlug> chain;
    EXPECT_EQ(chain.capacity(), 0u);
    // The start plug is not part of the result. From c.translateX the walk appends its source
    // b.translateX, then that plug's source a.translateX, and ends there because nothing feeds a.
    appendSourcePlugs(plug("c.translateX"), chain);
    EXPECT_EQ(namesOf(chain), (std::vector<std::string>{"b.translateX", "a.translateX"}));
    EXPECT_EQ(chain.capacity(), 2u) << "the first append makes room for two";

    // Appended to what the vector held: the capacity doubles when full.
    appendSourcePlugs(plug("b.translateX"), chain);
    // The second walk adds a.translateX again: what an earlier call left in the vector is neither
    // removed nor used to filter duplicates. Three plugs no longer fit in the capacity of two,
    // which therefore becomes four.
    EXPECT_EQ(namesOf(chain), (std::vector<std::string>{"b.translateX", "a.translateX", "a.translateX"}));
    EXPECT_EQ(chain.capacity(), 4u);

    // A plug that feeds others but has no source, and a null plug, both append nothing.
    ox::ds::Vector<MPlug> none;
    appendSourcePlugs(plug("a.translateX"), none);
    appendSourcePlugs(MPlug(), none);
    EXPECT_TRUE(none.empty());
}

TEST_F(Walkers, ACycleOfConnectionsEndsTheUpstreamChain)
{
    node("transform", "a");
    node("transform", "b");
    ASSERT_TRUE(tovra_host::connect("a.translateX", "b.translateX"));
    ASSERT_TRUE(tovra_host::connect("b.translateX", "a.translateX"));
    ox::ds::Vector<MPlug> chain;
    // From a.translateX the walk goes to b.translateX and back to a.translateX, which is listed
    // once although the walk began there. The next source would be b.translateX again; without a
    // stop at that point the walk would never end.
    appendSourcePlugs(plug("a.translateX"), chain);
    EXPECT_EQ(namesOf(chain), (std::vector<std::string>{"b.translateX", "a.translateX"}));
}

TEST_F(Walkers, DestinationsAreThoseOfTheFirstAttributeTheNodeHas)
{
    node("transform", "from");
    node("transform", "toX");
    node("transform", "toY");
    node("transform", "toY2");
    // toX hangs on translateX while toY and toY2 share translateY, so the result shows which
    // attribute was chosen, and one plug with two destinations shows that they come in the order
    // they were connected.
    ASSERT_TRUE(tovra_host::connect("from.translateX", "toX.translateX"));
    ASSERT_TRUE(tovra_host::connect("from.translateY", "toY.translateY"));
    ASSERT_TRUE(tovra_host::connect("from.translateY", "toY2.translateY"));
    const MFnDependencyNode from(tovra_host::findNode("from"));
    struct Case {
        std::vector<const char*> names;
        std::vector<std::string> expected;
    } cases[] = {
        {{"noSuchAttribute", "translateY"}, {"toY.translateY", "toY2.translateY"}},
        {{"translateX", "translateY"}, {"toX.translateX"}},   // names after the first present are not looked at
        {{"translateZ", "translateX"}, {}},                   // present, but feeds nothing
        {{"noSuchAttribute", "neitherThis"}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        ox::ds::Vector<MString> names;
        for (const char* n : c.names)
            names.push_back(MString(n));
        // The names are tried in order and the first one the node has decides, even when it feeds
        // nothing: {"translateZ", "translateX"} gives an empty array although translateX has a
        // destination.
        const MPlugArray found = existingPlugs(from, names);
        std::vector<std::string> got;
        for (unsigned int i = 0; i < found.length(); ++i)
            got.emplace_back(found[i].name().asUTF8());
        // The row without names needs the guard, since names[0] on an empty vector is undefined.
        EXPECT_EQ(got, c.expected) << (c.names.empty() ? "" : c.names[0]);
    }
    const ox::ds::Vector<MString> names{MString("translateX")};
    EXPECT_EQ(existingPlugs(MFnDependencyNode(), names).length(), 0u);
}

// ---- meshes and their creators ----

TEST_F(Walkers, MeshesDownstreamAreFoundThroughCreatorsButNotThroughShading)
{
    node("transform", "driver");
    node("polyPlane", "creator");
    const MObject first = node("mesh", "firstShape", node("transform", "first"));
    const MObject second = node("mesh", "secondShape", node("transform", "second"));
    node("mesh", "apartShape", node("transform", "apart"));
    // Builds driver -> creator -> two meshes. The driver never touches a mesh directly, so finding
    // both depends on the walk passing through the creator.
    ASSERT_TRUE(tovra_host::connect("driver.translateX", "creator.width"));
    ASSERT_TRUE(tovra_host::connect("creator.output", "firstShape.inMesh"));
    ASSERT_TRUE(tovra_host::connect("creator.output", "secondShape.inMesh"));
    // A shader reaches its shading group, which the mesh feeds: the mesh lies upstream.
    node("lambert", "shader");
    const MObject group = node("shadingEngine", "shaderSG");
    ASSERT_TRUE(tovra_host::connect("shader.outColor", "shaderSG.surfaceShader"));
    ASSERT_TRUE(tovra_host::assignToSet(group, tovra_host::findNode("apartShape")));

    ox::ds::Vector<MObjectHandle> meshes;
    // A handle that is no mesh is put in first. It must be gone after the call, which shows that
    // the output vector is replaced rather than appended to.
    meshes.push_back(MObjectHandle(group));
    EXPECT_EQ(downstreamMeshes(MObjectHandle(tovra_host::findNode("driver")), meshes), 2);
    ASSERT_EQ(meshes.size(), 2u) << "what the vector held is gone";
    EXPECT_TRUE(meshes[0] == MObjectHandle(first));
    EXPECT_TRUE(meshes[1] == MObjectHandle(second));

    // The vector still holds the two meshes of the earlier call, so a count of 0 has to come with
    // an emptied vector.
    EXPECT_EQ(downstreamMeshes(MObjectHandle(tovra_host::findNode("shader")), meshes), 0);
    EXPECT_TRUE(meshes.empty());

    // Fills the vector again, so that the call with a null handle has contents and storage to
    // drop.
    EXPECT_EQ(downstreamMeshes(MObjectHandle(tovra_host::findNode("creator")), meshes), 2);
    EXPECT_EQ(downstreamMeshes(MObjectHandle(), meshes), 0);
    EXPECT_TRUE(meshes.empty());
    EXPECT_EQ(meshes.capacity(), 0u) << "its storage is released";
}

TEST_F(Walkers, TheCreatorOfAMeshIsLookedUpByThePrimitiveTable)
{
    struct Case {
        const char* creatorType;
        const char* primitiveType;
    } cases[] = {
        {"polyPlane", "plane"},
        {"polySphere", "sphere"},
        {"polyDisc", "disk"}, // no function-set type of its own: the unfiltered walk finds it
        {"polyCylinder", "cylinder"},
        {"polyCube", "box"},
    };
    for (const Case& c : cases) {
        // From "polyPlane" come the creator "polyPlaneCreator", the shape "polyPlaneShape" and the
        // transform "polyPlane". Earlier rounds leave their nodes in the scene, so a correct
        // answer has to follow this mesh's own connections instead of picking any creator that
        // exists.
        const std::string creator = std::string(c.creatorType) + "Creator";
        const std::string shape = std::string(c.creatorType) + "Shape";
        node(c.creatorType, creator.c_str());
        const MObject mesh = node("mesh", shape.c_str(), node("transform", c.creatorType));
        ASSERT_TRUE(tovra_host::connect(creator + ".output", shape + ".inMesh"));
        PolyPrimitiveInfo found;
        ASSERT_TRUE(findPolyPrimitive(MObjectHandle(mesh), found)) << c.creatorType;
        EXPECT_STREQ(found.primitiveType.buf(), c.primitiveType);
        EXPECT_STREQ(found.mayaType.buf(), c.creatorType);
        EXPECT_EQ(nameOf(found.creator), creator);
    }
}

TEST_F(Walkers, TheTableOrderDecidesBetweenCreatorsAndAMeshWithoutOneFindsNone)
{
    // A plane's width drives a cube: both stand upstream of the mesh.
    node("polyPlane", "plane");
    node("polyCube", "cube");
    const MObject mesh = node("mesh", "cubeShape", node("transform", "cubeObject"));
    ASSERT_TRUE(tovra_host::connect("plane.width", "cube.width"));
    ASSERT_TRUE(tovra_host::connect("cube.output", "cubeShape.inMesh"));
    PolyPrimitiveInfo found;
    // The cube feeds the mesh directly and the plane stands one step further up. Choosing by
    // distance would give "box"; "plane" is expected because the table's order comes before
    // nearness.
    ASSERT_TRUE(findPolyPrimitive(MObjectHandle(mesh), found));
    EXPECT_STREQ(found.primitiveType.buf(), "plane");
    EXPECT_EQ(nameOf(found.creator), "plane");

    const MObject bare = node("mesh", "bareShape", node("transform", "bare"));
    // The struct still carries the plane's data and gets a marker text as well. A failed lookup
    // must reset its fields, so a caller never reads the creator of an earlier mesh.
    found.primitiveType = "stale";
    EXPECT_FALSE(findPolyPrimitive(MObjectHandle(bare), found));
    EXPECT_TRUE(found.primitiveType.isEmpty());
    EXPECT_TRUE(found.mayaType.isEmpty());
    EXPECT_FALSE(found.creator.isValid());
    EXPECT_EQ(found.mfnType, 0);
    EXPECT_FALSE(findPolyPrimitive(MObjectHandle(), found));
}

// ---- lookups by name ----

TEST_F(Walkers, NodesAreFoundByName)
{
    const MObject shader = node("lambert", "shader");
    EXPECT_TRUE(nodeByName("shader") == MObjectHandle(shader));
    EXPECT_FALSE(nodeByName("noSuchNode").isValid());
    EXPECT_FALSE(nodeByName("").isValid());
}

TEST_F(Walkers, TheSettingsNodeNamedSoWinsElseTheLastOne)
{
    EXPECT_FALSE(settingsNode().isValid());
    EXPECT_FALSE(beautyPassNode().isValid());
    ASSERT_FALSE(pluginNode("tovraSettings", "firstSettings").isNull());
    ASSERT_FALSE(pluginNode("tovraSettings", "lastSettings").isNull());
    // Neither node bears the type's own name, so the one created last is taken.
    EXPECT_EQ(nameOf(settingsNode()), "lastSettings");

    // The two nodes above would still count, so the second half starts from a new scene.
    // tovraSettings is created first there: the "last one" rule would pick laterSettings, and only
    // the name can make it win.
    tovra_host::resetHost();
    tovra_host::newScene();
    ASSERT_FALSE(pluginNode("tovraSettings", "tovraSettings").isNull());
    ASSERT_FALSE(pluginNode("tovraSettings", "laterSettings").isNull());
    EXPECT_EQ(nameOf(settingsNode()), "tovraSettings");
}

TEST_F(Walkers, TheBeautyPassIsWhatFeedsTheSettings)
{
    ASSERT_FALSE(pluginNode("tovraSettings", "tovraSettings").isNull());
    ASSERT_FALSE(pluginNode("tovraBeautyPass", "beauty").isNull());
    // The beauty node exists by now, yet it is not found by its type; it counts once it is linked
    // to the settings node's beautyPass input.
    EXPECT_FALSE(beautyPassNode().isValid()) << "nothing connected";
    ASSERT_TRUE(tovra_host::connect("beauty.message", "tovraSettings.beautyPass"));
    EXPECT_EQ(nameOf(beautyPassNode()), "beauty");
}

// ---- type names ----

TEST_F(Walkers, ANodeNameWinsOverATypeNameWhenResolvingATypeName)
{
    node("lambert", "shader");
    EXPECT_STREQ(resolveTypeName("shader").buf(), "lambert");
    EXPECT_STREQ(resolveTypeName("transform").buf(), "transform");
    EXPECT_TRUE(resolveTypeName("noSuchThing").isEmpty());
    // Until now no node was called "transform" and the text was read as a type. With a lambert of
    // that name in the scene, the same text gives the type of that node.
    node("lambert", "transform");
    EXPECT_STREQ(resolveTypeName("transform").buf(), "lambert");
}

TEST(WalkerNames, EngineTypeNamesDropThePrefixAndLowerTheNextLetter)
{
    struct Case {
        const char* maya;
        bool ok;
        const char* engine;
    } cases[] = {
        {"tovraIesLight", true, "iesLight"},
        {"tovraPbr", true, "pbr"},
        {"tovraX", true, "x"},
        {"tovra", false, ""},
        {"pbr", false, ""},
        {"TovraPbr", false, ""}, // the prefix is case-sensitive
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // The old text must be cleared on failure too. "tovraIesLight" loses "tovra" and has just
        // its next letter lowered, giving "iesLight"; "tovra" alone leaves nothing after the
        // prefix and is refused.
        ox::String out("stale");
        EXPECT_EQ(toEngineTypeName(c.maya, out), c.ok) << c.maya;
        EXPECT_STREQ(out.buf(), c.engine) << c.maya;
    }
}

TEST(WalkerNames, EngineNamesOfATypeAndItsBases)
{
    // The expected list is built from the type's own record rather than written out, so it follows
    // the table when base types change. The record must have bases, or the comparisons below would
    // show little.
    const nodes::NodeTypeInfo& ies = nodes::nodeTypeInfoOrEmpty(nodes::nodeTypeTable(), "tovraIesLight");
    ASSERT_FALSE(ies.baseTypes.empty());
    std::vector<std::string> bases;
    for (const MString& base : ies.baseTypes) {
        ox::String name;
        // Bases without the prefix have no engine name and are left out, in the order of the
        // record.
        if (toEngineTypeName(base.asUTF8(), name))
            bases.emplace_back(name.buf());
    }
    std::vector<std::string> withSelf{"iesLight"};
    withSelf.insert(withSelf.end(), bases.begin(), bases.end());

    ox::StringVector out{"stale"};
    // A second holder of the old list. If copies share their storage, clearing in place would
    // empty this one as well; its size of 1 after the call rules that out.
    const ox::StringVector held = out;
    EXPECT_TRUE(engineTypeNames("tovraIesLight", out, true));
    EXPECT_EQ(namesOf(out), withSelf);
    EXPECT_EQ(held.size(), 1u) << "out is replaced, not cleared in place";
    EXPECT_TRUE(engineTypeNames("tovraIesLight", out, false));
    EXPECT_EQ(namesOf(out), bases);

    // The settings type has no bases with the prefix: itself only.
    EXPECT_TRUE(engineTypeNames("tovraSettings", out, true));
    EXPECT_EQ(namesOf(out), std::vector<std::string>{"settings"});
    // The return value follows the list: without the type itself nothing remains for the settings,
    // so the answer is false. "transform" fails even with itself included, as it lacks the prefix.
    EXPECT_FALSE(engineTypeNames("tovraSettings", out, false));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(engineTypeNames("transform", out, true));
    EXPECT_TRUE(out.empty());
}

TEST_F(Walkers, APlugNameIsItsLongPartialNameWithoutTheNode)
{
    node("transform", "a");
    // The plug is asked for by its short name and answered by its long one, without "a." in front.
    // For "placement.u" the answer is uCoord alone, without its parent uvCoord.
    EXPECT_STREQ(plugName(plug("a.tx")).buf(), "translateX");
    node("place2dTexture", "placement");
    EXPECT_STREQ(plugName(plug("placement.u")).buf(), "uCoord");
}

// ---- moving old values and connections ----

TEST_F(Walkers, TheDirectSourceOfAnOldPlugIsConnectedToTheNewAttribute)
{
    chainOfThree();
    node("transform", "target");
    MFnDependencyNode target(tovra_host::findNode("target"));
    // c.translateX is fed by b.translateX, and that plug now feeds target.translateY too. An
    // output may feed several inputs, so the old connection need not be broken.
    EXPECT_TRUE(reconnectSourceTo(plug("c.translateX"), target, "translateY"));
    EXPECT_EQ(nameOf(connectedSourceNode(target, "translateY")), "b") << "the direct source, not the chain's end";
    EXPECT_TRUE(plug("c.translateX").isConnected()) << "the old plug keeps its connection";

    EXPECT_FALSE(reconnectSourceTo(plug("a.translateX"), target, "translateZ")) << "nothing feeds it";
    EXPECT_FALSE(connectedSourceNode(target, "translateZ").isValid());
    EXPECT_FALSE(reconnectSourceTo(MPlug(), target, "translateZ"));
    EXPECT_FALSE(reconnectSourceTo(plug("c.translateX"), target, "noSuchAttribute"));
}

TEST_F(Walkers, AnOldFloatIsCopiedOnlyWhenItDiffersFromTheDefault)
{
    struct Case {
        double old;
        double defaultValue;
        bool written;
    } cases[] = {
        {100.0, 100.0, false},
        {0.000001, 0.0, false}, // below the tolerance
        {99.5, 100.0, true},
        {0.5, 0.0, true},
    };
    node("lambert", "old");
    node("lambert", "current");
    MFnDependencyNode current(tovra_host::findNode("current"));
    for (const Case& c : cases) {
        ASSERT_TRUE(plug("old.diffuse").setValue(static_cast<float>(c.old)));
        // A marker that differs from the old values in the table: if it is still there after the
        // call, nothing was written, and a value written by mistake would show.
        ASSERT_TRUE(plug("current.diffuse").setValue(-1.0f));
        EXPECT_EQ(copyPlugValueIfChanged(plug("old.diffuse"), current, "diffuse", c.defaultValue), c.written)
            << c.old;
        EXPECT_FLOAT_EQ(plug("current.diffuse").asFloat(), c.written ? static_cast<float>(c.old) : -1.0f) << c.old;
    }
    // After the last row old.diffuse holds 0.5, which differs from the default 0.0, so the refusal
    // comes from the missing attribute and not from an unchanged value.
    EXPECT_FALSE(copyPlugValueIfChanged(plug("old.diffuse"), current, "noSuchAttribute", 0.0));
}

TEST_F(Walkers, OldTriplesPairsAndTextsAreCopiedOnlyWhenChanged)
{
    node("lambert", "oldShader");
    node("lambert", "shader");
    MFnDependencyNode shader(tovra_host::findNode("shader"));
    ASSERT_TRUE(tovra_host::setAttribute("oldShader.colorR", 0.2));
    ASSERT_TRUE(tovra_host::setAttribute("oldShader.colorG", 0.3));
    ASSERT_TRUE(tovra_host::setAttribute("oldShader.colorB", 0.4));
    // The components are floats while the defaults are doubles: 0.2 read back as a float is off by
    // about 0.000000003. An exact comparison would call that changed; the tolerance keeps it
    // equal.
    EXPECT_FALSE(copyPlugValueIfChanged(plug("oldShader.color"), shader, "color", 0.2, 0.3, 0.4));
    // The same old colour against other defaults is written whole. What decides is the default
    // passed in, not the value the new attribute holds at the time.
    EXPECT_TRUE(copyPlugValueIfChanged(plug("oldShader.color"), shader, "color", 0.5, 0.5, 0.5));
    EXPECT_FLOAT_EQ(plug("shader.colorR").asFloat(), 0.2f);
    EXPECT_FLOAT_EQ(plug("shader.colorG").asFloat(), 0.3f);
    EXPECT_FLOAT_EQ(plug("shader.colorB").asFloat(), 0.4f);

    node("place2dTexture", "oldPlacement");
    node("place2dTexture", "placement");
    MFnDependencyNode placement(tovra_host::findNode("placement"));
    ASSERT_TRUE(tovra_host::setAttribute("oldPlacement.uCoord", 0.25));
    ASSERT_TRUE(tovra_host::setAttribute("oldPlacement.vCoord", 0.5));
    EXPECT_FALSE(copyPlugValueIfChanged(plug("oldPlacement.uvCoord"), placement, "uvCoord", 0.25, 0.5));
    // Still the initial 0, which shows that the refused copy left the target alone. With defaults
    // of 0.0 and 0.0 the next call copies both halves, 0.25 and 0.5.
    EXPECT_FLOAT_EQ(plug("placement.uCoord").asFloat(), 0.0f);
    EXPECT_TRUE(copyPlugValueIfChanged(plug("oldPlacement.uvCoord"), placement, "uvCoord", 0.0, 0.0));
    EXPECT_FLOAT_EQ(plug("placement.uCoord").asFloat(), 0.25f);
    EXPECT_FLOAT_EQ(plug("placement.vCoord").asFloat(), 0.5f);

    node("file", "oldFile");
    node("file", "texture");
    MFnDependencyNode texture(tovra_host::findNode("texture"));
    // A file name never set is empty and so equals the default; the same call succeeds once the
    // name is set.
    EXPECT_FALSE(copyPlugValueIfChanged(plug("oldFile.fileTextureName"), texture, "fileTextureName", MString("")));
    // The two escaped bytes are one non-ASCII letter in UTF-8. The copy must give back the same
    // bytes, so the text may not pass through a narrower encoding on the way.
    ASSERT_TRUE(tovra_host::setAttribute("oldFile.fileTextureName", "images/w\xc3\xa4nde.png"));
    EXPECT_TRUE(copyPlugValueIfChanged(plug("oldFile.fileTextureName"), texture, "fileTextureName", MString("")));
    EXPECT_STREQ(plug("texture.fileTextureName").asString().asUTF8(), "images/w\xc3\xa4nde.png");
    EXPECT_FALSE(copyPlugValueIfChanged(plug("oldFile.fileTextureName"), texture, "noSuchAttribute", MString("")));
    // An old value that cannot be read as the kind asked for writes nothing.
    EXPECT_FALSE(copyPlugValueIfChanged(plug("oldFile.fileTextureName"), shader, "color", 0.0, 0.0, 0.0));
    // The red value copied earlier is still there: a file name read as a colour fails before
    // anything is written, rather than storing zeros.
    EXPECT_FLOAT_EQ(plug("shader.colorR").asFloat(), 0.2f);
}

} // namespace
} // namespace ox::tovra_maya
