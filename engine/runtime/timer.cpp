/*
 * Measures time spans by subtracting two monotonic nanosecond ticks and scaling the result to
 * seconds. The start and stop ticks carry the whole state, with zero meaning unset, so starting,
 * stopping and resuming only rewrite those two values.
 */
#include "engine/runtime/timer.h"

#include <algorithm>

#include <time.h>

namespace ox::tovra {

double Timer::queryFrequency()
{
    timespec res{};
    // Only success matters here: the reported resolution is not used, since now() counts
    // nanoseconds regardless.
    if (clock_getres(CLOCK_MONOTONIC, &res) != 0)
        return 1000.0;
    return 1e9;
}

const float Timer::secondsPerTick = 1.0f / static_cast<float>(Timer::queryFrequency());

u64 Timer::now()
{
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return 0;
    return static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
}

// A tick that is never 0, so a start taken right at a clock failure still
// counts as "set".
i64 Timer::tick() { return std::max<i64>(1, static_cast<i64>(now())); }

Timer::Timer(bool startNow)
{
    if (startNow)
        startTick = tick();
}

void Timer::start() { startTick = tick(); }

i64 Timer::restart()
{
    startTick = tick();
    stopTick = 0;
    return startTick;
}

void Timer::stop()
{
    // A repeated stop keeps the first stop tick.
    if (startTick != 0 && stopTick == 0)
        stopTick = tick();
}

void Timer::resume()
{
    if (running())
        return;
    // Shifts the start forward by the pause: start 100, stop 400, resumed at 1000 gives 700, so
    // 300 ticks remain counted.
    const i64 t = tick();
    startTick = t + startTick - stopTick;
    stopTick = 0;
    if (startTick == 0)
        startTick = 1; // a zero start would read as "never started"
}

void Timer::reset()
{
    startTick = 0;
    stopTick = 0;
}

float Timer::elapsed() const
{
    i64 ticks;
    if (stopTick != 0)
        ticks = stopTick - startTick;
    else if (startTick == 0)
        return 0.0f;
    else
        ticks = tick() - startTick;
    const float seconds = static_cast<float>(ticks) * secondsPerTick;
    return std::max(seconds, 1e-9f);
}

} // namespace ox::tovra
