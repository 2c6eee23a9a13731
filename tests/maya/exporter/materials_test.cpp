// Shading groups as the "material" and "materials" inputs of instance nodes:
// one group, per-face groups with the dominant material, faces in no group,
// leftovers of an earlier per-face export, and the failures.

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MFloatPointArray.h>
#include <maya/MFn.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSet.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MIntArray.h>
#include <maya/MMeshSmoothOptions.h>
#include <maya/MSelectionList.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exporter/shading_support.h"

using namespace shading_test;
using ox::tovra_maya::GeometryRecord;
using ox::tovra_sdk::Input;
using ox::tovra_sdk::Node;

namespace {

// Builds small quad strips and lambert-fed shading groups in the host, runs assignMaterials on
// them and reads the result back from the instance node. A test makes the mesh and its groups
// first, then calls instanceFor, which registers the node that assignMaterials looks for, and then
// exports. The geometry record decides how far the result goes: with one, faces outside the
// dominant group are listed per material; with a null one, a single material covers the mesh.
// Expected materials are looked up by shader name after the export, through the same exporter.
class Materials : public ShadingTest {
protected:
    void SetUp() override
    {
        ShadingTest::SetUp();
        // A skip inside the base SetUp only returns from that function, so it has to be checked
        // here before the host is used.
        if (IsSkipped())
            return;
        if (!shadingGroupsWork())
            GTEST_SKIP() << "this host has no shading groups";
    }

    // Creates an empty renderable set and reads its restriction back, so a host that accepts the
    // call but does not keep the restriction also counts as having no shading groups.
    static bool shadingGroupsWork()
    {
        MStatus status;
        MFnSet fn;
        const MObject group = fn.create(MSelectionList(), MFnSet::kRenderableOnly, &status);
        return status && !group.isNull() && fn.restriction() == MFnSet::kRenderableOnly;
    }

    // A strip of `faces` quads in one mesh under a new transform.
    MDagPath strip(int faces, const char* transformName)
    {
        const MObject transform = tovra_host::createNode("transform", transformName);
        MFloatPointArray points;
        // Column i holds vertices 2i (y = 0) and 2i + 1 (y = 1), and neighbouring quads share a
        // column: 4 faces need 5 columns, 10 vertices.
        for (int i = 0; i <= faces; ++i) {
            points.append(MFloatPoint(static_cast<float>(i), 0.0f, 0.0f));
            points.append(MFloatPoint(static_cast<float>(i), 1.0f, 0.0f));
        }
        MIntArray counts, connects;
        for (int i = 0; i < faces; ++i) {
            counts.append(4);
            // Counter-clockwise round the quad: face 1 is 2, 4, 5, 3. Face numbers run along the
            // strip, so tests can name faces by range.
            for (int v : {2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1})
                connects.append(v);
        }
        MStatus status;
        MFnMesh fn;
        // With a transform as parent the result is the shape itself, so the path ends at the shape
        // and one pop gives the transform.
        const MObject mesh = fn.create(2 * (faces + 1), faces, points, counts, connects, transform, &status);
        EXPECT_TRUE(status);
        MDagPath path;
        EXPECT_TRUE(MDagPath::getAPathTo(mesh, path));
        return path;
    }

    // A shading group fed by a new lambert of that red.
    MObject group(const std::string& shaderName, float red)
    {
        const MObjectHandle shader = node("lambert", shaderName);
        setColor(shaderName + ".color", red, 0.0f, 0.0f);
        MFnSet fn;
        const MObject sg = fn.create(MSelectionList(), MFnSet::kRenderableOnly);
        // The set is created without a name, so the host chooses one; it is read back to spell the
        // plug path.
        const std::string sgName = std::string(MFnDependencyNode(sg).name().asUTF8());
        EXPECT_TRUE(tovra_host::connect(shaderName + ".outColor", sgName + ".surfaceShader"));
        return sg;
    }

    // The range is half-open: 60, 100 adds faces 60 to 99.
    static void addFaces(const MObject& sg, const MDagPath& mesh, int first, int last)
    {
        MFnSingleIndexedComponent component;
        const MObject faces = component.create(MFn::kMeshPolygonComponent);
        for (int f = first; f < last; ++f)
            component.addElement(f);
        EXPECT_TRUE(MFnSet(sg).addMember(mesh, faces));
    }

