#pragma once
// Smooth vertex normals of a mesh from its polygons. Around every position the
// polygon corners that meet there are grouped into normal sets by a smoothing
// angle; each set gets the corner-angle-weighted mean of its faces' normals,
// and a point whose corners fall into several sets is copied so that each set
// has its own vertex. Hard edges stay sharp, and smooth regions share one
// normal even where points were split along UV seams.

#include <ox/types.h>

#include "engine/geometry/mesh.h"

namespace ox::tovra {

// Rebuilds the mesh's normals from scratch (whatever it held is discarded),
// adding vertices where a point needs several normals (positions, UVs and
// tangents are copied to them and the corners re-pointed; a borrowed polygon
// buffer is copied first, the node's data is never written). A point no
// polygon uses keeps (0, 0, 0). False when a working array cannot be created
// or a polygon names a point past the point array; the polygons then still
// refer only to existing points.
bool updateSmoothNormals(Mesh& mesh, float angle);

// Interior angle (radians) at a corner of a polygon: the arc cosine of the dot
// product of the two unit edges leaving it. Triangles (c = d) have corners 0
// to 2.
float cornerAngle(const Mesh& mesh, u32 polygon, u32 corner);

} // namespace ox::tovra
