#pragma once
// The complex index of refraction n + i k as a spectrum, built from tabulated
// measurement data (the complexIor node and its presets), and the complex
// index of a conductor derived from a reflectance colour.

#include <ox/types.h>

#include "engine/spectral/spectrum_table.h"

namespace ox::tovra {

struct ComplexIorSpectrum {
    SpectrumTable nTable; // 256 samples over 380 to 725 nm
    SpectrumTable kTable;
    float nBins[256] = {}; // n at 380 + 345 i / 255 nm
    float kBins[256] = {};

    // Builds the record from (wavelength nm, value) pairs in ascending
    // wavelength. Fewer than four n pairs inside [380, 725] nm: false, with
    // the record left empty. Without k pairs k is 0 everywhere. Samples
    // outside the data's span take the first or last value.
    bool set(const double* nPairs, u64 nPairCount, const double* kPairs, u64 kPairCount);
    // Back to the empty default (no samples, zero bins).
    void reset();
    bool empty() const { return nTable.samples.empty(); }
};

// The conductor index whose normal-incidence reflectance is `reflectance`
// (per bin, relative to vacuum): r = min(reflectance, 0.999), the edge tint g
// the bin's reflectance white; n = g (1-r)/(1+r) + (1-g)(1+sqrt r)^2/(1-r),
// k = sqrt(((n+1)^2 r - (n-1)^2)/(1-r)) (0 when that is not positive).
void conductorIorFromReflectance(float n[256], float k[256], const float reflectance[256]);

// The same mapping under the name the lobe set-up uses.
inline void conductorTablesFromReflectance(float n[256], float k[256], const float reflectance[256])
{
    conductorIorFromReflectance(n, k, reflectance);
}

// True when the spectrum built from the pairs has a k sample below 0.01
// (the material lets light through); false when none is or the spectrum
// cannot be built.
bool complexIorIsDielectric(const double* nPairs, u64 nPairCount, const double* kPairs, u64 kPairCount);

} // namespace ox::tovra
