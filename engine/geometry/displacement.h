#pragma once
// Displacement of mesh points by a vector evaluated from the mesh node's
// "displacement" input. Points that share a position are displaced once and
// moved together, so the surface does not crack along UV seams or other
// splits; afterwards the vertex normals are recomputed.

#include <functional>

#include <tovra_sdk/handles.h>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/geometry/mesh.h"
#include "engine/geometry/shading_frame.h"
#include "engine/scene/evaluate_context.h"

namespace ox::tovra {

// The evaluation context of a displacement: the shading context with the
// instance taken from an SDK path (its transform node, hash and world
// matrix), the object-space box of the mesh, and the displacement flag that
// nodes read as isForNormal.
class DisplacementContext : public EvaluateContext {
public:
    DisplacementContext() = default;

    // Binds the input and sets the shading point's path, 16 UV channels,
    // frame (rows tangent, bitangent, normal) and box (minimum x, y, z, then
    // maximum x, y, z). The path's transform node is kept as a pointer: the
    // scene keeps the node alive.
    void initForDisplacement(const tovra_sdk::Path& path, const tovra_sdk::Input& input, const math::Vec2f* uvs,
                             const ShadingFrame& frame, const float box[6]);

    bool hasXform() const override { return xformNode_ != nullptr; }
    const tovra_sdk::interfaces::INode* xform() const override { return xformNode_; }
    math::MatT<4, double> pathTransform() const override { return transform_; }
    u64 hash() const override { return pathHash_; }
    bool isForNormal() const override { return true; }
    math::AabbT<double> bbox() const override { return bounds_; }

private:
    const void* pathKey_ = nullptr;
    bool pathKnown_ = false;
    const tovra_sdk::interfaces::INode* xformNode_ = nullptr;
    u64 pathHash_ = 0;
    math::MatT<4, double> transform_ = math::MatT<4, double>::identity();
    math::AabbT<double> bounds_;
};

// Evaluates the displacement of one distinct position from a context that
// holds its shading point; the result is added to the position in object
// space.
using DisplacementEvaluator = std::function<math::Vec3f(DisplacementContext&)>;

// Moves every point of the mesh by options.displacementInput evaluated once
// per distinct position (the UVs of the highest-numbered point there, the
// normalised sum of their normals, the flips of the mesh applied), then, for
// a smooth-shaded mesh with normals, recomputes the normals with
// options.smoothAngle and reports that pass's result in normalsRecomputed
// and as the result. False when displacement is off or a working array
// cannot be created (the mesh is then unchanged).
bool displace(Mesh& mesh, const tovra_sdk::Path& path, bool& normalsRecomputed);

// The same with the evaluation supplied by the caller (displace passes the
// context's evalVec3).
bool displaceWith(Mesh& mesh, const tovra_sdk::Path& path, const DisplacementEvaluator& evaluate,
                  bool& normalsRecomputed);

} // namespace ox::tovra
