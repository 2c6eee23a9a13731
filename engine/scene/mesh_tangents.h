#pragma once
// Mesh tangent preparation: a mesh node made ready for shading. The node is
// optimised (mesh_preprocess.h) and every motion step gets one tangent per
// vertex and UV channel in its "tangents" buffer: (x, y, z, sign), channel c
// of vertex v at v × C + c. Tangents come from the tangent-space generator,
// one UV channel at a time; a channel it cannot do gets per-vertex tangents
// along the U direction of its UV layout instead.

#include <ox/types.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra {

struct MeshTangentOptions {
    // Threads of the channel and fallback loops: 0 = one per logical
    // processor, 1 = serial (callers that already run on a worker pool pass 1).
    u32 maxThreads = 0;
    // Treats every channel's generation as failed (for checking the fallback).
    bool forceFallback = false;
};

// Prepares the tangents of a mesh node. A step whose tangent count already
// equals V × C is left alone unless `force` (a modifier changed points or
// UVs); a step without UVs ends with an empty "tangents" buffer. False, with
// an error logged, when the node is not a mesh or fails its check; true
// otherwise, also when some channel needed the fallback (a warning names it).
// Different nodes may be prepared concurrently; one node by one caller.
bool preprocessMesh(const tovra_sdk::Node& node, bool force, const MeshTangentOptions& options = {});

} // namespace ox::tovra
