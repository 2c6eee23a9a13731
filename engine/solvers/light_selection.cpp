/*
 * Chooses one light for a shading point, samples a point on it and gives the density of that
 * choice, with number helpers for weighing very large or very small densities. sampleLight and
 * lightPdf are two halves of one calculation: both take the sides from lobeFlags and the
 * candidates from isCandidate, so a change to either test has to reach both or the density no
 * longer matches the sampling. sampleLightUniform and uniformLightPdf form a second pair without
 * those candidate tests. Nothing is kept between calls; results go into the caller's choice or
 * query.
 */
#include "engine/solvers/light_selection.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/render_instance.h"
#include "engine/lights/emitter.h"

namespace ox::tovra {

// ---- extended-range numbers -------------------------------------------------------

void ExtendedDouble::renormalise()
{
    // Path densities are products of dozens of factors either side of 1: the
    // mantissa is kept well inside f64 range both ways, so neither an
    // overflow nor an underflow to zero can decide a weight.
    if (!std::isfinite(mantissa) || mantissa == 0.0)
        return;
    // One step is about 3.4e38, far less than the width of the allowed range, so a value scaled
    // down here cannot land below 1e-64 and set off the second loop. For example 1e70 becomes
    // about 2.9e31 with 128 added to the exponent. Scaling by a power of two loses no digits.
    while (std::fabs(mantissa) > 1e64) {
        mantissa = std::ldexp(mantissa, -128);
        exponent += 128;
    }
    while (std::fabs(mantissa) < 1e-64) {
        mantissa = std::ldexp(mantissa, 128);
        exponent -= 128;
    }
}

ExtendedDouble& ExtendedDouble::multiply(const ExtendedDouble& b)
{
    // Two renormalised mantissas give at most 1e128, which f64 holds easily, so renormalising
    // after the product is early enough.
    mantissa *= b.mantissa;
    exponent += b.exponent;
    renormalise();
    return *this;
}

ExtendedDouble& ExtendedDouble::add(const ExtendedDouble& b)
{
    // Zeros are handled before the exponents are compared, because a zero may carry any exponent
    // and a large one would shift the other number away.
    if (b.mantissa == 0.0)
        return *this;
    if (mantissa == 0.0) {
        *this = b;
        return *this;
    }
    if (exponent == b.exponent) {
        mantissa += b.mantissa;
    } else if (exponent > b.exponent) {
        // The difference is taken in 64 bits, as two i32 exponents can lie further apart than an
        // i32 holds. From 1024 on the smaller term is dropped: mantissas differ by at most about
        // 2^425, so it would be far below the last digit of the sum.
        const i64 d = i64(exponent) - i64(b.exponent);
        if (d < 1024)
            mantissa += std::ldexp(b.mantissa, -static_cast<int>(d));
    } else {
        const i64 d = i64(b.exponent) - i64(exponent);
        mantissa = d < 1024 ? b.mantissa + std::ldexp(mantissa, -static_cast<int>(d)) : b.mantissa;
        exponent = b.exponent;
    }
    renormalise();
    return *this;
}

double ExtendedDouble::value() const
{
    // With a mantissa between 1e-64 and 1e64, an exponent of 4096 either way already gives
    // infinity or zero, so the clamp does not alter the result.
    const i32 e = std::clamp(exponent, -4096, 4096);
    return std::ldexp(mantissa, e);
}

ExtendedDouble operator*(ExtendedDouble a, const ExtendedDouble& b)
{
    return a.multiply(b);
}

ExtendedDouble operator+(ExtendedDouble a, const ExtendedDouble& b)
{
    return a.add(b);
}

double powerHeuristic(const ExtendedDouble& a, const ExtendedDouble& b)
{
    // For a = 3 and b = 4 this gives 9 / 25 = 0.36; squaring in extended range keeps the ratio
    // even where the plain squares would overflow or vanish.
    const ExtendedDouble a2 = a * a;
    const ExtendedDouble sum = a2 + b * b;
    if (sum.mantissa == 0.0)
        return 0.0;
    // The quotient of two extended numbers: mantissas divided, exponents
    // subtracted; the result is at most 1, so its exponent cannot overflow.
    const double q = a2.mantissa / sum.mantissa;
    const i64 e = i64(a2.exponent) - i64(sum.exponent);
    // The mantissa quotient is at most about 2^425, so below this exponent the result is under the
    // smallest f64 anyway.
    if (e < -2000)
        return 0.0;
    return std::ldexp(q, static_cast<int>(std::min<i64>(e, 0)));
}

// ---- roulette and mapping -------------------------------------------------------

RouletteProbability rouletteProbability(float p, float q, float r, u32 k)
{
    // Tested first, so a path with next to no throughput ends even within its first three bounces.
    if (p < 1e-9f)
        return {0.0f, 0.0f};
    if (r > 0.5f || k < 3)
        return {1.0f, 0.0f};
    // Here p = 0.5 continues with 0.5, while p = 0.05 falls through to the floor of 0.2 and loses
    // its companion value.
    if (p > 0.2f)
        return {std::min(p, 0.99f), q};
    return {0.2f, 0.0f};
}

math::Vec2f directionToSquare(float x, float y, float z)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return {0.0f, 0.0f};
    constexpr float twoPi = 6.2831853071795864f;
    float phi = std::atan2(y, x);
    // atan2 returns -π to π, so one turn is enough: (0, -1, 0) gives -π/2, then 3π/2, and the
    // result (0.5, 0.75). A tiny negative azimuth can round to a full turn, so v may be exactly 1.
    while (phi < 0.0f)
        phi += twoPi;
    const float u = (std::clamp(z, -1.0f, 1.0f) + 1.0f) * 0.5f;
    return {u, phi / twoPi};
}

