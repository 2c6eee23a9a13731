#pragma once
// Render levels: the logarithmic progress scale of the tile solvers. A level
// is a whole step on it; images of a final render are made when a new whole
// level is reached, so their cost grows with the logarithm of the iterations.

#include <ox/types.h>

namespace ox::tovra {

// The level reached after n iterations (fractional).
double levelFromIterations(double n);
// The iterations that reach a level: the inverse of levelFromIterations.
double iterationsFromLevel(double level);
// Whole iterations needed for a whole level: -1 for a negative level, 0 for
// level 0, otherwise iterationsFromLevel rounded up, the level capped at 100.
i32 iterationsForLevel(i32 level);

// The iteration limit of the "renderLevel" option: the level is held to
// 1..100 and rounded up to whole iterations; level 100 means no limit.
inline constexpr u32 noIterationLimit = 0xFFFFFFFFu;
u32 targetIterationsForLevel(i64 level);

// The samples-per-pixel limit of a beauty pass's "samplesLimit": the setting
// is in thousands; limits at or below one millionth of that mean no limit
// (noSampleLimit), anything above becomes at least 1 sample.
inline constexpr u32 noSampleLimit = 0xFFFFFFFFu;
u32 samplesLimitFromSetting(double samplesLimitSetting);

} // namespace ox::tovra
