// NURBS and subdivision surfaces of the host's scene: the NURBS creator
// commands, the surface's data through its function set, tessellation onto
// the exact surface, unsound surfaces, and subdivision cages refined by
// Catmull-Clark.
#include "host_fixture.h"

#include <maya/MDoubleArray.h>
#include <maya/MFloatArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MFnNurbsSurface.h>
#include <maya/MFnSet.h>
#include <maya/MFnSubd.h>
#include <maya/MGlobal.h>
#include <maya/MIntArray.h>
#include <maya/MPlugArray.h>
#include <maya/MPointArray.h>
#include <maya/MStringArray.h>
#include <maya/MTesselationParams.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<std::string> strings(const std::string& text, MStatus* status = nullptr)
{
    MStringArray result;
    const MStatus s = MGlobal::executeCommand(MString(text.c_str()), result);
    if (status)
        *status = s;
    std::vector<std::string> out;
    for (unsigned int i = 0; i < result.length(); ++i)
        out.emplace_back(result[i].asChar());
    return out;
}

// The tessellation the renderer's exporter asks for: quads, a number of steps per knot span.
MTesselationParams perSpan(int numberU, int numberV, MTesselationParams::OutputType output = MTesselationParams::kQuads)
{
    MTesselationParams p(MTesselationParams::kGeneralFormat, output);
    p.setUIsoparmType(MTesselationParams::kSpanEquiSpaced);
    p.setVIsoparmType(MTesselationParams::kSpanEquiSpaced);
    p.setUNumber(numberU);
    p.setVNumber(numberV);
    return p;
}

struct Polygons {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<double, 3>> normals; // per vertex
    std::vector<int> counts;
    std::vector<int> connects;
    MStringArray uvSets;
    MFloatArray u, v;
};

// The mesh a tessellation made, read back through the mesh function set.
Polygons polygonsOf(const MObject& mesh)
{
    Polygons out;
    MFnMesh fn(mesh);
    MFloatPointArray points;
    fn.getPoints(points);
    for (unsigned int i = 0; i < points.length(); ++i)
        out.points.push_back({points[i].x, points[i].y, points[i].z});
    MIntArray counts, connects;
    fn.getVertices(counts, connects);
    for (unsigned int i = 0; i < counts.length(); ++i)
        out.counts.push_back(counts[i]);
    for (unsigned int i = 0; i < connects.length(); ++i)
        out.connects.push_back(connects[i]);
    const float* normals = fn.getRawNormals();
    for (int i = 0; normals && i < fn.numNormals(); ++i)
        out.normals.push_back({normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]});
    fn.getUVSetNames(out.uvSets);
    fn.getUVs(out.u, out.v);
    return out;
}

MObject tessellate(const char* shape, const MTesselationParams& parameters, MStatus* status = nullptr)
{
    MFnMeshData data;
    const MObject owner = data.create();
    MFnNurbsSurface surface(tovra_host::findNode(shape));
    return surface.tesselate(parameters, owner, status);
}

double length(const std::array<double, 3>& p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

// The largest distance from the sphere of radius r of any face's centre.
double largestSag(const Polygons& mesh, double r)
{
    double sag = 0.0;
    std::size_t at = 0;
    for (int count : mesh.counts) {
        std::array<double, 3> centre{0.0, 0.0, 0.0};
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < 3; ++c)
                centre[c] += mesh.points[static_cast<std::size_t>(mesh.connects[at + k])][c] / count;
        sag = std::max(sag, r - length(centre));
        at += static_cast<std::size_t>(count);
    }
    return sag;
}

class SceneSurfaces : public HostTest {};

