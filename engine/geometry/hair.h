#pragma once
// Hair of spheres: the internal "spheres" node is rendered as a field of
// hairs standing on a sizeX x sizeY rectangle centred at the node's origin in
// its x-y plane. Each hair is a chain of seven spheres whose radii shrink
// from root to tip; it leans away from +z towards a random azimuth and grows
// straight, then along a circular arc, then straight again. Placement is
// deterministic: one PCG32 stream from a fixed state, four draws per hair.

#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/geometry/sphere_surface.h"
#include "engine/runtime/vector.h"

namespace ox::tovra {

inline constexpr u32 kSpheresPerHair = 7;
// The sphere count 7·h (plus two spare records) must fit the surface's
// 32-bit primitive ids.
inline constexpr u64 kMaxHairs = (0xFFFFFFFFull - 2) / kSpheresPerHair;
// About what one sphere of a hair costs while the render prepares: the
// generated record, the surface's copy and its share of the ray-tracing
// hierarchy. A rough figure, erring high.
inline constexpr u64 kHairSphereBytesEstimate = 128;

// The node's settings with their clamps applied, in the units the build uses
// (scene units; lengths from millimetres, radii from diameters in
// millimetres).
struct HairSettings {
    float sizeX = 1.0f;
    float sizeY = 1.0f;
    u64 hairs = 1;
    float length = 0.03f;          // mean length L
    float lengthDeviation = 0.25f; // relative spread of the length
    float baseRadius = 0.001f;     // r_b
    float tipRadius = 0.00005f;    // r_t
    float inclination = 0.5f;      // the hair leans inclination·90° away from +z
    float curveBegin = 0.5f;       // straight fraction before the arc
    float curveDuration = 1.0f;    // curved fraction of the rest
    float curveRotation = 0.25f;   // turn of the arc (1 = half a circle)
};

// Reads and clamps the settings of a "spheres" node. The mean length is
// "lengthMean" when the node has it, else "lengthMax" (the built-in
// definition's name). Hair counts above kMaxHairs are capped (logged).
HairSettings readHairSettings(const tovra_sdk::Node& node);

// The seven radii along a hair, root to tip.
void hairRadii(float out[kSpheresPerHair], float baseRadius, float tipRadius);

// Generates 7·h spheres (sphere 7i + k is sphere k of hair i). False, with
// `out` empty, when the count exceeds kMaxHairs or the allocation fails.
bool generateHairs(Vector<Sphere>& out, const HairSettings& settings);

// Regenerates the surface's spheres from the node (bounds and dirty flag
// follow). False, the surface then empty, when the spheres cannot be made.
bool buildHairs(Spheres& surface, const tovra_sdk::Node& node);

} // namespace ox::tovra
