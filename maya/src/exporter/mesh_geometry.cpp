// Reading a host mesh into the unwelded buffers of an SDK mesh node, and the
// per-object geometry records the exporter keeps.

#include "src/exporter/geometry_record.h"

#include <maya/MFloatArray.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MSpace.h>

#include <algorithm>
#include <utility>

#include <ox/log.h>

#include "src/exporter/exporter.h"
#include "src/exporter/plugs.h"
#include "src/connection_walkers.h"

namespace ox::tovra_maya {

namespace {

constexpr const char* kUnit = "maya/src/exporter";

// Logs the message with the mesh name and reports the host's status with the
// line of the failed call.
MStatus extractionFailed(MStatus status, int line, const char* format, const MString& mesh,
                         const MString& uvSet = MString())
{
    // Both names are passed even when the format has one placeholder; surplus arguments to a
    // printf-style format are ignored.
    ox::logError(format, mesh.asUTF8(), uvSet.asUTF8());
    if (status.error())
        status.pAPIerror(kUnit, line);
    return MS::kFailure;
}

// For each UV set name, the nodes that read UVs from it: the set feeds a UV
// chooser, whose output feeds a placement node, whose output feeds the user
// (the placement node itself when it feeds nothing).
ox::ds::HashMap<ox::String, ox::ds::Vector<MObjectHandle>> collectUvSetUsers(const MFnMesh& mesh)
{
    ox::ds::HashMap<ox::String, ox::ds::Vector<MObjectHandle>> users;
    MStatus status;
    const MPlug uvSet = mesh.findPlug("uvSet", true, &status);
    if (!status || uvSet.isNull() || uvSet.numConnectedChildren() == 0)
        return users;
    const ox::ds::Vector<MString> uvOutputs{MString("outUv"), MString("outUV")};
    for (unsigned int e = 0; e < uvSet.numElements(); ++e) {
        const MPlug element = uvSet.elementByPhysicalIndex(e);
        if (element.numConnectedChildren() == 0)
            continue;
        for (unsigned int c = 0; c < element.numChildren(); ++c) {
            const MPlug child = element.child(c);
            // Only the name child of each set element is followed, since its connections are what
            // lead to the choosers.
            if (!plugName(child).endsWith(".uvSetName", false))
                continue;
            const ox::String setName(child.asString().asUTF8());
            MPlugArray fed;
            // The flags ask for destinations: the plugs that this name feeds, not what feeds it.
            child.connectedTo(fed, false, true);
            for (unsigned int i = 0; i < fed.length(); ++i) {
                const MObject nodeA = fed[i].node();
                if (nodeA.isNull())
                    continue;
                MFnDependencyNode chooser(nodeA);
                // The chooser's output may be spelled either way, so both names are tried. A
                // chooser that feeds nothing has no user to record.
                const MPlugArray placements = existingPlugs(chooser, uvOutputs);
                if (placements.length() == 0 || placements[0].node().isNull())
                    continue;
                const MObject nodeB = placements[0].node();
                MFnDependencyNode placement(nodeB);
                const MPlugArray readers = existingPlugs(placement, uvOutputs);
                // Starts with the placement node and moves one step on only when that node has a
                // reader.
                MObjectHandle user(nodeB);
                if (readers.length() > 0 && !readers[0].node().isNull())
                    user = readers[0].node();
                ox::ds::Vector<MObjectHandle>& list = users[setName];
                bool listed = false;
                // Several choosers can lead to the same user, which is listed once per set.
                for (const MObjectHandle& h : list)
                    listed = listed || h == user;
                if (!listed)
                    list.push_back(user);
            }
        }
    }
    return users;
}

// A set's arrays, fetched once per extraction.
struct UvSetArrays {
    // The number of UVs per polygon, in polygon order: 0 for a polygon that has none in this set.
    MIntArray uvCounts;
    // The UV ids of the polygons one after another, without gaps for polygons that have none.
    MIntArray uvIds;
    // Where each polygon's ids start in uvIds; polygons without UVs take none.
    ox::ds::Vector<u32> firstId;
    MFloatArray u;
    MFloatArray v;
    MFloatVectorArray tangents;
};

// Answers 0 for an index outside the array, so the UV id -1, used here for "no UV", reads as
// coordinate (0, 0).
float at(const MFloatArray& a, int i)
{
    return i >= 0 && static_cast<unsigned int>(i) < a.length() ? a[static_cast<unsigned int>(i)] : 0.0f;
}

// Bounds-checked read for counts and ids. The caller picks the fallback: 0 suits counts, -1 suits
// UV ids.
int at(const MIntArray& a, u64 i, int fallback = 0)
{
    return i < a.length() ? a[static_cast<unsigned int>(i)] : fallback;
}

// Past the end it answers with the x axis, so a slot is filled even if the host's array is short.
// The fourth component is 1 in both cases.
ox::math::Vec4f tangentAt(const MFloatVectorArray& t, u64 i)
{
    if (i >= t.length())
        return {1.0f, 0.0f, 0.0f, 1.0f};
    const MFloatVector& v = t[static_cast<unsigned int>(i)];
    return {v.x, v.y, v.z, 1.0f};
}

} // namespace

// The members start out at their defaults, and the assignment below then exchanges them with the
// source, which is left empty.
GeometryRecord::GeometryRecord(GeometryRecord&& other) noexcept
{
    *this = std::move(other);
}

GeometryRecord& GeometryRecord::operator=(GeometryRecord&& other) noexcept
{
    // Needed for more than speed: without it, the clearing at the end would wipe a record moved
    // onto itself.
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
    // The host arrays, handles and plain values are copied rather than swapped, then reset in the
    // source below.
    uvSetNames = other.uvSetNames;
    uvSetCount = other.uvSetCount;
    baseMesh = other.baseMesh;
    faceVertexTotal = other.faceVertexTotal;
    smoothedMesh = other.smoothedMesh;
    smoothLevel = other.smoothLevel;
    smoothedPolygonCount = other.smoothedPolygonCount;
    smoothMeshData = other.smoothMeshData;

    // After the swaps the source holds what the target had before, so it must be cleared to end up
    // empty.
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

// Turns mesh-wide vertex ids of a triangle into positions within the polygon, which is how normals
// and UVs are addressed. For polygon vertices {7, 4, 9, 2, 5} and triangle {7, 9, 2} the result is
// {0, 2, 3}. A repeated id resolves to its first position, and an id that is not in the polygon
// becomes 0, so the result is always usable as an index into a non-empty polygon.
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


// Works in three stages: fetch the host's arrays, count the output, then fill it. Triangles and
// quads are taken over directly, while other polygons are split by the host's triangulation.
// Corners are unwelded, so each output corner has its own point, normal and UVs. After a failure
// the record may be partly filled and must not be written to a node, which exportMesh observes.
MStatus Exporter::extractMeshGeometry(MObjectHandle meshObject, MFnMesh& mesh, GeometryRecord& record)
{
    bool exportTangents = false;
    if (meshObject.isValid()) {
        MFnDependencyNode switches(meshObject.object());
        exportTangents = plugValue<bool>(switches, "tovraExportTangents", false);
    }

    // Clears the buffers and UV set data but leaves the base mesh and smoothing map, which
    // exportMesh has already set.
    record.polygons.clear();
    record.points.clear();
    record.normals.clear();
    record.uvs.clear();
    record.tangents.clear();
    record.uvSetCount = 0;
    record.uvSetNames.clear();

    const MString name = mesh.name();
    MStatus status;
    MIntArray vertexCounts;
    MIntArray vertexIds;
    if (!(status = mesh.getVertices(vertexCounts, vertexIds)))
        return extractionFailed(status, 3626, "Mesh '%s': MFnMesh::getVertices failed.", name);
    MIntArray triangleCounts;
    MIntArray triangleVertices;
    if (!(status = mesh.getTriangles(triangleCounts, triangleVertices)))
        return extractionFailed(status, 3631, "Mesh '%s': MFnMesh::getTriangles failed.", name);
    const int vertexCount = mesh.numVertices(&status);
    if (!status)
        return extractionFailed(status, 3636, "Mesh '%s': MFnMesh::numVertices failed.", name);
    const float* rawPoints = mesh.getRawPoints(&status);
    if (!status)
        return extractionFailed(status, 3639, "Mesh '%s': MFnMesh::getRawPoints failed.", name);
    const int normalCount = mesh.numNormals(&status);
    if (!status)
        return extractionFailed(status, 3644, "Mesh '%s': MFnMesh::numNormals failed.", name);
    const float* rawNormals = mesh.getRawNormals(&status);
    if (!status)
        return extractionFailed(status, 3647, "Mesh '%s': MFnMesh::getRawNormals failed.", name);
    if (!(status = mesh.getUVSetNames(record.uvSetNames)))
        return extractionFailed(status, 3652, "Mesh '%s': MFnMesh::getUVSetNames failed.", name);
    record.uvSetCount = record.uvSetNames.length();
    // Stored by set name beside the buffers; nothing further down in the extraction reads it.
    record.uvSetUsers = collectUvSetUsers(mesh);

    const u32 setCount = record.uvSetCount;
    const unsigned int polygonCount = vertexCounts.length();
    ox::ds::Vector<UvSetArrays> sets(setCount, false);
    for (u32 s = 0; s < setCount; ++s) {
        const MString& setName = record.uvSetNames[s];
        UvSetArrays& set = sets[s];
        if (!(status = mesh.getAssignedUVs(set.uvCounts, set.uvIds, &setName)))
            return extractionFailed(status, 3674, "Mesh '%s': MFnMesh::getAssignedUVs failed for uv set '%s'.", name,
                                    setName);
        if (!(status = mesh.getUVs(set.u, set.v, &setName)))
            return extractionFailed(status, 3677, "Mesh '%s': MFnMesh::getUVs failed for uv set '%s'.", name, setName);
        if (exportTangents) {
            if (!(status = mesh.getTangents(set.tangents, MSpace::kObject, &setName)))
                return extractionFailed(status, 3682, "Mesh '%s': MFnMesh::getTangents failed for uv set '%s'.", name,
                                        setName);
            MFloatVectorArray binormals;
            if (!(status = mesh.getBinormals(binormals, MSpace::kObject, &setName)))
                return extractionFailed(status, 3685, "Mesh '%s': MFnMesh::getBinormals failed for uv set '%s'.", name,
                                        setName);
        }
        // A polygon without UVs in this set has no ids in uvIds, so the ids
        // of the polygons after it start earlier than their face-vertices.
        set.firstId.resize(polygonCount, true, 0u);
        u32 next = 0;
        for (unsigned int p = 0; p < polygonCount; ++p) {
            // With UV counts {4, 0, 4} the starts are {0, 4, 4}, while the face-vertices of the
            // same three quads start at 0, 4 and 8.
            set.firstId[p] = next;
            next += static_cast<u32>(std::max(0, at(set.uvCounts, p)));
        }
    }

    // The counting must mirror the filling loop exactly, since that loop writes by index into
    // buffers sized here. A quad followed by a pentagon of three triangles gives 1 + 3 = 4
    // polygons and 4 + 9 = 13 corners.
    u64 outPolygons = 0;
    u64 corners = 0;
    for (unsigned int p = 0; p < polygonCount; ++p) {
        const int n = vertexCounts[p];
        if (n == 3 || n == 4) {
            outPolygons += 1;
            corners += static_cast<u64>(n);
        } else {
            // A polygon for which the host reports no triangles adds nothing to the output.
            const u64 triangles = static_cast<u64>(std::max(0, at(triangleCounts, p)));
            outPolygons += triangles;
            corners += 3 * triangles;
        }
    }
    record.polygons.resize(outPolygons);
    record.points.resize(corners);
    record.normals.resize(corners);
    // One UV per corner and set, so a mesh without UV sets gets an empty buffer.
    record.uvs.resize(corners * setCount);
    // The size 0 empties the buffer, and it is then written to the node as an empty one.
    record.tangents.resize(exportTangents ? corners * setCount : 0);

    const auto pointOf = [&](int id) {
        // An id out of range, or a missing point array, yields the origin instead of a read
        // outside the array. Raw points are packed as three floats each, so id 5 starts at float
        // 15.
        if (id < 0 || id >= vertexCount || !rawPoints)
            return ox::math::Pos3f(0.0f, 0.0f, 0.0f);
        const float* p = rawPoints + 3 * static_cast<u64>(id);
        return ox::math::Pos3f(p[0], p[1], p[2]);
    };
    const auto normalOf = [&](int id) {
        // The same guard for normals, with the z axis as the fallback so the vector keeps unit
        // length.
        if (id < 0 || id >= normalCount || !rawNormals)
            return ox::math::Vec3f(0.0f, 0.0f, 1.0f);
        const float* n = rawNormals + 3 * static_cast<u64>(id);
        return ox::math::Vec3f(n[0], n[1], n[2]);
    };
    const auto uvOf = [&](const UvSetArrays& set, int uvId) {
        return ox::math::Vec2f(at(set.u, uvId), at(set.v, uvId));
    };

    // Three cursors run side by side: c counts output corners, out counts output polygons, and f
    // counts the host's face-vertices. They drift apart at split polygons: a pentagon moves c by
    // 9, out by 3 and f by 5.
    u64 c = 0;
    u64 out = 0;
    u64 f = 0;
    MIntArray normalIds;
    MIntArray polygonVertices;
    for (unsigned int p = 0; p < polygonCount; ++p) {
        const int n = vertexCounts[p];
        // The ids come in the polygon's own vertex order, so they are indexed by the local corner
        // and not by f.
        if (!(status = mesh.getFaceNormalIds(static_cast<int>(p), normalIds)))
            return extractionFailed(status, 3733, "Mesh '%s': MFnMesh::getFaceNormalIds failed.", name);
        if (n == 3 || n == 4) {
            const u32 base = static_cast<u32>(c);
            // A triangle repeats its last index to fill the fourth place: starting at corner 8 it
            // is (8, 9, 10, 10), and a quad there is (8, 9, 10, 11).
            record.polygons[out++] = n == 3 ? ox::math::Vec4u(base, base + 1, base + 2, base + 2)
                                            : ox::math::Vec4u(base, base + 1, base + 2, base + 3);
            for (int k = 0; k < n; ++k) {
                const u64 corner = c + static_cast<u64>(k);
                record.points[corner] = pointOf(at(vertexIds, f + static_cast<u64>(k)));
                record.normals[corner] = normalOf(at(normalIds, static_cast<u64>(k)));
                for (u32 s = 0; s < setCount; ++s) {
                    const UvSetArrays& set = sets[s];
                    const bool assigned = k < at(set.uvCounts, p);
                    // The test against the polygon's own count is essential: without it, a polygon
                    // lacking UVs would read the ids of the next polygon, because both share the
                    // same start. The -1 then turns into UV (0, 0).
                    const int uvId = assigned ? at(set.uvIds, set.firstId[p] + static_cast<u64>(k), -1) : -1;
                    // The sets lie side by side within each corner: with 2 sets, set 1 of corner 3
                    // goes to slot 1 + 3 * 2 = 7.
                    const u64 slot = s + corner * setCount;
                    record.uvs[slot] = uvOf(set, uvId);
                    if (exportTangents)
                        record.tangents[slot] = tangentAt(set.tangents, f + static_cast<u64>(k));
                }
            }
            c += static_cast<u64>(n);
        } else {
            if (!(status = mesh.getPolygonVertices(static_cast<int>(p), polygonVertices)))
                return extractionFailed(status, 3846, "Mesh '%s': MFnMesh::getPolygonVertices failed.", name);
            const int triangles = std::max(0, at(triangleCounts, p));
            for (int t = 0; t < triangles; ++t) {
                int ids[3] = {0, 0, 0};
                // The ids are mesh-wide vertex ids, good for fetching points but not normals or
                // UVs; those need the position within the polygon, found below.
                if (!(status = mesh.getPolygonTriangleVertices(static_cast<int>(p), t, ids)))
                    return extractionFailed(status, 3862, "Mesh '%s': MFnMesh::getPolygonTriangleVertices failed.",
                                            name);
                const u32 base = static_cast<u32>(c);
                record.polygons[out++] = ox::math::Vec4u(base, base + 1, base + 2, base + 2);
                MIntArray triangle;
                for (int id : ids)
                    triangle.append(id);
                const MIntArray local = polygonLocalIndices(polygonVertices, triangle);
                for (unsigned int k = 0; k < 3; ++k) {
                    const u64 corner = c + k;
                    const int l = local[k];
                    record.points[corner] = pointOf(ids[k]);
                    record.normals[corner] = normalOf(at(normalIds, static_cast<u64>(l)));
                    for (u32 s = 0; s < setCount; ++s) {
                        const UvSetArrays& set = sets[s];
                        int uvId = -1;
                        // The host call fails where the polygon has no UVs in this set. Resetting
                        // the id keeps the result independent of what the call may have left in
                        // it.
                        if (!mesh.getPolygonUVid(static_cast<int>(p), l, uvId, &record.uvSetNames[s]))
                            uvId = -1;
                        const u64 slot = s + corner * setCount;
                        record.uvs[slot] = uvOf(set, uvId);
                        if (exportTangents)
                            record.tangents[slot] = tangentAt(set.tangents, f + static_cast<u64>(l));
                    }
                }
                c += 3;
            }
        }
        // Advances by the host's vertex count, whichever branch ran, so vertexIds stays aligned
        // with the polygons.
        f += static_cast<u64>(std::max(0, n));
    }
    return MS::kSuccess;
}

// Builds the table that leads from a smoothed face to its base polygon, and returns true only if
// the face count agrees with the expected subdivision. On false the table is empty, and
// assignMaterials then places no smoothed face in a group. It relies on the smoothed faces of one
// polygon being consecutive and in base polygon order.
bool GeometryRecord::setSmoothMeshMapping(MObjectHandle base, MObjectHandle smoothed, int level)
{
    baseMesh = base;
    smoothedMesh = smoothed;
    smoothedFaceToPolygon.clear();
    // The handles are stored before this check, so a call without a smoothed mesh still registers
    // the base mesh. Level and counts keep their previous values in that case.
    if (!base.isValid() || !smoothed.isValid())
        return false;
    MFnMesh baseFn(base.object());
    const int count = baseFn.numPolygons();
    polygonVertexCounts.resize(static_cast<u64>(std::max(0, count)));
    faceVertexTotal = 0;
    for (int i = 0; i < count; ++i) {
        polygonVertexCounts[static_cast<u64>(i)] = baseFn.polygonVertexCount(i);
        faceVertexTotal += static_cast<u32>(std::max(0, polygonVertexCounts[static_cast<u64>(i)]));
    }
    // Stored before the checks below, so the level remains known even when no table can be built.
    smoothLevel = level;
    MFnMesh smoothedFn(smoothed.object());
    smoothedPolygonCount = static_cast<u32>(std::max(0, smoothedFn.numPolygons()));
    if (level <= 0)
        return false;
    // Each smoothing step splits an n-gon into n quads and every quad into four.
    u64 perCorner = 1;
    // The result is 4 to the power of level - 1. For a cube at level 2 it is 4, and 4 * 24
    // face-vertices give the 96 smoothed faces expected. At level 30 with 96 faces the loop runs
    // 1, 4, 16, 64, 256 and stops.
    for (int i = 1; i < level && perCorner <= smoothedPolygonCount; ++i)
        perCorner *= 4;
    // A level too high for the count stops the loop early; the product stays
    // far from overflow.
    if (faceVertexTotal != 0 && perCorner > smoothedPolygonCount)
        return false;
    // Any other count means the host did not subdivide by this pattern, so guessing an owner for
    // the faces would assign wrong materials.
    if (static_cast<u64>(smoothedPolygonCount) != perCorner * faceVertexTotal)
        return false;
    smoothedFaceToPolygon.reserve(smoothedPolygonCount);
    for (int i = 0; i < count; ++i) {
        // A polygon owns as many faces as it has vertices, times the factor: each cube side gets 4
        // * 4 = 16 entries, so faces 0 to 15 lead to polygon 0 and 16 to 31 to polygon 1. A
        // triangle at the same level gets 12.
        const u64 entries = perCorner * static_cast<u64>(std::max(0, polygonVertexCounts[static_cast<u64>(i)]));
        for (u64 e = 0; e < entries; ++e)
            smoothedFaceToPolygon.push_back(i);
    }
    return true;
}

} // namespace ox::tovra_maya
