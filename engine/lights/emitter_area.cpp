/*
 * Turns the energy, colour or spectrum and optional projector cone of a surface light into
 * radiance, and draws emission directions for light tracing. parseNode fixes the energy, the cone
 * and 256 spectrum bins; prepareWavelengths then caches the lanes per wavelength set where the
 * colour needs no shading context. Hits and light samples multiply those lanes by strength, which
 * holds energy, area and unit, and by projectorFactor. sampleDirection, directionPdf and
 * directionSampleOf choose between cone, scene disk and hemisphere by the same tests in the same
 * order, so a change to one must be made in all three.
 */
#include "engine/lights/emitter_area.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/render_instance.h"
#include "engine/materials/shading_services.h"
#include "engine/sampling/concentric_disk.h"
#include "engine/geometry/input_reports.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

constexpr double kHalfDegreeToRadian = 0.008726646259971648; // π/360
constexpr float kCos85 = 0.08715599775314331f;
constexpr double kInvPi = 1.0 / M_PI;

// The (wavelength, value) pairs of a node's "outSpectrum" output.
bool readSpectrumPairs(const sdk::Node& node, TabulatedSpectrum& out)
{
    // Emptied first, so that each failing return leaves no pairs from an earlier call.
    out = TabulatedSpectrum();
    if (!node || !node.hasOutput(String("outSpectrum")))
        return false;
    BufRef pairs = outputAsPairs(node.output(String("outSpectrum")), nullptr);
    bool ok = false;
    if (pairs.ptr && pairs.count > 0 && pairs.isValid()) {
        Vector<double> flat;
        if (flat.create(pairs.count * 2)) {
            // Flattens the pairs, with wavelength i at index 2i and its value at 2i + 1, the
            // layout fromPairs is given.
            for (u64 i = 0; i < pairs.count; ++i)
                std::memcpy(&flat[i * 2], pairs.element(i), 2 * sizeof(double));
            ok = out.fromPairs(flat.data(), pairs.count);
        }
    }
    // When the reference hands over ownership, the buffer is freed here, after the copy and also
    // when the pairs were invalid or the copy failed. Returning earlier would leak it.
    if (pairs.takeOwnership && pairs.ptr)
        std::free(pairs.ptr);
    return ok && out.count() > 0;
}

} // namespace

EmitterArea::EmitterArea(const sdk::Node& n) : Emitter(n)
{
    // Asks for the larger record, which beginShading and radianceTowards cast to without checking.
    stateSize = sizeof(EmitterShadingRecord);
    lobeCount = 0;
    EmitterArea::parseNode(n);
}

EmitterArea::~EmitterArea()
{
    spdNode = sdk::Node();
    temperatureNode = sdk::Node();
    colourInput = sdk::Input();
}

