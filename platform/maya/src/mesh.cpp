// Polygon meshes: their data, the function set and the polygon iterator.
#include "detail.h"
#include "scene.h"

#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MMeshSmoothOptions.h>

using namespace tovra_host::detail;

namespace {

template <typename T>
T none(MStatus* status, T value = T())
{
    if (status)
        *status = MS::kNotImplemented;
    return value;
}

} // namespace

// --- MMeshSmoothOptions -------------------------------------------------------------------------

int MMeshSmoothOptions::divisions(MStatus* status) const { return answer(status, MS::kSuccess, m_divisions); }
MStatus MMeshSmoothOptions::setDivisions(int divisions)
{
    m_divisions = divisions;
    return MS::kSuccess;
}
float MMeshSmoothOptions::smoothness(MStatus* status) const { return answer(status, MS::kSuccess, m_smoothness); }
MStatus MMeshSmoothOptions::setSmoothness(float smoothness)
{
    m_smoothness = smoothness;
    return MS::kSuccess;
}
MMeshSmoothOptions::SubdivisionType MMeshSmoothOptions::subdivisionType(MStatus* status) const
{
    return answer(status, MS::kSuccess, m_type);
}
MStatus MMeshSmoothOptions::setSubdivisionType(SubdivisionType type)
{
    m_type = type;
    return MS::kSuccess;
}

// --- MFnMeshData --------------------------------------------------------------------------------

MFnMeshData::MFnMeshData(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFn::Type MFnMeshData::type() const { return MFn::kMeshData; }
MObject MFnMeshData::create(MStatus* status) { return none<MObject>(status); }

// --- MFnMesh --------------------------------------------------------------------------------------

MFnMesh::MFnMesh(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnMesh::MFnMesh(const MDagPath& path, MStatus* status)
{
    const MStatus s = setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnMesh::type() const { return MFn::kMesh; }
MStatus MFnMesh::setObject(const MObject& object) { return MFnDagNode::setObject(object); }
MStatus MFnMesh::setObject(const MDagPath& path) { return MFnDagNode::setObject(path); }

MObject MFnMesh::create(int, int, const MFloatPointArray&, const MIntArray&, const MIntArray&, const MObject&,
    MStatus* status)
{
    return none<MObject>(status);
}
int MFnMesh::numVertices(MStatus* status) const { return none(status, 0); }
int MFnMesh::numPolygons(MStatus* status) const { return none(status, 0); }
int MFnMesh::numFaceVertices(MStatus* status) const { return none(status, 0); }
int MFnMesh::numNormals(MStatus* status) const { return none(status, 0); }
int MFnMesh::numUVs(const MString*, MStatus* status) const { return none(status, 0); }
int MFnMesh::numUVSets(MStatus* status) const { return none(status, 0); }
int MFnMesh::polygonVertexCount(int, MStatus* status) const { return none(status, 0); }
MStatus MFnMesh::getVertices(MIntArray&, MIntArray&) const { return MS::kNotImplemented; }
MStatus MFnMesh::getPolygonVertices(int, MIntArray&) const { return MS::kNotImplemented; }
MStatus MFnMesh::getTriangles(MIntArray&, MIntArray&) const { return MS::kNotImplemented; }
MStatus MFnMesh::getPolygonTriangleVertices(int, int, int[3]) const { return MS::kNotImplemented; }
MStatus MFnMesh::getPoints(MFloatPointArray&, MSpace::Space) const { return MS::kNotImplemented; }
MStatus MFnMesh::setPoints(const MFloatPointArray&, MSpace::Space) { return MS::kNotImplemented; }
const float* MFnMesh::getRawPoints(MStatus* status) { return none<const float*>(status, nullptr); }
const float* MFnMesh::getRawNormals(MStatus* status) const { return none<const float*>(status, nullptr); }
MStatus MFnMesh::getNormals(MFloatVectorArray&, MSpace::Space) const { return MS::kNotImplemented; }
MStatus MFnMesh::getFaceNormalIds(int, MIntArray&) const { return MS::kNotImplemented; }
MStatus MFnMesh::setFaceVertexNormals(const MFloatVectorArray&) { return MS::kNotImplemented; }
MStatus MFnMesh::getUVSetNames(MStringArray&) const { return MS::kNotImplemented; }
MString MFnMesh::currentUVSetName(MStatus* status, int) const { return none<MString>(status); }
MString MFnMesh::createUVSetWithName(const MString&, MStatus* status) { return none<MString>(status); }
MStatus MFnMesh::setUVs(const MFloatArray&, const MFloatArray&, const MString*) { return MS::kNotImplemented; }
MStatus MFnMesh::getUVs(MFloatArray&, MFloatArray&, const MString*) const { return MS::kNotImplemented; }
MStatus MFnMesh::assignUVs(const MIntArray&, const MIntArray&, const MString*) { return MS::kNotImplemented; }
MStatus MFnMesh::getAssignedUVs(MIntArray&, MIntArray&, const MString*) const { return MS::kNotImplemented; }
MStatus MFnMesh::getPolygonUVid(int, int, int&, const MString*) const { return MS::kNotImplemented; }
MStatus MFnMesh::getTangents(MFloatVectorArray&, MSpace::Space, const MString*) const { return MS::kNotImplemented; }
MStatus MFnMesh::getBinormals(MFloatVectorArray&, MSpace::Space, const MString*) const
{
    return MS::kNotImplemented;
}
MStatus MFnMesh::getConnectedShaders(unsigned int, MObjectArray&, MIntArray&) const { return MS::kNotImplemented; }
MStatus MFnMesh::getSmoothMeshDisplayOptions(MMeshSmoothOptions&) const { return MS::kNotImplemented; }
MObject MFnMesh::generateSmoothMesh(const MObject&, const MMeshSmoothOptions*, MStatus* status)
{
    return none<MObject>(status);
}

// --- MItMeshPolygon -------------------------------------------------------------------------------

MItMeshPolygon::MItMeshPolygon(const MObject& polyObject, MStatus* status) : m_mesh(polyObject)
{
    if (status)
        *status = MS::kNotImplemented;
}
MItMeshPolygon::MItMeshPolygon(const MDagPath& polyObject, const MObject&, MStatus* status) : m_mesh(polyObject.node())
{
    if (status)
        *status = MS::kNotImplemented;
}
bool MItMeshPolygon::isDone(MStatus* status) const { return answer(status, MS::kSuccess, m_at >= m_polygons.size()); }
MStatus MItMeshPolygon::next()
{
    ++m_at;
    return MS::kSuccess;
}
MStatus MItMeshPolygon::reset()
{
    m_at = 0;
    return MS::kSuccess;
}
unsigned int MItMeshPolygon::index(MStatus* status) const { return none(status, 0u); }
int MItMeshPolygon::count(MStatus* status) const { return none(status, 0); }
unsigned int MItMeshPolygon::polygonVertexCount(MStatus* status) const { return none(status, 0u); }
MStatus MItMeshPolygon::getVertices(MIntArray&) const { return MS::kNotImplemented; }
int MItMeshPolygon::vertexIndex(int, MStatus* status) const { return none(status, 0); }
MStatus MItMeshPolygon::numTriangles(int&) const { return MS::kNotImplemented; }
