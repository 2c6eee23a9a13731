#pragma once
// Tabulated spectra.
//
// SpectrumTable: `samples` (doubles) evenly spread over [minWavelength,
// maxWavelength], sample i at min + (max - min) i / (count - 1). The RGB
// conversions write exactly 256 samples over 380 to 725 nm (one per bin).
// A table belongs to the emitter, environment or material that fills it.
//
// TabulatedSpectrum: values at arbitrary wavelengths (nm), equal-length
// vectors in ascending wavelength.

#include <ox/types.h>

#include "engine/runtime/vector.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

struct SpectrumTable {
    Vector<double> samples;
    double minWavelength = 0.0;
    double maxWavelength = 0.0;

    SpectrumTable() = default;
    SpectrumTable(const SpectrumTable& other) { assign(other); }
    // Copy assignment: with source samples, resize to their count and copy;
    // without, release own storage (unless borrowed) and stay empty; then copy
    // the range.
    SpectrumTable& operator=(const SpectrumTable& other)
    {
        assign(other);
        return *this;
    }

    u64 count() const { return samples.size(); }

    // Sets the range and `count` zeroed samples; false when the allocation fails.
    bool init(u64 count, double minWl, double maxWl);
    // init, then sample i from the points (ascending wavelengths): the first
    // point's value at or below the first wavelength, the last point's at or
    // above the last, 0 with fewer than two points, else linear between the
    // two bracketing points.
    bool fromPoints(u64 count, double minWl, double maxWl, const double* wavelengths, const double* values,
                    u64 pointCount);
    // Copies the other table's range and samples.
    void assign(const SpectrumTable& other);

    // The 256 samples (380 to 725 nm) of an emitted RGB colour with the
    // emission basis, each min(s, 1) when s > 0, else 0 (NaN gives 0).
    void setRgb(float r, float g, float b, RgbSpectra spectra = RgbSpectra::matched);
    // The same with the reflectance basis (ground albedo and the like).
    void setReflectanceRgb(float r, float g, float b, RgbSpectra spectra = RgbSpectra::matched);
    void setRgbReflectance(float r, float g, float b, RgbSpectra spectra = RgbSpectra::matched)
    {
        setReflectanceRgb(r, g, b, spectra);
    }

    // Sample i's wavelength (nm).
    double wavelengthAt(u64 i) const;
};

struct TabulatedSpectrum {
    Vector<double> values;
    Vector<double> wavelengths; // nm

    u64 count() const { return values.size(); }
    // Wavelengths and values of (wavelength, value) pairs, in buffer order.
    bool fromPairs(const double* pairs, u64 pairCount);
};

// The reflectance-basis spectrum of an RGB colour as 256 floats, each
// min(s, 1) when s > 0, else 0.
void reflectanceSamplesFromRgb(float out[256], float r, float g, float b,
                               RgbSpectra spectra = RgbSpectra::matched);
// The same from an RGB triple (conductor and thin-film colours).
void rgbToSpectrum256(float out[256], const float rgb[3], RgbSpectra spectra = RgbSpectra::matched);

// Entry i = the table's value at 380 + 345 i / 255 nm, linear between the
// table's samples; the first or last sample outside its range. A table
// without samples gives zeros.
void sampleSpectrumBins(float out[256], const SpectrumTable& table);

// Copies the colour-matching triple at each of eight bins into out, lane by
// lane. Bins are not range-checked (a set's bins are 0..255 by construction).
void gatherCmf(CmfEntry out[8], const CmfTable& cmf, const std::int32_t bins[8]);
// The same at a set's lane bins.
inline void gatherLaneTriples(CmfEntry out[8], const CmfTable& table, const WavelengthSet& set)
{
    gatherCmf(out, table, set.bin);
}

} // namespace ox::tovra
