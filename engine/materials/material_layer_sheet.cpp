// MaterialLayer: stacks of two interfaces with the layer's medium between
// them: a sheet (both interfaces from the sheet's layer, its scalar index
// against the medium around it) and a coat over a dielectric with a depth
// (the coat's index against the surroundings, then the dielectric's
// interface out of the coat's medium). Light meets the first interface (the
// coat, or the base when the far side's index is known and the ray meets the
// base first), reflects there or goes on through the medium to the second
// interface, which reflects it back up or lets it through the stack.
//
// As over a substrate, the interfaces do not bend the path: the stack lies
// in one medium on both sides, so an unscattered path through it leaves along
// the direction it arrived (a discrete direction, sampled only), and one
// reflected off the second interface leaves as that interface's glossy lobe.
// The first interface takes its reflectance at the walk's microfacet normal
// for its own reflection and at the macroscopic cosine of each direction for
// the share it lets through; the second decides between reflection and
// passage at the macroscopic cosine of the arriving direction (so evaluation
// can price that choice for any direction) and reflects at a microfacet
// normal drawn by the walk. The medium's odds (unscattered, scattered back up
// at once, scattered on down, scattered on the way up) are the model's own
// and stay in the densities; the interfaces' choices are importance and are
// divided out of the weights. Without scattering every evaluated entry is
// reciprocal; a scattered entry takes the medium's scatter probability along
// wo only.

#include <algorithm>
#include <cmath>

#include "engine/bsdf/microfacet_ggx.h"
#include "engine/bsdf/phase.h"
#include "engine/bsdf/shading_terms.h"
#include "engine/materials/lobe_frame.h"
#include "engine/materials/material_layer.h"
#include "engine/sampling/random_manager.h"