// Can run again on a live emitter, so each field is reset before it is read. Each path returns
// true; a light that cannot emit is expressed by the dark mark or by zeroed bins instead.
bool EmitterArea::parseNode(const sdk::Node& n)
{
    // Cached lanes were computed from the old colour or bins and would otherwise outlive them.
    emissionCache_.clear();
    Emitter::parseNode(n);

    const sdk::Input energyIn = nodeInput(n, "energy");
    // An emitter the engine made for an area light carries the light's own
    // amounts, already held to their ranges, times a factor of its unit.
    const bool madeForLight = n && messageName != n.name();
    // subjectName substitutes a name only when it finds the area light behind the emitter, so a
    // name that differs identifies that case. This relies on Emitter::parseNode having set
    // messageName above.
    energy = energyIn ? static_cast<float>(lightAmount(energyIn, 0.0, !madeForLight)) : 0.0f;
    if (!std::isfinite(energy)) {
        energy = 0.0f;
        reportDark("its energy is not finite");
    } else if (energyIn && energy == 0.0f) {
        // Only an explicit zero is reported. A missing energy input leaves 0 as well, but neither
        // marks nor logs anything.
        reportDark("its energy is zero");
    }

    hasProjector = 0;
    projectorCos = 0.0f;
    projectorFocus = 0;
    const sdk::Input projIn = nodeInput(n, "projector");
    const sdk::Node proj = projIn ? projIn.asNode() : sdk::Node();
    if (proj && proj.type() == String("emitterProjector")) {
        hasProjector = 1;
        const sdk::Input apIn = nodeInput(proj, "aperture");
        double a = apIn ? apIn.asReal(true) : 0.0;
        // Written as a negation so that NaN also lands on 0.1, as does a missing aperture. The two
        // limits keep projectorCos strictly between 0 and 1, so the cone is never empty and never
        // reaches the full hemisphere.
        if (!(a > 0.1))
            a = 0.1;
        if (a > 179.9999)
            a = 179.9999;
        // The aperture is the full opening angle and the constant halves it: 90 degrees gives cos
        // 45° = 0.7071.
        projectorCos = static_cast<float>(std::cos(a * kHalfDegreeToRadian));
        const sdk::Input enIn = nodeInput(proj, "energy");
        projectorFocus = enIn && enIn.asString(true).compareNoCase(String("focus")) == 0 ? 1 : 0;
    }

    temperatureNode = sdk::Node();
    spdNode = sdk::Node();
    // A connection to any other kind of node leaves both handles empty, and the colour is then
    // evaluated through the context at each point.
    if (colourInput && colourInput.connected()) {
        flags &= static_cast<u8>(~kMaterialConstantEmission);
        const sdk::Node driver = colourInput.output().node();
        if (driver && driver.type() == String("temperature"))
            temperatureNode = driver;
        else if (driver && driver.type() == String("spd"))
            spdNode = driver;
    } else {
        flags |= kMaterialConstantEmission;
    }

    if (temperatureNode) {
        // A black body below (or at) 0 K, or at no finite temperature, has
        // no spectrum to give.
        const sdk::Input value = nodeInput(temperatureNode, "value");
        const double kelvin = value ? value.asReal(true) : 1.0;
        // A connected value is not judged here; only a constant one is. The early return skips
        // reading the spectrum, so the bins have to be zeroed first.
        if (value && !value.connected() && !(kelvin > 0.0 && std::isfinite(kelvin))) {
            reportInput(LogType::Warning, value,
                        numberText(kelvin) + String(" is not a temperature above 0 K; the light emits nothing."));
            std::memset(spectrumBins, 0, sizeof(spectrumBins));
            reportDark("its temperature is not above 0 K");
            return true;
        }
    }

    const sdk::Node spectrumNode = spdNode ? spdNode : temperatureNode;
    if (spectrumNode) {
        TabulatedSpectrum tab;
        if (!readSpectrumPairs(spectrumNode, tab)) {
            // Clears what an earlier parse may have left in the bins, so the old spectrum does not
            // go on shining.
            std::memset(spectrumBins, 0, sizeof(spectrumBins));
            reportOnce("its spectrum node gives no values");
        } else {
            SpectrumTable s;
            resampleSpectrum(s, 256, 380.0, 725.0, tab);
            // With unit "source" the samples keep their own values. Any other unit has a scale
            // built from the white reference, so the spectrum is first brought to the same
            // luminous integral: white 100 and spectrum 250 give a factor of 0.4.
            if (lightUnit != kUnitSource) {
                const double lum = luminousIntegral(s);
                // A spectrum without luminous power cannot be normalised to
                // white: the light is dark rather than infinitely bright.
                const double scale = lum > 0.0 ? whiteLuminous / lum : 0.0;
                if (!(scale > 0.0) || !std::isfinite(scale)) {
                    for (u64 i = 0; i < s.count(); ++i)
                        s.samples[i] = 0.0;
                    reportDark("its spectrum has no luminous power");
                } else {
                    for (u64 i = 0; i < s.count(); ++i)
                        s.samples[i] *= scale;
                }
            }
            fillSpectrumBins(s);
        }
    }
    return true;
}

