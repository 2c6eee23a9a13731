#pragma once
// The Tiki solver's sampler and its shared sample table.
//
// ox::tovra::TikiSampleTable (a Tiki member, built once per render) holds one
// scramble word per pixel and the built-in point table: 64 sets of 4,096
// entries, each set an ordering of the cells of a 64 x 64 grid in which every
// aligned run of 4^k entries holds one cell in each square of the 2^k x 2^k
// grid. ox::tovra::LdsSystemTiki2::Sampler (one per worker) returns, for the
// dimensions of a camera path, entries of that table entered at a per-pixel
// scrambled position and jittered inside their cell, and a scrambled
// (0,2)-sequence point for the first bounce; light paths and everything after
// them draw plain PCG32 numbers.
//
// The point sets are generated at build time (engine/tiki/) and embedded
// compressed; they are inflated once per process on first use.

#include <vector>

#include "engine/runtime/vector.h"
#include "engine/sampling/random_manager.h"

namespace ox::tovra {

// PCG32 as the Tiki reads it: output x 2^-32, in [0, 1).
constexpr double tikiToDouble(u32 u)
{
    return static_cast<double>(u) * 0x1p-32;
}

struct TikiSampleTable {
    static constexpr u32 setCount = 64;
    static constexpr u32 pointsPerSet = 4096;
    static constexpr u64 tableIncrement = 0x233436ef27a1ull;
    // Bits 0x3c7ffffe, just below 1/64: cell 63 plus a full jitter stays below 1.
    static constexpr float cellScale = 0.015624998f;

    // One word per pixel of the render resolution, row-major.
    Vector<u32> pixelWords;
    u32 width = 0;
    u32 height = 0;
    // setCount x pointsPerSet entries: entry p of set k is points[4096 k + p].
    Vector<math::Vec2f> points;
    // The low 32 bits of the solver's host id.
    u32 seed = 0;
    // Used only while building.
    u64 state = 0;
    u64 increment = 0;

    // Keeps the seed, fills the pixel words from the table's own PCG32 and
    // shuffles them, then fills the point table from the built-in sets.
    // False (with the point table empty) when an allocation fails or the
    // built-in sets cannot be read; the pixel words are usable either way.
    bool build(u32 w, u32 h, u32 tableSeed);
    // True when the point table holds all 64 sets.
    bool complete() const { return points.size() == u64(setCount) * pointsPerSet; }
};

// The built-in point sets as cells: 64 x 4,096 (x, y) pairs, 0 to 63, set by
// set. Inflated once per process; empty when the resource is damaged.
const std::vector<u16>& tikiPointSetCells();

// Reads point sets from a resource: one zlib stream of 64 consecutive binary
// blocks, each inflating to 16,384 bytes of little-endian (u16 x, u16 y)
// pairs. False (cells emptied) for anything else, a coordinate above 63
// included.
bool decodeTikiPointSets(const unsigned char* stream, u64 size, std::vector<u16>& cells);

// A permutation of the 32-bit sample indices chosen by `seed` that maps
// every aligned run of 2^k indices onto an aligned run of 2^k (k = 0 to 32):
// the index of a pixel's first-bounce point, so that its order is the
// pixel's own and not that of the table entries read at the same index.
u32 tikiShuffledIndex(u32 s, u32 seed);

struct LdsSystemTiki2 {
    class Sampler;
};

class LdsSystemTiki2::Sampler final : public RandomManager {
public:
    static constexpr u64 defaultState = 0xea1b84321029ee21ull;
    static constexpr u64 defaultIncrement = 0xb47c73972972b7b7ull;
    // The scramble word's multiplier, applied before every table draw.
    static constexpr u32 scrambleMultiplier = 0xb5262c85u;

    Sampler() = default;
    Sampler(const Sampler&) = default;
    Sampler& operator=(const Sampler&) = default;
    ~Sampler() = default;

    // Points at the table, resets the light-path counter and seeds PCG32 with
    // start value = the table's seed and increment 2 worker + 1.
    void bind(TikiSampleTable* sampleTable, u32 worker);
    // Starts sample s of pixel (x, y) before its camera path: table draws on,
    // the pixel word (a fresh one every 4,096 samples), the pixel offset, the
    // lens sample, the first-bounce samples. Returns the first-bounce y.
    double startSample(u32 x, u32 y, u32 s);
    // Before a light path: every later draw of the sample is plain PCG32;
    // draws the light pick and the three light-path pairs.
    void startLightDims();

    // A table entry's x or y, alternately (x of one entry, then y of the
    // entry the next index selects), plus a jitter below one cell; PCG32
    // without the table.
    double get1D();
    // Both coordinates of one table entry, each with its own jitter; PCG32
    // (y first) without the table.
    math::Vec2d get2D();

    // ---- RandomManager ----
    // An unbiased PCG32 draw below n (see the note in lds_tiki.cpp).
    u32 uniformUInt(u32 n) override { return pcg32UniformUInt(state, increment, n); }
    u32 nextUInt32() override { return pcg32Step(state, increment); }
    double sampleDouble() override { return get1D(); }
    math::Vec2d sampleDouble2() override { return get2D(); }
    float sampleFloat() override { return sampleToFloat(get1D()); }
    math::Vec2f sampleFloat2() override { return drawLastFirst<math::Vec2f>([this] { return sampleFloat(); }); }
    float randomFloat() override { return pcg32ToFloat(pcg32Step(state, increment)); }
    math::Vec2f randomFloat2() override { return drawLastFirst<math::Vec2f>([this] { return randomFloat(); }); }
    math::Vec3f randomFloat3() override { return drawLastFirst<math::Vec3f>([this] { return randomFloat(); }); }
    math::Vec4f randomFloat4() override { return drawLastFirst<math::Vec4f>([this] { return randomFloat(); }); }
    double randomDouble() override { return tikiToDouble(pcg32Step(state, increment)); }
    math::Vec2d randomDouble2() override { return drawLastFirst<math::Vec2d>([this] { return randomDouble(); }); }
    math::Vec3d randomDouble3() override { return drawLastFirst<math::Vec3d>([this] { return randomDouble(); }); }
    math::Vec4d randomDouble4() override { return drawLastFirst<math::Vec4d>([this] { return randomDouble(); }); }

    TikiSampleTable* table = nullptr;
    math::Vec2d lens{0.0, 0.0};
    math::Vec2d firstBounce{0.0, 0.0};
    double firstBounce1D = 0.0;
    math::Vec2f pixelOffset{0.0f, 0.0f}; // each below 1
    u32 scramble = 0;
    u32 sampleIndex = 0;
    u16 pendingHalf = 0; // 0, or 0x8000 | the set whose y value is due
    u16 pairCounter = 0;
    math::Vec2d lightPairs[3] = {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
    double lightPick = 0.0;
    u32 lightPathCounter = ~0u;
    u32 lightWord = 0;
    u64 state = defaultState;
    u64 increment = defaultIncrement;
    u8 tableMode = 0; // 1 while the camera path draws from the table

private:
    bool drawsFromTable() const;
    u32 nextIndex();
    float jitter();
};

} // namespace ox::tovra