namespace ox::tovra {

namespace {

constexpr double kTiny = 9.9999999747524271e-7; // 1e-6 as f32, compared in double

// The two interfaces in the order the path meets them.
struct Interfaces {
    const BsdfMSA* first;
    const MsaLobeContext* firstLobe;
    const BsdfMSA* second;
    const MsaLobeContext* secondLobe;
};

Interfaces interfacesOf(const MaterialLayer& m, const LayerShadingState& s, const ShadingRecord& record)
{
    const auto* baseLobe = reinterpret_cast<const MsaLobeContext*>(s.baseLobe);
    if ((record.recordFlags & kRecordNoFarSideIndex) != 0)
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

// An interface's reflectance at a cosine, each lane in [0, 1]; none for a
// sample that passes the layer by. Directions are those of the medium around
// the stack, so the second interface, whose outer side is the layer's
// medium, is priced from its inner side: the reflectance of the refracted
// angle inside the layer equals the one of the outside angle from outside,
// and nothing is totally reflected.
Lanes8 fresnelAt(const BsdfMSA& bsdf, const MsaLobeContext& lobe, const LayerShadingState& s, double cosine,
                 bool second)
{
    if (s.skipLayer)
        return Lanes8{};
    Lanes8 F;
    bsdf.lobeFresnel(F, static_cast<float>(cosine < 1.0 ? cosine : 1.0), lobe, !second);
    for (int k = 0; k < kLaneCount; ++k)
        F[k] = F[k] > 0.0f ? (F[k] < 1.0f ? F[k] : 1.0f) : 0.0f;
    return F;
}

// What the first interface lets through at a macroscopic cosine.
Lanes8 throughFirst(const Interfaces& I, const LayerShadingState& s, double cosine)
{
    const Lanes8 F = fresnelAt(*I.first, *I.firstLobe, s, cosine, false);
    return Lanes8::splat(1.0f) - F;
}

// The glossy reflection of a rough interface through h (lobe frame): X the
// direction priced, Y the given one; chosen with probability P, which the
// densities take and the weights give back. No energy compensation, so the
// lobe is reciprocal. False when the density vanishes.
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

// The reflection of an interface from `arriving` to wi (both shading frame,
// pointing up) at their half vector, chosen with probability P.
bool evaluateGlossy(EvaluationEntryD& e, const BsdfMSA& bsdf, const MsaLobeContext& lobe, const LayerShadingState& s,
                    const math::Vec3d& wiShading, const math::Vec3d& arrivingShading, double P, bool second)
{
    if (!(maxRoughness(lobe) > 0.005f) || !(P >= kTiny))
        return false;
    const math::Vec3d wi = turnToLobeD(wiShading, lobe.rotation);
    const math::Vec3d y = turnToLobeD(arrivingShading, lobe.rotation);
    math::Vec3d h = wi + y;
    const double len = std::sqrt(dotD(h, h));
    if (!(len > 0.0))
        return false;
    h = h / len;
    const double c = dotD(y, h);
    if (!(c >= kTiny))
        return false;
    const Lanes8 F = fresnelAt(bsdf, lobe, s, c, second);
    double pdf[2];
    if (!glossyReflection(pdf, e.weight, e.reverseWeight, F, wi, y, h, lobe, P))
        return false;
    e.pdf = pdf[0];
    e.reversePdf = pdf[1];
    return true;
}

// The second interface met along `arriving` (shading frame, pointing up):
// its passage choice at the macroscopic cosine (the macroscopic reflectance
// is kept in `fresnel`), and its reflection at a visible normal drawn with
// the state's second pairs (an empty record when none is found). False only
// when the direction does not reach the interface.
bool meetSecond(LayerInterfaceEvent& e, const math::Vec3d& arriving, const LayerShadingState& s, const Interfaces& I)
{
    const BsdfMSA& bsdf = *I.second;
    const MsaLobeContext& lobe = *I.secondLobe;
    e.reflection = BsdfSampleEntryD{};
    e.refraction = BsdfSampleEntryD{};
    if (!(arriving.z >= kTiny))
        return false;
    e.direction = turnToLobeD(arriving, lobe.rotation);
    e.fresnel = fresnelAt(bsdf, lobe, s, arriving.z, true);
    const double P = clampChoiceProbability(e.fresnel.mean());
    e.reflectProbability = P;
    if (!(P >= kTiny))
        return true;
    math::Vec2d pairs[8];
    pairsD(pairs, s.secondPairs);
    u32 attempts = 0;
    e.cosine = bsdf.sampleNormalD(e.normal, attempts, e.direction, lobe, pairs);
    if (!(e.cosine >= kTiny))
        return true;
    const math::Vec3d mirrored = mirrorD(e.direction, e.normal);
    if (!(mirrored.z >= kTiny))
        return true;
    const Lanes8 F = fresnelAt(bsdf, lobe, s, e.cosine, true);
    BsdfSampleEntryD& r = e.reflection;
    if (maxRoughness(lobe) > 0.005f) {
        double pdf[2];
        if (!glossyReflection(pdf, r.weight, r.reverseWeight, F, mirrored, e.direction, e.normal, lobe, P))
            return true;
        r.pdf = pdf[0];
        r.reversePdf = pdf[1];
    } else {
        // A mirror: a discrete direction that evaluation never meets.
        r.pdf = P;
        r.reversePdf = P;
        r.weight = F * static_cast<float>(1.0 / P);
        r.reverseWeight = r.weight;
    }
    r.direction = turnFromLobeD(mirrored, lobe.rotation);
    r.enteredSide = nullptr;
    r.lobe = kAllLanes;
    r.specularity = 1.0f - maxRoughness(lobe);
    return true;
}

} // namespace

void MaterialLayer::walkSheet(BsdfSampleD& sample, LayerShadingState& s, ShadingRecord& record) const
{
    if (record.wavelengths == nullptr)
        return;
    RandomManager& random = *sample.randomManager;
    const auto invalid = [&] { record.wavelengths = nullptr; };
    const Interfaces I = interfacesOf(*this, s, record);
    s.mediumOn = hasMedium != 0 && !(s.skipLayer && mediumOpacityMode == kMediumOpacityInherit);
    s.scatteringOn = s.mediumOn && hasScattering != 0;
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);
    if (!(wo.z >= kTiny))
        return invalid();

