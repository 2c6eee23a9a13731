/*
 * Builds n and k spectra from interleaved measurement pairs, and derives an n and k per bin from a
 * reflectance. ComplexIorSpectrum::set() splits the pairs, resamples them into the two tables and
 * then samples the bins from those tables, so the tables must be complete first.
 * complexIorIsDielectric() runs the same build on a temporary and inspects its k samples.
 */
#include "engine/spectral/complex_ior.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/spectral/rgb_basis.h"

namespace ox::tovra {

namespace {

struct Points {
    std::vector<double> wavelengths, values;
    u64 inRange = 0;
};

// Even positions hold wavelengths and odd ones values. A null pointer gives empty vectors whatever
// the count, which set() reads as no data.
Points splitPairs(const double* pairs, u64 count)
{
    Points p;
    if (pairs == nullptr)
        return p;
    p.wavelengths.resize(count);
    p.values.resize(count);
    for (u64 i = 0; i < count; ++i) {
        p.wavelengths[i] = pairs[2 * i];
        p.values[i] = pairs[2 * i + 1];
        if (p.wavelengths[i] >= 380.0 && p.wavelengths[i] <= 725.0)
            ++p.inRange;
    }
    return p;
}

} // namespace

void ComplexIorSpectrum::reset()
{
    nTable = SpectrumTable{};
    kTable = SpectrumTable{};
    std::fill(std::begin(nBins), std::end(nBins), 0.0f);
    std::fill(std::begin(kBins), std::end(kBins), 0.0f);
}

bool ComplexIorSpectrum::set(const double* nPairs, u64 nPairCount, const double* kPairs, u64 kPairCount)
{
    // Clearing first means that the early return below leaves no data from a previous call.
    reset();
    const Points n = splitPairs(nPairs, nPairCount);
    const Points k = splitPairs(kPairs, kPairCount);
    if (n.inRange < 4)
        return false;
    if (!nTable.fromPoints(kSpectrumBins, kMinWavelength, kMaxWavelength, n.wavelengths.data(), n.values.data(),
                           n.values.size())) {
        reset();
        return false;
    }
    const bool kOk = k.values.empty()
                         ? kTable.init(kSpectrumBins, kMinWavelength, kMaxWavelength)
                         : kTable.fromPoints(kSpectrumBins, kMinWavelength, kMaxWavelength, k.wavelengths.data(),
                                             k.values.data(), k.values.size());
    if (!kOk) {
        reset();
        return false;
    }
    sampleSpectrumBins(nBins, nTable);
    sampleSpectrumBins(kBins, kTable);
    return true;
}

void conductorIorFromReflectance(float n[256], float k[256], const float reflectance[256])
{
    const RgbBasis& basis = rgbReflectanceBasis();
    for (int i = 0; i < kSpectrumBins; ++i) {
        // Also maps a NaN reflectance to 0.999 (the comparison fails).
        const float r = reflectance[i] < 0.999f ? std::max(reflectance[i], 0.0f) : 0.999f;
        // g chooses between the two ends of the n range: at r = 0.25, g = 1 gives n = 0.6 and k =
        // 0.8, while g = 0 gives n = 3 and k = 0. Both reflect 0.25 at normal incidence. The 0.999
        // cap on r keeps the divisor 1 - r above zero.
        const float g = std::clamp(basis.red[i] + basis.green[i] + basis.blue[i], 0.0f, 1.0f);
        const float sr = std::sqrt(r);
        const float ni = g * (1.0f - r) / (1.0f + r) + (1.0f - g) * (1.0f + sr) * (1.0f + sr) / (1.0f - r);
        const float k2 = ((ni + 1.0f) * (ni + 1.0f) * r - (ni - 1.0f) * (ni - 1.0f)) / (1.0f - r);
        n[i] = ni;
        // At g = 0 the exact k2 is 0, so rounding can push it slightly negative; the test keeps
        // that out of the square root.
        k[i] = k2 > 0.0f ? std::sqrt(k2) : 0.0f;
    }
}

bool complexIorIsDielectric(const double* nPairs, u64 nPairCount, const double* kPairs, u64 kPairCount)
{
    ComplexIorSpectrum spectrum;
    if (!spectrum.set(nPairs, nPairCount, kPairs, kPairCount))
        return false;
    const double threshold = 0.01f; // the single-precision 0.01
    // One sample under the threshold is enough. A material given without k pairs therefore counts
    // as a dielectric once its n data is accepted.
    for (double k : spectrum.kTable.samples)
        if (k < threshold)
            return true;
    return false;
}

} // namespace ox::tovra
