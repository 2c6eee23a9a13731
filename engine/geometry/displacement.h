#pragma once
// Displacement of mesh points by a vector evaluated from the mesh node's
// "displacement" input. Points that share a position are displaced once and
// moved together, so the surface does not crack along UV seams or other
// splits; afterwards the vertex normals are recomputed.

#include <functional>

#include <tovra_sdk/handles.h>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/shading_frame.h"

namespace ox::tovra {

// The evaluation context of a displacement is the engine's own, set up with
// EvaluateContext::initForDisplacement (nodes read isForNormal, the path's
// transform node, hash and matrix, the point's frame and the mesh's box).
using DisplacementContext = EvaluateContext;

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