// Resamples the table to the fixed bins that gatherBins reads, spread evenly from 380 to 725 with
// both ends included. Table samples are likewise taken as lying end to end over their range, with
// linear steps between them.
void EmitterArea::fillSpectrumBins(const SpectrumTable& s)
{
    const u64 n = s.count();
    if (n == 0) {
        std::memset(spectrumBins, 0, sizeof(spectrumBins));
        return;
    }
    const double range = s.maxWavelength - s.minWavelength;
    for (int i = 0; i < 256; ++i) {
        // The factor is 1/255, so bin 0 falls on 380 and bin 255 on 725; bin 51 has t = 0.2 and
        // lies at 449.
        const float t = static_cast<float>(i) * 0.003921569f;
        const double lambda = (1.0 - t) * 380.0 + t * 725.0;
        const double a = range > 0.0 ? (lambda - s.minWavelength) / range : 0.0;
        double v;
        // Catches wavelengths below the table, a table of zero width and NaN, which would
        // otherwise reach the conversion to an index.
        if (!(a > 0.0))
            v = s.samples[0];
        else if (a >= 1.0 || n == 1)
            v = s.samples[n - 1];
        else {
            const double x = static_cast<double>(n - 1) * a;
            const u64 j = static_cast<u64>(std::floor(x));
            const double f = x - static_cast<double>(j);
            // The test on j + 1 guards against reading past the last sample.
            v = j + 1 < n ? (1.0 - f) * s.samples[j] + f * s.samples[j + 1] : s.samples[n - 1];
        }
        spectrumBins[i] = static_cast<float>(v);
    }
}

void EmitterArea::prepare()
{
    emissionCache_.clear();
    // Stays false until prepareWavelengths has looked at the inputs. Until then the sampling
    // methods test the connections themselves.
    pointFreeEmission_ = false;
    flags |= kMaterialPrepared;
}

bool EmitterArea::prepareWavelengths(const WavelengthSetTable* table)
{
    emissionCache_.clear();
    // Set before the early return, so it holds even without a table. A connected opacity rules out
    // the shortcut but not the cache below, which stores colour lanes only.
    pointFreeEmission_ = !(opacityInput && opacityInput.connected()) && !colourReadsContext();
    if (table == nullptr || colourReadsContext())
        return false;
    // Filled with a null context, which is why a colour that reads the context must not get this
    // far: it would be stored as the constant colour.
    return emissionCache_.fill(*table, [this](const WavelengthSet& set) { return lanes(set, nullptr, true); });
}

// Takes the cosine between the emitted direction and the normal. Outside the cone, or for NaN, the
// light gives nothing; inside, it gives 1 or the focus gain.
float EmitterArea::projectorFactor(float c) const
{
    if (!hasProjector)
        return 1.0f;
    if (!(c >= projectorCos))
        return 0.0f;
    if (!projectorFocus)
        return 1.0f;
    const float oneMinus = 1.0f - projectorCos;
    // Equals 1 / (1 - projectorCos), the hemisphere's solid angle over the cone's, so narrowing
    // the cone brightens it. An aperture of 120 degrees has a cosine of 0.5 and a gain of 2.
    return oneMinus > 0.0f ? static_cast<float>(2.0 * M_PI * (kInvTwoPiF / oneMinus)) : 0.0f;
}

// The scalar part of the radiance, without colour, opacity or projector. A total amount is first
// spread over the instance: 100 on an area of 2 gives 50, which unitScale then converts.
float EmitterArea::strength(const Instance* instance) const
{
    if (isDark())
        return 0.0f;
    float s = energy;
    if (emitterFlags & kTotalUnit) {
        const double area = instanceArea(instance);
        if (!(area > 0.0) || !std::isfinite(area)) {
            // Does not mark the emitter dark, because another instance of it may well have an
            // area.
            reportOnce("its surface has no area");
            return 0.0f;
        }
        s = static_cast<float>(s / area);
    }
    return s * unitScale;
}

// Order of preference: the spectrum bins if asked for, then the connected colour if there is a
// context to evaluate it, then the constant colour from the parse. A connected colour with a null
// context therefore falls through to the constant.
Lanes8 EmitterArea::lanes(const WavelengthSet& set, EvaluateContext* context, bool useSpectrum) const
{
    if (useSpectrum && (temperatureNode || spdNode))
        return gatherBins(spectrumBins, set);
    if (context && colourInput && colourInput.connected()) {
        float rgb[3] = {0.0f, 0.0f, 0.0f};
        context->setInput(colourInput);
        context->setEvaluationMode(0, 0);
        context->evalRgb(rgb);
        return rgbToLanes(set, rgb[0], rgb[1], rgb[2]);
    }
    return colourLanes(set, colour);
}

