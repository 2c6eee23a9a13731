/*
 * Evaluates an analytic sky and its sun disc for given directions, with a choice of what is seen
 * below the horizon. parseNode must run first to set turbidity, ground albedo and the lower-dome
 * mode; prepareStates then turns the first two into the model states that both radiance paths
 * read. radiance handles directions above a thin horizon band itself and passes the rest to
 * bandRadiance, while sunRadiance has its own, simpler rule below the horizon. A separate helper
 * tells whether a dome's transform lays the sky on its side.
 */
#include "engine/lights/sky_dome.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/input_reports.h"
#include "engine/spectral/colour.h"

namespace ox::tovra {

namespace {

// Compared with the z of a unit direction, so the band begins about 1.4 degrees above the horizon.
constexpr float kHorizonBand = 0.025f;

float clampCosine(float c)
{
    // The literal is the largest float below 1, so this catches a cosine that rounding has pushed
    // past 1.
    if (c > 0.99999994f)
        return 1.0f;
    return std::max(c, -1.0f);
}

// (1 + sun z)^32: the sky fades out as the sun sinks below the horizon.
double sunsetFade(float sunZ)
{
    // Five squarings give the 32nd power. Callers apply it only for a negative sun z, so it starts
    // at 1 on the horizon and falls quickly: at -0.1 it is 0.9^32, about 0.034.
    double f = 1.0 + static_cast<double>(sunZ);
    for (int i = 0; i < 5; ++i)
        f *= f;
    return f;
}

} // namespace

HosekSky::HosekSky() = default;
HosekSky::~HosekSky() = default;

bool HosekSky::parseNode(const tovra_sdk::Node& n)
{
    node = n;
    double t = 3.0;
    float rgb[3] = {0.2f, 0.2f, 0.2f};
    // Reset on every parse, so a missing, empty or unrecognised mode ends up black instead of
    // keeping the previous node's choice.
    lowerDome = kLowerDomeBlack;
    if (n && n.isTypeOf(String("skyDome"))) {
        // The model is fitted for turbidities 1 to 10 whatever the input declares.
        t = std::clamp(declaredReal(nodeInput(n, "turbidity"), false), 1.0, 10.0);
        const math::RgbaT<double> c =
            lightColour(n.input(String("groundAlbedo")), math::RgbaT<double>(0.2, 0.2, 0.2, 1));
        // Only the upper end is limited here; negative or non-finite results are dealt with per
        // spectral sample below.
        rgb[0] = static_cast<float>(std::min(c.r, 1.0));
        rgb[1] = static_cast<float>(std::min(c.g, 1.0));
        rgb[2] = static_cast<float>(std::min(c.b, 1.0));
        const String mode = n.input(String("lowerDome")).asString();
        if (mode.compareNoCase(String("extend")) == 0)
            lowerDome = kLowerDomeExtend;
        else if (mode.compareNoCase(String("ground")) == 0)
            lowerDome = kLowerDomeGround;
        else if (mode.compareNoCase(String("reflect")) == 0)
            lowerDome = kLowerDomeReflect;
    }
    turbidity = static_cast<float>(t);
    groundAlbedo.init(kSpectrumBins, 380.0, 725.0);
    groundAlbedo.setRgbReflectance(rgb[0], rgb[1], rgb[2], rgbSpectraOf(n));
    for (u64 i = 0; i < groundAlbedo.count(); ++i) {
        const double s = groundAlbedo.samples[i];
        groundAlbedo.samples[i] = std::isfinite(s) ? std::clamp(s, 0.0, 1.0) : 0.0;
    }
    return true;
}

bool HosekSky::isAnalytic() const { return true; }

void HosekSky::prepare(EngineScene&) { prepareStates(); }

void HosekSky::prepareStates()
{
    float albedo[kSpectrumBins];
    // Bins the spectrum does not have fall back to 0.2, the same grey parseNode starts from.
    for (int i = 0; i < kSpectrumBins; ++i)
        albedo[i] = i < static_cast<int>(groundAlbedo.count()) ? static_cast<float>(groundAlbedo.samples[i]) : 0.2f;
    prepareModelStates(turbidity, albedo);
}

i32 HosekSky::radiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& d, const math::Vec2f&,
                       EnvironmentRole) const
{
    // Above the horizon band, where most escaping paths go, no lower-dome
    // treatment applies: the model alone, with only the cosines kept across
    // the arc cosine's call.
    if (d.z < kHorizonBand)
        return bandRadiance(out, lanes, d);
    const float cosTheta = clampCosine(d.z);
    // Directions more than 90 degrees from the sun count as exactly 90. Both vectors must be unit
    // length for the dot product to be a cosine.
    const float cosGamma =
        std::clamp(sun.direction.x * d.x + sun.direction.y * d.y + sun.direction.z * d.z, 0.0f, 1.0f);
    const float gamma = std::acos(cosGamma);
    double scale = sun.skyScale;
    if (sun.direction.z < 0.0f)
        scale *= sunsetFade(sun.direction.z);
    hosekSkyRadianceLanes(states, out, lanes, cosTheta, gamma, cosGamma, scale,
                          statesShared ? &skyChannels : nullptr);
    return -1;
}

