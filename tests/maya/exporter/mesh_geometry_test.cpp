// Reading host meshes into geometry records: unwelded corners, quads kept and
// larger polygons fanned into triangles, UVs and tangents interleaved by UV
// set, the host's refusals, the smoothed-face table and the record map.
#include "src/exporter/exporter.h"
#include "src/exporter/geometry_record.h"
#include "src/extensions.h"

#include <maya/MFloatArray.h>
#include <maya/MFloatPointArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MIntArray.h>
#include <maya/MPlug.h>
#include <ox/log.h>
#include <tovra_host/host.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/log_capture.h"

namespace ox::tovra_maya {
namespace {

// Builds a host array from a brace list, so that counts, connects and expected indices read
// inline. An empty list gives an array of length zero, which the empty-polygon case below depends
// on.
MIntArray ints(std::initializer_list<int> values)
{
    MIntArray a;
    for (int v : values)
        a.append(v);
    return a;
}

// Each triangle vertex is looked up by value in the polygon's vertex list and replaced by its
// position there. For the polygon 10 to 14, the triangle (10, 12, 13) gives (0, 2, 3). A repeated
// vertex takes its first position: in (7, 8, 7) the vertex 7 gives 0, not 2. A vertex the polygon
// lacks, such as 9, also gives 0, so the result alone can't tell "absent" from "first".
TEST(PolygonLocalIndices, FirstPositionOfEachTriangleVertexOrZero)
{
    struct Case {
        MIntArray polygon;
        MIntArray triangle;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {ints({10, 11, 12, 13, 14}), ints({10, 12, 13}), {0, 2, 3}},
        {ints({10, 11, 12, 13, 14}), ints({14, 10, 11}), {4, 0, 1}},
        {ints({7, 8, 7}), ints({7, 8, 9}), {0, 1, 0}},
        {ints({}), ints({1, 2, 3}), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const MIntArray local = polygonLocalIndices(c.polygon, c.triangle);
        // Fatal because the loop below uses this length to index the expected values.
        ASSERT_EQ(local.length(), c.triangle.length());
        for (unsigned int i = 0; i < local.length(); ++i)
            EXPECT_EQ(local[i], c.expected[i]) << "corner " << i;
    }
}

// Covers both ways a record changes hands. A copy has to own its arrays, and a moved-from record
// has to look like a fresh one, including its plain counters.
TEST(GeometryRecord, CopiesAreDeepAndMovesEmptyTheSource)
{
    GeometryRecord a;
    a.points.push_back({1, 2, 3});
    a.polygons.push_back({0, 1, 2, 2});
    a.uvSetNames.append("map1");
    a.uvSetCount = 1;
    // A default handle is enough here, since the checks only ask whether the map has entries.
    a.uvSetUsers[ox::String("map1")].push_back(MObjectHandle());
    a.smoothLevel = 2;

    GeometryRecord copy(a);
    // Writing through the copy would change a.points[0].x from 1 to 9 if the two records shared
    // storage.
    copy.points[0] = {9, 9, 9};
    EXPECT_EQ(a.points[0].x, 1.0f);
    EXPECT_EQ(copy.uvSetNames.length(), 1u);
    EXPECT_EQ(copy.smoothLevel, 2);

    // The source is read after the move on purpose. A memberwise move leaves integers as they
    // were, so uvSetCount would stay 1 and smoothLevel would stay 2 unless the record's move
    // resets them.
    GeometryRecord moved(std::move(copy));
    EXPECT_EQ(moved.points.size(), 1u);
    EXPECT_EQ(moved.points[0].x, 9.0f);
    EXPECT_EQ(moved.uvSetCount, 1u);
    EXPECT_FALSE(moved.uvSetUsers.empty());
    EXPECT_TRUE(copy.points.empty());
    EXPECT_TRUE(copy.polygons.empty());
    EXPECT_EQ(copy.uvSetNames.length(), 0u);
    EXPECT_EQ(copy.uvSetCount, 0u);
    EXPECT_TRUE(copy.uvSetUsers.empty());
    EXPECT_EQ(copy.smoothLevel, 0);
}

// Gives each test a newly reset host and scene, plus helpers that make a mesh by hand, make a cube
// through its construction node, and run the extraction on either.
class MeshGeometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
        // Skipping here returns from SetUp before the nodes are extended. The test body does not
        // run, but TearDown still does.
        if (tovra_host::findNode("defaultRenderGlobals").isNull())
            GTEST_SKIP() << "this host makes no scene";
        extendMayaNodes();
    }
    void TearDown() override
    {
        // Injected failures and the forced hash code belong to the host and not to the fixture
        // object, so they would carry over into the next test if they were left set.
        tovra_host::clearInjectedFailures();
        tovra_host::forceHashCode(std::nullopt);
    }

