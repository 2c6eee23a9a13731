// MaterialLayer: a coat over a substrate lobe (a conductor, dielectric or
// complex-index substrate, or Oren-Nayar), with an absorbing and perhaps
// scattering medium between them. The coat does not bend the path here:
// light either reflects off the coat, or crosses it (losing the coat's
// reflectance on the way in and on the way out), is attenuated by the medium
// on both ways, and reflects off the inner lobe.
//
// The walk draws the coat's microfacet normal, the inner lobe's reflection
// and the coat's choice once per vertex; sampling follows them, evaluation
// reads the same values, so that for every walk the sampled density is the
// sum of the evaluated ones and both give the same f cos.
//
// A scattering medium is crossed by the model's own odds: unscattered with
// the no-scatter probability of the direction, else scattered once by the
// phase function, on the way down (one event per walk, drawn about wo: it
// turns back up at once or goes on to the inner lobe) and again, at sampling
// time, on the way up (the phase function's upper half about the reflected
// direction). These odds are part of the stack's response and stay in the
// densities; only the coat's choice is importance and is divided out of the
// weights. Evaluation adds one entry per branch: the inner lobe crossed
// straight both ways, scattered up after it, scattered straight back, and the
// scattered-down path off the inner lobe, straight or scattered up.
//
// The coat's transmission factors use the Fresnel term at the macroscopic
// cosine of each direction (1 - F(wo.z) on the way in, 1 - F(wi.z) on the
// way out): the same numbers in sampling and evaluation, and symmetric in the
// two directions, so the stack without scattering is reciprocal. What the
// coat reflects back down on the way out meets the inner lobe again; without
// scattering those returns are summed into one factor per lane, symmetric in
// the two directions too, so that a lossless stack returns all its light.

#include <algorithm>
#include <cmath>

#include "engine/bsdf/phase.h"
#include "engine/bsdf/shading_terms.h"
#include "engine/geometry/shading_frame.h"
#include "engine/materials/lobe_frame.h"
#include "engine/materials/lambert.h"
#include "engine/materials/material_layer.h"
#include "engine/sampling/random_manager.h"

