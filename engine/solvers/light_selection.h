#pragma once
// Light selection and the small numeric helpers the tile solvers' path
// kernels share: choosing a light for next-event estimation with the matching
// selection density, a Russian-roulette probability, an extended-range number
// for products of many densities, and a direction mapped onto the unit
// square.
//
// Light choice: with at most 64 lights, only the lights of the caller's mask
// that can reach the shading point (the surface's reach test, then the
// emitter's candidate record) are candidates, chosen uniformly; with more,
// every light is a candidate and the tests are skipped so that the cost per
// sample stays bounded. The density divides the light's own by the number of
// candidates; lightPdf repeats the same tests so both sides agree.
//
// Everything here is const and runs on the render threads.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/geometry/intersector.h"
#include "engine/geometry/light_sample.h"

namespace ox::tovra {

// value = mantissa × 2^exponent.
struct ExtendedDouble {
    double mantissa = 0.0;
    i32 exponent = 0;

    ExtendedDouble() = default;
    explicit ExtendedDouble(double m, i32 e = 0) : mantissa(m), exponent(e) { renormalise(); }

    // The product, stored in this number as well.
    ExtendedDouble& multiply(const ExtendedDouble& b);
    // The sum, stored in this number as well.
    ExtendedDouble& add(const ExtendedDouble& b);
    // Keeps the mantissa within [1e-64, 1e64] in magnitude (zero stays zero)
    // by whole steps of 2^128.
    void renormalise();
    // The plain f64 value (inf or 0 outside its range).
    double value() const;
};

ExtendedDouble operator*(ExtendedDouble a, const ExtendedDouble& b);
ExtendedDouble operator+(ExtendedDouble a, const ExtendedDouble& b);
// a² / (a² + b²); 0 when both are 0.
double powerHeuristic(const ExtendedDouble& a, const ExtendedDouble& b);

struct RouletteProbability {
    float probability = 0.0f;
    float companion = 0.0f;
};
// The continuation probability for a path of throughput-like value p
// (companion q), roughness-like r after k bounces.
RouletteProbability rouletteProbability(float p, float q, float r, u32 k);

// (u, v): u from the z component ((z + 1) / 2), v the azimuth over 2π;
// (0, 0) for a direction with a component that is not finite.
math::Vec2f directionToSquare(float x, float y, float z);

// ---- light selection ----------------------------------------------------------

// The largest f32 below 1: what random numbers are capped at.
inline constexpr float kBelowOne = 0.99999994f;
// At most this many lights take part in the candidate tests.
inline constexpr u32 kMaxLightCandidates = 64;

// The lights the kernels choose from (the render scene's sampled lights).
struct SampledLights {
    const LightRecord* records = nullptr;
    u64 count = 0;
};

// The shading point as light selection sees it.
struct LightChoicePoint {
    // Point kinds; a volume point takes light from both sides.
    static constexpr u32 kVolumePoint = 7;

    SurfaceHit hit;     // point, offset points and normals
    math::Vec3f normal; // the normal the reach tests use
    u32 kind = 0;
    u8 materialFlags = 0; // bit 0: reflects, bit 1: transmits, bit 2: see lobeFlags
    u32 geometryFlags = 0; // bit 2: see lobeFlags
};

// The result of sampleLight and sampleLightUniform.
struct LightChoice {
    LightSample sample;
    double pdf = 0.0; // the light's density over the number of lights chosen from
    const LightRecord* light = nullptr;
};

// The sides a point takes light on (LightSample kAcceptFront / kAcceptBack),
// or 0 when it takes none. `flip` reverses the test on the geometry flags
// (the path arrives from the other side).
u32 lobeFlags(const LightChoicePoint& point, bool flip = false);

// Chooses a light of the mask (every light when there are more than 64) with
// u and samples a point on it with (u1, u2). False when no light could be
// chosen or sampled.
bool sampleLight(const SampledLights& lights, const LightChoicePoint& point, LightChoice& out, double u,
                 double u1, double u2, u64 mask);

// Chooses any light uniformly with u; writes the rest of u (n·u − i) to
// uRest. Returns the chosen light, or null.
const LightRecord* sampleLightUniform(const SampledLights& lights, const LightChoicePoint& point,
                                      LightChoice& out, double& uRest, double u, double u1, double u2);

// The density sampleLight would have given the point of `query` on `hitLight`
// (the query's point, normal, primitive and sides are the caller's; its
// instance is set here and its kPerArea flag written): the light's own
// density over the number of candidates, 0 when the light could not have
// been chosen.
double lightPdf(const SampledLights& lights, const LightChoicePoint& point, const LightRecord& hitLight, u64 mask,
                bool flip, LightPdfQuery& query);

// The light's density over the number of lights (sampleLightUniform's).
double uniformLightPdf(const SampledLights& lights, const LightRecord& hitLight, LightPdfQuery& query);

} // namespace ox::tovra