    // The first interface: a visible normal, its reflectance and the choice.
    LayerInterfaceEvent& first = s.firstEvent;
    first.direction = turnToLobeD(wo, I.firstLobe->rotation);
    drawInterfacePairs(s.firstPairs, random);
    math::Vec2d pairs[8];
    pairsD(pairs, s.firstPairs);
    u32 attempts = 0;
    first.cosine = I.first->sampleNormalD(first.normal, attempts, first.direction, *I.firstLobe, pairs);
    if (!(first.cosine >= kTiny))
        return invalid();
    first.fresnel = fresnelAt(*I.first, *I.firstLobe, s, first.cosine, false);
    first.reflectProbability = clampChoiceProbability(first.fresnel.mean());
    first.reflects = random.sampleDouble() < first.reflectProbability;

    // The second interface, met along wo (nothing bends the path).
    if (depthBase) {
        const math::Vec2f caller(static_cast<float>(sample.random[0]), static_cast<float>(sample.random[1]));
        fillInterfacePairs(s.secondPairs, caller, random);
    } else {
        drawInterfacePairs(s.secondPairs, random);
    }
    drawInterfacePairs(s.scatterPairs, random);
    LayerInterfaceEvent& second = s.secondEvent;
    meetSecond(second, wo, s, I);
    second.reflects = random.sampleDouble() < second.reflectProbability;

    s.noScatterProbability = 1.0f;
    s.scatterChoice = 0.0f;
    s.scatterChoice2 = 0.0;
    s.mediumTransmittance = Lanes8::splat(1.0f);
    if (s.mediumOn) {
        s.scatterChoice = static_cast<float>(random.sampleDouble());
        s.scatterChoice2 = random.sampleDouble();
        float L = 0.0f;
        s.noScatterProbability = noScatterProbability(L, s, toF(wo));
        s.mediumTransmittance = layerMediumAlong(s, wo.z);
    }

    // One phase event for the paths that scatter on the way down; the one
    // that goes on meets the second interface with the same pairs.
    s.scatteredMade = false;
    s.scatteredEvent = LayerInterfaceEvent{};
    if (s.scatteringOn) {
        sampleSchlickPhaseSplit(s.phase, wo, s.scatteringAnisotropy, random.sampleDouble2());
        const double u = random.sampleDouble();
        const math::Vec3d up(s.phase.phaseUpper.x, s.phase.phaseUpper.y, s.phase.phaseUpper.z);
        if (s.phase.phaseUpperDensity >= 1e-6f && meetSecond(s.scatteredEvent, up, s, I)) {
            s.scatteredMade = true;
            s.scatteredEvent.reflects = u < s.scatteredEvent.reflectProbability;
        }
    }
}

void MaterialLayer::sampleSheet(BsdfSampleD& out, LayerShadingState& s, ShadingRecord& record) const
{
    if (record.wavelengths == nullptr || out.randomManager == nullptr)
        return;
    if (out.frontOnly != 0 && !(record.woLocal.z >= 1e-6f))
        return;
    RandomManager& random = *out.randomManager;
    const Interfaces I = interfacesOf(*this, s, record);
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);
    const LayerInterfaceEvent& first = s.firstEvent;
    const double P1 = first.reflectProbability;

    BsdfSampleEntryD e{};
    e.record = &record;
    e.lobe = kAllLanes;
    e.enteredSide = nullptr;
    const auto emit = [&] {
        if (e.pdf >= kTiny)
            out.append(e);
    };

    if (first.reflects) {
        const MsaLobeContext& lobe = *I.firstLobe;
        const math::Vec3d mirrored = mirrorD(first.direction, first.normal);
        if (!(mirrored.z >= kTiny) || !(P1 >= kTiny))
            return;
        if (maxRoughness(lobe) > 0.005f) {
            double pdf[2];
            if (!glossyReflection(pdf, e.weight, e.reverseWeight, first.fresnel, mirrored, first.direction,
                                  first.normal, lobe, P1))
                return;
            e.pdf = pdf[0];
            e.reversePdf = pdf[1];
        } else {
            e.pdf = P1;
            e.reversePdf = P1;
            e.weight = first.fresnel * static_cast<float>(1.0 / P1);
            e.reverseWeight = e.weight;
        }
        e.direction = turnFromLobeD(mirrored, lobe.rotation);
        e.specularity = 1.0f - maxRoughness(lobe);
        return emit();
    }

