// Meshes of the host's scene: data set by tests, the poly creators, fan
// triangulation, uv sets, normals, smoothing and the polygon iterator.
#include "host_fixture.h"

#include <maya/MFloatArray.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MIntArray.h>
#include <maya/MItDependencyGraph.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MMeshSmoothOptions.h>
#include <maya/MStringArray.h>

#include <cmath>
#include <numeric>

namespace {

// Builds meshes from descriptions, from creator nodes and through the function set, then reads
// them back through MFnMesh, the polygon iterator and plugs. Many tests start from mixedMesh,
// whose 8 points, 3 polygons and 12 face-vertices supply the expected numbers, so changing it
// means reworking them. Corner data is held in flat lists: a polygon's corners start where the
// corner counts of the polygons before it add up to. Arrays from the host are copied into
// std::vector so that whole lists can be compared.
std::vector<int> toVector(const MIntArray& a)
{
    std::vector<int> out;
    for (unsigned int i = 0; i < a.length(); ++i)
        out.push_back(a[i]);
    return out;
}

// A quad, a triangle and a pentagon sharing vertices, with one uv set.
tovra_host::MeshDescription mixedMesh()
{
    tovra_host::MeshDescription d;
    d.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 1, 0}, {2, 2, 0}, {1, 2, 0}};
    d.counts = {4, 3, 5};
    // One list holds all corners in polygon order: entries 0 to 3 are the quad, 4 to 6 the
    // triangle (1,4,2) and 7 to 11 the pentagon (4,5,6,7,2).
    d.connects = {0, 1, 2, 3, 1, 4, 2, 4, 5, 6, 7, 2};
    tovra_host::MeshDescription::UvSet uvs{"map1", {}, {}, {}};
    for (int i = 0; i < 12; ++i) {
        uvs.u.push_back(0.1f * static_cast<float>(i));
        uvs.v.push_back(1.0f - 0.05f * static_cast<float>(i));
        // The ids run backwards, so corner 0 uses uv 11 and corner 11 uses uv 0. A reader that
        // returns the corner's index in place of its uv id is caught.
        uvs.ids.push_back(11 - i);
    }
    // The second set has a single uv shared by all 12 corners, which keeps the number of uvs apart
    // from the number of uv ids.
    d.uvSets = {uvs, {"second", {0.5f}, {0.25f}, std::vector<int>(12, 0)}};
    return d;
}

class SceneMesh : public HostTest {};

TEST_F(SceneMesh, TestDataReadsBackThroughTheFunctionSet)
{
    MStatus status;
    const MObject mesh = tovra_host::createMesh(mixedMesh(), "shapeA", MObject::kNullObj, &status);
    ASSERT_TRUE(status);
    MFnMesh fn(mesh, &status);
    ASSERT_TRUE(status);
    EXPECT_EQ(fn.numVertices(), 8);
    EXPECT_EQ(fn.numPolygons(), 3);
    EXPECT_EQ(fn.numFaceVertices(), 12);
    MIntArray counts, ids;
    ASSERT_TRUE(fn.getVertices(counts, ids));
    EXPECT_EQ(toVector(counts), (std::vector<int>{4, 3, 5}));
    EXPECT_EQ(toVector(ids), mixedMesh().connects);
    const float* raw = fn.getRawPoints(&status);
    ASSERT_TRUE(status);
    // Raw points are packed three floats to a vertex, so vertex 5, at (3,1,0), starts at index 15.
    EXPECT_EQ(raw[5 * 3], 3.0f);
    EXPECT_EQ(raw[5 * 3 + 1], 1.0f);
    MStringArray sets;
    ASSERT_TRUE(fn.getUVSetNames(sets));
    ASSERT_EQ(sets.length(), 2u);
    EXPECT_EQ(sets[0], "map1");
    EXPECT_EQ(sets[1], "second");
    MIntArray uvCounts, uvIds;
    ASSERT_TRUE(fn.getAssignedUVs(uvCounts, uvIds, &sets[0]));
    EXPECT_EQ(toVector(uvCounts), (std::vector<int>{4, 3, 5}));
    EXPECT_EQ(uvIds[0], 11);
    EXPECT_EQ(uvIds[11], 0);
    MFloatArray u, v;
    ASSERT_TRUE(fn.getUVs(u, v, &sets[1]));
    ASSERT_EQ(u.length(), 1u);
    EXPECT_EQ(v[0], 0.25f);
    int uvId = -1;
    // The vertex argument is local to the polygon: corner 4 of polygon 2 is flat corner 4 + 3 + 4
    // = 11, whose uv id is 0.
    ASSERT_TRUE(fn.getPolygonUVid(2, 4, uvId, &sets[0]));
    EXPECT_EQ(uvId, 0);
    const MString missing("nope");
    EXPECT_FALSE(fn.getUVs(u, v, &missing));
}