TEST_F(SceneSurfaces, NurbsCreatorCommandsMakeTheirSurfaces)
{
    MStatus status;
    EXPECT_EQ(strings("sphere -r 2 -s 8 -nsp 4", &status),
        (std::vector<std::string>{"nurbsSphere1", "makeNurbSphere1"}));
    ASSERT_TRUE(status) << tovra_host::logText();
    EXPECT_EQ(strings("nurbsPlane -n floor -w 4 -lr 0.5 -u 2 -v 3"),
        (std::vector<std::string>{"floor", "makeNurbPlane1"}));
    EXPECT_EQ(strings("nodeType nurbsSphereShape1"), std::vector<std::string>{"nurbsSurface"});
    MPlugArray sources;
    tovra_host::findPlug("nurbsSphereShape1.create").connectedTo(sources, true, false);
    ASSERT_EQ(sources.length(), 1u);
    EXPECT_EQ(MFnDependencyNode(sources[0].node()).name(), "makeNurbSphere1");
    MDagPath sphere;
    ASSERT_TRUE(MDagPath::getAPathTo(tovra_host::findNode("nurbsSphereShape1"), sphere));
    EXPECT_TRUE(MFnSet(tovra_host::findNode("initialShadingGroup")).isMember(sphere));

    // The exact sphere: rational quadratic arcs, four from pole to pole and
    // eight around, closed around the axis.
    MFnNurbsSurface fn(tovra_host::findNode("nurbsSphereShape1"), &status);
    ASSERT_TRUE(status);
    EXPECT_EQ(fn.degreeU(), 2);
    EXPECT_EQ(fn.degreeV(), 2);
    EXPECT_EQ(fn.numCVsInU(), 9);
    EXPECT_EQ(fn.numCVsInV(), 17);
    EXPECT_EQ(fn.numKnotsInU(), 10);
    EXPECT_EQ(fn.numKnotsInV(), 18);
    EXPECT_EQ(fn.numSpansInU(), 4 * 2 - 1);
    EXPECT_EQ(fn.formInU(), MFnNurbsSurface::kOpen);
    EXPECT_EQ(fn.formInV(), MFnNurbsSurface::kClosed);
    EXPECT_TRUE(fn.isRational());
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    ASSERT_TRUE(fn.getKnotDomain(u0, u1, v0, v1));
    EXPECT_EQ((std::vector<double>{u0, u1, v0, v1}), (std::vector<double>{0, 4, 0, 8}));
    // The equator at a quarter turn.
    MPoint p;
    ASSERT_TRUE(fn.getPointAtParam(2.0, 2.0, p));
    EXPECT_NEAR(p.x, 0.0, 1e-12);
    EXPECT_NEAR(p.y, 0.0, 1e-12);
    EXPECT_NEAR(p.z, 2.0, 1e-12);
    const MVector n = fn.normal(2.0, 2.0);
    EXPECT_NEAR(n.z, 1.0, 1e-12) << "the normal points out";

    // A changed creator changes the surface; without history the shape keeps it.
    ASSERT_TRUE(tovra_host::setAttribute("makeNurbSphere1.sections", 4.0));
    EXPECT_EQ(MFnNurbsSurface(tovra_host::findNode("nurbsSphereShape1")).numCVsInV(), 9);
    EXPECT_EQ(strings("sphere -ch off -n plain"), std::vector<std::string>{"plain"});
    EXPECT_EQ(MFnNurbsSurface(tovra_host::findNode("plainShape")).numCVsInU(), 9);
}