namespace ox::tovra {

namespace {

constexpr double kTiny = 9.9999999747524271e-7; // 1e-6 as f32, compared in double

void pairsD(math::Vec2d out[8], const math::Vec2f in[8])
{
    for (int i = 0; i < 8; ++i)
        out[i] = math::Vec2d(in[i].x, in[i].y);
}

math::Vec3f toF(const math::Vec3d& v)
{
    return math::Vec3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

} // namespace

Lanes8 layerMediumAlong(const LayerShadingState& s, double z)
{
    const float L0 = static_cast<float>(s.thickness / z);
    const float L = L0 < s.maxPathLength ? L0 : s.maxPathLength;
    Lanes8 t = Lanes8::splat(1.0f);
    if (std::fabs(L) >= 1e-12f)
        beerLambert(t, s.mediumAbsorption, L);
    return t;
}

float layerScatterSmoothness(float g)
{
    if (!(g >= 0.0f))
        return 0.0f;
    const float g4 = g * g * g * g;
    return g4 < 0.995f ? g4 : 0.995f;
}

Lanes8 coatTransmission(const BsdfMSA& coat, const LayerShadingState& s, double cosine)
{
    if (s.skipLayer)
        return Lanes8::splat(1.0f);
    Lanes8 F;
    coat.lobeFresnel(F, static_cast<float>(cosine < 1.0 ? cosine : 1.0), s.coatLobe, true);
    Lanes8 t;
    for (int k = 0; k < kLaneCount; ++k) {
        const float v = 1.0f - F[k];
        t[k] = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    }
    return t;
}

Lanes8 coatDiffuseReturn(const BsdfMSA& coat, const LayerShadingState& s)
{
    // The cosine-weighted mean 2 * integral of F(mu) T(mu)^2 mu over [0, 1]
    // by six-point Gauss-Legendre: the Fresnel term is smooth in mu (it
    // rises to 1 at grazing without a kink), so this is exact to about
    // 1e-5 for indices 1.1 to 3.
    static constexpr double kNodes[6] = {0.033765242898423986, 0.16939530676686776, 0.38069040695840156,
                                         0.61930959304159844,  0.83060469323313224, 0.96623475710157601};
    static constexpr double kWeights[6] = {0.085662246189585178, 0.18038078652406930, 0.23395696728634552,
                                           0.23395696728634552,  0.18038078652406930, 0.085662246189585178};
    Lanes8 sum{};
    for (int i = 0; i < 6; ++i) {
        Lanes8 F;
        coat.lobeFresnel(F, static_cast<float>(kNodes[i]), s.coatLobe, true);
        if (s.mediumOn) {
            const Lanes8 T = layerMediumAlong(s, kNodes[i]);
            F = F * T * T;
        }
        sum += F * static_cast<float>(2.0 * kNodes[i] * kWeights[i]);
    }
    return sum;
}

bool MaterialLayer::innerDiffuse(const LayerShadingState& s) const
{
    return innerBsdf != &base || reinterpret_cast<const MsaLobeContext*>(s.baseLobe)->diffuse != 0;
}

Lanes8 MaterialLayer::innerReturnFactor(const LayerShadingState& s, const math::Vec3d& wo,
                                        const math::Vec3d& wi) const
{
    if (s.skipLayer || s.scatteringOn)
        return Lanes8::splat(1.0f);
    Lanes8 R;
    if (innerDiffuse(s)) {
        R = s.innerReturn;
    } else {
        // A glossy or mirror lobe sends the returned light back about where
        // it came from: the round trip meets the inner lobe at the
        // half-vector's cosine and the coat at the steeper of the two
        // directions. The coat reflects least there, so the returns never
        // exceed what the exit direction lost (nothing is made from
        // nothing), and the two directions swapped give the same factor.
        const MsaLobeContext& lobe = *reinterpret_cast<const MsaLobeContext*>(s.baseLobe);
        const math::Vec3d h = wo + wi;
        const double n = std::sqrt(dot(h, h));
        if (!(n > 0.0))
            return Lanes8::splat(1.0f);
        const double ch = std::clamp(dot(h, wo) / n, 0.0, 1.0);
        const double mu = std::clamp(std::max(wo.z, wi.z), 0.0, 1.0);
        Lanes8 G;
        base.lobeFresnel(G, static_cast<float>(ch), lobe, true);
        coat.lobeFresnel(R, static_cast<float>(mu), s.coatLobe, true);
        R = R * G;
        if (s.mediumOn) {
            const Lanes8 T = layerMediumAlong(s, mu);
            R = R * T * T;
        }
    }
    Lanes8 factor;
    for (int k = 0; k < kLaneCount; ++k) {
        // A lane that keeps (nearly) everything would sum to infinity: what
        // a white base under a perfect mirror coat never lets out anyway.
        const float r = R[k] > 0.0f ? (R[k] < 0.999f ? R[k] : 0.999f) : 0.0f;
        factor[k] = 1.0f / (1.0f - r);
    }
    return factor;
}

bool MaterialLayer::reflectOffInner(LayerInterfaceEvent& event, const math::Vec3d& arriving, LayerShadingState& s,
                                    const math::Vec2d& pair) const
{
    BsdfSampleEntryD& r = event.reflection;
    r = BsdfSampleEntryD{};
    if (innerBsdf == &base) {
        const MsaLobeContext& lobe = *reinterpret_cast<const MsaLobeContext*>(s.baseLobe);
        event.direction = turnToLobeD(arriving, lobe.rotation);
        if (!(event.direction.z >= kTiny))
            return false;
        if (lobe.diffuse != 0) {
            // A lobe turned diffuse reflects the cosine lobe of its colour.
            if (!sampleLambertD(r, arriving, lobe.ownEta, s.secondPairs[0].x, s.secondPairs[0].y))
                return false;
            event.fresnel = lobe.ownEta;
            r.specularity = 0.0f;
        } else {
            math::Vec2d pairs[8];
            pairsD(pairs, s.secondPairs);
            u32 attempts = 0;
            event.cosine = base.sampleNormalD(event.normal, attempts, event.direction, lobe, pairs);
            if (!(event.cosine >= kTiny))
                return false;
            base.lobeFresnel(event.fresnel, static_cast<float>(event.cosine), lobe, true);
            const math::Vec3d mirrored = mirrorD(event.direction, event.normal);
            if (!(mirrored.z >= kTiny))
                return false;
            r.direction = turnFromLobeD(mirrored, lobe.rotation);
            if (maxRoughness(lobe) > 0.005f) {
                EvaluationEntryD e{};
                if (!msaEvaluateReflection(base, e, r.direction, arriving, lobe, -1.0))
                    return false;
                r.pdf = e.pdf;
                r.reversePdf = e.reversePdf;
                r.weight = e.weight;
                r.reverseWeight = e.reverseWeight;
            } else {
                // A mirror: a discrete direction that evaluation never meets.
                r.pdf = 1.0;
                r.reversePdf = 1.0;
                r.weight = event.fresnel;
                r.reverseWeight = event.fresnel;
            }
            r.specularity = 1.0f - maxRoughness(lobe);
        }
    } else {
        const OrenNayarLobeContext& lobe = *reinterpret_cast<const OrenNayarLobeContext*>(s.baseLobe);
        event.direction = arriving;
        if (!(event.direction.z >= kTiny))
            return false;
        event.fresnel = lobe.reflectance;
        if (!orenNayar.sampleD(r, lobe, arriving, pair))
            return false;
        r.specularity = 0.0f;
    }
    r.enteredSide = nullptr;
    r.lobe = kAllLanes;
    return true;
}

void MaterialLayer::walkSubstrate(BsdfSampleD& sample, LayerShadingState& s, ShadingRecord& record) const
{
    if (record.wavelengths == nullptr)
        return;
    RandomManager& random = *sample.randomManager;
    const auto invalid = [&] { record.wavelengths = nullptr; };
    s.mediumOn = hasMedium != 0 && !(s.skipLayer && mediumOpacityMode == kMediumOpacityInherit);
    s.scatteringOn = s.mediumOn && hasScattering != 0;
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);

