#pragma once
// The built-in response curves of photographic films and cameras: brightness
// B as a function of normalised irradiance E, one curve per colour channel,
// sampled at 1024 points of a shared axis. Entries with a single curve
// (black-and-white films, monochrome sensors, the gamma curves) use the same
// table for red, green and blue.

#include <ox/types.h>

namespace ox::tovra {

inline constexpr u32 kFilmResponseModelCount = 90;
inline constexpr u32 kFilmResponseSampleCount = 1024;

// The model names in matching order (upper case).
extern const char* const filmResponseModelNames[kFilmResponseModelCount];

// Index of the model with exactly that (already normalised) name, or -1.
i32 findFilmResponseModel(const char* name);

// True for the entries whose three channels share one curve.
bool filmResponseIsOneCurve(u32 model);

// The shared irradiance axis: E_i = i / 1023, ascending from 0 to 1. The
// tables are built on first use (thread-safe) and live for the program.
float* filmResponseAxis();

// The curve of channel 0 (red), 1 (green) or 2 (blue) of a model: 1024
// samples of B at E_i, ascending from 0 at E = 0 to 1 at E = 1. Null for a
// model or channel out of range. A model's curves are computed on its first
// request (thread-safe).
float* filmResponseCurve(u32 model, u32 channel);

} // namespace ox::tovra
