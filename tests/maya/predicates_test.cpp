// Host node predicates and their static tables.

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnPlugin.h>
#include <maya/MPlug.h>
#include <maya/MObjectHandle.h>
#include <tovra_host/host.h>

#include <gtest/gtest.h>

#include <string>

#include "src/predicates.h"
#include "support/host_support.h"

using namespace ox::tovra_maya;

namespace {

// A node of the host's scene, or null when this host cannot make nodes.
MObjectHandle makeNode(const char* type, const char* name)
{
    MStatus status;
    const MObject node = tovra_host::createNode(type, name, MObject::kNullObj, &status);
    // A host that cannot make nodes answers kNotImplemented, which is accepted here and leaves the
    // handle invalid. Any other failure is reported, but the function still returns, so callers
    // that need the node check isValid themselves.
    EXPECT_TRUE(status || status == MS::kNotImplemented) << type;
    return MObjectHandle(node);
}

} // namespace

TEST(Predicates, StaticTables)
{
    const auto& lights = supportedLightTypes();
    // A wrong size must end the test here, because the loop below indexes five entries without a
    // bounds check.
    ASSERT_EQ(lights.size(), 5u);
    EXPECT_EQ(lights.capacity(), 5u);
    // Rows are compared by index, so the order of the table is fixed along with its contents. A
    // type of 0 stands in the row that has no function-set type to match and must be known by its
    // name.
    const std::pair<const char*, int> lightRows[] = {
        {"pointLight", 309}, {"spotLight", 310}, {"areaLight", 305}, {"directionalLight", 308},
        {"aiPhotometricLight", 0}};
    for (ox::u64 i = 0; i < 5; ++i) {
        EXPECT_EQ(std::string(lights[i].typeName.buf()), lightRows[i].first);
        EXPECT_EQ(lights[i].mfnType, lightRows[i].second);
        EXPECT_FALSE(lights[i].node.isValid());
    }
    // A second call returns the same object, so the table is not rebuilt or copied per call and a
    // held reference stays usable.
    EXPECT_EQ(&supportedLightTypes(), &lights);

    const auto& primitives = polyPrimitiveTypes();
    ASSERT_EQ(primitives.size(), 5u);
    EXPECT_EQ(primitives.capacity(), 5u);
    struct Row {
        const char* primitive;
        const char* maya;
        int mfn;
    };
    const Row primitiveRows[] = {{"plane", "polyPlane", 440}, {"sphere", "polySphere", 441}, {"disk", "polyDisc", 0},
        {"cylinder", "polyCylinder", 439}, {"box", "polyCube", 438}};
    for (ox::u64 i = 0; i < 5; ++i) {
        EXPECT_EQ(std::string(primitives[i].primitiveType.buf()), primitiveRows[i].primitive);
        EXPECT_EQ(std::string(primitives[i].mayaType.buf()), primitiveRows[i].maya);
        EXPECT_EQ(primitives[i].mfnType, primitiveRows[i].mfn);
    }
}

TEST(Predicates, NullHandlesAreNothing)
{
    const MObjectHandle none;
    using Predicate = bool (*)(MObjectHandle);
    // These share one signature and can go through a single loop. The functions that take a list
    // or a path, or return a string, are checked one by one after it.
    const Predicate all[] = {isPointLight, isSpotLight, isDirectionalLight, isAreaLight, isAiAreaLight, isAiMeshLight,
        isAiPhotometricLight, isArnoldLight, isSupportedLight, isLightTypeName, isPolyPrimitiveType, isIesLight,
        isIntermediateObject, isNodeVisible, isDisplayLayerVisible, isPluginNode, isLambert, isStandardSurface,
        isAiStandard, isChecker, isFileTexture, isGrid, isPlace2dTexture, isTranslatableShadingNode};
    for (Predicate p : all)
        EXPECT_FALSE(p(none));
    // An empty list asks for nothing and holds for a real node, as the transform in HostNodes
    // shows, so this false comes from the null handle alone.
    EXPECT_FALSE(hasAttributes(none, {}));
    EXPECT_TRUE(nodeTypeName(none).isEmpty());
    EXPECT_FALSE(isGeometryPath(MDagPath()));
    EXPECT_FALSE(isPathVisible(MDagPath()));
}

TEST(Predicates, GetNodeTypeInfoResetsItsRecord)
{
    // A filled copy goes in first. With an empty record the checks below would pass even if the
    // call left its output untouched.
    nodes::NodeTypeInfo out = nodes::nodeTypeInfoOrEmpty(nodes::nodeTypeTable(), "tovraSun");
    ASSERT_FALSE(out.baseTypes.empty());
    EXPECT_FALSE(getNodeTypeInfo(MObjectHandle(), out));
    EXPECT_TRUE(out.baseTypes.empty());
    EXPECT_TRUE(out.acceptedTypes.empty());
    EXPECT_EQ(std::string(out.mayaTypeName.asUTF8()), "");
    // Comparing addresses shows that a failed lookup returns the one shared empty record and not a
    // fresh blank one. The host's own lambert is not in the plug-in's table.
    EXPECT_EQ(&nodeTypeInfoOrEmpty(nodes::nodeTypeTable(), "lambert"), &nodes::emptyNodeTypeInfo());
}

