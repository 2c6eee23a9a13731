// Mesh export through the stand-in host: the SDK mesh node of a polyCube and
// its instance chain, what is refused or left out, the two export modes, the
// smooth-mesh preview (smoothed in the host or handed to the renderer's
// subdivision), failed extraction and the restore of a removed node.
#include "src/exporter/exporter.h"
#include "src/extensions.h"

#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MPlug.h>
#include <ox/log.h>
#include <tovra_host/host.h>
#include <tovra_sdk/handles.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"

namespace ox::tovra_maya {
namespace {

// Each test starts with one cube that has not been exported yet and an exporter of its own. The
// smoothing attributes are left as the host created them until a test sets them.
class MeshExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
        if (tovra_host::findNode("defaultRenderGlobals").isNull())
            GTEST_SKIP() << "this host makes no scene";
        extendMayaNodes();
        tovra_host::createNode("polyCube", "polyCube1");
        cube = tovra_host::createNode("mesh", "pCubeShape1");
        ASSERT_EQ(tovra_host::connect("polyCube1.output", "pCubeShape1.inMesh"), MS::kSuccess);
        // The transform is made along with the shape, so its name is read back from the parent
        // instead of being assumed.
        transformName = MFnDagNode(MFnDagNode(cube).parent(0)).name().asChar();
    }
    void TearDown() override { tovra_host::clearInjectedFailures(); }

    // Sets a plug by its full name. The fatal assertions return from this helper only. The calling
    // test is marked as failed but runs on.
    static void set(const std::string& plug, double value)
    {
        MPlug p = tovra_host::findPlug(plug);
        ASSERT_FALSE(p.isNull()) << plug;
        ASSERT_EQ(p.setValue(value), MS::kSuccess) << plug;
    }

    // Looks the node up by name on every call, so after a removal it yields a null node instead of
    // an old handle.
    tovra_sdk::Node meshNode() { return exporter.scene.findNode("pCubeShape1"); }
    tovra_sdk::Input subdivision() { return meshNode()["subdivision"]; }

    Exporter exporter;
    MObject cube;
    std::string transformName;
};

// Follows one export from end to end: the scene node, the record kept for the mesh, the buffers
// and default settings on the node, and last the chain from world to transform to mesh.
TEST_F(MeshExport, PolyCubeBecomesAMeshNodeLinkedUnderItsInstanceAndTheWorld)
{
    test_support::LogCapture log;
    ASSERT_EQ(exporter.exportMesh(cube), MS::kSuccess);
    // The host's terminator and normals items are the engine's: nothing to warn about.
    EXPECT_TRUE(log.lines.empty()) << log.all();
    tovra_sdk::Node node = meshNode();
    ASSERT_TRUE(node);
    EXPECT_STREQ(node["terminator"].asString().buf(), "smooth");
    EXPECT_STREQ(node["normals"].asString().buf(), "smooth");
    EXPECT_TRUE(node.isTypeOf("mesh"));
    // The exporter's own lookup by host object has to agree with the scene's lookup by name.
    EXPECT_TRUE(exporter.exportedNode(cube) == node);

    const GeometryRecord* record = exporter.geometryRecords.find(cube);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->polygons.size(), 6u);
    EXPECT_EQ(record->points.size(), 24u);
    // The base mesh is recorded even though nothing was smoothed.
    EXPECT_TRUE(record->baseMesh == MObjectHandle(cube));

    EXPECT_GT(node["polygons"].asBuffer().count, 0u);
    EXPECT_GT(node["steps"][u64(0)]["points"].asBuffer().count, 0u);
    EXPECT_TRUE(node["optimized"].asBool());
    ASSERT_EQ(node["channels"].inputCount(), 1u);
    EXPECT_EQ(node["channels"][u64(0)].asString(), "map1");
    // No smoothing attribute has been set, so both levels hold -1, the value for "unset".
    EXPECT_EQ(subdivision()["level"].asInt(), -1);
    EXPECT_EQ(subdivision()["iprLevel"].asInt(), -1);
    EXPECT_EQ(subdivision()["normals"].asString(), "crossQuad");
    EXPECT_EQ(subdivision()["scheme"].asString(), "catmark");
    EXPECT_EQ(subdivision()["maxMemory"].asUInt(), 128u);

    tovra_sdk::Node instance = exporter.scene.findNode(transformName.c_str());
    ASSERT_TRUE(instance);
    EXPECT_TRUE(instance.isTypeOf("xform"));
    EXPECT_EQ(instance["children"].inputCount(), 1u);
    EXPECT_TRUE(instance["children"][u64(0)].asNode() == node);
    tovra_sdk::Node world = exporter.scene.world(false);
    // The world may have other children, so the instance is searched for and its position is not
    // relied on.
    bool underWorld = false;
    for (u64 i = 0; i < world["children"].inputCount(); ++i)
        underWorld = underWorld || world["children"][i].asNode() == instance;
    EXPECT_TRUE(underWorld);

    // The host fans the six quads into twelve triangles.
    MFnMesh fn(cube);
    MIntArray counts, vertices;
    fn.getTriangles(counts, vertices);
    // Six quads times two triangles times three vertices. The record above still has six polygons,
    // which shows that the host's triangulation did not replace the quads.
    EXPECT_EQ(vertices.length(), 36u);
}

