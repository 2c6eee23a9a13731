// MaterialLayer: stacks of two interfaces with the layer's medium between
// them: a sheet (both interfaces from the sheet's layer, index-matched to
// the medium around them, their scalar index pricing only their
// reflectance) and a coat over a dielectric with a depth (the coat's index
// against the surroundings, then the dielectric's interface out of the
// coat's medium). Light meets the first interface (the coat, or the base
// when the far side's index is known and the ray meets the base first),
// reflects there or refracts into the layer at a microfacet normal, crosses
// the medium (perhaps scattering), and meets the second interface along the
// refracted direction, which reflects it back up, out through the first
// interface, or refracts it through the stack. A sheet's refraction is the
// straight continuation, a coat's bends the path at both interfaces.
//
// The walk (once per vertex) draws the first interface's normal and choice,
// the second interface's normal and choice for the refracted direction, the
// medium's choices and one phase event. Sampling follows those decisions and
// draws only the way back up: the medium on the way up and the crossing of
// the first interface from inside. Evaluation connects: a direction wi above
// is refracted into the layer at a normal drawn for it (with the same pairs
// the sampled crossing uses), and the walk's refracted path is joined to it
// at the second interface (or through the medium's scattering); a
// direction below crosses the second interface (or, when that one is the
// smoother, the first) the same way. Each entry's f |cos| is an unbiased
// estimate of what sampling gives, its densities those the sampled branch
// reports; for a sheet both meet in every sampled direction.
//
// The medium's odds (unscattered, scattered back up at once, scattered on,
// scattered on the way up) and the interfaces' choices stay in the
// densities; only the interfaces' choices are divided out of the weights.
// Interface terms are single scattering (no energy compensation), so the
// same numbers price sampling and evaluation.
//
// A path that an interface turns back into the layer is not followed
// bounce by bounce. On a sheet it ends. Over a dielectric with a depth,
// whose denser layer traps much of the light beyond the escape cones, it
// leaves diffusely with the share the first interface lets out seen from
// wo: around wo when the first interface turned it back on its way out
// after the medium scattered it straight up, or after the medium turned it
// back down to the second interface on the way up; through the surface when
// the first interface turned it back down after the second one reflected
// it. The way up over a depth takes either side of the phase function.
// Evaluation gives each of these its diffuse entry, priced with the walk's
// own normals and, where sampling draws afresh, with walk numbers that no
// other factor of the entry depends on.

#include <algorithm>
#include <cmath>

#include "engine/bsdf/microfacet_ggx.h"
#include "engine/bsdf/phase.h"
#include "engine/bsdf/roughness.h"
#include "engine/bsdf/shading_terms.h"
#include "engine/materials/lambert.h"
#include "engine/materials/lobe_frame.h"
#include "engine/materials/material_layer.h"
#include "engine/sampling/random_manager.h"

