#pragma once
// The Tiki's multiple-importance weights: every contribution is weighed
// against the other ways the same path could have been sampled, with the
// power heuristic (exponent 2) on extended-range path pdfs. Four weights, one
// per technique that adds light: an emitter hit of the camera path, a light
// sample at a camera vertex, a light vertex connected to the lens, and a
// camera vertex connected to a light vertex. "tikiMode", "disableMis" and
// "uniqueUnion" decide which techniques compete.
//
// A vertex's previous vertex is the one whose path pdf its segment continues
// (past pass-throughs); its arriving state's reverse pdf, reverse value,
// specularity, |cos| at the previous vertex and medium lanes are kept on the
// vertex (TikiVertex::arriving*, reversePdf, reverseValue).

#include <ox/math.h>
#include <ox/types.h>

#include "engine/solvers/light_selection.h"
#include "engine/tiki/tiki_kernels.h"
#include "engine/tiki/tiki_path.h"

namespace ox::tovra {

struct ShadingRecord;
struct TikiConnection;
struct TikiLobe;

// ---- extended-range helpers ----

// A double as an extended number, normalised.
inline ExtendedDouble tikiExtended(double v) { return ExtendedDouble(v); }
// Mantissa squared, exponent doubled, normalised.
ExtendedDouble tikiSquare(const ExtendedDouble& a);
// a / b as a float: 0 when a's mantissa is below 1e-256 (or b is 0); the
// exponents' difference applied as an exact power of two.
float tikiRatio(const ExtendedDouble& a, const ExtendedDouble& b);

// ---- what the weights ask of the scene ----

// The lights, emitters and camera as the weights see them. The engine's form
// is in tiki_estimators.cpp; tests give their own.
class TikiMisQueries {
public:
    virtual ~TikiMisQueries() = default;
    // The light-selection pdf (area measure, selection included) that a
    // light sample from `from` would give the point of `onLight` (an emitter
    // hit or a light path's origin), for the light mask; `flip` asks for the
    // sides of a path that arrived from below.
    virtual double lightPdf(const TikiVertex& from, const TikiVertex& onLight, u64 mask, bool flip) const = 0;
    // The emitter at `onLight` is point-like (it cannot be hit).
    virtual bool pointLike(const TikiVertex& onLight) const = 0;
    // The solid-angle pdf of emitting from `onLight` along `direction`, the
    // emission guide's density included; 0 when the emitter's own density
    // is below 1e-6, where no light path starts either (a guide's low
    // density must not drop a direction the light paths do take).
    virtual double emissionPdf(const TikiVertex& onLight, const math::Vec3d& direction) const = 0;
    // The area pdf of the emitter's point sampling at `onLight`.
    virtual double emitterAreaPdf(const TikiVertex& onLight) const = 0;
    // The specularity of the emitter's emission lobe.
    virtual float emissionSpecularity(const TikiVertex& /*onLight*/) const { return 0.0f; }
    // The camera's pdf for a direction leaving the lens.
    virtual double cameraPdf(const math::Vec3d& direction) const = 0;
    // The component is a random-walk subsurface component.
    virtual bool randomWalkComponent(const ShadingRecord* /*component*/) const { return false; }
    // A connection ending at the vertex `reached` continues could make the
    // turn the path takes there (the material there evaluates `reached`'s
    // direction; a transmission its evaluation lacks cannot be connected).
    // `lightSample` asks it of a light sample, else of a vertex or lens
    // connection. Where it cannot, that technique is no rival of the path.
    virtual bool turnCarries(const TikiVertex& /*reached*/, bool /*lightSample*/) const { return true; }
};

// ---- shared pieces ----

// The vertex whose path pdf v's segment continues (past pass-throughs).
const TikiVertex* tikiPreviousVertex(const TikiVertex& v);
// |specularity| > 0.995: no technique can connect through the lobe.
bool tikiDeltaLobe(float specularity);
// A technique can connect at the vertex `reached` continues (a light sample
// when `lightSample`): the lobe into `reached` is no delta and the queries
// say the turn there carries.
bool tikiConnectsAt(const TikiVertex& reached, bool lightSample, const TikiMisQueries& queries);
// The light mask of a vertex's block record ("dlGuiding" when direct, else
// "daGuiding"); all lights without one.
u64 tikiBlockMask(const TikiVertex& v, bool direct);

// Per lane a[i] / b[i], 0 where b[i] <= 1e-24.
void laneRatio(float out[8], const float* a, const float* b);

// The area pdf of reaching v's previous vertex from v's side, for a lobe of
// reverse value R and reverse pdf r at v, at walk depth `depth` and running
// specularity s. `mediumFlag`: the previous vertex is a medium event;
// `lightSide`: the light paths' roulette. W (eight lanes, may be null) is the
// running lane weight through scattering media, updated in place.
double reversePdfFactor(const TikiVertex& v, const float* R, double r, u32 depth, float s, bool mediumFlag,
                        bool lightSide, float* W);
// The terms of connecting closer to the lens: w is the camera vertex the
// light side has reached with pdf P; `below` is the vertex below w whose
// arriving lobe was sampled at w.
ExtendedDouble walkCameraSubpath(const TikiVertex& w, const TikiVertex& below, ExtendedDouble P, u32 depth, float s,
                                 float* W, const TikiMisQueries& queries);
// The terms of connecting closer to the light: v is the light vertex the
// camera side has reached with pdf P; `below` the vertex below v on the
// camera side. Connections into `connections`, the light sample and emitter
// hit at the light's end into `lightEnd`.
void walkLightSubpath(ExtendedDouble& connections, ExtendedDouble& lightEnd, const TikiVertex& v,
                      const TikiVertex& below, ExtendedDouble P, u32 depth, float s, float* W,
                      const TikiMisQueries& queries);
// The light sample and emitter hit at a light path's first vertex x (origin
// o) for the camera side's pdf P and far lobe `lobe`; farCosine gives the
// sides.
ExtendedDouble lightEndTerms(const TikiVertex& x, const TikiVertex& o, ExtendedDouble P, u32 depth,
                             const TikiLobe& lobe, double farCosine, const TikiMisQueries& queries);

// ---- the four weights ----

// A camera vertex v on an emitter; `emission` the eight lanes being weighed
// (may be null).
float emitterHitWeight(const TikiKernelSettings& settings, const TikiMisQueries& queries, const TikiVertex& v,
                       const float* emission);

// What a light sample's own record gives: its pdf (area measure, selection
// included), its area pdf, the emitter's pdf of emitting towards the camera
// vertex (guide included), whether the emitter is point-like and its
// emission specularity.
struct TikiLightSampleTerms {
    double pdf = 0.0;
    double areaPdf = 0.0;
    double emissionPdf = 0.0; // as TikiMisQueries::emissionPdf gives it
    bool pointLike = false;
    float emissionSpecularity = 0.0f;
};
float lightSampleWeight(const TikiKernelSettings& settings, const TikiMisQueries& queries, const TikiConnection& c,
                        u32 nearLobe, bool twoTechnique, const float* emission, const TikiLightSampleTerms& light);
// A light vertex (the connection's far vertex) connected to the lens vertex.
float lightTracingWeight(const TikiKernelSettings& settings, const TikiMisQueries& queries, const TikiConnection& c,
                         const TikiVertex& lens, u32 farLobe);
// Camera vertex c and light vertex l; `coefficients` and `extinction` (eight
// lanes each, or null) are the medium of the connection.
float connectionWeight(const TikiKernelSettings& settings, const TikiMisQueries& queries, const TikiVertex& c,
                       const TikiVertex& l, const TikiConnection& connection, u32 nearLobe, u32 farLobe,
                       const float* coefficients, const float* extinction);

} // namespace ox::tovra
