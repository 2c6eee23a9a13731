// The host's scene-editing MEL commands: nodes made, named, parented,
// selected, locked and deleted; connections and set membership; the poly
// primitives; what a scene file's statements keep while it is read.
#include "host_fixture.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSet.h>
#include <maya/MGlobal.h>
#include <maya/MObjectArray.h>
#include <maya/MPlugArray.h>
#include <maya/MSelectionList.h>
#include <maya/MStringArray.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {

// Helpers that run MEL, read its answers and inspect the scene and the log. They are static so
// that lambdas capturing nothing, such as those in the path-count test, can call them.
class SceneEditTest : public HostTest {
protected:
    static MStatus mel(const std::string& text)
    {
        // One string may hold several statements; the tests use this to build a scene in a single
        // call and check one status.
        return MGlobal::executeCommand(MString(text.c_str()));
    }
    static std::vector<std::string> strings(const std::string& text, MStatus* status = nullptr)
    {
        MStringArray result;
        const MStatus s = MGlobal::executeCommand(MString(text.c_str()), result);
        // The status is optional, but an empty list alone does not tell a failed command from one
        // with nothing to answer. Tests that expect an empty list should ask for it.
        if (status)
            *status = s;
        std::vector<std::string> out;
        for (unsigned int i = 0; i < result.length(); ++i)
            out.emplace_back(result[i].asChar());
        return out;
    }
    static std::string text(const std::string& statement, MStatus* status = nullptr)
    {
        MString result;
        const MStatus s = MGlobal::executeCommand(MString(statement.c_str()), result);
        if (status)
            *status = s;
        return result.asChar();
    }
    // Searches everything captured so far, including lines from earlier statements of the same
    // test. Clear the log first where an old line could match.
    static bool logHas(tovra_host::LogLine::Kind kind, const std::string& part)
    {
        for (const auto& line : tovra_host::capturedLog())
            if (line.kind == kind && line.text.find(part) != std::string::npos)
                return true;
        return false;
    }
    static int logCount(tovra_host::LogLine::Kind kind, const std::string& part)
    {
        int n = 0;
        // Each matching line adds one, however often the text occurs in it.
        for (const auto& line : tovra_host::capturedLog())
            n += line.kind == kind && line.text.find(part) != std::string::npos;
        return n;
    }
    static std::string parentName(const std::string& node)
    {
        MFnDagNode fn(tovra_host::findNode(node));
        // Only the first parent is looked at, so for an instanced node this names one of several.
        // A node without parents gives an empty string.
        return fn.parentCount() ? MFnDependencyNode(fn.parent(0)).name().asChar() : std::string();
    }
    // Every source feeding the plug, as "node.attr" names.
    static std::vector<std::string> sourcesOf(const std::string& plug)
    {
        MPlugArray sources;
        // The two flags ask for connections in which this plug is the destination, so plugs it
        // feeds are left out.
        tovra_host::findPlug(plug).connectedTo(sources, true, false);
        std::vector<std::string> out;
        for (unsigned int i = 0; i < sources.length(); ++i)
            out.emplace_back(sources[i].name().asChar());
        return out;
    }
    static std::vector<std::string> selection() { return strings("ls -sl"); }
};

using Kind = tovra_host::LogLine::Kind;

// --- a table of commands and what they leave in the scene --------------------------------

TEST_F(SceneEditTest, CommandsShapeTheSceneAsTheHostDoes)
{
    struct Case {
        const char* statements;
        const char* query;            // a MEL query whose string-array answer is checked
        std::vector<std::string> expected;
    };
    // Some rows rest on finer rules. -ss makes b without selecting it, so a stays selected. A
    // shared persp made twice is still one node. Listing lambert also finds blinn and phong, which
    // derive from it, but not standardSurface. Adding a transform to a set stores its shape.
    // Asking ls for a deleted name leaves it out and still succeeds.
    const Case cases[] = {
        {"createNode transform -n \"a\"", "ls -sl", {"a"}},
        {"createNode transform -n a; createNode transform -n b -ss", "ls -sl", {"a"}},
        {"createNode transform -n a; createNode mesh -n aShape -p a", "ls -l -type mesh", {"|a|aShape"}},
        {"createNode transform -n a; createNode transform -n b; parent b a", "ls -l -dag b", {"|a|b"}},
        {"createNode transform -n a; createNode transform -n b -p a; parent -w b", "ls -l b", {"|b"}},
        {"createNode transform -n a; rename a z", "ls -type transform z", {"z"}},
        {"createNode transform -n a; rename z", "ls -sl", {"z"}},
        {"createNode transform -n a; createNode lambert -n m; delete a", "ls a m", {"m"}},
        {"createNode transform -n a; createNode transform -n b; select -r a b; select -d a", "ls -sl", {"b"}},
        {"createNode transform -n a; createNode transform -n b; select a; select -add b", "ls -sl", {"a", "b"}},
        {"createNode transform -n a; select -cl", "ls -sl", {}},
        {"select -ne :lambert1", "ls -sl", {"lambert1"}},
        {"createNode transform -n ab1; createNode transform -n ab2; createNode transform -n c", "ls \"ab*\"",
            {"ab1", "ab2"}},
        {"createNode blinn -n b; createNode phong -n p; createNode standardSurface -n s", "ls -type lambert b p s",
            {"b", "p"}},
        {"createNode transform -n a; createNode mesh -n aShape -p a", "nodeType -i aShape",
            {"dagNode", "shape", "mesh"}},
        {"createNode transform -s -n persp; createNode transform -s -n persp", "ls -type transform \"persp*\"",
            {"persp"}},
        {"createNode transform -n a; sets -n s1 a", "nodeType -i s1", {"objectSet"}},
        {"createNode transform -n a; createNode mesh -n aShape -p a; createNode objectSet -n s; sets -add s a",
            "sets -q s", {"|a|aShape"}},
        {"createNode transform -n a; createNode mesh -n aShape -p a; createNode objectSet -n s; sets -add s a; "
         "sets -e -rm s aShape",
            "sets -q s", {}},
    };
    for (const Case& c : cases) {
        tovra_host::newScene();
        // Rows that check the selection need to start from none, so it is cleared explicitly and
        // not left to the new scene.
        mel("select -cl");
        ASSERT_TRUE(mel(c.statements)) << c.statements << "\n" << tovra_host::logText();
        MStatus queried;
        EXPECT_EQ(strings(c.query, &queried), c.expected) << c.statements << " | " << c.query;
        // Two rows expect an empty list. Checking the query's status as well keeps a failed query
        // from passing as one of them.
        EXPECT_TRUE(queried) << c.query;
    }
}

