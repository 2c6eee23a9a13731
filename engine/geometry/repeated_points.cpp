#include "engine/geometry/repeated_points.h"

#include <bit>
#include <cmath>


#include "engine/runtime/parallel.h"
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
    parallelSort(keys.begin(), keys.end(), lexicographicBefore);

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
