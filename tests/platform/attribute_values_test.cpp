// Attribute values as MEL and scene files give them: setAttr's typed values,
// ranges and flags, getAttr, the statements that restore a node's values, a
// mesh saved without history, addAttr/listAttr/attributeQuery and the
// attributes added to single nodes through the API.
#include "host_fixture.h"

#include <maya/MFloatArray.h>
#include <maya/MFloatPointArray.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MIntArray.h>
#include <maya/MPlug.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Gives the tests two ways to feed the host: mel() runs one piece of text and hands back its
// answer, and replay() turns stored argument lists back into statements. Most round trips here
// collect a node's statements, replay them on a new node and compare the two.
class AttributeValuesTest : public HostTest {
protected:
    // With no status pointer, a failing statement fails the test and prints the text and the
    // host's log. With one, the expectation always holds and the caller must judge the status
    // itself, which is how the error tests run statements meant to fail. The result text is
    // returned either way.
    static std::string mel(const std::string& text, MStatus* status = nullptr)
    {
        std::string result;
        const MStatus s = tovra_host::runMel(text, &result);
        if (status)
            *status = s;
        EXPECT_TRUE(status || s) << text << "\n" << tovra_host::logText();
        return result;
    }

    // Runs the statements (a command name and the words after it) on the node.
    static void replay(const MObject& node, const std::string& command, const std::vector<std::string>& statements)
    {
        // The stored statements name a plug such as ".t" without a node, so the selection decides
        // which node receives them. The selection stays on this node afterwards, so later
        // statements starting with a dot go there too.
        tovra_host::setSelection({node});
        for (const std::string& s : statements)
            mel(command + " " + s + ";");
    }
};

// --- Every value type -------------------------------------------------------------------------

TEST_F(AttributeValuesTest, EveryValueTypeIsSetAnsweredStoredAndRestored)
{
    // One row is a full trip: the attribute is added, set and read, then rebuilt on a second node
    // from what the first one stores.
    struct Case {
        const char* add;   // addAttr statements (words after the command), ';'-separated children
        const char* plug;  // the attribute
        const char* value; // setAttr's words after the plug
        const char* got;   // what getAttr answers
        const char* type;  // what getAttr -type answers
    };
    // The expected answers also fix the number format: a double comes back with all the digits it
    // needs (0.30000000000000004), a float as the short 0.1. In the compound rows the parent is
    // added first, because its children refer to it with -p.
    const Case cases[] = {
        {"-ln flag -at bool", "flag", "yes", "1", "bool"},
        {"-ln count -at long", "count", "-7", "-7", "long"},
        {"-ln small -at short", "small", "12", "12", "short"},
        {"-ln tiny -at byte", "tiny", "3", "3", "byte"},
        {"-ln ratio -at double", "ratio", "0.30000000000000004", "0.30000000000000004", "double"},
        {"-ln weight -at \"float\"", "weight", "0.1", "0.1", "float"},
        {"-ln mode -at enum -en \"a:b:c\"", "mode", "2", "2", "enum"},
        {"-ln off -at double3;-ln offX -at double -p off;-ln offY -at double -p off;-ln offZ -at double -p off",
            "off", "-type \"double3\" 1 2.5 -3e-12", "1 2.5 -3e-12", "double3"},
        {"-ln tint -at float3 -uac;-ln tintR -at \"float\" -p tint;-ln tintG -at \"float\" -p tint;"
         "-ln tintB -at \"float\" -p tint",
            "tint", "1 0 0.5", "1 0 0.5", "float3"},
        {"-ln pair -at long2;-ln pairA -at long -p pair;-ln pairB -at long -p pair", "pair", "-type \"long2\" 4 -5",
            "4 -5", "long2"},
        {"-ln text -dt \"string\"", "text", "-type \"string\" \"a \\\"q\\\" b\"", "a \"q\" b", "string"},
        {"-ln xf -dt \"matrix\"", "xf", "-type \"matrix\" 1 0 0 0 0 1 0 0 0 0 1 0 5 6.25 -7 1",
            "1 0 0 0 0 1 0 0 0 0 1 0 5 6.25 -7 1", "matrix"},
        {"-ln names -dt \"stringArray\"", "names", "-type \"stringArray\" 3 \"x\" \"y z\" \"\"", "x y z ",
            "stringArray"},
        {"-ln ids -dt \"Int32Array\"", "ids", "-type \"Int32Array\" 3 1 -2 3", "1 -2 3", "Int32Array"},
        {"-ln ds -dt \"doubleArray\"", "ds", "-type \"doubleArray\" 2 0.5 1e-300", "0.5 1e-300", "doubleArray"},
        {"-ln fs -dt \"floatArray\"", "fs", "-type \"floatArray\" 2 0.25 8", "0.25 8", "floatArray"},
        {"-ln faces -dt \"componentList\"", "faces", "-type \"componentList\" 2 \"f[480:485]\" \"vtx[3]\"",
            "f[480:485] vtx[3]", "componentList"},
    };
    for (const Case& c : cases) {
        // All rows share the assertions below, so the trace tells which attribute a failure
        // belongs to.
        SCOPED_TRACE(c.plug);
        // Each pass creates "ball" and "copy" again, so the nodes of the previous row must be gone
        // first.
        tovra_host::resetHost();
        const MObject node = tovra_host::createNode("transform", "ball");
        std::string adds = c.add;
        // Splits the list at its semicolons. For the last piece find() gives npos, which min()
        // cuts to the length, so the next start lies past the end and the loop stops. With "a;b",
        // of length 3, the pieces start at 0 and 2 and the next start is 4.
        for (std::size_t at = 0; at <= adds.size();) {
            const std::size_t end = std::min(adds.find(';', at), adds.size());
            mel("addAttr " + adds.substr(at, end - at) + " ball;");
            at = end + 1;
        }
        mel(std::string("setAttr ball.") + c.plug + " " + c.value + ";");
        EXPECT_EQ(mel(std::string("getAttr ball.") + c.plug + ";"), c.got);
        EXPECT_EQ(mel(std::string("getAttr -type ball.") + c.plug + ";"), c.type);

        // What a scene file keeps makes the same attribute and value on a fresh node.
        const std::vector<std::string> added = tovra_host::addedAttributes(node);
        // Taken from the original before the copy exists. The lists contain no node name, so the
        // same text can be replayed on another node and compared with what that node stores.
        const std::vector<std::string> stored = tovra_host::storedValues(node);
        EXPECT_FALSE(stored.empty());
        const MObject fresh = tovra_host::createNode("transform", "copy");
        // Attributes come before values: the setAttr statements refer to attributes that a fresh
        // transform does not have yet.
        replay(fresh, "addAttr", added);
        replay(fresh, "setAttr", stored);
        EXPECT_EQ(mel(std::string("getAttr copy.") + c.plug + ";"), c.got);
        // Comparing the stored text as well as the value shows that saving a restored node gives
        // the same statements, so repeated saves do not drift.
        EXPECT_EQ(tovra_host::storedValues(fresh), stored);
        EXPECT_EQ(tovra_host::addedAttributes(fresh), added);
    }
}

