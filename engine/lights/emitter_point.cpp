/*
 * Computes emission and light-tracing directions for a source without extent and for a disk that
 * emits into a cone. Parsing turns node values into a power and, for the cone, into two cosines
 * that the later operations compare directions against. Both evaluation calls of each class end in
 * one shared helper, so light received at a shading point and light sent out by light tracing
 * agree. Each sampling method has a matching pdf method, and the two must be changed together. A
 * dark emitter yields zero emission and a zero pdf.
 */
#include "engine/lights/emitter_point.h"

#include <cmath>

#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/input_reports.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

// Takes a full aperture in degrees straight to its half angle in radians: 90 degrees gives pi/4.
constexpr double kHalfDegreeToRadian = 0.008726646259971648; // π/360
constexpr double kInvFourPi = 0.07957747154594767;
constexpr float kFourPiF = 12.566370964050293f;
constexpr double kInvPi = 1.0 / M_PI;

// The negated comparison also sends NaN to 0.01. The upper limit keeps the half angle below 90
// degrees, so its cosine stays positive.
float clampAperture(double a)
{
    if (!(a > 0.01))
        a = 0.01;
    return static_cast<float>(a > 179.99 ? 179.99 : a);
}

} // namespace

// ---- point -----------------------------------------------------------------------------------

EmitterPoint::EmitterPoint(const sdk::Node& n) : Emitter(n)
{
    lobeCount = 0;
    EmitterPoint::parseNode(n);
}

EmitterPoint::~EmitterPoint() { colourInput = sdk::Input(); }

bool EmitterPoint::parseNode(const sdk::Node& n)
{
    Emitter::parseNode(n);
    colourInput = nodeInput(n, "color");
    pointColour = colour;
    const double p = lightAmount(n, "multiplier", 1.0) * lightAmount(n, "intensity", 1.0) * 0.006;
    power = static_cast<float>(p);
    // Tested after narrowing to float, so a product that fits a double but overflows a float is
    // caught as well.
    if (!std::isfinite(power) || power == 0.0f) {
        power = 0.0f;
        reportDark("its power is zero or not finite");
    }
    return true;
}

void EmitterPoint::prepare() { flags |= kMaterialPrepared; }

bool EmitterPoint::beginShading(ShadingRecord&, RandomManager*, const math::Vec3f&, const math::Vec3f&,
                                const Lanes8*, const Lanes8*, i32, u8)
{
    return false;
}

// The two random numbers go unused because the frame's normal is already the random direction. The
// weight is the reciprocal of the returned pdf. A dark light returns 0 without writing any output,
// so the pdf has to be checked before the outputs are read.
double EmitterPoint::sampleDirection(Lanes8& weights, math::Vec3d& origin, const math::Vec3d& p,
                                     math::Vec3d& direction, const ShadingFrame& frame, double, double) const
{
    if (isDark())
        return 0.0;
    direction = math::Vec3d(frame.normal.x, frame.normal.y, frame.normal.z);
    origin = p;
    weights = Lanes8::splat(kFourPiF);
    return kInvFourPi;
}

bool EmitterPoint::emissionConnected() const { return colourInput && colourInput.connected(); }

void EmitterPoint::radianceTowards(Lanes8& out, const ShadingRecord&, const math::Vec3f&) const { out = Lanes8{}; }

// Scales the colour lanes by power over the white spectrum's radiant integral. The negated test
// rejects a NaN integral as well as a tiny one before the division. The colour is the constant
// taken at parse time; a connected colour input is not evaluated here.
Lanes8 EmitterPoint::intensityLanes(const WavelengthSet& set) const
{
    if (!(whiteRadiant > 1e-9) || isDark())
        return Lanes8{};
    Lanes8 out = colourLanes(set, pointColour);
    out *= static_cast<float>(static_cast<double>(power) / whiteRadiant);
    return out;
}

void EmitterPoint::evalEmission(Lanes8& out, const WavelengthSet& set, const LightSample&) const
{
    out = intensityLanes(set);
}

void EmitterPoint::emissionAtSample(Lanes8& out, const WavelengthSet& set, const EmissionPoint&, const math::Vec3f&,
                                    const math::Vec2f*) const
{
    out = intensityLanes(set);
}

double EmitterPoint::directionPdf(const math::Vec3d&, const math::Vec3d&, const ShadingFrame&) const
{
    return isDark() ? 0.0 : kInvFourPi;
}

// ---- spot ------------------------------------------------------------------------------------

EmitterCone::EmitterCone(const sdk::Node& n) : Emitter(n)
{
    // beginShading casts its record to this type, so the size given here has to match it.
    stateSize = sizeof(EmitterShadingRecord);
    lobeCount = 0;
    EmitterCone::parseNode(n);
}

EmitterCone::~EmitterCone() { colourInput = sdk::Input(); }