Lanes8 EmitterArea::emissionLanesOf(const WavelengthSet& set, EvaluateContext* context) const
{
    // The cache was filled by the same call with useSpectrum true, so a hit and a miss agree. For
    // a colour that reads the context it stays empty, and each call evaluates afresh.
    if (const Lanes8* cached = emissionCache_.find(set))
        return *cached;
    return lanes(set, context, true);
}

bool EmitterArea::beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                               const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter,
                               i32 tag, u8 skipBend)
{
    if (!Emitter::beginShading(record, pathSample, wo, geometricNormal, etaNear, etaAfter, tag, skipBend))
        return false;
    auto& state = static_cast<EmitterShadingRecord&>(record);
    state.opacity = record.coverage;
    // Without wavelengths the hit still counts and its opacity is stored, but it carries zero
    // emission.
    if (!record.wavelengths) {
        state.emission = Lanes8{};
        return true;
    }
    state.emission = emissionLanesOf(*record.wavelengths, record.context);
    // The projector factor is left to radianceTowards, which knows the direction, and the opacity
    // is kept beside the emission instead of being multiplied in.
    state.emission *= strength(record.instance);
    return true;
}

double EmitterArea::sampleDirection(Lanes8& weights, math::Vec3d& origin, const math::Vec3d& p,
                                    math::Vec3d& direction, const ShadingFrame& frame, double u0, double u1) const
{
    if (isDark())
        return 0.0;
    const math::Vec3d n(frame.normal.x, frame.normal.y, frame.normal.z);
    const math::Vec3d t(frame.tangent.x, frame.tangent.y, frame.tangent.z);
    const math::Vec3d b(frame.bitangent.x, frame.bitangent.y, frame.bitangent.z);
    const double phi = 2.0 * M_PI * u1;

    if (hasProjector) {
        // Uniform in the cosine means uniform in solid angle: u0 = 0 gives the axis and u0 near 1
        // the rim, so the pdf is one constant for the whole cone.
        const double cosT = u0 * projectorCos + (1.0 - u0);
        const double sinT = std::sqrt(std::fmax(0.0, 1.0 - cosT * cosT));
        const double pdf = uniformConePdf(projectorCos);
        if (!(pdf >= kMinDirectionPdf) || !(cosT >= kMinDirectionPdf))
            return 0.0;
        direction = n * cosT + t * (sinT * std::sin(phi)) + b * (sinT * std::cos(phi));
        origin = p;
        weights = Lanes8::splat(static_cast<float>(cosT / pdf));
        return pdf;
    }

    const math::Vec3d toCentre = sceneCenter - p;
    const double d2 = math::dot(toCentre, toCentre);
    const double r = sceneRadius;
    // Far from the scene most hemisphere directions would miss it, so they are aimed at the scene
    // sphere. The limit of √2 radii keeps r²/d² at or below 0.5, so the root below is at least
    // about 0.707 and the disk radius at most about 1.414 r.
    if (r > 0.0 && std::isfinite(r) && d2 >= 2.0 * r * r) {
        const double d = std::sqrt(d2);
        const math::Vec3d w = toCentre / d;
        const ShadingFrame g = ShadingFrame::fromNormal(math::Vec3f(float(w.x), float(w.y), float(w.z)));
        const math::Vec3d gt(g.tangent.x, g.tangent.y, g.tangent.z);
        const math::Vec3d gb(g.bitangent.x, g.bitangent.y, g.bitangent.z);
        const math::Vec2d xy = concentricDiskSample(u0, u1);
        // Sizes the disk through the centre so that its rim lies on the cone from p that touches
        // the sphere. With r = 1 and d = 2 the root is 0.866 and h is 1.155, which is 2 * tan 30°.
        const float root = std::sqrt(static_cast<float>(1.0 - r * r / d2));
        const double h = static_cast<float>(r / root);
        const math::Vec3d q = sceneCenter + gt * (xy.x * h) + gb * (xy.y * h);
        const math::Vec3d dq = q - p;
        const double len2 = math::dot(dq, dq);
        const double len = std::sqrt(len2);
        if (!(len > 0.0))
            return 0.0;
        direction = dq / len;
        const double cosE = math::dot(n, direction);
        // Part of the disk can lie behind the emitting surface; such draws yield no direction and
        // are not redrawn.
        if (!(cosE >= kMinDirectionPdf))
            return 0.0;
        // Start where the line from p enters the (slightly grown) sphere:
        // stepping back from Q by one radius would start inside the scene
        // for directions off the axis and skip what lies before.
        const double grown = r * 1.000499963760376;
        const double along = math::dot(toCentre, direction);
        // The ray meets the grown sphere where this is positive; a direction that just misses is
        // clamped to its closest point. On the axis with r = 1 and d = 2 the origin lies about
        // 0.9995 from p.
        const double disc = along * along - (d2 - grown * grown);
        const double enter = along - std::sqrt(disc > 0.0 ? disc : 0.0);
        origin = p + direction * (enter > 0.0 ? enter : 0.0);
        // Solid-angle density of a uniform point on the disk through the
        // centre: |D|² / (cos to the disk normal · disk area).
        const double cosW = math::dot(w, direction);
        const double pdf = len2 / (cosW * M_PI * h * h);
        if (!(pdf >= kMinDirectionPdf) || !std::isfinite(pdf))
            return 0.0;
        weights = Lanes8::splat(static_cast<float>(cosE / pdf));
        return pdf;
    }

    // Cosine-weighted hemisphere: with sin²θ = u0 the pdf is cosθ/π, so the weight is π for each
    // direction.
    const double sinT = std::sqrt(u0);
    const double cosT = std::sqrt(1.0 - u0);
    if (!(cosT >= kMinDirectionPdf))
        return 0.0;
    direction = n * cosT + t * (sinT * std::sin(phi)) + b * (sinT * std::cos(phi));
    origin = p;
    const double pdf = cosT * kInvPi;
    weights = Lanes8::splat(static_cast<float>(cosT / pdf));
    return pdf;
}