// Out of line: its lanes' colour and grey keep a frame the common case does
// without.
[[gnu::noinline]] i32 HosekSky::bandRadiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& d) const
{
    double scale = sun.skyScale;
    float z = d.z;
    const bool band = d.z < kHorizonBand;
    if (band) {
        // At the top of the band drop is 0 and keep is 1, so the result joins radiance without a
        // step. At z = -0.475 drop is 0.5 and keep 0.25, which scales extend by 0.25 and ground by
        // 0.4375. Without the 0.99 cap, keep would start rising again near straight down.
        const float drop = std::min(kHorizonBand - d.z, 0.99f);
        const float keep = (1.0f - drop) * (1.0f - drop);
        if (lowerDome == kLowerDomeExtend) {
            scale *= keep;
            z = kHorizonBand;
        } else if (lowerDome == kLowerDomeGround) {
            scale *= keep * 0.75f + 0.25f;
            z = kHorizonBand;
        } else if (d.z < 0.0f) {
            // Between the horizon and the top of the band, black and reflect use the model
            // unchanged; they differ only below zero, where reflect looks up the mirrored
            // direction.
            if (lowerDome != kLowerDomeReflect) {
                out = Lanes8{};
                return -1;
            }
            z = -d.z;
        }
    }
    const float cosTheta = clampCosine(z);
    const float cosGamma =
        std::clamp(sun.direction.x * d.x + sun.direction.y * d.y + sun.direction.z * z, 0.0f, 1.0f);
    const float gamma = std::acos(cosGamma);
    if (sun.direction.z < 0.0f)
        scale *= sunsetFade(sun.direction.z);
    hosekSkyRadianceLanes(states, out, lanes, cosTheta, gamma, cosGamma, scale,
                          statesShared ? &skyChannels : nullptr);

    if (band && (lowerDome == kLowerDomeGround || lowerDome == kLowerDomeExtend)) {
        // Towards a grey of the same luminance, more so the further below.
        Triple xyz{0.0f, 0.0f, 0.0f};
        // The sums must be complete before any lane is changed, since the blend below overwrites
        // out. They already include the fade, so the grey is as dim as the sky it replaces.
        for (int k = 0; k < kLaneCount; ++k) {
            xyz.x += out[k] * lanes.cmfX[k];
            xyz.y += out[k] * lanes.cmfY[k];
            xyz.z += out[k] * lanes.cmfZ[k];
        }
        Triple rgb;
        xyzToRgb(rgb, xyz);
        const float luminance = 0.2126f * rgb.x + 0.7152f * rgb.y + 0.0722f * rgb.z;
        // Share of the sky's own colour that is kept. At z = -0.475 u is 0.5, giving 0.0625 for
        // extend and about 0.297 for ground, which never drops below a quarter.
        float a;
        if (lowerDome == kLowerDomeExtend) {
            const float u = 1.0f - (kHorizonBand - d.z);
            a = u * u * u * u;
        } else {
            const float u = 1.0f - std::min(kHorizonBand - d.z, 0.99f);
            a = u * u * u * u * 0.75f + 0.25f;
        }
        for (int k = 0; k < kLaneCount; ++k)
            out[k] = (1.0f - a) * lanes.emissionWhite[k] * luminance + a * out[k];
    }
    return -1;
}

void HosekSky::sunRadiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& direction, float scale) const
{
    math::Vec3f d = direction;
    if (d.z < 0.0f) {
        if (lowerDome == kLowerDomeBlack) {
            out = Lanes8{};
            return;
        }
        // In the other modes a direction below the horizon is flattened onto it, reflect included:
        // the sun is not mirrored here.
        d.z = 0.0f;
    }
    // The floor of 0.001 keeps the zenith angle just under 90 degrees, at about 89.94.
    const double theta = std::acos(std::max(std::clamp(d.z, -1.0f, 1.0f), 0.001f));
    const double gamma = std::acos(std::clamp(math::dot(sun.direction, d), 0.0f, 1.0f));
    double s = scale;
    if (sun.direction.z < 0.0f)
        s *= sunsetFade(sun.direction.z);
    hosekSunRadiance(states, out, lanes, theta, gamma);
    // The caller's scale and the sunset fade are applied afterwards because hosekSunRadiance takes
    // neither; sun.skyScale plays no part here.
    for (int k = 0; k < kLaneCount; ++k)
        out[k] = static_cast<float>(out[k] * s);
}

// Returns the signed world axis nearest to image up, or an empty string when up is within 60
// degrees of +z or the matrix is degenerate. A row 1 of (0, 1, 0) makes up (0, -1, 0) and gives
// "-y".
String sidewaysSkyAxis(const math::MatT<4, double>& m, bool* fromAbove)
{
    // Cleared before the early returns, so the flag is only true alongside a named axis. The
    // pointer may be null.
    if (fromAbove)
        *fromAbove = false;
    // Image up and view direction in the world, unit length.
    double up[3] = {-m(1, 0), -m(1, 1), -m(1, 2)};
    double view[3] = {m(2, 0), m(2, 1), m(2, 2)};
    const double upLength = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    const double viewLength = std::sqrt(view[0] * view[0] + view[1] * view[1] + view[2] * view[2]);
    // Written as negated comparisons so that NaN lengths are refused along with zero ones, before
    // the division.
    if (!(upLength > 0.0) || !(viewLength > 0.0) || !std::isfinite(upLength) || !std::isfinite(viewLength))
        return String();
    for (int i = 0; i < 3; ++i) {
        up[i] /= upLength;
        view[i] /= viewLength;
    }
    // cos 60 degrees.
    if (up[2] >= 0.5)
        return String();
    // A view below -0.8 looks down more than about 53 degrees.
    if (fromAbove)
        *fromAbove = view[2] < -0.8;
    // The strict comparison gives ties to the earlier axis. "+z" cannot come out: with up z below
    // 0.5, x or y is at least 0.61 in size whenever z is positive.
    int axis = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(up[i]) > std::fabs(up[axis]))
            axis = i;
    const char* const names[3] = {"x", "y", "z"};
    return String(up[axis] < 0.0 ? "-" : "+") + String(names[axis]);
}

} // namespace ox::tovra