bool EmitterCone::parseNode(const sdk::Node& n)
{
    Emitter::parseNode(n);
    const float a = clampAperture(declaredReal(n, "aperture", 90.0));
    double p = declaredReal(n, "penumbra", 0.0);
    // A negative penumbra may reach at most the aperture itself; NaN also lands on that limit.
    if (!(p > -a))
        p = -a;
    if (p > 179.99)
        p = 179.99;
    // A positive penumbra widens the cone outwards, a negative one softens it inwards. Aperture 60
    // with penumbra 10 gives outer 80 and inner 60; with penumbra -10 it gives outer 60 and inner
    // 40.
    double outer = a;
    double inner = a + 2.0 * p;
    if (p > 0.0) {
        outer = a + 2.0 * p;
        inner = a;
    }
    // The sums above can pass 180 degrees or fall below 0, so both are clamped again before their
    // cosines are taken.
    const float outerC = clampAperture(outer);
    const float innerC = clampAperture(inner);

    colourInput = nodeInput(n, "color");
    power = static_cast<float>(lightAmount(n, "multiplier", 1.0) * lightAmount(n, "intensity", 1.0) * 4.0);

    const sdk::Input out = nodeInput(n, "output");
    const String mode = out ? out.asString(true) : String();
    // Any other value, a missing one included, selects the total-power mode, in which
    // emissionTowards divides by the disk's area. The other branch clears the flag so that one set
    // by an earlier parse cannot remain.
    if (mode.compareNoCase(String("scaleByArea")) != 0) {
        lightUnit = kUnitLumen;
        emitterFlags |= kTotalUnit;
    } else {
        lightUnit = kUnitLux;
        emitterFlags &= static_cast<u16>(~kTotalUnit);
    }

    // Cosine falls as the angle grows, so cosInner is at least cosOuter. Apertures 80 and 60 give
    // about 0.766 and 0.866.
    cosOuter = static_cast<float>(std::cos(outerC * kHalfDegreeToRadian));
    cosInner = static_cast<float>(std::cos(innerC * kHalfDegreeToRadian));

    if (!std::isfinite(power) || power == 0.0f) {
        power = 0.0f;
        reportDark("its power is zero or not finite");
    }
    return true;
}

void EmitterCone::prepare() { flags |= kMaterialPrepared; }

float EmitterCone::falloff(float c) const
{
    if (!(c >= cosOuter))
        return 0.0f;
    // Equal cosines mean a hard edge; leaving here avoids dividing by zero below.
    if (cosOuter >= cosInner || c >= cosInner)
        return 1.0f;
    const float x = (c - cosOuter) / (cosInner - cosOuter);
    return x * x;
}

// A direction on the outer edge has a sideways part equal to the sine of the outer angle, so
// dividing by that sine maps the edge to 1. For a 30 degree half angle the factor is 2: a tangent
// part of 0.25 becomes 0.5, and s is 0.75.
math::Vec2f EmitterCone::projectedUv(const math::Vec3f& e, const math::Vec3f& n) const
{
    const ShadingFrame f = ShadingFrame::fromNormal(n);
    const float sin2 = 1.0f - cosOuter * cosOuter;
    // In a very narrow cone the cosine can round to 1; the factor 0 then sends each direction to
    // the centre of the texture.
    const float d = sin2 > 0.0f ? 1.0f / std::sqrt(sin2) : 0.0f;
    const auto clampUnit = [](float x) {
        return x < -0.99999994f ? -0.99999994f : (x > 0.99999994f ? 0.99999994f : x);
    };
    const float s = (clampUnit(d * math::dot(e, f.tangent)) + 1.0f) * 0.5f;
    const float t = (clampUnit(d * math::dot(e, f.bitangent)) + 1.0f) * 0.5f;
    return math::Vec2f(s, t);
}

// The output is zeroed first, so each early return leaves black. A connected input replaces the
// constant colour rather than multiplying it.
void EmitterCone::emissionTowards(Lanes8& out, const WavelengthSet& set, const Instance* instance,
                                  const math::Vec3f& e, const math::Vec3f& normal) const
{
    out = Lanes8{};
    if (isDark())
        return;
    const math::Vec3f n = ShadingFrame::fromNormal(normal).normal;
    const float c = math::dot(e, n);
    if (!(c >= cosOuter))
        return;
    float u = falloff(c) * power;
    if (emitterFlags & kTotalUnit) {
        const double area = instanceArea(instance);
        // A disk of radius 0 has no area to spread the power over.
        if (!(area > 0.0) || !std::isfinite(area)) {
            reportOnce("its disk has no area");
            return;
        }
        u = static_cast<float>(u / area);
    }
    if (!(whiteRadiant > 1e-9) || !(whiteLuminous > 0.0))
        return;
    math::Vec3f rgb = colour;
    if (colourInput && colourInput.connected()) {
        const math::Vec2f uv = projectedUv(e, n);
        // All channels get the projected coordinates, so the input reads the projection whichever
        // channel it uses.
        math::Vec2f uvs[kHitUvChannels];
        for (auto& x : uvs)
            x = uv;
        EvaluateContext ctx(instance, uvs, false);
        ctx.setInput(colourInput);
        ctx.setEvaluationMode(0, 0);
        float v[3] = {0.0f, 0.0f, 0.0f};
        ctx.evalRgb(v);
        rgb = math::Vec3f(v[0], v[1], v[2]);
    }
    out = colourLanes(set, rgb);
    out *= static_cast<float>(kInvPi / whiteLuminous * u);
}

