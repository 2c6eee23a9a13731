// Reading a host mesh into the unwelded buffers of an SDK mesh node, and the
// per-object geometry records the exporter keeps.

#include "src/exporter/geometry_record.h"

#include <utility>

namespace ox::tovra_maya {

GeometryRecord::GeometryRecord(GeometryRecord&& other) noexcept
{
    *this = std::move(other);
}

GeometryRecord& GeometryRecord::operator=(GeometryRecord&& other) noexcept
{
    if (this == &other)
        return *this;
    // Swap with a fresh record so the source ends up default, whatever it held.
    GeometryRecord empty;
    polygons.swap(other.polygons);
    points.swap(other.points);
    normals.swap(other.normals);
    uvs.swap(other.uvs);
    tangents.swap(other.tangents);
    uvSetUsers.swap(other.uvSetUsers);
    polygonVertexCounts.swap(other.polygonVertexCounts);
    smoothedFaceToPolygon.swap(other.smoothedFaceToPolygon);
    uvSetNames = other.uvSetNames;
    uvSetCount = other.uvSetCount;
    baseMesh = other.baseMesh;
    faceVertexTotal = other.faceVertexTotal;
    smoothedMesh = other.smoothedMesh;
    smoothLevel = other.smoothLevel;
    smoothedPolygonCount = other.smoothedPolygonCount;
    smoothMeshData = other.smoothMeshData;

    other.polygons.clear();
    other.points.clear();
    other.normals.clear();
    other.uvs.clear();
    other.tangents.clear();
    other.uvSetUsers.clear();
    other.polygonVertexCounts.clear();
    other.smoothedFaceToPolygon.clear();
    other.uvSetNames.clear();
    other.uvSetCount = empty.uvSetCount;
    other.baseMesh = empty.baseMesh;
    other.faceVertexTotal = empty.faceVertexTotal;
    other.smoothedMesh = empty.smoothedMesh;
    other.smoothLevel = empty.smoothLevel;
    other.smoothedPolygonCount = empty.smoothedPolygonCount;
    other.smoothMeshData = empty.smoothMeshData;
    return *this;
}

MIntArray polygonLocalIndices(const MIntArray& polygonVertices, const MIntArray& triangleVertices)
{
    MIntArray local;
    local.setLength(triangleVertices.length());
    for (unsigned int t = 0; t < triangleVertices.length(); ++t) {
        int found = 0;
        for (unsigned int j = 0; j < polygonVertices.length(); ++j) {
            if (polygonVertices[j] == triangleVertices[t]) {
                found = static_cast<int>(j);
                break;
            }
        }
        local[t] = found;
    }
    return local;
}

} // namespace ox::tovra_maya