TEST_F(SceneMesh, PolygonsAreFannedFromTheirFirstVertex)
{
    const MObject mesh = tovra_host::createMesh(mixedMesh());
    MFnMesh fn(mesh);
    MIntArray triangleCounts, triangleIds;
    ASSERT_TRUE(fn.getTriangles(triangleCounts, triangleIds));
    // A polygon with n corners gives n - 2 triangles.
    EXPECT_EQ(toVector(triangleCounts), (std::vector<int>{2, 1, 3}));
    // The ids are mesh vertices, not positions within the polygon. The pentagon 4,5,6,7,2 becomes
    // (4,5,6), (4,6,7) and (4,7,2), each starting at its first corner.
    EXPECT_EQ(toVector(triangleIds), (std::vector<int>{0, 1, 2, 0, 2, 3, 1, 4, 2, 4, 5, 6, 4, 6, 7, 4, 7, 2}));
    struct Row {
        int polygon;
        int triangle;
        std::vector<int> ids; // empty: refused
    };
    // The refused rows step just outside the ranges: triangle 3 of a pentagon that has 0 to 2, and
    // polygons 3 and -1 of a mesh that has 0 to 2.
    const Row rows[] = {{2, 0, {4, 5, 6}}, {2, 2, {4, 7, 2}}, {2, 3, {}}, {1, 0, {1, 4, 2}}, {3, 0, {}}, {-1, 0, {}}};
    for (const Row& r : rows) {
        int ids[3] = {-1, -1, -1};
        const MStatus s = fn.getPolygonTriangleVertices(r.polygon, r.triangle, ids);
        EXPECT_EQ(bool(s), !r.ids.empty()) << r.polygon << "/" << r.triangle;
        if (s) {
            EXPECT_EQ(std::vector<int>(ids, ids + 3), r.ids) << r.polygon << "/" << r.triangle;
        }
    }
}

