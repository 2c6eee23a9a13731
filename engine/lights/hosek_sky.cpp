/*
 * Turns the embedded coefficient tables into sky and sun radiance, one wavelength at a time in
 * double precision. The tables are parsed once into a shared read-only object; `init` blends them
 * for one elevation, turbidity and albedo into a state, and the sky functions then read that state
 * alone. The solar functions go back to the tables on each call, using the state for its
 * turbidity, corrections and disc size. A state must therefore be cooked before it is evaluated.
 * The vector code in hosek_sky_lanes.cpp calls in here when an exponent leaves float's range.
 */
#include "engine/lights/hosek_sky.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include <ox/compress.h>

#include "engine/runtime/assertion.h"

namespace ox::tovra {

namespace resources {
// Each table comes as compressed bytes, their count and the count after inflation; `loadTables`
// hands the three to `parseTable` together.
extern const unsigned char hosekConfiguration[];
extern const unsigned long long hosekConfigurationSize;
extern const unsigned long long hosekConfigurationInflatedSize;
extern const unsigned char hosekRadiance[];
extern const unsigned long long hosekRadianceSize;
extern const unsigned long long hosekRadianceInflatedSize;
extern const unsigned char hosekSolar[];
extern const unsigned long long hosekSolarSize;
extern const unsigned long long hosekSolarInflatedSize;
extern const unsigned char hosekLimbDarkening[];
extern const unsigned long long hosekLimbDarkeningSize;
extern const unsigned long long hosekLimbDarkeningInflatedSize;
} // namespace resources

namespace {

constexpr double kHalfPi = 1.5707963267948966;
// (1/45)^3 pi/2: the start of elevation segment s is s^3 times this.
constexpr double kSegmentStart = 1.72378197727835e-5;

// Parses one inflated table ("wavelength_nm,v0,v1,..." then one row per
// channel, 320 to 720 nm) into rows of `columns` values. False when a row is
// missing or short.
bool parseTable(const unsigned char* data, unsigned long long size, unsigned long long inflated, double* out,
                int columns)
{
    const ds::Vector<unsigned char> text = ox::decompress(data, size, false, inflated);
    const std::string csv(reinterpret_cast<const char*>(text.data()), text.size());
    bool seen[kHosekChannels] = {};
    // Each pass starts at a newline and reads the row after it, so the header is skipped and a
    // newline at the very end starts no row.
    size_t pos = csv.find('\n'); // header
    while (pos != std::string::npos && pos + 1 < csv.size()) {
        const char* p = csv.c_str() + pos + 1;
        char* end = nullptr;
        const long nm = std::strtol(p, &end, 10);
        // Row 360 gives channel 1 and row 720 channel 10. The value is used only after the next
        // test has accepted the wavelength, so a stray row cannot index outside `out`.
        const long channel = (nm - 320) / 40;
        if (end != p && *end == ',' && nm >= 320 && nm <= 720 && (nm - 320) % 40 == 0) {
            double* row = out + channel * columns;
            int n = 0;
            p = end + 1;
            // from_chars rounds as strtod does, correctly, and without its
            // multi-precision path for the tables' 7-digit values.
            const char* const last = csv.c_str() + csv.size();
            while (n < columns) {
                double v = 0.0;
                const std::from_chars_result r = std::from_chars(p, last, v);
                if (r.ec != std::errc())
                    break;
                row[n++] = v;
                p = r.ptr;
                // At the end of the text this reads the string's terminating zero, which ends the
                // row like any other character that is not a comma.
                if (*p != ',')
                    break;
                ++p;
            }
            // A short row leaves its channel unseen, which fails the whole table; values beyond
            // `columns` are ignored. If a wavelength occurs twice, the later row decides.
            seen[channel] = n == columns;
        }
        pos = csv.find('\n', pos + 1);
    }
    return std::all_of(std::begin(seen), std::end(seen), [](bool b) { return b; });
}

std::unique_ptr<HosekTables> loadTables()
{
    // `make_unique` zeroes the arrays, so entries that fail to parse read as 0 rather than as
    // garbage.
    auto t = std::make_unique<HosekTables>();
    bool ok = parseTable(resources::hosekConfiguration, resources::hosekConfigurationSize,
                         resources::hosekConfigurationInflatedSize, &t->configuration[0][0], 1080);
    // The call stands before `&& ok` so that the remaining tables are still parsed after one has
    // failed.
    ok = parseTable(resources::hosekRadiance, resources::hosekRadianceSize, resources::hosekRadianceInflatedSize,
                    &t->radiance[0][0], 120) && ok;
    ok = parseTable(resources::hosekSolar, resources::hosekSolarSize, resources::hosekSolarInflatedSize,
                    &t->solar[0][0], 1800) && ok;
    ok = parseTable(resources::hosekLimbDarkening, resources::hosekLimbDarkeningSize,
                    resources::hosekLimbDarkeningInflatedSize, &t->limbDarkening[0][0], 6) && ok;
    if (!ok)
        recordAssertion("hosek sky tables");
    // A failed load is still returned: callers get a usable object and can tell the failure only
    // by `valid` and the recorded assertion.
    t->valid = ok;
    return t;
}

// The quintic Bezier blend of six control points spaced `stride` apart.
double bezier(const double* p, int stride, double s)
{
    // The weights sum to 1. At s = 0 the result is the first control point, at s = 1 the sixth; at
    // s = 0.5 the third and fourth weigh 10/32 each.
    const double u = 1.0 - s;
    return u * u * u * u * u * p[0] + 5.0 * u * u * u * u * s * p[stride] + 10.0 * u * u * u * s * s * p[2 * stride] +
           10.0 * u * u * s * s * s * p[3 * stride] + 5.0 * u * s * s * s * s * p[4 * stride] +
           s * s * s * s * s * p[5 * stride];
}

// The turbidity and albedo blend shared by both cookings: `block` values per
// (albedo, turbidity) block, control points `stride` apart, value `j`.
double cook(const double* data, int block, int stride, int j, double turbidity, double albedo, double elevation)
{
    // Turbidity must already lie in [1, 10], because blocks are numbered from 1. For 3.25, t = 3
    // and r = 0.25: with blocks of 54 values the blend reads offsets 108 and 162, and the same
    // plus 540 for albedo 1.
    const int t = static_cast<int>(turbidity);
    const double r = turbidity - t;
    // The control points are spaced in the cube root of elevation, which gives low suns more of
    // the curve: an elevation of pi/16 is 1/8 of the range but s = 0.5.
    const double s = std::pow(elevation / kHalfPi, 1.0 / 3.0);
    const int albedoOne = 10 * block;
    auto at = [&](int a, int k) { return bezier(data + a + block * (k - 1) + j, stride, s); };
    double v = (1.0 - albedo) * (1.0 - r) * at(0, t) + albedo * (1.0 - r) * at(albedoOne, t);
    // Turbidity 10 has no block above it. The next one would be the first albedo-1 block, or lie
    // past the table's end for albedo 1; r is 0 there, so nothing is lost.
    if (t != 10)
        v += (1.0 - albedo) * r * at(0, t + 1) + albedo * r * at(albedoOne, t + 1);
    return v;
}

// NaN and both infinities become 3, so an infinite turbidity does not end up at 10. `std::clamp`
// alone would let NaN through to the integer conversion in `cook`.
double clampTurbidity(double t) { return std::isfinite(t) ? std::clamp(t, 1.0, 10.0) : 3.0; }
double clampElevation(double e) { return std::isfinite(e) ? std::clamp(e, 0.0, kHalfPi) : 0.0; }

// Blends four cubics, from two turbidities and two channels, at the height `elevation`. It reads
// `turbLow + 1` and `wlLow + 1`, so the caller must keep them at most 8 and 9; both count from 0.
double solarSegment(const HosekWilkieState& s, int turbLow, int wlLow, double elevation, double turbFrac,
                    double wlFrac, int segment)
{
    const HosekTables& tables = hosekTables();
    // The cubics are in the distance from their segment's start. Segment 9 starts at 729 times the
    // constant, about 0.01257 rad, which is (9/45)^3 pi/2.
    const double x = elevation - static_cast<double>(segment) * segment * segment * kSegmentStart;
    auto p = [&](int w, int t) {
        // Four coefficients per segment, highest power first: turbidity index 2 and segment 9
        // start at 4 * (90 + 9) = 396.
        const double* c = tables.solar[w] + 4 * (45 * t + segment);
        return c[0] * x * x * x + c[1] * x * x + c[2] * x + c[3];
    };
    auto overWavelength = [&](int t) {
        return (1.0 - wlFrac) * p(wlLow, t) * s.sunCorrection[wlLow] +
               wlFrac * p(wlLow + 1, t) * s.sunCorrection[wlLow + 1];
    };
    return (1.0 - turbFrac) * overWavelength(turbLow) + turbFrac * overWavelength(turbLow + 1);
}

} // namespace

const HosekTables& hosekTables()
{
    // Inflated once; concurrent first callers wait for the one that parses.
    static const std::unique_ptr<HosekTables> tables = loadTables();
    return *tables;
}

// A block is six control points of nine parameters, so one parameter's control points lie 9 apart.
// The inputs are not clamped here; `init` does that first.
void hosekCookConfiguration(double out[9], const double* data, double turbidity, double albedo, double elevation)
{
    for (int j = 0; j < 9; ++j)
        out[j] = cook(data, 54, 9, j, turbidity, albedo, elevation);
}

double hosekCookRadiance(const double* data, double turbidity, double albedo, double elevation)
{
    return cook(data, 6, 1, 0, turbidity, albedo, elevation);
}

// Writes every field, so a state can be cooked again in place.
void HosekWilkieState::init(double elevation_, double turbidity_, double albedo_, double size)
{
    const HosekTables& tables = hosekTables();
    solarRadius = size * kHosekSolarRadius;
    const double sine = std::sin(solarRadius);
    // A sun of size 0 has no disc: a huge inverse keeps the disc cosine at 0.
    inverseSquaredSine = sine != 0.0 && std::isfinite(sine) ? 1.0 / (sine * sine) : 1e300;
    turbidity = clampTurbidity(turbidity_);
    albedo = std::isfinite(albedo_) ? std::clamp(albedo_, 0.0, 1.0) : 0.0;
    elevation = clampElevation(elevation_);
    for (int w = 0; w < kHosekChannels; ++w) {
        hosekCookConfiguration(configurations[w], tables.configuration[w], turbidity, albedo, elevation);
        radiances[w] = hosekCookRadiance(tables.radiance[w], turbidity, albedo, elevation);
        // Neutral factors. Cooking resets them, so other values must be set after `init`, and
        // before `hosekSkyChannels`, which folds the sky correction into its scale.
        skyCorrection[w] = 1.0;
        sunCorrection[w] = 1.0;
    }
}

namespace {

// The radiance function with the direction's trigonometry done once per
// direction rather than once per lane and channel.
struct SkyAngles {
    double gamma, cosTheta, cosGamma, cos2Gamma, zenith;
    SkyAngles(double theta, double g) : SkyAngles(std::cos(theta), g, std::cos(g)) {}
    // For callers that already hold the cosines; `cosG` must be the cosine of `g`, as both are
    // used.
    SkyAngles(double cosT, double g, double cosG)
        : gamma(g), cosTheta(cosT), cosGamma(cosG), cos2Gamma(cosG * cosG),
          // Below the horizon the square root would be NaN; the sky ends there.
          zenith(std::sqrt(std::max(cosT, 0.0)))
    {
    }
};

// The model's exponentials in double precision (the reference form) or in
// single precision (the lanes', whose results are floats).
struct ExpDouble {
    static double exp(double x) { return std::exp(x); }
};
// Float's exponential overflows near 88.7. NaN fails the comparison and takes the double form too.
// The vector code flags exponents at the same limit of 80.
struct ExpSingle {
    // Beyond single precision's range the double form answers.
    static double exp(double x) { return x < 80.0 ? double(std::exp(float(x))) : std::exp(x); }
};

// The bare function, without the channel's scale, and possibly negative. The 0.01 keeps the
// quotient finite at the horizon. Towards the sun `base` shrinks to (1 - I)^2: with I = 0.5 it is
// 0.25, its 3/2 power 0.125, and the Mie term 2 / 0.125 = 16.
template <class Exp = ExpDouble>
double radianceOf(const double* p, const SkyAngles& a)
{
    const double A = p[0], B = p[1], C = p[2], D = p[3], E = p[4], F = p[5], G = p[6], H = p[7], I = p[8];
    const double base = 1.0 + I * I - 2.0 * I * a.cosGamma;
    const double mie = (1.0 + a.cos2Gamma) / (base * std::sqrt(base)); // base^(3/2)
    return (1.0 + A * Exp::exp(B / (a.cosTheta + 0.01))) *
           (C + D * Exp::exp(E * a.gamma) + F * a.cos2Gamma + G * mie + H * a.zenith);
}

template <class Exp = ExpDouble>
double skyRadiance(const HosekWilkieState& state, const SkyAngles& angles, double lambda)
{
    // Position in channels: 500 nm gives 4.5, half of channel 4 (480 nm) and half of channel 5
    // (520 nm).
    const double x = (lambda - 320.0) * 0.025;
    if (!(x >= 0.0)) // below 320 nm, or NaN
        return 0.0;
    const int w = static_cast<int>(x);
    if (w > 10)
        return 0.0;
    const double f = x - w;
    auto channel = [&](int c) {
        return radianceOf<Exp>(state.configurations[c], angles) * state.radiances[c] * state.skyCorrection[c];
    };
    double v = channel(w);
    // On a channel's own wavelength the second evaluation is saved. `LaneChannels` in the vector
    // code uses the same threshold, so the two must change together.
    if (f >= 1e-6) {
        v = (1.0 - f) * v;
        // Above 720 nm there is no next channel and the last one fades linearly: at 740 nm half of
        // it is left, at 760 nm nothing.
        if (w + 1 < kHosekChannels)
            v += f * channel(w + 1);
    }
    return v < 0.0 ? 0.0 : v;
}

} // namespace

double hosekRadianceInternal(const double* p, double theta, double gamma)
{
    return radianceOf(p, SkyAngles(theta, gamma));
}

double hosekSkyRadiance(const HosekWilkieState& state, double theta, double gamma, double lambda)
{
    return skyRadiance(state, SkyAngles(theta, gamma), lambda);
}

void hosekSkyRadianceLanesDouble(const HosekWilkieState* states, Lanes8& out, const WavelengthSet& lanes,
                                 float cosTheta, float gamma, float cosGamma, double scale)
{
    const SkyAngles angles(cosTheta, gamma, cosGamma);
    // Negative radiance is cut to 0 before `scale` is applied, and the product is narrowed to
    // float last.
    for (int k = 0; k < kLaneCount; ++k)
        out[k] = static_cast<float>(skyRadiance<ExpSingle>(states[lanes.bin[k]], angles, lanes.wavelength[k]) * scale);
}

void hosekSolarRadiance(const HosekWilkieState* states, Lanes8& out, const WavelengthSet& lanes, double elevation,
                        double gamma)
{
    const HosekTables& tables = hosekTables();
    const double sinGamma = std::sin(gamma);
    // Squared cosine across the disc: 1 at its centre, 0.75 where sin(gamma) is half the radius's
    // sine, 0 at the rim. Beyond the rim it stays 0, which gives the rim's radiance and not
    // darkness, so testing for the disc is the caller's task. The size comes from state 0 for all
    // lanes.
    const double sc2 = std::max(0.0, 1.0 - sinGamma * sinGamma * states[0].inverseSquaredSine);
    const double c = std::sqrt(sc2);
    // Segments start at (s/45)^3 pi/2; a direction below the horizon (or NaN)
    // reads the first segment rather than outside the table.
    const float position = std::cbrt(static_cast<float>(elevation * (2.0 / 3.141592653589793)));
    // An elevation of pi/16 gives position 0.5, hence 22.5 and segment 22. The zenith gives 45,
    // one past the last segment, which the next line brings back to 44.
    int segment = position > 0.0f ? static_cast<int>(position * 45.0f) : 0;
    segment = std::min(segment, 44);
    for (int k = 0; k < kLaneCount; ++k) {
        const HosekWilkieState& s = states[lanes.bin[k]];
        // Beyond 720 nm the sun keeps its 720 nm value, whereas the sky fades out.
        const double lambda = std::min(static_cast<double>(lanes.wavelength[k]), 720.0);
        const int turbInt = static_cast<int>(s.turbidity);
        int turbLow = turbInt - 1;
        double turbFrac = s.turbidity - turbInt;
        // Turbidity 10 has no upper neighbour, so it is read as the upper end of the pair 8 and 9
        // with full weight.
        if (turbLow >= 9) {
            turbLow = 8;
            turbFrac = 1.0;
        } else if (turbLow < 0) { // a state never cooked; init keeps turbidity >= 1
            turbLow = 0;
            turbFrac = 0.0;
        }
        int wlLow = static_cast<int>((lambda - 320.0) * 0.025);
        // Works without subtracting 320 because 320 is a multiple of 40: 500 nm leaves 20, hence
        // 0.5.
        double wlFrac = std::fmod(lambda, 40.0) * 0.025;
        // 720 nm becomes the upper end of channels 9 and 10, so that `wlLow + 1` stays a channel.
        if (wlLow >= 10) {
            wlLow = 9;
            wlFrac = 1.0;
        }
        const double direct = solarSegment(s, turbLow, wlLow, elevation, turbFrac, wlFrac, segment);
        double darkening = 0.0;
        double power = 1.0;
        // `power` runs through c^0 to c^5. At the rim c is 0 and the constant term alone remains;
        // at the centre all six coefficients add up.
        for (int n = 0; n < 6; ++n) {
            const double ld =
                (1.0 - wlFrac) * tables.limbDarkening[wlLow][n] + wlFrac * tables.limbDarkening[wlLow + 1][n];
            darkening += ld * power;
            power *= c;
        }
        out[k] = static_cast<float>(direct * darkening);
    }
}

void hosekSunRadiance(const HosekWilkieState* states, Lanes8& out, const WavelengthSet& lanes, double theta,
                      double gamma)
{
    hosekSolarRadiance(states, out, lanes, kHalfPi - theta, gamma);
}

} // namespace ox::tovra
