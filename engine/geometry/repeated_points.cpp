#include "engine/geometry/repeated_points.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "engine/runtime/thread_services.h"

namespace ox::tovra {

namespace {

// The parallel sort needs a strict weak order: a NaN would break it (it
// compares neither less nor greater than anything) and -0 and +0 should sit
// together. Keys are therefore made canonical first: -0 becomes +0 and every
// NaN the one quiet NaN, which the order puts after +infinity.
float canonical(float v)
{
    if (std::isnan(v))
        return std::bit_cast<float>(u32(0x7FC00000u));
    return v == 0.0f ? 0.0f : v;
}

// Total order of canonical floats as unsigned keys (NaN last).
u32 orderKey(float v)
{
    if (std::isnan(v))
        return ~u32(0);
    const u32 bits = std::bit_cast<u32>(v);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// A point's place in the (x, y, z) order as integers, made once per point:
// the sort compares each point many times.
struct SortKey {
    u64 xy;
    u32 z;
    u32 index;
};

bool lexicographicBefore(const SortKey& a, const SortKey& b) { return a.xy != b.xy ? a.xy < b.xy : a.z < b.z; }

// Digit `d` of a key's 96-bit value xy·2^32 + z, eleven bits to a digit.
constexpr int kDigitBits = 11;
constexpr int kDigits = 9; // 9 x 11 >= 96
constexpr u32 kBuckets = 1u << kDigitBits;

u32 digitOf(const SortKey& k, int d)
{
    const int shift = d * kDigitBits;
    const u64 v = shift >= 32 ? k.xy >> (shift - 32) : (u64(k.z) >> shift) | (k.xy << (32 - shift));
    return u32(v) & (kBuckets - 1);
}

// Orders the keys by (xy, z), least significant digit first: a handful of
// streaming passes where a comparison sort took some twenty compares a point
// (most of the welding of a finely subdivided mesh). Digits that every key
// shares are skipped. Short lists, where clearing the digit counts would cost
// more than the compares, are sorted by comparing. Keys of one value may end
// in any order: equal keys are equal positions. False when the scratch array
// cannot be made.
bool sortKeys(Vector<SortKey>& keys)
{
    const u64 n = keys.size();
    if (n < kDigits * kBuckets) {
        std::sort(keys.begin(), keys.end(), lexicographicBefore);
        return true;
    }
    Vector<u32> counts;
    if (!counts.create(u64(kDigits) * kBuckets))
        return false;
    for (const SortKey& k : keys)
        for (int d = 0; d < kDigits; ++d)
            ++counts[u64(d) * kBuckets + digitOf(k, d)];
    Vector<SortKey> other;
    for (int d = 0; d < kDigits; ++d) {
        u32* count = counts.data() + u64(d) * kBuckets;
        if (count[digitOf(keys[0], d)] == n)
            continue;
        if (other.empty() && !other.create(n))
            return false;
        u32 start = 0;
        for (u32 b = 0; b < kBuckets; ++b) {
            const u32 c = count[b];
            count[b] = start;
            start += c;
        }
        for (const SortKey& k : keys)
            other[count[digitOf(k, d)]++] = k;
        std::swap(keys, other);
    }
    return true;
}

Geometry::RemoveRepeated canonicalPoint(const math::Vec3f& p, u32 index)
{
    return {canonical(p.x), canonical(p.y), canonical(p.z), index};
}

// "Different" means less or greater, so a NaN coordinate never differs.
bool differs(float a, float b) { return a < b || a > b; }

} // namespace

bool Geometry::SearchRepeatedPoints(Vector<u32>& vIndices, Vector<math::Vec3f>& vPointsUnique,
                                    const Vector<math::Vec3f>& points)
{
    const u64 n = points.size();
    if (n == 0) {
        vIndices.release();
        vPointsUnique.release();
        return true;
    }
    Vector<SortKey> keys;
    if (n > u64(~u32(0)) || !keys.create(n)) {
        logDevError("vRemoveRepeatedPoints.create(%llu) failed", static_cast<unsigned long long>(n));
        return false;
    }
    if (!vIndices.create(n)) {
        logDevError("vIndices.create(%llu) failed", static_cast<unsigned long long>(n));
        return false;
    }
    for (u64 j = 0; j < n; ++j) {
        const RemoveRepeated c = canonicalPoint(points[j], static_cast<u32>(j));
        keys[j] = {u64(orderKey(c.x)) << 32 | orderKey(c.y), orderKey(c.z), c.index};
    }
    // Points of equal keys are equal canonical points, so the order the sort
    // leaves them in changes nothing below.
    if (!sortKeys(keys)) {
        logDevError("vRemoveRepeatedPoints.create(%llu) failed", static_cast<unsigned long long>(n));
        return false;
    }

    // The distinct positions gather at the front of the sorted keys.
    u64 k = 1;
    vIndices[keys[0].index] = 0;
    RemoveRepeated r = canonicalPoint(points[keys[0].index], keys[0].index);
    for (u64 j = 1; j < n; ++j) {
        const u32 index = keys[j].index;
        const RemoveRepeated s = canonicalPoint(points[index], index);
        if (differs(s.x, r.x) || differs(s.y, r.y) || differs(s.z, r.z)) {
            keys[k].index = index;
            ++k;
            r = s;
        }
        vIndices[index] = static_cast<u32>(k - 1);
    }

    if (!vPointsUnique.create(k)) {
        logDevError("vPointsUnique.create(%llu) failed", static_cast<unsigned long long>(k));
        return false;
    }
    for (u64 i = 0; i < k; ++i) {
        const RemoveRepeated w = canonicalPoint(points[keys[i].index], keys[i].index);
        vPointsUnique[i] = math::Vec3f(w.x, w.y, w.z);
    }
    return true;
}

} // namespace ox::tovra