    const double t = 1.0 - P1;
    if (!(t >= kTiny))
        return;
    const Lanes8 into = throughFirst(I, s, wo.z);
    const float inv = static_cast<float>(1.0 / t);
    const float sS = layerScatterSmoothness(s.scatteringAnisotropy);

    // The way down: straight, scattered back up at once, or scattered on.
    const LayerInterfaceEvent* E = &s.secondEvent;
    math::Vec3d arriving = wo;
    double branch = 1.0;
    Lanes8 down = s.mediumOn ? s.mediumTransmittance : Lanes8::splat(1.0f);
    bool scatteredDown = false;
    if (s.scatteringOn) {
        const double P = s.noScatterProbability;
        const double c = s.scatterChoice;
        if (c >= P) {
            const double f = s.phase.phaseSplit;
            const double w = (c - P) / (1.0 - P);
            if (w < f) {
                const math::Vec3d x(-s.phase.phaseLower.x, -s.phase.phaseLower.y, -s.phase.phaseLower.z);
                if (!(x.z >= kTiny) || !(s.phase.phaseLowerDensity >= 1e-6f))
                    return;
                const double density = t * (1.0 - P) * schlickPhaseDensity(wo, -x, s.scatteringAnisotropy);
                Lanes8 T;
                layerScatterTransmittanceCos(T, s.mediumAbsorption, s.scatteringColor, wo.z, x.z);
                e.pdf = density;
                e.reversePdf = density;
                e.weight = into * throughFirst(I, s, x.z) * T * Lanes8::splat(inv);
                e.reverseWeight = e.weight * Lanes8::splat(static_cast<float>(wo.z / x.z));
                e.direction = x;
                e.specularity = sS;
                return emit();
            }
            if (!s.scatteredMade)
                return;
            E = &s.scatteredEvent;
            arriving = math::Vec3d(s.phase.phaseUpper.x, s.phase.phaseUpper.y, s.phase.phaseUpper.z);
            branch = (1.0 - P) * (1.0 - f);
            layerPathTransmittanceCos(down, s.mediumAbsorption, s.scatteringColor, wo.z, arriving.z);
            scatteredDown = true;
        } else {
            branch = P;
        }
    }

    if (!E->reflects) {
        // Through the second interface and out of the far side, straight on.
        const double q = 1.0 - E->reflectProbability;
        if (!(q >= kTiny))
            return;
        Lanes8 pass;
        for (int k = 0; k < kLaneCount; ++k)
            pass[k] = static_cast<float>((1.0 - E->fresnel[k]) / q);
        e.weight = into * down * pass * Lanes8::splat(inv);
        e.direction = arriving * -1.0;
        e.enteredSide = record.etaNear;
        if (scatteredDown) {
            // The phase function's density of the direction it went on in.
            e.pdf = t * (1.0 - s.noScatterProbability) * schlickPhaseDensity(wo, arriving, s.scatteringAnisotropy) * q;
            e.reverseWeight = e.weight * Lanes8::splat(static_cast<float>(wo.z / arriving.z));
            e.specularity = sS;
        } else {
            e.pdf = t * branch * q;
            e.reverseWeight = e.weight;
            e.specularity = 1.0f;
        }
        e.reversePdf = e.pdf;
        return emit();
    }

