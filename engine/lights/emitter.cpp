/*
 * Parses the options that all lights share and gives the default answers of the emission
 * operations. The parse first integrates a white reference spectrum, then derives from it the unit
 * scale that converts the node's energy into radiance, and finally reads the colour. A failure
 * found on the way marks the emitter dark through an atomic flag, which const methods on other
 * threads may also set. Derived kinds call Emitter::parseNode before their own parse, since they
 * build on the unit, flags and white integrals left here.
 */
#include "engine/lights/emitter.h"

#include <cmath>
#include <string>

#include <ox/log.h>

#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/render_instance.h"
#include "engine/sampling/concentric_disk.h"
#include "engine/geometry/input_reports.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

// Length unit factors of a distance ramp.
double rampUnitFactor(const String& unit)
{
    // Factors to metres: 50 with "centimeter" becomes 0.5. A missing or unrecognised unit counts
    // as metres.
    if (unit == String("nanometer"))
        return 1e-9;
    if (unit == String("micrometer"))
        return 1e-6;
    if (unit == String("millimeter"))
        return 0.001;
    if (unit == String("centimeter"))
        return 0.01;
    return 1.0;
}

// The node connected to an input, or an empty handle.
sdk::Node drivingNode(const sdk::Input& input)
{
    if (!input || !input.connected())
        return sdk::Node();
    return input.output().node();
}

// Turns a percentage into a weight in [0, 1]: 25 gives 0.25, 100 or more gives 1, negative values
// give 0. A missing input also gives 1, so a node that says nothing is not split.
float weightFromPercent(const sdk::Node& node, const char* name)
{
    const sdk::Input in = nodeInput(node, name);
    if (!in)
        return 1.0f;
    const double x = in.asReal(true) * 0.01;
    // NaN gives 1 (no split).
    if (!(x < 1.0))
        return 1.0f;
    return x > 0.0 ? static_cast<float>(x) : 0.0f;
}

// The name a message gives: the area light behind an emitter the engine made
// for it ("<light>_e"), else the node's own.
String subjectName(const sdk::Node& node)
{
    if (!node)
        return String("(unnamed)");
    const String name = node.name();
    const std::string text = name.buf();
    // The suffix alone proves nothing: the name changes only if the scene holds an areaLight with
    // the shortened name, so an ordinary node that happens to end in "_e" keeps its own. The size
    // test keeps a bare "_e" from searching for an empty name.
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "_e") == 0) {
        const sdk::Scene scene = node.scene();
        const sdk::Node light = scene ? scene.findNode(String(text.substr(0, text.size() - 2).c_str())) : sdk::Node();
        if (light && light.isTypeOf(String("areaLight")))
            return light.name();
    }
    return name;
}

} // namespace

// ---- free helpers -----------------------------------------------------------------

u8 lightUnitFromName(const String& name)
{
    // The index in this array is the LightUnit value returned, so the order must match the enum:
    // "watts" sits at 4, which is kUnitWatts.
    static const char* const kNames[] = {"lumen", "lux", "candela", "luminance", "watts",
                                         "exitance", "intensity", "radiance", "source"};
    for (u8 i = 0; i < 9; ++i)
        if (name.compareNoCase(String(kNames[i])) == 0)
            return i;
    return kUnitLuminance;
}

double spectrumIntegral(const SpectrumTable& table)
{
    const u64 n = table.count();
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    for (u64 i = 0; i < n; ++i)
        sum += table.samples[i];
    return (table.maxWavelength - table.minWavelength) * sum / static_cast<double>(n);
}

double luminousIntegral(const SpectrumTable& table)
{
    const u64 n = table.count();
    if (n == 0)
        return 0.0;
    float s = 0.0f;
    for (u64 i = 0; i < n; ++i) {
        const float lambda = static_cast<float>(table.wavelengthAt(i));
        // The factor turns nanometres into micrometres, so x is the distance from the peak at
        // 0.559. At 559 nm v is about 1.019; at 659 nm x is 0.1 and v falls to about 0.059.
        const float x = 0.0010000000474974513f * lambda - 0.5590000152587891f;
        const float v = 1.0190000534057617f * std::exp(-285.3999938964844f * x * x);
        s += v * static_cast<float>(table.samples[i]);
    }
    return static_cast<float>(683.0 * (table.maxWavelength - table.minWavelength) * static_cast<double>(s) /
                              static_cast<double>(n));
}

