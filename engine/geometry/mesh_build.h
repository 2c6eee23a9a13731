#pragma once
// The mesh build: a "mesh" (or "gridSurface") node of the scene becomes the
// arrays of a Mesh, and is brought up to date when the node changes during
// an interactive render. The node's buffers are viewed in place; the level
// of subdivision and the displacement switch are resolved from the node, an
// optional override node and the scene settings; only what a change requires
// is redone (subdivision, displacement, smooth normals, bounds), so that, for
// example, a new smoothing angle re-smooths the already subdivided arrays.
// The build itself is Mesh::build (declared with the mesh); this header holds
// its building blocks.

#include <ox/data_type.h>
#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/geometry/mesh.h"

namespace ox::tovra {

// A buffer viewed as packed elements of the expected type. A buffer of that
// type, or one whose elements have its size and 4-byte components, is taken
// as it is (type renamed); any other is read by its bytes: its element count
// scaled by (its element size / expected size), the stride the expected size.
// An empty or typeless buffer gives an empty view.
BufRef bufferAsType(const BufRef& buffer, DataType expected);
inline BufRef bufferAsVec4u(const BufRef& b) { return bufferAsType(b, DataType::Vec4u); }
inline BufRef bufferAsPos3f(const BufRef& b) { return bufferAsType(b, DataType::Pos3f); }
inline BufRef bufferAsVec3f(const BufRef& b) { return bufferAsType(b, DataType::Vec3f); }
inline BufRef bufferAsVec2f(const BufRef& b) { return bufferAsType(b, DataType::Vec2f); }
inline BufRef bufferAsVec4f(const BufRef& b) { return bufferAsType(b, DataType::Vec4f); }

// Points out at a view's elements without copying; a view whose elements are
// not contiguous leaves out empty.
template <class T>
void borrowView(Vector<T>& out, const BufRef& view)
{
    out.release();
    if (view.ptr == nullptr || view.count == 0 || view.step() != sizeof(T))
        return;
    out.borrow(reinterpret_cast<T*>(static_cast<unsigned char*>(view.ptr) + view.offset), view.count);
}

// The node's five geometry views, in the order the build hashes them.
struct MeshSourceViews {
    BufRef polygons; // vec4u
    BufRef points;   // pos3f
    BufRef normals;  // vec3f
    BufRef uvs;      // vec2f, channel-interleaved
    BufRef tangents; // vec4f, channel-interleaved
    u64 hash = 0;    // combined input hash of the five
};

// Reads "polygons" and the first element of "steps" of a mesh node (missing
// inputs give empty views and hash 0).
MeshSourceViews meshSourceViews(const tovra_sdk::Node& node);

// The options a mesh node asks for apart from subdivision and displacement:
// terminator, flips, normal mode and smoothing angle (radians, with the
// small margin the smoothing pass expects), renderAs and its box values.
void readMeshShadingOptions(MeshOptions& options, const tovra_sdk::Node& node);

// Change flags of options against the previous build, then the derived
// "due" flags of both.
void compareMeshOptions(MeshOptions& options, MeshOptions& previous);

// The frame and half-sizes of the analytic shapes fitted to points (rows
// tangent, bitangent, normal, then the centre with 1; half-sizes with z 0 for
// the flat shapes). False (nothing written) without points or triangles.
bool diskFrame(const Mesh& mesh, math::MatT<4, double>& frame, math::Vec3d& halfSize);
bool planeFrame(const Mesh& mesh, math::MatT<4, double>& frame, math::Vec3d& halfSize);

} // namespace ox::tovra
