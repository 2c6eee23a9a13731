#pragma once
// The sun and other directional lights as disks far outside the scene: the
// world build keeps those disks out of the world's ray tracing scene, so a
// ray that leaves the world without a hit is tested here against the sun disk
// of its environment role before it falls back to the environment.
//
// SunLight::set (declared with the record in environment.h) derives an
// environment's sun state from the sun's disk instance: the direction towards
// the sun is minus the world normal of the disk's plane, the elevation is
// clamped to the horizon, and size, multiplier and horizon band come from the
// sun's directional emitter and its node.

#include "engine/geometry/ray.h"

namespace ox::tovra {

class Environment;

// The double-precision test of a world ray against the sun disk of the
// environment of the ray's role (null: none). The hit is reset first
// (t = 1e24 as a float, primId kInvalidGeometryId); on a hit it holds the
// distance, primId 0, the disk's (u, v) and the sun instance's index.
// Returns whether the disk was hit.
bool intersectDiskLights(RayHit& hit, const Ray& ray, const Environment* environment);

// The same for the solver's single-precision ray record: on a hit within
// (0, farDistance) the record gets the distance as farDistance, primitive and
// geometry id 0, the disk's (u, v) and the sun instance's index.
bool intersectDiskLightsFloat(TraceRayHit& rayHit, const Environment* environment);

} // namespace ox::tovra