bool resampleSpectrum(SpectrumTable& out, u64 count, double minWl, double maxWl, const TabulatedSpectrum& in)
{
    // An empty input is passed as null pointers with a count of 0, and the result of fromPoints is
    // handed on to the caller.
    const u64 n = in.count();
    return out.fromPoints(count, minWl, maxWl, n ? in.wavelengths.data() : nullptr, n ? in.values.data() : nullptr, n);
}

void whiteReferenceSpectrum(SpectrumTable& out, RgbSpectra spectra) { out.setRgb(1.0f, 1.0f, 1.0f, spectra); }

Lanes8 colourLanes(const WavelengthSet& set, const math::Vec3f& rgb) { return rgbToLanes(set, rgb.x, rgb.y, rgb.z); }

math::Vec2d concentricDiskSample(double u, double v) { return concentricDiskSampleDouble(math::Vec2d(u, v)); }

double coneSolidAngle(double cosHalfAngle)
{
    // Cosines just outside [-1, 1] from rounding are pulled back: 1 gives 0, 0 gives 2π and -1 the
    // full sphere, 4π. NaN fails both comparisons and comes out as NaN, which uniformConePdf tests
    // for.
    const double c = cosHalfAngle < -1.0 ? -1.0 : (cosHalfAngle > 1.0 ? 1.0 : cosHalfAngle);
    return 2.0 * M_PI * (1.0 - c);
}

double uniformConePdf(double cosHalfAngle)
{
    const double omega = coneSolidAngle(cosHalfAngle);
    // An empty (or NaN) cone has no density rather than an infinite one.
    if (!(omega > 1e-12) || !std::isfinite(omega))
        return 0.0;
    // The inverse of the solid angle: a cosine of 0.5 gives a solid angle of π and a pdf of about
    // 0.318.
    return (1.0 / (2.0 * M_PI)) / (1.0 - cosHalfAngle);
}

// ---- Emitter ----------------------------------------------------------------------------

Emitter::Emitter(const sdk::Node& n) : Material(n) { Emitter::parseNode(n); }

Emitter::~Emitter() { colourInput = sdk::Input(); }

void Emitter::parseNode(const sdk::Node& n)
{
    flags |= kMaterialEmitter | kMaterialEmitterKind;
    // Must come before the parse steps below: parseOptions can mark the light dark, and clearing
    // afterwards would lose that mark.
    clearDark();
    Material::parseNode(n);
    parseOptions(n);
    // The smallest i32, spelled as a subtraction because the literal 2147483648 does not fit an
    // int. It is set last, so it stands whatever the base parse wrote.
    priority = static_cast<i32>(-2147483647 - 1);
}

