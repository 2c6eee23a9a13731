#pragma once
#include <maya/MDagPath.h>
#include <maya/MIntArray.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <vector>

// Walk of the polygons of a mesh (all, or those of a face component).
class TOVRA_HOST_API MItMeshPolygon {
public:
    explicit MItMeshPolygon(const MObject& polyObject, MStatus* status = nullptr);
    MItMeshPolygon(const MDagPath& polyObject, const MObject& component = MObject::kNullObj,
        MStatus* status = nullptr);

    bool isDone(MStatus* status = nullptr) const;
    MStatus next();
    MStatus reset();
    unsigned int index(MStatus* status = nullptr) const;
    int count(MStatus* status = nullptr) const;
    unsigned int polygonVertexCount(MStatus* status = nullptr) const;
    MStatus getVertices(MIntArray& vertices) const;
    int vertexIndex(int index, MStatus* status = nullptr) const;
    MStatus numTriangles(int& triangleCount) const;

private:
    MObject m_mesh;
    std::vector<int> m_polygons;
    unsigned int m_at = 0;
};