TEST_F(MeshExport, RefusesWhatIsNoMeshAndLeavesIntermediateMeshesOut)
{
    // A null handle is refused before there is any object to ask for its type.
    EXPECT_EQ(exporter.exportMesh(MObjectHandle()), MS::kInvalidParameter);
    {
        test_support::LogCapture log;
        EXPECT_EQ(exporter.exportMesh(MFnDagNode(cube).parent(0)), MS::kInvalidParameter);
        EXPECT_TRUE(log.has("Cannot update non-mesh object in exportMesh."));
    }
    // Being intermediate is no error. The export reports success, but makes neither a node nor a
    // record.
    MFnDagNode(cube).setIntermediateObject(true);
    EXPECT_EQ(exporter.exportMesh(cube), MS::kSuccess);
    EXPECT_FALSE(meshNode());
    EXPECT_EQ(exporter.geometryRecords.find(cube), nullptr);
}

TEST_F(MeshExport, WholeSceneModeLeavesAnExportedMeshAloneInteractiveModeRewritesIt)
{
    ASSERT_EQ(exporter.exportMesh(cube), MS::kSuccess);
    // A marker. An export of this cube would write level 0, as the last part of the test shows, so
    // a 5 that survives proves that the record was not touched.
    exporter.geometryRecords.find(cube)->smoothLevel = 5;

    exporter.skipExported = true;
    EXPECT_EQ(exporter.exportMesh(cube), MS::kSuccess);
    EXPECT_EQ(exporter.geometryRecords.find(cube)->smoothLevel, 5);

    // With the switch off the same call rewrites the record: the marker is gone and the new width
    // is read. A width of 3 centred on the origin puts the outermost points at x = 1.5.
    exporter.skipExported = false;
    set("polyCube1.width", 3.0);
    EXPECT_EQ(exporter.exportMesh(cube), MS::kSuccess);
    const GeometryRecord* record = exporter.geometryRecords.find(cube);
    EXPECT_EQ(record->smoothLevel, 0);
    float widest = 0;
    for (const ox::math::Pos3f& p : record->points)
        widest = std::max(widest, std::abs(p.x));
    EXPECT_FLOAT_EQ(widest, 1.5f);
}