// Steps depend on earlier ones: emitterFlags is assigned once and only then extended, and the unit
// scale needs the white integrals. Caustics, ramp, weights, unit and efficacy are read from nodes
// of type "emitter" alone; falloff and colour are read from any node.
void Emitter::parseOptions(const sdk::Node& n)
{
    messageName = subjectName(n);
    const bool isLight = n.isTypeOf(String("light"));
    const bool isEmitterNode = n.isTypeOf(String("emitter"));

    // Caustics filter.
    bool noDirect = false;
    bool noIndirect = false;
    if (isEmitterNode) {
        const sdk::Input caustics = nodeInput(n, "caustics");
        const sdk::Node filter = caustics ? caustics.asNode() : sdk::Node();
        if (filter && filter.type() == String("filterCaustics")) {
            const sdk::Input d = nodeInput(filter, "direct");
            const sdk::Input i = nodeInput(filter, "indirect");
            // The filter input says what is allowed while the flag says what is forbidden, hence
            // the negation. An absent input forbids nothing.
            noDirect = d ? !d.asBool(true) : false;
            noIndirect = i ? !i.asBool(true) : false;
        }
    }

    // Distance ramp.
    rampInStart = 0.0;
    rampInEnd = 0.0;
    rampOutStart = 1.0;
    rampOutEnd = 1.0;
    bool ramp = false;
    if (isEmitterNode) {
        const sdk::Input radius = nodeInput(n, "radius");
        const sdk::Node r = radius ? radius.asNode() : sdk::Node();
        if (r) {
            if (r.type() == String("rampInOut")) {
                // A missing group or key reads as 0 and so replaces the default of 1 for the outer
                // ramp once a rampInOut node is connected.
                const auto sub = [&](const char* group, const char* key) {
                    const sdk::Input g = nodeInput(r, group);
                    const sdk::Input in = g && g.isObject() ? g.input(String(key)) : sdk::Input();
                    return in ? in.asReal(true) : 0.0;
                };
                const sdk::Input unitIn = nodeInput(r, "unit");
                const double f = rampUnitFactor(unitIn ? unitIn.asString(true) : String());
                rampInStart = sub("in", "start") * f;
                rampInEnd = sub("in", "end") * f;
                rampOutStart = sub("out", "start") * f;
                rampOutEnd = sub("out", "end") * f;
                ramp = true;
            } else {
                logError("Unexpected %s node (%s) found at emitter[\"radius\"] (expected rampInOut).",
                         r.type().buf(), r.name().buf());
            }
        }
    }

    // Falloff.
    falloffMode = kFalloffQuadratic;
    // Any text other than the two names below leaves the quadratic mode in place.
    if (const sdk::Input fo = nodeInput(n, "falloff")) {
        const String text = fo.asString(true);
        if (text == String("linear"))
            falloffMode = kFalloffLinear;
        else if (text == String("constant"))
            falloffMode = kFalloffConstant;
    }

    // Diffuse and specular weights.
    diffuseWeight = 1.0f;
    specularWeight = 1.0f;
    if (isEmitterNode) {
        diffuseWeight = weightFromPercent(n, "diffuse");
        specularWeight = weightFromPercent(n, "specular");
    }
    // One weight below 1 is enough: 100 and 50 percent split the light, 100 and 100 do not.
    const bool split = diffuseWeight < 1.0f || specularWeight < 1.0f;

    // A plain assignment, so it drops every bit of an earlier parse, including those set from
    // outside such as kNotLightSampled. Further bits must be added below this line.
    emitterFlags = static_cast<u16>((noDirect ? kNoDirectCaustics : 0) | (noIndirect ? kNoIndirectCaustics : 0) |
                                    (ramp ? kHasRamp : 0) | (split ? kSplitDiffuseSpecular : 0));

    const sdk::Input colourIn = nodeInput(n, "color");
    if (isEmitterNode) {
        const sdk::Node driver = drivingNode(colourIn);
        // These two drivers supply a whole spectrum instead of an RGB value, so they count neither
        // as a "source" colour nor as a texture.
        const bool colourIsSpectrum =
            driver && (driver.type() == String("temperature") || driver.type() == String("spd"));
        const sdk::Input unitIn = nodeInput(n, "unit");
        const String unitText = unitIn ? unitIn.asString(true) : String();
        if (unitText == String("source") && !colourIsSpectrum)
            emitterFlags |= kSourceSpectrum;
        const sdk::Input illum = nodeInput(n, "illumination");
        if (illum && !illum.asBool(true))
            emitterFlags |= kNoIllumination;
        const sdk::Input opacity = nodeInput(n, "opacity");
        if ((!colourIsSpectrum && colourIn && colourIn.connected()) || (opacity && opacity.connected()))
            emitterFlags |= kTextured;
    }

    // White reference spectrum.
    SpectrumTable white;
    // Both integrals have to exist before the unit is handled, because they are the divisors that
    // make white of the requested amount come out right.
    whiteReferenceSpectrum(white, rgbSpectraOf(n));
    whiteRadiant = spectrumIntegral(white);
    whiteLuminous = luminousIntegral(white);
    unitScale = 1.0f;

    // Unit.
    if (isEmitterNode) {
        const sdk::Input unitIn = nodeInput(n, "unit");
        lightUnit = lightUnitFromName(unitIn ? unitIn.asString(true) : String());
        if (lightUnit == kUnitLumen || lightUnit == kUnitCandela || lightUnit == kUnitWatts ||
            lightUnit == kUnitIntensity)
            emitterFlags |= kTotalUnit;
        const sdk::Input eff = nodeInput(n, "efficacy");
        const double e = static_cast<float>(eff ? eff.asReal(true) : 0.0);
        // The whiteRadiant factors cancel, leaving whiteLuminous / e: a luminous integral of 1000
        // at an efficacy of 100 gives 10. A missing efficacy reads as 0 and ends in the else
        // branch.
        const double converted = whiteLuminous / (e * whiteRadiant) * whiteRadiant;
        // A zero or non-finite efficacy would make every radiant unit
        // infinite; the light is then dark instead.
        if (std::isfinite(converted) && converted > 0.0) {
            whiteRadiant = converted;
        } else {
            whiteRadiant = 0.0;
            // Only the radiant units divide by whiteRadiant. Photometric units use whiteLuminous
            // and keep working with an unusable efficacy, so they are not marked dark.
            if (lightUnit >= kUnitWatts && lightUnit <= kUnitRadiance)
                reportDark("its efficacy is zero or not finite");
        }
    } else if (isLight) {
        lightUnit = kUnitLuminance;
    }

    const double w = whiteRadiant;
    const double wl = whiteLuminous > 0.0 ? whiteLuminous : 0.0;
    // Turns an amount into a factor on the white lanes. With wl = 100, lumen and lux give about
    // 0.00159, candela and luminance 0.01. Total units get the same factor as their per-area
    // partner; the division by area comes later, per instance.
    switch (lightUnit) {
    case kUnitLumen:
    case kUnitLux:
        unitScale = wl > 0.0 ? static_cast<float>(kInvTwoPiF / wl) : 0.0f;
        break;
    case kUnitCandela:
    case kUnitLuminance:
        unitScale = wl > 0.0 ? static_cast<float>(1.0 / wl) : 0.0f;
        break;
    // There is no else here: below the threshold the scale keeps the 1 set before the switch.
    case kUnitWatts:
        if (w >= 1e-9)
            unitScale = static_cast<float>(kInvTwoPiF / w);
        break;
    case kUnitExitance:
        unitScale = w > 1e-9 ? static_cast<float>(kInvTwoPiF / w) : 1.0f;
        break;
    case kUnitIntensity:
    case kUnitRadiance:
        unitScale = w > 1e-9 ? static_cast<float>(1.0 / w) : 1.0f;
        break;
    default:
        unitScale = 1.0f;
        break;
    }

    // Colour.
    colourInput = colourIn;
    const math::RgbaT<double> c = lightColour(colourIn, math::RgbaT<double>(1.0, 1.0, 1.0, 1.0));
    // Caps each channel at 1, so (2, 0.5, 0.3) becomes (1, 0.5, 0.3); NaN becomes 1 too.
    // Brightness therefore has to come from the energy, not from the colour.
    const auto atMostOne = [](double x) { return static_cast<float>(x < 1.0 ? x : 1.0); };
    colour = math::Vec3f(atMostOne(c.r), atMostOne(c.g), atMostOne(c.b));
}

