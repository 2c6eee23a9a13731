// Host node predicates and their static tables.

#include <maya/MDagPath.h>
#include <maya/MObjectHandle.h>
#include <tovra_host/host.h>

#include <gtest/gtest.h>

#include <string>

#include "src/predicates.h"

using namespace ox::tovra_maya;

namespace {

// A node of the host's scene, or null when this host cannot make nodes.
MObjectHandle makeNode(const char* type, const char* name)
{
    MStatus status;
    const MObject node = tovra_host::createNode(type, name, MObject::kNullObj, &status);
    EXPECT_TRUE(status || status == MS::kNotImplemented) << type;
    return MObjectHandle(node);
}

} // namespace

TEST(Predicates, StaticTables)
{
    const auto& lights = supportedLightTypes();
    ASSERT_EQ(lights.size(), 5u);
    EXPECT_EQ(lights.capacity(), 5u);
    const std::pair<const char*, int> lightRows[] = {
        {"pointLight", 309}, {"spotLight", 310}, {"areaLight", 305}, {"directionalLight", 308},
        {"aiPhotometricLight", 0}};
    for (ox::u64 i = 0; i < 5; ++i) {
        EXPECT_EQ(std::string(lights[i].typeName.buf()), lightRows[i].first);
        EXPECT_EQ(lights[i].mfnType, lightRows[i].second);
        EXPECT_FALSE(lights[i].node.isValid());
    }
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
    const Predicate all[] = {isPointLight, isSpotLight, isDirectionalLight, isAreaLight, isAiAreaLight, isAiMeshLight,
        isAiPhotometricLight, isArnoldLight, isSupportedLight, isLightTypeName, isPolyPrimitiveType, isIesLight,
        isIntermediateObject, isNodeVisible, isDisplayLayerVisible, isPluginNode, isLambert, isStandardSurface,
        isAiStandard, isChecker, isFileTexture, isGrid, isPlace2dTexture, isTranslatableShadingNode};
    for (Predicate p : all)
        EXPECT_FALSE(p(none));
    EXPECT_FALSE(hasAttributes(none, {}));
    EXPECT_TRUE(nodeTypeName(none).isEmpty());
    EXPECT_FALSE(isGeometryPath(MDagPath()));
    EXPECT_FALSE(isPathVisible(MDagPath()));
}

TEST(Predicates, GetNodeTypeInfoResetsItsRecord)
{
    nodes::NodeTypeInfo out = nodes::nodeTypeInfoOrEmpty(nodes::nodeTypeTable(), "tovraSun");
    ASSERT_FALSE(out.baseTypes.empty());
    EXPECT_FALSE(getNodeTypeInfo(MObjectHandle(), out));
    EXPECT_TRUE(out.baseTypes.empty());
    EXPECT_TRUE(out.acceptedTypes.empty());
    EXPECT_EQ(std::string(out.mayaTypeName.asUTF8()), "");
    EXPECT_EQ(&nodeTypeInfoOrEmpty(nodes::nodeTypeTable(), "lambert"), &nodes::emptyNodeTypeInfo());
}

TEST(Predicates, HostNodes)
{
    tovra_host::resetHost();
    tovra_host::newScene();
    const MObjectHandle ambient = makeNode("ambientLight", "ambient1");
    if (!ambient.isValid())
        GTEST_SKIP() << "this host makes no nodes";
    EXPECT_FALSE(isSupportedLight(ambient));
    EXPECT_TRUE(isSupportedLight(makeNode("pointLight", "point1")));
    EXPECT_TRUE(isSupportedLight(makeNode("areaLight", "area1")));
    EXPECT_TRUE(isPolyPrimitiveType(makeNode("polyDisc", "disc1")));
    EXPECT_TRUE(isPolyPrimitiveType(makeNode("polyCube", "cube1")));
    const MObjectHandle checker = makeNode("checker", "checker1");
    EXPECT_TRUE(isChecker(checker));
    EXPECT_TRUE(isTranslatableShadingNode(checker));
    EXPECT_TRUE(hasAttributes(checker, {}));
    EXPECT_EQ(std::string(nodeTypeName(checker).buf()), "checker");
    const MObjectHandle lambert = makeNode("lambert", "lambert1");
    EXPECT_TRUE(isLambert(lambert));
    EXPECT_FALSE(isPluginNode(lambert));
    nodes::NodeTypeInfo out = nodes::nodeTypeInfoOrEmpty(nodes::nodeTypeTable(), "tovraSun");
    EXPECT_FALSE(getNodeTypeInfo(lambert, out));
    EXPECT_TRUE(out.baseTypes.empty());
}