TEST_F(SceneEditTest, CreateNodeAnswersTheNameAndSharedReusesTheNode)
{
    EXPECT_EQ(text("createNode transform -n box"), "box");
    // A second node asking for a taken name gets a new one.
    EXPECT_EQ(text("createNode transform -n box"), "box1");
    // The node is taken before the shared create, so the comparison further down shows that the
    // very same node was reused and not replaced by another of that name.
    const MObject persp = tovra_host::findNode("persp");
    EXPECT_EQ(text("createNode transform -s -n persp"), "persp");
    EXPECT_EQ(text("createNode camera -s -n perspShape -p persp"), "perspShape");
    EXPECT_TRUE(tovra_host::findNode("persp") == persp);
    // The pattern would also catch a perspShape1, so a single answer means no second camera was
    // made.
    EXPECT_EQ(strings("ls -type camera \"persp*\""), std::vector<std::string>{"perspShape"});
    // Shared and new: made as usual.
    EXPECT_EQ(text("createNode transform -s -n top"), "top");
    EXPECT_EQ(text("createNode camera -s -n topShape -p top"), "topShape");
    EXPECT_EQ(parentName("topShape"), "top");
    EXPECT_EQ(text("nodeType topShape"), "camera");
    // The same node has two type names: nodeType gives "camera" style names, while -api gives the
    // API's type constant.
    EXPECT_EQ(text("nodeType -api top"), "kTransform");
}

TEST_F(SceneEditTest, RenameUidSetsTheIdentityOfTheSelectedOrNamedNode)
{
    // Without a name the command acts on the selection, which is the node just created. The next
    // statement names a although b is selected, so the name wins.
    ASSERT_TRUE(mel("createNode transform -n a; rename -uid \"DDD60900-0000-4A91-5B36-62C70000035E\""));
    ASSERT_TRUE(mel("createNode transform -n b; rename -uid \"8758B900-0000-4724-5B36-8B7000000285\" a"));
    // The identities live on the nodes; the command that sets them names the node.
    EXPECT_EQ(text("rename -uid \"8758B900-0000-4724-5B36-8B7000000286\" b"), "b");
    MStatus status;
    text("rename -uid \"not-a-uuid\" a", &status);
    // The malformed identity must both fail the command and leave an error in the log.
    EXPECT_FALSE(status);
    EXPECT_TRUE(logHas(Kind::Error, "not a valid UUID"));
}

TEST_F(SceneEditTest, ParentMovesAndAddsInstances)
{
    ASSERT_TRUE(mel("createNode transform -n World; createNode transform -n A -p World; "
                    "createNode mesh -n AShape -p A; createNode transform -n B -p World"));
    // With -add the shape keeps its place under A and gains one under B. The answer is the shape's
    // own name, since no second node is made.
    EXPECT_EQ(strings("parent -s -nc -r -add \"|World|A|AShape\" \"B\""), std::vector<std::string>{"AShape"});
    MDagPathArray paths;
    MDagPath::getAllPathsTo(tovra_host::findNode("AShape"), paths);
    // The count is asserted before the paths are indexed. They come in the order the parents were
    // added, A before B.
    ASSERT_EQ(paths.length(), 2u);
    EXPECT_STREQ(paths[0].fullPathName().asChar(), "|World|A|AShape");
    EXPECT_STREQ(paths[1].fullPathName().asChar(), "|World|B|AShape");
    // An instanced transform takes its shape's instances with it.
    ASSERT_TRUE(mel("createNode transform -n C -p World; parent -add \"|World|A\" C"));
    // A now sits under both World and C, so AShape has two paths through A and one through B. Both
    // paths through A are listed first.
    EXPECT_EQ(strings("ls -l -dag AShape"),
        (std::vector<std::string>{"|World|A|AShape", "|World|C|A|AShape", "|World|B|AShape"}));
    // A plain parent moves the path named, leaving the other instances.
    ASSERT_TRUE(mel("parent -s -r \"|World|B|AShape\" C"));
    // Naming the path through B picks which instance moves: that path becomes one under C, and the
    // count stays at three.
    EXPECT_EQ(strings("ls -l -dag AShape"),
        (std::vector<std::string>{"|World|A|AShape", "|World|C|A|AShape", "|World|C|AShape"}));
}

