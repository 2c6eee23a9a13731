// NURBS and subdivision-surface export through the stand-in host: the host
// tessellates the surface and the exporter writes the result as a "mesh"
// node. A NURBS sphere and plane land on their exact surfaces within what the
// tessellation settings allow, a subdivided cube exports with the renderer's
// subdivision level its settings ask for, and surfaces that cannot be
// tessellated are named and left out while the rest of the scene exports.
#include "src/exporter/exporter.h"
#include "src/extensions.h"

#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MPlug.h>
#include <ox/log.h>
#include <tovra_host/host.h>
#include <tovra_host/testkit.h>
#include <tovra_sdk/handles.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/log_capture.h"

namespace ox::tovra_maya {
namespace {

constexpr double kPi = 3.14159265358979323846;

class SurfaceExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
        if (tovra_host::findNode("defaultRenderGlobals").isNull())
            GTEST_SKIP() << "this host makes no scene";
        extendMayaNodes();
    }
    void TearDown() override { tovra_host::clearInjectedFailures(); }

    static void mel(const std::string& statements)
    {
        ASSERT_EQ(tovra_host::runMel(statements), MS::kSuccess) << statements << "\n" << tovra_host::logText();
    }
    static MObjectHandle shape(const char* name) { return MObjectHandle(tovra_host::findNode(name)); }

    Exporter exporter;
};

double radiusOf(const math::Pos3f& p) { return std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z); }

// The sphere's polygons for a number of steps per knot span (four spans from
// pole to pole, eight around, each a 45 degree arc): every corner on the
// sphere with the sphere's normal, and every face's centre within the sag of
// a 45/n degree step of the sphere.
class NurbsSphereExport : public SurfaceExport, public ::testing::WithParamInterface<int> {};

TEST_P(NurbsSphereExport, CornersLieOnTheSphereAndFacesWithinTheStepsSag)
{
    const int steps = GetParam();
    mel("sphere -r 2 -s 8 -nsp 4; setAttr nurbsSphereShape1.numberU " + std::to_string(steps)
        + "; setAttr nurbsSphereShape1.numberV " + std::to_string(steps));
    const MObjectHandle sphere = shape("nurbsSphereShape1");
    test_support::LogCapture log;
    ASSERT_EQ(exporter.exportNurbs(sphere), MS::kSuccess);
    EXPECT_TRUE(log.lines.empty()) << log.all();

    const tovra_sdk::Node node = exporter.exportedNode(sphere);
    ASSERT_TRUE(node);
    EXPECT_TRUE(node.isTypeOf("mesh"));
    const GeometryRecord* record = exporter.geometryRecords.find(sphere);
    ASSERT_NE(record, nullptr);
    // 4n rows of 8n faces.
    EXPECT_EQ(record->polygons.size(), u64(32 * steps * steps));
    ASSERT_EQ(record->normals.size(), record->points.size());
    for (u64 i = 0; i < record->points.size(); ++i) {
        const math::Pos3f& p = record->points[i];
        ASSERT_NEAR(radiusOf(p), 2.0, 1e-5) << "corner " << i;
        const math::Vec3f& n = record->normals[i];
        ASSERT_NEAR(n.x, p.x / 2.0, 1e-4) << "corner " << i;
        ASSERT_NEAR(n.y, p.y / 2.0, 1e-4) << "corner " << i;
        ASSERT_NEAR(n.z, p.z / 2.0, 1e-4) << "corner " << i;
    }
    const double bound = 2.0 * (1.0 - std::cos(kPi / 4.0 / steps));
    double sag = 0.0;
    for (const math::Vec4u& polygon : record->polygons) {
        const u32 corners[4] = {polygon.x, polygon.y, polygon.z, polygon.w};
        const int count = polygon.z == polygon.w ? 3 : 4;
        double centre[3] = {0.0, 0.0, 0.0};
        for (int k = 0; k < count; ++k) {
            const math::Pos3f& p = record->points[corners[k]];
            centre[0] += p.x / count;
            centre[1] += p.y / count;
            centre[2] += p.z / count;
        }
        sag = std::max(sag, 2.0 - std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]));
    }
    EXPECT_GT(sag, 0.0);
    EXPECT_LT(sag, bound);

    // The mesh node's buffers are the record's, with the host's uv set; a
    // NURBS surface has no tangents and leaves the renderer's subdivision alone.
    EXPECT_EQ(node["polygons"].asBuffer().count, record->polygons.size());
    // The renderer's optimization welds the corners that agree.
    EXPECT_GT(node["steps"][u64(0)]["points"].asBuffer().count, 0u);
    EXPECT_LE(node["steps"][u64(0)]["points"].asBuffer().count, record->points.size());
    EXPECT_EQ(node["steps"][u64(0)]["tangents"].asBuffer().count, 0u);
    ASSERT_EQ(node["channels"].inputCount(), 1u);
    EXPECT_EQ(node["channels"][u64(0)].asString(), "map1");
    EXPECT_EQ(node["subdivision"]["level"].asInt(), -1);
    EXPECT_TRUE(node["optimized"].asBool());

    // Its instance is the sphere's transform.
    const tovra_sdk::Node instance = exporter.scene.findNode("nurbsSphere1");
    ASSERT_TRUE(instance);
    ASSERT_EQ(instance["children"].inputCount(), 1u);
    EXPECT_TRUE(instance["children"][u64(0)].asNode() == node);
}

