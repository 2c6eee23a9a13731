#pragma once
// The Tiki's two walks over a sample's finished trees: the camera-path walk
// sums what each camera vertex finds (the environment, emitters it reached,
// light sampled at it, photons gathered there and, in the bidirectional mode,
// its connections with the light path), and the light-path walk connects
// every light vertex to the lens. Both keep the path's inside list in step
// with the vertex they stand on, saving it in the path's branch records
// around the children of a vertex with two or more, so that every child
// starts from the list its parent had.

#include <ox/math.h>
#include <ox/types.h>

namespace ox::tovra {

struct TikiCameraPathContext;
struct TikiPathHooks;
struct TikiVertex;

// What one camera vertex contributes (eight lanes into `result`, the
// vertex's throughput included); false, with nothing to add, when it gives
// nothing. `gathered` becomes 1 when the vertex was a photon-gathering vertex.
bool evaluateVertex(float result[8], TikiCameraPathContext& context, u8& gathered, TikiVertex& vertex);

// Adds the contributions of `vertex` and of every vertex below it into
// `accumulator`.
void evaluateVertexTree(float accumulator[8], TikiCameraPathContext& context, TikiVertex& vertex);

// Connects `vertex` and every light vertex below it to the lens at `lens`.
void connectLightVertices(TikiCameraPathContext& context, TikiVertex& vertex, const math::Vec3d& lens);

// Installs both walks as the context's evaluation hooks.
void installTikiEvaluation(TikiPathHooks& hooks);

} // namespace ox::tovra
