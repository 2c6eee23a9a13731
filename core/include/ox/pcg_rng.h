#pragma once
// ox::PcgRng: the small random number generator of the core, the 32-bit PCG
// generator with 64 bits of state (output function XSH RR). The sequences are
// those of the published PCG32 for the same initial state and stream, so
// patterns seeded by nodes are stable across builds and platforms.
// No locking: each thread uses its own generator.

#include <bit>

#include <ox/types.h>

namespace ox {

struct PcgRng {
    static constexpr u64 multiplier = 0x5851F42D4C957F2Dull;
    static constexpr u64 defaultState = 0x853C49E6748FEA9Bull;
    static constexpr u64 defaultStream = 0xDA3E39CB94B95BDBull;

    u64 state = 0;
    u64 inc = 1; // the stream increment, always odd

    constexpr PcgRng() { seed(defaultState, defaultStream); }
    constexpr explicit PcgRng(u64 stream) { seed(defaultState, stream); }
    constexpr PcgRng(u64 stream, u64 seedState) { seed(seedState, stream); }

    // The next 32-bit output; advances one step.
    constexpr u32 uniformUInt()
    {
        const u64 old = state;
        state = old * multiplier + inc;
        const u32 x = static_cast<u32>(((old >> 18) ^ old) >> 27);
        const u32 r = static_cast<u32>(old >> 59);
        return (x >> r) | (x << ((32u - r) & 31u));
    }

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

    // [0, 1): the factor is the largest float below 2^-32, so the output 2^32 - 1,
    // which rounds to 2^32 as a float, still stays below 1.
    constexpr float uniformFloat()
    {
        return static_cast<float>(uniformUInt()) * std::bit_cast<float>(u32(0x2F7FFFFFu));
    }

    // [0, 1): the factor is slightly less than 1 / (2^32 - 1).
    constexpr double uniformDouble()
    {
        return static_cast<double>(uniformUInt()) * std::bit_cast<double>(u64(0x3DF00000000FFFFFull));
    }

private:
    // The reference seeding: state 0, one step, add the initial state, one step.
    constexpr void seed(u64 initialState, u64 stream)
    {
        inc = (stream << 1u) | 1u;
        state = (inc + initialState) * multiplier + inc;
    }
};

} // namespace ox
