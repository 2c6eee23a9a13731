#pragma once
// The built-in RGB basis spectra: the three 256-bin curves (red, green, blue)
// whose weighted sum turns an RGB colour into a spectrum. Two sets:
//   - reflectance: every entry in [0, 1] and the three entries of a bin add up
//     to 1, so white reflects 1 at every wavelength;
//   - emission: every entry positive; white light is not flat (a bin's sum
//     lies between about 0.72 and 1.29).
// Both sets pass exactly through their measured rows at every 32nd bin and
// the last (kBasisRowBins); in between the curves are shape-preserving cubic
// (monotone Hermite) interpolants of those rows, which never overshoot a row,
// so the reflectance curves stay in [0, 1] and the emission curves positive.
// The reflectance bins between rows are then divided by their sum; the green
// emission curve carries one smooth bump between bins 96 and 128 (zero with a
// zero slope at both rows) up to its measured peak of 1.216.

namespace ox::tovra {

struct RgbBasis {
    float red[256];
    float green[256];
    float blue[256];

    const float* channel(int c) const { return c == 0 ? red : (c == 1 ? green : blue); }
};

inline constexpr int kBasisRowCount = 9;
inline constexpr int kBasisRowBins[kBasisRowCount] = {0, 32, 64, 96, 128, 160, 192, 224, 255};

// Built once on first use (thread-safe); read-only afterwards.
const RgbBasis& rgbReflectanceBasis();
const RgbBasis& rgbEmissionBasis();

} // namespace ox::tovra