// Instances of instances multiply: a chain that doubles a node's paths at
// each level reaches a million paths in twenty levels, a few lines of MEL
// or of a scene file. Past a hundred thousand paths the edit is refused, by
// `parent -add` and by a plain parent that moves a node with instances
// below it under one that has many.
TEST_F(SceneEditTest, ParentRefusesWhatWouldGiveANodeTooManyPaths)
{
    // Above "<prefix>0" a chain of levels, each doubling its paths: level i
    // places "<prefix>(i-1)" under "<prefix>ai" and "<prefix>bi", both under
    // "<prefix>i". False once a statement fails.
    const auto doubling = [](const std::string& prefix, int levels) {
        // The bottom node starts with one path. Each finished level doubles that, so after level i
        // it has 2 to the power i.
        if (!mel("createNode transform -n " + prefix + "0"))
            return false;
        for (int i = 1; i <= levels; ++i) {
            // Within a level the order matters. The lower node is first moved under a, which takes
            // it out of the world, then added under b, which doubles its paths, and only then do
            // both go under the new top. A plain parent alone would never multiply anything.
            const std::string below = prefix + std::to_string(i - 1), top = prefix + std::to_string(i);
            const std::string a = prefix + "a" + std::to_string(i), b = prefix + "b" + std::to_string(i);
            if (!mel("createNode transform -n " + a + "; createNode transform -n " + b + "; parent " + below + " "
                    + a + "; parent -add " + below + " " + b + "; createNode transform -n " + top + "; parent " + a
                    + " " + b + " " + top))
                return false;
        }
        return true;
    };
    const auto pathCount = [](const std::string& node) {
        MDagPathArray paths;
        MDagPath::getAllPathsTo(tovra_host::findNode(node), paths);
        return paths.length();
    };
    tovra_host::clearCapturedLog();
    // Sixteen levels give 65536 paths. The seventeenth would give 131072, past the limit, so it
    // stops at the -add that puts n16 under its second parent.
    EXPECT_FALSE(doubling("n", 17));
    EXPECT_TRUE(logHas(tovra_host::LogLine::Kind::Error,
        "parent: placing 'n16' under 'nb17' would give a node more than 100000 instance paths"));
    // The refused edit leaves the earlier paths as they were after level 16, neither partly added
    // nor dropped.
    EXPECT_EQ(pathCount("n0"), 65536u);

    // 512 paths below, 128 or 256 above.
    ASSERT_TRUE(mel("file -new -f"));
    // The new file frees the names used above, as this chain again starts from n0. Nine levels
    // give n0 512 paths, and the eight levels of m give m0 256.
    ASSERT_TRUE(doubling("n", 9));
    ASSERT_TRUE(doubling("m", 8));
    tovra_host::clearCapturedLog();
    // This edit is a plain move, yet every path below n9 is repeated for every path of m0: 512
    // times 256 is 131072, over the limit.
    EXPECT_FALSE(mel("parent n9 m0"));
    EXPECT_TRUE(logHas(tovra_host::LogLine::Kind::Error,
        "parent: placing 'n9' under 'm0' would give a node more than 100000 instance paths"));
    EXPECT_EQ(pathCount("n0"), 512u);
    // ma1 is only one of m0's two parents, so it has half as many paths, 128. 512 times 128 is
    // 65536, which is allowed, so the limit depends on the product and not on instancing as such.
    ASSERT_TRUE(mel("parent n9 ma1"));
    EXPECT_EQ(pathCount("n0"), 65536u);
}

TEST_F(SceneEditTest, ParentKeepsTheWorldPlacementUnlessRelative)
{
    ASSERT_TRUE(mel("createNode transform -n P; createNode transform -n C; createNode transform -n R"));
    tovra_host::setAttribute("P.translateX", 10.0);
    // The scale keeps this from being a mere subtraction: the child's translation and its own
    // scale both have to be divided by 2.
    tovra_host::setAttribute("P.scaleY", 2.0);
    tovra_host::setAttribute("C.translateX", 4.0);
    tovra_host::setAttribute("C.translateY", 6.0);
    tovra_host::setAttribute("R.translateX", 4.0);
    ASSERT_TRUE(mel("parent C P; parent -r R P"));
    // C stood at (4, 6) in the world. Under P it needs 4 - 10 = -6 in X, 6 / 2 = 3 in Y and a Y
    // scale of 1 / 2 to look the same. R was parented with -r, so its local 4 is kept and it moves
    // in the world instead.
    EXPECT_NEAR(tovra_host::getNumber("C.translateX"), -6.0, 1e-9);
    EXPECT_NEAR(tovra_host::getNumber("C.translateY"), 3.0, 1e-9);
    EXPECT_NEAR(tovra_host::getNumber("C.scaleY"), 0.5, 1e-9);
    EXPECT_NEAR(tovra_host::getNumber("R.translateX"), 4.0, 1e-9);
    // Back to the world: the same place again.
    ASSERT_TRUE(mel("parent -w C"));
    EXPECT_NEAR(tovra_host::getNumber("C.translateX"), 4.0, 1e-9);
    EXPECT_NEAR(tovra_host::getNumber("C.translateY"), 6.0, 1e-9);
    EXPECT_NEAR(tovra_host::getNumber("C.scaleY"), 1.0, 1e-9);
}