TEST_F(SceneSurfaces, ASphereTessellatesOntoTheExactSurface)
{
    ASSERT_TRUE(MGlobal::executeCommand("sphere -r 2 -s 8 -nsp 4"));
    MStatus status;
    const Polygons mesh = polygonsOf(tessellate("nurbsSphereShape1", perSpan(3, 3), &status));
    ASSERT_TRUE(status);
    // 12 rows of 24 faces, the rows at the poles triangles; the seam and
    // each pole share their vertices.
    ASSERT_EQ(mesh.counts.size(), 12u * 24u);
    EXPECT_EQ(std::count(mesh.counts.begin(), mesh.counts.end(), 3), 48);
    EXPECT_EQ(mesh.points.size(), 11u * 24u + 2u);
    ASSERT_EQ(mesh.normals.size(), mesh.points.size());
    for (std::size_t i = 0; i < mesh.points.size(); ++i) {
        const auto& q = mesh.points[i];
        ASSERT_NEAR(length(q), 2.0, 1e-5) << "vertex " << i;
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(mesh.normals[i][c], q[c] / 2.0, 1e-5) << "vertex " << i;
    }
    // Faces face out: the first corners of each face turn about the outward normal.
    std::size_t at = 0;
    for (int count : mesh.counts) {
        const auto& a = mesh.points[static_cast<std::size_t>(mesh.connects[at])];
        const auto& b = mesh.points[static_cast<std::size_t>(mesh.connects[at + 1])];
        const auto& c = mesh.points[static_cast<std::size_t>(mesh.connects[at + 2])];
        const std::array<double, 3> e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const std::array<double, 3> cr{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
            e1[0] * e2[1] - e1[1] * e2[0]};
        ASSERT_GT(cr[0] * a[0] + cr[1] * a[1] + cr[2] * a[2], 0.0);
        at += static_cast<std::size_t>(count);
    }
    // Between the vertices the faces stay within the chord of their steps
    // (a step spans at most a 22.5 degree arc here) and get closer as the
    // steps get finer: by their square.
    const double coarse = largestSag(mesh, 2.0);
    EXPECT_GT(coarse, 0.0);
    EXPECT_LT(coarse, 2.0 * (1.0 - std::cos(22.5 / 180.0 * kPi)));
    const double fine = largestSag(polygonsOf(tessellate("nurbsSphereShape1", perSpan(9, 9))), 2.0);
    EXPECT_LT(fine, coarse / 6.0);
    // The uv set follows the parameters, scaled to 0..1.
    ASSERT_EQ(mesh.uvSets.length(), 1u);
    EXPECT_EQ(mesh.uvSets[0], "map1");
    ASSERT_GT(mesh.u.length(), 0u);
    float low = 1.0f, high = 0.0f;
    for (unsigned int i = 0; i < mesh.u.length(); ++i) {
        low = std::min({low, mesh.u[i], mesh.v[i]});
        high = std::max({high, mesh.u[i], mesh.v[i]});
    }
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 1.0f);
}

TEST_F(SceneSurfaces, APlaneTessellatesOntoItsEvenGrid)
{
    ASSERT_TRUE(MGlobal::executeCommand("nurbsPlane -w 4 -lr 0.5 -u 2 -v 3 -d 3"));
    MStatus status;
    const Polygons mesh = polygonsOf(tessellate("nurbsPlaneShape1", perSpan(2, 2), &status));
    ASSERT_TRUE(status);
    // 4 by 6 quads on 5 by 7 vertices: x from -2 to 2, z from 1 to -1, facing up.
    ASSERT_EQ(mesh.counts, std::vector<int>(24, 4));
    ASSERT_EQ(mesh.points.size(), 35u);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 7; ++j) {
            const auto& q = mesh.points[static_cast<std::size_t>(i * 7 + j)];
            EXPECT_NEAR(q[0], -2.0 + i, 1e-6) << i << "," << j;
            EXPECT_EQ(q[1], 0.0);
            EXPECT_NEAR(q[2], 1.0 - j / 3.0, 1e-6) << i << "," << j;
            EXPECT_NEAR(mesh.normals[static_cast<std::size_t>(i * 7 + j)][1], 1.0, 1e-9);
        }
    // Triangles: two a quad.
    const Polygons triangles =
        polygonsOf(tessellate("nurbsPlaneShape1", perSpan(2, 2, MTesselationParams::kTriangles)));
    EXPECT_EQ(triangles.counts, std::vector<int>(48, 3));
    // Every degree the creator takes gives the same grid.
    for (const char* degree : {"1", "2", "5", "7"}) {
        SCOPED_TRACE(degree);
        const std::string name = std::string("flat") + char('A' + degree[0] - '0');
        ASSERT_TRUE(MGlobal::executeCommand(
            MString(("nurbsPlane -n " + name + " -w 4 -lr 0.5 -u 2 -v 3 -d " + degree).c_str())));
        const Polygons flat = polygonsOf(tessellate((name + "Shape").c_str(), perSpan(2, 2)));
        ASSERT_EQ(flat.points.size(), mesh.points.size());
        for (std::size_t i = 0; i < flat.points.size(); ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(flat.points[i][c], mesh.points[i][c], 1e-6) << i;
    }
    // Over the whole range rather than per span: 3 steps each way.
    MTesselationParams whole = perSpan(3, 3);
    whole.setUIsoparmType(MTesselationParams::kSurfaceEquiSpaced);
    whole.setVIsoparmType(MTesselationParams::kSurfaceEquiSpaced);
    EXPECT_EQ(polygonsOf(tessellate("nurbsPlaneShape1", whole)).counts.size(), 9u);
}