TEST(Predicates, HostNodes)
{
    if (!test_support::hostHasAttributes())
        GTEST_SKIP() << "this host makes no nodes";
    // The reset also drops plug-in registrations, so the nodes below are made from the host's own
    // types whichever tests ran before.
    tovra_host::resetHost();
    tovra_host::newScene();
    for (const char* light : {"pointLight", "spotLight", "areaLight", "directionalLight"}) {
        const MObjectHandle node = makeNode(light, "");
        EXPECT_TRUE(isSupportedLight(node)) << light;
        EXPECT_TRUE(isLightTypeName(node)) << light;
        // A host light is supported without being an Arnold light, so the two predicates must not
        // be merged.
        EXPECT_FALSE(isArnoldLight(node)) << light;
    }
    EXPECT_TRUE(isPointLight(makeNode("pointLight", "")));
    EXPECT_FALSE(isPointLight(makeNode("spotLight", "")));

    const MObjectHandle transform = makeNode("transform", "group1");
    ASSERT_TRUE(transform.isValid());
    EXPECT_FALSE(isSupportedLight(transform));
    EXPECT_FALSE(isPolyPrimitiveType(transform));
    EXPECT_FALSE(isPluginNode(transform));
    EXPECT_FALSE(isTranslatableShadingNode(transform));
    EXPECT_EQ(std::string(nodeTypeName(transform).buf()), "transform");
    EXPECT_TRUE(hasAttributes(transform, {}));
    EXPECT_FALSE(hasAttributes(transform, {MString("noSuchAttribute")}));
    EXPECT_FALSE(isIntermediateObject(transform));
    EXPECT_TRUE(isNodeVisible(transform));
    EXPECT_TRUE(isDisplayLayerVisible(transform)); // no "drawOverride": in no layer
    {
        // A node without "template" counts as not templated; hidden is hidden.
        MPlug visibility = MFnDependencyNode(transform.object()).findPlug(MString("visibility"), true);
        // Stops here on a null plug, since the steps below write through it.
        ASSERT_FALSE(visibility.isNull());
        ASSERT_TRUE(visibility.setValue(false));
        EXPECT_FALSE(isNodeVisible(transform));
        // Switching it back on shows that the visibility value alone decided the answer, and
        // leaves the transform visible again.
        ASSERT_TRUE(visibility.setValue(true));
        EXPECT_TRUE(isNodeVisible(transform));
    }

    // polyDisc has no function-set type of its own: found by its name.
    EXPECT_TRUE(isPolyPrimitiveType(makeNode("polyDisc", "")));
    EXPECT_TRUE(isPolyPrimitiveType(makeNode("polyCube", "")));

    const MObjectHandle light = makeNode("pointLight", "lamp");
    // Both names have to exist on the node; the transform above shows that one unknown name is
    // enough for false.
    EXPECT_TRUE(hasAttributes(light, {MString("color"), MString("intensity")}));

    const MObject shape = makeNode("mesh", "meshShape9").object();
    MDagPath path;
    // The path predicates take a MDagPath, not a handle, so the shape's path is looked up first.
    // Without it they would see an empty path, which is answered with false.
    ASSERT_TRUE(MDagPath::getAPathTo(shape, path));
    EXPECT_TRUE(isGeometryPath(path));
    EXPECT_TRUE(isPathVisible(path));

    nodes::NodeTypeInfo out = nodes::nodeTypeInfoOrEmpty(nodes::nodeTypeTable(), "tovraSun");
    // The record is cleared for a valid node of a foreign type too, not just for a null handle, so
    // a caller reusing one record never keeps the previous node's data.
    EXPECT_FALSE(getNodeTypeInfo(transform, out));
    EXPECT_TRUE(out.baseTypes.empty());
}

TEST(Predicates, PluginNodesAreKnownByTheirType)
{
    if (!test_support::hostHasAttributes())
        GTEST_SKIP() << "this host makes no nodes";
    tovra_host::resetHost();
    const nodes::NodeTypeInfo& sun = nodes::nodeTypeInfoOrEmpty(nodes::nodeTypeTable(), "tovraSun");
    // Registered here, whatever earlier tests registered: the reset above drops
    // every registration.
    static const MObject pluginObject = tovra_host::pluginObject("tovra_predicate_tests", ".");
    MFnPlugin plugin(pluginObject, "Tovra tests", "1.0");
    // Id, creator and initializer come from the table entry itself, so the node made below carries
    // the id that the table lists for tovraSun. This has to precede makeNode, as the host can only
    // create types it knows.
    ASSERT_TRUE(plugin.registerNode(MString("tovraSun"), sun.typeId, sun.creator, sun.initializer));
    tovra_host::newScene();
    const MObjectHandle node = makeNode("tovraSun", "sun1");
    ASSERT_TRUE(node.isValid());
    EXPECT_TRUE(isPluginNode(node));
    nodes::NodeTypeInfo out;
    EXPECT_TRUE(getNodeTypeInfo(node, out));
    EXPECT_EQ(std::string(out.mayaTypeName.asUTF8()), "tovraSun");
    // Compared with the table's own entry, so this line holds if the base types of tovraSun
    // change. The accepted types below are pinned to a literal and would need an edit.
    EXPECT_EQ(out.baseTypes.size(), sun.baseTypes.size());
    EXPECT_EQ(out.acceptedTypes.size(), 4u);
}