INSTANTIATE_TEST_SUITE_P(Steps, NurbsSphereExport, ::testing::Values(1, 3, 8));

TEST_F(SurfaceExport, ANurbsPlaneExportsItsEvenGrid)
{
    mel("nurbsPlane -w 4 -lr 0.5 -u 2 -v 3; setAttr nurbsPlaneShape1.numberU 2; setAttr nurbsPlaneShape1.numberV 2");
    const MObjectHandle plane = shape("nurbsPlaneShape1");
    ASSERT_EQ(exporter.exportNurbs(plane), MS::kSuccess);
    const GeometryRecord* record = exporter.geometryRecords.find(plane);
    ASSERT_NE(record, nullptr);
    // 2 spans by 3, each cut in 2 by 2: 24 quads on x in [-2, 2], z in [-1, 1],
    // at steps of 1 in x and 1/3 in z, facing up.
    ASSERT_EQ(record->polygons.size(), 24u);
    for (u64 i = 0; i < record->points.size(); ++i) {
        const math::Pos3f& p = record->points[i];
        EXPECT_EQ(p.y, 0.0f) << i;
        EXPECT_NEAR(p.x, std::round(p.x), 1e-5) << i;
        EXPECT_NEAR(p.z * 3.0, std::round(p.z * 3.0), 1e-5) << i;
        EXPECT_LE(std::fabs(p.x), 2.0f + 1e-5f);
        EXPECT_LE(std::fabs(p.z), 1.0f + 1e-5f);
        EXPECT_NEAR(record->normals[i].y, 1.0f, 1e-6) << i;
    }
    const auto [low, high] = std::minmax_element(record->points.begin(), record->points.end(),
        [](const math::Pos3f& a, const math::Pos3f& b) { return a.x + a.z < b.x + b.z; });
    EXPECT_NEAR(low->x + low->z, -3.0, 1e-5);
    EXPECT_NEAR(high->x + high->z, 3.0, 1e-5);
}

// A surface as a scene file holds it, without history: its own control
// vertices and knots, here a bilinear patch cut in two each way.
TEST_F(SurfaceExport, ASurfaceOfItsOwnDataExportsOnItsPatch)
{
    mel("createNode transform -n patch; createNode nurbsSurface -n patchShape -p patch; "
        "setAttr \".cc\" -type \"nurbsSurface\" 1 1 0 0 no 2 0 1 2 0 1 4 0 0 0 0 0 2 2 0 0 2 0 2; "
        "setAttr patchShape.numberU 2; setAttr patchShape.numberV 2");
    const MObjectHandle patch = shape("patchShape");
    ASSERT_EQ(exporter.exportNurbs(patch), MS::kSuccess);
    const GeometryRecord* record = exporter.geometryRecords.find(patch);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->polygons.size(), 4u);
    for (const math::Pos3f& p : record->points) {
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_NEAR(p.x, std::round(p.x), 1e-6);
        EXPECT_NEAR(p.z, std::round(p.z), 1e-6);
    }
}