// ---- light selection ------------------------------------------------------------

namespace {

// A candidate: the light and the record its emitter prepared.
struct Candidate {
    // Points into the caller's array, so a choice made from it is valid only as long as that
    // array.
    const LightRecord* light;
    ConeFootprint footprint;
};

float capBelowOne(double u)
{
    // A double just under 1, such as 0.99999999, rounds to 1.0f here, which is why the cap follows
    // the conversion. NaN fails the comparison and becomes the cap too.
    const float f = static_cast<float>(u);
    return f < kBelowOne ? std::max(f, 0.0f) : kBelowOne;
}

// trunc(n·u) kept inside 0..n-1 (u of 1 or more picks the last one) and
// the rest of n·u.
u64 choose(u64 n, double u, double& rest)
{
    // With n = 4 and u = 0.7 the product is 2.8: index 2, rest 0.8. The rest is again spread
    // evenly over 0 to 1, so callers use it as a further random number. n must not be 0, or n - 1
    // below would wrap.
    const double scaled = double(n) * std::max(u, 0.0);
    u64 i = static_cast<u64>(scaled);
    if (i >= n)
        i = n - 1;
    // With u = 1 the last index is picked and the rest is 1, so callers cap it before sampling.
    rest = scaled - double(i);
    return i;
}

const Emitter* emitterOf(const LightRecord& light)
{
    // The flag is what permits the downcast below; a light without it is treated as having no
    // emitter of its own.
    if (light.emitter == nullptr || (light.emitter->flags & kMaterialEmitter) == 0)
        return nullptr;
    return static_cast<const Emitter*>(light.emitter);
}

// The reach test of the light's surface and the emitter's candidate record.
bool isCandidate(const LightRecord& light, const LightChoicePoint& point, const math::Vec3f& normal, u32 sides,
                 ConeFootprint& footprint)
{
    const Instance* instance = light.instance;
    if (instance == nullptr || instance->intersector == nullptr)
        return false;
    const bool both = (sides & LightSample::kAcceptFront) != 0 && (sides & LightSample::kAcceptBack) != 0;
    const bool front = (sides & LightSample::kAcceptFront) != 0;
    if (!instance->intersector->inFrontOfPlane(point.hit.point, normal, *instance, front, both))
        return false;
    // sampleLight reuses a rejected light's slot for the next one, so the footprint must be
    // cleared before the emitter fills it.
    footprint = ConeFootprint();
    const Emitter* emitter = emitterOf(light);
    return emitter == nullptr || emitter->cullByAperture(footprint, point.hit.point, light);
}

// Samples a point of `light` for the shading point; the density is the
// light's own (the caller divides).
bool samplePointOn(const LightRecord& light, const LightChoicePoint& point, u32 sides,
                   const ConeFootprint* footprint, float x, math::Vec2f u, LightSample& sample)
{
    const Instance* instance = light.instance;
    if (instance == nullptr || instance->intersector == nullptr)
        return false;
    sample = LightSample();
    sample.instance = instance;
    sample.flags = sides;
    if (footprint != nullptr && footprint->valid != 0) {
        // The emitter's footprint concentrates the samples where its cone
        // meets the shape.
        SurfaceSample s;
        if (!instance->intersector->sampleFromPoint(s, *instance, footprint, x, u))
            return false;
        const math::Vec3f position(float(s.position.x), float(s.position.y), float(s.position.z));
        if (!sample.setFromPoint(point.hit, position, s.normal, s.uv, float(s.pdf), s.primitive))
            return false;
        // The footprint's density is per unit area, as its lightPdf counterpart reports it.
        sample.flags |= LightSample::kPerArea;
    } else if (!instance->intersector->sampleLight(sample, point.hit, x, u)) {
        return false;
    }
    // A density of zero or NaN counts as a failure, though the sample has been overwritten by
    // then.
    return sample.pdf > 0.0f;
}

} // namespace