// A new transform stores nothing, and setting scaleX to its default of 1 adds no statement either.
// The expected list also fixes the order, which is not the order of setting: visibility is set
// after translate and rotate order but is written first.
TEST_F(AttributeValuesTest, BuiltInValuesAreWrittenWithTheirTypesAndOnlyWhenChanged)
{
    const MObject ball = tovra_host::createNode("transform", "ball");
    const MObject file = tovra_host::createNode("file", "tex");
    EXPECT_TRUE(tovra_host::storedValues(ball).empty());
    mel("setAttr \"ball.t\" -type \"double3\" 1 0.1 -2; setAttr ball.ro 3; setAttr -k off ball.v; setAttr ball.sx 1;");
    mel("setAttr :tex.ftn -type \"string\" \"images/a b.png\";");
    // Visibility keeps its default value, so its statement holds the flag alone with no value
    // after the plug.
    EXPECT_EQ(tovra_host::storedValues(ball),
        (std::vector<std::string>{"-k off \".v\"", "\".t\" -type \"double3\" 1 0.1 -2", "\".ro\" 3"}));
    EXPECT_EQ(tovra_host::storedValues(file),
        (std::vector<std::string>{"\".ftn\" -type \"string\" \"images/a b.png\""}));
    EXPECT_EQ(mel("getAttr -k ball.v;"), "0");
    EXPECT_EQ(mel("getAttr ball.ty;"), "0.1");
    EXPECT_EQ(mel("getAttr |ball.t;"), "1 0.1 -2");
    // A float attribute keeps float precision: set through the API as a float, it reads and saves as written.
    const MObject shader = tovra_host::createNode("lambert", "paint");
    // 0.1f widened to double is about 0.10000000149, so printing it as a double would give those
    // extra digits instead of 0.1.
    MFnDependencyNode(shader).findPlug("diffuse", true).setValue(0.1f);
    EXPECT_EQ(mel("getAttr paint.dc;"), "0.1");
    EXPECT_EQ(tovra_host::storedValues(shader), (std::vector<std::string>{"\".dc\" 0.1"}));
}

TEST_F(AttributeValuesTest, AnglesAreGivenInTheSceneUnitAndHeldInRadians)
{
    const MObject ball = tovra_host::createNode("transform", "ball");
    const MObject spot = tovra_host::createNode("spotLight", "spotShape");
    const double pi = 3.14159265358979323846;
    MFnDependencyNode fn(ball);
    // Degrees, as a scene file written in them gives them.
    mel("setAttr \"ball.r\" -type \"double3\" 90 0 -45; setAttr spotShape.ca 60;");
    // MPlug reads radians whatever unit the statements use, so 90 degrees must arrive as pi/2. The
    // small tolerance allows for rounding in the conversion.
    EXPECT_NEAR(fn.findPlug("rotateX", true).asDouble(), pi / 2.0, 1e-12);
    EXPECT_NEAR(fn.findPlug("rotateZ", true).asDouble(), -pi / 4.0, 1e-12);
    EXPECT_NEAR(MFnDependencyNode(spot).findPlug("coneAngle", true).asDouble(), pi / 3.0, 1e-12);
    EXPECT_EQ(mel("getAttr ball.rx;"), "90");
    EXPECT_EQ(mel("getAttr ball.r;"), "90 0 -45");
    EXPECT_EQ(tovra_host::storedValues(ball), (std::vector<std::string>{"\".r\" -type \"double3\" 90 0 -45"}));
    // An added angle takes its default in the same unit.
    mel("addAttr -ln tilt -at doubleAngle -dv 30 ball;");
    // The default of 30 is read as degrees, hence pi/6.
    EXPECT_NEAR(fn.findPlug("tilt", true).asDouble(), pi / 6.0, 1e-12);
    // In radians the values pass unchanged; the unit a file names is the one its values are in.
    mel("currentUnit -a rad; setAttr ball.ry 0.5;");
    EXPECT_DOUBLE_EQ(fn.findPlug("rotateY", true).asDouble(), 0.5);
    // rotateX was set as 90 degrees before the unit changed. Reading it now gives pi/2, so the
    // unit affects how a value is written out and not what is held. The text must carry enough
    // digits for the parsed number to match pi/2 almost exactly.
    EXPECT_DOUBLE_EQ(std::stod(mel("getAttr ball.rx;")), pi / 2.0);
    mel("currentUnit -a deg;");
}

