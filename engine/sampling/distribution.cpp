#include "engine/sampling/distribution.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace ox::tovra {

namespace {

// Negative and NaN weights count as zero: they would make the running sum
// fall back and give negative densities.
template <class W>
double cleanWeight(W w)
{
    const double d = static_cast<double>(w);
    return d > 0 ? d : 0.0;
}

// The largest float below `last` (`last` itself when that is not positive).
float floatBelow(float last)
{
    float m = last;
    while (m > 0 && m >= last)
        m = std::bit_cast<float>(std::bit_cast<u32>(m) - 1);
    return m;
}

} // namespace

template <class W>
double Distribution1D::buildTable(const W* weights, u64 n, u64 filled)
{
    weightCount_ = 0;
    invTotal = 0;
    sampleMax = 0;
    // The weights as given decide whether there is anything to sample: a sum
    // below 1e-64, negative, NaN or infinite gives an empty distribution.
    double rawSum = 0, sum = 0;
    for (u64 i = 0; i < n; ++i) {
        rawSum += static_cast<double>(weights[i]);
        sum += cleanWeight(weights[i]);
    }
    if (n == 0 || n > none || !(rawSum >= 1e-64) || !std::isfinite(rawSum) || !(sum >= 1e-64) ||
        !cdf.create(filled)) {
        cdf.release();
        return 0;
    }
    const double inv = 1 / sum;
    double running = 0;
    for (u64 i = 0; i < n; ++i) {
        running += cleanWeight(weights[i]) * inv;
        cdf[i] = static_cast<float>(running);
    }
    for (u64 i = n; i < filled; ++i)
        cdf[i] = static_cast<float>(running);
    const float last = cdf[filled - 1];
    sampleMax = floatBelow(last);
    invTotal = 1.0 / static_cast<double>(last);
    weightCount_ = n;
    return static_cast<double>(last);
}

double Distribution1D::build(const float* weights, u64 n)
{
    // The smallest power of two not below n.
    const u64 filled = n <= 1 ? 1 : std::bit_ceil(n);
    return buildTable(weights, n, filled);
}

double Distribution1D::buildFromDoubles(const double* weights, u64 n)
{
    // The smallest multiple of floor(n / 8) not below n; with fewer than
    // eight weights that step would be zero, and the table is the weights.
    const u64 m = n / 8;
    const u64 filled = m == 0 ? n : (n + m - 1) - ((n + m - 1) % m);
    return buildTable(weights, n, filled);
}

double Distribution1D::sample(u32& index, double u) const
{
    if (!valid()) {
        index = none;
        return 0;
    }
    const u64 size = cdf.size();
    if (!(u >= 0))
        u = 0;
    // sampleMax lies below the final value, so the key never reaches the fill
    // entries; clamping u keeps that true for a u of 1 or more.
    const float key = std::min(static_cast<float>(static_cast<double>(sampleMax) * u), sampleMax);

    u64 base = 0;
    for (u64 stride = static_cast<u32>(size) / 8u; stride > 1; stride /= 8)
        while (base + stride < size && key >= cdf[base + stride - 1])
            base += stride;
    while (base + 1 < size && key >= cdf[base])
        ++base;

    index = static_cast<u32>(base);
    const float mass = base == 0 ? cdf[0] : cdf[base] - cdf[base - 1];
    return static_cast<double>(static_cast<float>(size) * mass);
}

double Distribution1D::density(u32 index) const
{
    if (!valid() || index >= weightCount_)
        return 0;
    const float mass = index == 0 ? cdf[0] : cdf[index] - cdf[index - 1];
    return static_cast<double>(static_cast<float>(cdf.size()) * mass);
}

bool CdfTree::build(const double* weights)
{
    total = 0;
    scale = 0;
    if (weights == nullptr || !cdf.create(cellCount) || !splits.create(splitCount)) {
        cdf.release();
        splits.release();
        return false;
    }
    // The running sum is kept in double and stored rounded: summed in float,
    // two million cells drift by several per cent from their weights.
    double acc = 0;
    float s = 0;
    for (u64 i = 0; i < cellCount; ++i) {
        const double w = static_cast<double>(static_cast<float>(cleanWeight(weights[i])));
        if (w != 0) {
            acc += w;
            const float grown = static_cast<float>(acc);
            // A weight below half a unit of s still owns a non-empty interval.
            s = grown > s ? grown : std::nextafter(s, std::numeric_limits<float>::infinity());
        }
        cdf[i] = s;
    }
    if (!(s > 0) || !std::isfinite(s)) {
        cdf.release();
        splits.release();
        return false;
    }
    u64 block = cellCount / 8;
    for (int level = 1; level <= levels; ++level, block /= 8) {
        const u64 start = levelStart(level);
        const u64 count = cellCount / block;
        for (u64 j = 0; j < count; ++j)
            splits[start + j] = cdf[(j + 1) * block - 1];
    }
    total = s;
    scale = 2097152.0f / s;
    return true;
}

namespace {

// The number of the first seven of eight values that are not above key.
inline u32 countNotAbove(const float* values, float key)
{
    u32 c = 0;
    while (c < 7 && key >= values[c])
        ++c;
    return c;
}

} // namespace

float CdfTree::sample(u32& index, float u) const
{
    if (!valid()) {
        index = none;
        return 0;
    }
    if (!(u >= 0))
        u = 0;
    // A key at the total would pick the last cell whatever its weight.
    const float key = std::min(u * total, floatBelow(total));
    u64 node = countNotAbove(splits.data(), key);
    for (int level = 2; level <= levels; ++level)
        node = 8 * node + countNotAbove(splits.data() + levelStart(level) + 8 * node, key);
    index = static_cast<u32>(8 * node + countNotAbove(cdf.data() + 8 * node, key));
    return density(index);
}

float CdfTree::density(u32 index) const
{
    if (!valid() || index >= cellCount)
        return 0;
    const float mass = index == 0 ? cdf[0] : cdf[index] - cdf[index - 1];
    return mass * scale;
}

} // namespace ox::tovra