namespace ox::tovra {

namespace {

constexpr double kTiny = 9.9999999747524271e-7; // 1e-6 as f32, compared in double
constexpr double kPi = 3.141592653589793;

// The two interfaces in the order the path meets them.
struct Interfaces {
    const BsdfMSA* first;
    const MsaLobeContext* firstLobe;
    const BsdfMSA* second;
    const MsaLobeContext* secondLobe;
};

bool frontEntry(const ShadingRecord& record) { return (record.recordFlags & kRecordNoFarSideIndex) != 0; }

Interfaces interfacesOf(const MaterialLayer& m, const LayerShadingState& s, const ShadingRecord& record)
{
    const auto* baseLobe = reinterpret_cast<const MsaLobeContext*>(s.baseLobe);
    if (frontEntry(record))
        return {&m.coat, &s.coatLobe, &m.base, baseLobe};
    return {&m.base, baseLobe, &m.coat, &s.coatLobe};
}

void pairsD(math::Vec2d out[8], const math::Vec2f in[8])
{
    for (int i = 0; i < 8; ++i)
        out[i] = math::Vec2d(in[i].x, in[i].y);
}

math::Vec3f toF(const math::Vec3d& v)
{
    return math::Vec3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

math::Vec3d toD(const math::Vec3f& v) { return math::Vec3d(v.x, v.y, v.z); }

// A visible normal of the interface for w (lobe frame, z > 0) from the
// first of the eight pairs that gives one facing both the surface and w.
// Unlike the shared sampler, a normal is not drawn again when its mirror of
// w falls below the surface: these interfaces refract as well as reflect,
// and a retry would make the accepted normals denser than the visible-normal
// density that prices both records and every evaluated crossing (a bias of a
// few percent between sampling and evaluation at 30-50 % roughness). A
// reflection below the surface is simply not recorded. 0 when no pair gives
// a normal.
double normalFor(const BsdfMSA& bsdf, math::Vec3d& h, const math::Vec3d& w, const MsaLobeContext& lobe,
                 const math::Vec2d pairs[], int count = 8)
{
    for (int i = 0; i < count; ++i) {
        const double u[2] = {pairs[i].x, pairs[i].y};
        math::Vec3d m;
        bsdf.ggx.sampleVisibleNormal(m.data(), w.data(), lobe.roughness, u);
        const double c = dotD(m, w);
        if (m.z >= kTiny && c >= kTiny) {
            h = m;
            return c;
        }
    }
    return 0.0;
}

bool rough(const MsaLobeContext& lobe) { return maxRoughness(lobe) > 0.005f; }

Lanes8 atMostOne(const Lanes8& v)
{
    Lanes8 out = v;
    for (int k = 0; k < kLaneCount; ++k)
        out[k] = out[k] < 1.0f ? out[k] : 1.0f;
    return out;
}

bool indexMatched(const MsaLobeContext& lobe)
{
    if (lobe.outerEta == nullptr || lobe.innerEta == nullptr)
        return true;
    const int lane = lobe.lane & 7;
    return std::fabs((*lobe.outerEta)[lane] - (*lobe.innerEta)[lane]) <= 1e-6f;
}

// The lobe seen from its inner side.
MsaLobeContext swapped(const MsaLobeContext& lobe)
{
    MsaLobeContext out = lobe;
    std::swap(out.outerEta, out.innerEta);
    return out;
}

// An interface's reflectance at a microfacet cosine, from the lobe's outer
// side (the sheet's scalar index, or the lobe's two indices), each lane in
// [0, 1]; none when `none`.
Lanes8 reflectance(const BsdfMSA& bsdf, const MsaLobeContext& lobe, double cosine, bool none)
{
    if (none)
        return Lanes8{};
    Lanes8 F;
    bsdf.lobeFresnel(F, static_cast<float>(cosine < 1.0 ? cosine : 1.0), lobe, true);
    for (int k = 0; k < kLaneCount; ++k)
        F[k] = F[k] > 0.0f ? (F[k] < 1.0f ? F[k] : 1.0f) : 0.0f;
    return F;
}

// The glossy reflection of a rough interface through h (lobe frame): X the
// direction priced, Y the given one; chosen with probability P, which the
// densities take and the weights give back. False when the density
// vanishes.
bool glossyReflection(double pdf[2], Lanes8& fwd, Lanes8& rev, const Lanes8& F, const math::Vec3d& X,
                      const math::Vec3d& Y, const math::Vec3d& h, const MsaLobeContext& lobe, double P)
{
    float f[8] = {}, r[8] = {};
    MicrofacetGGX::evalReflection(pdf, f, r, F.data(), X.data(), Y.data(), h.data(), lobe.roughness);
    if (!(pdf[0] >= 1e-6) || !(pdf[1] >= 0.0))
        return false;
    const float inv = static_cast<float>(1.0 / P);
    for (int k = 0; k < kLaneCount; ++k) {
        fwd[k] = f[k] * inv;
        rev[k] = r[k] * inv;
    }
    pdf[0] *= P;
    pdf[1] *= P;
    return pdf[0] >= 1e-6;
}

// The refraction of g (lobe frame, on the lobe's outer side, z > 0) at h,
// without the choice: the refracted direction t (z < 0), the density of t
// given g and of g given t, and the two weights. An index-matched lobe goes
// on straight (densities 1, weights 1 - F). False when the refraction does
// not exist (total internal reflection, a direction leaving upwards).
struct Refraction {
    math::Vec3d t;
    double pdf[2] = {0.0, 0.0};
    Lanes8 fwd{};
    Lanes8 rev{};
    bool straight = false;
};

bool refractAt(Refraction& out, const MsaLobeContext& lobe, const Lanes8& F, const math::Vec3d& g,
               const math::Vec3d& h)
{
    if (indexMatched(lobe)) {
        out.t = g * -1.0;
        out.pdf[0] = out.pdf[1] = 1.0;
        out.fwd = Lanes8::splat(1.0f) - F;
        out.rev = out.fwd;
        return true;
    }
    const int lane = lobe.lane & 7;
    const double etaI = (*lobe.outerEta)[lane], etaT = (*lobe.innerEta)[lane];
    const double c = dotD(g, h);
    if (!(c >= kTiny))
        return false;
    const double eta = etaI / etaT;
    const double k = 1.0 - (1.0 - c * c) * eta * eta;
    if (!(k >= 0.0))
        return false;
    out.t = h * (c * eta - std::sqrt(k)) - g * eta;
    if (!(out.t.z <= -kTiny))
        return false;
    float fwd[8], rev[8];
    MicrofacetGGX::evalRefraction(out.pdf, fwd, rev, F.data(), out.t.data(), g.data(), h.data(), lobe.roughness,
                                  static_cast<float>(etaI), static_cast<float>(etaT));
    if (!(out.pdf[0] >= kTiny) || !(out.pdf[1] >= kTiny))
        return false;
    for (int l = 0; l < kLaneCount; ++l) {
        out.fwd[l] = fwd[l];
        out.rev[l] = rev[l];
    }
    out.straight = false;
    return true;
}

// The half vector of a refraction between g (lobe frame, outer side, z > 0)
// and t (inner side, z < 0), facing the outer side; false when the pair
// cannot be joined by a refraction.
bool refractionHalfVector(math::Vec3d& h, const MsaLobeContext& lobe, const math::Vec3d& g, const math::Vec3d& t)
{
    const int lane = lobe.lane & 7;
    const double etaI = (*lobe.outerEta)[lane], etaT = (*lobe.innerEta)[lane];
    h = g * etaI + t * etaT;
    const double len = std::sqrt(dotD(h, h));
    if (!(len > 0.0))
        return false;
    h = h / len;
    if (h.z < 0.0)
        h = h * -1.0;
    return h.z >= kTiny && dotD(g, h) >= kTiny && dotD(t, h) <= -kTiny;
}

// The reflection and refraction records of an interface met along g (lobe
// frame) at its normal h with reflectance F and reflection probability P.
// Densities take the choice, weights give it back; directions are turned
// back into the shading frame. A record that cannot be made keeps pdf 0.
void interfaceRecords(BsdfSampleEntryD& reflection, BsdfSampleEntryD& refraction, const BsdfMSA& bsdf,
                      const MsaLobeContext& lobe, const Lanes8& F, const math::Vec3d& g, const math::Vec3d& h, double P)
{
    reflection = BsdfSampleEntryD{};
    refraction = BsdfSampleEntryD{};
    if (!(dotD(g, h) >= kTiny))
        return;
    const math::Vec3d r = mirrorD(g, h);
    if (P >= kTiny && r.z >= kTiny) {
        BsdfSampleEntryD& e = reflection;
        if (rough(lobe)) {
            double pdf[2];
            if (glossyReflection(pdf, e.weight, e.reverseWeight, F, r, g, h, lobe, P)) {
                e.pdf = pdf[0];
                e.reversePdf = pdf[1];
            }
        } else {
            // A mirror: a discrete direction that evaluation never meets.
            e.pdf = P;
            e.reversePdf = P;
            e.weight = F * static_cast<float>(1.0 / P);
            e.reverseWeight = e.weight;
        }
        e.direction = turnFromLobeD(r, lobe.rotation);
        e.enteredSide = nullptr;
        e.lobe = kAllLanes;
        e.specularity = 1.0f - maxRoughness(lobe);
    }
    const double q = 1.0 - P;
    Refraction t;
    if (q >= kTiny && refractAt(t, lobe, F, g, h)) {
        BsdfSampleEntryD& e = refraction;
        const float inv = static_cast<float>(1.0 / q);
        e.pdf = t.pdf[0] * q;
        e.reversePdf = t.pdf[1] * q;
        e.weight = t.fwd * inv;
        e.reverseWeight = t.rev * inv;
        e.direction = turnFromLobeD(t.t, lobe.rotation);
        e.enteredSide = lobe.innerEta;
        e.specularity = t.straight ? -1.0f : 1.0f - maxRoughness(lobe);
        e.lobe = !t.straight && bsdf.ggx.dispersion != 0 ? static_cast<u16>(lobe.lane) : kAllLanes;
    }
}

// A passage through an interface between the layer and the outside: the
// direction the path leaves in (shading frame, pointing away from the
// layer), its weight (the passage's choice given back) and the choice
// probability of the passage.
struct Crossing {
    math::Vec3d direction;
    Lanes8 weight;
    double choice = 1.0;
    u16 lane = kAllLanes;
};

// What an interface does to a path that meets it along g (shading frame,
// z > 0, on the lobe's outer side, pointing back along the path): the normal
// drawn for g with the given pairs, the reflectance there, the choice
// probability of a reflection, and the refraction when there is one.
struct InterfaceOdds {
    bool normal = false;
    Lanes8 F{};
    double P = 0.0;
    bool refracts = false;
    Refraction t;
};

InterfaceOdds interfaceOdds(const BsdfMSA& bsdf, const MsaLobeContext& lobe, bool noReflectance, const math::Vec3d& g,
                            const math::Vec2d pairs[], int count)
{
    InterfaceOdds o;
    const math::Vec3d gL = turnToLobeD(g, lobe.rotation);
    math::Vec3d h;
    const double c = normalFor(bsdf, h, gL, lobe, pairs, count);
    if (!(c >= kTiny))
        return o;
    o.normal = true;
    o.F = reflectance(bsdf, lobe, c, noReflectance);
    o.P = clampChoiceProbability(o.F.mean());
    o.refracts = 1.0 - o.P >= kTiny && refractAt(o.t, lobe, o.F, gL, h);
    return o;
}

// How a path's attempt to leave the layer through an interface ends: it
// crosses; the interface reflects it back in (its reflectance known); it
// chose the refraction, which does not exist there; no normal was found.
enum class Exit { Crossed, Reflected, NoRefraction, NoNormal };

// The passage of the path out of the layer along x (shading frame, z > 0,
// travelling towards the interface) through an interface, whose inner side
// it meets: the lobe is taken from that side, x and the result mirrored
// through the origin (the lobe is symmetric under it), at a normal drawn
// for x with the given pairs; the reflection is chosen with u. F receives
// the reflectance at the normal. A sample that passes the layer by goes on
// straight with all of its weight.
Exit crossFromInside(Crossing& out, Lanes8& F, const BsdfMSA& bsdf, const MsaLobeContext& lobe,
                     const LayerShadingState& s, bool noReflectance, const math::Vec3d& x, const math::Vec2f pairs[8],
                     double u)
{
    if (s.skipLayer) {
        out.direction = x;
        out.weight = Lanes8::splat(1.0f);
        out.choice = 1.0;
        return Exit::Crossed;
    }
    const MsaLobeContext inner = swapped(lobe);
    math::Vec2d p[8];
    pairsD(p, pairs);
    const InterfaceOdds o = interfaceOdds(bsdf, inner, noReflectance, x, p, 8);
    if (!o.normal)
        return Exit::NoNormal;
    F = o.F;
    if (u < o.P)
        return Exit::Reflected;
    if (!o.refracts)
        return Exit::NoRefraction;
    // The refraction through the inner side leaves below the turned frame:
    // the path's direction is its opposite.
    out.direction = turnFromLobeD(o.t.t, inner.rotation) * -1.0;
    const double q = 1.0 - o.P;
    out.weight = o.t.fwd * static_cast<float>(1.0 / q);
    out.choice = q;
    return Exit::Crossed;
}

// The passage of a path travelling down along -g (g in the shading frame,
// z > 0) through the second interface, whose outer side faces the layer: a
// normal from the one pair, then the choice drawn from `random`. F receives
// the reflectance at the normal. A sample that passes the layer by goes on
// along -g with all of its weight.
Exit crossSecondDown(Crossing& out, Lanes8& F, const BsdfMSA& bsdf, const MsaLobeContext& lobe,
                     const LayerShadingState& s, bool noReflectance, const math::Vec3d& g, RandomManager& random)
{
    if (s.skipLayer) {
        out.direction = g * -1.0;
        out.weight = Lanes8::splat(1.0f);
        out.choice = 1.0;
        return Exit::Crossed;
    }
    const math::Vec2d pair = random.sampleDouble2();
    const InterfaceOdds o = interfaceOdds(bsdf, lobe, noReflectance, g, &pair, 1);
    if (!o.normal)
        return Exit::NoNormal;
    F = o.F;
    if (random.sampleDouble() < o.P)
        return Exit::Reflected;
    if (!o.refracts)
        return Exit::NoRefraction;
    out.direction = turnFromLobeD(o.t.t, lobe.rotation);
    const double q = 1.0 - o.P;
    out.weight = o.t.fwd * static_cast<float>(1.0 / q);
    out.choice = q;
    out.lane = bsdf.ggx.dispersion != 0 && !o.t.straight ? static_cast<u16>(lobe.lane) : kAllLanes;
    return Exit::Crossed;
}

// The reverse of a crossing for a given outside direction w (shading frame,
// pointing away from the layer, on the interface's outer side when `outer`):
// w refracted into the layer at a normal drawn for it with the given pairs;
// `inside` is the path's direction in the layer expressed pointing at the
// interface. `factor` is f |cos w| of the crossing from `inside` out to w
// over the density of drawing `inside` from w, divided by the passage's
// choice probability (which `choice` holds). False when nothing crosses.
bool crossInto(Crossing& out, math::Vec3d& inside, const BsdfMSA& bsdf, const MsaLobeContext& lobe,
               const LayerShadingState& s, bool noReflectance, const math::Vec3d& w, const math::Vec2f pairs[8])
{
    if (s.skipLayer) {
        inside = w;
        out.weight = Lanes8::splat(1.0f);
        out.choice = 1.0;
        return true;
    }
    const math::Vec3d wL = turnToLobeD(w, lobe.rotation);
    math::Vec2d p[8];
    pairsD(p, pairs);
    math::Vec3d h;
    const double c = normalFor(bsdf, h, wL, lobe, p);
    if (!(c >= kTiny))
        return false;
    const Lanes8 F = reflectance(bsdf, lobe, c, noReflectance);
    const double q = 1.0 - clampChoiceProbability(F.mean());
    if (!(q >= kTiny))
        return false;
    Refraction t;
    if (!refractAt(t, lobe, F, wL, h))
        return false;
    inside = turnFromLobeD(t.t, lobe.rotation) * -1.0;
    const float inv = static_cast<float>(1.0 / q);
    // f |cos w| of the crossing from inside out to w, over the density of
    // `inside` given w: the reverse record's value over the forward density.
    out.weight = t.rev * static_cast<float>(t.pdf[1] / t.pdf[0]) * inv;
    out.choice = q;
    return true;
}

// A transmission of an interface between g (shading frame, outer side,
// z > 0, the given direction) and t (inner side, z < 0), chosen with the
// interface's reflectance at their half vector: densities (with the choice)
// and weights (without it). False when the pair is not a refraction.
bool evaluateRefraction(EvaluationEntryD& e, const BsdfMSA& bsdf, const MsaLobeContext& lobe, bool noReflectance,
                        const math::Vec3d& g, const math::Vec3d& t)
{
    if (!rough(lobe) || indexMatched(lobe))
        return false;
    const math::Vec3d gL = turnToLobeD(g, lobe.rotation), tL = turnToLobeD(t, lobe.rotation);
    math::Vec3d h;
    if (!refractionHalfVector(h, lobe, gL, tL))
        return false;
    const Lanes8 F = reflectance(bsdf, lobe, dotD(gL, h), noReflectance);
    const double q = 1.0 - clampChoiceProbability(F.mean());
    if (!(q >= kTiny))
        return false;
    const int lane = lobe.lane & 7;
    double pdf[2];
    float fwd[8], rev[8];
    MicrofacetGGX::evalRefraction(pdf, fwd, rev, F.data(), tL.data(), gL.data(), h.data(), lobe.roughness,
                                  (*lobe.outerEta)[lane], (*lobe.innerEta)[lane]);
    if (!(pdf[0] >= kTiny) || !(pdf[1] >= kTiny))
        return false;
    const float inv = static_cast<float>(1.0 / q);
    for (int l = 0; l < kLaneCount; ++l) {
        e.weight[l] = fwd[l] * inv;
        e.reverseWeight[l] = rev[l] * inv;
    }
    e.pdf = pdf[0] * q;
    e.reversePdf = pdf[1] * q;
    return true;
}

// The glossy reflection of an interface from `arriving` to w (shading
// frame, both on its outer side) at their half vector, chosen with P.
bool evaluateGlossy(EvaluationEntryD& e, const BsdfMSA& bsdf, const MsaLobeContext& lobe, bool noReflectance,
                    const math::Vec3d& w, const math::Vec3d& arriving, double P)
{
    if (!rough(lobe) || !(P >= kTiny) || !(w.z >= kTiny) || !(arriving.z >= kTiny))
        return false;
    const math::Vec3d wL = turnToLobeD(w, lobe.rotation);
    const math::Vec3d y = turnToLobeD(arriving, lobe.rotation);
    math::Vec3d h = wL + y;
    const double len = std::sqrt(dotD(h, h));
    if (!(len > 0.0))
        return false;
    h = h / len;
    const double c = dotD(y, h);
    if (!(c >= kTiny))
        return false;
    const Lanes8 F = reflectance(bsdf, lobe, c, noReflectance);
    double pdf[2];
    if (!glossyReflection(pdf, e.weight, e.reverseWeight, F, wL, y, h, lobe, P))
        return false;
    e.pdf = pdf[0];
    e.reversePdf = pdf[1];
    return true;
}

// The reverse values of a composite entry: its reverse density (the forward
// one when none is known) and the reverse weight that keeps f(wi, wo)
// |cos wo| = f(wo, wi) |cos wi| |cos wo| / |cos wi| for the pair.
template <class Entry>
void reverseFromForward(Entry& e, double reversePdf, double woZ, double wiZ)
{
    e.reversePdf = reversePdf >= kTiny ? reversePdf : e.pdf;
    e.reverseWeight = e.weight * static_cast<float>(e.pdf / e.reversePdf * std::fabs(woZ / wiZ));
}

// What a walk of either kind records; `depth` selects the coat over a
// dielectric.
struct WalkKind {
    bool depth;
    // The first interface's reflectance is left out for a sample that
    // passes the layer by (for the coat over a dielectric, only from the
    // front, where the skipped coat is the first interface).
    bool zeroFirst(const LayerShadingState& s, const ShadingRecord& r) const
    {
        return s.skipLayer && (!depth || frontEntry(r));
    }
    bool zeroSecond(const LayerShadingState& s) const { return s.skipLayer && !depth; }
};

} // namespace

// ---- the walk ----------------------------------------------------------------------------

namespace {

void walkTwoInterfaces(const MaterialLayer& m, BsdfSampleD& sample, LayerShadingState& s, ShadingRecord& record,
                       WalkKind kind)
{
    if (record.wavelengths == nullptr)
        return;
    RandomManager& random = *sample.randomManager;
    const auto invalid = [&] { record.wavelengths = nullptr; };
    const Interfaces I = interfacesOf(m, s, record);

    const float s1 = interfaceSmoothness(*I.firstLobe), s2 = interfaceSmoothness(*I.secondLobe);
    s.firstSmoothness = s1 == -1.0f ? 1.0f : s1;
    s.secondSmoothness = s2 == -1.0f ? 1.0f : s2;
    s.secondSmoother = s.secondSmoothness > s.firstSmoothness;
    s.mediumOn = m.hasMedium != 0 && !(s.skipLayer && m.mediumOpacityMode == kMediumOpacityInherit);
    s.scatteringOn = s.mediumOn && m.hasScattering != 0;
    s.secondEvent = LayerInterfaceEvent{};
    s.scatteredEvent = LayerInterfaceEvent{};
    s.scatteredMade = false;
    s.noScatterProbability = 1.0f;
    s.scatterChoice = 0.0f;
    s.scatterChoice2 = 0.0;
    s.mediumTransmittance = Lanes8::splat(1.0f);
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);
    if (!(wo.z >= kTiny))
        return invalid();

