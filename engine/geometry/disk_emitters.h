#pragma once
// Distant lights (the suns of the environments and the directional lights)
// are disks far outside the scene that the world's ray tracing scene does not
// hold: their size would ruin its bounds. A path ray that leaves the world
// without a hit is tested against them here before it falls back to the
// environment, so such a light is seen directly and in mirrors.

#include <ox/types.h>

#include "engine/geometry/ray.h"

namespace ox::tovra {

class DiskSurface;
struct Instance;

// The scene's disk emitters outside the ray tracing scene (instances whose
// intersector is a disk), in instance order; the world build fills it.
struct DiskEmitterList {
    const Instance* const* instances = nullptr;
    u64 count = 0;
};

// Tests one disk instance: on a hit inside the disk's radius r with
// 0 < t < farDistance, the record gets farDistance = t, primitive and
// geometry id 0, u = 0.5 + x·0.5/r, v = 0.5 − y·0.5/r (x, y in the disk's
// plane) and the instance's index. False (the record untouched) for a miss,
// for an instance that is not a disk or a disk of no radius.
bool intersectDiskInstance(TraceRayHit& rayHit, const Instance& instance);
// The same for an instance whose disk the caller found already (diskOf):
// the cast behind it costs more than the test, on every ray leaving the world.
bool intersectDisk(TraceRayHit& rayHit, const Instance& instance, const DiskSurface& disk);
// The instance's intersector as a disk; null when it is none.
const DiskSurface* diskOf(const Instance& instance);

// A quick test ahead of intersectDisk for a disk far out, as the sun's: from
// an origin near the world's centre, the directions that can meet the disk
// lie in a narrow cone about its centre's direction. Most rays that leave the
// world point elsewhere, and a few float products tell them from the rest.
// The cone holds the disk's bounding sphere as seen from any origin within a
// thousandth of the disk's distance of the world's centre, with room for the
// floats' rounding; rays from further out, and every ray when the disk is not
// far, go to the exact test alone.
struct FarDiskCone {
    float axis[3] = {0.0f, 0.0f, 0.0f};
    float originBound2 = -1.0f; // negative: no quick test
    float cos2 = 0.0f;

    // Made from the disk's placement and radius; a disk not far enough out
    // (or a placement that cannot be inverted) gets no quick test.
    void prepare(const Instance& instance, const DiskSurface& disk);
    // False only for a ray that surely misses the disk.
    bool mayHit(const TraceRay& r) const
    {
        const float o2 = r.originX * r.originX + r.originY * r.originY + r.originZ * r.originZ;
        if (!(o2 <= originBound2))
            return true;
        const float along = r.directionX * axis[0] + r.directionY * axis[1] + r.directionZ * axis[2];
        if (!(along > 0.0f))
            return false;
        const float d2 = r.directionX * r.directionX + r.directionY * r.directionY + r.directionZ * r.directionZ;
        // Squares far from 1 might overflow or flush to zero.
        if (!(d2 >= 1e-20f && d2 <= 1e20f))
            return true;
        return along * along >= cos2 * d2;
    }
};

// Tests the disk of the ray's environment (null: it has none) and then every
// disk of the list; the nearest hit wins. True when one was hit.
bool intersectDiskEmitters(const DiskEmitterList& disks, TraceRayHit& rayHit, const Instance* environmentDisk);

} // namespace ox::tovra
