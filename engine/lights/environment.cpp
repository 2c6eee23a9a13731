/*
 * Keeps the sun's direction, size and scale in the form a sky model needs, and evaluates the sun's
 * radiance through that model. The sun's values must be set before the model states are prepared,
 * since the states take their elevation and size from them. The radiance lookup then reads both
 * the states and the sun's direction. The other environment operations here are neutral defaults
 * that report no light geometry and zero sun radiance.
 */
#include "engine/lights/environment.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/light_sample.h"

namespace ox::tovra {

namespace {

constexpr float kCosOne = 0.99999994f;

// A cosine clamped to [-1, 1], where anything above the largest float below 1
// counts as 1 (acos of it is then exactly 0).
float clampCosine(float c)
{
    if (c > kCosOne)
        return 1.0f;
    if (c < -kCosOne)
        return -1.0f;
    return c;
}

} // namespace

// Drops only the three pointers; the direction and the values derived from it stay.
void SunLight::clear()
{
    intersector = nullptr;
    material = nullptr;
    instance = nullptr;
}

// A zero or non-finite direction falls back to straight up, and the other non-finite inputs become
// 0.
void SunLight::setValues(const math::Vec3f& towardSun, float angularDiameter, float multiplier, float horizonDegrees)
{
    const float length = std::sqrt(math::dot(towardSun, towardSun));
    if (length > 0.0f && std::isfinite(length))
        direction = towardSun * (1.0f / length);
    else
        direction = {0.0f, 0.0f, 1.0f};
    // Treats a sun below the horizon as on it, while the direction keeps its negative z. For (0.6,
    // 0, -0.8) the cosine is 0 and the sine 1.
    cosTheta = std::max(direction.z, 0.0f);
    sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
    // At the zenith the azimuth is undefined, so a fixed one of 90 degrees is used.
    if (cosTheta > kCosOne) {
        sinPhi = 1.0f;
        cosPhi = 0.0f;
    } else {
        // The horizontal part's own length: below the horizon sin theta is 1
        // while the direction's horizontal part is shorter.
        const float h = std::sqrt(direction.x * direction.x + direction.y * direction.y);
        sinPhi = h > 0.0f ? direction.y / h : 1.0f;
        cosPhi = h > 0.0f ? direction.x / h : 0.0f;
    }
    sizeFactor = std::isfinite(angularDiameter) && angularDiameter > 0.0f
                     ? static_cast<float>(angularDiameter * kSunSizePerRadian)
                     : 0.0f;
    skyScale = std::isfinite(multiplier) ? multiplier : 0.0f;
    const float h = std::isfinite(horizonDegrees) ? std::clamp(horizonDegrees, 0.0f, 45.0f) : 0.0f;
    // Runs from 0 with no horizon angle to about -0.293 at the limit of 45 degrees.
    horizonTerm = std::cos(h * 0.017453292f) - 1.0f;
}

Environment::Environment()
{
    // Cooked for a sun at the horizon so that an environment read before its
    // first prepare gives finite values (the tables index by the state's
    // turbidity).
    states[0].init(0.0, 3.0, 0.2, 1.0);
    std::fill(states + 1, states + kSpectrumBins, states[0]);
    hosekSkyChannels(skyChannels, states[0]);
}

Environment::~Environment() = default;

void Environment::prepare(EngineScene&) {}

// Either pointer may be null; those given are cleared, so no stale value survives the false
// result.
bool Environment::lightGeometry(Intersector** intersector, Emitter** emitter)
{
    if (intersector)
        *intersector = nullptr;
    if (emitter)
        *emitter = nullptr;
    return false;
}

float Environment::cellPdf(const LightSample&) const { return -1.0f; }

void Environment::sunRadiance(Lanes8& out, const WavelengthSet&, const math::Vec3f&, float) const { out = Lanes8{}; }

float Environment::sunElevation() const
{
    // The clamp keeps acos defined. A cosine of 0.5 is 60 degrees from the zenith and gives an
    // elevation of 30 degrees, returned in radians.
    const float c = std::clamp(sun.cosTheta, -1.0f, 1.0f);
    return std::max(1.5707963f - std::acos(c), 0.0f);
}

// One albedo serves all bins, so a single state is initialised and copied.
void Environment::prepareModelStates(float turbidity, float albedo)
{
    states[0].init(sunElevation(), turbidity, albedo, sun.sizeFactor);
    std::fill(states + 1, states + kSpectrumBins, states[0]);
    statesShared = true;
    hosekSkyChannels(skyChannels, states[0]);
}

void Environment::prepareModelStates(float turbidity, const float albedo[kSpectrumBins])
{
    float lowest = albedo[0], highest = albedo[0];
    bool finite = true;
    // std::min and std::max can pass over a NaN bin unnoticed, which is why finiteness is tracked
    // apart from the spread.
    for (int k = 0; k < kSpectrumBins; ++k) {
        lowest = std::min(lowest, albedo[k]);
        highest = std::max(highest, albedo[k]);
        finite = finite && std::isfinite(albedo[k]); // init makes a non-finite bin 0, unlike its neighbours
    }
    // Bins that agree to within 1e-6 take the single-state path with the middle of their range,
    // which saves one initialisation per bin.
    if (finite && highest - lowest <= 1e-6f) {
        prepareModelStates(turbidity, 0.5f * (lowest + highest));
        return;
    }
    const float elevation = sunElevation();
    for (int k = 0; k < kSpectrumBins; ++k)
        states[k].init(elevation, turbidity, albedo[k], sun.sizeFactor);
    statesShared = false;
}

void Environment::domeSunRadiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& d, float scale) const
{
    // The negated test makes a NaN height black along with directions below the horizon.
    if (!(d.z >= 0.0f)) {
        out = Lanes8{};
        return;
    }
    const float x = clampCosine(d.z);
    // Rounding can push the dot product above 1, where acos gives NaN. Directions more than 90
    // degrees from the sun are held at 90: a dot product of -0.3 gives pi/2.
    const float cosGamma = std::min(math::dot(d, sun.direction), 1.0f);
    const float gamma = std::acos(std::max(cosGamma, 0.0f));
    hosekSunRadiance(states, out, lanes, std::acos(x), gamma);
    out *= scale;
}

} // namespace ox::tovra
