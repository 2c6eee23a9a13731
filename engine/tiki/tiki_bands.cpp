/*
 * Splits the image rows into one contiguous band per worker, without gaps or overlap, and assigns,
 * restarts, advances and checks the band a worker holds.
 */
#include "engine/tiki/tiki_bands.h"

namespace ox::tovra {

u32 tikiBandRows(u32 height, u32 n, u32 i)
{
    if (n == 0 || i >= n)
        return 0;
    return height / n + (i < height % n ? 1u : 0u);
}

u32 tikiBandStart(u32 height, u32 n, u32 i)
{
    if (n == 0)
        return 0;
    const u32 base = height / n;
    const u32 tall = height % n;
    const u32 k = i < n ? i : n;
    // With height 10 and n 4, base and tall are both 2: the bands start at 0, 3, 6 and 8. An i of
    // 4 gives 10, the end of the image.
    return k * base + (k < tall ? k : tall);
}

void tikiAssignBand(TikiThread& worker, u32 n, math::Vec2u resolution)
{
    const u32 i = worker.index;
    const math::Vec2u origin(0, tikiBandStart(resolution.y, n, i));
    const math::Vec2u size(resolution.x, tikiBandRows(resolution.y, n, i));
    worker.assignBand(origin, size, 0, 0);
    worker.iteration = 0;
    worker.samples = 0;
}

void tikiResetBand(TikiThread& worker, u32 iteration)
{
    worker.assignBand(worker.assignedOrigin, worker.assignedSize, i32(iteration), 1);
    worker.iteration = iteration;
    worker.samples = 0;
}

bool tikiNextPixel(BandPool<TikiThread>& pool, TikiThread& worker)
{
    return pool.step(worker);
}

bool tikiCheckBandErrors(TikiThread& worker)
{
    if (worker.checkFpExceptions())
        return true;
    worker.workerFailed.store(true);
    return false;
}

} // namespace ox::tovra
