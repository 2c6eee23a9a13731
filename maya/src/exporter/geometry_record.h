#pragma once
// What the geometry exporters keep per host geometry object between exports:
// the unwelded buffers last written into the object's SDK mesh node, its UV
// sets and the texture nodes that read them, and, for a mesh the host
// smoothed, how the smoothed faces map back to the polygons of the original
// mesh (the per-face material assignment needs it).

#include <maya/MFnMesh.h>
#include <maya/MIntArray.h>
#include <maya/MObjectHandle.h>
#include <maya/MStringArray.h>

#include <ox/ds/hashmap.h>
#include <ox/ds/vector.h>
#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include "src/hash_keys.h"
#include "src/predicates.h"

namespace ox::tovra_maya {

struct GeometryRecord {
    // One entry per output polygon, indices into the corner buffers; a
    // triangle repeats its third index in the fourth slot.
    ox::ds::Vector<ox::math::Vec4u> polygons;
    // One entry per output corner (nothing is welded), object space, host units.
    ox::ds::Vector<ox::math::Pos3f> points;
    ox::ds::Vector<ox::math::Vec3f> normals;
    // Interleaved by UV set: corner c of set s is element s + c * uvSetCount.
    ox::ds::Vector<ox::math::Vec2f> uvs;
    // Same layout as uvs, w always 1; empty unless tangents are exported.
    ox::ds::Vector<ox::math::Vec4f> tangents;
    u32 uvSetCount = 0;
    MStringArray uvSetNames;
    // Per UV-set name, the host nodes that take their UVs from that set, each
    // once, in the order found.
    ox::ds::HashMap<ox::String, ox::ds::Vector<MObjectHandle>> uvSetUsers;

    MObjectHandle baseMesh;
    u32 faceVertexTotal = 0;
    ox::ds::Vector<i32> polygonVertexCounts;
    MObjectHandle smoothedMesh;
    i32 smoothLevel = 0;
    u32 smoothedPolygonCount = 0;
    // For each smoothed polygon, the base polygon it came from; empty when
    // the smoothed mesh's polygon count is not the one the level implies.
    ox::ds::Vector<i32> smoothedFaceToPolygon;
    // The mesh-data object that owns the smoothed mesh.
    MObjectHandle smoothMeshData;

    GeometryRecord() = default;
    GeometryRecord(const GeometryRecord&) = default;
    GeometryRecord& operator=(const GeometryRecord&) = default;
    // Takes the buffers over; the source is left a default record.
    GeometryRecord(GeometryRecord&& other) noexcept;
    GeometryRecord& operator=(GeometryRecord&& other) noexcept;
    ~GeometryRecord() = default;

    // Stores both meshes; when both are valid, reads the base mesh's polygon
    // sizes and the smoothed mesh's polygon count. With a level other than 0
    // and a smoothed polygon count of 4^(level-1) times the base face-vertex
    // total, fills the smoothed-face table and returns true; otherwise the
    // table stays empty and the result is false.
    bool setSmoothMeshMapping(MObjectHandle base, MObjectHandle smoothed, int level);
};

// The exporter's geometry records, keyed by host object. Handles whose 32-bit
// codes collide are told apart by comparing the handles themselves (see
// hash_keys.h), so two meshes never share a record.
class GeometryRecordMap : public ox::ds::HashMap<MObjectHandle, GeometryRecord> {
public:
    using Base = ox::ds::HashMap<MObjectHandle, GeometryRecord>;

    // The object's record, or null.
    GeometryRecord* find(MObjectHandle object) { return Base::find(object); }
    const GeometryRecord* find(MObjectHandle object) const { return Base::find(object); }
    // The object's record; a default record is inserted for a new object.
    GeometryRecord& findOrInsert(MObjectHandle object) { return (*this)[object]; }
    // Copies the record onto the object's entry (appended when new) and
    // returns the stored record.
    GeometryRecord& set(MObjectHandle object, const GeometryRecord& record) { return Base::set(object, record); }
};

// For each triangle vertex id, the first position in polygonVertices holding
// it; 0 for an id the polygon does not hold. One entry per triangle vertex.
MIntArray polygonLocalIndices(const MIntArray& polygonVertices, const MIntArray& triangleVertices);

} // namespace ox::tovra_maya