TEST_F(AttributeValuesTest, SelectionRangesAndWrappedStatements)
{
    const MObject chooser = tovra_host::createNode("uvChooser", "chooser");
    // The statement below names no node, so the chooser has to be selected first.
    tovra_host::setSelection({chooser});
    // A long value list wraps onto further lines, as the file writer wraps it.
    mel("setAttr -s 3 \".uvs[0:2]\"\n\t\t -type \"string\" \"a\"\n\t\t \"-b\" \"c\";");
    // A quoted word that starts with a dash is data: "-b" must land in element 1 and not be taken
    // for a flag.
    EXPECT_EQ(mel("getAttr chooser.uvs[1];"), "-b");
    EXPECT_EQ(mel("getAttr -s chooser.uvs;"), "3");
    EXPECT_EQ(mel("getAttr chooser.uvs;"), "a -b c");
    const MObject node = tovra_host::createNode("transform", "ball");
    tovra_host::setSelection({node});
    // The children are added to a multi compound, so each element of pts gets its own ptsU and
    // ptsV.
    mel("addAttr -ln pts -at float2 -m; addAttr -ln ptsU -at \"float\" -p pts; addAttr -ln ptsV -at \"float\" -p pts;");
    mel("setAttr \".pts[2:3]\" -type \"float2\" 0 1 2.5 3;");
    // The range 2:3 takes two numbers per element: element 2 gets 0 1 and element 3 gets 2.5 3.
    EXPECT_EQ(mel("getAttr ball.pts[3];"), "2.5 3");
    // Setting elements 2 and 3 does not create 0 and 1; the array stays sparse.
    EXPECT_EQ(mel("getAttr -mi ball.pts;"), "2 3");
}

// --- A mesh saved without history -------------------------------------------------------------

// A unit cube as the host saves one without construction history.
const char* const kCubeBlock = R"(	setAttr -k off ".v";
	setAttr ".vir" yes;
	setAttr ".vif" yes;
	setAttr ".uvst[0].uvsn" -type "string" "map1";
	setAttr -s 14 ".uvst[0].uvsp[0:13]" -type "float2" 0.375 0 0.625 0 0.375 0.25
		 0.625 0.25 0.375 0.5 0.625 0.5 0.375 0.75 0.625 0.75 0.375 1 0.625 1 0.875 0 0.875
		 0.25 0.125 0 0.125 0.25;
	setAttr ".cuvs" -type "string" "map1";
	setAttr ".dcc" -type "string" "Ambient+Diffuse";
	setAttr ".covm[0]"  0 1 1;
	setAttr -s 8 ".vt[0:7]"  -0.5 -0.5 0.5 0.5 -0.5 0.5 -0.5 0.5 0.5 0.5 0.5 0.5
		 -0.5 0.5 -0.5 0.5 0.5 -0.5 -0.5 -0.5 -0.5 0.5 -0.5 -0.5;
	setAttr -s 12 ".ed[0:11]"  0 1 0 2 3 0 4 5 0 6 7 0 0 2 0 1 3 0 2 4 0
		 3 5 0 4 6 0 5 7 0 6 0 0 7 1 0;
	setAttr -s 24 ".n[0:23]" -type "float3"  0 0 1 0 0 1 0 0 1 0 0 1 0 1 0 0 1 0 0 1 0 0 1 0
		 0 0 -1 0 0 -1 0 0 -1 0 0 -1 0 -1 0 0 -1 0 0 -1 0 0 -1 0 1 0 0 1 0 0 1 0 0 1 0 0
		 -1 0 0 -1 0 0 -1 0 0 -1 0 0;
	setAttr -s 6 -ch 24 ".fc[0:5]" -type "polyFaces" 
		f 4 0 5 -2 -5
		mu 0 4 0 1 3 2
		f 4 1 7 -3 -7
		mu 0 4 2 3 5 4
		f 4 2 9 -4 -9
		mu 0 4 4 5 7 6
		f 4 3 11 -1 -11
		mu 0 4 6 7 9 8
		f 4 -12 -10 -8 -6
		mu 0 4 1 10 11 3
		f 4 10 4 6 8
		mu 0 4 12 0 2 13;
	setAttr ".cd" -type "dataPolyComponent" Index_Data Edge 0 ;
)";

