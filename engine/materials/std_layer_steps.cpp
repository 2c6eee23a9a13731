// The standard material's layer steps (see std_layer_steps.h).

#include "engine/materials/std_layer_steps.h"

#include <cfloat>
#include <cmath>

#include "engine/bsdf/phase.h"
#include "engine/sampling/random_manager.h"
#include "engine/spectral/fresnel.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

namespace {

// A direction turned about the normal by +a (half-angle form of the sine
// and cosine, as the lobe routines turn theirs).
math::Vec3f turnedIn(const math::Vec3f& v, float a)
{
    // A zero angle hands v back bit for bit, with no sine, cosine or rounding on the way.
    if (a == 0.0f)
        return v;
    // Example: a = 90 degrees gives sh = ch = 0.7071, so c = 0 and s = 1, and (1, 0, z) becomes
    // (0, 1, z). z is not touched, so tests on the cosine to the normal hold in both frames.
    const float sh = std::sin(0.5f * a), ch = std::cos(0.5f * a);
    const float c = 1.0f - 2.0f * sh * sh, s = 2.0f * sh * ch;
    return math::Vec3f(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

// Undoes turnedIn for the same angle. A direction built in the lobe's turned frame has to come
// back through here before it is stored as a sample direction.
math::Vec3f turnedOut(const math::Vec3f& v, float a) { return turnedIn(v, -a); }

float maxOf(const float r[2]) { return r[0] > r[1] ? r[0] : r[1]; }

const WavelengthSet* wavelengthsOf(const SpecularLobeState& lobe)
{
    // A lobe without a context yields null, which goes on to fresnelLanes as its wavelength
    // argument.
    return lobe.context != nullptr ? lobe.context->wavelengths : nullptr;
}

} // namespace

void StdLayerSteps::passThroughSampleF(BsdfSample& out, const math::Vec3f& wi, StdLayerState& state,
                                     const Lanes8* etaOut) const
{
    // The sample keeps pointers to etaOut and state, not copies, so both have to outlive it.
    out.pdf = 1.0f;
    out.weight = Lanes8::splat(1.0f);
    out.direction = math::Vec3f(-wi.x, -wi.y, -wi.z);
    out.enteredSide = etaOut;
    out.specularity = 1.0f;
    out.lobe = kAllLanes;
    out.record = &state;
}

// Works in a fixed order: scatter, attenuation, then the substrate lobe, each step reading what
// the one before left in state. A false return can leave state.layer and the scratch fields half
// updated, so they must not be used then.
bool StdLayerSteps::sampleLayerAndSubstrate(StdLayerState& state, const math::Vec3f& wi, const math::Vec2f& u) const
{
    StdLayerRecord& layer = state.layer;
    sampleLayerScatter(layer, math::Vec3d(wi.x, wi.y, wi.z), layer.g, math::Vec2d(u.x, u.y));
    const math::Vec3f d = layer.directionA;
    // The comparisons are negated so that a NaN density or direction is rejected along with small
    // ones. The scattered direction has to have a positive z, since its cosine is used below.
    if (!(layer.scatterPdf >= 1e-6f) || !(d.z >= 1e-6f))
        return false;
    // Computed before the subsurface return, so spectrumA is filled for that substrate too, while
    // layer.results stays as it was.
    layerAttenuation(layer.spectrumA, layer.depth, layer.colour, wi.z, d.z, layer.distance);
    if (currentSubstrate == &subsurface)
        return true;

    if (substrate == 0) {
        // The scattered path meets the surface interface from below.
        const SpecularLobeState& lobe = state.surfaceLobe;
        // The normal sampler works in the lobe's turned frame, so d is turned in first.
        const math::Vec3f dl = turnedIn(d, lobe.rotation);
        u32 attempts = 0;
        const float c = surfaceBsdf.sampleNormalPairsF(state.scratchNormal.data(), attempts, dl.data(), lobe,
                                                       state.pairs);
        if (!(c >= 1e-6f))
            return false;
        if (state.layerDisabled != 0) {
            state.scratchFresnel = Lanes8{};
        } else {
            // The far side takes the surface's own index on all lanes and no absorption, unlike
            // sampleSurfaceLobeF, which uses the lobe's etaIn and k. The cosine is cut at 1
            // because rounding can carry it slightly past.
            const Lanes8 inside = Lanes8::splat(surfaceBsdf.ownIor);
            fresnelLanes(state.scratchFresnel, c < 1.0f ? c : 1.0f, *lobe.etaOut, inside, nullptr, nullptr,
                         wavelengthsOf(lobe), lobe.filmThickness, lobe.filmIor, surfaceBsdf.ggx.reflectanceMode != 0);
        }
        // No substrate path was measured here. FLT_MAX stands apart from a real length, which
        // layerPathTransmission caps at 1e6.
        for (float& v : layer.results)
            v = FLT_MAX;
        return true;
    }

    const SpecularLobeState& lobe = state.substrateLobe;
    // Cleared so that nothing from an earlier draw survives in fields the lobe below does not
    // write.
    state.scratchSample = BsdfSample{};
    if (currentSubstrate == &substrateBsdf) {
        const math::Vec3f dl = turnedIn(d, lobe.rotation);
        u32 attempts = 0;
        const float c = substrateBsdf.sampleNormalPairsF(state.scratchNormal.data(), attempts, dl.data(), lobe,
                                                         state.pairs);
        if (!(c >= 1e-6f))
            return false;
        // With a preset reflectance the lanes of lobe.n are already the reflectance, so no Fresnel
        // term is computed from them.
        if (lobe.presetReflectance != 0)
            state.scratchFresnel = lobe.n;
        else
            fresnelLanes(state.scratchFresnel, c < 1.0f ? c : 1.0f, *lobe.etaOut, *lobe.etaIn, nullptr, lobe.k,
                         wavelengthsOf(lobe), lobe.filmThickness, lobe.filmIor,
                         substrateBsdf.ggx.reflectanceMode != 0);
        if (!substrateBsdf.sampleReflectionF(state.scratchSample, state.scratchFresnel, dl.data(),
                                             state.scratchNormal.data(), lobe))
            return false;
    } else {
        state.scratchFresnel = lobe.n;
        // The diffuse lobe takes its numbers from the second pre-drawn pair, not from the u that
        // chose the scattered direction.
        const math::Vec2f pair(state.pairs[1][0], state.pairs[1][1]);
        if (!orenNayar.sample(state.scratchSample, state.diffuseLobe, d, pair))
            return false;
    }
    state.scratchDirA = d;
    state.scratchDirB = state.scratchSample.direction;
    float lengthA = 0.0f, lengthB = 0.0f;
    // Slots 0 and 1 take the transmissions along the scattered and the substrate direction, slots
    // 2 and 3 the matching lengths. Only the z of each direction is read.
    layer.results[0] = layerPathTransmission(lengthA, layer, state.scratchDirA);
    layer.results[1] = layerPathTransmission(lengthB, layer, state.scratchDirB);
    layer.results[2] = lengthA;
    layer.results[3] = lengthB;
    return true;
}

bool StdLayerSteps::sampleSurfaceThroughLayer(BsdfSample& out, RandomManager& sampler, Lanes8& through, float& weight,
                                            float& roughness, StdLayerState& state) const
{
    bool attenuates = layerAttenuates != 0;
    out.pdf = 0.0f;
    // Stays at -1 unless the path gets as far as the scattering events below, which set it to 0 or
    // more.
    roughness = -1.0f;
    if (state.substrateData == nullptr)
        return false;
    // A disabled layer in Inherit mode lets a refracted path through with weight 1 and no tint;
    // the other modes still apply the events.
    if (state.layerDisabled != 0 && mediumOpacity == Inherit)
        attenuates = false;

    const float u = sampler.sampleFloat();
    sampleSurfaceLobeF(out, state.surfaceArgs, state.surfaceDirA, state.surfaceDirB, u, state.surfaceLobe, state.w,
                       state);
    if (!(out.pdf >= 1e-6f))
        return false;

    if (out.enteredSide == nullptr) {
        // Reflected off the surface: a final sample.
        out.record = &state;
        // Roughness 0 gives 1 and roughness 1 gives 0.01.
        out.specularity = 1.0f - 0.99f * maxOf(state.surfaceLobe.roughness);
        return false;
    }

    // Refracted into the layer.
    weight = 1.0f;
    if (!attenuates) {
        through = Lanes8::splat(1.0f);
        return true;
    }
    const StdLayerRecord& layer = state.layer;
    const float e = layer.e, f = layer.f;
    // First event: the path goes on along the refracted direction already in out. Past this test e
    // <= f holds, which the threshold below relies on.
    if (e > f) {
        through = layer.spectrumE;
        weight = e;
        return true;
    }
    const float g = layer.g;
    if (g >= 0.0f) {
        // The fourth power of g, cut at 0.995: g = 0.5 gives 0.0625. A negative g counts as 0.
        const float g4 = (g * g) * (g * g);
        roughness = g4 < 0.995f ? g4 : 0.995f;
    } else {
        roughness = 0.0f;
    }
    weight = 1.0f - e;
    // Rescales the band between e and f to what is left after e. With e = 0.2 and f = 0.6 the
    // threshold is 0.5; m = 0.3 misses it, m = 0.7 passes and gives weight 0.3 x 0.8 = 0.24.
    if (layer.m <= (f - e) / (1.0f - e)) {
        weight = (1.0f - layer.m) * (1.0f - e);
        through = layer.spectrumA;
        // directionA and spectrumA are what sampleLayerAndSubstrate leaves in the record.
        // directionA points up there, so it is negated to carry the path down into the layer.
        if (layer.directionA.z >= 1e-6f) {
            out.direction = math::Vec3f(-layer.directionA.x, -layer.directionA.y, -layer.directionA.z);
            return true;
        }
        out.pdf = 0.0f;
        return false;
    }
    const math::Vec3d b(layer.directionB.x, layer.directionB.y, layer.directionB.z);
    const math::Vec3d shading(state.woLocal.x, state.woLocal.y, state.woLocal.z);
    layerTransmittance(through, layer.depth, layer.colour, b, shading);
    if (-layer.directionB.z >= 1e-6f) {
        // The path leaves on the upper side, so the index set by the refraction is cleared. The
        // sample is complete here and the return value is false even though it succeeded.
        out.enteredSide = nullptr;
        out.weight *= through;
        out.pdf = (1.0f - e) * layer.r * (1.0f - state.w);
        out.direction = math::Vec3f(-layer.directionB.x, -layer.directionB.y, -layer.directionB.z);
        out.specularity = roughness;
        out.lobe = kAllLanes;
        out.record = &state;
    } else {
        out.pdf = 0.0f;
    }
    return false;
}

// ---- layer services ---------------------------------------------------------------------------

void StdLayerSteps::sampleSurfaceLobeF(BsdfSample& out, const float* /*args*/, const math::Vec3f& dirA,
                                     const math::Vec3f& /*dirB*/, float u, const SpecularLobeState& lobe, float w,
                                     StdLayerState& state) const
{
    // Each early return below leaves this 0, which the caller reads as a failed sample.
    out.pdf = 0.0f;
    const math::Vec3f wl = turnedIn(dirA, lobe.rotation);
    float m[3];
    u32 attempts = 0;
    const float c = surfaceBsdf.sampleNormalPairsF(m, attempts, wl.data(), lobe, state.pairs);
    if (!(c >= 1e-6f))
        return;
    Lanes8 F;
    fresnelLanes(F, c < 1.0f ? c : 1.0f, *lobe.etaOut, *lobe.etaIn, nullptr, lobe.k, wavelengthsOf(lobe),
                 lobe.filmThickness, lobe.filmIor, surfaceBsdf.ggx.reflectanceMode != 0);
    if (u < w) {
        if (!surfaceBsdf.sampleReflectionF(out, F, wl.data(), m, lobe)) {
            out.pdf = 0.0f;
            return;
        }
        // Reaching this branch means u < w, so with u at 0 or above w is positive and the division
        // is finite. The density gains the factor w that the weight loses.
        out.pdf *= w;
        out.weight *= 1.0f / w;
        return;
    }
    // Refraction into the layer.
    const int lane = lobe.lane & 7;
    const float e = (*lobe.etaOut)[lane] / (*lobe.etaIn)[lane];
    // Squared cosine of the refracted direction by Snell's law, on the hero lane alone; the other
    // lanes share that direction. Example: e = 1.5 and c = 0.6 give 1 - 0.64 x 2.25 = -0.44, total
    // internal reflection, so no sample.
    const float k = 1.0f - (1.0f - c * c) * e * e;
    if (!(k >= 0.0f))
        return;
    const float a = c * e - std::sqrt(k);
    const math::Vec3f t(m[0] * a - wl.x * e, m[1] * a - wl.y * e, m[2] * a - wl.z * e);
    if (!(t.z <= -1e-6f))
        return;
    const float inv = 1.0f / (1.0f - w);
    for (int l = 0; l < kLaneCount; ++l)
        out.weight[l] = (1.0f - F[l]) * inv;
    // This is only the chance of choosing refraction; the density of the microfacet normal is not
    // part of it.
    out.pdf = 1.0f - w;
    out.direction = turnedOut(t, lobe.rotation);
    out.enteredSide = lobe.etaIn;
    out.specularity = lobe.specularity;
    out.lobe = kAllLanes;
    out.record = &state;
}

void StdLayerSteps::sampleLayerScatter(StdLayerRecord& layer, const math::Vec3d& wi, float g, const math::Vec2d& u)
{
    math::Vec3d d;
    const double pdf = sampleSchlickPhase(d, wi, g * 0.9381f, u);
    layer.directionA = math::Vec3f(static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z));
    layer.scatterPdf = static_cast<float>(pdf);
}

void StdLayerSteps::layerAttenuation(Lanes8& out, const Lanes8& depth, const Lanes8& colour, double cos1, double cos2,
                                   double /*distance*/)
{
    // The cosines come from floats, so in practice the factor is 1 only when they are equal.
    // Example: depth 0.5 and colour 0.9 give 0.546, doubled 1.09, cut to 1.
    const float twice = std::fabs(cos1 - cos2) > 1e-16 ? 2.0f : 1.0f;
    for (int l = 0; l < kLaneCount; ++l) {
        const float v = std::exp(-depth[l]) * colour[l] * twice;
        out[l] = v < 1.0f ? v : 1.0f;
    }
}

void StdLayerSteps::layerTransmittance(Lanes8& out, const Lanes8& depth, const Lanes8& colour, const math::Vec3d& a,
                                     const math::Vec3d& b)
{
    // Example: a.z = -0.5 and b.z = 0.5 give term 1; with depth 1 and colour 0.5 a lane becomes
    // (0.368 + 1) x 0.5 = 0.684.
    const double divisor = std::fabs(a.z) + b.z;
    const float term = divisor >= 1e-24 ? static_cast<float>(1.0 / divisor) : 0.0f;
    for (int l = 0; l < kLaneCount; ++l) {
        const float v = (std::exp(-depth[l]) + term) * colour[l];
        out[l] = v < 1.0f ? v : 1.0f;
    }
}

float StdLayerSteps::layerPathTransmission(float& length, const StdLayerRecord& layer, const math::Vec3f& dir)
{
    constexpr float kMaxLength = 1e6f;
    // A direction level with the layer or pointing down gets the cap, not a division by zero or a
    // negative length.
    length = dir.z > 0.0f ? layer.distance / dir.z : kMaxLength;
    length = length < kMaxLength ? length : kMaxLength;
    if (layer.g == 0.0f && layer.depth.maxLane() <= 0.0f)
        return 1.0f; // nothing scatters in the layer
    // Has to come before the division by the thickness below. For thickness 0.1, z = 0.5 and mean
    // depth 0.3 the length is 0.2 and the result exp(-0.6) = 0.549.
    if (!(layer.distance > 0.0f))
        return 1.0f;
    return std::exp(-layer.depth.mean() * length / layer.distance);
}

} // namespace ox::tovra
