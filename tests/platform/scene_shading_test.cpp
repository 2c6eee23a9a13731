// Sets and shading groups of the host's scene: whole and per-face members,
// the instObjGroups connections, per-instance shaders, set queries, render
// layers, and the built-in shaders and textures.
#include "host_fixture.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnRenderLayer.h>
#include <maya/MFnSet.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MGlobal.h>
#include <maya/MObjectArray.h>
#include <maya/MPlugArray.h>
#include <maya/MSelectionList.h>

#include <functional>

namespace {

// Gives a four-face plane its shading whole, by face and by instance, then reads the result back
// through mesh, set, plug and selection queries. SetUp runs anew before each test, so the tests
// share no scene state and each starts with the mesh in neither the red nor the blue group.
// Assignments go in through the host's helpers or MFnSet, and faceShaders turns the mesh's answer
// into plain vectors that can be compared. The later tests, on built-in node types and texture
// placement, run on a host without the plane.
class SceneShading : public HostTest {
public:
    void SetUp() override
    {
        HostTest::SetUp();
        tovra_host::createNode("polyPlane", "plane");
        // Two by two subdivisions make faces 0 to 3. The face lists in the tests rely on this: {1,
        // 3} and {2} are valid, while {9} lies past the end.
        ASSERT_TRUE(tovra_host::findPlug("plane.subdivisionsWidth").setValue(2));
        ASSERT_TRUE(tovra_host::findPlug("plane.subdivisionsHeight").setValue(2));
        mesh = tovra_host::createNode("mesh", "planeShape");
        ASSERT_TRUE(tovra_host::connect("plane.output", "planeShape.inMesh"));
        red = shadingGroup("red");
        blue = shadingGroup("blue");
    }

    // Makes a blinn called name and a group called name + "SG", joins them and returns the group,
    // not the blinn, so red is the node "redSG". The check inside is an EXPECT because gtest's
    // ASSERT macros return without a value and can't be used in a function that returns one.
    static MObject shadingGroup(const std::string& name)
    {
        tovra_host::createNode("blinn", name);
        MObject group = tovra_host::createNode("shadingEngine", name + "SG");
        EXPECT_TRUE(tovra_host::connect(name + ".outColor", name + "SG.surfaceShader"));
        return group;
    }

    // Returns one entry per face: an index into names, or -1 where the face has no group. The
    // names are those of shading groups, such as "redSG", not of their shaders. Whatever names
    // held before is dropped, so one vector can serve several calls.
    std::vector<int> faceShaders(unsigned int instance, std::vector<std::string>& names) const
    {
        MObjectArray shaders;
        MIntArray indices;
        EXPECT_TRUE(MFnMesh(mesh).getConnectedShaders(instance, shaders, indices));
        names.clear();
        for (unsigned int i = 0; i < shaders.length(); ++i)
            names.push_back(MFnDependencyNode(shaders[i]).name().asChar());
        std::vector<int> out;
        for (unsigned int i = 0; i < indices.length(); ++i)
            out.push_back(indices[i]);
        return out;
    }

