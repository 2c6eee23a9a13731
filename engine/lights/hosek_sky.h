#pragma once
// The Hosek-Wilkie spectral clear-sky model with its solar-radiance extension,
// evaluated at the wavelengths a path carries.
//
// Hosek and Wilkie 2012, "An Analytic Model for Full Spectral Sky-Dome Radiance", ACM TOG 31(4).
// Hosek and Wilkie 2013, "Adding a Solar-Radiance Function to the Hosek-Wilkie Skylight Model", IEEE CG&A 33(3).
//
// The published coefficient tables (eleven channels, 320 to 720 nm every
// 40 nm) are embedded compressed (engine/lights/data/, BSD licence in
// LICENSE.hosek) and inflated once, on first use. A HosekWilkieState holds the
// parameters cooked for one (elevation, turbidity, albedo, sun size); every
// environment carries 256 of them, one per spectral bin.

#include <ox/types.h>

#include "engine/spectral/lanes.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

inline constexpr int kHosekChannels = 11;
// Angular radius (rad) of a sun of size factor 1.
inline constexpr double kHosekSolarRadius = 0.004649084149979654;

// The published tables, per channel (row 0 = 320 nm ... row 10 = 720 nm).
struct HosekTables {
    // 2 albedos x 10 turbidities x 6 control points x 9 parameters.
    double configuration[kHosekChannels][1080];
    // 2 albedos x 10 turbidities x 6 control points.
    double radiance[kHosekChannels][120];
    // 10 turbidities x 45 elevation segments x 4 polynomial coefficients.
    double solar[kHosekChannels][1800];
    // Fifth-degree polynomial in the cosine across the disc.
    double limbDarkening[kHosekChannels][6];
    bool valid = false; // false when the embedded data could not be read
};

// The tables, inflated and parsed on the first call (thread-safe).
const HosekTables& hosekTables();

struct HosekWilkieState {
    double configurations[kHosekChannels][9];
    double radiances[kHosekChannels];
    double turbidity;
    double solarRadius;
    double inverseSquaredSine;
    double skyCorrection[kHosekChannels];
    double sunCorrection[kHosekChannels];
    double albedo;
    double elevation;

    // Cooks the state for a solar elevation (rad), turbidity (1..10), ground
    // albedo (0..1) and sun size factor (1 = a sun of 0.5327 degrees).
    // Turbidity is clamped to [1, 10] and the elevation to [0, pi/2] so that
    // the table blocks read stay inside the tables.
    void init(double elevation, double turbidity, double albedo, double size);
};

// Configuration cooking of one channel's table: 9 parameters into `out`.
void hosekCookConfiguration(double out[9], const double* data, double turbidity, double albedo, double elevation);
// Radiance-scale cooking of one channel's table.
double hosekCookRadiance(const double* data, double turbidity, double albedo, double elevation);
// The model's radiance function for parameters A..I.
double hosekRadianceInternal(const double* p, double theta, double gamma);
// Sky radiance at a wavelength (nm) for zenith angle theta and sun angle
// gamma (rad); 0 outside 320-760 nm and for negative values.
double hosekSkyRadiance(const HosekWilkieState& state, double theta, double gamma, double lambda);
// One state's sky parameters channel by channel (A..I, then the radiance
// scale times the sky correction), the form in which all channels are taken
// at once. Slot 11 repeats channel 10 so that the slots fill whole vectors.
// The Mie term's two factors that depend on the channel alone, (1 - I)^2 and
// 2 I in single precision, are kept beside them.
struct HosekSkyChannels {
    static constexpr int kParameters = 10;
    static constexpr int kSlots = 12;
    alignas(32) double p[kParameters][kSlots];
    alignas(32) float mieSquare[kSlots];
    alignas(32) float mieTwice[kSlots];
};
void hosekSkyChannels(HosekSkyChannels& out, const HosekWilkieState& state);
// Sky radiance of the eight lanes (each with the state of its bin) times
// `scale`, for a direction given by the cosine of its zenith angle, its angle
// gamma from the sun and that angle's cosine. The model's two exponentials
// and its Mie term are taken in single precision, the sums and products that
// cancel in double: within 5e-5 of hosekSkyRadiance, the largest differences
// in the darkest sky. `shared`, when given, holds the channels of states[0]
// and says that every bin's state is the same: each channel is then
// evaluated once for all lanes instead of twice per lane.
void hosekSkyRadianceLanes(const HosekWilkieState* states, Lanes8& out, const WavelengthSet& lanes, float cosTheta,
                           float gamma, float cosGamma, double scale, const HosekSkyChannels* shared = nullptr);
// The same lane by lane in double precision with single-precision
// exponentials: the form the lanes fall back on when an exponent is beyond
// float's range (or NaN).
void hosekSkyRadianceLanesDouble(const HosekWilkieState* states, Lanes8& out, const WavelengthSet& lanes,
                                 float cosTheta, float gamma, float cosGamma, double scale);
// Solar radiance of the eight lanes (each lane uses the state of its bin) at
// solar elevation `elevation` (rad) and angle gamma from the sun's centre.
void hosekSolarRadiance(const HosekWilkieState* states, Lanes8& out, const WavelengthSet& lanes, double elevation,
                        double gamma);
// The same for a direction at zenith angle theta: elevation pi/2 - theta.
void hosekSunRadiance(const HosekWilkieState* states, Lanes8& out, const WavelengthSet& lanes, double theta,
                      double gamma);

} // namespace ox::tovra
