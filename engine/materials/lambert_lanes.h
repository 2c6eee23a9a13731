#pragma once
// The continuation of several paths off plain Lambert surfaces at once: the
// cosine-weighted sample of each path's pair, turned into a unit world
// direction and its cosine to the geometric normal, eight paths to a vector.
// The answers are those of the one-path steps below (sampleCosineLobe, the
// frame's toWorld, worldUnit, the dot with the geometric normal) to the bit,
// so a stage may take either form.

#include <cmath>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/geometry/shading_frame.h"
#include "engine/materials/lambert.h"
#include "engine/spectral/lanes.h"

namespace ox::tovra {

// One path's pair, the frames it is sampled in and the lobe's weight.
struct CosineLobeJob {
    const ShadingFrame* frame;          // the shading record's frame
    const math::Vec3f* geometricNormal;
    const Lanes8* weight;               // the sample's weight lanes
    math::Vec2f u;                      // the pair sampleCosineLobe takes
};

// What one job answers.
struct CosineLobeTurn {
    math::Vec3f direction; // worldUnit of the sampled direction (zero when pdf is 0)
    float pdf;             // c/π, or 0 when c = sqrt(1 - u.x) is below 1e-6
    float geometricCosine; // dot(direction, geometric normal) (zero when pdf is 0)
    float weightSum;       // the weight's Lanes8::sum
};

// What up to kCapacity jobs answer, one array per quantity, job k at index
// k: the lanes store each quantity of eight jobs as one vector, with nothing
// to turn back into rows. Entries past the jobs asked for (up to the next
// eight) hold whatever the spare lanes gave.
struct CosineLobeTurns {
    static constexpr u32 kCapacity = 32;
    alignas(32) float directionX[kCapacity];
    alignas(32) float directionY[kCapacity];
    alignas(32) float directionZ[kCapacity];
    alignas(32) float pdf[kCapacity];
    alignas(32) float geometricCosine[kCapacity];
    alignas(32) float weightSum[kCapacity];

    CosineLobeTurn at(u32 k) const
    {
        return CosineLobeTurn{math::Vec3f(directionX[k], directionY[k], directionZ[k]), pdf[k], geometricCosine[k],
                              weightSum[k]};
    }
};

// The unit world direction of a local one as the continuation takes it: the
// frame's toWorld times one over its length (one division for the three
// components); a zero or NaN length leaves the vector as it is.
inline math::Vec3f worldUnit(const ShadingFrame& frame, const math::Vec3f& local)
{
    math::Vec3f w = frame.toWorld(local);
    const float length = math::length(w);
    if (length > 0.0f)
        w = w * (1.0f / length);
    return w;
}

// laneLambert's answer from the material's type.
const MaterialLambert* laneLambertByType(const Material* material);

// The Lambert material whose continuations the lanes answer: exactly a
// MaterialLambert (a kind derived from it may sample otherwise), else null.
inline const MaterialLambert* laneLambert(const Material* material)
{
    if (material->laneKind == 1)
        return static_cast<const MaterialLambert*>(material);
    return laneLambertByType(material);
}

// Fills out.at(k) for jobs[k], k < count, as sampleCosineLobeTurn would;
// jobs past kCapacity are left out.
void sampleCosineLobeLanes(const CosineLobeJob* jobs, CosineLobeTurns& out, u32 count);

// The one-path form: sampleCosineLobe, worldUnit, the geometric cosine and
// the weight's sum.
void sampleCosineLobeTurn(const CosineLobeJob& job, CosineLobeTurn& out);

} // namespace ox::tovra
