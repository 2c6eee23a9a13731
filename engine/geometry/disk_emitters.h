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

// Tests the disk of the ray's environment (null: it has none) and then every
// disk of the list; the nearest hit wins. True when one was hit.
bool intersectDiskEmitters(const DiskEmitterList& disks, TraceRayHit& rayHit, const Instance* environmentDisk);

} // namespace ox::tovra