// The sample's direction runs from the receiver to the light; negating it gives the direction of
// emission.
void EmitterCone::evalEmission(Lanes8& out, const WavelengthSet& set, const LightSample& sample) const
{
    emissionTowards(out, set, static_cast<const Instance*>(sample.instance), -sample.direction, sample.normal);
}

void EmitterCone::emissionAtSample(Lanes8& out, const WavelengthSet& set, const EmissionPoint& point,
                                   const math::Vec3f& v, const math::Vec2f*) const
{
    emissionTowards(out, set, point.instance, v, point.normal);
}

// The stored lanes use the constant colour and full power without falloff; radianceTowards then
// only decides whether a direction lies in the cone. Missing wavelengths or a dark light give zero
// emission, yet the call still succeeds.
bool EmitterCone::beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                               const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter,
                               i32 tag, u8 skipBend)
{
    if (!Emitter::beginShading(record, pathSample, wo, geometricNormal, etaNear, etaAfter, tag, skipBend))
        return false;
    auto& state = static_cast<EmitterShadingRecord&>(record);
    state.opacity = record.coverage;
    if (!(whiteRadiant > 1e-9) || !(whiteLuminous > 0.0) || isDark() || !record.wavelengths) {
        state.emission = Lanes8{};
        return true;
    }
    state.emission = colourLanes(*record.wavelengths, colour);
    state.emission *= static_cast<float>(kInvPi / whiteLuminous * power);
    return true;
}

void EmitterCone::radianceTowards(Lanes8& out, const ShadingRecord& state, const math::Vec3f& d) const
{
    // The direction points at the light, against its normal, hence the minus sign.
    if (-math::dot(d, state.frame.normal) >= cosOuter)
        out = static_cast<const EmitterShadingRecord&>(state).emission;
    else
        out = Lanes8{};
}

double EmitterCone::sampleDirection(Lanes8& weights, math::Vec3d& origin, const math::Vec3d& p,
                                    math::Vec3d& direction, const ShadingFrame& frame, double u0, double u1) const
{
    if (isDark())
        return 0.0;
    // Interpolating the cosine linearly gives uniform density over solid angle. With cosOuter 0.5,
    // u0 = 0 gives the axis, 0.5 gives 0.75 and 1 gives the edge.
    const double cosT = u0 * cosOuter + (1.0 - u0);
    const double pdf = uniformConePdf(cosOuter);
    if (!(pdf >= kMinDirectionPdf) || !(cosT >= kMinDirectionPdf))
        return 0.0;
    const double sinT = std::sqrt(std::fmax(0.0, 1.0 - cosT * cosT));
    const double phi = 2.0 * M_PI * u1;
    direction = math::Vec3d(frame.normal.x, frame.normal.y, frame.normal.z) * cosT +
                math::Vec3d(frame.tangent.x, frame.tangent.y, frame.tangent.z) * (sinT * std::sin(phi)) +
                math::Vec3d(frame.bitangent.x, frame.bitangent.y, frame.bitangent.z) * (sinT * std::cos(phi));
    origin = p;
    // The weight carries the cosine at the disk over the pdf; falloff is not in it and enters
    // through emissionAtSample.
    weights = Lanes8::splat(static_cast<float>(cosT / pdf));
    return pdf;
}

// The direction is in the light's frame, so its z is the cosine to the axis. The density is
// constant inside the outer cone, as in sampleDirection.
double EmitterCone::directionPdf(const math::Vec3d& local, const math::Vec3d&, const ShadingFrame&) const
{
    if (isDark() || local.z < cosOuter)
        return 0.0;
    return uniformConePdf(cosOuter);
}

bool EmitterCone::emissionConnected() const { return colourInput && colourInput.connected(); }

bool EmitterCone::cullByAperture(ConeFootprint& footprint, const math::Vec3f& point, const LightRecord& item) const
{
    // Cleared first, so the footprint is marked invalid when no intersector is there to fill it.
    footprint.valid = 0;
    if (item.instance && item.instance->intersector)
        return item.instance->intersector->coneTest(footprint, point, cosOuter, *item.instance);
    return true;
}

} // namespace ox::tovra
