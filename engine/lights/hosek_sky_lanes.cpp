// The sky model's radiance function for the eight lanes of a path, written
// in vectors of four channels (doubles) and eight exponents (floats) that
// both clones below lower to their own instructions. The direction's terms
// (its height, its angle from the sun and that angle's cosines) are taken
// once and broadcast; only the channels' parameters differ from slot to slot.
// The exponentials and the Mie term, the costly part, are single precision;
// the terms they feed are summed and multiplied in double, where the model's
// cancelling terms (the darkest sky) keep the reference form's accuracy.
// Every operation runs for every element, on clamped inputs, which is what
// lets this file build without trapping math; math errno is off as well (a
// checked square root is a branch).

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <xmmintrin.h>

#include "engine/lights/hosek_sky.h"
#include "engine/runtime/lane_dispatch.h"

namespace ox::tovra {

namespace {

using F4 = float __attribute__((vector_size(16)));
using F8 = float __attribute__((vector_size(32)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using I8 = std::int32_t __attribute__((vector_size(32)));
using D2 = double __attribute__((vector_size(16)));
using D4 = double __attribute__((vector_size(32)));
// Only ever a value inside one function: the widening of eight floats.
using D8 = double __attribute__((vector_size(64)));
using L4 = std::int64_t __attribute__((vector_size(32)));
// Four doubles read in place from 32-byte aligned channel-major storage.
using D4Row = double __attribute__((vector_size(32), may_alias));

constexpr int kParameters = HosekSkyChannels::kParameters;

// e^x in single precision, element by element: x = n ln2 + r with
// |r| <= ln2/2, e^r from its Taylor series to the seventh power (truncation
// under 1e-8 relative) and 2^n put straight into the exponent bits. ln2 is
// split so that n times its leading part is exact. x is raised to -87 at
// least so that 2^n stays a normal float; below -87 the answer is 0, as
// float's own exp all but gives. From 80 on (and for NaN) the answer means
// nothing: the callers flag such exponents and take the double form.
[[gnu::always_inline]] inline void expFloat(F8& x)
{
    // As written, the one instruction that keeps the larger.
    const F8 clamped = x > -87.0f ? x : -87.0f;
    // Adding 1.5 * 2^23 rounds to an integer, which the low bits then hold.
    const F8 shifted = clamped * 1.44269504f + 12582912.0f;
    const F8 n = shifted - 12582912.0f;
    const F8 r = (clamped - n * 0.693359375f) - n * -2.12194442e-4f;
    F8 p = r * (1.0f / 5040.0f) + 1.0f / 720.0f;
    p = p * r + 1.0f / 120.0f;
    p = p * r + 1.0f / 24.0f;
    p = p * r + 1.0f / 6.0f;
    p = p * r + 0.5f;
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    const I8 exponent = __builtin_bit_cast(I8, shifted) - 0x4B400000;
    const F8 e = p * __builtin_bit_cast(F8, (exponent + 127) << 23);
    x = x < -87.0f ? 0.0f : e;
}

// Eight floats as two vectors of four doubles. Converted whole, gcc lowers
// each half to one instruction; four floats at a time it splits them again.
[[gnu::always_inline]] inline void widen(const F8& v, D4& low, D4& high)
{
    const D8 d = __builtin_convertvector(v, D8);
    low = __builtin_shufflevector(d, d, 0, 1, 2, 3);
    high = __builtin_shufflevector(d, d, 4, 5, 6, 7);
}

[[gnu::always_inline]] inline void widen(const F4& v, D4& out)
{
    const F8 twice = __builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3);
    const D8 d = __builtin_convertvector(twice, D8);
    out = __builtin_shufflevector(d, d, 0, 1, 2, 3);
}

[[gnu::always_inline]] inline F4 squareRoot(const F4& v)
{
    return __builtin_bit_cast(F4, _mm_sqrt_ps(__builtin_bit_cast(__m128, v)));
}

// The direction's share of the radiance function, once per direction and
// broadcast to every slot.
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

// The radiance function (times the channel's radiance scale) of four
// parameter sets, parameter-major: p[j] holds parameter j of the four.
// 1 + I^2 - 2 I cos(gamma) is taken as (1 - I)^2 + 2 I (1 - cos(gamma)):
// near the sun the first form cancels to a few thousandths. `outside` gains
// a set element for an exponent of 80 or more, or NaN: beyond float's range
// the caller takes the double form.
[[gnu::always_inline]] inline void channelRadiances(D4& out, const D4 (&p)[kParameters], const SkyTerms& t,
                                                    I8& outside)
{
    const F4 heightExponent = __builtin_convertvector(p[1] * t.inverseHeight, F4);
    const F4 glowExponent = __builtin_convertvector(p[4] * t.gamma, F4);
    // Both exponents of the four sets in one vector of eight.
    F8 e = __builtin_shufflevector(heightExponent, glowExponent, 0, 1, 2, 3, 4, 5, 6, 7);
    outside |= ~(e < 80.0f);
    expFloat(e);
    D4 heightExp, glowExp;
    widen(e, heightExp, glowExp);
    const D4 height = 1.0 + p[0] * heightExp;
    const F4 I = __builtin_convertvector(p[8], F4);
    const F4 u = 1.0f - I;
    const F4 base = u * u + 2.0f * I * t.oneMinusCosGamma;
    const F4 mie = t.rayleigh / (base * squareRoot(base));
    D4 mieWide;
    widen(mie, mieWide);
    const D4 glow = p[2] + p[3] * glowExp + p[5] * t.cos2Gamma + p[6] * mieWide + p[7] * t.zenith;
    out = height * glow * p[9];
}

// All twelve slots of one state's channels into `slots`: the operations of
// channelRadiances on the same values, gathered by term instead of by four
// channels, so that the twenty-four exponentials fill three vectors of eight
// and the Mie term a vector of eight and one of four. The channel's own Mie
// factors come cooked.
[[gnu::always_inline]] inline void sharedRadiances(D4 (&slots)[3], const HosekSkyChannels& c, const SkyTerms& t,
                                                   I8& outside)
{
    auto row = [&](int j, int g) -> const D4Row& { return *reinterpret_cast<const D4Row*>(&c.p[j][4 * g]); };
    F4 height[3], glow[3];
    for (int g = 0; g < 3; ++g) {
        height[g] = __builtin_convertvector(row(1, g) * t.inverseHeight, F4);
        glow[g] = __builtin_convertvector(row(4, g) * t.gamma, F4);
    }
    F8 e[3] = {__builtin_shufflevector(height[0], height[1], 0, 1, 2, 3, 4, 5, 6, 7),
               __builtin_shufflevector(height[2], glow[0], 0, 1, 2, 3, 4, 5, 6, 7),
               __builtin_shufflevector(glow[1], glow[2], 0, 1, 2, 3, 4, 5, 6, 7)};
    for (F8& x : e) {
        outside |= ~(x < 80.0f);
        expFloat(x);
    }
    D4 heightExp[3], glowExp[3];
    widen(e[0], heightExp[0], heightExp[1]);
    widen(e[1], heightExp[2], glowExp[0]);
    widen(e[2], glowExp[1], glowExp[2]);

    F8 square, twice;
    F4 squareLast, twiceLast;
    std::memcpy(&square, c.mieSquare, sizeof square);
    std::memcpy(&twice, c.mieTwice, sizeof twice);
    std::memcpy(&squareLast, c.mieSquare + 8, sizeof squareLast);
    std::memcpy(&twiceLast, c.mieTwice + 8, sizeof twiceLast);
    const F8 base = square + twice * t.oneMinusCosGamma;
    const F4 baseLast = squareLast + twiceLast * t.oneMinusCosGamma;
    const F8 root = __builtin_shufflevector(squareRoot(__builtin_shufflevector(base, base, 0, 1, 2, 3)),
                                            squareRoot(__builtin_shufflevector(base, base, 4, 5, 6, 7)), 0, 1, 2,
                                            3, 4, 5, 6, 7);
    const F8 mie = t.rayleigh / (base * root);
    const F4 mieLast = t.rayleigh / (baseLast * squareRoot(baseLast));
    D4 mieWide[3];
    widen(mie, mieWide[0], mieWide[1]);
    widen(mieLast, mieWide[2]);

    for (int g = 0; g < 3; ++g) {
        const D4 h = 1.0 + row(0, g) * heightExp[g];
        const D4 gl = row(2, g) + row(3, g) * glowExp[g] + row(5, g) * t.cos2Gamma + row(6, g) * mieWide[g] +
                      row(7, g) * t.zenith;
        slots[g] = h * gl * row(9, g);
    }
}

[[gnu::always_inline]] inline bool anySet(const I8& m)
{
    std::uint64_t q[4];
    std::memcpy(q, &m, sizeof q);
    return ((q[0] | q[1]) | (q[2] | q[3])) != 0;
}

// Four lanes' two channels and their weights, as the reference form picks
// them; a lane outside 320-760 nm (or NaN) weighs nothing.
struct LaneChannels {
    I4 low;
    D4 lowWeight, highWeight;
    explicit LaneChannels(const D4& wavelength)
    {
        const D4 x = (wavelength - 320.0) * 0.025;
        const L4 inside = (x >= 0.0) & (x < 11.0);
        const D4 clamped = inside ? x : 0.0;
        low = __builtin_convertvector(clamped, I4); // x >= 0: truncation is the floor
        const D4 f = clamped - __builtin_convertvector(low, D4);
        const L4 blend = f >= 1e-6;
        const D4 weight = blend ? 1.0 - f : 1.0;
        lowWeight = inside ? weight : 0.0;
        // w + 1 is a channel while w < 10, that is while x < 10.
        highWeight = (blend & (clamped < 10.0)) ? f : 0.0;
    }
    // The channel above each lane's, the last channel's for the last.
    I4 high() const
    {
        const I4 next = low + 1;
        return next < kHosekChannels - 1 ? next : kHosekChannels - 1;
    }
};

// The channels of a set's eight lanes, four lanes to a half.
struct LanePicks {
    LaneChannels half[2];
};

[[gnu::always_inline]] inline LanePicks lanePicks(const WavelengthSet& lanes)
{
    F8 wavelength;
    std::memcpy(&wavelength, lanes.wavelength.data(), sizeof wavelength);
    D4 wide[2];
    widen(wavelength, wide[0], wide[1]);
    return LanePicks{{LaneChannels(wide[0]), LaneChannels(wide[1])}};
}

// out[k] = v[index[k] % 8]. gcc lowers its variable shuffle to one
// permutation; clang has no such builtin and takes the elements one by one.
[[gnu::always_inline]] inline void permute(F8& out, const F8& v, const I8& index)
{
#if defined(__clang__)
    for (int k = 0; k < 8; ++k)
        out[k] = v[index[k] & 7];
#else
    out = __builtin_shuffle(v, index);
#endif
}

// Slot `index` (0..11) of the twelve slots held in three vectors, for four
// lanes. Each double moves as its two halves, through an eight-float
// permutation of each vector in turn.
[[gnu::always_inline]] inline void pickSlots(D4& out, const D4 (&slots)[3], const I4& index)
{
    const I8 spread = __builtin_shufflevector(index, index, 0, 0, 1, 1, 2, 2, 3, 3);
    const I8 halves = spread + spread + I8{0, 1, 0, 1, 0, 1, 0, 1}; // only the low three bits count
    F8 first, second, third;
    permute(first, __builtin_bit_cast(F8, slots[0]), halves);
    permute(second, __builtin_bit_cast(F8, slots[1]), halves);
    permute(third, __builtin_bit_cast(F8, slots[2]), halves);
    const F8 upper = spread < 8 ? second : third;
    out = __builtin_bit_cast(D4, spread < 4 ? first : upper);
}

// Four lanes' values from their two channels' radiances, times `scale`.
[[gnu::always_inline]] inline void blend(F4& out, const LaneChannels& pick, const D4& low, const D4& high,
                                         double scale)
{
    const D4 v = pick.lowWeight * low + pick.highWeight * high;
    const D4 r = ((pick.lowWeight == 0.0) | (v < 0.0)) ? 0.0 : v * scale;
    out = __builtin_convertvector(r, F4);
}

// Channel c of a state: its nine parameters and its scale.
struct ChannelRow {
    const double* p;
    double scale;
};
[[gnu::always_inline]] inline ChannelRow rowOf(const HosekWilkieState& s, int c)
{
    return {s.configurations[c], s.radiances[c] * s.skyCorrection[c]};
}

// Four rows, parameter-major.
[[gnu::always_inline]] inline void transpose(D4 (&p)[kParameters], const ChannelRow (&r)[4])
{
    for (int j = 0; j < 9; ++j) {
        const D4 v = {r[0].p[j], r[1].p[j], r[2].p[j], r[3].p[j]};
        p[j] = v;
    }
    const D4 v = {r[0].scale, r[1].scale, r[2].scale, r[3].scale};
    p[9] = v;
}


// Each lane's two channels of its own bin's state, four lanes at a time.
// Apart from the shared form, whose frame stays small without it.
[[gnu::always_inline]] inline void perBinAll(const HosekWilkieState* states, Lanes8& out, const WavelengthSet& lanes,
                                             float cosTheta, float gamma, float cosGamma, double scale)
{
    const LanePicks picks = lanePicks(lanes);
    const LaneChannels* pick = picks.half;
    const SkyTerms terms(cosTheta, gamma, cosGamma);
    I8 outside{};
    F4 value[2];
    for (int h = 0; h < 2; ++h) {
        ChannelRow lowRows[4], highRows[4];
        const I4 above = pick[h].high();
        for (int k = 0; k < 4; ++k) {
            const HosekWilkieState& s = states[lanes.bin[4 * h + k]];
            lowRows[k] = rowOf(s, pick[h].low[k]);
            highRows[k] = rowOf(s, above[k]);
        }
        D4 p[kParameters] = {}; // all written below; gcc cannot tell
        D4 low, high;
        transpose(p, lowRows);
        channelRadiances(low, p, terms, outside);
        transpose(p, highRows);
        channelRadiances(high, p, terms, outside);
        blend(value[h], pick[h], low, high, scale);
    }
    if (anySet(outside)) {
        hosekSkyRadianceLanesDouble(states, out, lanes, cosTheta, gamma, cosGamma, scale);
        return;
    }
    std::memcpy(out.data(), value, sizeof value);
}

[[gnu::target("avx2"), gnu::noinline]] void perBinAvx2(const HosekWilkieState* states, Lanes8& out,
                                                       const WavelengthSet& lanes, float cosTheta, float gamma,
                                                       float cosGamma, double scale)
{
    perBinAll(states, out, lanes, cosTheta, gamma, cosGamma, scale);
}

[[gnu::noinline]] void perBinPortable(const HosekWilkieState* states, Lanes8& out, const WavelengthSet& lanes,
                                      float cosTheta, float gamma, float cosGamma, double scale)
{
    perBinAll(states, out, lanes, cosTheta, gamma, cosGamma, scale);
}

} // namespace

void hosekSkyChannels(HosekSkyChannels& out, const HosekWilkieState& state)
{
    for (int slot = 0; slot < HosekSkyChannels::kSlots; ++slot) {
        const int c = std::min(slot, kHosekChannels - 1);
        for (int j = 0; j < 9; ++j)
            out.p[j][slot] = state.configurations[c][j];
        out.p[9][slot] = state.radiances[c] * state.skyCorrection[c];
        // As the radiance function forms them from I.
        const float I = static_cast<float>(state.configurations[c][8]);
        const float u = 1.0f - I;
        out.mieSquare[slot] = u * u;
        out.mieTwice[slot] = 2.0f * I;
    }
}

namespace {

[[gnu::always_inline]] inline void sharedAll(const HosekWilkieState* states, Lanes8& out, const WavelengthSet& lanes,
                                             float cosTheta, float gamma, float cosGamma, double scale,
                                             const HosekSkyChannels* shared)
{
    // One state for every lane: the twelve slots once, read by the lanes.
    static_assert(HosekSkyChannels::kSlots == 12);
    const LanePicks picks = lanePicks(lanes);
    const LaneChannels* pick = picks.half;
    const SkyTerms terms(cosTheta, gamma, cosGamma);
    I8 outside{};
    D4 slots[3];
    sharedRadiances(slots, *shared, terms, outside);
    // The exponents alone decide for the double form: the lanes are not
    // picked for it.
    if (anySet(outside)) {
        hosekSkyRadianceLanesDouble(states, out, lanes, cosTheta, gamma, cosGamma, scale);
        return;
    }
    // A lane's two channels are neighbouring slots (slot 11 repeats channel
    // 10 for the last), picked from the registers: read back from memory,
    // pairs that straddle two stores would wait for both.
    for (int h = 0; h < 2; ++h) {
        D4 low, high;
        pickSlots(low, slots, pick[h].low);
        pickSlots(high, slots, pick[h].low + 1);
        F4 value;
        blend(value, pick[h], low, high, scale);
        std::memcpy(out.data() + 4 * h, &value, sizeof value);
    }
}

[[gnu::target("avx2")]] void sharedAvx2(const HosekWilkieState* states, Lanes8& out, const WavelengthSet& lanes,
                                        float cosTheta, float gamma, float cosGamma, double scale,
                                        const HosekSkyChannels* shared)
{
    sharedAll(states, out, lanes, cosTheta, gamma, cosGamma, scale, shared);
}

void sharedPortable(const HosekWilkieState* states, Lanes8& out, const WavelengthSet& lanes, float cosTheta,
                    float gamma, float cosGamma, double scale, const HosekSkyChannels* shared)
{
    sharedAll(states, out, lanes, cosTheta, gamma, cosGamma, scale, shared);
}

using SharedForm = void (*)(const HosekWilkieState*, Lanes8&, const WavelengthSet&, float, float, float, double,
                            const HosekSkyChannels*);
using PerBinForm = void (*)(const HosekWilkieState*, Lanes8&, const WavelengthSet&, float, float, float, double);

// The forms of this processor, chosen on the first call as the lane form
// itself is: asking for the form on every call cost some thirty instructions
// a direction, beside the four hundred of the radiance itself. Threads that
// meet an unset form choose the same one.
std::atomic<SharedForm> sharedForm{nullptr};
std::atomic<PerBinForm> perBinForm{nullptr};

[[gnu::noinline]] void firstShared(const HosekWilkieState* states, Lanes8& out, const WavelengthSet& lanes,
                                   float cosTheta, float gamma, float cosGamma, double scale,
                                   const HosekSkyChannels* shared)
{
    const SharedForm form = avx2Lanes() ? sharedAvx2 : sharedPortable;
    sharedForm.store(form, std::memory_order_relaxed);
    form(states, out, lanes, cosTheta, gamma, cosGamma, scale, shared);
}

[[gnu::noinline]] void firstPerBin(const HosekWilkieState* states, Lanes8& out, const WavelengthSet& lanes,
                                   float cosTheta, float gamma, float cosGamma, double scale)
{
    const PerBinForm form = avx2Lanes() ? perBinAvx2 : perBinPortable;
    perBinForm.store(form, std::memory_order_relaxed);
    form(states, out, lanes, cosTheta, gamma, cosGamma, scale);
}

} // namespace

// Wider vectors where the processor has them; the results are the same bits
// either way (no fused multiply-adds, no reordering).
void hosekSkyRadianceLanes(const HosekWilkieState* states, Lanes8& out, const WavelengthSet& lanes, float cosTheta,
                           float gamma, float cosGamma, double scale, const HosekSkyChannels* shared)
{
    if (shared != nullptr) {
        if (const SharedForm form = sharedForm.load(std::memory_order_relaxed))
            return form(states, out, lanes, cosTheta, gamma, cosGamma, scale, shared);
        return firstShared(states, out, lanes, cosTheta, gamma, cosGamma, scale, shared);
    }
    if (const PerBinForm form = perBinForm.load(std::memory_order_relaxed))
        return form(states, out, lanes, cosTheta, gamma, cosGamma, scale);
    firstPerBin(states, out, lanes, cosTheta, gamma, cosGamma, scale);
}

} // namespace ox::tovra
