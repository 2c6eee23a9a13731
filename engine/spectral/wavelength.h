#pragma once
// The spectral domain of the engine and the eight wavelengths a path carries.
//
// Domain: 380 to 725 nm in 256 bins. A position t = (lambda - 380) / 345 in
// [0, 1) falls in bin floor(t * 255.99985); every 256-entry spectral table
// (basis spectra, colour matching, 256-sample spectra) is indexed by bin, entry
// i sampled at 380 + 345 i / 255 nm.
//
// WavelengthSetTable holds 8,192 precomputed WavelengthSets. A solver builds
// one per render (from a temporary WavelengthSampler in mode 2, seed 0) and
// picks a set per path by the low 13 bits of an index; at the path's end the
// lanes L_k become CIE XYZ as X = sum L_k cmfX[k] (Y, Z alike). Everything a
// path needs per lane is in its set, so turning colours into lanes reads no
// other table.

#include <cstdint>
#include <cstring>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/runtime/vector.h"
#include "engine/spectral/lanes.h"
#include "engine/spectral/rgb_basis.h"

namespace ox::tovra {

inline constexpr float kMinWavelength = 380.0f;
inline constexpr float kMaxWavelength = 725.0f;
inline constexpr float kWavelengthSpan = 345.0f;
inline constexpr int kSpectrumBins = 256;
// Not 256: keeps t just below 1 in bin 255.
inline constexpr float kBinScale = 255.99985f;

// The bin of a relative position t in [0, 1) (truncation toward zero).
inline std::int32_t binOfPosition(float t) { return static_cast<std::int32_t>(t * kBinScale); }
// The bin of a wavelength in nm inside the range.
inline std::int32_t binOfWavelength(float lambda)
{
    return binOfPosition((lambda - kMinWavelength) / kWavelengthSpan);
}
// The wavelength (nm) at which bin i of a 256-entry table is sampled.
inline double binWavelength(int i) { return 380.0 + 345.0 * i / 255.0; }

// One colour-matching entry: (x-bar, y-bar, z-bar).
using CmfEntry = math::Vec3f;
using CmfTable = Vector<CmfEntry>;

// Holder of the colour-matching table: the CIE 1964 10-degree functions times
// 0.37113303 at the 256 bin wavelengths (mode 2). A temporary of the set
// table's build.
struct WavelengthSampler {
    // Mode 2 selects the CIE 1964 10-degree observer. Any other mode records
    // the soft assertion "false" and leaves the table zero.
    explicit WavelengthSampler(int mode = 2);

    CmfTable cmfTable;
    float minWavelength = kMinWavelength;
    float maxWavelength = kMaxWavelength;
};

// The eight lanes of a path. Each eight-lane array starts on a 32-byte
// boundary (the record is a whole number of 32-byte rows).
struct alignas(32) WavelengthSet {
    Lanes8 wavelength;                   // nm
    alignas(32) std::int32_t bin[8];     // 0..255
    Lanes8 reflectanceBasis[3];          // red, green, blue basis values at the bin
    Lanes8 reflectanceWhite;             // sum of the three, clamped to [0, 1]
    Lanes8 emissionBasis[3];             // red, green, blue emission basis values
    Lanes8 emissionWhite;                // sum of the three, clamped below at 0
    Lanes8 cmfX;                         // colour-matching entries at the bin
    Lanes8 cmfY;
    Lanes8 cmfZ;
};

static_assert(sizeof(WavelengthSet) == 13 * 32);

// 8,192 sets in 32-byte aligned storage (the engine Vector aligns to 32).
class WavelengthSetTable {
public:
    static constexpr u64 kSetCount = 8192;
    static constexpr u32 kIndexMask = 8191;

    // Makes room for n records (zeroed); false, leaving the table empty, when
    // the allocation fails.
    bool resize(u64 n);

    // Fills all 8,192 records from a 256-entry colour-matching table and a seed
    // (solvers pass 0). Lane k of set i sits at o + k/8 of the range, o the
    // base-2 radical inverse of i + seed + 1 scaled to [0, 1/8). Returns false
    // when the allocation fails (the table is then empty) or the
    // colour-matching table does not hold 256 entries. The lanes' basis values
    // come from the `spectra` pair of basis sets.
    bool build(const CmfTable& cmf, u32 seed, RgbSpectra spectra = RgbSpectra::matched);

    u64 size() const { return sets_.size(); }
    const WavelengthSet& operator[](u64 i) const { return sets_[i]; }
    // The set of a path index: its low 13 bits select the set.
    const WavelengthSet& pick(u32 index) const { return sets_[index & kIndexMask]; }
    const Vector<WavelengthSet>& sets() const { return sets_; }
    // The basis sets of the last build.
    RgbSpectra spectra() const { return spectra_; }

private:
    Vector<WavelengthSet> sets_;
    RgbSpectra spectra_ = RgbSpectra::matched;
};

// The lanes of one constant quantity (a colour's reflectance or emission) for
// every set of a WavelengthSetTable, so that a hit reads them instead of
// converting the colour again with the same arithmetic. It is filled while a
// render is prepared, before any worker reads it, and answers only for sets
// of the table it was filled from: for any other set, or once cleared, find
// gives null and the caller converts as before.
class SetLanesCache {
public:
    // lanesOf(set) for every set of the table; false, leaving the cache
    // empty, when the table is empty or the allocation fails.
    template <class LanesOf>
    bool fill(const WavelengthSetTable& table, const LanesOf& lanesOf)
    {
        clear();
        if (table.size() == 0 || !lanes_.create(table.size())) {
            lanes_.release();
            return false;
        }
        for (u64 i = 0; i < table.size(); ++i)
            lanes_[i] = lanesOf(table[i]);
        first_ = &table[0];
        bytes_ = table.size() * sizeof(WavelengthSet);
        return true;
    }

