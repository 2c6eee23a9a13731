/*
 * Fills evenly spaced spectra from scattered points or from an RGB colour, and reads them back at
 * the 256 bin wavelengths. Both RGB setters and both free conversions go through basisSpectrum,
 * differing in the basis set they pass and the element type they write. wavelengthAt fixes where a
 * sample sits and sampleSpectrumBins inverts that mapping, so the two must change together.
 */
#include "engine/spectral/spectrum_table.h"

#include <algorithm>

#include "engine/spectral/rgb_basis.h"

namespace ox::tovra {

bool SpectrumTable::init(u64 count, double minWl, double maxWl)
{
    // The range is stored before the allocation, so it is already the new one when create fails.
    minWavelength = minWl;
    maxWavelength = maxWl;
    return samples.create(count); // value-initialised: zeros
}

double SpectrumTable::wavelengthAt(u64 i) const
{
    const u64 n = samples.size();
    // With one sample n - 1 is zero, and with none it wraps around as unsigned.
    if (n < 2)
        return minWavelength;
    return minWavelength + (maxWavelength - minWavelength) * static_cast<double>(i) / static_cast<double>(n - 1);
}

bool SpectrumTable::fromPoints(u64 count, double minWl, double maxWl, const double* wavelengths,
                               const double* values, u64 pointCount)
{
    if (!init(count, minWl, maxWl))
        return false;
    if (pointCount < 2)
        return true; // all zeros
    // j is the upper end of the bracketing interval and is kept between samples, so the whole fill
    // takes one pass over the points.
    u64 j = 1;
    for (u64 i = 0; i < count; ++i) {
        const double lambda = wavelengthAt(i);
        double v;
        if (lambda <= wavelengths[0]) {
            v = values[0];
        } else if (lambda >= wavelengths[pointCount - 1]) {
            v = values[pointCount - 1];
        } else {
            // Samples ascend, so the bracketing interval only moves forward.
            while (j < pointCount - 1 && wavelengths[j] < lambda)
                ++j;
            const double w0 = wavelengths[j - 1], w1 = wavelengths[j];
            // Points (400, 2) and (500, 4) at 425 nm give t = 0.25 and v = 2.5.
            const double t = w1 > w0 ? (lambda - w0) / (w1 - w0) : 0.0;
            v = values[j - 1] + t * (values[j] - values[j - 1]);
        }
        samples[i] = v;
    }
    return true;
}

void SpectrumTable::assign(const SpectrumTable& other)
{
    if (this == &other)
        return;
    if (!other.samples.empty())
        samples.assign(other.samples.begin(), other.samples.end());
    else
        samples.release();
    minWavelength = other.minWavelength;
    maxWavelength = other.maxWavelength;
}

namespace {

// s > 0 fails for NaN, so a NaN bin reads 0.
inline float clampBin(float s) { return s > 0.0f ? std::min(s, 1.0f) : 0.0f; }

// The clamp acts on the weighted sum, not on each channel, so a negative channel can still lower a
// bin that the others raise.
template <class T>
void basisSpectrum(T* out, const RgbBasis& basis, float r, float g, float b)
{
    for (int n = 0; n < kSpectrumBins; ++n)
        out[n] = static_cast<T>(clampBin(r * basis.red[n] + g * basis.green[n] + b * basis.blue[n]));
}

} // namespace

void SpectrumTable::setRgb(float r, float g, float b, RgbSpectra spectra)
{
    init(kSpectrumBins, kMinWavelength, kMaxWavelength);
    // The size check stands in for init's result: nothing is written unless all 256 entries exist.
    if (samples.size() == kSpectrumBins)
        basisSpectrum(samples.data(), rgbEmissionBasis(spectra), r, g, b);
}

void SpectrumTable::setReflectanceRgb(float r, float g, float b, RgbSpectra spectra)
{
    init(kSpectrumBins, kMinWavelength, kMaxWavelength);
    if (samples.size() == kSpectrumBins)
        basisSpectrum(samples.data(), rgbReflectanceBasis(spectra), r, g, b);
}

bool TabulatedSpectrum::fromPairs(const double* pairs, u64 pairCount)
{
    // Either allocation failing empties both vectors, which keeps their lengths equal.
    if (!values.create(pairCount) || !wavelengths.create(pairCount)) {
        values.release();
        wavelengths.release();
        return false;
    }
    for (u64 i = 0; i < pairCount; ++i) {
        wavelengths[i] = pairs[2 * i];
        values[i] = pairs[2 * i + 1];
    }
    return true;
}

void reflectanceSamplesFromRgb(float out[256], float r, float g, float b, RgbSpectra spectra)
{
    basisSpectrum(out, rgbReflectanceBasis(spectra), r, g, b);
}

void rgbToSpectrum256(float out[256], const float rgb[3], RgbSpectra spectra)
{
    basisSpectrum(out, rgbReflectanceBasis(spectra), rgb[0], rgb[1], rgb[2]);
}

void sampleSpectrumBins(float out[256], const SpectrumTable& table)
{
    const u64 n = table.samples.size();
    if (n == 0) {
        std::fill(out, out + kSpectrumBins, 0.0f);
        return;
    }
    const double span = table.maxWavelength - table.minWavelength;
    for (int i = 0; i < kSpectrumBins; ++i) {
        const double lambda = binWavelength(i);
        double v;
        // The negated test also catches a NaN span, so the division below sees only a positive
        // one.
        if (n == 1 || !(span > 0.0) || lambda <= table.minWavelength) {
            v = table.samples[0];
        } else if (lambda >= table.maxWavelength) {
            v = table.samples[n - 1];
        } else {
            // With 31 samples over 400 to 700 nm, bin 85 (495 nm) gives x = 9.5, the mean of
            // samples 9 and 10.
            const double x = (lambda - table.minWavelength) / span * static_cast<double>(n - 1);
            u64 j = static_cast<u64>(x);
            // Should x round up to n - 1, stepping back keeps j + 1 a valid index, and t = 1 then
            // yields the last sample.
            if (j >= n - 1)
                j = n - 2;
            const double t = x - static_cast<double>(j);
            v = table.samples[j] + t * (table.samples[j + 1] - table.samples[j]);
        }
        out[i] = static_cast<float>(v);
    }
}

void gatherCmf(CmfEntry out[8], const CmfTable& cmf, const std::int32_t bins[8])
{
    for (int k = 0; k < 8; ++k)
        out[k] = cmf[static_cast<u64>(bins[k])];
}

} // namespace ox::tovra