    MObject mesh;
    MObject red;
    MObject blue;
};

TEST_F(SceneShading, WholeAndPerFaceAssignmentsGiveEachFaceOneGroup)
{
    // One assignment with the state expected after it: shaders lists the groups in the order the
    // mesh reports them, and faces indexes into that list.
    struct Step {
        const char* what;
        std::function<MStatus(SceneShading&)> act;
        std::vector<std::string> shaders;
        std::vector<int> faces;
    };
    // The steps build on each other, so their order matters. With red whole, giving faces 1 and 3
    // to blue yields {0, 1, 0, 1}. Giving it face 0 as well adds to those faces rather than
    // replacing them: {1, 1, 0, 1}. Blue on the whole shape then pushes red off the list, and
    // blue's index falls from 1 to 0.
    const Step steps[] = {
        {"nothing yet", [](SceneShading&) { return MStatus(MS::kSuccess); }, {}, {-1, -1, -1, -1}},
        {"whole red", [](SceneShading& t) { return tovra_host::assignToSet(t.red, t.mesh); }, {"redSG"}, {0, 0, 0, 0}},
        {"faces 1 and 3 blue", [](SceneShading& t) { return tovra_host::assignToSet(t.blue, t.mesh, {1, 3}); },
            {"redSG", "blueSG"}, {0, 1, 0, 1}},
        {"face 0 blue too", [](SceneShading& t) { return tovra_host::assignToSet(t.blue, t.mesh, {0}); },
            {"redSG", "blueSG"}, {1, 1, 0, 1}},
        {"whole blue again", [](SceneShading& t) { return tovra_host::assignToSet(t.blue, t.mesh); }, {"blueSG"},
            {0, 0, 0, 0}},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(s.act(*this)) << s.what;
        std::vector<std::string> names;
        // This call fills names, so it has to come before the comparison of the names below.
        EXPECT_EQ(faceShaders(0, names), s.faces) << s.what;
        EXPECT_EQ(names, s.shaders) << s.what;
    }
}

TEST_F(SceneShading, MembershipIsTheInstObjGroupsConnection)
{
    ASSERT_TRUE(tovra_host::assignToSet(red, mesh));
    MPlugArray destinations;
    // Element 0 of instObjGroups stands for the shape's first instance. The flags false, true ask
    // for the plugs it feeds, not for its source.
    tovra_host::findPlug("planeShape.instObjGroups[0]").connectedTo(destinations, false, true);
    ASSERT_EQ(destinations.length(), 1u);
    EXPECT_EQ(destinations[0].name(), "redSG.dagSetMembers[0]");
    // The members' connections are counted and reached by position.
    const MPlug memberPlugs = tovra_host::findPlug("redSG.dagSetMembers");
    EXPECT_EQ(memberPlugs.numConnectedElements(), 1u);
    EXPECT_EQ(memberPlugs.connectionByPhysicalIndex(0), destinations[0]);
    EXPECT_TRUE(memberPlugs.connectionByPhysicalIndex(1).isNull());
    EXPECT_TRUE(destinations[0].connectionByPhysicalIndex(0).isNull()) << "an element is no array";
    ASSERT_TRUE(tovra_host::assignToSet(blue, mesh, {2}));
    MPlugArray faceDestinations;
    // A per-face member connects from an objectGroups element below the instance's element, not
    // from instObjGroups[0] itself. Blue, the second group to take part, is found at element 1.
    tovra_host::findPlug("planeShape.instObjGroups[0].objectGroups[1]").connectedTo(faceDestinations, false, true);
    ASSERT_EQ(faceDestinations.length(), 1u);
    EXPECT_EQ(MFnDependencyNode(faceDestinations[0].node()).name(), "blueSG");
    // The members read back, with the faces as a component.
    MSelectionList members;
    ASSERT_TRUE(MFnSet(blue).getMembers(members, false));
    ASSERT_EQ(members.length(), 1u);
    MDagPath path;
    MObject component;
    ASSERT_TRUE(members.getDagPath(0, path, component));
    EXPECT_EQ(path.node(), mesh);
    MIntArray faces;
    ASSERT_TRUE(MFnSingleIndexedComponent(component).getElements(faces));
    ASSERT_EQ(faces.length(), 1u);
    EXPECT_EQ(faces[0], 2);
    EXPECT_EQ(MFnSet(blue).restriction(), MFnSet::kRenderableOnly);
    // Red has lost face 2 to blue but keeps the other three, and a query by path alone still
    // counts the mesh as its member.
    EXPECT_TRUE(MFnSet(red).isMember(path));
}

TEST_F(SceneShading, InstancesTakeTheirOwnShading)
{
    const MObject second = tovra_host::createNode("transform", "second");
    // The last argument keeps the existing parent. Without it the mesh would move under "second"
    // and have one path instead of two.
    ASSERT_TRUE(MFnDagNode(second).addChild(mesh, MFnDagNode::kNextPos, true));
    MDagPathArray paths;
    ASSERT_TRUE(MDagPath::getAllPathsTo(mesh, paths));
    ASSERT_EQ(paths.length(), 2u);
    // Members are added by path, not by node, since only a path tells which instance is meant.
    ASSERT_TRUE(MFnSet(red).addMember(paths[0]));
    ASSERT_TRUE(MFnSet(blue).addMember(paths[1]));
    std::vector<std::string> names;
    faceShaders(0, names);
    EXPECT_EQ(names, std::vector<std::string>{"redSG"});
    faceShaders(1, names);
    EXPECT_EQ(names, std::vector<std::string>{"blueSG"});
    // The associated sets of one instance are those of that instance only.
    MSelectionList list;
    list.add(paths[1]);
    MObjectArray sets;
    ASSERT_TRUE(MGlobal::getAssociatedSets(list, sets));
    ASSERT_EQ(sets.length(), 1u);
    EXPECT_EQ(sets[0], blue);
}

TEST_F(SceneShading, AssociatedSetsListRenderableAndOtherSets)
{
    MSelectionList none;
    MFnSet plain;
    MStatus status;
    const MObject objectSet = plain.create(none, MFnSet::kNone, &status);
    ASSERT_TRUE(status);
    MDagPath path;
    MDagPath::getAPathTo(mesh, path);
    ASSERT_TRUE(plain.addMember(path));
    ASSERT_TRUE(tovra_host::assignToSet(red, mesh));
    MSelectionList list;
    // A null component stands for the whole object.
    list.add(path, MObject::kNullObj);
    MObjectArray sets;
    ASSERT_TRUE(MGlobal::getAssociatedSets(list, sets));
    ASSERT_EQ(sets.length(), 2u);
    // The plain set is expected first: the mesh joined it before red, although SetUp made red
    // earlier.
    EXPECT_EQ(sets[0], objectSet);
    EXPECT_EQ(MFnSet(sets[0]).restriction(), MFnSet::kNone);
    EXPECT_EQ(MFnSet(sets[1]).restriction(), MFnSet::kRenderableOnly);
    // A set is no shading group: the object keeps its shading.
    std::vector<std::string> names;
    faceShaders(0, names);
    EXPECT_EQ(names, std::vector<std::string>{"redSG"});
    // Face indices past the mesh are refused.
    EXPECT_EQ(tovra_host::assignToSet(blue, mesh, {9}), MS::kInvalidParameter);
}

TEST_F(SceneShading, ANewSceneHasTheDefaultShadingAndLayer)
{
    const MObject initial = tovra_host::findNode("initialShadingGroup");
    ASSERT_FALSE(initial.isNull());
    MPlugArray sources;
    tovra_host::findPlug("initialShadingGroup.surfaceShader").connectedTo(sources, true, false);
    ASSERT_EQ(sources.length(), 1u);
    // Recent hosts shade new objects with standardSurface1; lambert1 stays.
    EXPECT_EQ(MFnDependencyNode(sources[0].node()).name(), "standardSurface1");
    EXPECT_FALSE(tovra_host::findNode("lambert1").isNull());
    const MObject layer = MFnRenderLayer::currentLayer();
    EXPECT_EQ(MFnDependencyNode(layer).name(), "defaultRenderLayer");
}

TEST_F(SceneShading, RenderLayersHoldTheirMembersAndWhatIsBelow)
{
    const MObject group = tovra_host::createNode("transform", "group");
    const MObject inside = tovra_host::createNode("mesh", "insideShape", group);
    MDagPath insidePath, planePath;
    MDagPath::getAPathTo(inside, insidePath);
    MDagPath::getAPathTo(mesh, planePath);
    const MObject layer = tovra_host::createNode("renderLayer", "layer1");
    MFnRenderLayer fn(MFnRenderLayer::currentLayer());
    // No test code put the mesh into the default layer, yet it counts as a member there.
    EXPECT_TRUE(fn.inCurrentRenderLayer(insidePath));
    // Only the group is added. The mesh below it must count as a member through its parent, while
    // the plane, outside the group, must not.
    ASSERT_TRUE(tovra_host::addToRenderLayer(layer, group));
    ASSERT_TRUE(tovra_host::setCurrentRenderLayer(layer));
    // fn is still attached to the default layer, but this query follows whichever layer is
    // current, so the same object now answers for layer1.
    EXPECT_TRUE(fn.inCurrentRenderLayer(insidePath));
    EXPECT_FALSE(fn.inCurrentRenderLayer(planePath));
    EXPECT_TRUE(MFnRenderLayer(layer).inLayer(group));
    EXPECT_EQ(tovra_host::setCurrentRenderLayer(mesh), MS::kInvalidParameter);
}

// One built-in node type, the API type its node must report, and attributes it must have; the list
// need not be complete.
struct BuiltinCase {
    const char* type;
    MFn::Type fn;
    std::vector<const char*> attributes;
};

class BuiltinShading : public HostTest, public testing::WithParamInterface<BuiltinCase> {};

TEST_P(BuiltinShading, HasItsKindAndAttributes)
{
    const BuiltinCase& c = GetParam();
    const MObject node = tovra_host::createNode(c.type, "n");
    ASSERT_FALSE(node.isNull());
    EXPECT_EQ(node.apiType(), c.fn);
    MFnDependencyNode fn(node);
    for (const char* attribute : c.attributes)
        EXPECT_TRUE(fn.hasAttribute(attribute)) << c.type << "." << attribute;
}

// Each row becomes a test of its own, with the node type as its name suffix. gtest wants these
// suffixes unique and made of letters, digits and underscores, so a type can appear in one row
// only.
INSTANTIATE_TEST_SUITE_P(Cases, BuiltinShading,
    testing::Values(BuiltinCase{"lambert", MFn::kLambert,
                        {"color", "colorR", "transparency", "ambientColor", "incandescence", "diffuse", "translucence",
                            "outColor"}},
        BuiltinCase{"blinn", MFn::kBlinn, {"color", "specularColor", "eccentricity", "specularRollOff", "reflectivity"}},
        BuiltinCase{"phong", MFn::kPhong, {"color", "specularColor", "cosinePower"}},
        BuiltinCase{"standardSurface", MFn::kStandardSurface,
            {"base", "baseColor", "diffuseRoughness", "specular", "specularColor", "specularRoughness", "transmission",
                "transmissionColor", "transmissionExtraRoughness", "subsurfaceColor", "coatColor", "emission",
                "emissionColor"}},
        BuiltinCase{"file", MFn::kFileTexture, {"fileTextureName", "colorSpace", "defaultColor", "uvCoord", "outColor"}},
        BuiltinCase{"checker", MFn::kChecker, {"color1", "color2", "invert", "uvCoord", "outColor"}},
        BuiltinCase{"grid", MFn::kGrid, {"lineColor", "fillerColor", "uWidth", "vWidth", "uvCoord"}},
        BuiltinCase{"place2dTexture", MFn::kPlace2dTexture,
            {"mirrorU", "mirrorV", "wrapU", "wrapV", "stagger", "repeatUV", "offset", "rotateUV", "rotateFrame",
                "translateFrame", "coverage", "outUV"}}),
    [](const testing::TestParamInfo<BuiltinCase>& info) { return std::string(info.param.type); });

TEST_F(HostTest, TexturesConnectThroughTheirPlacement)
{
    tovra_host::createNode("place2dTexture", "place");
    tovra_host::createNode("checker", "check");
    tovra_host::createNode("lambert", "shader");
    ASSERT_TRUE(tovra_host::connect("place.outUV", "check.uvCoord"));
    ASSERT_TRUE(tovra_host::connect("check.outColor", "shader.color"));
    MPlugArray sources;
    tovra_host::findPlug("shader.color").connectedTo(sources, true, false);
    ASSERT_EQ(sources.length(), 1u);
    // connectedTo gives the direct source, the checker, and not the placement node one step
    // further up.
    EXPECT_EQ(sources[0].node().apiType(), MFn::kChecker);
    // Starting from 0 lets the comparison with the default of 1 fail if getValue leaves u
    // untouched.
    float u = 0.0f;
    ASSERT_TRUE(tovra_host::findPlug("place.repeatU").getValue(u));
    EXPECT_EQ(u, 1.0f);
}

} // namespace