double EmitterArea::directionPdf(const math::Vec3d& local, const math::Vec3d& p, const ShadingFrame& frame) const
{
    if (isDark())
        return 0.0;
    // Compares local.z directly with the cone cosine, so the direction has to be of unit length
    // here and in the hemisphere case; the disk case divides by the length itself.
    if (hasProjector)
        return local.z < projectorCos ? 0.0 : uniformConePdf(projectorCos);
    const math::Vec3d toCentre = sceneCenter - p;
    const double d2 = math::dot(toCentre, toCentre);
    const double r = sceneRadius;
    if (r > 0.0 && std::isfinite(r) && d2 >= 2.0 * r * r) {
        if (!(local.z >= kMinDirectionPdf))
            return 0.0;
        const double d = std::sqrt(d2);
        const math::Vec3d w = toCentre / d;
        const math::Vec3d dir =
            math::Vec3d(frame.tangent.x, frame.tangent.y, frame.tangent.z) * local.x +
            math::Vec3d(frame.bitangent.x, frame.bitangent.y, frame.bitangent.z) * local.y +
            math::Vec3d(frame.normal.x, frame.normal.y, frame.normal.z) * local.z;
        const double len = std::sqrt(math::dot(dir, dir));
        if (!(len > 0.0))
            return 0.0;
        const double cosW = math::dot(w, dir) / len;
        const float root = std::sqrt(static_cast<float>(1.0 - r * r / d2));
        // Rounded through float exactly as in sampleDirection, so that both work with the same
        // disk radius.
        const double h = static_cast<float>(r / root);
        // Outside the cone the disk subtends: never sampled.
        if (!(cosW > 0.0) || cosW * cosW * (d2 + h * h) < d2)
            return 0.0;
        // The distance to the disk is d / cosW, which turns sampleDirection's len² / (cosW·π·h²)
        // into this form. On the axis with r = 1 and d = 2 both give 4 / (π·4/3), about 0.955.
        const double pdf = d2 / (cosW * cosW * cosW * M_PI * h * h);
        return std::isfinite(pdf) ? pdf : 0.0;
    }
    const float z = static_cast<float>(local.z);
    return z > 0.0f && z >= kMinDirectionPdf ? z * kInvPi : 0.0;
}