    // The first interface: a visible normal, its reflectance, both records
    // and the choice.
    LayerInterfaceEvent& first = s.firstEvent;
    first.direction = turnToLobeD(wo, I.firstLobe->rotation);
    drawInterfacePairs(s.firstPairs, random);
    math::Vec2d pairs[8];
    pairsD(pairs, s.firstPairs);
    first.cosine = normalFor(*I.first, first.normal, first.direction, *I.firstLobe, pairs);
    if (!(first.cosine >= kTiny))
        return invalid();
    first.fresnel = reflectance(*I.first, *I.firstLobe, first.cosine, kind.zeroFirst(s, record));
    first.reflectProbability = clampChoiceProbability(first.fresnel.mean());
    interfaceRecords(first.reflection, first.refraction, *I.first, *I.firstLobe, first.fresnel, first.direction,
                     first.normal, first.reflectProbability);
    first.reflects = random.sampleDouble() < first.reflectProbability;
    if (!(first.refraction.pdf >= kTiny))
        return; // only the reflection exists

    // The second interface, met along the refracted direction.
    const math::Vec3d d = first.refraction.direction * -1.0;
    LayerInterfaceEvent& second = s.secondEvent;
    second.direction = turnToLobeD(d, I.secondLobe->rotation);
    if (!(second.direction.z >= kTiny))
        return invalid();
    if (kind.depth) {
        const math::Vec2f caller(static_cast<float>(sample.random[0]), static_cast<float>(sample.random[1]));
        fillInterfacePairs(s.secondPairs, caller, random);
    } else {
        drawInterfacePairs(s.secondPairs, random);
    }
    drawInterfacePairs(s.scatterPairs, random);
    pairsD(pairs, s.secondPairs);
    second.cosine = normalFor(*I.second, second.normal, second.direction, *I.secondLobe, pairs);
    if (!(second.cosine >= kTiny))
        return invalid();
    second.fresnel = reflectance(*I.second, *I.secondLobe, second.cosine, kind.zeroSecond(s));
    second.reflectProbability = clampChoiceProbability(second.fresnel.mean());
    interfaceRecords(second.reflection, second.refraction, *I.second, *I.secondLobe, second.fresnel,
                     second.direction, second.normal, second.reflectProbability);
    second.reflects = random.sampleDouble() < second.reflectProbability;