    const BsdfSampleEntryD* A = &E->reflection;
    const math::Vec3d y = A->direction;
    if (!(A->pdf >= kTiny) || !(y.z >= kTiny))
        return;
    const Lanes8 throughput = into * down * Lanes8::splat(inv);
    if (s.scatteringOn) {
        float L = 0.0f;
        const double N = noScatterProbability(L, s, toF(y));
        if (random.sampleDouble() >= N) {
            // Scattered on the way up: the phase function's upper half about
            // the reflected direction.
            double full = 0.0;
            math::Vec3d z;
            if (!(sampleSchlickPhaseUpper(full, z, y, s.scatteringAnisotropy, random.sampleDouble2()) > 0.0) ||
                !(z.z >= kTiny))
                return;
            const double V = schlickPhaseUpperDensity(y, z, s.scatteringAnisotropy);
            if (!(V > 0.0))
                return;
            Lanes8 T;
            layerPathTransmittanceCos(T, s.mediumAbsorption, s.scatteringColor, y.z, z.z);
            // The second interface's choice stays in the density: A's
            // weight gives it back.
            e.pdf = t * branch * E->reflectProbability * (1.0 - N) * V;
            e.reversePdf = e.pdf;
            e.weight = A->weight * throughput * T * throughFirst(I, s, z.z);
            e.reverseWeight = e.weight * Lanes8::splat(static_cast<float>(wo.z / z.z));
            e.direction = z;
            e.specularity = sS;
            return emit();
        }
        branch *= N;
    }
    Lanes8 factor = throughput * throughFirst(I, s, y.z);
    if (s.mediumOn)
        factor = factor * layerMediumAlong(s, y.z);
    e.pdf = A->pdf * t * branch;
    e.reversePdf = A->reversePdf * t * branch;
    e.weight = A->weight * factor;
    e.reverseWeight = A->reverseWeight * factor;
    e.direction = y;
    e.specularity = scatteredDown ? std::min(A->specularity, sS) : A->specularity;
    emit();
}