// The three ways sampleDirection draws, run backwards: the cone (u0 along
// the cosine), the disk through the scene centre (the concentric square
// point of the disk point the direction passes), the cosine hemisphere (u0 =
// sin²θ); u1 is the turn about the normal in the two round ones.
bool EmitterArea::directionSampleOf(math::Vec2d& sample, const math::Vec3d& local, const math::Vec3d& p,
                                    const ShadingFrame& frame) const
{
    if (isDark())
        return false;
    const double len = std::sqrt(math::dot(local, local));
    if (!(len > 0.0) || !std::isfinite(len))
        return false;
    const math::Vec3d l = local / len;
    // sampleDirection turns by phi as t sin(phi) + b cos(phi).
    auto turn = [](const math::Vec3d& v) {
        // The arguments are x then y because the tangent carries the sine. A direction along the
        // tangent has phi = π/2 and gives 0.25; negative angles are moved up by a full turn.
        double phi = std::atan2(v.x, v.y);
        if (phi < 0.0)
            phi += 2.0 * M_PI;
        return std::fmin(phi / (2.0 * M_PI), 1.0);
    };
    if (hasProjector) {
        // A cosine of 1 would make the division below 0/0.
        if (!(l.z >= projectorCos) || !(projectorCos < 1.0f))
            return false;
        // Solves sampleDirection's cosine for u0: with projectorCos = 0.5, a z of 0.75 gives 0.5.
        sample = math::Vec2d(std::clamp((1.0 - l.z) / (1.0 - double(projectorCos)), 0.0, 1.0), turn(l));
        return true;
    }
    const math::Vec3d toCentre = sceneCenter - p;
    const double d2 = math::dot(toCentre, toCentre);
    const double r = sceneRadius;
    if (r > 0.0 && std::isfinite(r) && d2 >= 2.0 * r * r) {
        const double d = std::sqrt(d2);
        const math::Vec3d w = toCentre / d;
        // Has to be the frame sampleDirection builds, from the same float-rounded axis; another
        // tangent would turn the disk and return the wrong square point.
        const ShadingFrame g = ShadingFrame::fromNormal(math::Vec3f(float(w.x), float(w.y), float(w.z)));
        const math::Vec3d gt(g.tangent.x, g.tangent.y, g.tangent.z);
        const math::Vec3d gb(g.bitangent.x, g.bitangent.y, g.bitangent.z);
        const math::Vec3d dir = math::Vec3d(frame.tangent.x, frame.tangent.y, frame.tangent.z) * l.x +
                                math::Vec3d(frame.bitangent.x, frame.bitangent.y, frame.bitangent.z) * l.y +
                                math::Vec3d(frame.normal.x, frame.normal.y, frame.normal.z) * l.z;
        const double along = math::dot(dir, w);
        if (!(along > 0.0))
            return false;
        const float root = std::sqrt(static_cast<float>(1.0 - r * r / d2));
        const double h = static_cast<float>(r / root);
        // Where the line meets the disk's plane, relative to the centre.
        const math::Vec3d q = p + dir * (d / along) - sceneCenter;
        sample = concentricDiskInverse(math::dot(q, gt) / h, math::dot(q, gb) / h);
        return true;
    }
    if (!(l.z > 0.0))
        return false;
    sample = math::Vec2d(std::clamp(l.x * l.x + l.y * l.y, 0.0, 1.0), turn(l));
    return true;
}

// False for temperature and spd drivers, since their values are already in the bins.
// emissionConnected differs: it is true for any connected colour.
bool EmitterArea::colourReadsContext() const
{
    return !(temperatureNode || spdNode) && colourInput && colourInput.connected();
}

bool EmitterArea::emissionConnected() const { return colourInput && colourInput.connected(); }

void EmitterArea::radianceTowards(Lanes8& out, const ShadingRecord& state, const math::Vec3f& d) const
{
    const auto& s = static_cast<const EmitterShadingRecord&>(state);
    // The direction runs towards the light, so the sign is flipped to get the cosine of the
    // emitted direction.
    const float c = -math::dot(d, state.frame.normal);
    out = s.emission;
    out *= projectorFactor(c);
}