    // The coat: a visible normal and its reflectance.
    LayerInterfaceEvent& first = s.firstEvent;
    first.direction = turnToLobeD(wo, s.coatLobe.rotation);
    drawInterfacePairs(s.firstPairs, random);
    math::Vec2d pairs[8];
    pairsD(pairs, s.firstPairs);
    u32 attempts = 0;
    first.cosine = coat.sampleNormalD(first.normal, attempts, first.direction, s.coatLobe, pairs);
    if (!(first.cosine >= kTiny))
        return invalid();
    if (s.skipLayer)
        first.fresnel = Lanes8{};
    else
        coat.lobeFresnel(first.fresnel, static_cast<float>(first.cosine), s.coatLobe, true);
    const double v = random.randomDouble();

    // The inner lobe: the coat does not refract, so it meets wo itself.
    LayerInterfaceEvent& second = s.secondEvent;
    second.reflection = BsdfSampleEntryD{};
    const math::Vec2f caller(static_cast<float>(sample.random[0]), static_cast<float>(sample.random[1]));
    if (innerBsdf == &base) {
        fillInterfacePairs(s.secondPairs, caller, random);
        drawInterfacePairs(s.scatterPairs, random);
        if (!reflectOffInner(second, wo, s, math::Vec2d()))
            return invalid();
    } else {
        s.secondPairs[0] = caller;
        drawInterfacePairs(s.scatterPairs, random);
        if (!reflectOffInner(second, wo, s, random.sampleDouble2()))
            return invalid();
    }

    // The medium along wo: the share of paths that cross it unscattered and
    // their attenuation.
    s.noScatterProbability = 1.0f;
    s.scatterChoice = 0.0f;
    s.mediumTransmittance = Lanes8::splat(1.0f);
    if (s.mediumOn) {
        s.scatterChoice = static_cast<float>(random.sampleDouble());
        s.scatterChoice2 = random.sampleDouble();
        float L = 0.0f;
        s.noScatterProbability = noScatterProbability(L, s, record.woLocal);
        s.mediumTransmittance = layerMediumAlong(s, wo.z);
    }