    if (!s.mediumOn)
        return;
    s.scatterChoice = static_cast<float>(random.sampleDouble());
    s.scatterChoice2 = random.sampleDouble();
    float L = 0.0f;
    s.noScatterProbability = m.noScatterProbability(L, s, toF(d));
    if (s.noScatterProbability > 0.0f)
        s.mediumTransmittance = layerMediumAlong(s, d.z);
    if (!s.scatteringOn)
        return;
    // A phase event with no direction towards the second interface only
    // closes the branch that scatters on; the others stay.
    const math::Vec2d pair = random.sampleDouble2();
    const double u = random.sampleDouble();
    if (kind.depth)
        m.scatterDepth(s, record, d, u, pair);
    else
        m.scatterPlain(s, record, d, u, pair);
}

bool scatterTwoInterfaces(const MaterialLayer& m, LayerShadingState& s, ShadingRecord& record, const math::Vec3d& d,
                          double u, const math::Vec2d& pair, WalkKind kind)
{
    s.scatteredMade = false;
    s.scatteredEvent = LayerInterfaceEvent{};
    sampleSchlickPhaseSplit(s.phase, d, s.scatteringAnisotropy, pair);
    if (!(s.phase.phaseUpperDensity >= 1e-6f))
        return false;
    const math::Vec3d upper = toD(s.phase.phaseUpper);
    layerPathTransmittanceCos(s.scatterTransmittance, s.mediumAbsorption, s.scatteringColor, d.z, upper.z);
    if (!(upper.z >= kTiny))
        return false;
    const Interfaces I = interfacesOf(m, s, record);
    LayerInterfaceEvent& e = s.scatteredEvent;
    e.direction = turnToLobeD(upper, I.secondLobe->rotation);
    math::Vec2d pairs[8];
    pairsD(pairs, s.secondPairs);
    e.cosine = normalFor(*I.second, e.normal, e.direction, *I.secondLobe, pairs);
    if (e.cosine >= kTiny) {
        e.fresnel = reflectance(*I.second, *I.secondLobe, e.cosine, kind.zeroSecond(s));
        e.reflectProbability = clampChoiceProbability(e.fresnel.mean());
        interfaceRecords(e.reflection, e.refraction, *I.second, *I.secondLobe, e.fresnel, e.direction, e.normal,
                         e.reflectProbability);
        e.reflects = u < e.reflectProbability;
    } else {
        e.reflection = BsdfSampleEntryD{};
        e.refraction = BsdfSampleEntryD{};
        e.reflectProbability = 1.0;
        e.reflects = true;
    }
    s.scatteredMade = true;
    return true;
}

} // namespace

void MaterialLayer::walkPlain(BsdfSampleD& sample, LayerShadingState& s, ShadingRecord& record) const
{
    walkTwoInterfaces(*this, sample, s, record, WalkKind{false});
}

void MaterialLayer::walkDepth(BsdfSampleD& sample, LayerShadingState& s, ShadingRecord& record) const
{
    walkTwoInterfaces(*this, sample, s, record, WalkKind{true});
}

bool MaterialLayer::scatterPlain(LayerShadingState& s, ShadingRecord& record, const math::Vec3d& d, double u,
                                 const math::Vec2d& pair) const
{
    return scatterTwoInterfaces(*this, s, record, d, u, pair, WalkKind{false});
}

bool MaterialLayer::scatterDepth(LayerShadingState& s, ShadingRecord& record, const math::Vec3d& d, double u,
                                 const math::Vec2d& pair) const
{
    return scatterTwoInterfaces(*this, s, record, d, u, pair, WalkKind{true});
}

// ---- sampling ------------------------------------------------------------------------

namespace {

// Whether a passage straight through the stack is priced at the first
// interface (the second one is smooth, or smoother) rather than at the
// second.
bool passageAtFirst(const LayerShadingState& s, const Interfaces& I)
{
    return rough(*I.firstLobe) && !indexMatched(*I.firstLobe) &&
           (!rough(*I.secondLobe) || indexMatched(*I.secondLobe) || s.secondSmoother);
}

void sampleTwoInterfaces(const MaterialLayer& m, BsdfSampleD& out, LayerShadingState& s, ShadingRecord& record,
                         WalkKind kind)
{
    if (record.wavelengths == nullptr || out.randomManager == nullptr)
        return;
    if (out.frontOnly != 0 && !(record.woLocal.z >= 1e-6f))
        return;
    RandomManager& random = *out.randomManager;
    const Interfaces I = interfacesOf(m, s, record);
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);
    const LayerInterfaceEvent& first = s.firstEvent;
    const double P1 = first.reflectProbability;
    const BsdfSampleEntryD& R1 = first.reflects ? first.reflection : first.refraction;
    if (!(R1.pdf >= kTiny))
        return;