void MaterialLayer::evaluateSheet(EvaluationListD& list, const math::Vec3d& wiShading, LayerShadingState& s,
                                  ShadingRecord& record) const
{
    if (record.wavelengths == nullptr)
        return;
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);
    if (!(wo.z >= kTiny))
        return;
    const math::Vec3d& wi = wiShading;
    const Interfaces I = interfacesOf(*this, s, record);
    const double P1 = s.firstEvent.reflectProbability;
    const auto add = [&](EvaluationEntryD& e, float smoothness) {
        e.record = &record;
        e.specularity = smoothness;
        if (e.pdf >= kTiny && e.reversePdf >= kTiny)
            list.append(e);
    };
    const double t = 1.0 - P1;
    const float sS = layerScatterSmoothness(s.scatteringAnisotropy);
    const double P = s.scatteringOn ? s.noScatterProbability : 1.0;

    if (wi.z <= -kTiny) {
        // Through the stack: only a path the medium scattered on its way down
        // leaves in a spread of directions (the straight one is discrete).
        if (!s.scatteringOn || !(t >= kTiny) || !(1.0 - P > 0.0))
            return;
        const math::Vec3d d = wi * -1.0;
        const Lanes8 Fm = fresnelAt(*I.second, *I.secondLobe, s, d.z, true);
        const double q = 1.0 - clampChoiceProbability(Fm.mean());
        if (!(q >= kTiny))
            return;
        Lanes8 pass;
        for (int k = 0; k < kLaneCount; ++k)
            pass[k] = static_cast<float>((1.0 - Fm[k]) / q);
        Lanes8 T;
        layerPathTransmittanceCos(T, s.mediumAbsorption, s.scatteringColor, wo.z, d.z);
        EvaluationEntryD e{};
        e.pdf = t * (1.0 - P) * schlickPhaseDensity(wo, d, s.scatteringAnisotropy) * q;
        e.reversePdf = e.pdf;
        e.weight = throughFirst(I, s, wo.z) * T * pass * Lanes8::splat(static_cast<float>(1.0 / t));
        e.reverseWeight = e.weight * Lanes8::splat(static_cast<float>(wo.z / d.z));
        add(e, sS);
        return;
    }
    if (!(wi.z >= kTiny))
        return;

    // The first interface's glossy reflection (a mirror is left to sampling).
    if (!s.skipLayer) {
        EvaluationEntryD c{};
        if (evaluateGlossy(c, *I.first, *I.firstLobe, s, wi, wo, P1, false))
            add(c, 1.0f - maxRoughness(*I.firstLobe));
    }
    if (!(t >= kTiny))
        return;
    const Lanes8 throughBoth =
        throughFirst(I, s, wo.z) * throughFirst(I, s, wi.z) * Lanes8::splat(static_cast<float>(1.0 / t));
    float Li = 0.0f;
    const double Ni = s.scatteringOn ? noScatterProbability(Li, s, toF(wi)) : 1.0;
    const Lanes8 upStraight = s.mediumOn ? layerMediumAlong(s, wi.z) : Lanes8::splat(1.0f);

    // Off the second interface from `arriving` to wi, straight on the way up.
    const auto secondEntry = [&](const LayerInterfaceEvent& E, const math::Vec3d& arriving, double branch,
                                 const Lanes8& down, float cap) {
        EvaluationEntryD b{};
        if (!evaluateGlossy(b, *I.second, *I.secondLobe, s, wi, arriving, E.reflectProbability, true))
            return;
        const Lanes8 scale = throughBoth * down * upStraight;
        b.pdf *= t * branch;
        b.reversePdf *= t * branch;
        b.weight = b.weight * scale;
        b.reverseWeight = b.reverseWeight * scale;
        add(b, std::min(1.0f - maxRoughness(*I.secondLobe), cap));
    };
    // Off the second interface's reflection A, scattered on the way up.
    const auto upScatterEntry = [&](const LayerInterfaceEvent& E, double branch, const Lanes8& down) {
        const BsdfSampleEntryD& A = E.reflection;
        const math::Vec3d& y = A.direction;
        if (!(A.pdf >= kTiny) || !(y.z >= kTiny))
            return;
        float L = 0.0f;
        const double N = noScatterProbability(L, s, toF(y));
        const double V = schlickPhaseUpperDensity(y, wi, s.scatteringAnisotropy);
        if (!(V > 0.0))
            return;
        Lanes8 T;
        layerPathTransmittanceCos(T, s.mediumAbsorption, s.scatteringColor, y.z, wi.z);
        EvaluationEntryD e{};
        e.pdf = t * branch * E.reflectProbability * (1.0 - N) * V;
        e.reversePdf = e.pdf;
        e.weight = A.weight * throughBoth * down * T;
        e.reverseWeight = e.weight * Lanes8::splat(static_cast<float>(wo.z / wi.z));
        add(e, sS);
    };

    const Lanes8 down = s.mediumOn ? s.mediumTransmittance : Lanes8::splat(1.0f);
    secondEntry(s.secondEvent, wo, P * Ni, down, 1.0f);
    if (!s.scatteringOn)
        return;
    upScatterEntry(s.secondEvent, P, down);

    // Scattered on the way down: straight back up, or on to the second
    // interface.
    {
        EvaluationEntryD e{};
        e.pdf = t * (1.0 - P) * schlickPhaseDensity(wo, wi * -1.0, s.scatteringAnisotropy);
        e.reversePdf = e.pdf;
        Lanes8 T;
        layerScatterTransmittanceCos(T, s.mediumAbsorption, s.scatteringColor, wo.z, wi.z);
        e.weight = throughBoth * T;
        e.reverseWeight = e.weight * Lanes8::splat(static_cast<float>(wo.z / wi.z));
        add(e, sS);
    }
    if (!s.scatteredMade)
        return;
    const math::Vec3d upper(s.phase.phaseUpper.x, s.phase.phaseUpper.y, s.phase.phaseUpper.z);
    const double onward = (1.0 - P) * (1.0 - static_cast<double>(s.phase.phaseSplit));
    Lanes8 scatteredDown;
    layerPathTransmittanceCos(scatteredDown, s.mediumAbsorption, s.scatteringColor, wo.z, upper.z);
    secondEntry(s.scatteredEvent, upper, onward * Ni, scatteredDown, sS);
    upScatterEntry(s.scatteredEvent, onward, scatteredDown);
}

} // namespace ox::tovra
