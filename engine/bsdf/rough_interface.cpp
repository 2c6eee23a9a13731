// Rough conductor and dielectric interfaces, double precision: see
// rough_interface.h. Thresholds are written as !(x >= t) where a NaN must
// fail them.

#include "engine/bsdf/rough_interface.h"

#include <cmath>

#include "engine/bsdf/bsdf_tables.h"
#include "engine/sampling/random_manager.h"
#include "engine/spectral/fresnel.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

namespace {

using V = math::Vec3d;

double dot3(const V& a, const V& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

V normalised(const V& v)
{
    const double len = std::sqrt(dot3(v, v));
    return V(v.x / len, v.y / len, v.z / len); // a zero vector gives NaN, which every threshold rejects
}

V mirror(const V& wi, const V& m)
{
    // Both vectors point away from the surface; a unit m keeps the length of wi.
    const double c = 2.0 * dot3(wi, m);
    return V(c * m.x - wi.x, c * m.y - wi.y, c * m.z - wi.z);
}

V negated(const V& v) { return V(-v.x, -v.y, -v.z); }

// Refraction of wo (pointing away from the surface on n's side) from etaI
// into etaT; on total internal reflection the mirror direction and false.
bool refractDirection(V& out, const V& wo, const V& n, float etaI, float etaT)
{
    const double c = dot3(wo, n);
    const double e = static_cast<double>(etaI) / static_cast<double>(etaT);
    // k is the squared cosine of the refracted angle, negative on total internal reflection. At
    // normal incidence from 1 into 1.5: c = 1, e = 0.667, k = 1, a = -0.333, and out = -0.333 n -
    // 0.667 n = -n.
    const double k = 1.0 - (1.0 - c * c) * e * e;
    if (k >= 0.0) {
        const double a = c * e - std::sqrt(k);
        out = V(n.x * a - wo.x * e, n.y * a - wo.y * e, n.z * a - wo.z * e);
        return true;
    }
    out = mirror(wo, n);
    return false;
}

// The lobe's rotation about the normal, from the sine and cosine of a/2.
struct Turn {
    // Cosine and sine of the whole angle, not of its half; the defaults are the identity.
    double c = 1.0, s = 0.0;
    bool on = false;
};

Turn turnOf(float a)
{
    Turn t;
    // An exact zero leaves the turn off, so turnIn and turnOut hand vectors back unchanged,
    // without rounding.
    if (a == 0.0f)
        return t;
    const double half = 0.5 * static_cast<double>(a);
    const double sh = std::sin(half), ch = std::cos(half);
    // Double-angle formulas: 1 - 2 sin²(a/2) = cos a and 2 sin(a/2) cos(a/2) = sin a. For a
    // quarter turn c = 0 and s = 1, so turnIn takes (1, 0, 0) to (0, 1, 0) and turnOut takes it
    // back.
    t.c = 1.0 - 2.0 * sh * sh;
    t.s = 2.0 * sh * ch;
    t.on = true;
    return t;
}

// Into the lobe frame (+a).
V turnIn(const V& v, const Turn& t)
{
    return t.on ? V(v.x * t.c - v.y * t.s, v.x * t.s + v.y * t.c, v.z) : v;
}

// Back into the shading frame (-a).
V turnOut(const V& v, const Turn& t)
{
    return t.on ? V(v.x * t.c + v.y * t.s, v.y * t.c - v.x * t.s, v.z) : v;
}

// The mask keeps the index within the eight lanes whatever value the state carries.
int laneOf(const SpecularLobeState& state) { return state.lane & 7; }
float etaOutOf(const SpecularLobeState& state) { return (*state.etaOut)[laneOf(state)]; }
float etaInOf(const SpecularLobeState& state) { return (*state.etaIn)[laneOf(state)]; }
bool indexMatched(float a, float b) { return std::fabs(a - b) <= 1e-6f; }

float smoothnessOf(const SpecularLobeState& state)
{
    // The rougher axis decides: roughness 0.2 and 0.5 give 0.5.
    return 1.0f - (state.roughness[0] > state.roughness[1] ? state.roughness[0] : state.roughness[1]);
}

u16 refractionLane(const BsdfMSA& bsdf, const SpecularLobeState& state)
{
    // The refracted direction is computed from the indices of one lane. Under dispersion it holds
    // for that lane alone, so the record is limited to it; otherwise it serves the whole set.
    return bsdf.ggx.dispersion != 0 ? state.lane : kAllLanes;
}

const WavelengthSet* wavelengthsOf(const SpecularLobeState& state)
{
    return state.context != nullptr ? state.context->wavelengths : nullptr;
}

// The Fresnel lanes at cosine c: inside lanes the state's etaIn, or the
// BSDF's own scalar index for a dielectric that has one (when `replace`);
// extinction lanes for conductors.
void fresnelAt(Lanes8& F, double c, const BsdfMSA& bsdf, const SpecularLobeState& state, bool replace)
{
    float cosine = static_cast<float>(c);
    // Clamps to [0, 1]. A NaN fails the first comparison and becomes 1, so it is treated as normal
    // incidence here and has to be rejected by the caller's own tests.
    cosine = cosine < 1.0f ? (cosine > 0.0f ? cosine : 0.0f) : 1.0f;
    const bool dielectric = bsdf.ggx.dielectric != 0;
    Lanes8 own;
    const Lanes8* inside = state.etaIn;
    // The splatted index lives in a local that stays in scope through the call below, so the
    // pointer to it must not be kept. Conductors ignore `replace` and take the state's lanes.
    if (dielectric && replace && bsdf.ownIor > 0.0f) {
        own = Lanes8::splat(bsdf.ownIor);
        inside = &own;
    }
    fresnelLanes(F, cosine, *state.etaOut, *inside, nullptr, dielectric ? nullptr : state.k, wavelengthsOf(state),
                 state.filmThickness, state.filmIor, bsdf.ggx.reflectanceMode != 0);
}

void scaleRecord(BsdfSampleEntryD& rec, float weightScale, double pdfScale)
{
    // Callers pass 1/P and P, so weight times pdf is unchanged: with P = 0.25 the weight grows
    // fourfold while the pdf falls to a quarter.
    rec.weight *= weightScale;
    rec.reverseWeight *= weightScale;
    rec.pdf *= pdfScale;
    rec.reversePdf *= pdfScale;
}

void applyPdfScale(BsdfSampleEntryD& rec, const float scale[2], double factor)
{
    // scale[0] belongs to the forward pdf and scale[1] to the reverse one; `factor` is common to
    // both.
    rec.pdf *= static_cast<double>(scale[0]) * factor;
    rec.reversePdf *= static_cast<double>(scale[1]) * factor;
}

void dielectricStep(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const V& dir, const V& wi,
                    const SpecularLobeState& state, float scale, bool transport, double pdfFactor)
{
    // Two ways of use: after sampling, scale and pdfFactor are 1, because any choice between
    // reflection and refraction is already in the record; on evaluation the callers pass the
    // reciprocal of the event's probability and the probability itself. Passing those after
    // lobeSampleOne would count the choice twice.
    float ps[2];
    dielectricCompensation(ps, rec.weight.data(), rec.reverseWeight.data(), dir.data(), wi.data(), state.roughness,
                           etaOutOf(state), etaInOf(state), bsdf.ownIor, scale, transport, bsdf.multiScattering);
    applyPdfScale(rec, ps, pdfFactor);
}

void conductorStep(BsdfSampleEntryD& rec, const V& dir, const V& wi, const SpecularLobeState& state, bool transport,
                   bool cosineTable)
{
    Lanes8 tint;
    conductorF0(tint, state.n, state.kValues);
    float ps[2];
    reflectCompensation(ps, rec.weight.data(), rec.reverseWeight.data(), rec.pdf, rec.reversePdf, tint.data(),
                        dir.data(), wi.data(), state.roughness, transport, cosineTable);
    // A conductor has no choice between two events, so the extra factor is 1.
    applyPdfScale(rec, ps, 1.0);
}

// The compensation after a successful sample (rec.direction the sampled
// direction; only z components matter, so the frame does not).
void compensate(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const V& wi, const SpecularLobeState& state,
                float scale, bool transport, bool cosineTable)
{
    // `scale` reaches the dielectric branch only. Must run once per successful record, since it
    // multiplies the pdfs in place.
    if (bsdf.ggx.dielectric != 0)
        dielectricStep(bsdf, rec, rec.direction, wi, state, scale, transport, 1.0);
    else
        conductorStep(rec, rec.direction, wi, state, transport, cosineTable);
}

void passThrough(BsdfSampleEntryD& rec, const Lanes8& F, const V& wi, const SpecularLobeState& state, double Pt,
                 const Turn& turn)
{
    // With equal indices the path goes straight on, so the pdf is the plain probability of
    // choosing it, not a density over directions. Pt must be above 0. For F = 0.04 and Pt = 0.875
    // the weight is 0.96 / 0.875 = 1.097, and weight times pdf gives back 0.96.
    rec.pdf = rec.reversePdf = Pt;
    const float inv = static_cast<float>(1.0 / Pt);
    for (int l = 0; l < kLaneCount; ++l)
        rec.weight[l] = rec.reverseWeight[l] = (1.0f - F[l]) * inv;
    rec.direction = negated(turnOut(wi, turn));
    rec.enteredSide = state.etaIn;
    rec.lobe = kAllLanes;
    // The -1 lies outside what smoothnessOf returns for roughness in [0, 1], so this record can be
    // told from a rough one.
    rec.specularity = -1.0f;
}

void finishReflection(BsdfSampleEntryD& rec, const V& r, const SpecularLobeState& state, const Turn& turn)
{
    rec.direction = turnOut(r, turn);
    // The null pointer is the mark of a reflection: lobeSampleTransmissionCompensated reads it to
    // detect total internal reflection, so it must be set even in a reused record.
    rec.enteredSide = nullptr;
    rec.lobe = kAllLanes;
    rec.specularity = smoothnessOf(state);
}

void finishRefraction(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const V& t, const SpecularLobeState& state,
                      const Turn& turn)
{
    rec.direction = turnOut(t, turn);
    rec.enteredSide = state.etaIn;
    rec.lobe = refractionLane(bsdf, state);
    rec.specularity = smoothnessOf(state);
}

// The half vector of a refraction between wi (side etaOut) and wo (etaIn),
// on wi's side of the macro surface.
V refractionHalf(const V& wo, const V& wi, float etaOut, float etaIn)
{
    const double a = etaIn, b = etaOut;
    V h = normalised(V(a * wo.x + b * wi.x, a * wo.y + b * wi.y, a * wo.z + b * wi.z));
    // The weighted sum points to the side with the higher index. Straight through from 1 into 1.5,
    // with wi = +z and wo = -z, it is -1.5 + 1 = -0.5 along z, so it is flipped to +z; from 1.5
    // into 1 it is +0.5 and kept.
    return etaOut < etaIn ? negated(h) : h;
}

} // namespace

float reflectionProbability(float Fbar)
{
    if (!(Fbar >= 1e-6f))
        return 0.0f; // also a NaN mean
    if (Fbar > 0.999999f)
        return 1.0f;
    if (Fbar < 0.125f) {
        // Small means are raised so that reflection is still chosen often enough: 0.0001 gives the
        // floor 1/32, 0.001 gives 0.1, and 0.04 gives the cap 0.125, which meets the identity
        // range at its lower end. Where both events are possible, the reciprocal of either
        // probability therefore stays at or below 32.
        const float p = 100.0f * Fbar;
        if (!(p > 0.03125f))
            return 0.03125f;
        return p < 0.125f ? p : 0.125f;
    }
    if (Fbar <= 0.875f)
        return Fbar;
    // The mirror image of the low end, keeping refraction at 1/32 or more: 0.9 gives 0.875, 0.999
    // gives 0.9 and 0.9999 gives 0.96875.
    const float p = 1.0f - 100.0f * (1.0f - Fbar);
    return p > 0.875f ? (p < 0.96875f ? p : 0.96875f) : 0.875f;
}

bool lobeReflectionPdf(const BsdfMSA& /*bsdf*/, BsdfSampleEntryD& rec, const Lanes8& F, const V& wo, const V& wi,
                       const V& m, const float rough[2])
{
    double pdf[2] = {0.0, 0.0};
    MicrofacetGGX::evalReflection(pdf, rec.weight.data(), rec.reverseWeight.data(), F.data(), wo.data(), wi.data(),
                                  m.data(), rough);
    // On failure rec.pdf keeps its earlier value although the weights were handed to the
    // evaluation, so callers either go by the result or set the pdf to 0 beforehand.
    if (!(pdf[0] >= 1e-6))
        return false;
    rec.pdf = pdf[0];
    rec.reversePdf = pdf[1];
    return true;
}

bool lobeRefractionPdf(const BsdfMSA& /*bsdf*/, BsdfSampleEntryD& rec, const Lanes8& F, float etaOut, float etaIn,
                       const V& wo, const V& wi, const V& m, const float rough[2], bool transport)
{
    // wo must leave below the surface, m must face up, and wo must lie on the far side of m. In
    // this form a NaN fails too.
    if (!(wo.z <= -1e-6) || !(m.z >= 0.0) || !(dot3(m, wo) <= 0.0))
        return false;
    if (indexMatched(etaOut, etaIn)) {
        // Unit pdfs and weights: F, the roughness and the transport flag have no effect for
        // matched indices.
        rec.pdf = rec.reversePdf = 1.0;
        rec.weight = Lanes8::splat(1.0f);
        rec.reverseWeight = Lanes8::splat(1.0f);
        return true;
    }
    const double ci = dot3(m, wi);
    const double e = static_cast<double>(etaOut) / static_cast<double>(etaIn);
    // Rejects pairs on the same side, total internal reflection, and half vectors whose mirror
    // direction, of wi or of the reversed wo, falls below the surface. The samplers make the same
    // test on the mirror of wi before refracting, so evaluation refuses what they cannot produce.
    // From 1.5 into 1 with ci = 0.7, 0.51 * 2.25 = 1.15 exceeds 1 and is rejected.
    if (!(dot3(wi, wo) <= 0.0) || !((1.0 - ci * ci) * e * e <= 1.0) || !(mirror(wi, m).z >= 1e-6) ||
        !(mirror(negated(wo), m).z >= 1e-6))
        return false;
    double pdf[2] = {0.0, 0.0};
    MicrofacetGGX::evalRefraction(pdf, rec.weight.data(), rec.reverseWeight.data(), F.data(), wo.data(), wi.data(),
                                  m.data(), rough, etaOut, etaIn);
    if (!(pdf[0] >= 1e-6))
        return false;
    rec.pdf = pdf[0];
    rec.reversePdf = pdf[1];
    // The squared index ratio goes into one weight of the pair. From 1 into 1.5 it is 0.444: with
    // `transport` the forward weight is multiplied by it; without, the reverse weight, whose path
    // runs the other way, is multiplied by its inverse 2.25.
    const float ratio = (etaOut / etaIn) * (etaOut / etaIn);
    if (transport)
        rec.weight *= ratio;
    else
        rec.reverseWeight /= ratio;
    return true;
}

bool lobeSampleBoth(const BsdfMSA& bsdf, BsdfSampleEntryD& reflection, BsdfSampleEntryD& refraction, const Lanes8& F,
                    const V& wi, const V& m, const SpecularLobeState& state, bool transport)
{
    // wi and m are already in the lobe frame; the turn serves only to bring the finished
    // directions back to the shading frame.
    const Turn turn = turnOf(state.rotation);
    const V r = mirror(wi, m);
    const float P = reflectionProbability(F.mean());
    const float Pt = 1.0f - P;
    // A zero pdf marks a record as not filled, and the failing paths below rely on it being set
    // here.
    reflection.pdf = 0.0;
    refraction.pdf = 0.0;
    const float etaOut = etaOutOf(state), etaIn = etaInOf(state);

    bool stored = false;
    // Comes before the test on r because going straight through does not depend on where the
    // mirror direction points.
    if (indexMatched(etaOut, etaIn) && Pt >= 1e-6f) {
        passThrough(refraction, F, wi, state, Pt, turn);
        stored = true;
    }
    if (!(r.z >= 1e-6))
        return refraction.pdf >= 1e-6;
    if (!stored && Pt >= 1e-6f) {
        V t;
        // On total internal reflection the refraction record simply stays at pdf 0; reflection is
        // still tried below.
        if (refractDirection(t, wi, m, etaOut, etaIn) &&
            lobeRefractionPdf(bsdf, refraction, F, etaOut, etaIn, t, wi, m, state.roughness, transport)) {
            scaleRecord(refraction, 1.0f / Pt, Pt);
            finishRefraction(bsdf, refraction, t, state, turn);
        }
    }
    if (P >= 1e-6f && lobeReflectionPdf(bsdf, reflection, F, r, wi, m, state.roughness)) {
        scaleRecord(reflection, 1.0f / P, P);
        finishReflection(reflection, r, state, turn);
    }
    // Also true when neither record was filled, so the caller has to look at both pdfs.
    return true;
}

bool lobeSampleOne(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const Lanes8& F, const V& wi, const V& m,
                   const SpecularLobeState& state, double u, bool transport, bool zeroFresnelOverride,
                   float reflectProbability)
{
    const Turn turn = turnOf(state.rotation);
    const V r = mirror(wi, m);
    float P = 1.0f;
    if (bsdf.ggx.dielectric != 0) {
        // A negative reflectProbability asks for the probability to be derived from the mean of F;
        // any value from 0 up is used as it is.
        P = reflectProbability >= 0.0f ? reflectProbability : reflectionProbability(F.mean());
        const float etaOut = etaOutOf(state), etaIn = etaInOf(state);
        // u below P selects reflection and u from P up selects transmission. With u in [0, 1) this
        // branch implies P < 1, which keeps passThrough from dividing by 0.
        if (indexMatched(etaOut, etaIn) && u >= P) {
            passThrough(rec, F, wi, state, 1.0f - P, turn);
            return rec.pdf >= 1e-6;
        }
        if (!(r.z >= 1e-6))
            return false;
        if (u >= P) {
            V t;
            if (!refractDirection(t, wi, m, etaOut, etaIn))
                return false;
            if (!(t.z < -1e-6)) {
                P = 1.0f; // the refracted direction does not leave below: reflect instead
            } else {
                Lanes8 Fr = F;
                // The replacement touches a copy and affects refraction alone; reflection further
                // down still uses the F that was passed in.
                if (bsdf.ownIor > 0.0f && transport && zeroFresnelOverride)
                    Fr = Lanes8{};
                if (!lobeRefractionPdf(bsdf, rec, Fr, etaOut, etaIn, t, wi, m, state.roughness, transport))
                    return false;
                scaleRecord(rec, 1.0f / (1.0f - P), 1.0 - P);
                finishRefraction(bsdf, rec, t, state, turn);
                return rec.pdf >= 1e-6;
            }
        }
    } else if (!(r.z >= 1e-6)) {
        return false;
    }
    if (!lobeReflectionPdf(bsdf, rec, F, r, wi, m, state.roughness))
        return false;
    // P is above 0 here: either u < P led to this point or P is 1. For conductors P stays 1, u is
    // not read and the scaling changes nothing.
    scaleRecord(rec, 1.0f / P, P);
    finishReflection(rec, r, state, turn);
    return rec.pdf >= 1e-6;
}

bool lobeSampleTransmission(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const Lanes8& F, const V& wi, const V& m,
                            const SpecularLobeState& state, bool transport)
{
    // A dielectric with an index of its own is refused, as is any conductor.
    if (bsdf.ggx.dielectric == 0 || bsdf.ownIor != 0.0f)
        return false;
    if (!(dot3(wi, m) >= 1e-6))
        return false;
    const float etaOut = etaOutOf(state), etaIn = etaInOf(state);
    // An inactive turn: the direction is left in the frame in which wi and m were given, unlike in
    // lobeSampleOne.
    const Turn none;
    if (indexMatched(etaOut, etaIn)) {
        passThrough(rec, F, wi, state, 1.0, none); // weights 1 - F
        return true;
    }
    const V r = mirror(wi, m);
    if (!(r.z >= 1e-6))
        return false;
    V t;
    if (refractDirection(t, wi, m, etaOut, etaIn)) {
        // No scaling by a choice probability follows, because refraction is the only event tried
        // when it exists.
        if (!lobeRefractionPdf(bsdf, rec, F, etaOut, etaIn, t, wi, m, state.roughness, transport))
            return false;
        finishRefraction(bsdf, rec, t, state, none);
        return true;
    }
    // Total internal reflection.
    if (!lobeReflectionPdf(bsdf, rec, F, r, wi, m, state.roughness))
        return false;
    finishReflection(rec, r, state, none);
    return true;
}

bool lobeSampleReflection(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const Lanes8& F, const V& wi, const V& m,
                          const SpecularLobeState& state, bool transport, bool cosineTable)
{
    const V r = mirror(wi, m);
    if (!(r.z >= 1e-6) || !lobeReflectionPdf(bsdf, rec, F, r, wi, m, state.roughness))
        return false;
    // The pdf is that of reflection alone, with no share for refraction even on a dielectric,
    // which is why the compensation gets a scale of 1.
    finishReflection(rec, r, state, turnOf(state.rotation));
    compensate(bsdf, rec, wi, state, 1.0f, transport, cosineTable);
    return true;
}

bool lobeSampleOneCompensated(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const Lanes8& F, const V& wi, const V& m,
                              double u, const SpecularLobeState& state, bool transport, bool zeroFresnelOverride,
                              bool cosineTable, float reflectProbability)
{
    if (!lobeSampleOne(bsdf, rec, F, wi, m, state, u, transport, zeroFresnelOverride, reflectProbability))
        return false;
    compensate(bsdf, rec, wi, state, 1.0f, transport, cosineTable);
    return true;
}

bool lobeSampleFresnel(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, Lanes8& F, const V& wi, const V& m, double u,
                       const SpecularLobeState& state, bool transport, bool cosineTable)
{
    double c = dot3(wi, m);
    c = c < 1.0 ? c : 1.0;
    if (!(c >= 1e-6))
        return false;
    // F is an output as well: the caller gets the lanes used for the choice. They are taken at the
    // angle to the sampled normal m, not to the surface normal.
    fresnelAt(F, c, bsdf, state, true);
    if (!lobeSampleOne(bsdf, rec, F, wi, m, state, u, transport, true, -1.0f))
        return false;
    compensate(bsdf, rec, wi, state, 1.0f, transport, cosineTable);
    return true;
}

bool lobeSample(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, Lanes8& F, RandomManager& sampler,
                const SpecularLobeState& state, const V& wi, const double u[2], bool transport, bool cosineTable)
{
    // From here to lobeSampleOne the vectors stay in the lobe frame; the final direction is turned
    // back there.
    const V w = turnIn(wi, turnOf(state.rotation));
    V m;
    u32 attempts = 0;
    const double c = bsdf.sampleNormalDrawingPairs(m.data(), attempts, sampler, w.data(), state, u);
    if (!(c >= 1e-6))
        return false;
    // Drawn after the normal and only when one was found. Conductors consume this number too
    // without using it, so moving or skipping the draw would shift the random sequence of what
    // follows.
    const double choice = sampler.sampleDouble();
    return lobeSampleFresnel(bsdf, rec, F, w, m, choice, state, transport, cosineTable);
}

bool lobeSampleWith(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, Lanes8& F, const SpecularLobeState& state,
                    const V& wi, const float pairs[8][2], double u, bool transport, bool cosineTable)
{
    const V w = turnIn(wi, turnOf(state.rotation));
    V m;
    u32 attempts = 0;
    // All random input comes from the caller: the pairs feed the search for a normal, and u is
    // kept for choosing between reflection and refraction.
    const double c = bsdf.sampleNormalPairs(m.data(), attempts, w.data(), state, pairs);
    if (!(c >= 1e-6))
        return false;
    return lobeSampleFresnel(bsdf, rec, F, w, m, u, state, transport, cosineTable);
}

u32 lobeSampleBothCompensated(const BsdfMSA& bsdf, BsdfSampleEntryD& reflection, BsdfSampleEntryD& refraction,
                              const Lanes8& F, const V& wi, const V& m, const SpecularLobeState& state,
                              bool transport)
{
    // Both pdfs are cleared on this early exit, so records left over from an earlier call are not
    // mistaken for results.
    if (!(dot3(wi, m) >= 1e-6)) {
        reflection.pdf = 0.0;
        refraction.pdf = 0.0;
        return kLobeBelowNormal;
    }
    u32 status = lobeSampleBoth(bsdf, reflection, refraction, F, wi, m, state, transport) ? kLobeBothValid
                                                                                          : kLobeSamplingFailed;
    BsdfSampleEntryD* records[2] = {&reflection, &refraction};
    // A usable record is compensated; a missing one adds its own flag to the status. Both flags
    // can be set together when the mirror direction was valid but neither event had a density. The
    // dielectric step is applied without a test, so the BSDF has to be a dielectric.
    for (u32 i = 0; i < 2; ++i) {
        BsdfSampleEntryD& rec = *records[i];
        if (rec.pdf >= 1e-6)
            dielectricStep(bsdf, rec, rec.direction, wi, state, 1.0f, transport, 1.0);
        else if (status != kLobeSamplingFailed)
            status |= (i == 0 ? kLobeNoReflection : kLobeNoRefraction);
    }
    return status;
}

bool lobeSampleTransmissionCompensated(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const Lanes8& F, const V& wi,
                                       const V& m, const SpecularLobeState& state, bool transport)
{
    if (bsdf.ggx.dielectric == 0 || bsdf.ownIor != 0.0f ||
        !lobeSampleTransmission(bsdf, rec, F, wi, m, state, transport))
        return false;
    if (rec.enteredSide == nullptr) {
        // The negative pdf lets a caller that got false tell this case from other failures; the
        // record still holds the uncompensated reflection.
        rec.pdf = -1.0; // a total internal reflection
        return false;
    }
    dielectricStep(bsdf, rec, rec.direction, wi, state, 1.0f, transport, 1.0);
    return true;
}

void lobeEvaluate(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const V& woIn, const V& wiIn,
                  const SpecularLobeState& state, bool transport, bool cosineTable, float reflectProbability)
{
    // There is no return value: a pdf of 0 is how every early exit below reports that there is
    // nothing to evaluate.
    rec.pdf = 0.0;
    const float rmax = state.roughness[0] > state.roughness[1] ? state.roughness[0] : state.roughness[1];
    if (!(rmax > 0.005f))
        return; // near-specular lobes are sampled, not evaluated
    const Turn turn = turnOf(state.rotation);
    const V wo = turnIn(woIn, turn), wi = turnIn(wiIn, turn);
    Lanes8 F;

    if (bsdf.ggx.dielectric != 0) {
        const float etaOut = etaOutOf(state), etaIn = etaInOf(state);
        // Directions within 1e-6 of the surface plane match neither branch and keep pdf 0.
        if (wo.z >= 1e-6) {
            const V h = normalised(V(wo.x + wi.x, wo.y + wi.y, wo.z + wi.z));
            fresnelAt(F, dot3(h, wi), bsdf, state, true);
            const float P = reflectProbability >= 0.0f ? reflectProbability : reflectionProbability(F.mean());
            if (!(P >= 1e-6f))
                return;
            double pdf[2] = {0.0, 0.0};
            MicrofacetGGX::evalReflection(pdf, rec.weight.data(), rec.reverseWeight.data(), F.data(), wo.data(),
                                          wi.data(), h.data(), state.roughness);
            if (!(pdf[0] >= 1e-6))
                return;
            rec.pdf = pdf[0];
            rec.reversePdf = pdf[1];
            // Puts in the reflection probability that lobeSampleOne applies through scaleRecord.
            // When a caller sampled with its own reflectProbability, the same value is needed here
            // for the two to agree.
            dielectricStep(bsdf, rec, wo, wi, state, 1.0f / P, transport, P);
        } else if (wo.z <= -1e-6) {
            const V h = refractionHalf(wo, wi, etaOut, etaIn);
            const double c = dot3(h, wi);
            // Also catches the NaN half vector that arises when the weighted directions cancel
            // out.
            if (!(c >= 1e-6))
                return;
            fresnelAt(F, c, bsdf, state, true);
            const float P = reflectProbability >= 0.0f ? reflectProbability : reflectionProbability(F.mean());
            const float Pt = 1.0f - P;
            if (!(Pt >= 1e-6f))
                return;
            if (!lobeRefractionPdf(bsdf, rec, F, etaOut, etaIn, wo, wi, h, state.roughness, transport)) {
                rec.pdf = 0.0;
                return;
            }
            dielectricStep(bsdf, rec, wo, wi, state, 1.0f / Pt, transport, Pt);
        }
        return;
    }

    if (!(wo.z >= 1e-6))
        return;
    const V h = normalised(V(wo.x + wi.x, wo.y + wi.y, wo.z + wi.z));
    // With a preset, state.n holds the reflectance itself rather than an index, so no Fresnel term
    // is computed from it.
    if (state.presetReflectance != 0)
        F = state.n;
    else
        fresnelAt(F, dot3(h, wi), bsdf, state, false);
    double pdf[2] = {0.0, 0.0};
    MicrofacetGGX::evalReflection(pdf, rec.weight.data(), rec.reverseWeight.data(), F.data(), wo.data(), wi.data(),
                                  h.data(), state.roughness);
    if (!(pdf[0] >= 1e-6)) {
        rec.pdf = 0.0;
        return;
    }
    rec.pdf = pdf[0];
    rec.reversePdf = pdf[1];
    conductorStep(rec, wo, wi, state, transport, cosineTable);
}

bool lobeEvaluateReflection(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, Lanes8& F, const V& woIn, const V& wiIn,
                            const SpecularLobeState& state, bool transport, bool cosineTable)
{
    const Turn turn = turnOf(state.rotation);
    const V wo = turnIn(woIn, turn), wi = turnIn(wiIn, turn);
    const V h = normalised(V(wo.x + wi.x, wo.y + wi.y, wo.z + wi.z));
    const double c = dot3(h, wi);
    if (!(c >= 1e-6))
        return false;
    // F is handed back to the caller. Unlike lobeEvaluate, this path has no lower limit on the
    // roughness.
    fresnelAt(F, c, bsdf, state, true);
    return lobeReflectionFresnel(bsdf, rec, F, wo, wi, h, state, transport, cosineTable);
}

bool lobeReflectionFresnel(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const Lanes8& F, const V& wo, const V& wi,
                           const V& h, const SpecularLobeState& state, bool transport, bool cosineTable)
{
    // Does no turning of its own: wo, wi and h have to be in the lobe frame already, as
    // lobeEvaluateReflection provides them.
    if (!(wo.z >= 1e-6) || !lobeReflectionPdf(bsdf, rec, F, wo, wi, h, state.roughness))
        return false;
    if (bsdf.ggx.dielectric != 0) {
        const float P = reflectionProbability(F.mean());
        // By now rec.pdf has been written, so on this exit the return value is what counts, not
        // the pdf.
        if (!(P >= 1e-6f))
            return false;
        dielectricStep(bsdf, rec, wo, wi, state, 1.0f / P, transport, P);
    } else {
        conductorStep(rec, wo, wi, state, transport, cosineTable);
    }
    return true;
}

bool lobeEvaluateTransmission(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, Lanes8& F, const V& woIn, const V& wiIn,
                              const SpecularLobeState& state, bool transport)
{
    const Turn turn = turnOf(state.rotation);
    const V wo = turnIn(woIn, turn), wi = turnIn(wiIn, turn);
    const float etaOut = etaOutOf(state), etaIn = etaInOf(state);
    // Matched indices send the path straight through, which has no density to evaluate for a given
    // pair of directions.
    if (!(wo.z < 0.0) || indexMatched(etaOut, etaIn))
        return false;
    const V h = refractionHalf(wo, wi, etaOut, etaIn);
    const double c = dot3(h, wi);
    if (!(c >= 1e-6))
        return false;
    // Computed before the dielectric test, so F is filled even when that test then returns false.
    // The state's inside index is used because a BSDF with its own index is refused next.
    fresnelAt(F, c, bsdf, state, false);
    if (bsdf.ggx.dielectric == 0 || bsdf.ownIor != 0.0f)
        return false;
    if (!lobeRefractionPdf(bsdf, rec, F, etaOut, etaIn, wo, wi, h, state.roughness, transport))
        return false;
    // The complement of the reflection probability from the mean of F; no caller-supplied value
    // can replace it here.
    const float Pt = 1.0f - reflectionProbability(F.mean());
    if (!(Pt >= 1e-6f))
        return false;
    dielectricStep(bsdf, rec, wo, wi, state, 1.0f / Pt, transport, Pt);
    return true;
}

} // namespace ox::tovra