// With the tessellation switch not set, the host's smoothing settings are handed to the renderer
// and the geometry stays unsmoothed. The render level (3) and the preview level (1) differ, so
// mixing up level and iprLevel would show.
TEST_F(MeshExport, RendererSubdivisionTakesTheHostLevelsAndOpenSubdivOptions)
{
    struct Case {
        int vertBoundary, fvarBoundary, propagateCorners, smoothTriangles, creaseMethod;
        const char *vtx, *fvar, *tri, *crease;
    };
    // The rows cover the known options and the fallbacks. A vertex boundary of 3 or 7 ends as
    // "edgesAndCorners", a face-varying boundary of 9 as "cornersOnly", and a crease method other
    // than 1 as "uniform".
    const Case cases[] = {
        {0, 0, 0, 0, 0, "none", "all", "catmark", "uniform"},
        {1, 1, 0, 1, 1, "edgesAndCorners", "cornersPlus2", "smooth", "chaikin"},
        {2, 1, 1, 1, 2, "edgesOnly", "cornersOnly", "smooth", "uniform"},
        {3, 2, 0, 1, 3, "edgesAndCorners", "boundaries", "smooth", "uniform"},
        {7, 3, 0, 1, 7, "edgesAndCorners", "cornersPlus2", "smooth", "uniform"},
        {1, 9, 0, 0, 0, "edgesAndCorners", "cornersOnly", "catmark", "uniform"},
    };
    set("pCubeShape1.displaySmoothMesh", 2);
    set("pCubeShape1.useSmoothPreviewForRender", 0);
    set("pCubeShape1.renderSmoothLevel", 3);
    set("pCubeShape1.smoothLevel", 1);
    // Every case exports the same mesh again without a reset, so options written by the row before
    // have to be overwritten.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vtx + std::string("/") + c.fvar);
        set("pCubeShape1.osdVertBoundary", c.vertBoundary);
        set("pCubeShape1.osdFvarBoundary", c.fvarBoundary);
        set("pCubeShape1.osdFvarPropagateCorners", c.propagateCorners);
        set("pCubeShape1.osdSmoothTriangles", c.smoothTriangles);
        set("pCubeShape1.osdCreaseMethod", c.creaseMethod);
        ASSERT_EQ(exporter.exportMesh(cube), MS::kSuccess);
        EXPECT_EQ(subdivision()["level"].asInt(), 3);
        EXPECT_EQ(subdivision()["iprLevel"].asInt(), 1);
        EXPECT_EQ(subdivision()["vtxBoundaryInterp"].asString(), c.vtx);
        EXPECT_EQ(subdivision()["fvarLinearInterp"].asString(), c.fvar);
        EXPECT_EQ(subdivision()["triSubdiv"].asString(), c.tri);
        EXPECT_EQ(subdivision()["creaseMethod"].asString(), c.crease);
        // Still the six base quads. If the host had smoothed them as well, the mesh would be
        // subdivided twice.
        EXPECT_EQ(exporter.geometryRecords.find(cube)->polygons.size(), 6u);
    }

    // No preview divisions: the levels stay unset.
    set("pCubeShape1.smoothLevel", 0);
    // renderSmoothLevel is still 3, so zero preview divisions cancel the render level too. The
    // export must also put -1 in place of the 3 and 1 left by the loop.
    ASSERT_EQ(exporter.exportMesh(cube), MS::kSuccess);
    EXPECT_EQ(subdivision()["level"].asInt(), -1);
    EXPECT_EQ(subdivision()["iprLevel"].asInt(), -1);

    // Preview off: nothing is subdivided, whatever the other switches say.
    set("pCubeShape1.smoothLevel", 2);
    set("pCubeShape1.displaySmoothMesh", 0);
    set("pCubeShape1.tovraSubdivTesselate", 1);
    ASSERT_EQ(exporter.exportMesh(cube), MS::kSuccess);
    EXPECT_EQ(subdivision()["level"].asInt(), -1);
    EXPECT_EQ(subdivision()["iprLevel"].asInt(), -1);
    EXPECT_EQ(exporter.geometryRecords.find(cube)->polygons.size(), 6u);
}