    // Membership without a component takes in all faces, but only for this one path; another
    // instance of the same shape can sit in a different group.
    static void addWhole(const MObject& sg, const MDagPath& mesh) { EXPECT_TRUE(MFnSet(sg).addMember(mesh)); }

    // The instance node of the mesh's transform, as the transform export makes it.
    Node instanceFor(const MDagPath& mesh)
    {
        MDagPath transform = mesh;
        transform.pop();
        Node node = exporter->scene.createNode("xform", std::string(transform.partialPathName().asUTF8()).c_str());
        // Without this entry assignMaterials fails, as TransformNotExported shows. The node
        // returned is a handle to the registered one, so values written by a later export can be
        // read through it.
        exporter->pathNodes.set(transform, node);
        return node;
    }

    // Taken by value because pop shortens the path in place, and callers go on using the mesh
    // path.
    static MDagPath transformOf(MDagPath mesh)
    {
        mesh.pop();
        return mesh;
    }

    // Only the base mesh is set. With no smoothing map, the face numbers expected in "indices" are
    // the mesh's own polygon numbers.
    static GeometryRecord recordOf(const MDagPath& mesh)
    {
        GeometryRecord record;
        record.baseMesh = MObjectHandle(mesh.node());
        return record;
    }

    Node materialOf(const char* shaderName) { return exporter->exportedNode(MObjectHandle(tovra_host::findNode(shaderName))); }

    // The elements of "materials" that take faces from "material".
    static ox::u64 perFaceMaterials(Node instance)
    {
        Input materials = instance["materials"];
        ox::u64 n = 0;
        // Counts elements with content rather than trusting inputCount, since a cleared array may
        // keep one blank element: inputCount 1 can still give 0 here.
        for (ox::u64 i = 0; i < materials.inputCount(); ++i)
            if (!materials[i]["material"].asNode().isNull() || materials[i]["indices"].asBuffer().count > 0)
                ++n;
        return n;
    }

    // Requires a buffer of 32-bit unsigned indices. The stored order is kept, so comparing with
    // range also checks that faces are listed in ascending order.
    static std::vector<ox::u32> indicesOf(Input element)
    {
        const ox::BufRef buffer = element["indices"].asBuffer();
        std::vector<ox::u32> faces;
        for (ox::u64 i = 0; i < buffer.count; ++i)
            faces.push_back(*reinterpret_cast<const ox::u32*>(buffer.element(i)));
        return faces;
    }
};

// Half-open like addFaces: 5, 7 gives 5 and 6.
std::vector<ox::u32> range(ox::u32 first, ox::u32 last)
{
    std::vector<ox::u32> v;
    for (ox::u32 i = first; i < last; ++i)
        v.push_back(i);
    return v;
}

} // namespace

TEST_F(Materials, OneGroup)
{
    const MDagPath mesh = strip(4, "single");
    const MObject sg = group("red", 1.0f);
    addWhole(sg, mesh);
    Node instance = instanceFor(mesh);
    const GeometryRecord record = recordOf(mesh);
    ASSERT_EQ(exporter->assignMaterials(transformOf(mesh), mesh, &record), MS::kSuccess);
    // Two null nodes would compare equal below, so the shader must be known to have been exported
    // first.
    ASSERT_FALSE(materialOf("red").isNull());
    EXPECT_EQ(instance["material"].asNode(), materialOf("red"));
    EXPECT_EQ(perFaceMaterials(instance), 0u);
}

TEST_F(Materials, DominantMaterialAndTheOtherFaces)
{
    const MDagPath mesh = strip(100, "split");
    const MObject first = group("big", 1.0f);
    const MObject second = group("small", 0.5f);
    addFaces(first, mesh, 0, 60);
    addFaces(second, mesh, 60, 100);
    Node instance = instanceFor(mesh);
    const GeometryRecord record = recordOf(mesh);
    ASSERT_EQ(exporter->assignMaterials(transformOf(mesh), mesh, &record), MS::kSuccess);
    // 60 faces against 40 makes "big" dominant. Its own faces are not listed; only faces 60 to 99
    // need an entry.
    EXPECT_EQ(instance["material"].asNode(), materialOf("big"));
    Input materials = instance["materials"];
    ASSERT_EQ(perFaceMaterials(instance), 1u);
    EXPECT_EQ(materials[ox::u64(0)]["material"].asNode(), materialOf("small"));
    EXPECT_EQ(indicesOf(materials[ox::u64(0)]), range(60, 100));
}