// Surfaces whose data do not fit: tessellating fails, and the host says
// which surface and why; nothing is made.
struct UnsoundCase {
    const char* what;
    tovra_host::NurbsSurfaceDescription surface;
    const char* reason;
};

tovra_host::NurbsSurfaceDescription bilinear()
{
    tovra_host::NurbsSurfaceDescription d;
    d.degreeU = d.degreeV = 1;
    d.cvsU = d.cvsV = 2;
    d.knotsU = d.knotsV = {0.0, 1.0};
    d.cvs = {{0, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 0, 1}, {1, 0, 1, 1}};
    return d;
}

TEST_F(SceneSurfaces, UnsoundSurfacesFailToTessellateAndSayWhy)
{
    const auto edited = [](auto edit) {
        tovra_host::NurbsSurfaceDescription d = bilinear();
        edit(d);
        return d;
    };
    const UnsoundCase cases[] = {
        {"no control vertices", tovra_host::NurbsSurfaceDescription{}, "it has no control vertices"},
        {"a knot too many", edited([](auto& d) { d.knotsU = {0.0, 1.0, 2.0}; }),
            "it has 3 knots in u where its control vertices and degree need 2"},
        {"knots that decrease", edited([](auto& d) { d.knotsV = {1.0, 0.0}; }), "its knots in v decrease"},
        {"no parameter range", edited([](auto& d) { d.knotsU = {1.0, 1.0}; }), "its knots in u leave no parameter range"},
        {"fewer points than declared", edited([](auto& d) { d.cvs.pop_back(); }),
            "it has 3 control vertices where 2 by 2 are declared"},
        {"a zero weight", edited([](auto& d) { d.rational = true; d.cvs[1][3] = 0.0; }),
            "a control vertex has a weight that is not positive"},
    };
    for (const UnsoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        tovra_host::resetHost();
        const MObject shape = tovra_host::createNode("nurbsSurface", "bad", tovra_host::createNode("transform", "badXf"));
        ASSERT_TRUE(tovra_host::setNurbsSurface(shape, c.surface));
        MStatus status;
        const MObject mesh = tessellate("bad", perSpan(3, 3), &status);
        EXPECT_EQ(status, MS::kFailure);
        EXPECT_TRUE(mesh.isNull());
        EXPECT_NE(tovra_host::logText().find(std::string("The NURBS surface bad cannot be tessellated: ") + c.reason),
            std::string::npos)
            << tovra_host::logText();
        MPoint p;
        EXPECT_FALSE(MFnNurbsSurface(shape).getPointAtParam(0.5, 0.5, p));
        // The function set refuses to make such a surface at all.
        MPointArray cvs;
        for (const auto& cv : c.surface.cvs)
            cvs.append(MPoint(cv[0], cv[1], cv[2], cv[3]));
        MDoubleArray knotsU, knotsV;
        for (double k : c.surface.knotsU)
            knotsU.append(k);
        for (double k : c.surface.knotsV)
            knotsV.append(k);
        MFnNurbsSurface maker;
        maker.create(cvs, knotsU, knotsV, static_cast<unsigned>(c.surface.degreeU),
            static_cast<unsigned>(c.surface.degreeV), MFnNurbsSurface::kOpen, MFnNurbsSurface::kOpen,
            c.surface.rational, MObject::kNullObj, &status);
        EXPECT_EQ(status, MS::kInvalidParameter);
    }
}

TEST_F(SceneSurfaces, ATessellationPastTheVertexLimitFailsWithoutMakingIt)
{
    ASSERT_TRUE(MGlobal::executeCommand("nurbsPlane"));
    MStatus status;
    const MObject mesh = tessellate("nurbsPlaneShape1", perSpan(1000000, 1000000), &status);
    EXPECT_EQ(status, MS::kFailure);
    EXPECT_TRUE(mesh.isNull());
    EXPECT_NE(tovra_host::logText().find("(at most 4000000)"), std::string::npos) << tovra_host::logText();
}

