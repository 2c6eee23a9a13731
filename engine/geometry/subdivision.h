#pragma once
// Uniform subdivision of a mesh surface in place (OpenSubdiv). The points are
// welded by position first, so the refinement sees one connected surface even
// where the exporter split vertices along UV seams; UVs and tangents are
// refined as face-varying channels, so the seams survive, and the finest level
// is written back as quads whose vertices are split again wherever a corner's
// UVs or tangents differ.

#include <tovra_sdk/handles.h>

#include <ox/types.h>

#include "engine/geometry/mesh.h"

namespace ox::tovra {

// Highest refinement level handed to the library (its level field is four
// bits wide).
constexpr u64 kMaxSubdivisionLevel = 15;
// Channel limits of the face-varying data: UV and tangent channels each.
constexpr u64 kMaxSubdivisionChannels = 16;

enum class SubdivisionScheme : u8 { Catmark, Bilinear };
enum class SubdivisionVertexBoundary : u8 { None, EdgesOnly, EdgesAndCorners };
enum class SubdivisionFaceVaryingLinear : u8 { None, CornersOnly, CornersPlus1, CornersPlus2, Boundaries, All };
enum class SubdivisionTriangles : u8 { Catmark, Smooth };

// The refinement settings. The members start at the library's own defaults;
// creasing is always Chaikin.
struct SubdivisionSettings {
    SubdivisionScheme scheme = SubdivisionScheme::Catmark;
    SubdivisionVertexBoundary vertexBoundary = SubdivisionVertexBoundary::None;
    SubdivisionFaceVaryingLinear faceVaryingLinear = SubdivisionFaceVaryingLinear::All;
    SubdivisionTriangles triangles = SubdivisionTriangles::Catmark;
};

// Reads "scheme", "vtxBoundaryInterp", "fvarLinearInterp" and "triSubdiv"
// (letter case ignored) from a subdivision node held by the input or from the
// members of an object input; a missing value takes the node type's default.
// "loop" selects Catmull-Clark. An unknown value logs "Unknown SubD <name>
// value: <value>." and leaves that setting at the library default.
SubdivisionSettings readSubdivisionOptions(const tovra_sdk::Input& settings);

// The level the memory limit allows: the requested level (at most
// kMaxSubdivisionLevel) lowered to the last level whose estimate, 2.9 times
// the mesh's buffer bytes times 4 per level, stays within maxMemoryMB. The
// arithmetic saturates instead of wrapping. `estimate` receives the estimate
// of the returned level in bytes.
u64 subdivisionLevelWithinMemory(u64 baseBytes, u64 requestedLevel, u64 maxMemoryMB, u64& estimate);

// Subdivides the mesh to options.subdivisionLevel (see above). With
// smoothNormals, and when the mesh is not flat-shaded and had normals, the
// normals are recomputed afterwards (updateSmoothNormals with
// options.smoothAngle) and normalsRecomputed is set to that pass's result,
// which is then returned. Otherwise true after a subdivision. False when
// nothing was done (subdivision off, level 0 after the memory limit, welding
// failed, the library refused the topology, a polygon names a missing point;
// the mesh is then untouched) or on an allocation failure, after which the
// mesh is reloaded from its node (reloadFromNode) and renders unsubdivided.
// Levels above kMaxSubdivisionLevel are clamped, and the level is lowered
// further when the finest level's counts would not fit the library's int.
bool subdivide(Mesh& mesh, bool smoothNormals, bool& normalsRecomputed);

// Points the mesh's arrays at its node's own buffers again (borrowed views of
// "polygons" and of "points", "normals", "uvs" and "tangents" of the first
// motion step); the UV channel count becomes UV values / points and the
// applied subdivision level 0.
void reloadFromNode(Mesh& mesh);

} // namespace ox::tovra