// With the tessellation switch on, the host does the smoothing before the extraction. The mesh
// asks for level 2, and the scene's maxSubdivLevel limits what it gets.
TEST_F(MeshExport, HostSmoothingIsCappedByTheSceneSettings)
{
    MPlug tesselate = tovra_host::findPlug("pCubeShape1.tovraSubdivTesselate");
    if (tesselate.isNull())
        GTEST_SKIP() << "the mesh class has no tessellation switch in this host";
    set("pCubeShape1.displaySmoothMesh", 2);
    set("pCubeShape1.smoothLevel", 2);
    set("pCubeShape1.tovraSubdivTesselate", 1);
    tovra_sdk::Node settings = exporter.scene.settings(true);
    ASSERT_TRUE(settings);

    // The smaller value wins: level 2 is asked for, 1 is allowed, and the record says 1.
    settings["maxSubdivLevel"] = u64(1);
    ASSERT_EQ(exporter.exportMesh(cube), MS::kSuccess);
    const GeometryRecord* record = exporter.geometryRecords.find(cube);
    EXPECT_EQ(record->smoothLevel, 1);
    // Six quads have 24 face-vertices. Level 1 turns each into one quad, so the smoothed count,
    // the face table and the exported polygons all come to 24.
    EXPECT_EQ(record->faceVertexTotal, 24u);
    EXPECT_EQ(record->smoothedPolygonCount, 24u);
    EXPECT_EQ(record->smoothedFaceToPolygon.size(), 24u);
    EXPECT_TRUE(record->smoothedMesh.isValid());
    EXPECT_EQ(record->polygons.size(), 24u);
    // The geometry is already subdivided, so the renderer's level has to stay unset.
    EXPECT_EQ(subdivision()["level"].asInt(), -1);

    // A limit of 0 turns the smoothing off even though the mesh still asks for level 2. The export
    // also has to drop the smoothed mesh and face table of the one before.
    settings["maxSubdivLevel"] = u64(0);
    ASSERT_EQ(exporter.exportMesh(cube), MS::kSuccess);
    // Fetched again, so the checks do not rely on a pointer taken before the export.
    record = exporter.geometryRecords.find(cube);
    EXPECT_EQ(record->smoothLevel, 0);
    EXPECT_FALSE(record->smoothedMesh.isValid());
    EXPECT_TRUE(record->smoothedFaceToPolygon.empty());
    EXPECT_EQ(record->polygons.size(), 6u);
}

