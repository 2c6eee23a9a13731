#pragma once
// ox::tovra::RandomManager: the one interface through which every solver and
// material draws its random numbers and sample values.
//
// Two families of operations:
//   - "random" operations always consume the manager's PCG32 stream;
//   - "sample" operations consume the next dimension of the manager's sample
//     sequence where it has one (a low-discrepancy sequence), PCG32 otherwise.
// Materials draw in fixed orders, so a path's decisions repeat when its
// sequence repeats. A manager is owned by one thread; no operation locks or
// allocates.
//
// Managers live by value inside solver records and are never destroyed
// through the interface, hence the protected non-virtual destructor.

#include <bit>

#include <ox/math.h>
#include <ox/pcg_rng.h>
#include <ox/types.h>

namespace ox::tovra {

// The core's PCG32 step, seeding and f32 output (u times 2^-32 (1 - 2^-24),
// so 2^32 - 1 gives 0.99999994), under the engine's names.
using ox::pcg32Seed;
using ox::pcg32Step;
using ox::pcg32ToFloat;

// An output in [0, 1]: u times the f64 nearest 1 / (2^32 - 1) (bits
// 0x3df0000000100000), so 2^32 - 1 gives exactly 1.
constexpr double pcg32ToDouble(u32 u)
{
    return static_cast<double>(u) * (1.0 / 4294967295.0);
}

// A u32 in [0, n) without modulo bias: outputs below (2^32 - n) mod n would
// favour small results and are drawn again (each rejected draw still steps
// the state). n = 0 has no valid result and is treated as 1.
constexpr u32 pcg32UniformUInt(u64& state, u64 increment, u32 n)
{
    if (n == 0)
        n = 1;
    const u32 threshold = (0u - n) % n;
    for (;;) {
        const u32 u = pcg32Step(state, increment);
        if (u >= threshold)
            return u % n;
    }
}

// The closest f32 of a sample value in [0, 1], kept below 1 (a value within
// 2^-25 of 1 would round up to 1.0f, which f32 samples never reach).
constexpr float sampleToFloat(double v)
{
    const float f = static_cast<float>(v);
    return f < 1.0f ? f : std::bit_cast<float>(u32(0x3f7fffffu));
}

class RandomManager {
public:
    // The slot order below is part of the contract; keep it.

    // u32 in [0, n) without modulo bias; n must be at least 1.
    virtual u32 uniformUInt(u32 n) = 0;
    // One raw 32-bit output.
    virtual u32 nextUInt32() = 0;
    // The next sample of the path, f64 in [0, 1] (a PCG32 draw can give 1).
    virtual double sampleDouble() = 0;
    // The next two samples; component y takes the first, x the second.
    virtual math::Vec2d sampleDouble2() = 0;
    // The next sample of the path, f32 in [0, 1).
    virtual float sampleFloat() = 0;
    // The next two samples as f32; component y takes the first, x the second.
    virtual math::Vec2f sampleFloat2() = 0;
    // f32 in [0, 1) from the PCG32 stream.
    virtual float randomFloat() = 0;
    // Two PCG32 draws: the first fills y, the second x.
    virtual math::Vec2f randomFloat2() = 0;
    // One randomFloat per component, the last component first (z, y, x).
    virtual math::Vec3f randomFloat3() = 0;
    // One randomFloat per component, the last component first (w, z, y, x).
    virtual math::Vec4f randomFloat4() = 0;
    // f64 in [0, 1] from the PCG32 stream (an output of 2^32 - 1 gives 1).
    virtual double randomDouble() = 0;
    // Two PCG32 draws: the first fills y, the second x.
    virtual math::Vec2d randomDouble2() = 0;
    // One randomDouble per component, the last component first.
    virtual math::Vec3d randomDouble3() = 0;
    // One randomDouble per component, the last component first.
    virtual math::Vec4d randomDouble4() = 0;

protected:
    RandomManager() = default;
    RandomManager(const RandomManager&) = default;
    RandomManager& operator=(const RandomManager&) = default;
    ~RandomManager() = default;
};

// Draws each component of a vector, the last component first (w, z, y, x):
// the order every manager keeps, so that a pair fills y, then x.
template <class Vec, class Draw>
constexpr Vec drawLastFirst(Draw draw)
{
    Vec r;
    for (int i = Vec::size - 1; i >= 0; --i)
        r[i] = draw();
    return r;
}

// The PCG32 stream of a manager and every "random" operation drawn from it,
// written once for all managers. The "sample" operations draw from the
// stream too, unless a manager with a sample sequence overrides them.
// ToDouble turns an output into the manager's f64.
template <double (*ToDouble)(u32)>
class Pcg32RandomManager : public RandomManager {
public:
    u32 uniformUInt(u32 n) final { return pcg32UniformUInt(state, increment, n); }
    u32 nextUInt32() final { return pcg32Step(state, increment); }
    double sampleDouble() override { return randomDouble(); }
    math::Vec2d sampleDouble2() override { return randomDouble2(); }
    float sampleFloat() override { return randomFloat(); }
    math::Vec2f sampleFloat2() override { return randomFloat2(); }
    float randomFloat() final { return pcg32ToFloat(pcg32Step(state, increment)); }
    math::Vec2f randomFloat2() final { return drawLastFirst<math::Vec2f>([this] { return randomFloat(); }); }
    math::Vec3f randomFloat3() final { return drawLastFirst<math::Vec3f>([this] { return randomFloat(); }); }
    math::Vec4f randomFloat4() final { return drawLastFirst<math::Vec4f>([this] { return randomFloat(); }); }
    double randomDouble() final { return ToDouble(pcg32Step(state, increment)); }
    math::Vec2d randomDouble2() final { return drawLastFirst<math::Vec2d>([this] { return randomDouble(); }); }
    math::Vec3d randomDouble3() final { return drawLastFirst<math::Vec3d>([this] { return randomDouble(); }); }
    math::Vec4d randomDouble4() final { return drawLastFirst<math::Vec4d>([this] { return randomDouble(); }); }

    u64 state;
    u64 increment; // odd; selects the stream

protected:
    constexpr Pcg32RandomManager(u64 initialState, u64 initialIncrement)
        : state(initialState), increment(initialIncrement)
    {
    }
    Pcg32RandomManager(const Pcg32RandomManager&) = default;
    Pcg32RandomManager& operator=(const Pcg32RandomManager&) = default;
    ~Pcg32RandomManager() = default;
};

// Plain PCG32: every operation, the "sample" ones included, is random.
class StandardRandomManager : public Pcg32RandomManager<pcg32ToDouble> {
public:
    static constexpr u64 defaultState = 0x94a4fa4e892363ull;
    static constexpr u64 defaultIncrement = 0xe40738bbull;

    StandardRandomManager() : Pcg32RandomManager(defaultState, defaultIncrement) {}
    StandardRandomManager(u64 initState, u64 stream) : StandardRandomManager() { seed(initState, stream); }

    void seed(u64 initState, u64 stream) { pcg32Seed(state, increment, initState, stream); }
};

} // namespace ox::tovra
