/*
 * Builds the table of eight-lane wavelength sets. For each set, build takes an offset from
 * wavelengthSetOffset, spreads eight lanes an eighth of the range apart, turns each position into
 * a bin, and copies the colour-matching and basis values of that bin into the record. The
 * colour-matching table has to be filled before build runs, since its entries are copied and not
 * referenced.
 */
#include "engine/spectral/wavelength.h"

#include <algorithm>

#include "engine/runtime/assertion.h"
#include "engine/spectral/cie.h"
#include "engine/spectral/rgb_basis.h"
#include "engine/spectral/spectrum_table.h"

namespace ox::tovra {

WavelengthSampler::WavelengthSampler(int mode)
{
    cmfTable.create(kSpectrumBins);
    if (mode == 2)
        cieTable1964(cmfTable);
    else
        recordAssertion("false");
    minWavelength = kMinWavelength;
    maxWavelength = kMaxWavelength;
}

float wavelengthSetOffset(u32 index, u32 seed)
{
    // Base-2 radical inverse of index + seed + 1 (wrapping in 32 bits).
    u32 v = index + seed + 1u;
    // Swapping neighbouring bits, then pairs, nibbles, bytes and halves reverses all 32 bits.
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0f0f0f0fu) | ((v & 0x0f0f0f0fu) << 4);
    v = ((v >> 8) & 0x00ff00ffu) | ((v & 0x00ff00ffu) << 8);
    v = (v >> 16) | (v << 16);
    // Scales by 2^-32, then to an eighth: index 0 with seed 0 has v = 1, reversed to 0x80000000,
    // giving 0.5 and an offset of 0.0625.
    return static_cast<float>(static_cast<double>(v) * 2.3283064365386963e-10) * 0.125f;
}

bool WavelengthSetTable::resize(u64 n)
{
    if (!sets_.create(n)) {
        sets_.release();
        return false;
    }
    return true;
}

bool WavelengthSetTable::build(const CmfTable& cmf, u32 seed, RgbSpectra spectra)
{
    spectra_ = spectra;
    // gatherCmf does not check its bins, so this test is what keeps bins up to 255 inside the
    // table.
    if (cmf.size() != static_cast<u64>(kSpectrumBins)) {
        sets_.release();
        return false;
    }
    if (!resize(kSetCount))
        return false;
    const RgbBasis& refl = rgbReflectanceBasis(spectra);
    const RgbBasis& emis = rgbEmissionBasis(spectra);
    for (u32 i = 0; i < kSetCount; ++i) {
        WavelengthSet& set = sets_[i];
        const float o = wavelengthSetOffset(i, seed);
        for (int k = 0; k < 8; ++k) {
            // For offset 0.0625, lane 0 lands at 401.5625 nm in bin 15 and lane 7 at 703.4375 nm
            // in bin 239.
            const float t = wavelengthLanePosition(o, k);
            set.wavelength[k] = (1.0f - t) * kMinWavelength + t * kMaxWavelength;
            set.bin[k] = binOfPosition(t);
        }
        CmfEntry c[8];
        gatherCmf(c, cmf, set.bin);
        for (int k = 0; k < 8; ++k) {
            const int b = set.bin[k];
            set.cmfX[k] = c[k].x;
            set.cmfY[k] = c[k].y;
            set.cmfZ[k] = c[k].z;
            set.reflectanceBasis[0][k] = refl.red[b];
            set.reflectanceBasis[1][k] = refl.green[b];
            set.reflectanceBasis[2][k] = refl.blue[b];
            set.emissionBasis[0][k] = emis.red[b];
            set.emissionBasis[1][k] = emis.green[b];
            set.emissionBasis[2][k] = emis.blue[b];
            const float rw = refl.red[b] + refl.green[b] + refl.blue[b];
            const float ew = emis.red[b] + emis.green[b] + emis.blue[b];
            // Rounding can push the reflectance sum just past 1, hence the upper bound; emission
            // may exceed 1 and is only bounded below.
            set.reflectanceWhite[k] = std::clamp(rw, 0.0f, 1.0f);
            set.emissionWhite[k] = std::max(ew, 0.0f);
        }
    }
    return true;
}

} // namespace ox::tovra
