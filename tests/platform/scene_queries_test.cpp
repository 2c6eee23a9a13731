// Answers the stand-in keeps between queries follow every change: per-polygon
// mesh queries agree with the whole-mesh ones before and after the mesh is
// replaced, and connection queries follow connects, disconnects and deleted
// nodes.
#include "host_fixture.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MIntArray.h>
#include <maya/MPlugArray.h>

#include <string>
#include <vector>

namespace {

// A triangle, a quad and a pentagon over seven points; `shift` rotates the
// order of the polygons so that a second mesh has other offsets.
tovra_host::MeshDescription polygons(bool shift)
{
    tovra_host::MeshDescription d;
    for (int i = 0; i < 7; ++i)
        d.points.push_back({static_cast<float>(i), static_cast<float>(i % 2), 0.0f});
    const std::vector<std::vector<int>> faces = {{0, 1, 2}, {1, 3, 4, 2}, {2, 4, 5, 6, 0}};
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const std::vector<int>& face = faces[shift ? (f + 1) % faces.size() : f];
        d.counts.push_back(static_cast<int>(face.size()));
        d.connects.insert(d.connects.end(), face.begin(), face.end());
    }
    return d;
}

std::vector<int> toVector(const MIntArray& a)
{
    std::vector<int> out;
    for (unsigned int i = 0; i < a.length(); ++i)
        out.push_back(a[i]);
    return out;
}

// Every polygon's vertices and fan triangles asked one by one.
void expectPerPolygonAnswersMatch(const MObject& mesh, const tovra_host::MeshDescription& d)
{
    MFnMesh fn(mesh);
    std::vector<int> vertices;
    std::vector<int> triangles;
    std::size_t at = 0;
    for (int p = 0; p < fn.numPolygons(); ++p) {
        MIntArray list;
        ASSERT_EQ(fn.getPolygonVertices(p, list), MS::kSuccess);
        const std::vector<int> own = toVector(list);
        vertices.insert(vertices.end(), own.begin(), own.end());
        ASSERT_EQ(own.size(), static_cast<std::size_t>(d.counts[static_cast<std::size_t>(p)]));
        for (int t = 0; t + 2 < static_cast<int>(own.size()); ++t) {
            int ids[3];
            ASSERT_EQ(fn.getPolygonTriangleVertices(p, t, ids), MS::kSuccess);
            EXPECT_EQ(ids[0], d.connects[at]);
            EXPECT_EQ(ids[1], d.connects[at + static_cast<std::size_t>(t) + 1]);
            EXPECT_EQ(ids[2], d.connects[at + static_cast<std::size_t>(t) + 2]);
            triangles.insert(triangles.end(), ids, ids + 3);
        }
        MIntArray normalIds;
        ASSERT_EQ(fn.getFaceNormalIds(p, normalIds), MS::kSuccess);
        EXPECT_EQ(normalIds.length(), own.size());
        at += own.size();
    }
    EXPECT_EQ(vertices, d.connects);
    MIntArray counts, all;
    ASSERT_EQ(fn.getTriangles(counts, all), MS::kSuccess);
    EXPECT_EQ(toVector(all), triangles);
}

TEST_F(HostTest, PerPolygonMeshAnswersFollowAReplacedMesh)
{
    const MObject mesh = tovra_host::createMesh(polygons(false), "shape");
    ASSERT_FALSE(mesh.isNull());
    expectPerPolygonAnswersMatch(mesh, polygons(false));
    ASSERT_EQ(tovra_host::setMesh(mesh, polygons(true)), MS::kSuccess);
    expectPerPolygonAnswersMatch(mesh, polygons(true));
}

// The plugs feeding the plug, by their short names (as MPlug::name gives them).
std::vector<std::string> sourcesOf(const std::string& plug)
{
    MPlugArray sources;
    tovra_host::findPlug(plug).connectedTo(sources, true, false);
    std::vector<std::string> names;
    for (unsigned int i = 0; i < sources.length(); ++i)
        names.push_back(sources[i].name().asChar());
    return names;
}

TEST_F(HostTest, ConnectionAnswersFollowEveryChange)
{
    tovra_host::createNode("lambert", "a");
    tovra_host::createNode("lambert", "b");
    tovra_host::createNode("lambert", "c");
    EXPECT_TRUE(sourcesOf("c.color").empty());
    ASSERT_EQ(tovra_host::connect("a.outColor", "c.color"), MS::kSuccess);
    EXPECT_EQ(sourcesOf("c.color"), std::vector<std::string>{"a.outColor"});
    ASSERT_EQ(tovra_host::connect("b.outColor", "c.incandescence"), MS::kSuccess);
    EXPECT_EQ(sourcesOf("c.incandescence"), std::vector<std::string>{"b.outColor"});
    EXPECT_TRUE(tovra_host::findPlug("b.outColor").isSource());
    EXPECT_FALSE(tovra_host::findPlug("b.outColor").isDestination());

    ASSERT_EQ(tovra_host::disconnect("a.outColor", "c.color"), MS::kSuccess);
    EXPECT_TRUE(sourcesOf("c.color").empty());
    EXPECT_EQ(sourcesOf("c.incandescence"), std::vector<std::string>{"b.outColor"});

    // Both directions of one plug, in the order the connections were made.
    ASSERT_EQ(tovra_host::connect("c.outColor", "a.color"), MS::kSuccess);
    ASSERT_EQ(tovra_host::connect("b.outColor", "a.incandescence"), MS::kSuccess);
    MPlugArray both;
    tovra_host::findPlug("c.outColor").connectedTo(both, true, true);
    ASSERT_EQ(both.length(), 1u);
    EXPECT_EQ(std::string(both[0].name().asChar()), "a.color");

    ASSERT_EQ(tovra_host::deleteNode(tovra_host::findNode("b")), MS::kSuccess);
    EXPECT_TRUE(sourcesOf("c.incandescence").empty());
    EXPECT_TRUE(sourcesOf("a.incandescence").empty());
    EXPECT_EQ(sourcesOf("a.color"), std::vector<std::string>{"c.outColor"});
}

} // namespace
