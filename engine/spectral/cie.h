#pragma once
// The CIE 1964 10-degree standard observer and what is built on it: the
// 256-entry colour-matching table of the wavelength sampler and the CIE XYZ
// integral of a tabulated spectrum.
//
// The observer is carried in the module as the published 1 nm table (360 to
// 830 nm, x-bar, y-bar, z-bar), compressed, and inflated on first use.
// Outside (360, 830) nm the functions take the end rows' values.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/spectral/spectrum_table.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

// Scale of the sampler's table: with it the mean over a set table of
// sum_k cmfY[k] is 1.
inline constexpr float kCmfTableScale = 0.37113303f;
inline constexpr int kCie1964FirstNm = 360;
inline constexpr int kCie1964LastNm = 830;
inline constexpr int kCie1964Rows = kCie1964LastNm - kCie1964FirstNm + 1; // 471

// The published row at an integer wavelength in [360, 830] (unscaled).
math::Vec3f cie1964Row(int nm);
// The functions at any wavelength: linear between the 1 nm rows, the end
// rows outside (360, 830). Unscaled.
math::Vec3f cie1964(double lambda);

// Fills entry i of `count` entries with the functions at
// 380 + 345 i / (count - 1) nm times 0.37113303 (x-bar, y-bar, z-bar).
// A count of 1 gives the 380 nm entry.
void cieTable1964(CmfEntry* entries, u32 count);
// The same over the whole vector (which must already hold its entries).
void cieTable1964(CmfTable& table);

// CIE XYZ of a tabulated spectrum by the trapezoid rule over its own
// wavelengths, times 0.008605983 (the factor 1/2 included). Fewer than two
// samples give (0, 0, 0).
void spectrumToXyz(float xyz[3], const TabulatedSpectrum& spectrum);

} // namespace ox::tovra
