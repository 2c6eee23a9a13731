#include "engine/runtime/timer.h"

#include <time.h>

namespace ox::tovra {

double Timer::queryFrequency()
{
    timespec res{};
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

} // namespace ox::tovra
