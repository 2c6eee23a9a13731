/*
 * Turns the camera node's lens, sensor and region inputs into film geometry, a render region, an
 * ISO and an active tonemapping operator, and converts between f-number, ISO and shutter at a
 * given EV. The update is one ordered pass: a blow-up region shrinks the sensor, the film is
 * fitted to that sensor, and shift and pixel scale are then derived from the fitted film.
 * filmToRaster reads the results of that pass. The exposure functions keep no state and bound
 * their inputs before they divide.
 */
#include "engine/camera/sensor.h"

#include <algorithm>
#include <cmath>

#include <ox/log.h>
#include <ox/string.h>

#include "engine/camera/tonemapping.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/input_reports.h"
#include "sdk/src/camera/resolution_limits.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

// A positive finite exposure input: NaN and values below the floor become the
// floor, values above the ceiling (infinity) the ceiling.
double positiveInput(double x, double floor)
{
    // Negated so that NaN, which fails any ordered comparison, takes the floor too.
    if (!(x >= floor))
        return floor;
    return std::min(x, kExposureInputMax);
}

double safeEv(double ev)
{
    // std::clamp would hand NaN straight through, so it is caught first.
    if (std::isnan(ev))
        return 0;
    return std::clamp(ev, -kExposureEvMax, kExposureEvMax);
}

} // namespace

// Does not bound ev itself. The callers here pass it through safeEv first, which keeps the result
// between about 6e-61 and 1.6e60, so it can be used as a divisor.
double exposurePower(double ev)
{
    return std::exp(ev * 0.6931471805599453);
}

double exposureShutter(double shutter)
{
    return positiveInput(shutter, kMinShutter);
}

double exposureFStop(double fStop)
{
    return positiveInput(fStop, kMinFStop);
}

// The ISO ratio and 2^EV are multiplied as a sum of logarithms; the ISO floor keeps the
// logarithm's argument above zero. Shutter 250, ISO 100 and EV 14 give sqrt(16384 / 250), about
// f/8.1.
double fStopFromExposure(double shutter, double iso, double ev)
{
    shutter = exposureShutter(shutter);
    iso = positiveInput(iso, kMinIso);
    ev = safeEv(ev);
    return std::sqrt(std::exp(std::log(iso * 0.01) + ev * 0.6931471805599453) / shutter);
}

// Shutter 250 at f/8 and EV 14 gives 8 * 250 * 800 / 16384, about ISO 98.
double isoFromExposure(double shutter, double fStop, double ev)
{
    shutter = exposureShutter(shutter);
    fStop = exposureFStop(fStop);
    ev = safeEv(ev);
    return fStop * shutter * (fStop * 100) / exposurePower(ev);
}

// f/8 at ISO 100 and EV 14 gives 1 / (64 / 16384) = 256, that is 1/256 s.
double shutterFromExposure(double fStop, double iso, double ev)
{
    fStop = exposureFStop(fStop);
    iso = positiveInput(iso, kMinIso);
    ev = safeEv(ev);
    return 1 / (fStop * fStop / (iso / 100 * exposurePower(ev)));
}

// ---- sensor ---------------------------------------------------------------------

Sensor::Sensor() : tonemappingSet_(std::make_unique<TonemappingSet>()) {}

// The header only forward-declares TonemappingSet, and unique_ptr needs the complete type to
// delete it, so the destructor is defined here.
Sensor::~Sensor() = default;

// Raster x runs against film x, raster y along film y. With a 0.036 m film over 1920 pixels and no
// shift, film.x = 0.009 lands at 960 - 480 = 480. The end edges are exclusive, so a point on the
// border of two adjoining regions belongs to one of them.
bool Sensor::filmToRaster(math::Vec2f film, math::Vec2f& raster) const
{
    raster.x = halfResolution.x - (film.x + shift.x) * pixelsPerMetre.x;
    raster.y = (film.y + shift.y) * pixelsPerMetre.y + halfResolution.y;
    return regionStart.x <= raster.x && raster.x < regionEnd.x && regionStart.y <= raster.y &&
           raster.y < regionEnd.y;
}