    // The scattering event of the paths that scatter on the way down: one
    // phase draw about wo gives the direction that turns back up and the one
    // that goes on to the inner lobe, whose reflection is drawn with the same
    // pairs as the unscattered path's.
    s.scatteredMade = false;
    s.scatteredEvent = LayerInterfaceEvent{};
    if (s.scatteringOn) {
        sampleSchlickPhaseSplit(s.phase, wo, s.scatteringAnisotropy, random.sampleDouble2());
        const math::Vec3d up(s.phase.phaseUpper.x, s.phase.phaseUpper.y, s.phase.phaseUpper.z);
        if (s.phase.phaseUpperDensity >= 1e-6f && up.z >= kTiny) {
            s.scatteredMade = true;
            // A failed reflection leaves the record empty: that share of the
            // lobe's mass is lost in sampling as evaluation never sees it.
            if (!reflectOffInner(s.scatteredEvent, up, s, math::Vec2d(s.secondPairs[0].x, s.secondPairs[0].y)))
                s.scatteredEvent.reflection = BsdfSampleEntryD{};
        }
    }

    // What a diffuse inner lobe gets back of its own light: the same for
    // every direction pair of this vertex. Its reflectance is the colour the
    // walk recorded for it (the Oren-Nayar colour, or the colour of a lobe
    // turned diffuse).
    s.innerReturn = Lanes8{};
    if (!s.skipLayer && !s.scatteringOn && innerDiffuse(s))
        s.innerReturn = coatDiffuseReturn(coat, s) * second.fresnel;

    // The coat's choice. Without scattering, the coat's share of what the
    // two-interface stack reflects; with it the inner lobe's reflectance is
    // not what comes back, and the coat's reflectance alone decides.
    float sum = 0.0f;
    for (int k = 0; k < kLaneCount; ++k) {
        const float F = first.fresnel[k], G = second.fresnel[k];
        if (s.scatteringOn) {
            sum += F;
            continue;
        }
        const float d = F + (1.0f - F) * G;
        sum += d > 1e-24f ? F / d : 0.0f;
    }
    first.reflectProbability = clampChoiceProbability(sum * 0.125f);
    first.reflects = v < first.reflectProbability;
}

bool MaterialLayer::sampleCoatReflection(BsdfSampleEntryD& e, const LayerShadingState& s,
                                         const math::Vec3d& wo) const
{
    const LayerInterfaceEvent& first = s.firstEvent;
    const double P1 = first.reflectProbability;
    const math::Vec3d mirrored = mirrorD(first.direction, first.normal);
    if (!(mirrored.z >= kTiny) || !(P1 >= kTiny))
        return false;
    e.direction = turnFromLobeD(mirrored, s.coatLobe.rotation);
    if (maxRoughness(s.coatLobe) > 0.005f) {
        EvaluationEntryD c{};
        if (!msaEvaluateReflection(coat, c, e.direction, wo, s.coatLobe, P1))
            return false;
        e.pdf = c.pdf;
        e.reversePdf = c.reversePdf;
        e.weight = c.weight;
        e.reverseWeight = c.reverseWeight;
    } else {
        // A mirror: a discrete direction that evaluation never meets.
        e.pdf = P1;
        e.reversePdf = P1;
        for (int k = 0; k < kLaneCount; ++k)
            e.weight[k] = static_cast<float>(first.fresnel[k] / P1);
        e.reverseWeight = e.weight;
    }
    e.enteredSide = nullptr;
    e.lobe = kAllLanes;
    e.specularity = 1.0f - maxRoughness(s.coatLobe);
    return true;
}

void MaterialLayer::sampleSubstrate(BsdfSampleD& out, LayerShadingState& s, ShadingRecord& record) const
{
    if (record.wavelengths == nullptr || out.randomManager == nullptr)
        return;
    if (out.frontOnly != 0 && !(record.woLocal.z >= 1e-6f))
        return;
    RandomManager& random = *out.randomManager;
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);
    const LayerInterfaceEvent& first = s.firstEvent;
    const double P1 = first.reflectProbability;
    const double u = random.sampleDouble();

    BsdfSampleEntryD e{};
    e.record = &record;
    e.lobe = kAllLanes;
    e.enteredSide = nullptr;
    if (u < P1) {
        if (sampleCoatReflection(e, s, wo))
            out.append(e);
        return;
    }

