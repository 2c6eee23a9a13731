/*
 * Converts between iterations and levels by a logarithm and its inverse, and turns level and
 * sample settings into integer limits. For large counts, doubling the iterations adds about 6.25
 * levels.
 */
#include "engine/solvers/render_levels.h"

#include <algorithm>
#include <cmath>

namespace ox::tovra {

namespace {
constexpr double levelScale = 9.017027644840859;
constexpr double inverseLevelScale = 0.11090129024636576; // 1 / levelScale
constexpr double iterationScale = 0.065520147662814;
constexpr double inverseIterationScale = 15.262480865371288; // 1 / iterationScale
constexpr double iterationOffset = 1.0517644668592305;
constexpr i32 maxLevel = 100;
} // namespace

double levelFromIterations(double n)
{
    return levelScale * std::log(iterationScale * n + iterationOffset);
}

double iterationsFromLevel(double level)
{
    return (std::exp(inverseLevelScale * level) - iterationOffset) * inverseIterationScale;
}

i32 iterationsForLevel(i32 level)
{
    if (level < 0)
        return -1;
    if (level == 0)
        return 0;
    if (level > maxLevel)
        level = maxLevel;
    // Level 10 gives about 30.2, so 31 iterations.
    return static_cast<i32>(std::ceil(iterationsFromLevel(double(level))));
}

u32 targetIterationsForLevel(i64 level)
{
    if (level >= maxLevel)
        return noIterationLimit;
    if (level < 1)
        level = 1;
    return static_cast<u32>(std::ceil(iterationsFromLevel(double(level))));
}

u32 samplesLimitFromSetting(double samplesLimitSetting)
{
    const double t = samplesLimitSetting * 1000.0;
    // Negated so that NaN, like 0 or a negative setting, means no limit; 2.5 gives 2500 samples.
    if (!(t > 9.999999974752427e-07))
        return noSampleLimit;
    const double s = std::max(t, 1.0);
    // Tested before the cast, since converting a double too large for u32 is undefined.
    if (s >= static_cast<double>(noSampleLimit))
        return noSampleLimit;
    return static_cast<u32>(s);
}

} // namespace ox::tovra