u32 lobeFlags(const LightChoicePoint& point, bool flip)
{
    if (point.kind == LightChoicePoint::kVolumePoint)
        return LightSample::kAcceptFront | LightSample::kAcceptBack;
    const bool geometryBit = (point.geometryFlags & 0x4u) != 0;
    // With only the transmit bit set and the geometry bit set, the point takes no light unflipped,
    // but takes the back side when flip is true. Material bit 0 or bit 2 switches this test off.
    if ((point.materialFlags & 0x1u) == 0 && (point.materialFlags & 0x4u) == 0 && geometryBit != flip)
        return 0;
    u32 sides = 0;
    if ((point.materialFlags & 0x1u) != 0)
        sides |= LightSample::kAcceptFront;
    if ((point.materialFlags & 0x2u) != 0)
        sides |= LightSample::kAcceptBack;
    return sides;
}

bool sampleLight(const SampledLights& lights, const LightChoicePoint& point, LightChoice& out, double u,
                 double u1, double u2, u64 mask)
{
    const u64 n = lights.count;
    if (n == 0 || lights.records == nullptr)
        return false;
    const u32 sides = lobeFlags(point);
    if (sides == 0)
        return false;
    const math::Vec2f pair(capBelowOne(u1), capBelowOne(u2));

    // This branch reads neither the mask nor a footprint; lightPdf likewise keeps the full count
    // and an empty footprint here.
    if (n > kMaxLightCandidates) {
        double rest = 0.0;
        const LightRecord& light = lights.records[choose(n, u, rest)];
        if (!samplePointOn(light, point, sides, nullptr, capBelowOne(rest), pair, out.sample))
            return false;
        out.pdf = double(out.sample.pdf) / double(n);
        out.light = &light;
        return true;
    }

    Candidate candidates[kMaxLightCandidates];
    u32 m = 0;
    for (u64 i = 0; i < n && m < kMaxLightCandidates; ++i) {
        // Mask bits follow the index in the records array; i stays below 64 here, so the shift is
        // defined.
        if ((mask & (u64(1) << i)) == 0)
            continue;
        Candidate& c = candidates[m];
        if (isCandidate(lights.records[i], point, point.normal, sides, c.footprint)) {
            c.light = &lights.records[i];
            ++m;
        }
    }
    if (m == 0)
        return false;
    double rest = 0.0;
    const Candidate& chosen = candidates[choose(m, u, rest)];
    if (!samplePointOn(*chosen.light, point, sides, &chosen.footprint, capBelowOne(rest), pair, out.sample))
        return false;
    // Divided by the candidates that passed, not by all lights: with 3 of 10 left, each was picked
    // with probability 1/3.
    out.pdf = double(out.sample.pdf) / double(m);
    out.light = chosen.light;
    return true;
}