TEST_F(SceneEditTest, ConnectAttrFindsPlugsByEveryNameASceneFileWrites)
{
    // The scene is built with the short attribute names a file uses, while the checks below expect
    // the long ones: oc is outColor, ss is surfaceShader and iog is instObjGroups.
    ASSERT_TRUE(mel("createNode transform -n World; createNode transform -n S1 -p World; "
                    "createNode mesh -n SShape -p S1; createNode transform -n S2 -p World; "
                    "parent -s -nc -r -add \"|World|S1|SShape\" S2; "
                    "createNode blinn -n blinn1; sets -r true -nss true -em -n blinn1SG; "
                    "connectAttr blinn1.oc blinn1SG.ss"));
    // Instance plugs by full DAG path, each to the next free member index.
    ASSERT_TRUE(mel("connectAttr \"|World|S2|SShape.iog\" \"blinn1SG.dsm\" -na"));
    ASSERT_TRUE(mel("connectAttr \"|World|S1|SShape.iog\" \"blinn1SG.dsm\" -na"));
    // The two indices have different sources. The path picks the instance, so S2, added second, is
    // instObjGroups[1]. The order of connecting picks the member slot, so S2, connected first,
    // gets slot 0.
    EXPECT_EQ(sourcesOf("blinn1SG.dsm[0]"), std::vector<std::string>{"SShape.instObjGroups[1]"});
    EXPECT_EQ(sourcesOf("blinn1SG.dsm[1]"), std::vector<std::string>{"SShape.instObjGroups[0]"});
    // Both instances are members now, and the shading group's shader is the blinn.
    MFnSet set(tovra_host::findNode("blinn1SG"));
    MDagPathArray paths;
    MDagPath::getAllPathsTo(tovra_host::findNode("SShape"), paths);
    // Membership is asked for per path, because each instance joins the set through its own
    // connection.
    EXPECT_TRUE(set.isMember(paths[0]));
    EXPECT_TRUE(set.isMember(paths[1]));
    EXPECT_EQ(sourcesOf("blinn1SG.surfaceShader"), std::vector<std::string>{"blinn1.outColor"});
    // Default nodes by ":name"; a freed index is taken again.
    ASSERT_TRUE(mel("connectAttr blinn1.msg \":initialShadingGroup.dnsm\" -na"));
    // No member index is given: the command finds the slot this source feeds. That frees slot 0
    // while slot 1 stays in use, so the reconnect must take 0 again and not go on to 2.
    ASSERT_TRUE(mel("disconnectAttr \"|World|S2|SShape.iog\" blinn1SG.dsm"));
    ASSERT_TRUE(mel("connectAttr \"|World|S2|SShape.iog\" blinn1SG.dsm -na"));
    EXPECT_EQ(sourcesOf("blinn1SG.dsm[0]"), std::vector<std::string>{"SShape.instObjGroups[1]"});
    EXPECT_EQ(sourcesOf("initialShadingGroup.dnsm[0]"), std::vector<std::string>{"blinn1.message"});
}

TEST_F(SceneEditTest, ConnectAttrForceReplacesAnIncomingConnection)
{
    ASSERT_TRUE(mel("createNode lambert -n a; createNode lambert -n b; createNode lambert -n c"));
    ASSERT_TRUE(mel("connectAttr a.oc c.c"));
    // An ordinary input takes one source, so without -force the second connection is refused and a
    // keeps feeding c.
    EXPECT_FALSE(mel("connectAttr b.oc c.c"));
    // The message repeats the plug names as typed, in their short form, so log checks must do the
    // same.
    EXPECT_TRUE(logHas(Kind::Error, "'c.c' already has an incoming connection from 'a.oc'; use -force"));
    ASSERT_TRUE(mel("connectAttr -f b.oc c.c"));
    // Forcing replaces the old source: exactly one is left, and it is b.
    EXPECT_EQ(sourcesOf("c.color"), std::vector<std::string>{"b.outColor"});
    // The same connection again is a warning, not a failure.
    EXPECT_TRUE(mel("connectAttr b.oc c.c"));
    EXPECT_TRUE(logHas(Kind::Warning, "'b.oc' is already connected to 'c.c'."));
    ASSERT_TRUE(mel("disconnectAttr b.oc c.c"));
    EXPECT_TRUE(sourcesOf("c.color").empty());
    // Nothing is connected any more, so unlike a repeated connect, a repeated disconnect is a
    // failure.
    EXPECT_FALSE(mel("disconnectAttr b.oc c.c"));
}

TEST_F(SceneEditTest, SetsForceElementAssignsObjectsAndFaces)
{
    const std::vector<std::string> cube = strings("polyCube -n box");
    ASSERT_TRUE(mel("createNode lambert -n red; sets -renderable true -noSurfaceShader true -empty -name redSG; "
                    "connectAttr red.oc redSG.ss"));
    MFnSet initial(tovra_host::findNode("initialShadingGroup"));
    MFnSet red(tovra_host::findNode("redSG"));
    MDagPath box;
    MDagPath::getAPathTo(tovra_host::findNode("boxShape"), box);
    // A new primitive starts in initialShadingGroup. This is checked first, so that its absence
    // later can be put down to the forced assignment.
    EXPECT_TRUE(initial.isMember(box));
    ASSERT_TRUE(mel("sets -e -forceElement redSG \"box.f[0:1]\""));
    // The faces were named through the transform, but the set holds and reports them on the shape,
    // by full path and one by one, not as a range.
    EXPECT_EQ(strings("sets -q redSG"), (std::vector<std::string>{"|box|boxShape.f[0]", "|box|boxShape.f[1]"}));
    // The whole object by its transform.
    ASSERT_TRUE(mel("sets -e -fe redSG box"));
    EXPECT_TRUE(red.isMember(box));
    // -forceElement also takes the object out of the shading group it was in, so a surface ends up
    // with one.
    EXPECT_FALSE(initial.isMember(box));
    // A range that is not a number is refused as a whole; the valid 0 before the colon is not
    // used.
    EXPECT_FALSE(mel("sets -e -fe redSG \"box.f[0:x]\""));
    // A range past the mesh's faces, however large, is refused without a trace.
    EXPECT_FALSE(mel("sets -e -fe redSG \"box.f[0:6]\""));
    // The cube's faces run from 0 to 5, so the 6 above is just one too far. This bound does not
    // even fit in 32 bits, so it must be refused before it is narrowed or looped over.
    EXPECT_FALSE(mel("sets -e -fe redSG \"box.f[0:2147483647000]\""));
    // Still a member as a whole: the two refused ranges did not disturb the assignment made before
    // them.
    EXPECT_TRUE(red.isMember(box));
    // An unknown set name fails; the command does not create a set for it.
    EXPECT_FALSE(mel("sets -e -fe nothing box"));
}