// A NURBS surface takes the material of its shading group, whole.
TEST_F(SurfaceExport, ANurbsSurfaceTakesItsShadingGroupsMaterial)
{
    mel("sphere; createNode lambert -n red; sets -renderable true -noSurfaceShader true -empty -name redSG; "
        "connectAttr red.outColor redSG.surfaceShader; sets -e -forceElement redSG nurbsSphereShape1");
    ASSERT_EQ(exporter.exportToScene(tovra_sdk::Scene()), MS::kSuccess);
    const tovra_sdk::Node material = exporter.exportedNode(MObjectHandle(tovra_host::findNode("red")));
    ASSERT_TRUE(material);
    const tovra_sdk::Node instance = exporter.scene.findNode("nurbsSphere1");
    ASSERT_TRUE(instance);
    EXPECT_TRUE(instance["material"].asNode() == material);
}

// A cube's cage through polyToSubdiv: the host hands over the cage, and the
// surface's depth decides whether the renderer subdivides it further.
struct SubdivCase {
    int depth;
    int sampleCount;
    i64 level;
};

class SubdivExport : public SurfaceExport, public ::testing::WithParamInterface<SubdivCase> {};

TEST_P(SubdivExport, ASubdividedCubeExportsWithItsLevel)
{
    const SubdivCase& c = GetParam();
    mel("polyCube -w 2 -h 2 -d 2; createNode transform -n smooth; createNode subdiv -n smoothShape -p smooth; "
        "createNode polyToSubdiv; connectAttr pCubeShape1.outMesh polyToSubdiv1.inMesh; "
        "connectAttr polyToSubdiv1.outSubdiv smoothShape.create; setAttr pCube1.visibility 0");
    ASSERT_EQ(tovra_host::setAttribute("smoothShape.depth", c.depth), MS::kSuccess);
    ASSERT_EQ(tovra_host::setAttribute("smoothShape.sampleCount", c.sampleCount), MS::kSuccess);

    test_support::LogCapture log;
    ASSERT_EQ(exporter.exportToScene(tovra_sdk::Scene()), MS::kSuccess);
    EXPECT_FALSE(log.has("smoothShape")) << log.all();
    const MObjectHandle subdiv = shape("smoothShape");
    const tovra_sdk::Node node = exporter.exportedNode(subdiv);
    ASSERT_TRUE(node);
    EXPECT_TRUE(node.isTypeOf("mesh"));
    const GeometryRecord* record = exporter.geometryRecords.find(subdiv);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->polygons.size(), 6u);
    for (const math::Pos3f& p : record->points)
        EXPECT_NEAR(std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}), 1.0, 1e-6);
    EXPECT_EQ(node["subdivision"]["level"].asInt(), c.level);
    EXPECT_EQ(node["subdivision"]["iprLevel"].asInt(), c.level);
    const tovra_sdk::Node instance = exporter.scene.findNode("smooth");
    ASSERT_TRUE(instance);
    EXPECT_TRUE(instance["children"][u64(0)].asNode() == node);
}

INSTANTIATE_TEST_SUITE_P(Depths, SubdivExport,
    ::testing::Values(SubdivCase{0, 4, -1}, SubdivCase{1, 4, -1}, SubdivCase{2, 4, 3}, SubdivCase{3, 2, 1}));