TEST_F(SceneSurfaces, MadeThroughTheFunctionSetTheSurfaceReadsBack)
{
    const tovra_host::NurbsSurfaceDescription d = bilinear();
    MPointArray cvs;
    for (const auto& cv : d.cvs)
        cvs.append(MPoint(cv[0], cv[1], cv[2]));
    MDoubleArray knots;
    knots.append(0.0);
    knots.append(1.0);
    MFnNurbsSurface fn;
    MStatus status;
    const MObject shape =
        fn.create(cvs, knots, knots, 1, 1, MFnNurbsSurface::kOpen, MFnNurbsSurface::kOpen, false, MObject::kNullObj, &status);
    ASSERT_TRUE(status);
    EXPECT_TRUE(shape.hasFn(MFn::kNurbsSurface));
    MPointArray back;
    ASSERT_TRUE(fn.getCVs(back));
    EXPECT_EQ(back, cvs);
    MPoint middle;
    ASSERT_TRUE(fn.getPointAtParam(0.5, 0.25, middle));
    EXPECT_EQ(middle, MPoint(0.5, 0.0, 0.25));
}

// A surface without history keeps its data in a scene file, as one value of
// its "cached" plug; the statements a file holds make the same surface again.
TEST_F(SceneSurfaces, AFileKeepsTheDataOfASurfaceWithoutHistory)
{
    // As a scene file writes a surface: a bilinear patch, then a rational one.
    ASSERT_TRUE(MGlobal::executeCommand("createNode transform -n patch; createNode nurbsSurface -n patchShape -p patch; "
                                        "setAttr \".cc\" -type \"nurbsSurface\" 1 1 0 0 no 2 0 1 2 0 1 4 "
                                        "0 0 0 0 0 1 1 0 0 1 0 1;"))
        << tovra_host::logText();
    MFnNurbsSurface patch(tovra_host::findNode("patchShape"));
    MPoint p;
    ASSERT_TRUE(patch.getPointAtParam(0.5, 0.25, p));
    EXPECT_EQ(p, MPoint(0.5, 0.0, 0.25));
    EXPECT_EQ(strings("getAttr -type patchShape.cc"), std::vector<std::string>{"nurbsSurface"});

    ASSERT_TRUE(MGlobal::executeCommand("sphere -ch off -r 2 -n plain"));
    const MObject plain = tovra_host::findNode("plainShape");
    const std::vector<std::string> stored = tovra_host::storedValues(plain);
    const auto cached = std::find_if(stored.begin(), stored.end(),
        [](const std::string& s) { return s.rfind("\".cc\" -type \"nurbsSurface\" 2 2 0 1 yes 10 ", 0) == 0; });
    ASSERT_NE(cached, stored.end());
    const MObject copy = tovra_host::createNode("nurbsSurface", "copyShape", tovra_host::createNode("transform", "copy"));
    tovra_host::setSelection({copy});
    for (const std::string& statement : stored)
        ASSERT_TRUE(MGlobal::executeCommand(MString(("setAttr " + statement).c_str()))) << statement;
    EXPECT_EQ(tovra_host::storedValues(copy), stored);
    MPointArray a, b;
    ASSERT_TRUE(MFnNurbsSurface(plain).getCVs(a));
    ASSERT_TRUE(MFnNurbsSurface(copy).getCVs(b));
    EXPECT_EQ(a, b);
    ASSERT_TRUE(MFnNurbsSurface(copy).getPointAtParam(1.3, 2.7, p));
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 2.0, 1e-12);

    // Too few values, too many, or a surface fed by its creator: refused, nothing changes.
    for (const char* statement : {"setAttr patchShape.cc -type \"nurbsSurface\" 1 1 0 0 no 2 0 1 2 0 1 4 0 0 0",
             "setAttr patchShape.cc -type \"nurbsSurface\" 1 1 0 0 no 2 0 1 2 0 1 0 7",
             "sphere -n hist; setAttr histShape.cc -type \"nurbsSurface\" 1 1 0 0 no 2 0 1 2 0 1 0"}) {
        SCOPED_TRACE(statement);
        EXPECT_FALSE(MGlobal::executeCommand(statement));
    }
    ASSERT_TRUE(patch.getPointAtParam(0.5, 0.25, p));
    EXPECT_EQ(p, MPoint(0.5, 0.0, 0.25));
    EXPECT_NE(tovra_host::logText().find("takes its surface from its history"), std::string::npos)
        << tovra_host::logText();
}