void Sensor::update(const sdk::Node& camera, bool interactive)
{
    // 1-2. The nodes and the values read from them.
    const sdk::Node lens = nodeInput(camera, "lens").asNode(false, nullptr);
    const sdk::Node sensorNode = nodeInput(camera, "sensor").asNode(false, nullptr);
    const sdk::Node regionNode = nodeInput(camera, "region").asNode(false, nullptr);

    const math::Vec2d size = declaredVec2(nodeInput(sensorNode, "size"));
    bool blowUp = false, restricted = false;
    if (regionNode) {
        blowUp = nodeInput(regionNode, "blowUp").asBool(true, nullptr);
        if (blowUp)
            restricted = nodeInput(regionNode, "blowUpRestricted").asBool(true, nullptr);
    }
    const double sensorIso = nodeInput(sensorNode, "iso").asReal(true, nullptr);
    const double sharpnessInput = nodeInput(sensorNode, "sharpness").asReal(true, nullptr);
    const double aspectInput = nodeInput(sensorNode, "pixelAspect").asReal(true, nullptr);
    const String fitText = nodeInput(sensorNode, "filmFit").asString(true, nullptr);
    const math::Vec2d shiftInput = declaredVec2(nodeInput(lens, "shift"));
    // Percent to a fraction of the film size; it becomes metres in step 7, once the film is
    // fitted.
    double sx = shiftInput.x * 0.01, sy = shiftInput.y * 0.01;
    const String mode = nodeInput(camera, "exposureMode").asString(true, nullptr);
    const double ev = declaredReal(nodeInput(camera, "ev"));
    const double shutter = declaredReal(nodeInput(camera, "shutter"));
    double fStop = nodeInput(lens, "steps")[u64(0)][String("fStop")].asReal(true, nullptr);
    if (!(fStop > 0.01))
        fStop = 0.01;

    // NaN fails both comparisons, so it gives sharpness 0 and pixel aspect 0.001.
    sharpness = sharpnessInput > 0 ? static_cast<float>(std::min(sharpnessInput, 100.0)) : 0.0f;
    pixelAspect = aspectInput > 0.001 ? static_cast<float>(std::min(aspectInput, 10.0)) : 0.001f;

    // 3. Resolution and the region as the scene gives them.
    // A resolution outside its declared range renders clamped into it.
    const String limitWarning = sdk::resolutionWarning(camera);
    if (!limitWarning.isEmpty())
        logWarning("%s", limitWarning.buf());
    const math::Vec2u res = sdk::Scene::resolution(camera, interactive);
    // At least one pixel each way, because W and H are divisors further down.
    const u32 W = std::max(res.x, 1u);
    const u32 H = std::max(res.y, 1u);
    const math::RegionT<int> region = sdk::Scene::region(camera, interactive, false);
    resolution = math::Vec2u(W, H);

    // 4. ISO, sensor size, defaults.
    iso = static_cast<float>(mode == "both" ? isoFromExposure(shutter, fStop, ev) : sensorIso);
    // In "both" mode the ISO is derived from shutter, f-number and EV, so an unusable sensor ISO
    // is neither used nor reported there.
    if (mode != "both" && !(sensorIso > 0.0 && std::isfinite(sensorIso))) {
        reportInput(LogType::Warning, nodeInput(sensorNode, "iso"),
                    numberText(sensorIso) + String(" is not a positive finite number; the ISO 100 is used."));
        iso = 100.0f;
    }
    // Millimetres to metres: 36 gives 0.036. A magnitude below 0.00001 m, zero included, becomes
    // that floor.
    const auto floorSize = [](double mm) {
        const float m = static_cast<float>(mm * 0.001);
        return std::fabs(m) < 1e-5f ? 1e-5f : m;
    };
    sensorSize = math::Vec2f(floorSize(size.x), floorSize(size.y));
    blowUpScale = 1;
    regionFraction = 1;
    filmFit = sdk::filmFitFromString(fitText);

    // Does not touch regionFraction, which was reset to 1 just above and already fits the whole
    // frame.
    const auto wholeFrame = [&] {
        regionSize = math::Vec2u(W, H);
        regionOrigin = math::Vec2u(0, 0);
        regionStart = math::Vec2f(0, 0);
        regionEnd = math::Vec2f(static_cast<float>(W), static_cast<float>(H));
    };

    // 5. Region.
    double cx = 0, cy = 0, R = 1;
    const bool haveRegion = region.width > 0 && region.height > 0;
    if (!haveRegion) {
        wholeFrame();
        blowUp = false;
    } else if (!blowUp) {
        math::RegionT<int> c = sdk::constrainRegion(
            math::Vec2u(static_cast<unsigned>(region.width), static_cast<unsigned>(region.height)),
            math::Vec2i(region.x, region.y), math::Vec2u(W, H));
        // Negative values have to go before the casts to unsigned below, which would turn them
        // into huge sizes.
        c.width = std::max(c.width, 0);
        c.height = std::max(c.height, 0);
        c.x = std::max(c.x, 0);
        c.y = std::max(c.y, 0);
        if (c.width < 1 || c.height == 0) {
            wholeFrame();
        } else {
            regionSize = math::Vec2u(static_cast<u32>(c.width), static_cast<u32>(c.height));
            regionOrigin = math::Vec2u(static_cast<u32>(c.x), static_cast<u32>(c.y));
            regionStart = math::Vec2f(static_cast<float>(c.x), static_cast<float>(c.y));
            regionEnd = math::Vec2f(static_cast<float>(c.x + c.width), static_cast<float>(c.y + c.height));
            // In 64 bits: a large frame has more pixels than 32 bits count.
            const u64 part = u64(regionSize.x) * regionSize.y;
            const u64 whole = u64(W) * H;
            // 960 x 540 in a 1920 x 1080 frame gives 0.25.
            regionFraction = static_cast<float>(double(part) / double(whole));
        }
    } else {
        // Clip the region against the frame; one wholly outside means the frame.
        i64 x = region.x, y = region.y, w = region.width, h = region.height;
        bool valid = true;
        // Trims only the part before 0: start -100 with extent 500 becomes 0 with 400, while start
        // -500 with extent 500 ends at the frame's edge and is invalid. The far end is cut once
        // both axes have passed.
        const auto clipAxis = [&valid](i64& at, i64& extent, i64 frame) {
            if (at < 0) {
                if (-at < extent) {
                    extent += at;
                    at = 0;
                } else {
                    valid = false;
                }
            } else if (at >= frame) {
                valid = false;
            }
        };
        clipAxis(x, w, W);
        clipAxis(y, h, H);
        if (!valid) {
            w = W;
            h = H;
            x = y = 0;
        } else {
            w = std::min<i64>(w, W - x);
            h = std::min<i64>(h, H - y);
        }
        // Offset of the region's centre from the frame's centre, as a fraction of the frame: x =
        // 960 and w = 480 in W = 1920 give 1200 / 1920 - 0.5 = 0.125.
        cx = ((static_cast<double>(w) * 0.5 + static_cast<double>(x)) / W) - 0.5;
        cy = ((static_cast<double>(h) * 0.5 + static_cast<double>(y)) / H) - 0.5;
        // The larger ratio wins so that the whole region stays in view: 480 x 540 in 1920 x 1080
        // gives max(0.5, 0.25) = 0.5. The sensor has to shrink before step 6 fits the film to it.
        R = std::max(static_cast<double>(h) / H, static_cast<double>(w) / W);
        sensorSize = math::Vec2f(static_cast<float>(sensorSize.x * R), static_cast<float>(sensorSize.y * R));
        wholeFrame();
        if (restricted) {
            const double a = static_cast<double>(W) / static_cast<double>(w);
            const double b = static_cast<double>(H) / static_cast<double>(h);
            // The axis with the smaller magnification fills the frame and the other is centred.
            // For 480 x 540 in 1920 x 1080, a = 4 and b = 2, so the width becomes 960 at origin
            // 480 and the height stays 1080.
            if (a >= b) {
                regionSize.x = static_cast<u32>(std::trunc(static_cast<double>(w) * b));
                regionOrigin.x = (W - regionSize.x) / 2;
            } else {
                regionSize.y = static_cast<u32>(std::trunc(static_cast<double>(h) * a));
                regionOrigin.y = (H - regionSize.y) / 2;
            }
        }
    }

    // 6. Film fitted to the resolution.
    const math::Vec2d film = sdk::fitFilmToResolution(
        filmFit, math::Vec2d(sensorSize.x, sensorSize.y), math::Vec2d(W, H), static_cast<double>(pixelAspect));
    filmSize = math::Vec2f(static_cast<float>(film.x), static_cast<float>(film.y));

    // 7. Shift, moved to the region's centre under blow-up.
    if (blowUp) {
        blowUpScale = static_cast<float>(1 / R);
        // The film was fitted to a sensor already scaled by R, so dividing by R expresses the
        // offset in the smaller film. The signs of cx and cy differ because filmToRaster flips x
        // but not y.
        sx = (sx + cx) / R;
        sy = (sy - cy) / R;
    }
    shift = math::Vec2f(static_cast<float>(filmSize.x * sx), static_cast<float>(filmSize.y * sy));

    // 8. Pixel scale.
    halfResolution = math::Vec2f(static_cast<float>(W) * 0.5f, static_cast<float>(H) * 0.5f);
    pixelsPerMetre = math::Vec2f(static_cast<float>(W / static_cast<double>(filmSize.x)),
                                 static_cast<float>(H / static_cast<double>(filmSize.y)));

    // 9. Tonemapping.
    setTonemapping(sensorNode);
}

void Sensor::setTonemapping(const sdk::Node& sensorNode)
{
    // Configuring the set may change which operator is active, so the cached pointer is refreshed
    // afterwards.
    tonemappingSet_->setFromSensor(sensorNode);
    activeTonemapping_ = tonemappingSet_->active();
}

} // namespace ox::tovra