TEST_F(Materials, FacesInNoGroupAreListedNowhere)
{
    const MDagPath mesh = strip(10, "partial");
    const MObject first = group("most", 1.0f);
    const MObject second = group("few", 0.5f);
    addFaces(first, mesh, 0, 5);
    addFaces(second, mesh, 5, 7); // faces 7..9 in no group
    Node instance = instanceFor(mesh);
    const GeometryRecord record = recordOf(mesh);
    ASSERT_EQ(exporter->assignMaterials(transformOf(mesh), mesh, &record), MS::kSuccess);
    EXPECT_EQ(instance["material"].asNode(), materialOf("most"));
    ASSERT_EQ(perFaceMaterials(instance), 1u);
    // Faces 7 to 9 are in no index list, so nothing overrides the instance's single material
    // there.
    EXPECT_EQ(indicesOf(instance["materials"][ox::u64(0)]), range(5, 7));
}

// A mesh that once had per-face materials and now has one: the earlier
// per-face array would still override the single material.
TEST_F(Materials, OneMaterialClearsAnEarlierPerFaceArray)
{
    const MDagPath mesh = strip(10, "regrouped");
    const MObject first = group("base", 1.0f);
    const MObject second = group("patch", 0.5f);
    addFaces(first, mesh, 0, 6);
    addFaces(second, mesh, 6, 10);
    Node instance = instanceFor(mesh);
    const GeometryRecord record = recordOf(mesh);
    ASSERT_EQ(exporter->assignMaterials(transformOf(mesh), mesh, &record), MS::kSuccess);
    ASSERT_EQ(perFaceMaterials(instance), 1u);

    // Every face goes to the first group.
    MFnSingleIndexedComponent component;
    const MObject patchFaces = component.create(MFn::kMeshPolygonComponent);
    for (int f = 6; f < 10; ++f)
        component.addElement(f);
    // Taken out of the second group before joining the first, so no face is in both at once.
    ASSERT_TRUE(MFnSet(second).removeMember(mesh, patchFaces));
    addFaces(first, mesh, 6, 10);
    // Exports again onto the same instance node, which still holds the array from the first call.
    ASSERT_EQ(exporter->assignMaterials(transformOf(mesh), mesh, &record), MS::kSuccess);
    EXPECT_EQ(instance["material"].asNode(), materialOf("base"));
    EXPECT_EQ(perFaceMaterials(instance), 0u);
    // One blank element may remain; what matters is that it names no material and no faces.
    EXPECT_LE(instance["materials"].inputCount(), 1u);
}

// The groups hold 1 and 3 faces, yet a null record gives no per-face split: one material is set
// and the array stays without content.
TEST_F(Materials, WithoutARecordTheFirstGroupTakesAll)
{
    const MDagPath mesh = strip(4, "unrecorded");
    const MObject first = group("near", 1.0f);
    const MObject second = group("far", 0.5f);
    addFaces(first, mesh, 0, 1);
    addFaces(second, mesh, 1, 4);
    Node instance = instanceFor(mesh);
    ASSERT_EQ(exporter->assignMaterials(transformOf(mesh), mesh, nullptr), MS::kSuccess);
    EXPECT_FALSE(instance["material"].asNode().isNull());
    EXPECT_EQ(perFaceMaterials(instance), 0u);
}

TEST_F(Materials, NoGroupEmptiesTheMaterial)
{
    const MDagPath mesh = strip(2, "bare");
    Node instance = instanceFor(mesh);
    // A material put there beforehand shows that the export clears the input. Having no group is a
    // success, not a failure.
    instance["material"] = exporter->scene.createNode("lambert", "old", "");
    ASSERT_EQ(exporter->assignMaterials(transformOf(mesh), mesh, nullptr), MS::kSuccess);
    EXPECT_TRUE(instance["material"].asNode().isNull());
    EXPECT_EQ(perFaceMaterials(instance), 0u);
}

