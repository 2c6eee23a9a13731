#pragma once
// Services of the render engine that applications may call before a render.

#include <ox/export.h>
#include <ox/string.h>
#include <ox/string_vector.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra_sdk {

class OX_API Engine {
public:
    Engine() = delete;

    // Empty when the mesh node's buffers fit together (or it is not rendered
    // as a mesh), else what is wrong; empty for an empty handle.
    static String checkMesh(const Node& node);
    // The messages of the nodes that fail the check, in order; valid nodes
    // add nothing.
    static StringVector checkMeshes(const NodeVector& nodes);
};

} // namespace ox::tovra_sdk