    BsdfSampleEntryD e{};
    const auto emit = [&] {
        e.record = &record;
        if (e.pdf >= kTiny && e.reversePdf >= kTiny)
            out.append(e);
    };
    if (R1.enteredSide == nullptr) {
        e = R1;
        return emit();
    }

    const double q1 = 1.0 - P1;
    const math::Vec3d d = R1.direction * -1.0;
    const float sS = layerScatterSmoothness(s.scatteringAnisotropy);
    const float s1 = R1.specularity;
    const bool zeroFirst = kind.zeroFirst(s, record);
    // Out through the first interface along x: Crossed, or why not (F then
    // holds the reflectance that turned the path back).
    const auto leave = [&](Crossing& X, Lanes8& F, const math::Vec3d& x) {
        double u = 0.0;
        if (!s.skipLayer)
            u = random.sampleDouble();
        if (!(x.z >= kTiny))
            return Exit::NoNormal;
        return crossFromInside(X, F, *I.first, *I.firstLobe, s, zeroFirst, x, s.scatterPairs, u);
    };
    // Over a dielectric with a depth, a path that an interface turns back
    // into the layer is not followed bounce by bounce: it leaves the layer
    // diffusely around wo (what the first interface lets out, as seen
    // from wo), or through the surface for a path the first interface
    // turned back down. `factor` is the share it carries, known only when
    // `priced`.
    const auto diffuseExit = [&](const Lanes8& factor, bool priced, bool through) {
        if (!(first.reflection.pdf >= kTiny) || !(q1 >= kTiny))
            return;
        const math::Vec2d u = random.sampleDouble2();
        BsdfSampleEntryD l{};
        if (!sampleLambertD(l, first.direction, Lanes8::splat(1.0f) - first.fresnel, u.x, u.y) || !priced)
            return;
        e = l;
        e.weight = l.weight * factor;
        if (through) {
            e.direction = l.direction * -1.0;
            e.enteredSide = m.hasSubstrate ? record.etaAfter : record.etaNear;
            e.weight = e.weight * static_cast<float>(l.direction.z * l.direction.z);
        }
        emit();
    };
    const Lanes8 one = Lanes8::splat(1.0f);

    // The way down: straight, scattered back up at once, or scattered on.
    const LayerInterfaceEvent* E = &s.secondEvent;
    double branch = 1.0;
    Lanes8 T = s.mediumOn ? s.mediumTransmittance : one;
    bool scatteredDown = false;
    const double P = s.scatteringOn ? s.noScatterProbability : 1.0;
    if (s.scatteringOn) {
        const double c = s.scatterChoice;
        if (c >= P) {
            const double f = s.phase.phaseSplit;
            const double v = (c - P) / (1.0 - P);
            if (v < f) {
                // Turned back up by the scattering, out through the first
                // interface.
                const math::Vec3d lower = toD(s.phase.phaseLower);
                const math::Vec3d x = lower * -1.0;
                if (!(s.phase.phaseLowerDensity >= 1e-6f))
                    return;
                Crossing X;
                Lanes8 F{};
                const Exit exit = leave(X, F, x);
                Lanes8 Tu;
                layerScatterTransmittanceCos(Tu, s.mediumAbsorption, s.scatteringColor, d.z, x.z);
                if (exit == Exit::Reflected && kind.depth) {
                    const double G = clampChoiceProbability(F.mean());
                    return diffuseExit(F * atMostOne(Tu) * static_cast<float>(1.0 / (G * q1)), G >= kTiny, false);
                }
                if (exit != Exit::Crossed)
                    return;
                e.pdf = q1 * (1.0 - P) * schlickPhaseDensity(d, lower, s.scatteringAnisotropy) * X.choice;
                e.weight = R1.weight * Tu * X.weight;
                e.direction = X.direction;
                e.enteredSide = nullptr;
                e.lobe = kAllLanes;
                e.specularity = sS;
                reverseFromForward(e, e.pdf, wo.z, e.direction.z);
                return emit();
            }
            if (!s.scatteredMade)
                return;
            E = &s.scatteredEvent;
            T = s.scatterTransmittance;
            branch = (1.0 - P) * (1.0 - f);
            scatteredDown = true;
        } else {
            branch = P;
        }
    }

    if (!E->reflects) {
        // Through the second interface and out of the far side.
        const BsdfSampleEntryD& Rt = E->refraction;
        if (!(Rt.pdf >= kTiny))
            return;
        const double q2 = 1.0 - E->reflectProbability;
        e.weight = R1.weight * T * Rt.weight;
        e.direction = Rt.direction;
        e.enteredSide = m.hasSubstrate ? Rt.enteredSide : record.etaNear;
        e.lobe = Rt.lobe;
        double reverse;
        if (scatteredDown) {
            const math::Vec3d upper = toD(s.phase.phaseUpper);
            e.pdf = q1 * (1.0 - P) * schlickPhaseDensity(d, upper, s.scatteringAnisotropy) * q2;
            reverse = e.pdf;
            e.specularity = combineRoughness(s1, sS);
        } else if (passageAtFirst(s, I)) {
            // Priced at the first interface: its densities both ways.
            e.pdf = branch * R1.pdf * q2;
            reverse = branch * R1.reversePdf * q2;
            e.specularity = combineRoughness(s1, Rt.specularity);
        } else {
            e.pdf = branch * q1 * Rt.pdf;
            reverse = branch * q1 * Rt.reversePdf;
            e.specularity = combineRoughness(s1, Rt.specularity);
        }
        reverseFromForward(e, reverse, wo.z, e.direction.z);
        return emit();
    }

