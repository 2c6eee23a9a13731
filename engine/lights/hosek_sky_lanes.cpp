// The sky model's radiance function for the eight lanes of a path, written
// as loops over channel-major arrays that the compiler turns into vector
// code. The exponentials and the Mie term, the costly part, are single
// precision; the terms they feed are summed and multiplied in double, where
// the model's cancelling terms (the darkest sky) keep the reference form's
// accuracy. Every operation in the loops runs for every element, on clamped
// inputs, which is what lets this file build without trapping math: the
// compiler may then turn the clamps and selects into vector instructions
// without raising anything the source would not. Math errno is off here for
// the same reason (a checked square root is a branch).

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/lights/hosek_sky.h"

namespace ox::tovra {

namespace {

// e^x in single precision: x = n ln2 + r with |r| <= ln2/2, e^r from its
// Taylor series to the seventh power (truncation under 1e-8 relative) and 2^n
// put straight into the exponent bits. ln2 is split so that n times its
// leading part is exact. x is clamped to [-87, 80] so that 2^n stays a
// normal float; below -87 the answer is 0, as float's own exp all but gives.
[[gnu::always_inline]] inline float expFloat(float x)
{
    const float clamped = std::min(std::max(x, -87.0f), 80.0f);
    // Adding 1.5 * 2^23 rounds to an integer, which the low bits then hold.
    const float shifted = clamped * 1.44269504f + 12582912.0f;
    const float n = shifted - 12582912.0f;
    const float r = (clamped - n * 0.693359375f) - n * -2.12194442e-4f;
    float p = 1.0f / 5040.0f;
    p = p * r + 1.0f / 720.0f;
    p = p * r + 1.0f / 120.0f;
    p = p * r + 1.0f / 24.0f;
    p = p * r + 1.0f / 6.0f;
    p = p * r + 0.5f;
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    const std::int32_t exponent = std::bit_cast<std::int32_t>(shifted) - 0x4B400000;
    const float e = p * std::bit_cast<float>((exponent + 127) << 23);
    return x < -87.0f ? 0.0f : e;
}

// The direction's share of the radiance function, once per direction.
struct SkyTerms {
    double inverseHeight; // 1 / (cos theta + 0.01)
    double gamma, cos2Gamma, zenith;
    float oneMinusCosGamma, rayleigh;
    SkyTerms(float cosTheta, float gamma_, float cosGamma)
        : inverseHeight(1.0 / (double(cosTheta) + 0.01)), gamma(gamma_), cos2Gamma(double(cosGamma) * cosGamma),
          // Below the horizon the square root would be NaN; the sky ends there.
          zenith(std::sqrt(std::max(double(cosTheta), 0.0))),
          // Exact for cosines above 1/2, where the glow around the sun needs it.
          oneMinusCosGamma(1.0f - cosGamma), rayleigh(float(1.0 + cos2Gamma))
    {
    }
};

using Real = double;

// The radiance function (times the channel's radiance scale) of N parameter
// sets held channel-major, into `out`. 1 + I^2 - 2 I cos(gamma) is taken as
// (1 - I)^2 + 2 I (1 - cos(gamma)): near the sun the first form cancels to a
// few thousandths. False when an exponent is 80 or more, or NaN: beyond
// float's range the caller takes the double form.
template <int N>
[[gnu::always_inline]] inline bool channelRadiances(Real (&out)[N], const Real (&p)[HosekSkyChannels::kParameters][N],
                                                    const SkyTerms& t)
{
    int outside = 0;
    for (int i = 0; i < N; ++i) {
        const float heightExponent = float(p[1][i] * t.inverseHeight);
        const float glowExponent = float(p[4][i] * t.gamma);
        outside |= !(heightExponent < 80.0f) | !(glowExponent < 80.0f);
        const Real height = 1.0 + p[0][i] * double(expFloat(heightExponent));
        const float I = float(p[8][i]);
        const float u = 1.0f - I;
        const float base = u * u + 2.0f * I * t.oneMinusCosGamma;
        const float mie = t.rayleigh / (base * std::sqrt(base));
        const Real glow = p[2][i] + p[3][i] * double(expFloat(glowExponent)) + p[5][i] * t.cos2Gamma +
                          p[6][i] * double(mie) + p[7][i] * t.zenith;
        out[i] = height * glow * p[9][i];
    }
    return outside == 0;
}

// Each lane's two channels and their weights, as the reference form picks
// them; a lane outside 320-760 nm (or NaN) weighs nothing.
struct LaneChannels {
    int low[kLaneCount], high[kLaneCount];
    double lowWeight[kLaneCount], highWeight[kLaneCount];
    explicit LaneChannels(const WavelengthSet& lanes)
    {
        for (int k = 0; k < kLaneCount; ++k) {
            const double x = (double(lanes.wavelength[k]) - 320.0) * 0.025;
            const bool inside = x >= 0.0 && x < 11.0;
            const int w = inside ? static_cast<int>(x) : 0;
            const double f = inside ? x - w : 0.0;
            const bool blend = f >= 1e-6;
            low[k] = w;
            high[k] = std::min(w + 1, kHosekChannels - 1);
            lowWeight[k] = inside ? (blend ? 1.0 - f : 1.0) : 0.0;
            highWeight[k] = blend && w + 1 < kHosekChannels ? f : 0.0;
        }
    }
};

// Channel c of a state into slot `slot` of channel-major parameters.
template <int N>
void gather(Real (&p)[HosekSkyChannels::kParameters][N], int slot, const HosekWilkieState& s, int c)
{
    for (int j = 0; j < 9; ++j)
        p[j][slot] = s.configurations[c][j];
    p[9][slot] = s.radiances[c] * s.skyCorrection[c];
}

} // namespace

void hosekSkyChannels(HosekSkyChannels& out, const HosekWilkieState& state)
{
    for (int slot = 0; slot < HosekSkyChannels::kSlots; ++slot)
        gather(out.p, slot, state, std::min(slot, kHosekChannels - 1));
}

// Wider vectors where the processor has them; the results are the same bits
// either way (no fused multiply-adds, no reordering).
__attribute__((target_clones("avx2", "default"))) void
hosekSkyRadianceLanes(const HosekWilkieState* states, Lanes8& out, const WavelengthSet& lanes, float cosTheta,
                      float gamma, float cosGamma, double scale, const HosekSkyChannels* shared)
{
    const LaneChannels pick(lanes);
    const SkyTerms terms(cosTheta, gamma, cosGamma);
    Real low[kLaneCount], high[kLaneCount];
    bool inRange;
    if (shared) {
        // One state for every lane: each channel once, read by the lanes.
        Real channel[HosekSkyChannels::kSlots];
        inRange = channelRadiances(channel, shared->p, terms);
        for (int k = 0; k < kLaneCount; ++k) {
            low[k] = channel[pick.low[k]];
            high[k] = channel[pick.high[k]];
        }
    } else {
        // A state per lane: the lanes' two channels side by side.
        Real p[HosekSkyChannels::kParameters][2 * kLaneCount];
        for (int k = 0; k < kLaneCount; ++k) {
            const HosekWilkieState& s = states[lanes.bin[k]];
            gather(p, k, s, pick.low[k]);
            gather(p, kLaneCount + k, s, pick.high[k]);
        }
        Real both[2 * kLaneCount];
        inRange = channelRadiances(both, p, terms);
        std::copy(both, both + kLaneCount, low);
        std::copy(both + kLaneCount, both + 2 * kLaneCount, high);
    }
    if (!inRange) {
        hosekSkyRadianceLanesDouble(states, out, lanes, cosTheta, gamma, cosGamma, scale);
        return;
    }
    for (int k = 0; k < kLaneCount; ++k) {
        const Real v = pick.lowWeight[k] * low[k] + pick.highWeight[k] * high[k];
        out[k] = static_cast<float>(pick.lowWeight[k] == 0.0 || v < 0.0 ? 0.0 : v * scale);
    }
}

} // namespace ox::tovra