const LightRecord* sampleLightUniform(const SampledLights& lights, const LightChoicePoint& point,
                                      LightChoice& out, double& uRest, double u, double u1, double u2)
{
    const u64 n = lights.count;
    if (n == 0 || lights.records == nullptr)
        return nullptr;
    const u64 i = choose(n, u, uRest);
    const LightRecord& light = lights.records[i];
    // The uniform choice makes no lobe test: a point without lobes takes
    // the light from either side.
    u32 sides = lobeFlags(point);
    if (sides == 0)
        sides = LightSample::kAcceptFront | LightSample::kAcceptBack;
    const math::Vec2f pair(capBelowOne(u1), capBelowOne(u2));
    // uRest returns the same number that, capped, drives this point sampling, so it is not a fresh
    // random number for the caller.
    if (!samplePointOn(light, point, sides, nullptr, capBelowOne(uRest), pair, out.sample))
        return nullptr;
    out.pdf = double(out.sample.pdf) / double(n);
    out.light = &light;
    return &light;
}

double lightPdf(const SampledLights& lights, const LightChoicePoint& point, const LightRecord& hitLight, u64 mask,
                bool flip, LightPdfQuery& query)
{
    const u64 n = lights.count;
    if (n == 0 || lights.records == nullptr || hitLight.instance == nullptr ||
        hitLight.instance->intersector == nullptr)
        return 0.0;
    const u32 sides = lobeFlags(point, flip);
    if (sides == 0)
        return 0.0;
    // A flipped query tests reach against the opposite normal, in step with the flipped lobe test.
    const math::Vec3f normal = flip ? -point.normal : point.normal;

    double divisor = double(n);
    ConeFootprint hitFootprint;
    if (n <= kMaxLightCandidates) {
        u32 m = 0;
        bool found = false;
        for (u64 i = 0; i < n && m < kMaxLightCandidates; ++i) {
            if ((mask & (u64(1) << i)) == 0)
                continue;
            ConeFootprint footprint;
            if (!isCandidate(lights.records[i], point, normal, sides, footprint))
                continue;
            ++m;
            // Lights are matched by address, so with 64 lights or fewer hitLight must be an
            // element of the records array; a copy would get density 0.
            if (&lights.records[i] == &hitLight) {
                found = true;
                hitFootprint = footprint;
            }
        }
        // A light that is masked out or cannot reach the point could not have been picked, so its
        // density is 0.
        if (m == 0 || !found)
            return 0.0;
        divisor = double(m);
    }

    const Instance& instance = *hitLight.instance;
    query.instance = &instance;
    double density = 0.0;
    if (hitFootprint.valid != 0) {
        density = instance.intersector->pdfFromPoint(instance, query.primitive, &hitFootprint);
        query.flags |= LightSample::kPerArea;
    } else if (instance.intersector->atInfinity) {
        // A dome prices the cell its direction escapes to, per unit area of
        // the sphere it stands for (the measure its light samples carry).
        density = instance.intersector->pdfFromPoint(instance, query.primitive, nullptr);
        query.flags |= LightSample::kPerArea;
    } else {
        if (!instance.intersector->lightPdf(query))
            return 0.0;
        density = double(query.pdf);
    }
    // Written as a negation so that NaN also ends as 0.
    if (!(density > 0.0))
        return 0.0;
    return density / divisor;
}

double uniformLightPdf(const SampledLights& lights, const LightRecord& hitLight, LightPdfQuery& query)
{
    // No mask, lobe or reach test appears here because sampleLightUniform lets none of them
    // exclude a light.
    if (lights.count == 0 || hitLight.instance == nullptr || hitLight.instance->intersector == nullptr)
        return 0.0;
    const Instance& instance = *hitLight.instance;
    query.instance = &instance;
    double density = 0.0;
    if (instance.intersector->atInfinity) {
        density = instance.intersector->pdfFromPoint(instance, query.primitive, nullptr);
        query.flags |= LightSample::kPerArea;
    } else if (instance.intersector->lightPdf(query)) {
        density = double(query.pdf);
    }
    return density > 0.0 ? density / double(lights.count) : 0.0;
}

} // namespace ox::tovra