// --- poly primitives ----------------------------------------------------------------------

TEST_F(SceneEditTest, PolyPrimitivesMakeCreatorTransformAndShape)
{
    // The answer holds the transform first and the creator second, and the checks below index it
    // in that order.
    struct Case {
        const char* statement;
        std::vector<std::string> answer;
        const char* shape;
        const char* creatorType;
    };
    const Case cases[] = {
        {"polyCube", {"pCube1", "polyCube1"}, "pCubeShape1", "polyCube"},
        {"polyCube -w 1.5", {"pCube2", "polyCube2"}, "pCubeShape2", "polyCube"},
        {"polySphere -n ball -r 2", {"ball", "polySphere1"}, "ballShape", "polySphere"},
        {"polyPlane -w 4 -h 3 -sx 2 -sy 2", {"pPlane1", "polyPlane1"}, "pPlaneShape1", "polyPlane"},
        {"polyCylinder -r 1 -h 2 -sx 8", {"pCylinder1", "polyCylinder1"}, "pCylinderShape1", "polyCylinder"},
    };
    MFnSet initial(tovra_host::findNode("initialShadingGroup"));
    // All rows share one scene, so numbering carries on: the second cube is pCube2 with polyCube2.
    // A given name is used for the transform and shape only, which is why ball's creator is still
    // polySphere1.
    for (const Case& c : cases) {
        MStatus status;
        EXPECT_EQ(strings(c.statement, &status), c.answer) << c.statement;
        ASSERT_TRUE(status) << c.statement << "\n" << tovra_host::logText();
        EXPECT_EQ(parentName(c.shape), c.answer[0]);
        EXPECT_EQ(text(std::string("nodeType ") + c.answer[1]), c.creatorType);
        // The shape gets its geometry through a connection from the creator, so later edits to the
        // creator can reach the mesh.
        EXPECT_EQ(sourcesOf(std::string(c.shape) + ".inMesh"), std::vector<std::string>{c.answer[1] + ".output"});
        MDagPath path;
        MDagPath::getAPathTo(tovra_host::findNode(c.shape), path);
        EXPECT_TRUE(initial.isMember(path)) << c.shape;
        // Only the transform is left selected, although the command also answers the creator.
        EXPECT_EQ(selection(), std::vector<std::string>{c.answer[0]});
    }
    // The sizes are kept on the creator nodes, not on the transforms or shapes, so that is where
    // the flags have to show.
    EXPECT_DOUBLE_EQ(tovra_host::getNumber("polyCube2.width"), 1.5);
    EXPECT_DOUBLE_EQ(tovra_host::getNumber("polySphere1.radius"), 2.0);
    EXPECT_DOUBLE_EQ(tovra_host::getNumber("polyCylinder1.subdivisionsAxis"), 8.0);
    // The mesh is the creator's: a cube of six faces.
    EXPECT_EQ(MFnMesh(tovra_host::findNode("pCubeShape1")).numPolygons(), 6);
}

TEST_F(SceneEditTest, PolyPrimitiveWithoutHistoryKeepsItsPolygons)
{
    // With history off, the answer has no second name, because there is no creator to report.
    EXPECT_EQ(strings("polyCube -ch off -n plain"), std::vector<std::string>{"plain"});
    EXPECT_TRUE(strings("ls -type polyCube").empty());
    // With no creator to supply the geometry, the six faces have to be held by the shape itself.
    EXPECT_EQ(MFnMesh(tovra_host::findNode("plainShape")).numPolygons(), 6);
}

// --- lights and cameras -------------------------------------------------------------------