// A mesh as the API reports it, flattened into plain vectors so that two meshes can be compared
// with one ==. Points and normals take three floats per entry. The comparison is exact, with no
// tolerance, so a round trip has to bring back the same floats.
struct MeshSnapshot {
    std::vector<float> points, u, v, normals;
    std::vector<int> counts, connects, uvCounts, uvIds;
    std::vector<std::string> sets;
    bool operator==(const MeshSnapshot&) const = default;
};

MeshSnapshot snapshot(const MObject& mesh)
{
    MeshSnapshot s;
    MFnMesh fn(mesh);
    MFloatPointArray points;
    // Points are read in object space, the default, so the parent transform's placement does not
    // enter the comparison.
    fn.getPoints(points);
    for (unsigned int i = 0; i < points.length(); ++i)
        s.points.insert(s.points.end(), {points[i].x, points[i].y, points[i].z});
    MIntArray counts, connects, uvCounts, uvIds;
    fn.getVertices(counts, connects);
    // No set name is given, so the ids, like the coordinates from getUVs below, belong to the
    // current UV set. Other sets show up in the snapshot by name alone.
    fn.getAssignedUVs(uvCounts, uvIds);
    for (unsigned int i = 0; i < counts.length(); ++i)
        s.counts.push_back(counts[i]);
    for (unsigned int i = 0; i < connects.length(); ++i)
        s.connects.push_back(connects[i]);
    for (unsigned int i = 0; i < uvCounts.length(); ++i)
        s.uvCounts.push_back(uvCounts[i]);
    for (unsigned int i = 0; i < uvIds.length(); ++i)
        s.uvIds.push_back(uvIds[i]);
    MFloatArray u, v;
    fn.getUVs(u, v);
    // getUVs fills both arrays to the same length, so u's length serves for v as well.
    for (unsigned int i = 0; i < u.length(); ++i) {
        s.u.push_back(u[i]);
        s.v.push_back(v[i]);
    }
    MFloatVectorArray normals;
    fn.getNormals(normals);
    for (unsigned int i = 0; i < normals.length(); ++i)
        s.normals.insert(s.normals.end(), {normals[i].x, normals[i].y, normals[i].z});
    MStringArray sets;
    fn.getUVSetNames(sets);
    for (unsigned int i = 0; i < sets.length(); ++i)
        s.sets.push_back(sets[i].asChar());
    return s;
}

