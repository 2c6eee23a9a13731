#pragma once
// The light samples of a one-quad light for several receiving points at once:
// the same answers as Mesh::sampleQuadLight, bit for bit, computed eight
// receivers to a vector. A stage whose scene is lit by such a light alone
// gathers its batch's surface points into jobs and draws their samples
// together.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/geometry/light_sample.h"
#include "engine/geometry/mesh.h"

namespace ox::tovra {

struct Instance;

// One receiver and where its answer goes (as sampleQuadLight's arguments,
// and the shading normal the sample's side is tested against). The sample
// comes with its instance and accepted sides set, as sampleQuadLight takes
// it.
struct QuadLightJob {
    const SurfaceHit* receiver;
    const math::Vec2f* u;
    const math::Vec3f* shadingNormal;
    LightSample* sample;
};

// Whether sampleQuadLightLanes answers for mesh's light on instance: a mesh
// sampled from its stored table of a single quad, that quad with an area and
// not a triangle.
bool quadLightLanesFit(const Mesh& mesh, const Instance& instance);

// Fills every job's sample as mesh.sampleQuadLight(*sample, *receiver, 0,
// *u) would; drawn[k] says the sampler drew it, its pdf is above 0 and
// sample->onShadingSide(*shadingNormal) holds (what the light stage keeps).
// Every job's sample names instance; where quadLightLanesFit does not hold
// for it, the samples are drawn one at a time.
void sampleQuadLightLanes(const Mesh& mesh, const Instance& instance, const QuadLightJob* jobs, u32 count,
                          bool* drawn);

} // namespace ox::tovra