TEST_F(SceneEditTest, LightAndCameraCommandsMakeTransformAndShape)
{
    // Lights answer only their shape and cameras answer both nodes, so the transform has its own
    // column and is not taken from the answer.
    struct Case {
        const char* statement;
        std::vector<std::string> answer;
        const char* transform;
        const char* shape;
        const char* type;
    };
    const Case cases[] = {
        {"pointLight -i 2 -rgb 1 0.5 0.25", {"pointLightShape1"}, "pointLight1", "pointLightShape1", "pointLight"},
        {"directionalLight", {"directionalLightShape1"}, "directionalLight1", "directionalLightShape1",
            "directionalLight"},
        {"spotLight -n key -ca 30 -p 5 -dro 2", {"keyShape"}, "key", "keyShape", "spotLight"},
        {"areaLight -d 2", {"areaLightShape1"}, "areaLight1", "areaLightShape1", "areaLight"},
        {"ambientLight -i 0.3", {"ambientLightShape1"}, "ambientLight1", "ambientLightShape1", "ambientLight"},
        {"camera -p 1 2 3 -rot 0 45 0 -fl 50", {"camera1", "cameraShape1"}, "camera1", "cameraShape1", "camera"},
    };
    // The nodes of every row stay in the scene, which lets the attribute checks after the loop
    // read them by name.
    for (const Case& c : cases) {
        MStatus status;
        EXPECT_EQ(strings(c.statement, &status), c.answer) << c.statement;
        ASSERT_TRUE(status) << c.statement << "\n" << tovra_host::logText();
        // A name given with -n goes to the transform, and the shape adds "Shape" to it, as with
        // key and keyShape.
        EXPECT_EQ(parentName(c.shape), c.transform) << c.statement;
        EXPECT_EQ(text(std::string("nodeType ") + c.shape), c.type) << c.statement;
        EXPECT_EQ(selection(), std::vector<std::string>{c.transform}) << c.statement;
    }
    EXPECT_DOUBLE_EQ(tovra_host::getNumber("pointLightShape1.intensity"), 2.0);
    EXPECT_DOUBLE_EQ(tovra_host::getNumber("pointLightShape1.colorB"), 0.25);
    // Angles are given in degrees and held in radians.
    EXPECT_NEAR(tovra_host::getNumber("keyShape.coneAngle"), 30.0 * M_PI / 180.0, 1e-12);
    // The penumbra follows the same conversion as the cone: 5 degrees are about 0.0873 radians.
    // The dropoff below is not an angle and stays as given.
    EXPECT_NEAR(tovra_host::getNumber("keyShape.penumbraAngle"), 5.0 * M_PI / 180.0, 1e-12);
    EXPECT_DOUBLE_EQ(tovra_host::getNumber("keyShape.dropoff"), 2.0);
    EXPECT_DOUBLE_EQ(tovra_host::getNumber("areaLightShape1.decayRate"), 2.0);
    EXPECT_DOUBLE_EQ(tovra_host::getNumber("cameraShape1.focalLength"), 50.0);
    EXPECT_DOUBLE_EQ(tovra_host::getNumber("camera1.translateZ"), 3.0);
    // Camera rotation is converted as well: 45 degrees become a quarter of pi, while the
    // translation keeps its plain number.
    EXPECT_NEAR(tovra_host::getNumber("camera1.rotateY"), M_PI / 4.0, 1e-12);

    // A value the light refuses leaves nothing behind.
    EXPECT_FALSE(mel("pointLight -n broken -i x"));
    // Both names are checked, since the command makes two nodes and a half-finished one could
    // leave either behind.
    EXPECT_TRUE(tovra_host::findNode("broken").isNull());
    EXPECT_TRUE(tovra_host::findNode("brokenShape").isNull());
}

// --- locked nodes -------------------------------------------------------------------------

TEST_F(SceneEditTest, LockedNodesCannotBeRenamedOrDeleted)
{
    ASSERT_TRUE(mel("createNode transform -n keep; lockNode -l 1 keep"));
    // The lock state comes back as the string "1" because the answer is read as a list of strings.
    EXPECT_EQ(strings("lockNode -q -l keep"), std::vector<std::string>{"1"});
    EXPECT_FALSE(mel("delete keep"));
    EXPECT_TRUE(logHas(Kind::Error, "Cannot delete locked node 'keep'"));
    EXPECT_FALSE(mel("rename keep other"));
    EXPECT_TRUE(logHas(Kind::Error, "locked"));
    // Both attempts failed, so the node must still be there under its old name.
    EXPECT_FALSE(tovra_host::findNode("keep").isNull());
    // The same rename and delete work once the lock is off, which shows that the lock alone
    // stopped them before.
    ASSERT_TRUE(mel("lockNode -l 0 keep; rename keep other; delete other"));
    EXPECT_TRUE(tovra_host::findNode("other").isNull());
    // As a scene file locks a node: the one just made, through the selection.
    ASSERT_TRUE(mel("createNode transform -n filed; lockNode -l 1"));
    EXPECT_FALSE(mel("delete filed"));
    // The lock state can also be asked for without -l; the answer is the same.
    EXPECT_EQ(strings("lockNode -q filed"), std::vector<std::string>{"1"});
}

// --- scene-file statements ----------------------------------------------------------------

