#pragma once
// ox::tovra::Timer: the engine's stopwatch over the monotonic clock. Ticks are
// nanoseconds of CLOCK_MONOTONIC; secondsPerTick turns a span of ticks into
// seconds (0.001 when the clock cannot be read, as if it ran at 1000 ticks
// per second). A tick value of 0 means "not set".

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

    // Both ticks unset; started at once when `startNow`.
    explicit Timer(bool startNow = true);

    // New start tick; a stop tick stays, so elapsed then measures up to it.
    void start();
    // New start tick and running; returns the start tick.
    i64 restart();
    // Freezes elapsed (only while running).
    void stop();
    // Continues a stopped timer without counting the paused span; an unset
    // timer simply starts; a running one is left alone.
    void resume();
    // Both ticks unset.
    void reset();
    // Seconds between start and stop (or now while running); exactly 0 when
    // never started; any other result is at least 1e-9.
    float elapsed() const;

    bool running() const { return startTick != 0 && stopTick == 0; }

    // Ticks and seconds since the start, for callers that only ever start.
    u64 elapsedTicks() const { return now() - static_cast<u64>(startTick); }
    float elapsedSeconds() const { return elapsed(); }

    i64 startTick = 0;
    i64 stopTick = 0;

private:
    static i64 tick();
};

} // namespace ox::tovra