// Fills the coverage and the local direction that derived versions build on. The coverage is
// written before the side test, so it is set even when the result is false.
bool Emitter::beginShading(ShadingRecord& record, RandomManager*, const math::Vec3f& wo, const math::Vec3f&,
                           const Lanes8*, const Lanes8*, i32, u8)
{
    float opacity = constantOpacity;
    if (record.context && opacityInput.connected()) {
        record.context->setInput(opacityInput);
        record.context->setEvaluationMode(1, 0);
        // The evaluated opacity is held to [0, 1], and NaN fails the first comparison and becomes
        // 0. Without a context or a connection the constant opacity stands.
        const float o = record.context->evalUnitFloat();
        opacity = o > 0.0f ? (o < 1.0f ? o : 1.0f) : 0.0f;
    }
    record.coverage = opacity;
    const ShadingFrame& f = record.frame;
    const math::Vec3f l(math::dot(f.tangent, wo), math::dot(f.bitangent, wo), math::dot(f.normal, wo));
    const float len = std::sqrt(math::dot(l, l));
    // Rejects a zero or NaN direction before the division by its length.
    if (!(len > 0.0f))
        return false;
    const float s = 1.0f / len;
    // Emitters emit only on the side the normal faces (NaN fails too).
    if (!(s * l.z >= 1e-6f))
        return false;
    record.woLocal = l * s;
    return true;
}