TEST_F(SurfaceExport, RefusesOtherKindsAndLeavesAnExportedSurfaceAloneWhenSkipping)
{
    mel("polyCube; sphere");
    EXPECT_EQ(exporter.exportNurbs(MObjectHandle()), MS::kInvalidParameter);
    {
        test_support::LogCapture log;
        EXPECT_EQ(exporter.exportNurbs(shape("pCubeShape1")), MS::kInvalidParameter);
        EXPECT_EQ(exporter.exportSubdiv(shape("nurbsSphereShape1")), MS::kInvalidParameter);
        EXPECT_TRUE(log.has("Cannot update non-NURBS object in exportNurbs.")) << log.all();
        EXPECT_TRUE(log.has("Cannot update non-subdiv object in exportSubdiv.")) << log.all();
    }
    const MObjectHandle sphere = shape("nurbsSphereShape1");
    ASSERT_EQ(exporter.exportNurbs(sphere), MS::kSuccess);
    const u64 before = exporter.geometryRecords.find(sphere)->polygons.size();
    ASSERT_EQ(tovra_host::setAttribute("nurbsSphereShape1.numberU", 6.0), MS::kSuccess);
    exporter.skipExported = true;
    EXPECT_EQ(exporter.exportNurbs(sphere), MS::kSuccess);
    EXPECT_EQ(exporter.geometryRecords.find(sphere)->polygons.size(), before);
    exporter.skipExported = false;
    EXPECT_EQ(exporter.exportNurbs(sphere), MS::kSuccess);
    EXPECT_EQ(exporter.geometryRecords.find(sphere)->polygons.size(), 2 * before);
}

// Surfaces the host cannot tessellate: each is named once (by the exporter,
// and the host says why), left out of the render, and the scene still exports.
struct UnsoundCase {
    const char* what;
    const char* make; // MEL making the surface "bad" under "badXf" and a second instance
    bool nurbs;
    const char* reason; // the host's words, empty when it gives none
};

class UnsoundSurfaceExport : public SurfaceExport, public ::testing::WithParamInterface<UnsoundCase> {};

TEST_P(UnsoundSurfaceExport, IsNamedOnceAndLeftOut)
{
    const UnsoundCase& c = GetParam();
    mel(std::string("createNode transform -n badXf; createNode transform -n otherXf; ") + c.make
        + "; parent -add -shape bad otherXf");
    if (c.nurbs && std::string(c.what) == "knots that do not fit") {
        tovra_host::NurbsSurfaceDescription d;
        d.degreeU = d.degreeV = 1;
        d.cvsU = d.cvsV = 2;
        d.knotsU = {0.0, 1.0, 2.0};
        d.knotsV = {0.0, 1.0};
        d.cvs = {{0, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 0, 1}, {1, 0, 1, 1}};
        ASSERT_EQ(tovra_host::setNurbsSurface(tovra_host::findNode("bad"), d), MS::kSuccess);
    }
    test_support::LogCapture log;
    ASSERT_EQ(exporter.exportToScene(tovra_sdk::Scene()), MS::kSuccess);
    const std::string named = c.nurbs ? "Skipping NURBS surface 'bad': MFnNurbsSurface::tesselate failed."
                                      : "Skipping SubD 'bad': MFnSubd::tesselate failed.";
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                  [&](const std::string& line) { return line.find(named) != std::string::npos; }),
        1)
        << log.all();
    if (*c.reason) {
        EXPECT_NE(tovra_host::logText().find(std::string("The NURBS surface bad cannot be tessellated: ") + c.reason),
            std::string::npos)
            << tovra_host::logText();
    }
    EXPECT_FALSE(exporter.scene.findNode("badXf")) << "nothing of it is placed";
    EXPECT_TRUE(exporter.exportedNode(shape("perspShape")));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnsoundSurfaceExport,
    ::testing::Values(UnsoundCase{"no control vertices", "createNode nurbsSurface -n bad -p badXf", true,
                          "it has no control vertices"},
        UnsoundCase{"knots that do not fit", "createNode nurbsSurface -n bad -p badXf", true,
            "it has 3 knots in u where its control vertices and degree need 2"},
        UnsoundCase{"no cage", "createNode subdiv -n bad -p badXf", false, ""}));

} // namespace
} // namespace ox::tovra_maya