// Smoothing is optional for the result. When a host call in it fails, the export warns, falls back
// to the base mesh and still succeeds.
TEST_F(MeshExport, FailedSmoothingWarnsAndExportsTheUnsmoothedMesh)
{
    MPlug tesselate = tovra_host::findPlug("pCubeShape1.tovraSubdivTesselate");
    if (tesselate.isNull())
        GTEST_SKIP() << "the mesh class has no tessellation switch in this host";
    set("pCubeShape1.displaySmoothMesh", 2);
    set("pCubeShape1.smoothLevel", 1);
    set("pCubeShape1.tovraSubdivTesselate", 1);
    // The limit of 4 is well above the level 1 asked for, so smoothing is really attempted and
    // only the injected failure can stop it.
    exporter.scene.settings(true)["maxSubdivLevel"] = u64(4);
    struct Case {
        const char* function;
        const char* message;
    };
    const Case cases[] = {
        {"MFnMeshData::create", "MFnMeshData::create failed for mesh 'pCubeShape1': "},
        {"MFnMesh::generateSmoothMesh", "MFnMesh::generateSmoothMesh failed for mesh 'pCubeShape1': "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        test_support::LogCapture log;
        tovra_host::injectFailure(c.function);
        ASSERT_EQ(exporter.exportMesh(cube), MS::kSuccess);
        EXPECT_TRUE(log.has(c.message));
        EXPECT_EQ(exporter.geometryRecords.find(cube)->polygons.size(), 6u);
        // Level 0 shows that the record describes the mesh that was exported and not the one that
        // was asked for.
        EXPECT_EQ(exporter.geometryRecords.find(cube)->smoothLevel, 0);
        tovra_host::clearInjectedFailures();
    }
}

// Needs a good export first, so that the node has buffers to lose.
TEST_F(MeshExport, FailedExtractionSkipsTheMeshAndKeepsTheNodesBuffers)
{
    ASSERT_EQ(exporter.exportMesh(cube), MS::kSuccess);
    const u64 points = meshNode()["steps"][u64(0)]["points"].asBuffer().count;
    ASSERT_GT(points, 0u);
    test_support::LogCapture log;
    tovra_host::injectFailure("MFnMesh::getVertices");
    // The result is success, so one mesh that can't be read does not count as a failed export. The
    // log has to carry both the refused call and the skipped mesh.
    EXPECT_EQ(exporter.exportMesh(cube), MS::kSuccess);
    EXPECT_TRUE(log.has("Mesh 'pCubeShape1': MFnMesh::getVertices failed."));
    EXPECT_TRUE(log.has("Skipping mesh 'pCubeShape1: failed to export mesh geo."));
    // The count from before the failure still holds: the node was not emptied when the extraction
    // gave up.
    EXPECT_EQ(meshNode()["steps"][u64(0)]["points"].asBuffer().count, points);
}

// Removing a node leaves an entry in removedNodeNames for its host object. The next export uses
// that entry to bring the node back under the same name, then erases it.
TEST_F(MeshExport, AMeshWhoseNodeWasRemovedGetsItBack)
{
    ASSERT_EQ(exporter.exportMesh(cube), MS::kSuccess);
    const tovra_sdk::Node first = meshNode();
    ASSERT_TRUE(exporter.removeExportedNode(cube));
    EXPECT_FALSE(meshNode());
    ASSERT_NE(exporter.removedNodeNames.find(cube), nullptr);

    ASSERT_EQ(exporter.exportMesh(cube), MS::kSuccess);
    const tovra_sdk::Node back = meshNode();
    ASSERT_TRUE(back);
    EXPECT_EQ(back.name(), first.name());
    EXPECT_TRUE(exporter.exportedNode(cube) == back);
    EXPECT_EQ(exporter.removedNodeNames.find(cube), nullptr);
    // The entry is used up by the export, so a second restore finds nothing and returns null.
    EXPECT_TRUE(exporter.restoreRemovedNode(cube).isNull());
}

TEST_F(MeshExport, AnExistingNodeOfAnotherTypeIsNeverChangedInPlace)
{
    // Registers a node of a foreign type for the cube, so that exportMesh meets it as the cube's
    // existing node.
    const tovra_sdk::Node other = exporter.createNode(cube, "string");
    ASSERT_TRUE(other);
    test_support::LogCapture log;
    // The type conflict is logged and the mesh passed over with success. The old node stays
    // registered, and no geometry record is made.
    EXPECT_EQ(exporter.exportMesh(cube), MS::kSuccess);
    EXPECT_TRUE(log.has("Cannot change 'pCubeShape1' to type mesh without re-export."));
    EXPECT_TRUE(exporter.exportedNode(cube) == other);
    EXPECT_EQ(exporter.geometryRecords.find(cube), nullptr);
}

// A primitive exported as its exact shape stays that shape when render
// perfect is switched off, until a full re-export.
TEST_F(MeshExport, AnExactShapeStaysAShapeWhenRenderPerfectIsOff)
{
    // A box gets a message of its own, unlike the "string" node above, because it is a valid
    // export of the same cube in another form.
    const tovra_sdk::Node box = exporter.createNode(cube, "box");
    ASSERT_TRUE(box);
    test_support::LogCapture log;
    EXPECT_EQ(exporter.exportMesh(cube), MS::kSuccess);
    EXPECT_TRUE(log.has("Cannot disable render perfect for 'pCubeShape1' without re-export."));
    EXPECT_TRUE(exporter.exportedNode(cube) == box);
    EXPECT_EQ(exporter.geometryRecords.find(cube), nullptr);
}

} // namespace
} // namespace ox::tovra_maya