TEST_F(SceneEditTest, UnknownTypesWhileOpeningBecomeInertNodesWithOneWarningEach)
{
    // This switch decides what an unknown type means: an inert node while a file is opening, an
    // error otherwise. It is host state, so it has to be turned off again before the stricter
    // checks below.
    tovra_host::setOpeningFile(true);
    ASSERT_TRUE(mel("createNode madeUpLinker -s -n \"madeUpLinker1\"; "
                    "createNode madeUpManager -n \"madeUpManager\"; "
                    "createNode madeUpLinker -n \"madeUpLinker2\""));
    // Plugs this host does not model are kept as written.
    ASSERT_TRUE(mel("connectAttr \"madeUpLinker1.msg\" \":defaultShaderList1.s\" -na"));
    // Neither plug belongs to a known node type, and an indexed source is accepted too. The
    // connection has to be remembered by the written names, as the disconnect below uses them.
    ASSERT_TRUE(mel("connectAttr \"madeUpManager.dli[0]\" \"madeUpLinker2.id\""));
    ASSERT_TRUE(mel("relationship \"link\" \":lightLinker1\" \":initialShadingGroup.message\" "
                    "\":defaultLightSet.message\""));
    // A default node the file's host has and this one lacks is kept for its values.
    ASSERT_TRUE(mel("select -ne :time1"));
    tovra_host::setOpeningFile(false);
    // Two nodes of this type were made but only one warning is expected, as it is given once per
    // type. With the manager's warning that makes two in all.
    EXPECT_EQ(logCount(Kind::Warning, "Unrecognized node type 'madeUpLinker'"), 1);
    EXPECT_EQ(logCount(Kind::Warning, "Unrecognized node type 'madeUpManager'"), 1);
    EXPECT_EQ(logCount(Kind::Warning, "Unrecognized node type"), 2);
    // The inert node keeps the type name from the file, so both nodeType and ls -type still work
    // with it.
    EXPECT_EQ(text("nodeType madeUpLinker2"), "madeUpLinker");
    EXPECT_EQ(selection(), std::vector<std::string>{"time1"});
    EXPECT_EQ(strings("ls -type madeUpLinker"), (std::vector<std::string>{"madeUpLinker1", "madeUpLinker2"}));
    // Outside a file the same type is refused.
    EXPECT_FALSE(mel("createNode madeUpLinker"));
    EXPECT_TRUE(logHas(Kind::Error, "Unknown object type: madeUpLinker"));
    // Both nodes exist, yet outside a file an attribute that is not known on them is an error and
    // is not kept.
    EXPECT_FALSE(mel("connectAttr \"madeUpLinker1.msg\" \"madeUpLinker2.foo\""));
    EXPECT_TRUE(logHas(Kind::Error, "cannot be found"));
    // A kept connection is one: it can be broken, once.
    EXPECT_TRUE(mel("disconnectAttr \"madeUpManager.dli[0]\" \"madeUpLinker2.id\""));
    EXPECT_FALSE(mel("disconnectAttr \"madeUpManager.dli[0]\" \"madeUpLinker2.id\""));
    // The next file's unknown types are its own: warned of again.
    tovra_host::newScene();
    tovra_host::setOpeningFile(true);
    ASSERT_TRUE(mel("createNode madeUpLinker -n madeUpLinker1"));
    tovra_host::setOpeningFile(false);
    // The log was not cleared by the new scene, so this counts the warning from the first opening
    // and one more from the second.
    EXPECT_EQ(logCount(Kind::Warning, "Unrecognized node type 'madeUpLinker'"), 2);
}