    // Reflected by the second interface, back up through the medium and out
    // through the first interface.
    const BsdfSampleEntryD& A = E->reflection;
    const math::Vec3d y = A.direction;
    if (!(A.pdf >= kTiny) || !(y.z >= kTiny))
        return;
    const double PE = E->reflectProbability;
    float smoothness = combineRoughness(s1, A.specularity);
    if (scatteredDown)
        smoothness = combineRoughness(smoothness, sS);
    math::Vec3d x = y;
    double up = A.pdf, upReverse = A.reversePdf;
    Lanes8 Tup = one;
    bool scatteredUp = false;
    if (kind.depth) {
        // The medium on the way up: unscattered, scattered on up, or turned
        // back down to the second interface (one phase sample for both
        // sides, the side chosen with the walk's second medium number).
        if (s.mediumOn) {
            const math::Vec2d pair = random.sampleDouble2();
            float L = 0.0f;
            const double N = s.scatteringOn ? m.noScatterProbability(L, s, toF(y)) : 1.0;
            const double u = s.scatterChoice2;
            if (u < N) {
                up *= N;
                upReverse *= N;
                Tup = layerMediumAlong(s, y.z);
            } else {
                PhaseSplitSample split;
                sampleSchlickPhaseSplit(split, y, s.scatteringAnisotropy, pair);
                const double v = (u - N) / (1.0 - N);
                if (v < split.phaseSplit) {
                    if (!(split.phaseLowerDensity >= 1e-6f))
                        return;
                    const math::Vec3d down = toD(split.phaseLower);
                    Lanes8 Tm;
                    layerScatterTransmittanceCos(Tm, s.mediumAbsorption, s.scatteringColor, y.z, -down.z);
                    Crossing X;
                    Lanes8 F{};
                    const Exit through =
                        crossSecondDown(X, F, *I.second, *I.secondLobe, s, kind.zeroSecond(s), down * -1.0, random);
                    if (through == Exit::Crossed) {
                        e.pdf = q1 * branch * PE * (1.0 - N) * split.phaseLowerDensity * X.choice;
                        e.weight = R1.weight * T * A.weight * Tm * X.weight;
                        e.direction = X.direction;
                        // Out into the near medium, also for a layer passed
                        // by: a dielectric with a depth has the near index on
                        // its inner side (a slab, left into the medium it was
                        // entered from).
                        e.enteredSide = record.etaNear;
                        e.lobe = X.lane;
                        e.specularity = combineRoughness(smoothness, sS);
                        reverseFromForward(e, e.pdf, wo.z, e.direction.z);
                        return emit();
                    }
                    const float k = static_cast<float>(1.0 / (PE * q1));
                    if (through == Exit::NoRefraction)
                        return diffuseExit(E->fresnel * atMostOne(T) * k, PE >= kTiny, false);
                    const double G = clampChoiceProbability(F.mean());
                    return diffuseExit(F * E->fresnel * atMostOne(T) * static_cast<float>(k / G),
                                       PE >= kTiny && G >= kTiny, false);
                }
                if (!(split.phaseUpperDensity >= 1e-6f))
                    return;
                const math::Vec3d z = toD(split.phaseUpper);
                if (!(z.z >= kTiny))
                    return;
                layerPathTransmittanceCos(Tup, s.mediumAbsorption, s.scatteringColor, y.z, z.z);
                x = z;
                up = PE * (1.0 - N) * split.phaseUpperDensity;
                upReverse = 0.0;
                smoothness = sS;
                scatteredUp = true;
            }
        }
    } else if (s.scatteringOn) {
        float L = 0.0f;
        const double N = m.noScatterProbability(L, s, toF(y));
        if (random.sampleDouble() >= N) {
            // Scattered on the way up: the phase function's upper half about
            // the reflected direction.
            double full = 0.0;
            math::Vec3d z;
            if (!(sampleSchlickPhaseUpper(full, z, y, s.scatteringAnisotropy, random.sampleDouble2()) > 0.0) ||
                !(z.z >= kTiny))
                return;
            // The density as evaluation computes it.
            const double V = schlickPhaseUpperDensity(y, z, s.scatteringAnisotropy);
            if (!(V > 0.0))
                return;
            layerPathTransmittanceCos(Tup, s.mediumAbsorption, s.scatteringColor, y.z, z.z);
            x = z;
            up = PE * (1.0 - N) * V;
            upReverse = 0.0;
            smoothness = sS;
        } else {
            up *= N;
            upReverse *= N;
            Tup = layerMediumAlong(s, y.z);
        }
    } else if (s.mediumOn) {
        Tup = layerMediumAlong(s, y.z);
    }
    Crossing X;
    Lanes8 F{};
    const Exit exit = leave(X, F, x);
    if (exit == Exit::Reflected && kind.depth) {
        // Turned back down by the first interface: out through the surface.
        const Lanes8 Tt = scatteredUp ? T * Tup : T;
        const double G = clampChoiceProbability(F.mean());
        return diffuseExit(F * E->fresnel * atMostOne(Tt) * static_cast<float>(1.0 / (PE * q1 * G)),
                           PE >= kTiny && G >= kTiny, true);
    }
    if (exit != Exit::Crossed)
        return;
    e.pdf = q1 * branch * up * X.choice;
    e.weight = R1.weight * T * A.weight * Tup * X.weight;
    e.direction = X.direction;
    e.enteredSide = nullptr;
    e.lobe = kAllLanes;
    e.specularity = smoothness;
    reverseFromForward(e, q1 * branch * upReverse * X.choice, wo.z, e.direction.z);
    emit();
}

} // namespace

void MaterialLayer::samplePlain(BsdfSampleD& out, LayerShadingState& s, ShadingRecord& record) const
{
    sampleTwoInterfaces(*this, out, s, record, WalkKind{false});
}

void MaterialLayer::sampleDepth(BsdfSampleD& out, LayerShadingState& s, ShadingRecord& record) const
{
    sampleTwoInterfaces(*this, out, s, record, WalkKind{true});
}

// ---- evaluation ----------------------------------------------------------------------

namespace {

struct Evaluation {
    const MaterialLayer& m;
    EvaluationListD& list;
    LayerShadingState& s;
    ShadingRecord& record;
    WalkKind kind;
    Interfaces I;
    math::Vec3d wo;

    void add(EvaluationEntryD& e, float smoothness) const
    {
        e.record = &record;
        e.specularity = smoothness;
        if (e.pdf >= kTiny && e.reversePdf >= kTiny)
            list.append(e);
    }

    bool ready() const
    {
        return record.wavelengths != nullptr && wo.z >= kTiny && s.firstEvent.refraction.pdf >= kTiny;
    }

