#pragma once
// How much of a caustic light path the Tiki's path-traced estimators may add
// ("caustics", "causticsComplexity"): photons carry caustics too, so the
// estimators must not count them twice, and hard caustics may be left out.
// A path is classified by its caustic track, followed in the direction the
// light travels: a specular chain that starts at the light and ends on a
// less specular lobe makes it a caustic.

#include <ox/types.h>

#include "engine/tiki/tiki_kernels.h"
#include "engine/tiki/tiki_path.h"

namespace ox::tovra {

struct TikiConnection;

// 2^g to about 1e-3 relative, from the exponent bits and a quadratic in the
// fraction (float throughout).
float tikiFastPow2(float g);

// What the weight is asked for: an emitter hit (0), a light sample (1), a
// vertex connection (2).
enum class TikiCausticKind : i32 { EmitterHit = 0, LightSample = 1, Connection = 2 };

// The weight of a path that reaches camera vertex `v` with the light side's
// track `track` (advanced here along the camera path towards the lens); `x`
// is the light's area times the cosine towards the light direction.
double causticWeight(const TikiKernelSettings& settings, TikiCausticTrack track, const TikiVertex& v, double x,
                     TikiCausticKind kind);

// True when a photon-gathering vertex between v and the lens will carry this
// light as a caustic photon.
bool isCausticPath(const TikiVertex& v);

// A camera vertex that met an emitter of light-sampling area `area`.
double causticWeightEmitterHit(const TikiKernelSettings& settings, const TikiVertex& v, double area);
// A light sample at camera vertex v through a lobe of specularity s, towards
// a light of area `area`.
double causticWeightLightSample(const TikiKernelSettings& settings, const TikiVertex& v,
                                const TikiConnection& connection, float s, double area);
// A connection of camera vertex c and light vertex l of `lightPath`: a and b
// the specularities of the camera- and light-side lobes, length the
// connection's; `area` the emitter's area at the light path's origin.
double causticWeightConnection(const TikiKernelSettings& settings, const TikiPath& lightPath, const TikiVertex& c,
                               const TikiVertex& l, float a, float b, double length, double area);
// Whether a light vertex's lobe of specularity s may be connected to the lens.
double causticLobeFilter(const TikiKernelSettings& settings, const TikiVertex& lightVertex, float s);

} // namespace ox::tovra
