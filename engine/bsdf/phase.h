#pragma once
// The phase function of the media inside layered materials (and of the
// solvers' own media): a reshaped Schlick phase function driven by an
// anisotropy g in [-1, 1], with its samplers; and the eight-lane
// transmittance-albedo terms of a layer's scattered and straight paths.
//
// Blasi, Le Saec and Schlick 1993, "A Rendering Algorithm for Discrete Volume Density Objects" (Schlick phase).
//
// Densities are per steradian. The Schlick parameter k is always computed in
// single precision from g (schlickK); the density for a cosine c between the
// propagation direction and the axis is (1 - k²) / (4π (1 - c k)²), so k > 0
// scatters forward along the axis.

#include <ox/math.h>

#include "engine/spectral/lanes.h"

namespace ox::tovra {

// The Schlick parameter k for anisotropy g: 0 for g = 0, 0.886822 for 0.5,
// -0.868054 for -0.5, 0.995 for 1 and -0.95 for -1. g is clamped to [-1, 1]
// (NaN counts as 0), which keeps |k| below 1 and the density finite.
float schlickK(float g);

// The density of scattering from axis a into direction b (unit vectors).
double schlickPhaseDensity(const math::Vec3d& a, const math::Vec3d& b, float g);

// Samples a direction around `axis` with the random pair u (x = u1 drives the
// polar angle, y = u2 the azimuth); returns its density.
double sampleSchlickPhase(math::Vec3d& out, const math::Vec3d& axis, float g, const math::Vec2d& u);

// The same in single precision.
float sampleSchlickPhaseF(math::Vec3f& out, const math::Vec3f& axis, float g, const math::Vec2f& u);

// One azimuth, one direction on each side of the surface plane z = 0.
struct PhaseSplitSample {
    math::Vec3f phaseUpper;          // the direction with z > 0
    math::Vec3f phaseLower;          // the direction with z < 0
    float phaseUpperDensity = 0;     // its full density, 0 when it is not above the plane
    float phaseLowerDensity = 0;     // likewise below the plane
    float phaseSplit = 0;            // the value of u1 at which the azimuth crosses the plane
};

// Fills `out` from one pair: the upper direction takes u1 over (t, 1), the
// lower one over (0, t), t being the crossing value. Returns the upper density.
float sampleSchlickPhaseSplit(PhaseSplitSample& out, const math::Vec3d& axis, float g, const math::Vec2d& u);

// Samples a direction above the plane z = 0 only: writes its full density to
// `fullDensity` and returns the density conditional on being above (full /
// (1 - t)), or 0 when the direction's z is below 1e-6.
double sampleSchlickPhaseUpper(double& fullDensity, math::Vec3d& out, const math::Vec3d& axis, float g,
                               const math::Vec2d& u);

// The density sampleSchlickPhaseUpper gives direction d (conditional on being
// above the plane z = 0), or 0 when d.z is below 1e-6.
double schlickPhaseUpperDensity(const math::Vec3d& axis, const math::Vec3d& d, float g);

// Per lane min((exp(-σ) + 1/(|a.z| + b.z)) C, 1). The thickness is not read.
// A divisor below 1e-24 (or NaN) cancels its term.
void layerScatterTransmittance(Lanes8& out, const Lanes8& sigma, const Lanes8& colour, const math::Vec3d& a,
                               const math::Vec3d& b, double thickness);

// Per lane min((exp(-σ) + 1/(x + y)) C, 1), with the same guard.
void layerScatterTransmittanceCos(Lanes8& out, const Lanes8& sigma, const Lanes8& colour, double x, double y);

// layerPathTransmittanceCos with x = b.z and y = a.z. The thickness is not read.
void layerPathTransmittance(Lanes8& out, const Lanes8& sigma, const Lanes8& colour, const math::Vec3d& a,
                            const math::Vec3d& b, double thickness);

// Per lane min(exp(-σ) 2 C, 1) when |x - y| > 1e-16, else min(exp(-σ) C, 1).
void layerPathTransmittanceCos(Lanes8& out, const Lanes8& sigma, const Lanes8& colour, double x, double y);

} // namespace ox::tovra