    // Through the coat, through the medium (perhaps scattered), off the inner
    // lobe, and back out. The medium's branches are the model's own
    // probabilities, so they stay in the density and leave the weight alone;
    // the coat's choice is importance only and is divided out.
    const double t = 1.0 - P1;
    if (!(t >= kTiny))
        return;
    const Lanes8 into = coatTransmission(coat, s, wo.z);
    const float inv = static_cast<float>(1.0 / t);
    const float sS = layerScatterSmoothness(s.scatteringAnisotropy);

    const BsdfSampleEntryD* A = &s.secondEvent.reflection;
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
                // Turned straight back up by the scattering.
                const math::Vec3d x(-s.phase.phaseLower.x, -s.phase.phaseLower.y, -s.phase.phaseLower.z);
                if (!(x.z >= kTiny) || !(s.phase.phaseLowerDensity >= 1e-6f))
                    return;
                const double density = t * (1.0 - P) * schlickPhaseDensity(wo, -x, s.scatteringAnisotropy);
                Lanes8 T;
                layerScatterTransmittanceCos(T, s.mediumAbsorption, s.scatteringColor, wo.z, x.z);
                e.pdf = density;
                e.reversePdf = density;
                e.weight = into * coatTransmission(coat, s, x.z) * T * Lanes8::splat(inv);
                e.reverseWeight = e.weight * Lanes8::splat(static_cast<float>(wo.z / x.z));
                e.direction = x;
                e.specularity = sS;
                if (e.pdf >= kTiny)
                    out.append(e);
                return;
            }
            if (!s.scatteredMade)
                return;
            A = &s.scatteredEvent.reflection;
            branch = (1.0 - P) * (1.0 - f);
            layerPathTransmittanceCos(down, s.mediumAbsorption, s.scatteringColor, wo.z, s.phase.phaseUpper.z);
            scatteredDown = true;
        } else {
            branch = P;
        }
    }

    const math::Vec3d y = A->direction;
    if (!(y.z >= kTiny) || !(A->pdf >= kTiny))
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
            // The density as evaluation computes it: the sampler rounds its
            // azimuth to single precision, which a share of mass near the
            // plane turns into a visible difference.
            const double V = schlickPhaseUpperDensity(y, z, s.scatteringAnisotropy);
            if (!(V > 0.0))
                return;
            Lanes8 T;
            layerPathTransmittanceCos(T, s.mediumAbsorption, s.scatteringColor, y.z, z.z);
            e.pdf = t * branch * (1.0 - N) * V;
            e.reversePdf = e.pdf;
            e.weight = A->weight * throughput * T * coatTransmission(coat, s, z.z);
            e.reverseWeight = e.weight * Lanes8::splat(static_cast<float>(wo.z / z.z));
            e.direction = z;
            e.specularity = sS;
            if (e.pdf >= kTiny)
                out.append(e);
            return;
        }
        branch *= N;
    }
    Lanes8 factor = throughput * coatTransmission(coat, s, y.z) * innerReturnFactor(s, wo, y);
    if (s.mediumOn)
        factor = factor * layerMediumAlong(s, y.z);
    e.pdf = A->pdf * t * branch;
    e.reversePdf = A->reversePdf * t * branch;
    e.weight = A->weight * factor;
    e.reverseWeight = A->reverseWeight * factor;
    e.direction = y;
    e.specularity = scatteredDown ? std::min(A->specularity, sS) : A->specularity;
    if (!(e.pdf >= kTiny))
        return;
    out.append(e);
}

