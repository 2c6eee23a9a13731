#pragma once
// The check of a mesh node's buffers before the render engine builds geometry
// from them: enough points for the polygon indices, normals and tangents for
// every vertex, at most 16 UV channels per motion step.

#include <ox/ds/vector.h>
#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra_sdk::impl {

class Node;

// Most UV channels a mesh step may carry.
inline constexpr u64 kMaxUvChannels = 16;

struct MeshCheck {
    // Empty when the mesh is valid, else the reason.
    String message;
    // One more than the largest polygon index; 0 until known.
    u32 vertexCount = 0;
    // UV channels found in each step examined so far.
    ds::Vector<u32> uvChannels;
};

// Fills result and returns true when node is a mesh whose buffers fit
// together (or one that is not rendered as a mesh at all).
bool validateMesh(Node* node, MeshCheck& result);

// 0 for a node that is not a mesh; otherwise one more than the largest index
// in its "polygons" buffer (four 32-bit indices per polygon), wrapping in 32
// bits; an empty buffer gives 1. Only whole polygons inside the buffer's
// bytes are read.
u32 meshVertexCount(Node* node);

} // namespace ox::tovra_sdk::impl
