#pragma once
// Sensor: the camera node's photographic settings turned into the numbers the
// cameras and solvers use: film geometry (sensor and film size, lens shift,
// pixel scale), the render region with its blow-up, the ISO, the sharpness and
// the tonemapping operator. Every camera embeds one and updates it with the
// camera node; between updates it is read-only and shared by render threads.
//
// Exposure functions: EV is at ISO 100; a shutter value is the reciprocal of
// the exposure time in seconds (250 means 1/250 s).

#include <memory>

#include <ox/math.h>
#include <ox/types.h>

#include <tovra_sdk/film_fit.h>
#include <tovra_sdk/handles.h>

namespace ox::tovra {

class Tonemapping;
class TonemappingSet;

// 2^EV, computed as exp(EV ln 2).
double exposurePower(double ev);

// The f-number that gives EV at this shutter and ISO:
// sqrt((ISO/100) 2^EV / shutter).
double fStopFromExposure(double shutter, double iso, double ev);
// The ISO that gives EV at this shutter and f-number N: N shutter (N 100) / 2^EV.
double isoFromExposure(double shutter, double fStop, double ev);
// The shutter that gives EV at this f-number N and ISO: 1 / (N² / ((ISO/100) 2^EV)).
double shutterFromExposure(double fStop, double iso, double ev);
// The three functions above take apertures, shutters and ISOs only as
// positive finite values: zero, negative and NaN inputs are raised to these
// floors, infinite ones lowered to kExposureInputMax, and a non-finite EV is
// held to ±kExposureEvMax (NaN counts as 0), so no result is inf or NaN.
inline constexpr double kMinFStop = 0.01;
inline constexpr double kMinShutter = 1e-6;
inline constexpr double kMinIso = 1e-6;
inline constexpr double kExposureInputMax = 1e12;
inline constexpr double kExposureEvMax = 200;
// A shutter value made safe to divide by (see above).
double exposureShutter(double shutter);
// An f-number made safe to divide by (at least kMinFStop).
double exposureFStop(double fStop);

class Sensor {
public:
    Sensor();
    virtual ~Sensor();

    Sensor(const Sensor&) = delete;
    Sensor& operator=(const Sensor&) = delete;

    // Reads the camera node's "lens", "sensor" and "region" nodes and its
    // exposure inputs and replaces every field but the operator set; ends by
    // choosing the tonemapping operator from the sensor node.
    void update(const tovra_sdk::Node& camera, bool interactive);

    // Raster position of a film position (metres from the film centre); true
    // when it lies inside the render region. The raster position is written
    // in every case.
    bool filmToRaster(math::Vec2f film, math::Vec2f& raster) const;

    // Chooses and configures the active operator from the sensor node's
    // "tonemapping" input.
    void setTonemapping(const tovra_sdk::Node& sensorNode);
    // The operator in use; null until the first update.
    Tonemapping* activeTonemapping() const { return activeTonemapping_; }
    TonemappingSet& tonemappingSet() { return *tonemappingSet_; }

    float iso = 100;
    float sharpness = 0;              // percent, in [0, 100]
    math::Vec2f shift;                // metres on the film, blow-up included
    float blowUpScale = 1;            // 1, or 1/R under blow-up
    math::Vec2f sensorSize{0.036f, 0.024f}; // metres (times R under blow-up)
    math::Vec2f filmSize{0.036f, 0.024f};   // metres, fitted to the resolution
    float pixelAspect = 1;
    float regionFraction = 1;         // region area / frame area
    math::Vec2u regionOrigin;
    math::Vec2u regionSize{1, 1};
    math::Vec2u resolution{1, 1};
    math::Vec2f regionStart;
    math::Vec2f regionEnd{1, 1};
    math::Vec2f pixelsPerMetre{1, 1};
    math::Vec2f halfResolution{0.5f, 0.5f};
    tovra_sdk::FilmFit filmFit = tovra_sdk::FilmFit::Horizontal;

private:
    Tonemapping* activeTonemapping_ = nullptr;
    std::unique_ptr<TonemappingSet> tonemappingSet_;
};

} // namespace ox::tovra