TEST_F(SceneMesh, SmoothNormalsUnlessTheTestGivesFaceVertexNormals)
{
    tovra_host::MeshDescription d = mixedMesh();
    MFnMesh fn(tovra_host::createMesh(d));
    // Without given normals there is one per vertex. All polygons lie in the z = 0 plane and wind
    // counter-clockwise, so each normal points along +z.
    EXPECT_EQ(fn.numNormals(), 8);
    const float* normals = fn.getRawNormals();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(normals[i * 3 + 2], 1.0f) << i;
    MIntArray ids;
    ASSERT_TRUE(fn.getFaceNormalIds(2, ids));
    // With one normal per vertex, the normal ids are simply the polygon's vertex ids.
    EXPECT_EQ(toVector(ids), (std::vector<int>{4, 5, 6, 7, 2}));

    // One normal per corner: the quad's four point along +y, the other eight along -z.
    for (int i = 0; i < 12; ++i)
        d.normals.push_back({0.0f, i < 4 ? 1.0f : 0.0f, i < 4 ? 0.0f : -1.0f});
    MFnMesh hard(tovra_host::createMesh(d));
    EXPECT_EQ(hard.numNormals(), 12);
    ASSERT_TRUE(hard.getFaceNormalIds(1, ids));
    // Normal ids now count corners instead of vertices, so the triangle's start at 4, right after
    // the quad's.
    EXPECT_EQ(toVector(ids), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(hard.getRawNormals()[4 * 3 + 2], -1.0f);
}

TEST_F(SceneMesh, CorruptIdsAreKeptForReadersToSurvive)
{
    tovra_host::MeshDescription d = mixedMesh();
    // Only 8 points exist, so id 40 refers to nothing. The list keeps its length of 12 and still
    // agrees with the counts.
    d.connects[3] = 40;
    MStatus status;
    MFnMesh fn(tovra_host::createMesh(d, "", MObject::kNullObj, &status));
    ASSERT_TRUE(status);
    MIntArray counts, ids;
    ASSERT_TRUE(fn.getVertices(counts, ids));
    EXPECT_EQ(ids[3], 40);
    EXPECT_EQ(fn.numNormals(), 8);
    // Counts that do not add up to the vertex list are refused.
    d.counts = {4, 3, 4};
    // The counts now add up to 11 against 12 ids. The stray 40 is not what gets this refused, as
    // creation accepted it above.
    EXPECT_FALSE(tovra_host::setMesh(fn.object(), d));
}

struct CreatorCase {
    const char* type;
    // Attributes not listed here keep the node's defaults, so an empty list checks the default
    // shape.
    std::vector<std::pair<const char*, double>> values;
    int vertices;
    int polygons;
    int faceVertices;
};

// HostTest is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second testing::Test base.
class PolyCreator : public HostTest, public testing::WithParamInterface<CreatorCase> {};

TEST_P(PolyCreator, FeedsTheMeshItsData)
{
    const CreatorCase& c = GetParam();
    const MObject creator = tovra_host::createNode(c.type, "maker");
    const MObject mesh = tovra_host::createNode("mesh", "made");
    ASSERT_FALSE(creator.isNull());
    for (const auto& [attribute, value] : c.values)
        ASSERT_TRUE(tovra_host::findPlug(std::string("maker.") + attribute).setValue(value)) << attribute;
    ASSERT_TRUE(tovra_host::connect("maker.output", "made.inMesh"));
    MFnMesh fn(mesh);
    EXPECT_EQ(fn.numVertices(), c.vertices);
    EXPECT_EQ(fn.numPolygons(), c.polygons);
    EXPECT_EQ(fn.numFaceVertices(), c.faceVertices);
    MStringArray sets;
    fn.getUVSetNames(sets);
    ASSERT_EQ(sets.length(), 1u);
    EXPECT_EQ(sets[0], "map1");
    MIntArray uvCounts, uvIds;
    ASSERT_TRUE(fn.getAssignedUVs(uvCounts, uvIds));
    // Every corner has a uv id, even where faces share points.
    EXPECT_EQ(static_cast<int>(uvIds.length()), c.faceVertices);
    // Every face faces away from the middle, or up for flat ones.
    const float* p = fn.getRawPoints();
    const float* n = fn.getRawNormals();
    for (int f = 0; f < fn.numPolygons(); ++f) {
        MIntArray vertices, normals;
        fn.getPolygonVertices(f, vertices);
        fn.getFaceNormalIds(f, normals);
        // Sums are enough here, since dividing by the corner count would not change the sign
        // tested below.
        double centre[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
        for (unsigned int k = 0; k < vertices.length(); ++k)
            for (int a = 0; a < 3; ++a) {
                centre[a] += p[vertices[k] * 3 + a];
                normal[a] += n[normals[k] * 3 + a];
            }
        // Positive when the face looks away from the origin, which works as the middle only
        // because the solids are built around it.
        const double outward = centre[0] * normal[0] + centre[1] * normal[1] + centre[2] * normal[2];
        // A flat shape passes through the origin, so its outward product is zero whichever way it
        // faces; the normal's y decides instead.
        const bool flat = std::string(c.type) == "polyPlane" || std::string(c.type) == "polyDisc";
        EXPECT_GT(flat ? normal[1] : outward, 0.0) << f;
    }
}

// Counts are written as sums that show the layout. The 8 by 4 sphere has 3 rings of 8 points plus
// 2 poles, and its 32 faces are 16 triangles at the poles and 16 quads between. The 2 by 3 by 4
// box takes a grid of 3 * 4 * 5 points less the 1 * 2 * 3 inside it, giving 54.
INSTANTIATE_TEST_SUITE_P(Cases, PolyCreator,
    testing::Values(CreatorCase{"polyCube", {{"width", 2.0}}, 8, 6, 24},
        CreatorCase{"polyPlane", {{"subdivisionsWidth", 3.0}, {"subdivisionsHeight", 2.0}}, 12, 6, 24},
        CreatorCase{"polySphere", {{"subdivisionsAxis", 8.0}, {"subdivisionsHeight", 4.0}}, 8 * 3 + 2, 8 * 4,
            8 * 2 * 3 + 8 * 2 * 4},
        CreatorCase{"polyCylinder", {{"subdivisionsAxis", 6.0}}, 12, 8, 6 * 4 + 12},
        CreatorCase{"polyDisc", {{"sides", 5.0}}, 5, 1, 5},
        // The host's counts: a subdivided box shares its edges' points, the
        // default sphere has 382 points and 400 faces, capped cylinders and
        // cones close their caps with triangles around a centre point.
        CreatorCase{"polyCube", {{"subdivisionsWidth", 2.0}, {"subdivisionsHeight", 3.0}, {"subdivisionsDepth", 4.0}},
            3 * 4 * 5 - 1 * 2 * 3, 2 * (6 + 8 + 12), 4 * 2 * (6 + 8 + 12)},
        CreatorCase{"polySphere", {}, 382, 400, 20 * 2 * 3 + 20 * 18 * 4},
        CreatorCase{"polyCylinder", {{"subdivisionsCaps", 1.0}}, 42, 60, 20 * 4 + 40 * 3},
        CreatorCase{"polyCylinder", {{"subdivisionsAxis", 6.0}, {"subdivisionsHeight", 2.0}, {"subdivisionsCaps", 2.0}},
            3 * 6 + 2 * 7, 12 + 2 * 12, 12 * 4 + 2 * (6 * 4 + 6 * 3)},
        CreatorCase{"polyCone", {}, 21, 21, 20 * 3 + 20},
        CreatorCase{"polyCone", {{"subdivisionsAxis", 6.0}, {"subdivisionsHeight", 2.0}, {"subdivisionsCap", 1.0}}, 14,
            18, 6 * 4 + 6 * 3 + 6 * 3}),
    [](const testing::TestParamInfo<CreatorCase>& info) {
        // Types repeat among the cases and test names must be unique, so the index is appended.
        return std::string(info.param.type) + std::to_string(info.index);
    });

TEST_F(SceneMesh, CreatorChangesReachTheMeshAndTheUpstreamWalkFindsTheCreator)
{
    tovra_host::createNode("polyCube", "box");
    const MObject mesh = tovra_host::createNode("mesh", "boxShape");
    ASSERT_TRUE(tovra_host::connect("box.output", "boxShape.inMesh"));
    MFnMesh fn(mesh);
    EXPECT_FLOAT_EQ(fn.getRawPoints()[0], -0.5f);
    ASSERT_TRUE(tovra_host::findPlug("box.width").setValue(4.0));
    // The same function set, without being attached again, sees the new width: half of 4 to either
    // side of the origin.
    EXPECT_FLOAT_EQ(fn.getRawPoints()[0], -2.0f);
    MObject root = mesh;
    // The type filter passes over the mesh the walk starts from, so the first item is already the
    // creator.
    MItDependencyGraph it(root, MFn::kPolyCube, MItDependencyGraph::kUpstream, MItDependencyGraph::kBreadthFirst);
    ASSERT_FALSE(it.isDone());
    EXPECT_EQ(MFnDependencyNode(it.currentItem()).name(), "box");
}

TEST_F(SceneMesh, SmoothingSplitsEachPolygonIntoQuadsPerLevel)
{
    const MObject mesh = tovra_host::createMesh(mixedMesh(), "rough");
    MFnMesh fn(mesh);
    struct Row {
        int divisions;
        int polygons;
    };
    // Face-vertices 12: the first level gives 12 quads, each further one four times as many.
    for (const Row& r : {Row{1, 12}, Row{2, 48}, Row{3, 192}, Row{0, 3}}) {
        // Each pass makes its own data object to own the smoothed mesh, so no result rests on an
        // earlier one. Zero divisions keeps the 3 original polygons.
        MFnMeshData data;
        MStatus status;
        const MObject owner = data.create(&status);
        ASSERT_TRUE(status);
        MMeshSmoothOptions options;
        options.setDivisions(r.divisions);
        const MObject smoothed = fn.generateSmoothMesh(owner, &options, &status);
        ASSERT_TRUE(status) << r.divisions;
        MFnMesh result;
        ASSERT_TRUE(result.setObject(smoothed));
        EXPECT_EQ(result.numPolygons(), r.polygons) << r.divisions;
        MStringArray sets;
        result.getUVSetNames(sets);
        // Both uv sets have to survive smoothing, including the one with a single shared uv.
        EXPECT_EQ(sets.length(), 2u);
        MItMeshPolygon polygons(smoothed, &status);
        ASSERT_TRUE(status);
        EXPECT_EQ(polygons.count(), r.polygons);
    }
    tovra_host::injectFailure("MFnMesh::generateSmoothMesh");
    MStatus status;
    // The injected failure shows in both ways a caller may look for it: a null object and a failed
    // status.
    EXPECT_TRUE(fn.generateSmoothMesh(MObject(), nullptr, &status).isNull());
    EXPECT_FALSE(status);
}

TEST_F(SceneMesh, IteratorWalksAllPolygonsOrAComponent)
{
    const MObject mesh = tovra_host::createMesh(mixedMesh());
    MStatus status;
    MItMeshPolygon it(mesh, &status);
    ASSERT_TRUE(status);
    std::vector<std::pair<unsigned int, unsigned int>> seen;
    for (; !it.isDone(); it.next())
        seen.emplace_back(it.index(), it.polygonVertexCount());
    EXPECT_EQ(seen, (std::vector<std::pair<unsigned int, unsigned int>>{{0, 4}, {1, 3}, {2, 5}}));
    MItMeshPolygon none(tovra_host::createNode("transform"), &status);
    EXPECT_FALSE(status);
    // A transform has no polygons to walk. The iterator counts as done at once, so a loop that
    // skips the status check does not run.
    EXPECT_TRUE(none.isDone());
}

TEST_F(SceneMesh, MeshDataTakesACreatedMeshAndTangentsFollowTheUvs)
{
    MFnMeshData data;
    // The new mesh is created under this data object, so no transform or shape node is needed to
    // hold it.
    const MObject owner = data.create();
    MFloatPointArray points;
    for (const auto& p : std::vector<std::array<float, 3>>{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}})
        points.append(MFloatPoint(p[0], p[1], p[2]));
    // Size comes first, then the fill value: one polygon with four corners.
    MIntArray counts(1, 4), connects;
    for (int i : {0, 1, 2, 3})
        connects.append(i);
    MFnMesh fn;
    MStatus status;
    const MObject made = fn.create(4, 1, points, counts, connects, owner, &status);
    ASSERT_TRUE(status);
    EXPECT_FALSE(made.isNull());
    MFloatArray u, v;
    for (const auto& uv : std::vector<std::array<float, 2>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
        u.append(uv[0]);
        v.append(uv[1]);
    }
    ASSERT_TRUE(fn.setUVs(u, v));
    // Uv i belongs to point i, so the vertex list doubles as the uv id list. The uvs must be set
    // first, as the ids refer to them.
    ASSERT_TRUE(fn.assignUVs(counts, connects));
    MFloatVectorArray tangents, binormals;
    ASSERT_TRUE(fn.getTangents(tangents, MSpace::kObject));
    ASSERT_TRUE(fn.getBinormals(binormals, MSpace::kObject));
    ASSERT_EQ(tangents.length(), 4u);
    // u grows along x and v along y. The quad is 2 wide for one unit of u, yet the tangent comes
    // back with unit length.
    EXPECT_EQ(tangents[2], MFloatVector(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(binormals[2], MFloatVector(0.0f, 1.0f, 0.0f));
    // Bad topology is refused.
    connects[3] = 9;
    fn.create(4, 1, points, counts, connects, owner, &status);
    EXPECT_EQ(status, MS::kInvalidParameter);
}

} // namespace

namespace {

TEST_F(SceneMesh, UvSetNamesAreElementsWhoseConnectionsCount)
{
    const MObject mesh = tovra_host::createMesh(mixedMesh(), "withSets");
    (void)mesh;
    EXPECT_EQ(tovra_host::findPlug("withSets.uvSet[1].uvSetName").asString(), "second");
    const MPlug uvSet = tovra_host::findPlug("withSets.uvSet");
    EXPECT_EQ(uvSet.numConnectedChildren(), 0u);
    tovra_host::createNode("uvChooser", "chooser");
    tovra_host::createNode("place2dTexture", "place");
    // The mesh end is the source here, so the counts below must include outgoing connections, not
    // just incoming ones.
    ASSERT_TRUE(tovra_host::connect("withSets.uvSet[1].uvSetName", "chooser.uvSets[0]"));
    ASSERT_TRUE(tovra_host::connect("chooser.outUv", "place.uvCoord"));
    // The connected plug is uvSetName, a child of element 1, and it still counts when the array
    // itself is asked. The chooser's own link to the place node adds nothing.
    EXPECT_EQ(uvSet.numConnectedChildren(), 1u);
    EXPECT_EQ(uvSet.elementByLogicalIndex(1).numConnectedChildren(), 1u);
    EXPECT_EQ(uvSet.elementByLogicalIndex(0).numConnectedChildren(), 0u);
    EXPECT_EQ(uvSet.numConnectedElements(), 1u);
}

} // namespace