    void clear()
    {
        first_ = nullptr;
        bytes_ = 0;
    }

    // The lanes of a set of the filled table, else null. Compares addresses
    // as integers: a set from elsewhere falls outside the range.
    const Lanes8* find(const WavelengthSet& set) const { return findAt(&set); }
    // find for a set that may be null: null misses as well (its offset lies
    // past the range, the table being no null address).
    const Lanes8* findAt(const WavelengthSet* set) const
    {
        const std::uintptr_t offset =
            reinterpret_cast<std::uintptr_t>(set) - reinterpret_cast<std::uintptr_t>(first_);
        if (offset >= bytes_)
            return nullptr;
        return &lanes_[offset / sizeof(WavelengthSet)];
    }

    // Asks the caches for find(set)'s lanes: the table is too large for a
    // core's cache and paths pick their sets at random.
    void prefetch(const WavelengthSet& set) const
    {
        if (const Lanes8* lanes = find(set))
            __builtin_prefetch(lanes);
    }

private:
    const WavelengthSet* first_ = nullptr;
    std::uintptr_t bytes_ = 0;
    Vector<Lanes8> lanes_;
};

// Radical inverse offset of set `index` (what build uses): in (0, 0.125) for
// seed 0.
float wavelengthSetOffset(u32 index, u32 seed);

// Relative place in [0, 1) of lane k of a set at offset o: one lane per eighth
// of the range, all at the same relative place.
inline float wavelengthLanePosition(float o, int k) { return o + static_cast<float>(k) * 0.125f; }

// The index of the first wavelength set of pixel (x, y); its later sets
// follow on from it. A fixed hash of the pixel: were every pixel to start
// from the same set, a render of few samples would integrate the spectrum of
// the whole image at the same handful of wavelengths, and that error, the
// same in every pixel, would not average out over a region. Spread over the
// table, it becomes noise between pixels that averages away.
inline u32 wavelengthSetStart(u32 x, u32 y)
{
    // The 32-bit finaliser of MurmurHash3 over both coordinates: neighbouring
    // pixels land far apart in the table.
    u32 h = (x * 0x9e3779b1u) ^ ((y + 0x7f4a7c15u) * 0x85ebca6bu);
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

// ---- per-lane colour --------------------------------------------------------------------

// A 256-entry table read at the lanes' bins.
inline Lanes8 gatherBins(const float* table256, const WavelengthSet& set) { return gatherBins(table256, set.bin); }

// r basis_red + g basis_green + b basis_blue per lane, unclamped.
inline Lanes8 reflectanceLanes(const WavelengthSet& set, float r, float g, float b)
{
    return set.reflectanceBasis[0] * r + set.reflectanceBasis[1] * g + set.reflectanceBasis[2] * b;
}
inline Lanes8 emissionLanes(const WavelengthSet& set, float r, float g, float b)
{
    return set.emissionBasis[0] * r + set.emissionBasis[1] * g + set.emissionBasis[2] * b;
}
// Emitted colour to lanes, each lane max(0, value) (a NaN lane gives 0).
inline Lanes8 rgbToLanes(const WavelengthSet& set, float r, float g, float b)
{
    return lanesMax(emissionLanes(set, r, g, b), 0.0f);
}

// CIE XYZ of eight lane values with the set's weights. Inline: the lanes
// are mostly a product made just before, which a call sent through the
// stack and back.
inline math::Vec3f lanesToXyz(const Lanes8& lanes, const WavelengthSet& set)
{
    // The three sums side by side in one four-wide vector, (X, Y, Z, -) per
    // lane, added in lane order from +0: the bits of three separate sums in
    // an eighth of their additions. The fourth entry is a spare copy of Z,
    // never read: six shuffles turn a half's products into its four rows.
    using F4 = float __attribute__((vector_size(16)));
    const auto half = [](const Lanes8& l, int h) {
        F4 r;
        std::memcpy(&r, l.v + 4 * h, sizeof r);
        return r;
    };
    F4 s = F4{};
    for (int h = 0; h < 2; ++h) {
        const F4 l = half(lanes, h);
        const F4 x = l * half(set.cmfX, h);
        const F4 y = l * half(set.cmfY, h);
        const F4 z = l * half(set.cmfZ, h);
        const F4 xy01 = __builtin_shufflevector(x, y, 0, 4, 1, 5);
        const F4 xy23 = __builtin_shufflevector(x, y, 2, 6, 3, 7);
        s = s + __builtin_shufflevector(xy01, z, 0, 1, 4, 4);
        s = s + __builtin_shufflevector(xy01, z, 2, 3, 5, 5);
        s = s + __builtin_shufflevector(xy23, z, 0, 1, 6, 6);
        s = s + __builtin_shufflevector(xy23, z, 2, 3, 7, 7);
    }
    return {s[0], s[1], s[2]};
}

// Starts loading the rows of a set that lanesToXyz reads, the emission basis
// an environment's colour reads, resp. the wavelengths and bins the physical
// sky reads (one line or two, as the set falls).
inline void prefetchWavelengths(const WavelengthSet& set)
{
    __builtin_prefetch(&set.wavelength);
    __builtin_prefetch(&set.bin);
}
inline void prefetchCmf(const WavelengthSet& set)
{
    __builtin_prefetch(&set.cmfX);
    __builtin_prefetch(&set.cmfZ);
}
inline void prefetchEmissionBasis(const WavelengthSet& set)
{
    __builtin_prefetch(&set.emissionBasis[0]);
    __builtin_prefetch(&set.emissionWhite);
}

} // namespace ox::tovra