// A cube's cage: depth 0 is the cage itself, depth 1 one Catmull-Clark step,
// which moves a corner of a cube of side 2 to (5/9, 5/9, 5/9), makes each
// edge point a quarter of its ends and its two faces' centres, and each face
// point the face's centre.
TEST_F(SceneSurfaces, ASubdivisionSurfaceRefinesItsCageByCatmullClark)
{
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -w 2 -h 2 -d 2; createNode transform -n smooth; "
                                        "createNode subdiv -n smoothShape -p smooth; createNode polyToSubdiv; "
                                        "connectAttr pCubeShape1.outMesh polyToSubdiv1.inMesh; "
                                        "connectAttr polyToSubdiv1.outSubdiv smoothShape.create"))
        << tovra_host::logText();
    MStatus status;
    MFnSubd fn(tovra_host::findNode("smoothShape"), &status);
    ASSERT_TRUE(status);
    EXPECT_EQ(fn.vertexBaseMeshCount(), 8);
    EXPECT_EQ(fn.polygonBaseMeshCount(), 6);
    EXPECT_EQ(tovra_host::getNumber("smoothShape.depth"), 0.0);
    EXPECT_EQ(tovra_host::getNumber("smoothShape.sampleCount"), 4.0);

    MFnMeshData data;
    const Polygons cage = polygonsOf(fn.tesselate(true, 0, 0, data.create(), &status));
    ASSERT_TRUE(status);
    EXPECT_EQ(cage.counts, std::vector<int>(6, 4));
    EXPECT_EQ(cage.points.size(), 8u);

    const Polygons refined = polygonsOf(fn.tesselate(true, 1, 0, data.create(), &status));
    ASSERT_TRUE(status);
    EXPECT_EQ(refined.counts, std::vector<int>(24, 4));
    ASSERT_EQ(refined.points.size(), 26u);
    int corners = 0, edges = 0, faces = 0;
    for (const auto& q : refined.points) {
        std::array<double, 3> a{std::fabs(q[0]), std::fabs(q[1]), std::fabs(q[2])};
        std::sort(a.begin(), a.end());
        if (std::fabs(a[0] - 5.0 / 9.0) < 1e-6 && std::fabs(a[2] - 5.0 / 9.0) < 1e-6)
            ++corners;
        else if (std::fabs(a[0]) < 1e-6 && std::fabs(a[1] - 0.75) < 1e-6 && std::fabs(a[2] - 0.75) < 1e-6)
            ++edges;
        else if (std::fabs(a[0]) < 1e-6 && std::fabs(a[1]) < 1e-6 && std::fabs(a[2] - 1.0) < 1e-6)
            ++faces;
    }
    EXPECT_EQ(corners, 8);
    EXPECT_EQ(edges, 12);
    EXPECT_EQ(faces, 6);

    // Depths are held to 6, where 6 quads make 24 * 4^5; a level past the
    // polygon limit is refused: a cage of 50 by 50 quads a side makes
    // 4 * 15,000 * 4^5 at level 6.
    EXPECT_EQ(polygonsOf(fn.tesselate(true, 9, 0, data.create(), &status)).counts.size(), 24u * 1024u);
    ASSERT_TRUE(MGlobal::executeCommand("setAttr polyCube1.subdivisionsWidth 50; setAttr polyCube1.subdivisionsHeight 50; "
                                        "setAttr polyCube1.subdivisionsDepth 50"));
    EXPECT_TRUE(fn.tesselate(true, 6, 0, data.create(), &status).isNull());
    EXPECT_EQ(status, MS::kFailure);
    EXPECT_NE(tovra_host::logText().find("The subdivision surface smoothShape cannot be tessellated: level 6 would "
                                         "make 61440000 polygons (at most 4000000)."),
        std::string::npos)
        << tovra_host::logText();

    // Without a cage there is nothing to tessellate.
    ASSERT_TRUE(MGlobal::executeCommand("disconnectAttr pCubeShape1.outMesh polyToSubdiv1.inMesh"));
    EXPECT_TRUE(fn.tesselate(true, 0, 0, data.create(), &status).isNull());
    EXPECT_EQ(status, MS::kFailure);
}

} // namespace