TEST_F(Materials, TransformNotExported)
{
    // instanceFor is left out, so the transform has no registered node. The log capture must exist
    // before the call whose message it checks.
    const MDagPath mesh = strip(2, "unexported");
    LogLines log;
    EXPECT_EQ(exporter->assignMaterials(transformOf(mesh), mesh, nullptr), MS::kFailure);
    EXPECT_TRUE(log.has("not yet exported."));
}

TEST_F(Materials, ShaderOfAGroup)
{
    const MObject sg = group("fed", 1.0f);
    EXPECT_EQ(ox::tovra_maya::surfaceShaderOf(MObjectHandle(sg)), MObjectHandle(tovra_host::findNode("fed")));
    // A null group gives an invalid handle and an empty path gives no materials, in both cases
    // without an error to handle.
    EXPECT_FALSE(ox::tovra_maya::surfaceShaderOf(MObjectHandle()).isValid());
    MIntArray faces;
    EXPECT_TRUE(exporter->shadingGroupMaterials(MDagPath(), faces).empty());
}

TEST_F(Materials, InstancesCarryTheirOwnMaterials)
{
    const MDagPath first = strip(3, "left");
    const MObject otherTransform = tovra_host::createNode("transform", "right");
    // Puts the same shape under a second transform, which gives one mesh node with two paths.
    ASSERT_TRUE(tovra_host::addInstance(first.node(), otherTransform));
    MDagPathArray paths;
    ASSERT_TRUE(MDagPath::getAllPathsTo(first.node(), paths));
    ASSERT_EQ(paths.length(), 2u);
    const MObject redGroup = group("redOne", 1.0f);
    const MObject blueGroup = group("blueOne", 0.5f);
    addWhole(redGroup, paths[0]);
    addWhole(blueGroup, paths[1]);
    Node a = instanceFor(paths[0]);
    Node b = instanceFor(paths[1]);
    // One record serves both paths because they share the mesh node; the difference in material
    // has to come from the path. The final check only compares the two, so the order of the paths
    // does not matter.
    const GeometryRecord record = recordOf(paths[0]);
    ASSERT_EQ(exporter->assignMaterials(transformOf(paths[0]), paths[0], &record), MS::kSuccess);
    ASSERT_EQ(exporter->assignMaterials(transformOf(paths[1]), paths[1], &record), MS::kSuccess);
    EXPECT_FALSE(a["material"].asNode().isNull());
    EXPECT_FALSE(b["material"].asNode().isNull());
    EXPECT_NE(a["material"].asNode(), b["material"].asNode());
}

TEST_F(Materials, SmoothedMeshFacesFollowTheirBasePolygons)
{
    const MDagPath mesh = strip(3, "smoothed");
    const MObject first = group("bulk", 1.0f);
    const MObject second = group("edge", 0.5f);
    addFaces(first, mesh, 0, 2);
    addFaces(second, mesh, 2, 3);
    MMeshSmoothOptions options;
    // One division turns each quad into four faces, so the strip of 3 becomes 12 and smoothed face
    // numbers no longer match polygon numbers.
    options.setDivisions(1);
    MStatus status;
    const MObject smooth = MFnMesh(mesh).generateSmoothMesh(MObject::kNullObj, &options, &status);
    if (!status || smooth.isNull())
        GTEST_SKIP() << "this host does not smooth meshes";
    GeometryRecord record;
    ASSERT_TRUE(record.setSmoothMeshMapping(MObjectHandle(mesh.node()), MObjectHandle(smooth), 1));
    Node instance = instanceFor(mesh);
    ASSERT_EQ(exporter->assignMaterials(transformOf(mesh), mesh, &record), MS::kSuccess);
    EXPECT_EQ(instance["material"].asNode(), materialOf("bulk"));
    // Derived from the record's map instead of written out, so the test does not depend on how the
    // host numbers smoothed faces. Polygon 2 is the only one in "edge"; an empty list would mean
    // the map never mentions it.
    std::vector<ox::u32> expected;
    for (ox::u64 n = 0; n < record.smoothedFaceToPolygon.size(); ++n)
        if (record.smoothedFaceToPolygon[n] == 2)
            expected.push_back(static_cast<ox::u32>(n));
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(perFaceMaterials(instance), 1u);
    EXPECT_EQ(indicesOf(instance["materials"][ox::u64(0)]), expected);
}
