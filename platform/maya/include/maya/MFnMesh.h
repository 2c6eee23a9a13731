#pragma once
#include <maya/MDagPath.h>
#include <maya/MFloatArray.h>
#include <maya/MFloatPointArray.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MIntArray.h>
#include <maya/MMeshSmoothOptions.h>
#include <maya/MObject.h>
#include <maya/MObjectArray.h>
#include <maya/MSpace.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MTypes.h>

// Function set of polygon meshes: a mesh node, or mesh data made by
// MFnMeshData and MFnMesh::create / generateSmoothMesh.
class TOVRA_HOST_API MFnMesh : public MFnDagNode {
public:
    MFnMesh() = default;
    explicit MFnMesh(const MObject& object, MStatus* status = nullptr);
    explicit MFnMesh(const MDagPath& path, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;
    MStatus setObject(const MDagPath& path);

    // A mesh of the points and polygons: a new mesh node under the parent
    // transform (a new transform when null), or the mesh of a mesh-data owner.
    MObject create(int numVertices, int numPolygons, const MFloatPointArray& vertexArray,
        const MIntArray& polygonCounts, const MIntArray& polygonConnects,
        const MObject& parentOrOwner = MObject::kNullObj, MStatus* status = nullptr);

    int numVertices(MStatus* status = nullptr) const;
    int numPolygons(MStatus* status = nullptr) const;
    int numFaceVertices(MStatus* status = nullptr) const;
    int numNormals(MStatus* status = nullptr) const;
    int numUVs(const MString* uvSet = nullptr, MStatus* status = nullptr) const;
    int numUVSets(MStatus* status = nullptr) const;
    int polygonVertexCount(int polygonId, MStatus* status = nullptr) const;

    MStatus getVertices(MIntArray& vertexCount, MIntArray& vertexList) const;
    MStatus getPolygonVertices(int polygonId, MIntArray& vertexList) const;
    // Each polygon fanned from its first vertex.
    MStatus getTriangles(MIntArray& triangleCounts, MIntArray& triangleVertices) const;
    MStatus getPolygonTriangleVertices(int polygonId, int triangleId, int vertexList[3]) const;
    MStatus getPoints(MFloatPointArray& vertexArray, MSpace::Space space = MSpace::kObject) const;
    MStatus setPoints(const MFloatPointArray& vertexArray, MSpace::Space space = MSpace::kObject);
    // Three floats per vertex / per normal; valid until the mesh changes.
    const float* getRawPoints(MStatus* status = nullptr);
    const float* getRawNormals(MStatus* status = nullptr) const;
    MStatus getNormals(MFloatVectorArray& normals, MSpace::Space space = MSpace::kObject) const;
    MStatus getFaceNormalIds(int faceIndex, MIntArray& normals) const;
    // One normal per face-vertex, in face-vertex order.
    MStatus setFaceVertexNormals(const MFloatVectorArray& normals);

    MStatus getUVSetNames(MStringArray& setNames) const;
    MString currentUVSetName(MStatus* status = nullptr, int instance = -1) const;
    MString createUVSetWithName(const MString& setName, MStatus* status = nullptr);
    MStatus setUVs(const MFloatArray& uArray, const MFloatArray& vArray, const MString* uvSet = nullptr);
    MStatus getUVs(MFloatArray& uArray, MFloatArray& vArray, const MString* uvSet = nullptr) const;
    MStatus assignUVs(const MIntArray& uvCounts, const MIntArray& uvIds, const MString* uvSet = nullptr);
    MStatus getAssignedUVs(MIntArray& uvCounts, MIntArray& uvIds, const MString* uvSet = nullptr) const;
    MStatus getPolygonUVid(int polygonId, int vertexIndex, int& uvId, const MString* uvSet = nullptr) const;
    MStatus getTangents(MFloatVectorArray& tangents, MSpace::Space space = MSpace::kObject,
        const MString* uvSet = nullptr) const;
    MStatus getBinormals(MFloatVectorArray& binormals, MSpace::Space space = MSpace::kObject,
        const MString* uvSet = nullptr) const;

    // The shading groups of the instance and, per polygon, the index of its
    // group in that list (-1 for a polygon in none).
    MStatus getConnectedShaders(unsigned int instanceNumber, MObjectArray& shaders, MIntArray& indices) const;

    MStatus getSmoothMeshDisplayOptions(MMeshSmoothOptions& options) const;
    // A smoothed copy owned by the mesh data given (a new mesh node when null).
    MObject generateSmoothMesh(const MObject& parentOrOwner = MObject::kNullObj,
        const MMeshSmoothOptions* options = nullptr, MStatus* status = nullptr);

private:
    // Mesh data carries its mesh in the object itself.
    bool m_isData = false;
};
