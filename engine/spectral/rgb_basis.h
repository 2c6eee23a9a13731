#pragma once
// The built-in RGB basis spectra: the three 256-bin curves (red, green, blue)
// whose weighted sum turns an RGB colour into a spectrum, one set for
// reflectance (every entry in [0, 1], the three of a bin adding up to 1, so
// white reflects 1 at every wavelength) and one for emission (every entry
// positive; white light is not flat).
//
// Two pairs of sets, chosen by the render settings' "rgbSpectra":
//   - matched (the default): the development of a spectrum (the set table's
//     colour matching, then XYZ to linear sRGB) returns every colour as it went
//     in. White light is the legacy white curve tilted by a smooth factor until
//     it develops to (1, 1, 1); the reflectance curves are a softmax of three
//     quadratics in wavelength whose six coefficients are solved so that each
//     curve lit by that white develops to its primary; an emitted colour is
//     that white filtered by the colour's reflectance. Every colour of the
//     sRGB gamut thus comes back within float rounding, after any number of
//     mixes of its channels.
//   - legacy: curves through the measured rows at every 32nd bin and the last
//     (kBasisRowBins), shape-preserving cubic (monotone Hermite) interpolants
//     in between; the reflectance bins between rows are divided by their sum,
//     and the green emission curve carries one smooth bump between bins 96 and
//     128 up to its measured peak of 1.216. Saturated colours develop off their
//     input (albedo (0.65, 0.05, 0.05) reads about (0.71, 0.09, 0.045)) and
//     white light develops slightly warm; kept to reproduce earlier renders.

#include <ox/types.h>

namespace ox::tovra {

struct RgbBasis {
    float red[256];
    float green[256];
    float blue[256];

    const float* channel(int c) const { return c == 0 ? red : (c == 1 ? green : blue); }
};

enum class RgbSpectra : u8 {
    matched,
    legacy,
};

inline constexpr int kBasisRowCount = 9;
inline constexpr int kBasisRowBins[kBasisRowCount] = {0, 32, 64, 96, 128, 160, 192, 224, 255};

// Built once on first use (thread-safe); read-only afterwards.
const RgbBasis& rgbReflectanceBasis(RgbSpectra spectra = RgbSpectra::matched);
const RgbBasis& rgbEmissionBasis(RgbSpectra spectra = RgbSpectra::matched);

// The linear sRGB that the development gives a 256-bin spectrum, as three
// rows of per-bin weights: rgb[c] = sum over bins b of weights[c][b] x s[b].
// The weights are the set table's colour matching (each bin counted as often
// as the 8,192 sets use it) followed by the XYZ-to-sRGB matrix.
struct SpectrumDevelopment {
    double weights[3][256];
};
const SpectrumDevelopment& spectrumDevelopment();

} // namespace ox::tovra