    // A mesh node of the points (x, y, 0 per pair) and polygons given.
    static MObject makeMesh(const std::vector<float>& xy, const MIntArray& counts, const MIntArray& connects)
    {
        MFloatPointArray points;
        // Takes two floats per point, so {0, 0, 1, 0} gives (0, 0, 0) and (1, 0, 0). The i + 1
        // bound keeps a trailing single value from being read as half a pair.
        for (std::size_t i = 0; i + 1 < xy.size(); i += 2)
            points.append(MFloatPoint(xy[i], xy[i + 1], 0.0f));
        MFnMesh fn;
        MStatus status;
        const MObject transform = fn.create(static_cast<int>(points.length()), static_cast<int>(counts.length()), points,
                                            counts, connects, MObject::kNullObj, &status);
        EXPECT_EQ(status, MS::kSuccess);
        // With a null parent, create() returns the new transform and leaves the function set
        // attached to the mesh. The extraction needs the mesh, so the object comes from fn.
        return fn.object();
    }

    // The shape gets its geometry through inMesh from the polyCube node instead of owning points
    // of its own. Its name matters, because the refusal messages expected below quote
    // 'pCubeShape1'.
    static MObject makeCube()
    {
        tovra_host::createNode("polyCube", "polyCube1");
        const MObject shape = tovra_host::createNode("mesh", "pCubeShape1");
        EXPECT_EQ(tovra_host::connect("polyCube1.output", "pCubeShape1.inMesh"), MS::kSuccess);
        return shape;
    }