void EmitterArea::evalEmission(Lanes8& out, const WavelengthSet& set, const LightSample& sample) const
{
    out = Lanes8{};
    // A frame built from the normal keeps the normal as given, and only the
    // normal is read here.
    const float c = -math::dot(sample.direction, sample.normal);
    const float pf = projectorFactor(c);
    // Leaves before any input is evaluated for points outside the cone.
    if (pf == 0.0f)
        return;
    const auto* instance = static_cast<const Instance*>(sample.instance);
    // With neither input connected nothing reads the UVs or an evaluation
    // context, and this runs once per light sample: leave them out.
    if (pointFreeEmission_ || (!(opacityInput && opacityInput.connected()) && !colourReadsContext())) {
        // Negated so that NaN is rejected along with an opacity too small to matter.
        if (!(constantOpacity >= 1e-9f))
            return;
        out = emissionLanesOf(set, nullptr);
        out *= pf * constantOpacity * strength(instance);
        return;
    }
    // The channels stay zero unless the sample asks for UVs and the instance has an intersector to
    // supply them.
    math::Vec2f uvs[kHitUvChannels] = {};
    if ((sample.flags & LightSample::kNeedsUv) && instance && instance->intersector)
        instance->intersector->hitUvChannels(uvs, sample.normal, sample.uv, sample.primitive);
    float o = constantOpacity;
    if (opacityInput && opacityInput.connected()) {
        EvaluateContext ctx(instance, uvs, true);
        ctx.setInput(opacityInput);
        ctx.setEvaluationMode(1, 0);
        o = ctx.evalUnitFloat();
    }
    if (!(o >= 1e-9f))
        return;
    EvaluateContext ctx(instance, uvs, false);
    out = emissionLanesOf(set, &ctx);
    out *= pf * o * strength(instance);
}

// Tells a caller whether one scale times the cached lanes replaces evalEmission for all samples on
// this instance. On false the outputs are untouched. On true, lanes points into this emitter,
// whose parse and preparation empty the cache, and a wavelength set may still be absent from it.
bool EmitterArea::sampleFreeEmission(const Instance* instance, const SetLanesCache*& lanes, float& scale) const
{
    // A projector makes the emission depend on direction, so no single scale would fit.
    if (hasProjector || isDark())
        return false;
    if (!(pointFreeEmission_ || (!(opacityInput && opacityInput.connected()) && !colourReadsContext())))
        return false;
    if (!(constantOpacity >= 1e-9f))
        return false;
    // An area that strength would report stays with evalEmission, which
    // reports it.
    if (emitterFlags & kTotalUnit) {
        const double area = instanceArea(instance);
        if (!(area > 0.0) || !std::isfinite(area))
            return false;
    }
    lanes = &emissionCache_;
    // evalEmission's factor as it forms it: the projector's 1 first.
    scale = projectorFactor(1.0f) * constantOpacity * strength(instance);
    return true;
}

void EmitterArea::emissionAtSample(Lanes8& out, const WavelengthSet& set, const EmissionPoint& point,
                                   const math::Vec3f& v, const math::Vec2f* uvs) const
{
    out = Lanes8{};
    // Here the direction leaves the light, so the cosine needs no sign change, unlike in
    // evalEmission.
    const float pf = projectorFactor(math::dot(v, point.normal));
    if (pf == 0.0f)
        return;
    // A constant colour reads no UVs, so no context is built. Both calls pass useSpectrum false
    // and go past the cache, which was filled with it true.
    if (!(colourInput && colourInput.connected())) {
        out = lanes(set, nullptr, false);
        out *= pf * strength(point.instance);
        return;
    }
    EvaluateContext ctx(point.instance, uvs, false);
    out = lanes(set, &ctx, false);
    out *= pf * strength(point.instance);
}

float EmitterArea::coneCos() const
{
    if (!hasProjector)
        return 0.0f;
    // The cap keeps the reported cone at a half angle of about 6.3 degrees or more: a projector
    // cosine of 0.9999 is reported as 0.994.
    return projectorCos < 0.994f ? projectorCos : 0.994f;
}

bool EmitterArea::cullByAperture(ConeFootprint& footprint, const math::Vec3f& point, const LightRecord& item) const
{
    footprint.valid = 0;
    // Only cones up to a half angle of 85 degrees are tested against the surface. Wider ones, and
    // instances without an intersector, are kept as possibly reaching the point.
    if (hasProjector && projectorCos >= kCos85 && item.instance && item.instance->intersector)
        return item.instance->intersector->coneTest(footprint, point, projectorCos, *item.instance);
    return true;
}

} // namespace ox::tovra