TEST_F(AttributeValuesTest, MeshWithoutHistoryBecomesItsPolygonsAndRoundTrips)
{
    const MObject transform = tovra_host::createNode("transform", "pCube1");
    const MObject mesh = tovra_host::createNode("mesh", "pCubeShape1", transform);
    // The block includes values that are merely kept as written, such as ".cd", and the
    // file-reading state is the one in which unknown attributes are kept instead of refused. It
    // stays on for the replay onto the copy, whose statements hold the same values.
    tovra_host::setOpeningFile(true);
    tovra_host::setSelection({mesh});
    mel(kCubeBlock);

    const MeshSnapshot cube = snapshot(mesh);
    // Eight vertices with three coordinates each.
    EXPECT_EQ(cube.points.size(), 24u);
    EXPECT_EQ(cube.counts, (std::vector<int>{4, 4, 4, 4, 4, 4}));
    // Each face's vertices are its edges' starts: edge e runs v0 -> v1, -1-e the other way.
    EXPECT_EQ(cube.connects,
        (std::vector<int>{0, 1, 3, 2, 2, 3, 5, 4, 4, 5, 7, 6, 6, 7, 1, 0, 1, 7, 5, 3, 6, 0, 2, 4}));
    // These are the ids of the "mu" lines in face order. 24 face corners share 14 coordinates,
    // because corners on either side of an uncut edge use the same id.
    EXPECT_EQ(cube.uvIds,
        (std::vector<int>{0, 1, 3, 2, 2, 3, 5, 4, 4, 5, 7, 6, 6, 7, 9, 8, 1, 10, 11, 3, 12, 0, 2, 13}));
    EXPECT_EQ(cube.u.size(), 14u);
    // The eleventh pair in the block is 0.875 0, so this checks that pairs are counted correctly
    // across the wrapped lines.
    EXPECT_FLOAT_EQ(cube.u[10], 0.875f);
    EXPECT_EQ(cube.sets, (std::vector<std::string>{"map1"}));
    // Has to stop the test on a mismatch, because the next line takes a slice that needs these
    // elements. 24 normals of three floats make 72.
    ASSERT_EQ(cube.normals.size(), 72u);
    // Floats 12 to 14 are the fifth normal, the first one after the four that point along +z.
    EXPECT_EQ(std::vector<float>(cube.normals.begin() + 12, cube.normals.begin() + 15), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(mel("getAttr -s pCubeShape1.vt;"), "8");
    EXPECT_EQ(mel("getAttr pCubeShape1.vt[7];"), "0.5 -0.5 -0.5");

    // What a file keeps of it makes the same mesh on a fresh node, and says the same again.
    const std::vector<std::string> stored = tovra_host::storedValues(mesh);
    const MObject copy = tovra_host::createNode("mesh", "copyShape", tovra_host::createNode("transform", "copy"));
    replay(copy, "setAttr", stored);
    EXPECT_EQ(snapshot(copy), cube);
    // Equal geometry alone would miss values that do not reach MFnMesh, so the stored text is
    // compared too.
    EXPECT_EQ(tovra_host::storedValues(copy), stored);
    // The values the stand-in does not model are kept as written.
    std::string all;
    // Joined into one text so that a failed search can print everything the mesh stores.
    for (const std::string& s : stored)
        all += s + "\n";
    EXPECT_NE(all.find("\".vir\" yes"), std::string::npos) << all;
    EXPECT_NE(all.find("\".cd\" -type \"dataPolyComponent\" Index_Data Edge 0"), std::string::npos) << all;
}

// A quad split into two triangles, sized first and then filled in
// consecutive chunks; later chunks leave out -type.
const char* const kQuadBlock
    = "setAttr -s 4 \".vt\"; setAttr \".vt[0:1]\" 0 0 0 1 0 0; setAttr \".vt[2:3]\" 1 1 0 0 1 0;"
      "setAttr -s 5 \".ed\"; setAttr \".ed[0:4]\" 0 1 0 1 2 0 2 3 0 3 0 0 0 2 1;"
      "setAttr -s 2 \".uvst[0].uvsp\"; setAttr \".uvst[0].uvsp[0:1]\" -type \"float2\" 0 0 1 0;"
      "setAttr \".uvst[0].uvsp[2:3]\" 1 1 0 1;"
      "setAttr \".fc[0]\" -type \"polyFaces\" f 3 0 1 -5 mu 0 3 0 1 2;"
      "setAttr \".fc[1]\" f 3 4 2 3 mu 0 3 0 2 3;";

// Sizes, ranges and types may come in separate statements: a later chunk without -type takes the
// type of its attribute, and a face can be added on its own. The result must be the same as if the
// data came in one piece.
TEST_F(AttributeValuesTest, MeshDataInChunksAndWithoutTypes)
{
    const MObject mesh = tovra_host::createNode("mesh", "gridShape", tovra_host::createNode("transform", "grid"));
    tovra_host::setSelection({mesh});
    mel(kQuadBlock);
    const MeshSnapshot grid = snapshot(mesh);
    EXPECT_EQ(grid.counts, (std::vector<int>{3, 3}));
    // Edge 4 is the diagonal from 0 to 2. The first face, 0 1 -5, walks it backwards and starts
    // there at 2, giving 0 1 2; the second, 4 2 3, walks it forwards from 0, giving 0 2 3.
    EXPECT_EQ(grid.connects, (std::vector<int>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(grid.uvIds, (std::vector<int>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(grid.u, (std::vector<float>{0, 1, 1, 0}));
    const MObject copy = tovra_host::createNode("mesh", "copyShape", tovra_host::createNode("transform", "copy"));
    replay(copy, "setAttr", tovra_host::storedValues(mesh));
    EXPECT_EQ(snapshot(copy).connects, grid.connects);
    EXPECT_EQ(snapshot(copy).points, grid.points);
    EXPECT_EQ(snapshot(copy).uvIds, grid.uvIds);
    // A face set again replaces that face alone.
    mel("setAttr gridShape.fc[0] -type \"polyFaces\" f 3 4 -2 -1 mu 0 3 0 2 1;");
    // Face 0 is now 4 -2 -1: edge 4 starts at 0, edge 1 reversed at 2 and edge 0 reversed at 1.
    // The winding is flipped to 0 2 1 while the second triangle keeps its 0 2 3. The statement
    // names gridShape because replay() left the copy selected.
    EXPECT_EQ(snapshot(mesh).connects, (std::vector<int>{0, 2, 1, 0, 2, 3}));
    EXPECT_EQ(snapshot(mesh).uvIds, (std::vector<int>{0, 2, 1, 0, 2, 3}));
}

// --- Errors ---------------------------------------------------------------------------------------

TEST_F(AttributeValuesTest, BrokenStatementsAreClearErrors)
{
    tovra_host::createNode("transform", "ball");
    const MObject mesh = tovra_host::createNode("mesh", "meshShape", tovra_host::createNode("transform", "m"));
    mel("addAttr -ln xf -dt \"matrix\" ball; addAttr -ln names -dt \"stringArray\" ball;");
    // Cases that start with a dot go to this mesh; the others name their node.
    tovra_host::setSelection({mesh});
    // Four points and two edges give the counts that the messages quote, such as "after the 4 the
    // mesh has" and "names edge 7 of 2". No face is set here, so the polygon count at the end must
    // still be 0.
    mel("setAttr -s 4 \".vt[0:3]\" 0 0 0 1 0 0 1 1 0 0 1 0; setAttr \".ed[0:1]\" 0 1 0 1 2 0;");
    struct Case {
        const char* statement;
        // Part of the expected log text, searched for as a substring.
        const char* message;
    };
    // Limits on size and gaps in the data are separate errors. Announcing 5000000 vertices is too
    // large, while element 3999999 is refused because it would leave a hole after the 4 existing
    // ones. In the same way UV set 63 gets as far as the check on its coordinates, but set 3999999
    // is refused for its index.
    const Case cases[] = {
        {"setAttr ball.foo 1", "No object matches name: ball.foo"},
        {"setAttr nobody.tx 1", "No object matches name: nobody.tx"},
        {"setAttr ball.tx abc", "Error reading data element number 1: abc"},
        {"setAttr ball.tx \"1\"", "Error reading data element number 1: 1"},
        {"setAttr ball.t -type \"bogus\" 1 2 3", "Unknown data type: \"bogus\""},
        {"setAttr ball.t -type \"string\" \"x\"", "is of type double3, not string"},
        {"setAttr ball.t 1 2", "Not enough data was provided"},
        {"setAttr ball.tx 1 2", "Too many values: '2'"},
        {"setAttr -s 999999999 ball.iog", "too large"},
        {"setAttr -s -3 ball.iog", "an unsigned integer is expected"},
        {"setAttr ball.iog[2000000000].og[0].gid 1", "too large"},
        {"setAttr -foo ball.tx 1", "Invalid flag '-foo'"},
        {"setAttr ball.xf -type \"matrix\" \"xform\" 1 1 1", "\"xform\" form of a matrix"},
        {"setAttr ball.xf -type \"matrix\" 1 0 0", "Not enough data was provided"},
        {"setAttr ball.names -type \"stringArray\" 5 \"a\" \"b\"", "5 items are announced, 2 given"},
        {"setAttr ball.names -type \"stringArray\" 99999999999", "out of range"},
        {"setAttr ball.msg 1", "takes no value"},
        {"setAttr \".vt[0:3]\" 1 2 3", "12 values are expected, 3 given"},
        {"setAttr -s 5000000 \".vt\"", "too large"},
        {"setAttr \".vt[3999999]\" 1 2 3", "start at element 3999999, after the 4 the mesh has"},
        {"setAttr \".uvst[63].uvsp[3999999]\" 1 2", "after the 0 the mesh has"},
        {"setAttr \".ed[0:0]\" 0 99 0", "names vertex 99"},
        {"setAttr \".fc[0:1]\" -type \"polyFaces\" f 3 0 1 -1", "2 faces are announced, 1 given"},
        {"setAttr \".fc[0]\" -type \"polyFaces\" f 4 0 1", "not complete"},
        {"setAttr \".fc[0]\" -type \"polyFaces\" f 2 0 7", "names edge 7 of 2"},
        {"setAttr \".fc[0]\" -type \"polyFaces\" f 2 0 1 h 1 0", "not supported"},
        {"setAttr \".cuvs\" -type \"string\" \"nothing\"", "no uv set named"},
        {"setAttr \".uvst[3999999].uvsn\" -type \"string\" \"far\"", "uv set index 3999999 is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // Without this, a message left by an earlier case could satisfy the search.
        tovra_host::clearCapturedLog();
        MStatus status;
        mel(std::string(c.statement) + ";", &status);
        EXPECT_FALSE(status);
        EXPECT_NE(tovra_host::logText().find(c.message), std::string::npos) << tovra_host::logText();
    }
    // Nothing of the refused statements stuck.
    EXPECT_EQ(mel("getAttr ball.t;"), "0 0 0");
    EXPECT_EQ(MFnMesh(mesh).numPolygons(), 0);
    // While a file is read, a value of the wrong type is still refused; an unknown attribute is kept.
    tovra_host::setOpeningFile(true);
    MStatus status;
    mel("setAttr ball.tx abc;", &status);
    EXPECT_FALSE(status);
    mel("setAttr -k on ball.foo -type \"string\" \"x y\";");
    EXPECT_EQ(tovra_host::storedValues(tovra_host::findNode("ball")).back(), "-k on \".foo\" -type \"string\" \"x y\"");
}

TEST_F(AttributeValuesTest, LockedPlugsRefuseValuesUntilUnlocked)
{
    tovra_host::createNode("transform", "ball");
    // The value in the same statement that sets the lock still lands; the lock holds from the next
    // statement on.
    mel("setAttr -l on ball.tx 2;");
    MStatus status;
    mel("setAttr ball.tx 3;", &status);
    EXPECT_FALSE(status);
    EXPECT_EQ(mel("getAttr ball.tx;"), "2");
    EXPECT_EQ(mel("getAttr -l ball.tx;"), "1");
    // Unlocking and setting work in one statement too, so the flag has to take effect before the
    // value is checked against the lock.
    mel("setAttr -l off ball.tx 4;");
    EXPECT_EQ(mel("getAttr ball.tx;"), "4");
    // A locked compound holds its children.
    mel("setAttr -l on ball.s;");
    // The lock sits on the parent alone, yet it must stop both a single child and a write to the
    // whole compound.
    mel("setAttr ball.sy 3;", &status);
    EXPECT_FALSE(status);
    mel("setAttr ball.s 1 2 3;", &status);
    EXPECT_FALSE(status);
    EXPECT_EQ(mel("getAttr ball.s;"), "1 1 1");
    // Although translateX alone was set, the value is written through its parent as a triple. The
    // lock flag on ".tx" is written even though it is off again, and ".s" has its flag but no
    // value because the scale never left its default.
    EXPECT_EQ(tovra_host::storedValues(tovra_host::findNode("ball")),
        (std::vector<std::string>{"\".t\" -type \"double3\" 4 0 0", "-l off \".tx\"", "-l on \".s\""}));
}

// Most of the statements make no sense, and that is fine: whatever they leave behind must still be
// something the host can write out and read back to the same state.
TEST_F(AttributeValuesTest, RandomStatementsLeaveValuesThatRoundTrip)
{
    // Words of setAttr statements, valid and not, drawn at random (a fixed seed).
    const char* const words[] = {"-s", "-k", "on", "-l", "off", "-cb", "-av", "-ch", "-type", "\"double3\"",
        "\"polyFaces\"", "\"string\"", "\"float2\"", "\"matrix\"", "\"stringArray\"", "f", "mu", "h", "0", "1",
        "-1", "3", "2", "4", "99999999", "-5", "0.5", "1e300", "abc", "\"x\"", ".vt[0:3]", ".vt", ".ed[0:2]",
        ".fc[0:1]", ".fc[0]", ".n[0:1]", ".pt[0:1]", ".uvst[0].uvsp[0:1]", ".uvst[1].uvsn", ".cuvs", ".t", ".tx",
        ".v", ".ro", ".iog[0].og[1].gid", ".iog[0:2].og[0].gid", ".xf", ".names", ".wt", ".foo", ".uvst", ".msg", "["};
    const MObject ball = tovra_host::createNode("transform", "ball");
    const MObject mesh = tovra_host::createNode("mesh", "meshShape", ball);
    // Adds the attributes behind the words .xf, .names and .wt, so that some of the drawn
    // statements can succeed on the transform.
    mel("addAttr -ln xf -dt \"matrix\" ball; addAttr -ln names -dt \"stringArray\" ball;"
        "addAttr -ln weight -sn wt -at \"float\" -min -2 -max 2 ball;");
    tovra_host::setSelection({mesh});
    // Starts from a valid quad, so drawn edges and faces have existing data to refer to or to
    // disturb.
    mel(kQuadBlock);
    // The standard fixes the output of mt19937 for a given seed, and the draws use plain
    // remainders instead of a library distribution, so the same statements come up on each
    // platform.
    std::mt19937 random(7);
    for (int i = 0; i < 4000; ++i) {
        // Even passes aim at the mesh and odd ones at the transform, since the drawn plugs name no
        // node.
        tovra_host::setSelection({i % 2 ? ball : mesh});
        std::string statement = "setAttr";
        // The count is drawn once, at the start of the loop, and gives 1 to 12 words.
        for (unsigned int k = 1 + random() % 12; k > 0; --k)
            statement += std::string(" ") + words[random() % (sizeof words / sizeof *words)];
        // Called directly and not through mel(), which would report each refused statement as a
        // test failure.
        tovra_host::runMel(statement + ";");
        tovra_host::clearCapturedLog();
    }
    const MObject copy = tovra_host::createNode("transform", "copy");
    const MObject copyMesh = tovra_host::createNode("mesh", "copyShape", copy);
    // The mesh needs no such step, because attributes were added to the transform alone.
    replay(copy, "addAttr", tovra_host::addedAttributes(ball));
    replay(copy, "setAttr", tovra_host::storedValues(ball));
    replay(copyMesh, "setAttr", tovra_host::storedValues(mesh));
    EXPECT_EQ(tovra_host::storedValues(copy), tovra_host::storedValues(ball));
    EXPECT_EQ(tovra_host::storedValues(copyMesh), tovra_host::storedValues(mesh));
    // Matching text does not prove matching geometry, so the meshes are compared through the API
    // as well.
    EXPECT_EQ(snapshot(copyMesh), snapshot(mesh));
}

// --- addAttr, listAttr, attributeQuery --------------------------------------------------------------

TEST_F(AttributeValuesTest, AddedAttributesAreListedAndQueried)
{
    tovra_host::createNode("transform", "ball");
    mel("addAttr -ln \"weight\" -sn \"wt\" -at double -min 0 -max 10 -smn 1 -smx 5 -dv 2 -k true ball;"
        "addAttr -ln mode -at enum -en \"off:on:auto=5\" ball;"
        "addAttr -ln offset -at double3 ball; addAttr -ln offsetX -at double -p offset ball;"
        "addAttr -ln offsetY -at double -p offset ball; addAttr -ln offsetZ -at double -p offset ball;");
    // Nothing has been set yet, so the default from -dv answers.
    EXPECT_EQ(mel("getAttr ball.wt;"), "2");
    mel("setAttr ball.weight 20;");
    // 20 is cut to the hard maximum of 10. The soft maximum of 5 does not limit values.
    EXPECT_EQ(mel("getAttr ball.wt;"), "10");
    struct Case {
        const char* query;
        const char* answer;
    };
    // The nice names come from the long names: a capital starts a new word, so offsetX gives
    // "Offset X". The enum's maximum is 5 and not 2, since "auto=5" sets its index explicitly. The
    // -ud lists follow the order of adding, each compound followed by its children.
    const Case cases[] = {
        {"attributeQuery -n ball -ex weight", "1"},
        {"attributeQuery -n ball -ex nothing", "0"},
        {"attributeQuery -n ball -nn weight", "Weight"},
        {"attributeQuery -n ball -nn offsetX", "Offset X"},
        {"attributeQuery -n ball -min wt", "0"},
        {"attributeQuery -n ball -max wt", "10"},
        {"attributeQuery -n ball -smn wt", "1"},
        {"attributeQuery -n ball -smx wt", "5"},
        {"attributeQuery -n ball -le mode", "off:on:auto=5"},
        {"attributeQuery -n ball -max mode", "5"},
        {"attributeQuery -n ball -lc offset", "offsetX offsetY offsetZ"},
        {"attributeQuery -n ball -at offset", "double3"},
        {"attributeQuery -n ball -k weight", "1"},
        {"attributeQuery -typ transform -nn translateX", "Translate X"},
        {"attributeQuery -typ camera -ex fl", "1"},
        {"attributeQuery -typ lambert -lc color", "colorR colorG colorB"},
        {"listAttr -ud ball", "weight mode offset offsetX offsetY offsetZ"},
        {"listAttr -ud -sn ball", "wt mode offset offsetX offsetY offsetZ"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mel(std::string(c.query) + ";"), c.answer) << c.query;
    // The list is padded with a space at both ends so that the name matches as a whole word, even
    // in first or last place.
    EXPECT_NE((" " + mel("listAttr -k ball;") + " ").find(" weight "), std::string::npos);
    mel("setAttr ball.mode 5;");
    EXPECT_EQ(mel("getAttr -as ball.mode;"), "auto");
    MStatus status;
    // These cover a name already taken, an unknown type, a missing parent, a name starting with a
    // digit and a fourth child for a double3. Asking for the nice name of an unknown attribute is
    // an error, whereas -ex above simply answers 0 for one.
    for (const char* bad : {"addAttr -ln weight -at double ball", "addAttr -ln other -at bogus ball",
             "addAttr -ln kid -at double -p nothing ball", "addAttr -ln \"9lives\" ball",
             "addAttr -ln extra -at double -p offset ball", "attributeQuery -n ball -nn nothing",
             "attributeQuery -n nobody -ex x"}) {
        mel(std::string(bad) + ";", &status);
        EXPECT_FALSE(status) << bad;
    }
}

// --- Attributes added through the API ----------------------------------------------------------------

TEST_F(AttributeValuesTest, DependencyNodeAddsAndRemovesItsOwnAttributes)
{
    const MObject ball = tovra_host::createNode("transform", "ball");
    const MObject other = tovra_host::createNode("transform", "other");
    MFnDependencyNode fn(ball);
    // Serves both as the count to return to after removal and as the index where the new attribute
    // must appear.
    const unsigned int before = fn.attributeCount();
    MFnNumericAttribute numeric;
    const MObject spin = numeric.create("spin", "spn", MFnNumericData::kDouble, 1.5);
    ASSERT_TRUE(fn.addAttribute(spin));
    EXPECT_TRUE(fn.hasAttribute("spin"));
    EXPECT_TRUE(fn.hasAttribute("spn"));
    EXPECT_EQ(fn.attributeCount(), before + 1);
    // Indices start at 0, so the old count is the index of an attribute appended at the end.
    EXPECT_EQ(fn.attribute(before), spin);
    EXPECT_FALSE(MFnDependencyNode(other).hasAttribute("spin"));
    // One attribute object belongs to one node; names stay unique on a node.
    EXPECT_FALSE(fn.addAttribute(spin));
    // The other node has no "spin", so it is not the name that is refused here but the object,
    // which already belongs to ball.
    EXPECT_FALSE(MFnDependencyNode(other).addAttribute(spin));
    // The short name is new; the clash of the long name with the built-in translate is enough for
    // a refusal.
    EXPECT_FALSE(fn.addAttribute(MFnNumericAttribute().create("translate", "tr2", MFnNumericData::kDouble)));

    MPlug plug = fn.findPlug("spin", true);
    EXPECT_DOUBLE_EQ(plug.asDouble(), 1.5);
    ASSERT_TRUE(plug.setValue(4.25));
    EXPECT_EQ(mel("getAttr ball.spn;"), "4.25");
    // Values are stored under the short name.
    EXPECT_EQ(tovra_host::storedValues(ball), (std::vector<std::string>{"\".spn\" 4.25"}));
    // The default stays at the 1.5 given on creation although the plug now holds 4.25; the current
    // value travels in the setAttr statement alone.
    EXPECT_EQ(tovra_host::addedAttributes(ball),
        (std::vector<std::string>{"-ci true -sn \"spn\" -ln \"spin\" -dv 1.5 -at \"double\""}));

    ASSERT_TRUE(fn.removeAttribute(spin));
    EXPECT_FALSE(fn.hasAttribute("spin"));
    EXPECT_EQ(fn.attributeCount(), before);
    // The value of 4.25 must go with the attribute, or a saved scene would set a plug that no
    // longer exists.
    EXPECT_TRUE(tovra_host::storedValues(ball).empty());
    EXPECT_FALSE(fn.removeAttribute(spin));
    MStatus status;
    mel("getAttr ball.spin;", &status);
    EXPECT_FALSE(status);
}

} // namespace
