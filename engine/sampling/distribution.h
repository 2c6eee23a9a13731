#pragma once
// Discrete distributions: pick an element with probability proportional to
// its weight and report the density of that choice.
//
//   Distribution1D  a normalised cumulative table searched coarse-to-fine with
//                   stride eight (grass blades over mesh quads, the legacy
//                   solver's 512 x 512 grid).
//   CdfTree         an eight-ary search tree over exactly 2^21 cumulative
//                   values (the image-based environment's importance map).
//
// Both are built once and then only read, from any number of threads.
// A list whose weights add up to nothing (zero, negative, NaN or infinite)
// gives an empty distribution: it reports so through `valid()` (and its
// build returns 0 or false), and `sample` writes `none` and returns a density
// of 0. Single negative weights in a list with a positive sum count as zero.

#include <ox/types.h>

#include "engine/runtime/vector.h"

namespace ox::tovra {

class Distribution1D {
public:
    static constexpr u32 none = 0xffffffffu;

    // Builds from n float weights; returns the final cumulative value (1 up to
    // rounding), or 0 when the distribution is empty. The table is padded to
    // the smallest power of two not below n.
    double build(const float* weights, u64 n);

    // The same with double weights; the table is padded to the smallest
    // multiple of floor(n / 8) not below n (n itself below 8 weights).
    double buildFromDoubles(const double* weights, u64 n);

    // Picks an index for u in [0, 1) and returns its density (the table size
    // times its probability). An empty distribution writes `none`, returns 0.
    double sample(u32& index, double u) const;

    // The density `sample` returns for `index` (0 outside the weights).
    double density(u32 index) const;

    bool valid() const { return weightCount_ != 0; }
    // The number of weights the distribution was built from (0 when empty).
    u64 weightCount() const { return weightCount_; }

    Vector<float> cdf;     // normalised running sum, then fill entries equal to the final sum
    double invTotal = 0;   // 1 / last entry of cdf
    float sampleMax = 0;   // the largest float below the last entry of cdf

private:
    template <class W>
    double buildTable(const W* weights, u64 n, u64 filled);

    u64 weightCount_ = 0;
};

class CdfTree {
public:
    static constexpr u32 none = 0xffffffffu;
    static constexpr u64 cellCount = 2097152;  // 8^7
    static constexpr u64 splitCount = 299592;  // 8 + 64 + ... + 8^6
    static constexpr int levels = 6;

    // Builds from exactly `cellCount` double weights. Returns false (and
    // leaves the tree empty) when the weights add up to nothing or the
    // allocation fails.
    bool build(const double* weights);

    // Picks a cell for u in [0, 1) and returns its density relative to a
    // uniform choice among 2^21 cells. An empty tree writes `none`, returns 0.
    float sample(u32& index, float u) const;

    // The density `sample` returns for `index` (0 when empty).
    float density(u32 index) const;

    bool valid() const { return total > 0 && cdf.size() == cellCount; }

    // The first entry of level L (1..6) in `splits`.
    static constexpr u64 levelStart(int level)
    {
        u64 start = 0, size = 8;
        for (int l = 1; l < level; ++l, size *= 8)
            start += size;
        return start;
    }

    Vector<float> cdf;     // running sum of the weights, not normalised
    Vector<float> splits;  // end values of the blocks of cdf, six levels
    float total = 0;       // the final running sum
    float scale = 0;       // 2^21 / total
};

} // namespace ox::tovra
