#pragma once
// ox::tovra::Timer: the engine's stopwatch over the monotonic clock. Ticks are
// nanoseconds of CLOCK_MONOTONIC; secondsPerTick turns a span of ticks into
// seconds (0.001 when the clock cannot be read, as if it ran at 1000 ticks
// per second).

#include <ox/types.h>

namespace ox::tovra {

class Timer {
public:
    // 1 / the clock's tick frequency, in single precision; fixed at load.
    static const float secondsPerTick;

    // The clock's current tick count (0 when it cannot be read).
    static u64 now();

    // The frequency in ticks per second that secondsPerTick was built from:
    // 1e9 for the monotonic clock, 1000 when it is unavailable.
    static double queryFrequency();

    Timer() { start(); }
    void start() { begin_ = now(); }
    u64 elapsedTicks() const { return now() - begin_; }
    float elapsedSeconds() const { return static_cast<float>(elapsedTicks()) * secondsPerTick; }

private:
    u64 begin_ = 0;
};

} // namespace ox::tovra
