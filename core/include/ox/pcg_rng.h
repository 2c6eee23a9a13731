#pragma once
// ox::PcgRng: the small random number generator of the core, the 32-bit PCG
// generator with 64 bits of state (output function XSH RR). The sequences are
// those of the published PCG32 for the same initial state and stream, so
// patterns seeded by nodes are stable across builds and platforms.
// No locking: each thread uses its own generator.

#include <bit>

#include <ox/types.h>

namespace ox {

inline constexpr u64 kPcg32Multiplier = 0x5851F42D4C957F2Dull;

// One PCG32 step (XSH RR): advances `state` and returns the output computed
// from the old state. The step the PCG32 generators here share.
constexpr u32 pcg32Step(u64& state, u64 increment)
{
    const u64 old = state;
    state = old * kPcg32Multiplier + increment;
    const u32 x = static_cast<u32>(((old >> 18) ^ old) >> 27);
    const u32 r = static_cast<u32>(old >> 59);
    return (x >> r) | (x << ((32u - r) & 31u));
}

// The reference seeding: increment 2 stream + 1; the state after "state 0,
// one step, add initState, one step".
constexpr void pcg32Seed(u64& state, u64& increment, u64 initState, u64 stream)
{
    increment = (stream << 1u) | 1u;
    state = (increment + initState) * kPcg32Multiplier + increment;
}

// An output in [0, 1): the factor is the largest float below 2^-32, so the
// output 2^32 - 1, which rounds to 2^32 as a float, still stays below 1.
constexpr float pcg32ToFloat(u32 u)
{
    return static_cast<float>(u) * std::bit_cast<float>(u32(0x2F7FFFFFu));
}

// An output in [0, 1): the factor is the f64 just below 1 / (2^32 - 1), so
// even 2^32 - 1 stays below 1 (0.9999999999999998).
constexpr double pcg32ToDoubleBelowOne(u32 u)
{
    return static_cast<double>(u) * std::bit_cast<double>(u64(0x3DF00000000FFFFFull));
}

struct PcgRng {
    static constexpr u64 multiplier = kPcg32Multiplier;
    static constexpr u64 defaultState = 0x853C49E6748FEA9Bull;
    static constexpr u64 defaultStream = 0xDA3E39CB94B95BDBull;

    u64 state = 0;
    u64 inc = 1; // the stream increment, always odd

    constexpr PcgRng() { seed(defaultState, defaultStream); }
    constexpr explicit PcgRng(u64 stream) { seed(defaultState, stream); }
    constexpr PcgRng(u64 stream, u64 seedState) { seed(seedState, stream); }

    // The next 32-bit output; advances one step.
    constexpr u32 uniformUInt() { return pcg32Step(state, inc); }

    // A value in 0..bound-1 without modulo bias: outputs below (2^32 - bound) mod
    // bound are drawn again. A bound of 0 stands for the whole 32-bit range.
    constexpr u32 uniformUInt(u32 bound)
    {
        if (bound == 0)
            return uniformUInt();
        const u32 threshold = (0u - bound) % bound;
        for (;;) {
            const u32 r = uniformUInt();
            if (r >= threshold)
                return r % bound;
        }
    }

    // [0, 1), as pcg32ToFloat and pcg32ToDoubleBelowOne.
    constexpr float uniformFloat() { return pcg32ToFloat(uniformUInt()); }
    constexpr double uniformDouble() { return pcg32ToDoubleBelowOne(uniformUInt()); }

private:
    constexpr void seed(u64 initialState, u64 stream) { pcg32Seed(state, inc, initialState, stream); }
};

} // namespace ox