void Emitter::sample(BsdfSample& out, RandomManager&, ShadingRecord&) { out.pdf = 0.0f; }

void Emitter::evaluate(EvaluationList&, ShadingRecord&, const math::Vec3f&, const math::Vec3f&) {}

void Emitter::evalEmission(Lanes8& out, const WavelengthSet&, const LightSample&) const { out = Lanes8{}; }

bool Emitter::isEmitter() const { return true; }

double Emitter::directionPdf(const math::Vec3d&, const math::Vec3d&, const ShadingFrame&) const { return 0.0; }

bool Emitter::directionSampleOf(math::Vec2d&, const math::Vec3d&, const math::Vec3d&, const ShadingFrame&) const
{
    return false;
}

float Emitter::coneCos() const { return 0.0f; }

bool Emitter::cullByAperture(ConeFootprint& footprint, const math::Vec3f&, const LightRecord&) const
{
    footprint.valid = 0;
    return true;
}

bool Emitter::isSun() const { return false; }

// Only the light entry is asked: an instance without one has area 0, which a caller dividing a
// total by the area must test for.
double Emitter::instanceArea(const Instance* instance)
{
    if (!instance || !instance->lightEntry)
        return 0.0;
    return instance->lightEntry->totalArea;
}

void Emitter::reportDark(const char* why) const
{
    dark.store(true, std::memory_order_relaxed);
    // The exchange returns the old value, so just one of several threads arriving together logs.
    // The dark mark above is set on each call, whether or not the message has been said.
    if (!darkReported.exchange(true))
        logWarning("Light %s emits nothing: %s.", messageName.isEmpty() ? "(unnamed)" : messageName.buf(), why);
}

void Emitter::reportOnce(const char* why) const
{
    // Shares its flag with reportDark, so whichever of the two speaks first silences the other for
    // this emitter.
    if (!darkReported.exchange(true))
        logWarning("Light %s emits nothing: %s.", messageName.isEmpty() ? "(unnamed)" : messageName.buf(), why);
}

void Emitter::clearDark() const
{
    // The message stays said: a re-parse (and the construction, which
    // parses twice) does not repeat it.
    dark.store(false, std::memory_order_relaxed);
}

} // namespace ox::tovra

namespace ox::tovra {

// Bits are only added: an instance visible to both kinds of ray does not clear a fade the emitter
// itself carries.
u16 lightFadeFlags(const Emitter& emitter, const Instance* instance)
{
    u16 flags = static_cast<u16>(emitter.emitterFlags & (kFadeInSharpReflections | kFadeInSharpRefractions));
    if (instance != nullptr) {
        // A light its placement hides from sharp reflection (refraction) rays
        // must not come back through their light samples either.
        if ((instance->flags & RenderFlag::visibleInReflection) == 0)
            flags |= kFadeInSharpReflections;
        if ((instance->flags & RenderFlag::visibleInRefraction) == 0)
            flags |= kFadeInSharpRefractions;
    }
    return flags;
}

} // namespace ox::tovra
