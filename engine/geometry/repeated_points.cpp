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

bool lexicographicBefore(const Geometry::RemoveRepeated& a, const Geometry::RemoveRepeated& b)
{
    const u32 ax = orderKey(a.x), bx = orderKey(b.x);
    if (ax != bx)
        return ax < bx;
    const u32 ay = orderKey(a.y), by = orderKey(b.y);
    if (ay != by)
        return ay < by;
    return orderKey(a.z) < orderKey(b.z);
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
    Vector<RemoveRepeated> vRemoveRepeatedPoints;
    if (n > u64(~u32(0)) || !vRemoveRepeatedPoints.create(n)) {
        logDevError("vRemoveRepeatedPoints.create(%llu) failed", static_cast<unsigned long long>(n));
        return false;
    }
    if (!vIndices.create(n)) {
        logDevError("vIndices.create(%llu) failed", static_cast<unsigned long long>(n));
        return false;
    }
    for (u64 j = 0; j < n; ++j) {
        const math::Vec3f& p = points[j];
        vRemoveRepeatedPoints[j] = {canonical(p.x), canonical(p.y), canonical(p.z), static_cast<u32>(j)};
    }
    parallelSort(vRemoveRepeatedPoints.begin(), vRemoveRepeatedPoints.end(), lexicographicBefore);

    u64 k = 1;
    vIndices[vRemoveRepeatedPoints[0].index] = 0;
    RemoveRepeated r = vRemoveRepeatedPoints[0];
    for (u64 j = 1; j < n; ++j) {
        const RemoveRepeated s = vRemoveRepeatedPoints[j];
        if (differs(s.x, r.x) || differs(s.y, r.y) || differs(s.z, r.z)) {
            vRemoveRepeatedPoints[k] = s;
            ++k;
            r = s;
        }
        vIndices[s.index] = static_cast<u32>(k - 1);
    }

    if (!vPointsUnique.create(k)) {
        logDevError("vPointsUnique.create(%llu) failed", static_cast<unsigned long long>(k));
        return false;
    }
    for (u64 i = 0; i < k; ++i) {
        const RemoveRepeated& w = vRemoveRepeatedPoints[i];
        vPointsUnique[i] = math::Vec3f(w.x, w.y, w.z);
    }
    return true;
}

} // namespace ox::tovra