void MaterialLayer::evaluateSubstrate(EvaluationListD& list, const math::Vec3d& wi, LayerShadingState& s,
                                      ShadingRecord& record) const
{
    if (record.wavelengths == nullptr || !(wi.z >= kTiny))
        return;
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);
    if (!(wo.z >= kTiny))
        return;
    const double P1 = s.firstEvent.reflectProbability;
    const auto add = [&](const EvaluationEntryD& e) {
        if (e.pdf >= kTiny && e.reversePdf >= kTiny)
            list.append(e);
    };

    // The coat's glossy reflection (a mirror-like coat is left to sampling).
    if (!s.skipLayer && maxRoughness(s.coatLobe) > 0.005f) {
        EvaluationEntryD c{};
        if (msaEvaluateReflection(coat, c, wi, wo, s.coatLobe, P1)) {
            c.record = &record;
            c.specularity = 1.0f - maxRoughness(s.coatLobe);
            add(c);
        }
    }

    const double t = 1.0 - P1;
    if (!(t >= kTiny))
        return;
    const Lanes8 throughCoat =
        coatTransmission(coat, s, wo.z) * coatTransmission(coat, s, wi.z) * Lanes8::splat(static_cast<float>(1.0 / t));
    const float sS = layerScatterSmoothness(s.scatteringAnisotropy);
    const double P = s.scatteringOn ? s.noScatterProbability : 1.0;
    float Li = 0.0f;
    const double Ni = s.scatteringOn ? noScatterProbability(Li, s, toF(wi)) : 1.0;
    const Lanes8 upStraight = s.mediumOn ? layerMediumAlong(s, wi.z) : Lanes8::splat(1.0f);

    // The inner lobe's reflection from `arriving` to wi, crossing the medium
    // straight on the way up: the branch probability in the densities, the
    // coat's and the medium's attenuation in the weights.
    const auto innerEntry = [&](const math::Vec3d& arriving, double branch, const Lanes8& down, float cap) {
        EvaluationEntryD b{};
        float smoothness = 0.0f;
        bool made = false;
        if (innerBsdf == &base) {
            const MsaLobeContext& lobe = *reinterpret_cast<const MsaLobeContext*>(s.baseLobe);
            made = msaEvaluateReflection(base, b, wi, arriving, lobe, -1.0);
            smoothness = lobe.diffuse != 0 ? 0.0f : 1.0f - maxRoughness(lobe);
        } else {
            made = orenNayar.evaluateD(b, wi, arriving, *reinterpret_cast<const OrenNayarLobeContext*>(s.baseLobe));
        }
        if (!made)
            return;
        const Lanes8 scale = throughCoat * down * upStraight * innerReturnFactor(s, arriving, wi);
        b.pdf *= t * branch;
        b.reversePdf *= t * branch;
        b.weight = b.weight * scale;
        b.reverseWeight = b.reverseWeight * scale;
        b.record = &record;
        b.specularity = std::min(smoothness, cap);
        add(b);
    };
    // A path scattered on its way up off the inner lobe's reflection A.
    const auto upScatterEntry = [&](const BsdfSampleEntryD& A, double branch, const Lanes8& down) {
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
        e.pdf = t * branch * (1.0 - N) * V;
        e.reversePdf = e.pdf;
        e.weight = A.weight * throughCoat * down * T;
        e.reverseWeight = e.weight * Lanes8::splat(static_cast<float>(wo.z / wi.z));
        e.record = &record;
        e.specularity = sS;
        add(e);
    };

    const Lanes8 down = s.mediumOn ? s.mediumTransmittance : Lanes8::splat(1.0f);
    innerEntry(wo, P * Ni, down, 1.0f);
    if (!s.scatteringOn)
        return;
    upScatterEntry(s.secondEvent.reflection, P, down);

    // Scattered on the way down: straight back up, or on to the inner lobe.
    {
        const double density = t * (1.0 - P) * schlickPhaseDensity(wo, -wi, s.scatteringAnisotropy);
        Lanes8 T;
        layerScatterTransmittanceCos(T, s.mediumAbsorption, s.scatteringColor, wo.z, wi.z);
        EvaluationEntryD e{};
        e.pdf = density;
        e.reversePdf = density;
        e.weight = throughCoat * T;
        e.reverseWeight = e.weight * Lanes8::splat(static_cast<float>(wo.z / wi.z));
        e.record = &record;
        e.specularity = sS;
        add(e);
    }
    if (!s.scatteredMade)
        return;
    const math::Vec3d upper(s.phase.phaseUpper.x, s.phase.phaseUpper.y, s.phase.phaseUpper.z);
    const double onward = (1.0 - P) * (1.0 - static_cast<double>(s.phase.phaseSplit));
    Lanes8 scatteredDown;
    layerPathTransmittanceCos(scatteredDown, s.mediumAbsorption, s.scatteringColor, wo.z, upper.z);
    innerEntry(upper, onward * Ni, scatteredDown, sS);
    upScatterEntry(s.scatteredEvent.reflection, onward, scatteredDown);
}

} // namespace ox::tovra