TEST_F(SceneEditTest, WhatAFileSaysBeyondTheModelIsSavedAndReopened)
{
    // A folder of this process's own, removed as the test ends.
    const struct Scratch {
        // The process id keeps test runs at the same time out of each other's files. The path is
        // set by this initializer before the constructor body creates the folder.
        std::filesystem::path path =
            std::filesystem::path(testing::TempDir()) / ("tovra_scene_edit_" + std::to_string(::getpid()));
        Scratch() { std::filesystem::create_directories(path); }
        // A destructor cleans up even when an ASSERT leaves the test early. The error_code form of
        // remove_all is used so that a failed removal does not throw from here.
        ~Scratch()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } scratch;
    const std::string folder = scratch.path.string();
    const std::string first = folder + "/scene_edit_kept.ma";
    const std::string second = folder + "/scene_edit_kept_again.ma";
    {
        // The inner block closes the stream, so the whole text is on disk before the file is
        // opened as a scene.
        std::ofstream out(first);
        // The text mixes what the host models (an instance, a shader and its group) with what it
        // does not: an unknown node type, an unknown default node, an unknown attribute on a known
        // node, and a relationship.
        out << "//Maya ASCII 2025 scene\n"
               "requires maya \"2025\";\n"
               "createNode transform -n \"World\";\n"
               "\trename -uid \"8758B900-0000-4724-5B36-8B7000000285\";\n"
               "createNode transform -n \"A\" -p \"World\";\n"
               "createNode mesh -n \"AShape\" -p \"|World|A\";\n"
               "createNode transform -n \"B\" -p \"World\";\n"
               "parent -s -nc -r -add \"|World|A|AShape\" \"B\" ;\n"
               "createNode madeUpPluginNode -n \"p1\";\n"
               "createNode lambert -n \"m\";\n"
               "createNode shadingEngine -n \"mSG\";\n"
               "select -ne :someDefaultList9;\n"
               "connectAttr \"m.oc\" \"mSG.ss\";\n"
               "connectAttr \"|World|B|AShape.iog\" \"mSG.dsm\" -na;\n"
               "connectAttr \"m.msg\" \":someDefaultList9.s\" -na;\n"
               "connectAttr \"p1.msg\" \"m.madeUpInput\";\n"
               "relationship \"link\" \":lightLinker1\" \"mSG.message\" \":defaultLightSet.message\";\n";
    }
    std::string error;
    ASSERT_TRUE(tovra_host::openSceneFile(first, &error)) << error << "\n" << tovra_host::logText();
    EXPECT_EQ(logCount(Kind::Warning, "Unrecognized node type 'madeUpPluginNode'"), 1);
    ASSERT_TRUE(tovra_host::saveSceneFile(second, &error)) << error;
    // Reads a whole file as one string, so that single lines can be searched for and two files
    // compared in full.
    const auto read = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The lines are looked for as the host writes them, not as they were read: the space before
    // the semicolon after "B" is gone, for instance. Their order in the file is not checked here.
    const std::string saved = read(second);
    for (const char* line : {"createNode madeUpPluginNode -n \"p1\";", "rename -uid \"8758B900-0000-4724-5B36-8B7000000285\";",
             "parent -s -nc -r -add \"|World|A|AShape\" \"B\";", "select -ne :someDefaultList9;",
             "connectAttr \"m.msg\" \":someDefaultList9.s\" -na;", "connectAttr \"p1.msg\" \"m.madeUpInput\";",
             "relationship \"link\" \":lightLinker1\" \"mSG.message\" \":defaultLightSet.message\";"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << "\n" << saved;
    // Reopened: the instance is still shaded, and saving again writes the same.
    ASSERT_TRUE(tovra_host::openSceneFile(second, &error)) << error << "\n" << tovra_host::logText();
    MDagPathArray paths;
    MDagPath::getAllPathsTo(tovra_host::findNode("AShape"), paths);
    // Asserted before indexing: path 0 goes through A and path 1 through B.
    ASSERT_EQ(paths.length(), 2u);
    MFnSet set(tovra_host::findNode("mSG"));
    // The file connects only the instance under B to the shading group, so after the round trip
    // the one under A must still be outside it.
    EXPECT_FALSE(set.isMember(paths[0]));
    EXPECT_TRUE(set.isMember(paths[1]));
    // The copy has the same file name in another folder, so the name cannot be a reason for the
    // two texts to differ.
    const std::string third = folder + "/scene_edit_kept_copy/scene_edit_kept_again.ma";
    std::filesystem::create_directories(folder + "/scene_edit_kept_copy");
    ASSERT_TRUE(tovra_host::saveSceneFile(third, &error)) << error;
    // The first file is not compared, since saving rewrites its layout. From the second on, the
    // text must be stable.
    EXPECT_EQ(read(third), saved);
}

TEST_F(SceneEditTest, UnknownTypeOutsideAFileIsAnError)
{
    // The host is not opening a file here, so no inert node is made; the last check looks for one
    // that might have slipped in.
    EXPECT_FALSE(mel("createNode foo"));
    EXPECT_TRUE(logHas(Kind::Error, "Unknown object type: foo"));
    EXPECT_TRUE(strings("ls -type foo").empty());
}

// --- errors -------------------------------------------------------------------------------

TEST_F(SceneEditTest, BadInputIsAnErrorWithTheHostsMessage)
{
    // The rows share these two nodes. Every statement is expected to fail, so a must still be a
    // transform and m a lambert, under the same names, when later rows use them.
    ASSERT_TRUE(mel("createNode transform -n a; createNode lambert -n m"));
    struct Case {
        const char* statement;
        const char* message;
    };
    // Each message is only a part of the logged line. Some pairs sit close together on purpose: a
    // missing set is "No object matches", while an existing node of another type "is not a set". A
    // width has to be a number and -sx a whole one, so 2.5 is refused there.
    const Case cases[] = {
        {"createNode transform -x", "Invalid flag '-x'"},
        {"createNode", "argument(s) expected"},
        {"createNode mesh -p nowhere", "No object matches name: nowhere"},
        {"createNode mesh -p m", "is not a transform"},
        {"createNode lambert -p a", "cannot take a parent"},
        {"delete nothing", "No object matches name: nothing"},
        {"delete lambert1", "Cannot delete the default node 'lambert1'"},
        {"rename nothing b", "No object matches name: nothing"},
        {"rename a \"b c\"", "not a valid name"},
        {"rename a b c", "Too many arguments"},
        {"parent a", "a child and a parent are expected"},
        {"parent a nothing", "No object matches name: nothing"},
        {"parent a a", "cannot be placed under itself"},
        {"select nothing", "No object matches name: nothing"},
        {"select -ne :nothing", "No object matches name: :nothing"},
        {"connectAttr nothing.a m.c", "No object matches name: nothing"},
        {"connectAttr m.oc", "a source and a destination plug are expected"},
        {"connectAttr m.oc a.nothing", "The destination attribute 'a.nothing' cannot be found"},
        {"connectAttr m.msg initialShadingGroup.dsm", "use -nextAvailable"},
        {"connectAttr m.oc a.t -q", "Invalid flag '-q'"},
        {"disconnectAttr m.oc a.t", "There is no connection"},
        {"nodeType nothing", "No object matches name: nothing"},
        {"currentTime -e abc", "a number is expected"},
        {"sets -e -fe nothing a", "No object matches name: nothing"},
        {"sets -e -fe m a", "is not a set"},
        {"polyCube -w wide", "Invalid argument 'wide'"},
        {"polyCube -sx 2.5", "Invalid argument '2.5'"},
        {"lockNode -l maybe a", "Invalid argument 'maybe'"},
        {"relationship \"link\"", "a relationship and the node that holds it are expected"},
    };
    for (const Case& c : cases) {
        // Several rows expect the same text, such as "No object matches name: nothing". Without
        // clearing, a row could pass on the message of an earlier one.
        tovra_host::clearCapturedLog();
        EXPECT_FALSE(mel(c.statement)) << c.statement;
        EXPECT_TRUE(logHas(Kind::Error, c.message)) << c.statement << "\n" << tovra_host::logText();
    }
}

TEST_F(SceneEditTest, CurrentTimeMovesTheScene)
{
    // Starting from 0 shows that the 1 checked next came from the query, as a new scene's current
    // frame.
    double frame = 0.0;
    ASSERT_TRUE(MGlobal::executeCommand("currentTime -q", frame));
    EXPECT_DOUBLE_EQ(frame, 1.0);
    ASSERT_TRUE(mel("currentTime 12"));
    ASSERT_TRUE(MGlobal::executeCommand("currentTime -q", frame));
    EXPECT_DOUBLE_EQ(frame, 12.0);
    // The time moves with or without -e, and a fractional frame is kept as given, not rounded to a
    // whole one.
    ASSERT_TRUE(mel("currentTime -e 3.5"));
    ASSERT_TRUE(MGlobal::executeCommand("currentTime -query", frame));
    EXPECT_DOUBLE_EQ(frame, 3.5);
}

} // namespace
