/*
 * Models a light so far away that its radiance depends on direction, not on distance. parseNode
 * keeps the node, its colour and whether it is solar; prepare turns the node's size, multiplier
 * and intensity into one power value; emissionLanes turns that power into wavelength lanes for the
 * shading and sampling calls. Parsing must therefore come before prepare, and prepare before
 * emission is read. For light tracing, directions are aimed at a disk through the scene centre,
 * and a pair of free functions keeps sampling and its density in step.
 */
#include "engine/lights/emitter_directional.h"

#include <cmath>

#include "engine/geometry/evaluate_context.h"
#include "engine/lights/environment.h"
#include "engine/geometry/input_reports.h"

namespace ox::tovra {

namespace sdk = ox::tovra_sdk;

namespace {

// The lower bound keeps the half-angle tangent above zero, so directionalSizeRatio can divide by
// its square. The upper bound keeps the half angle at 60 degrees or less, far from the pole of the
// tangent at 90.
constexpr double kMinLightDegrees = 1e-4;
constexpr double kMaxLightDegrees = 120.0;
constexpr double kPi = 3.141592653589793;
// Light-tracing origins start this many scene radii behind the scene disk.
constexpr double kOriginBackOff = 1.01;

math::Vec3d widen(const math::Vec3f& v) { return math::Vec3d(v.x, v.y, v.z); }
math::Vec3f narrow(const math::Vec3d& v)
{
    return math::Vec3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

bool isDirectionalNode(const sdk::Node& n) { return n && n.isTypeOf(String("directionalLight")); }

} // namespace

double clampLightSizeDegrees(double degrees)
{
    // A NaN size fails this comparison and becomes the minimum, so it never reaches the tangent.
    double s = degrees > kMinLightDegrees ? degrees : kMinLightDegrees;
    return s < kMaxLightDegrees ? s : kMaxLightDegrees;
}

double directionalSizeRatio(double degrees)
{
    // tan²(ref/2)/tan²(s/2): the disk radius at any distance D is tan(s/2)·D,
    // so this equals D²·k/r² without dividing by a radius that may be zero.
    const double t = std::tan(clampLightSizeDegrees(degrees) * kDegreesToRadians * 0.5);
    // For small sizes the ratio falls with the square of the size: going from 1 to 2 degrees
    // divides it by about four.
    return kReferenceSunHalfTanSquared / (t * t);
}

// Returns radians. Only a directional node has its own size, clamped as for the power, so 180
// degrees is returned as 120, about 2.094; other nodes get the reference sun size.
double lightAngularDiameter(const EmitterDirectional& emitter)
{
    double s = kReferenceSunDegrees;
    if (isDirectionalNode(emitter.node))
        s = clampLightSizeDegrees(declaredReal(emitter.node, "size", 1.0));
    return s * kDegreesToRadians;
}

// Picks a point uniformly on the disk that faces the given point and returns the solid-angle
// density of the direction to it. A return of 0 means no sample; direction and target must then
// not be used, as they may be unset or half written.
double sampleSceneDiskDirection(math::Vec3d& direction, math::Vec3d& target, const math::Vec3d& point,
                                const math::Vec3d& centre, double radius, double u0, double u1)
{
    // Written as a negated comparison so that a NaN radius is rejected together with zero and
    // negative ones.
    if (!(radius > 0.0) || !std::isfinite(radius))
        return 0.0;
    const math::Vec3d toCentre = centre - point;
    const double d = math::length(toCentre);
    // A point exactly at the centre gives no axis to orient the disk by.
    if (!(d > 0.0) || !std::isfinite(d))
        return 0.0;
    const math::Vec3d w = toCentre / d;
    const ShadingFrame g = ShadingFrame::fromNormal(narrow(w));
    const math::Vec2d xy = concentricDiskSample(u0, u1);
    target = centre + widen(g.tangent) * (xy.x * radius) + widen(g.bitangent) * (xy.y * radius);
    const math::Vec3d toTarget = target - point;
    const double dist2 = math::dot(toTarget, toTarget);
    const double dist = std::sqrt(dist2);
    if (!(dist > 0.0))
        return 0.0;
    direction = toTarget / dist;
    const double c = math::dot(direction, w);
    if (!(c > 0.0))
        return 0.0;
    // Uniform density 1/(πR²) on the disk turned into solid angle.
    return dist2 / (c * kPi * radius * radius);
}

// Density that sampleSceneDiskDirection has for a given direction, which may have any non-zero
// length. The two must change together, or sampling weights and densities disagree.
double sceneDiskDirectionPdf(const math::Vec3d& direction, const math::Vec3d& point, const math::Vec3d& centre,
                             double radius)
{
    if (!(radius > 0.0) || !std::isfinite(radius))
        return 0.0;
    const math::Vec3d toCentre = centre - point;
    const double d2 = math::dot(toCentre, toCentre);
    const double d = std::sqrt(d2);
    if (!(d > 0.0) || !std::isfinite(d))
        return 0.0;
    const double len = math::length(direction);
    if (!(len > 0.0))
        return 0.0;
    const math::Vec3d e = direction / len;
    const double c = math::dot(e, toCentre) / d;
    if (!(c > 0.0))
        return 0.0;
    // The ray meets the disk's plane at distance d/c; outside the disk the
    // sampler never goes.
    const double t = d / c;
    const math::Vec3d offset = point + e * t - centre;
    // The small relative slack keeps directions sampled right at the rim from being rejected by
    // rounding.
    if (math::dot(offset, offset) > radius * radius * (1.0 + 1e-9))
        return 0.0;
    // Same density as the sampler's dist²/(c·πR²), with dist = d/c put in. With d = 10, R = 1 and
    // c = 1 both give 100/π, about 31.8.
    return d2 / (c * c * c * kPi * radius * radius);
}

EmitterDirectional::EmitterDirectional(const sdk::Node& n) : Emitter(n)
{
    solar = 0;
    EmitterDirectional::parseNode(n);
}

EmitterDirectional::~EmitterDirectional() = default;

bool EmitterDirectional::parseNode(const sdk::Node& n)
{
    clearDark();
    parseOptions(n);
    dirty = 1;
    // beginShading casts the record to EmitterShadingRecord, so the size announced here must match
    // that type.
    stateSize = sizeof(EmitterShadingRecord);

    node = sdk::Node();
    solar = 0;
    if (n && n.isTypeOf(String("solarContext"))) {
        node = n;
        solar = 1;
        if (n.isTypeOf(String("skyDome"))) {
            const sdk::Input shadows = nodeInput(n, "sunShadows");
            // A sky dome whose shadow input is missing is treated like one that has it switched
            // off.
            if (!(shadows && shadows.asBool(true)))
                emitterFlags |= kNoIllumination;
        }
    } else if (isDirectionalNode(n)) {
        node = n;
    }

    // The link to an environment does not survive a parse; until it is set again, emission comes
    // from the colour.
    sunEnvironment = nullptr;

    colour = math::Vec3f(1.0f, 1.0f, 1.0f);
    if (isDirectionalNode(node)) {
        colourInput = nodeInput(node, "color");
        const math::RgbaT<double> c = lightColour(colourInput, math::RgbaT<double>(1, 1, 1, 1));
        // Clips each channel by itself, so (2, 0.5, 0.25) becomes (1, 0.5, 0.25) and the hue can
        // shift. Negative values pass through.
        const auto atMostOne = [](double x) { return static_cast<float>(x < 1.0 ? x : 1.0); };
        colour = math::Vec3f(atMostOne(c.r), atMostOne(c.g), atMostOne(c.b));
    }
    return true;
}

void EmitterDirectional::prepare()
{
    const double sizeDegrees =
        isDirectionalNode(node) ? declaredReal(node, "size", 1.0) : kReferenceSunDegrees;
    const double q = directionalSizeRatio(sizeDegrees);

    // Solar nodes take no intensity and always scale by the size ratio, so a larger disk is dimmer
    // per direction.
    if (solar) {
        multiplier = isDirectionalNode(node) ? static_cast<float>(lightAmount(node, "multiplier", 1.0)) : 1.0f;
        power = static_cast<float>(q * multiplier);
    } else if (node) {
        multiplier = static_cast<float>(lightAmount(node, "multiplier", 1.0));
        double p = static_cast<double>(multiplier) * lightAmount(node, "intensity", 1.0) * 1000000.0;
        const sdk::Input output = nodeInput(node, "output");
        // Only "absolute" output makes radiance follow the size. With multiplier 2 and intensity
        // 0.5, p is 1,000,000; a size ratio of 0.25 then lowers it to 250,000. In other modes p
        // stays and a larger light gives more in total.
        if (output && output.asString(true) == String("absolute"))
            p *= q;
        power = static_cast<float>(p);
    }
    if (node && !(std::isfinite(power) && power > 0.0f)) {
        power = 0.0f;
        reportDark("its power is zero or not finite");
    }
    flags |= kMaterialPrepared;
}

void EmitterDirectional::emissionLanes(Lanes8& out, const WavelengthSet& wavelengths,
                                       const math::Vec3f& towardLight) const
{
    // An attached environment takes precedence: it supplies the sun's radiance for this direction,
    // and the colour is ignored.
    if (sunEnvironment) {
        sunEnvironment->sunRadiance(out, wavelengths, towardLight, power);
        return;
    }
    if (whiteRadiant > 1e-9)
        out = rgbToLanes(wavelengths, colour.x, colour.y, colour.z) * static_cast<float>(power / whiteRadiant);
    else
        out = Lanes8{};
}

bool EmitterDirectional::beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                                      const math::Vec3f& geometricNormal, const Lanes8* etaNear,
                                      const Lanes8* etaAfter, i32 tag, u8 skipBend)
{
    if (!Emitter::beginShading(record, pathSample, wo, geometricNormal, etaNear, etaAfter, tag, skipBend))
        return false;
    auto& state = static_cast<EmitterShadingRecord&>(record);
    // The reversed wo points from the hit towards the light, as emissionLanes expects. The lanes
    // are stored here for radianceTowards, and zeroed without wavelengths so that it reads no
    // stale values.
    if (record.wavelengths)
        emissionLanes(state.emission, *record.wavelengths, wo * -1.0f);
    else
        state.emission = Lanes8{};
    return true;
}

double EmitterDirectional::sampleDirection(Lanes8& weights, math::Vec3d& origin, const math::Vec3d& point,
                                           math::Vec3d& direction, const ShadingFrame& frame, double u0,
                                           double u1) const
{
    if (isDark())
        return 0.0;
    math::Vec3d target;
    const double pdf = sampleSceneDiskDirection(direction, target, point, sceneCenter, sceneRadius, u0, u1);
    if (!(pdf > 0.0) || !std::isfinite(pdf))
        return 0.0;
    // Directions at or below the surface's horizon, or grazing it too closely, are dropped before
    // the weight is formed.
    const double cosE = math::dot(widen(frame.normal), direction);
    if (cosE < kMinDirectionPdf)
        return 0.0;
    origin = target - direction * (sceneRadius * kOriginBackOff);
    // The weight holds only cosine over density, for example 0.5 / 2 = 0.25; emission comes
    // separately from emissionAtSample.
    weights = Lanes8::splat(static_cast<float>(cosE / pdf));
    return pdf;
}

bool EmitterDirectional::emissionConnected() const { return colourInput.connected(); }

void EmitterDirectional::radianceTowards(Lanes8& out, const ShadingRecord& state, const math::Vec3f&) const
{
    out = static_cast<const EmitterShadingRecord&>(state).emission;
}

void EmitterDirectional::evalEmission(Lanes8& out, const WavelengthSet& wavelengths, const LightSample& sample) const
{
    emissionLanes(out, wavelengths, sample.direction);
}

void EmitterDirectional::emissionAtSample(Lanes8& out, const WavelengthSet& wavelengths, const EmissionPoint&,
                                          const math::Vec3f& direction, const math::Vec2f*) const
{
    // The direction here leaves the light, so it is reversed; evalEmission passes its sample
    // direction on unchanged.
    emissionLanes(out, wavelengths, direction * -1.0f);
}

bool EmitterDirectional::isEmitter() const { return true; }

double EmitterDirectional::directionPdf(const math::Vec3d& local, const math::Vec3d& point,
                                        const ShadingFrame& frame) const
{
    if (isDark())
        return 0.0;
    // The disk density works in world space, so the local direction is first expanded along the
    // frame's axes, z being the normal.
    const math::Vec3d e =
        widen(frame.tangent) * local.x + widen(frame.bitangent) * local.y + widen(frame.normal) * local.z;
    return sceneDiskDirectionPdf(e, point, sceneCenter, sceneRadius);
}

float EmitterDirectional::coneCos() const { return 0.0f; }

bool EmitterDirectional::isSun() const { return solar != 0; }

} // namespace ox::tovra