    // Uses a new Exporter per call, so no exporter state links two extractions. The record is the
    // caller's and may already be filled, as in the second extraction of the two-set test.
    static MStatus extract(const MObject& mesh, GeometryRecord& record)
    {
        Exporter exporter;
        MFnMesh fn(mesh);
        return exporter.extractMeshGeometry(MObjectHandle(mesh), fn, record);
    }
};

// The expected indices point into the record's corner list, not at mesh vertices. A pentagon fans
// into 5 - 2 = 3 triangles with three corners each, hence indices 0 to 8. In the mixed case the
// triangle uses corners 0 to 2, so the quad starts at 3.
TEST_F(MeshGeometry, QuadsStayQuadsTrianglesRepeatTheirLastIndexLargerPolygonsFan)
{
    // Points on a row; only the topology matters here.
    const std::vector<float> xy = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
    struct Case {
        const char* name;
        MIntArray counts;
        MIntArray connects;
        std::vector<ox::math::Vec4u> polygons;
    };
    const Case cases[] = {
        {"quad", ints({4}), ints({0, 1, 2, 3}), {{0, 1, 2, 3}}},
        {"triangle", ints({3}), ints({0, 1, 2}), {{0, 1, 2, 2}}},
        {"pentagon", ints({5}), ints({0, 1, 2, 3, 4}), {{0, 1, 2, 2}, {3, 4, 5, 5}, {6, 7, 8, 8}}},
        {"triangle then quad", ints({3, 4}), ints({0, 1, 2, 3, 4, 5, 6}), {{0, 1, 2, 2}, {3, 4, 5, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MObject mesh = makeMesh(xy, c.counts, c.connects);
        GeometryRecord record;
        ASSERT_EQ(extract(mesh, record), MS::kSuccess);
        // Fatal, because the loop indexes both lists up to the expected size.
        ASSERT_EQ(record.polygons.size(), c.polygons.size());
        for (u64 i = 0; i < c.polygons.size(); ++i)
            EXPECT_EQ(record.polygons[i], c.polygons[i]) << "polygon " << i;
        // No corner is shared: the last polygon's last index is the last corner.
        EXPECT_EQ(record.points.size(), u64(c.polygons.back().w) + 1);
        EXPECT_EQ(record.normals.size(), record.points.size());
        // makeMesh assigns no UVs, so no set may be counted and the arrays that depend on UV sets
        // stay empty.
        EXPECT_TRUE(record.uvs.empty());
        EXPECT_TRUE(record.tangents.empty());
        EXPECT_EQ(record.uvSetCount, 0u);
    }
}

// The previous test checks indices only. This one uses distinct positions to prove that each
// fanned corner carries the point of the right vertex.
TEST_F(MeshGeometry, PentagonCornersCarryTheFanVertices)
{
    const MObject mesh = makeMesh({0, 0, 1, 0, 2, 1, 1, 2, 0, 1}, ints({5}), ints({0, 1, 2, 3, 4}));
    GeometryRecord record;
    ASSERT_EQ(extract(mesh, record), MS::kSuccess);
    // Three triangles of three corners. The five vertices are not reused, and vertex 0 appears at
    // corners 0, 3 and 6.
    ASSERT_EQ(record.points.size(), 9u);
    // Fanned from the first vertex: (0 1 2), (0 2 3), (0 3 4).
    const float expectedX[9] = {0, 1, 2, 0, 2, 1, 0, 1, 0};
    // Read the two arrays together, three entries per triangle. Corner 5 is the last of (0 2 3),
    // which is vertex 3 at (1, 2), so expectedX[5] is 1 and expectedY[5] is 2.
    const float expectedY[9] = {0, 0, 1, 0, 1, 2, 0, 2, 1};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(record.points[static_cast<u64>(i)].x, expectedX[i]) << "corner " << i;
        EXPECT_EQ(record.points[static_cast<u64>(i)].y, expectedY[i]) << "corner " << i;
    }
}

TEST_F(MeshGeometry, PolyCubeGivesSixUnweldedQuadsWithUvs)
{
    const MObject cube = makeCube();
    GeometryRecord record;
    ASSERT_EQ(extract(cube, record), MS::kSuccess);
    ASSERT_EQ(record.polygons.size(), 6u);
    // Six faces of four corners. A welded cube would have just 8 points.
    EXPECT_EQ(record.points.size(), 24u);
    EXPECT_EQ(record.normals.size(), 24u);
    for (u64 i = 0; i < 6; ++i) {
        const ox::math::Vec4u& p = record.polygons[i];
        // Corners are numbered in polygon order without gaps, so polygon 5 spans 20 to 23. The
        // loop over corners further down relies on this numbering.
        EXPECT_EQ(p.x, 4 * i);
        EXPECT_EQ(p.w, 4 * i + 3);
    }
    ASSERT_EQ(record.uvSetCount, 1u);
    EXPECT_EQ(record.uvSetNames[0], "map1");
    EXPECT_EQ(record.uvs.size(), 24u);
    // UVs alone do not bring tangents. They also need the mesh's tovraExportTangents switch, which
    // the two-set test turns on.
    EXPECT_TRUE(record.tangents.empty());

    // Corners are the cube's corners; every normal is a unit axis.
    MFnMesh fn(cube);
    MFloatArray u, v;
    fn.getUVs(u, v);
    // Since all six polygons are quads, corner c belongs to polygon c / 4 at local vertex c % 4.
    // Corner 13, for example, is vertex 1 of polygon 3.
    for (u64 c = 0; c < 24; ++c) {
        const ox::math::Pos3f& p = record.points[c];
        EXPECT_FLOAT_EQ(std::abs(p.x), 0.5f);
        EXPECT_FLOAT_EQ(std::abs(p.y), 0.5f);
        EXPECT_FLOAT_EQ(std::abs(p.z), 0.5f);
        const ox::math::Vec3f& n = record.normals[c];
        // The absolute components of a unit vector add up to 1 only when it lies along an axis. A
        // tilted one gives more: (0.6, 0.8, 0) adds up to 1.4.
        EXPECT_NEAR(std::abs(n.x) + std::abs(n.y) + std::abs(n.z), 1.0f, 1e-5f);
        // Starts at -1 so that a query that writes nothing is stopped by the assertion below,
        // before the id is cast to unsigned and used as an index.
        int uvId = -1;
        fn.getPolygonUVid(static_cast<int>(c / 4), static_cast<int>(c % 4), uvId);
        ASSERT_GE(uvId, 0);
        EXPECT_EQ(record.uvs[c].x, u[static_cast<unsigned int>(uvId)]);
        EXPECT_EQ(record.uvs[c].y, v[static_cast<unsigned int>(uvId)]);
    }
}

// The UVs of a corner lie side by side, one per set, so the entry for a corner is uvSetCount *
// corner + set. With two sets, corner 2 reads uvs[4] for the first set and uvs[5] for the second.
TEST_F(MeshGeometry, TwoUvSetsInterleaveAndTangentsFollowTheSwitch)
{
    const MObject mesh = makeMesh({0, 0, 1, 0, 1, 1, 0, 1}, ints({4}), ints({0, 1, 2, 3}));
    MFnMesh fn(mesh);
    MFloatArray u, v;
    for (float x : {0.0f, 1.0f, 1.0f, 0.0f})
        u.append(x);
    for (float y : {0.0f, 0.0f, 1.0f, 1.0f})
        v.append(y);
    const MString first("map1");
    // The calls below address the set by name, so it has to exist first. It is created only if the
    // mesh has no current set.
    if (fn.currentUVSetName().length() == 0)
        fn.createUVSetWithName(first);
    // The values go in before the assignment, because the ids passed to assignUVs index into them.
    ASSERT_EQ(fn.setUVs(u, v, &first), MS::kSuccess);
    ASSERT_EQ(fn.assignUVs(ints({4}), ints({0, 1, 2, 3}), &first), MS::kSuccess);
    const MString second = fn.createUVSetWithName("second");
    MFloatArray u2, v2;
    for (float x : {0.5f, 0.6f, 0.7f, 0.8f}) {
        u2.append(x);
        v2.append(x + 0.1f);
    }
    ASSERT_EQ(fn.setUVs(u2, v2, &second), MS::kSuccess);
    // The ids run backwards so that corner order and id order differ. Corner 0 has id 3 and must
    // read (0.8, 0.9). Code that used the corner number as the id would read (0.5, 0.6) and fail.
    ASSERT_EQ(fn.assignUVs(ints({4}), ints({3, 2, 1, 0}), &second), MS::kSuccess);

    GeometryRecord record;
    ASSERT_EQ(extract(mesh, record), MS::kSuccess);
    ASSERT_EQ(record.uvSetCount, 2u);
    ASSERT_EQ(record.uvs.size(), 8u);
    EXPECT_TRUE(record.tangents.empty());
    for (u64 c = 0; c < 4; ++c) {
        EXPECT_EQ(record.uvs[2 * c].x, u[static_cast<unsigned int>(c)]) << "corner " << c;
        EXPECT_EQ(record.uvs[2 * c].y, v[static_cast<unsigned int>(c)]) << "corner " << c;
        EXPECT_EQ(record.uvs[2 * c + 1].x, u2[static_cast<unsigned int>(3 - c)]) << "corner " << c;
        EXPECT_EQ(record.uvs[2 * c + 1].y, v2[static_cast<unsigned int>(3 - c)]) << "corner " << c;
    }

    MFnDependencyNode node(mesh);
    MPlug tangents = node.findPlug("tovraExportTangents", true);
    if (tangents.isNull())
        GTEST_SKIP() << "the mesh class has no tangent switch in this host";
    ASSERT_EQ(tangents.setValue(true), MS::kSuccess);
    // Extracts into the record that is already filled. Four corners times two sets gives eight
    // tangents, interleaved like the UVs.
    ASSERT_EQ(extract(mesh, record), MS::kSuccess);
    ASSERT_EQ(record.tangents.size(), 8u);
    // In the second set v is always u + 0.1, so its UVs lie on one line and span no area. Even
    // there w must be 1.
    for (const ox::math::Vec4f& t : record.tangents)
        EXPECT_EQ(t.w, 1.0f);
    // The UV set's u runs along +x on the first set.
    EXPECT_NEAR(record.tangents[0].x, 1.0f, 1e-4f);
}

// A polygon without UVs in a set has no ids in the set's id list; the
// polygons after it still read their own UVs.
TEST_F(MeshGeometry, PolygonWithoutUvsDoesNotShiftTheUvsOfLaterPolygons)
{
    // Two quads that share the edge between vertices 1 and 2, eight corners in all.
    const MObject mesh = makeMesh({0, 0, 1, 0, 1, 1, 0, 1, 2, 0, 2, 1}, ints({4, 4}), ints({0, 1, 2, 3, 1, 4, 5, 2}));
    MFnMesh fn(mesh);
    const MString set = fn.currentUVSetName().length() ? fn.currentUVSetName() : fn.createUVSetWithName("map1");
    MFloatArray u, v;
    for (float x : {0.1f, 0.2f, 0.3f, 0.4f}) {
        u.append(x);
        v.append(x + 0.5f);
    }
    ASSERT_EQ(fn.setUVs(u, v, &set), MS::kSuccess);
    // The first quad gets a count of 0, so the id list holds four ids for eight corners. Corner 4
    // must read id list entry 0. An offset that advanced by four for the first quad would already
    // be past the end.
    ASSERT_EQ(fn.assignUVs(ints({0, 4}), ints({0, 1, 2, 3}), &set), MS::kSuccess);

    GeometryRecord record;
    ASSERT_EQ(extract(mesh, record), MS::kSuccess);
    ASSERT_EQ(record.uvs.size(), 8u);
    for (u64 c = 0; c < 4; ++c) {
        // Corners without UVs are filled with zeros to keep one entry per corner and set. The
        // assigned values start at 0.1 and can't be mistaken for the filler.
        EXPECT_EQ(record.uvs[c].x, 0.0f) << "corner " << c;
        EXPECT_EQ(record.uvs[c].y, 0.0f) << "corner " << c;
        EXPECT_EQ(record.uvs[4 + c].x, u[static_cast<unsigned int>(c)]) << "corner " << 4 + c;
        EXPECT_EQ(record.uvs[4 + c].y, v[static_cast<unsigned int>(c)]) << "corner " << 4 + c;
    }
}

// Fails one host call at a time. The message has to name the mesh and the call, and for the two
// calls made per UV set also the set.
TEST_F(MeshGeometry, EachRefusedQueryEndsTheExtractionWithItsMessage)
{
    struct Case {
        const char* function;
        const char* message;
    };
    const Case cases[] = {
        {"MFnMesh::getVertices", "Mesh 'pCubeShape1': MFnMesh::getVertices failed."},
        {"MFnMesh::getTriangles", "Mesh 'pCubeShape1': MFnMesh::getTriangles failed."},
        {"MFnMesh::getRawPoints", "Mesh 'pCubeShape1': MFnMesh::getRawPoints failed."},
        {"MFnMesh::getUVSetNames", "Mesh 'pCubeShape1': MFnMesh::getUVSetNames failed."},
        {"MFnMesh::getAssignedUVs", "Mesh 'pCubeShape1': MFnMesh::getAssignedUVs failed for uv set 'map1'."},
        {"MFnMesh::getUVs", "Mesh 'pCubeShape1': MFnMesh::getUVs failed for uv set 'map1'."},
    };
    const MObject cube = makeCube();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // Created anew for each case, so a message logged by an earlier case can't satisfy the
        // check.
        test_support::LogCapture log;
        tovra_host::injectFailure(c.function);
        GeometryRecord record;
        EXPECT_EQ(extract(cube, record), MS::kFailure);
        EXPECT_TRUE(log.has(c.message));
        // Cleared inside the loop, so that an earlier call that still fails does not end the next
        // extraction before it reaches its own.
        tovra_host::clearInjectedFailures();
    }
    // With no failure injected the same cube extracts normally, so the refusals above came from
    // the injection and not from the mesh.
    GeometryRecord record;
    EXPECT_EQ(extract(cube, record), MS::kSuccess);
}

TEST_F(MeshGeometry, SmoothedFaceTableMapsEverySmoothedPolygonToItsBasePolygon)
{
    // One quad and one triangle: 7 face-vertices.
    const MObject base = makeMesh({0, 0, 1, 0, 1, 1, 0, 1, 2, 0}, ints({4, 3}), ints({0, 1, 2, 3, 1, 4, 2}));
    // Meshes of 28 and 27 triangles stand in for the smoothed result.
    auto triangles = [&](int count) {
        std::vector<float> xy;
        MIntArray counts, connects;
        for (int i = 0; i < count; ++i) {
            xy.insert(xy.end(), {float(i), 0, float(i) + 1, 0, float(i), 1});
            counts.append(3);
            // Every triangle uses three points of its own, 3 * i to 3 * i + 2. Only the number of
            // polygons matters to the mapping.
            for (int k = 0; k < 3; ++k)
                connects.append(3 * i + k);
        }
        return makeMesh(xy, counts, connects);
    };
    // Level 1 makes one quad per face-vertex, and each further level multiplies that by four.
    // Level 2 therefore gives 7 * 4 = 28 polygons: 4 * 4 = 16 from the quad, then 3 * 4 = 12 from
    // the triangle. This is where the limit of 16 in the loop below comes from.
    const MObject matching = triangles(28);
    const MObject other = triangles(27);

    GeometryRecord record;
    EXPECT_TRUE(record.setSmoothMeshMapping(base, matching, 2));
    EXPECT_EQ(record.faceVertexTotal, 7u);
    ASSERT_EQ(record.polygonVertexCounts.size(), 2u);
    EXPECT_EQ(record.polygonVertexCounts[0], 4);
    EXPECT_EQ(record.polygonVertexCounts[1], 3);
    EXPECT_EQ(record.smoothedPolygonCount, 28u);
    EXPECT_EQ(record.smoothLevel, 2);
    ASSERT_EQ(record.smoothedFaceToPolygon.size(), 28u);
    for (u64 i = 0; i < 28; ++i)
        EXPECT_EQ(record.smoothedFaceToPolygon[i], i < 16 ? 0 : 1) << "smoothed polygon " << i;

    GeometryRecord mismatch;
    // 27 polygons do not match the 28 that level 2 calls for. The call returns false and leaves
    // the table empty instead of partly filled, but still records the count it found.
    EXPECT_FALSE(mismatch.setSmoothMeshMapping(base, other, 2));
    EXPECT_TRUE(mismatch.smoothedFaceToPolygon.empty());
    EXPECT_EQ(mismatch.smoothedPolygonCount, 27u);

    GeometryRecord unsmoothed;
    // Without a smoothed mesh there is nothing to map, so the result is false. The base mesh is
    // stored all the same.
    EXPECT_FALSE(unsmoothed.setSmoothMeshMapping(base, MObjectHandle(), 0));
    EXPECT_TRUE(unsmoothed.baseMesh == MObjectHandle(base));
    EXPECT_FALSE(unsmoothed.smoothedMesh.isValid());
    EXPECT_TRUE(unsmoothed.smoothedFaceToPolygon.empty());
}

// Two host objects whose 32-bit codes collide keep records of their own.
TEST_F(MeshGeometry, RecordMapKeepsObjectsWithEqualCodesApart)
{
    tovra_host::forceHashCode(77u);
    const MObject a = makeMesh({0, 0, 1, 0, 1, 1}, ints({3}), ints({0, 1, 2}));
    const MObject b = makeMesh({0, 0, 1, 0, 1, 1, 0, 1}, ints({4}), ints({0, 1, 2, 3}));
    // Without a real collision the rest of the test would prove nothing.
    ASSERT_EQ(MObjectHandle(a).hashCode(), MObjectHandle(b).hashCode());

    GeometryRecordMap map;
    map.findOrInsert(a).smoothLevel = 1;
    GeometryRecord second;
    second.smoothLevel = 2;
    map.set(b, second);
    ASSERT_NE(map.find(a), nullptr);
    ASSERT_NE(map.find(b), nullptr);
    EXPECT_EQ(map.find(a)->smoothLevel, 1);
    EXPECT_EQ(map.find(b)->smoothLevel, 2);
    EXPECT_EQ(map.size(), 2u);
    // Setting a known object replaces its record, so the size stays at 2.
    map.set(a, second);
    EXPECT_EQ(map.find(a)->smoothLevel, 2);
    EXPECT_EQ(map.size(), 2u);
}

} // namespace
} // namespace ox::tovra_maya
