#include "engine/tiki/tiki_photon_map.h"

#include <algorithm>
#include <cfloat>
#include <ctime>

#include <ox/log.h>

#include "engine/runtime/pixel_block_limit.h"
#include "engine/runtime/thread_services.h"
#include "engine/tiki/tiki_kernels.h"
#include "engine/tiki/tiki_thread.h"

namespace ox::tovra {

namespace {

// The integer part of v as a coordinate of a grid of n cells; false when it
// lies outside [0, n - 1] or is not a number. Values in (-1, 0) have the
// integer part 0.
bool cellOf(double v, u32 n, u32& out)
{
    if (!(v > -1.0) || !(v < double(n)))
        return false;
    out = v <= 0.0 ? 0u : u32(v);
    return true;
}

// The integer part of v clamped to [0, n - 1] (not a number gives 0).
u32 clampedCell(double v, u32 n)
{
    if (!(v > 0.0))
        return 0;
    if (!(v < double(n - 1)))
        return n - 1;
    return u32(v);
}

// The integer part of a positive count, at least 1 and at most what a cell
// coordinate can hold.
u32 cellCount(double v)
{
    if (!(v > 1.0))
        return 1;
    if (!(v < 4294967295.0))
        return 0xffffffffu;
    return u32(v);
}

u32 cellKey(u32 cx, u32 cy, u32 cz, const math::Vec3u& n)
{
    // Unsigned 32-bit arithmetic on purpose: it wraps for grids of more than
    // 2^32 cells, and every comparison of keys is made on the wrapped value.
    return (cz * n.y + cy) * n.x + cx;
}

u64 saturatingAdd(u64 a, u64 b) { return a > ~u64(0) - b ? ~u64(0) : a + b; }
u64 saturatingMul(u64 a, u64 b) { return b != 0 && a > ~u64(0) / b ? ~u64(0) : a * b; }

double seconds(std::clock_t from, std::clock_t to) { return double(to - from) / double(CLOCKS_PER_SEC); }

} // namespace

u64 TikiPhotonMap::bytesFor(u64 count)
{
    // The photon records (one spare), the positions, and the grid: entries,
    // keys and run starts at most one per photon, plus the largest coarse grid.
    const u64 perPhoton = sizeof(TikiPhoton) + sizeof(math::Vec3f) + sizeof(TikiPhotonEntry) + 2 * sizeof(u64);
    const u64 fixed = sizeof(TikiPhoton) + u64(kTikiCoarseMax) * kTikiCoarseMax * kTikiCoarseMax + 5 * 64;
    return saturatingAdd(saturatingMul(count, perPhoton), fixed);
}

bool TikiPhotonMap::reserve(u64 count)
{
    // The old grid indexes the old arrays: it goes before they change.
    release();
    positionsRef = nullptr;
    const u64 need = bytesFor(count);
    const u64 budget = detail::renderMemoryBudget();
    if (count >= u64(0xffffffffu) || (budget != 0 && need > budget)) {
        logError("The photon map cannot hold %llu photons: it would need %.1f MB, more than the %.1f MB of "
                 "memory available. The caustic photons of this iteration are left out.",
                 static_cast<unsigned long long>(count), double(need) / 1048576.0, double(budget) / 1048576.0);
        photons.release();
        positions.release();
        return false;
    }
    if (!allocatePhotonArray(photons, count) || !positions.create(count)) {
        logError("The photon map could not allocate %.1f MB for %llu photons. The caustic photons of this "
                 "iteration are left out.",
                 double(need) / 1048576.0, static_cast<unsigned long long>(count));
        photons.release();
        positions.release();
        return false;
    }
    return true;
}

void TikiPhotonMap::release()
{
    keys.release();
    runStarts.release();
    coarse.release();
    entries.release();
    keyCount_ = 0;
    cells = math::Vec3u(0, 0, 0);
    coarseCells = math::Vec3u(0, 0, 0);
}

void TikiPhotonMap::build(bool verbose, float r, bool releaseFirst)
{
    if (releaseFirst) {
        release();
        photons.release();
        positions.release();
    }
    positionsRef = &positions;
    buildGrid(verbose, r);
}

void TikiPhotonMap::buildGrid(bool verbose, float r)
{
    if (positionsRef == nullptr || positionsRef->empty())
        return;
    const Vector<math::Vec3f>& p = *positionsRef;
    const u64 count = p.size();
    radius = r > 1e-9f ? r : 1e-9f;
    release();
    std::clock_t start = 0;
    if (verbose) {
        logDevInfo("Creating PM with np: %d: r: %f", int(count), double(r));
        start = std::clock();
    }
    if (count >= u64(0xffffffffu) || !entries.create(count)) {
        logError("The photon map could not allocate its grid for %llu photons; no caustic photon is gathered "
                 "this iteration.",
                 static_cast<unsigned long long>(count));
        return;
    }

    // Bounds, widened by 2r so that every query box of a stored photon lies inside.
    math::Vec3d lo(DBL_MAX, DBL_MAX, DBL_MAX);
    math::Vec3d hi(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    for (u64 i = 0; i < count; ++i) {
        for (int a = 0; a < 3; ++a) {
            const double v = double(p[i][a]);
            lo[a] = std::min(lo[a], v);
            hi[a] = std::max(hi[a], v);
        }
    }
    const double r2 = 2.0 * double(r);
    for (int a = 0; a < 3; ++a) {
        lo[a] -= r2;
        hi[a] += r2;
        inverseExtent[a] = 1.0 / (hi[a] - lo[a]);
    }
    boundsMin = lo;
    boundsMax = hi;
    const math::Vec3d extent = hi - lo;
    const float e = float(std::max(extent.x, std::max(extent.y, extent.z)));
    if (!(e > 0.0f) || !(r2 > 0.0) || !(double(r) > 0.0)) {
        entries.release();
        return;
    }

    // Fine cells at least 2r wide.
    const float h = float(cellCount(double(e / (2.0f * r))));
    for (int a = 0; a < 3; ++a)
        cells[a] = cellCount(double(h) * extent[a] / double(e));

    for (u64 i = 0; i < count; ++i) {
        u32 c[3] = {0, 0, 0};
        bool inside = true;
        for (int a = 0; a < 3; ++a)
            inside = inside && cellOf((double(p[i][a]) - lo[a]) * inverseExtent[a] * double(cells[a]), cells[a], c[a]);
        entries[i].key = inside ? cellKey(c[0], c[1], c[2], cells) : 0u;
        entries[i].index = u32(i);
    }
    std::sort(entries.begin(), entries.end(), [](const TikiPhotonEntry& a, const TikiPhotonEntry& b) {
        return u32(a.key) < u32(b.key);
    });

    // Runs of equal keys: one key and one start per occupied cell.
    if (!keys.create(count) || !runStarts.create(count)) {
        logError("The photon map could not allocate its grid for %llu photons; no caustic photon is gathered "
                 "this iteration.",
                 static_cast<unsigned long long>(count));
        release();
        return;
    }
    u64 n = 0;
    for (u64 i = 0; i < count; ++i) {
        if (i == 0 || u32(entries[i].key) != u32(entries[i - 1].key)) {
            keys[n] = u32(entries[i].key);
            runStarts[n] = i;
            ++n;
        }
    }
    keyCount_ = n;

    // The coarse occupancy grid: a flag wherever some photon's box of half-size r reaches.
    const float af = 0.0625f / r;
    const u32 A = !(af < float(kTikiCoarseMax)) ? kTikiCoarseMax : af < float(kTikiCoarseMin) ? kTikiCoarseMin : u32(af);
    coarseCells = math::Vec3u(A, A, A);
    if (!coarse.create(u64(A) * A * A)) {
        logError("The photon map could not allocate its grid for %llu photons; no caustic photon is gathered "
                 "this iteration.",
                 static_cast<unsigned long long>(count));
        release();
        return;
    }
    const double rd = double(r);
    for (u64 i = 0; i < count; ++i) {
        u32 from[3];
        u32 to[3];
        for (int a = 0; a < 3; ++a) {
            const double v = double(p[i][a]);
            from[a] = clampedCell((v - rd - lo[a]) * inverseExtent[a] * double(A), A);
            to[a] = clampedCell((v + rd - lo[a]) * inverseExtent[a] * double(A), A);
        }
        for (u32 z = from[2]; z <= to[2]; ++z)
            for (u32 y = from[1]; y <= to[1]; ++y)
                for (u32 x = from[0]; x <= to[0]; ++x)
                    coarse[(u64(z) * A + y) * A + x] = 1;
    }
    if (verbose)
        logDevInfo("pm computed in %f s", seconds(start, std::clock()));
}

u8 TikiPhotonMap::coarseFlag(u32 x, u32 y, u32 z) const
{
    const u32 A = coarseCells.x;
    if (coarse.empty() || x >= A || y >= A || z >= A)
        return 0;
    return coarse[(u64(z) * A + y) * A + x];
}

u64 TikiPhotonMap::findKey(u32 key) const
{
    const u64* first = keys.data();
    const u64* last = first + keyCount_;
    const u64* it = std::lower_bound(first, last, key, [](u64 a, u32 k) { return u32(a) < k; });
    return it != last && u32(*it) == key ? u64(it - first) : ~u64(0);
}

void TikiPhotonMap::scanRun(u64 k, u32* indices, u32& count, const math::Vec3f& p, const math::Vec3f& n, float s,
                            float planeDistance) const
{
    const u64 begin = runStarts[k];
    const u64 end = k + 1 < keyCount_ ? runStarts[k + 1] : entries.size();
    const Vector<math::Vec3f>& q = *positionsRef;
    for (u64 i = begin; i < end; ++i) {
        const u32 index = entries[i].index;
        const math::Vec3f& x = q[index];
        const double dx = double(x.x) - double(p.x);
        const double dy = double(x.y) - double(p.y);
        const double dz = double(x.z) - double(p.z);
        if (!(float(dx * dx + dy * dy + dz * dz) < s))
            continue;
        const double plane = dx * double(n.x) + dy * double(n.y) + dz * double(n.z);
        if (!(float(std::fabs(plane)) < planeDistance))
            continue;
        // Past the limit the spare last slot takes the match, uncounted.
        indices[count] = index;
        if (count < kTikiPhotonQueryLimit)
            ++count;
    }
}

u32 TikiPhotonMap::query(u32* indices, const math::Vec3f& p, const math::Vec3f& n, float queryRadius,
                         float planeDistance) const
{
    u32 count = 0;
    if (positionsRef == nullptr || positionsRef->empty() || queryRadius == 0.0f || keyCount_ == 0 ||
        coarse.empty())
        return 0;
    // The coarse flag of the position's cell answers most empty queries.
    const u32 A = coarseCells.x;
    u32 c[3];
    for (int a = 0; a < 3; ++a)
        if (!cellOf((double(p[a]) - boundsMin[a]) * inverseExtent[a] * double(A), A, c[a]))
            return 0;
    if (coarse[(u64(c[2]) * A + c[1]) * A + c[0]] == 0)
        return 0;

    const float searchRadius = std::min(radius, queryRadius);
    const float s = searchRadius * searchRadius;
    // The box of the query radius: a box reaching past the bounds finds
    // nothing. Up to the build radius it covers at most two fine cells per
    // axis (they are at least 2r wide); every cell it covers is looked at.
    u32 lo[3];
    u32 hi[3];
    for (int a = 0; a < 3; ++a) {
        const double from = (double(p[a] - queryRadius) - boundsMin[a]) * inverseExtent[a] * double(cells[a]);
        const double to = (double(p[a] + queryRadius) - boundsMin[a]) * inverseExtent[a] * double(cells[a]);
        if (!cellOf(from, cells[a], lo[a]) || !cellOf(to, cells[a], hi[a]) || hi[a] < lo[a])
            return 0;
    }
    // Distinct cells share a run only when their wrapped keys meet: each run
    // is scanned once.
    constexpr u32 kScanned = 27;
    u64 scanned[kScanned];
    u32 scannedCount = 0;
    for (u32 z = lo[2]; z <= hi[2]; ++z) {
        for (u32 y = lo[1]; y <= hi[1]; ++y) {
            for (u32 x = lo[0]; x <= hi[0]; ++x) {
                const u64 k = findKey(cellKey(x, y, z, cells));
                if (k == ~u64(0))
                    continue;
                bool seen = false;
                for (u32 i = 0; i < scannedCount && !seen; ++i)
                    seen = scanned[i] == k;
                if (seen)
                    continue;
                if (scannedCount < kScanned)
                    scanned[scannedCount++] = k;
                scanRun(k, indices, count, p, n, s, planeDistance);
            }
        }
    }
    return count;
}

// ---- the kernel entry ----

void buildPhotonMap(TikiPhotonMap& map, TikiThread* threads, u32 threadCount, float passRadius)
{
    u64 total = 0;
    for (u32 i = 0; i < threadCount; ++i)
        total = saturatingAdd(total, threads[i].photons.size());
    if (!map.reserve(total)) {
        // Refused (and logged): the map stays empty for the next iteration.
        map.build(false, passRadius, true);
        for (u32 i = 0; i < threadCount; ++i)
            threads[i].photons.release();
        return;
    }
    u64 offset = 0;
    for (u32 i = 0; i < threadCount; ++i) {
        Vector<TikiPhoton>& list = threads[i].photons;
        if (copyPhotons(map.photons, map.positions, offset, list.data(), list.size()))
            offset += list.size();
        // The list's length is its photon count: emptying it sets that to 0.
        list.release();
    }
    map.build(false, passRadius, false);
}

} // namespace ox::tovra