    void reflection(const math::Vec3d& wi) const;
    void transmission(const math::Vec3d& wi) const;
    // Over a dielectric with a depth: the paths an interface turns back
    // into the layer, which sampling lets out diffusely, around wo above
    // the surface or through it below; and the path that the medium turns
    // back down on its way up, through the second interface.
    void diffuseExitsAbove(const math::Vec3d& wi) const;
    void diffuseExitBelow(const math::Vec3d& wi) const;
    void turnedDownOnTheWayUp(const math::Vec3d& wi) const;
    // The diffuse entry for wi (either side) carrying `share` of the
    // first interface's transmission.
    void addDiffuse(const math::Vec3d& wi, const Lanes8& share, bool through) const;
    // The walk's second medium numbers as the pair of a phase sample about
    // y: sampling draws that sample afresh, evaluation prices its mean with
    // numbers no other factor of the path depends on.
    PhaseSplitSample wayUpSplit(const math::Vec3d& y) const
    {
        PhaseSplitSample split;
        sampleSchlickPhaseSplit(split, y, s.scatteringAnisotropy, math::Vec2d(s.scatterChoice, s.scatterChoice2));
        return split;
    }
};

Evaluation evaluationOf(const MaterialLayer& m, EvaluationListD& list, LayerShadingState& s, ShadingRecord& record,
                        WalkKind kind)
{
    return Evaluation{m, list, s, record, kind, interfacesOf(m, s, record),
                      math::Vec3d(record.woLocal.x, record.woLocal.y, record.woLocal.z)};
}

void Evaluation::reflection(const math::Vec3d& wi) const
{
    if (record.wavelengths == nullptr || !(wo.z >= kTiny) || !(wi.z >= kTiny))
        return;
    const LayerInterfaceEvent& first = s.firstEvent;
    const double P1 = first.reflectProbability;
    const bool zeroFirst = kind.zeroFirst(s, record);

    // The first interface's glossy reflection (a mirror is left to sampling).
    if (!zeroFirst) {
        EvaluationEntryD c{};
        if (evaluateGlossy(c, *I.first, *I.firstLobe, false, wi, wo, P1))
            add(c, 1.0f - maxRoughness(*I.firstLobe));
    }
    if (!ready())
        return;
    const BsdfSampleEntryD& R1 = first.refraction;
    const double q1 = 1.0 - P1;
    const math::Vec3d d = R1.direction * -1.0;
    const float sS = layerScatterSmoothness(s.scatteringAnisotropy);
    const float s1 = R1.specularity;

    if (kind.depth)
        diffuseExitsAbove(wi);

    // wi refracted into the layer, with the pairs the sampled crossing uses.
    Crossing In;
    math::Vec3d w;
    if (!crossInto(In, w, *I.first, *I.firstLobe, s, zeroFirst, wi, s.scatterPairs) || !(w.z >= kTiny))
        return;
    const double P = s.scatteringOn ? s.noScatterProbability : 1.0;
    float Lw = 0.0f;
    const double Nw = s.scatteringOn ? m.noScatterProbability(Lw, s, toF(w)) : 1.0;
    const Lanes8 upStraight = s.mediumOn ? layerMediumAlong(s, w.z) : Lanes8::splat(1.0f);
    const Lanes8 head = R1.weight * In.weight;

    // Off the second interface from `arriving` to w, straight on the way up.
    const auto secondEntry = [&](const LayerInterfaceEvent& E, const math::Vec3d& arriving, double branch,
                                 const Lanes8& down, bool scattered) {
        EvaluationEntryD b{};
        if (!evaluateGlossy(b, *I.second, *I.secondLobe, kind.zeroSecond(s), w, arriving, E.reflectProbability))
            return;
        const double reverse = b.reversePdf * q1 * branch * Nw * In.choice;
        b.pdf *= q1 * branch * Nw * In.choice;
        b.weight = b.weight * head * down * upStraight;
        reverseFromForward(b, reverse, wo.z, wi.z);
        float smoothness = combineRoughness(s1, 1.0f - maxRoughness(*I.secondLobe));
        if (scattered)
            smoothness = combineRoughness(smoothness, sS);
        add(b, smoothness);
    };
    // Off the second interface's reflection A, scattered on the way up.
    const auto upScatterEntry = [&](const LayerInterfaceEvent& E, double branch, const Lanes8& down) {
        const BsdfSampleEntryD& A = E.reflection;
        const math::Vec3d& y = A.direction;
        if (!(A.pdf >= kTiny) || !(y.z >= kTiny))
            return;
        float L = 0.0f;
        const double N = m.noScatterProbability(L, s, toF(y));
        // Over a depth the way up picks its side of the phase function, so
        // the density is the full one.
        const double V = kind.depth ? schlickPhaseDensity(y, w, s.scatteringAnisotropy)
                                    : schlickPhaseUpperDensity(y, w, s.scatteringAnisotropy);
        if (!(V > 0.0))
            return;
        Lanes8 Ts;
        layerPathTransmittanceCos(Ts, s.mediumAbsorption, s.scatteringColor, y.z, w.z);
        EvaluationEntryD e{};
        e.pdf = q1 * branch * E.reflectProbability * (1.0 - N) * V * In.choice;
        e.weight = A.weight * head * down * Ts;
        reverseFromForward(e, e.pdf, wo.z, wi.z);
        add(e, sS);
    };

    const Lanes8 down = s.mediumOn ? s.mediumTransmittance : Lanes8::splat(1.0f);
    secondEntry(s.secondEvent, d, P, down, false);
    if (!s.scatteringOn)
        return;
    upScatterEntry(s.secondEvent, P, down);

    // Scattered on the way down: straight back up, or on to the second
    // interface.
    {
        EvaluationEntryD e{};
        e.pdf = q1 * (1.0 - P) * schlickPhaseDensity(d, w * -1.0, s.scatteringAnisotropy) * In.choice;
        Lanes8 Tu;
        layerScatterTransmittanceCos(Tu, s.mediumAbsorption, s.scatteringColor, d.z, w.z);
        e.weight = head * Tu;
        reverseFromForward(e, e.pdf, wo.z, wi.z);
        add(e, sS);
    }
    if (!s.scatteredMade)
        return;
    const math::Vec3d upper = toD(s.phase.phaseUpper);
    const double onward = (1.0 - P) * (1.0 - static_cast<double>(s.phase.phaseSplit));
    secondEntry(s.scatteredEvent, upper, onward, s.scatterTransmittance, true);
    upScatterEntry(s.scatteredEvent, onward, s.scatterTransmittance);
}

void Evaluation::transmission(const math::Vec3d& wi) const
{
    if (!ready() || !(wi.z <= -kTiny))
        return;
    const LayerInterfaceEvent& first = s.firstEvent;
    const BsdfSampleEntryD& R1 = first.refraction;
    const double q1 = 1.0 - first.reflectProbability;
    const math::Vec3d d = R1.direction * -1.0;
    const float sS = layerScatterSmoothness(s.scatteringAnisotropy);
    const float s1 = R1.specularity;
    const double P = s.scatteringOn ? s.noScatterProbability : 1.0;
    const bool zeroSecond = kind.zeroSecond(s);

    // wi crossed back into the layer through the second interface (from its
    // inner side), with the pairs of the second interface's normals.
    Crossing X;
    math::Vec3d w;
    const MsaLobeContext inner = swapped(*I.secondLobe);
    const bool crossed =
        crossInto(X, w, *I.second, inner, s, zeroSecond, wi * -1.0, s.secondPairs) && w.z >= kTiny;

    // Unscattered through both interfaces: joined at the rougher one (a
    // straight passage through a sheet is a discrete direction, sampled
    // only).
    if (passageAtFirst(s, I)) {
        if (crossed) {
            float L = 0.0f;
            const double Pw = s.scatteringOn ? m.noScatterProbability(L, s, toF(w)) : 1.0;
            EvaluationEntryD e{};
            if (evaluateRefraction(e, *I.first, *I.firstLobe, kind.zeroFirst(s, record), wo, w * -1.0)) {
                const Lanes8 Tw = s.mediumOn ? layerMediumAlong(s, w.z) : Lanes8::splat(1.0f);
                e.pdf *= Pw * X.choice;
                e.weight = e.weight * Tw * X.weight;
                reverseFromForward(e, e.reversePdf * Pw * X.choice, wo.z, wi.z);
                add(e, combineRoughness(1.0f - maxRoughness(*I.firstLobe), 1.0f - maxRoughness(*I.secondLobe)));
            }
        }
    } else {
        EvaluationEntryD e{};
        if (evaluateRefraction(e, *I.second, *I.secondLobe, zeroSecond, d, wi)) {
            const Lanes8 T = s.mediumOn ? s.mediumTransmittance : Lanes8::splat(1.0f);
            e.pdf *= q1 * P;
            e.weight = e.weight * R1.weight * T;
            reverseFromForward(e, e.reversePdf * q1 * P, wo.z, wi.z);
            add(e, combineRoughness(s1, 1.0f - maxRoughness(*I.secondLobe)));
        }
    }

    if (kind.depth) {
        diffuseExitBelow(wi);
        turnedDownOnTheWayUp(wi);
    }

    // Scattered once on the way down, then through the second interface.
    if (!s.scatteringOn || !crossed || !(1.0 - P > kTiny))
        return;
    EvaluationEntryD e{};
    Lanes8 Tp;
    layerPathTransmittanceCos(Tp, s.mediumAbsorption, s.scatteringColor, d.z, w.z);
    e.pdf = q1 * (1.0 - P) * schlickPhaseDensity(d, w, s.scatteringAnisotropy) * X.choice;
    e.weight = R1.weight * Tp * X.weight;
    reverseFromForward(e, e.pdf, wo.z, wi.z);
    add(e, combineRoughness(s1, sS));
}

void Evaluation::addDiffuse(const math::Vec3d& wi, const Lanes8& share, bool through) const
{
    const double c = std::fabs(wi.z);
    if (!(share.maxLane() > 0.0f) || !(c >= 1e-6))
        return;
    const LayerInterfaceEvent& first = s.firstEvent;
    EvaluationEntryD e{};
    e.pdf = c / kPi;
    e.weight = (Lanes8::splat(1.0f) - first.fresnel) * share;
    if (through)
        e.weight = e.weight * static_cast<float>(c * c);
    reverseFromForward(e, first.direction.z / kPi, wo.z, wi.z);
    add(e, 0.0f);
}

void Evaluation::diffuseExitsAbove(const math::Vec3d& wi) const
{
    const LayerInterfaceEvent& first = s.firstEvent;
    const double q1 = 1.0 - first.reflectProbability;
    if (s.skipLayer || !s.scatteringOn || !(first.reflection.pdf >= kTiny) || !(q1 >= kTiny))
        return;
    const double P = s.noScatterProbability;
    const math::Vec3d d = first.refraction.direction * -1.0;
    math::Vec2d pairs[8];
    pairsD(pairs, s.scatterPairs);
    Lanes8 share{};

    // Scattered back up at once, reflected down by the first interface.
    const math::Vec3d x = toD(s.phase.phaseLower) * -1.0;
    if (s.phase.phaseLowerDensity >= 1e-6f && x.z >= kTiny) {
        const InterfaceOdds o =
            interfaceOdds(*I.first, swapped(*I.firstLobe), kind.zeroFirst(s, record), x, pairs, 8);
        if (o.normal && o.P >= kTiny) {
            Lanes8 Tu;
            layerScatterTransmittanceCos(Tu, s.mediumAbsorption, s.scatteringColor, d.z, x.z);
            share += o.F * atMostOne(Tu) * static_cast<float>((1.0 - P) * s.phase.phaseSplit);
        }
    }

    // Reflected by the second interface, turned down by the medium on the
    // way up, and reflected (or not let through) by the second interface.
    const auto turnedDown = [&](const LayerInterfaceEvent& E, double branch, const Lanes8& down) {
        const BsdfSampleEntryD& A = E.reflection;
        const math::Vec3d& y = A.direction;
        if (!(A.pdf >= kTiny) || !(y.z >= kTiny) || !(E.reflectProbability >= kTiny))
            return;
        float L = 0.0f;
        const double N = m.noScatterProbability(L, s, toF(y));
        const PhaseSplitSample split = wayUpSplit(y);
        if (!(N < 1.0) || !(split.phaseLowerDensity >= 1e-6f))
            return;
        const InterfaceOdds o =
            interfaceOdds(*I.second, *I.secondLobe, kind.zeroSecond(s), toD(split.phaseLower) * -1.0, pairs, 1);
        if (!o.normal)
            return;
        Lanes8 back = o.P >= kTiny ? o.F : Lanes8{};
        if (!o.refracts)
            back += static_cast<float>(1.0 - o.P);
        share += back * E.fresnel * atMostOne(down) * static_cast<float>(branch * (1.0 - N) * split.phaseSplit);
    };
    turnedDown(s.secondEvent, P, s.mediumTransmittance);
    if (s.scatteredMade)
        turnedDown(s.scatteredEvent, (1.0 - P) * (1.0 - static_cast<double>(s.phase.phaseSplit)),
                   s.scatterTransmittance);
    addDiffuse(wi, share, false);
}

void Evaluation::diffuseExitBelow(const math::Vec3d& wi) const
{
    const LayerInterfaceEvent& first = s.firstEvent;
    const double q1 = 1.0 - first.reflectProbability;
    if (s.skipLayer || !(first.reflection.pdf >= kTiny) || !(q1 >= kTiny))
        return;
    const double P = s.scatteringOn ? s.noScatterProbability : 1.0;
    const MsaLobeContext inner = swapped(*I.firstLobe);
    const bool zeroFirst = kind.zeroFirst(s, record);
    math::Vec2d pairs[8];
    pairsD(pairs, s.scatterPairs);
    Lanes8 share{};

    // Reflected by the second interface, back up (straight or scattered on)
    // and reflected down by the first interface.
    const auto trapped = [&](const LayerInterfaceEvent& E, double branch, const Lanes8& down) {
        const BsdfSampleEntryD& A = E.reflection;
        const math::Vec3d& y = A.direction;
        if (!(A.pdf >= kTiny) || !(y.z >= kTiny) || !(E.reflectProbability >= kTiny))
            return;
        const auto at = [&](const math::Vec3d& x, double odds, const Lanes8& T) {
            const InterfaceOdds o = interfaceOdds(*I.first, inner, zeroFirst, x, pairs, 8);
            if (o.normal && o.P >= kTiny)
                share += o.F * E.fresnel * atMostOne(T) * static_cast<float>(branch * odds);
        };
        float L = 0.0f;
        const double N = s.scatteringOn ? m.noScatterProbability(L, s, toF(y)) : 1.0;
        at(y, N, down);
        if (!(N < 1.0))
            return;
        const PhaseSplitSample split = wayUpSplit(y);
        const math::Vec3d z = toD(split.phaseUpper);
        if (!(split.phaseUpperDensity >= 1e-6f) || !(z.z >= kTiny))
            return;
        Lanes8 Tup;
        layerPathTransmittanceCos(Tup, s.mediumAbsorption, s.scatteringColor, y.z, z.z);
        at(z, (1.0 - N) * (1.0 - static_cast<double>(split.phaseSplit)), down * Tup);
    };
    trapped(s.secondEvent, P, s.mediumOn ? s.mediumTransmittance : Lanes8::splat(1.0f));
    if (s.scatteringOn && s.scatteredMade)
        trapped(s.scatteredEvent, (1.0 - P) * (1.0 - static_cast<double>(s.phase.phaseSplit)),
                s.scatterTransmittance);
    addDiffuse(wi, share, true);
}

void Evaluation::turnedDownOnTheWayUp(const math::Vec3d& wi) const
{
    if (!s.scatteringOn)
        return;
    const LayerInterfaceEvent& first = s.firstEvent;
    const BsdfSampleEntryD& R1 = first.refraction;
    const double q1 = 1.0 - first.reflectProbability;
    const double P = s.noScatterProbability;
    const float sS = layerScatterSmoothness(s.scatteringAnisotropy);
    // wi crossed back into the layer through the second interface, with
    // pairs that the second interface's reflection off the walk did not use.
    Crossing X;
    math::Vec3d w;
    if (!crossInto(X, w, *I.second, swapped(*I.secondLobe), s, kind.zeroSecond(s), wi * -1.0, s.scatterPairs) ||
        !(w.z >= kTiny))
        return;
    const auto entry = [&](const LayerInterfaceEvent& E, double branch, const Lanes8& down, bool scattered) {
        const BsdfSampleEntryD& A = E.reflection;
        const math::Vec3d& y = A.direction;
        if (!(A.pdf >= kTiny) || !(y.z >= kTiny))
            return;
        float L = 0.0f;
        const double N = m.noScatterProbability(L, s, toF(y));
        if (!(N < 1.0))
            return;
        Lanes8 Ts;
        layerScatterTransmittanceCos(Ts, s.mediumAbsorption, s.scatteringColor, y.z, w.z);
        EvaluationEntryD e{};
        e.pdf = q1 * branch * E.reflectProbability * (1.0 - N) *
                schlickPhaseDensity(y, w * -1.0, s.scatteringAnisotropy) * X.choice;
        e.weight = R1.weight * down * A.weight * Ts * X.weight;
        reverseFromForward(e, e.pdf, wo.z, wi.z);
        float smoothness = combineRoughness(R1.specularity, A.specularity);
        if (scattered)
            smoothness = combineRoughness(smoothness, sS);
        add(e, combineRoughness(smoothness, sS));
    };
    entry(s.secondEvent, P, s.mediumTransmittance, false);
    if (s.scatteredMade)
        entry(s.scatteredEvent, (1.0 - P) * (1.0 - static_cast<double>(s.phase.phaseSplit)), s.scatterTransmittance,
              true);
}

} // namespace

void MaterialLayer::evaluatePlainReflection(EvaluationListD& list, const math::Vec3d& wi, LayerShadingState& s,
                                            ShadingRecord& record) const
{
    evaluationOf(*this, list, s, record, WalkKind{false}).reflection(wi);
}

void MaterialLayer::evaluatePlainTransmission(EvaluationListD& list, const math::Vec3d& wi, LayerShadingState& s,
                                              ShadingRecord& record) const
{
    evaluationOf(*this, list, s, record, WalkKind{false}).transmission(wi);
}

void MaterialLayer::evaluateDepthReflection(EvaluationListD& list, const math::Vec3d& wi, LayerShadingState& s,
                                            ShadingRecord& record) const
{
    evaluationOf(*this, list, s, record, WalkKind{true}).reflection(wi);
}

void MaterialLayer::evaluateDepthTransmission(EvaluationListD& list, const math::Vec3d& wi, LayerShadingState& s,
                                              ShadingRecord& record) const
{
    evaluationOf(*this, list, s, record, WalkKind{true}).transmission(wi);
}

} // namespace ox::tovra
