#pragma once
// Parallel image loops of the development steps: one job on a record's pool,
// each worker walking its share of the region pixel by pixel and stealing
// unfinished pixels from the others when it is done. The caller waits for the
// whole loop before it goes on.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/runtime/thread_pool.h"

namespace ox::tovra::post {

// Starts the pool (one worker per logical processor) when it has no worker.
inline void ensureWorkers(ThreadPool<ThreadRegion>& pool)
{
    if (pool.workerCount() == 0)
        pool.startOrRunHere(0, false);
}

// Calls visit(x, y) once for every absolute pixel of the region at `origin`
// with extent `size`. Jobs must write disjoint pixels.
template <class Visit>
void forEachPixel(ThreadPool<ThreadRegion>& pool, math::Vec2u origin, math::Vec2u size, Visit&& visit)
{
    if (size.x == 0 || size.y == 0)
        return;
    ensureWorkers(pool);
    pool.runRegion(origin, size, false, [&](ThreadRegion& worker) {
        do {
            do
                visit(worker.cursor.x, worker.cursor.y);
            while (worker.advance());
        } while (worker.stealWork());
    });
}

// The same, but visit(x0, x1, y) receives runs of consecutive pixels of one
// row [x0, x1); for steps that are cheaper per row than per pixel. The runs
// are claimed pixel by pixel, so stealing still splits at any pixel.
template <class Visit>
void forEachRowRun(ThreadPool<ThreadRegion>& pool, math::Vec2u origin, math::Vec2u size, Visit&& visit)
{
    if (size.x == 0 || size.y == 0)
        return;
    ensureWorkers(pool);
    pool.runRegion(origin, size, false, [&](ThreadRegion& worker) {
        do {
            bool more = true;
            while (more) {
                // The pixel under the cursor is this worker's; every advance
                // that stays on the row claims the next one.
                const math::Vec2u start = worker.cursor;
                u32 count = 1;
                while ((more = worker.advance()) && worker.cursor.y == start.y)
                    ++count;
                visit(start.x, start.x + count, start.y);
            }
        } while (worker.stealWork());
    });
}

} // namespace ox::tovra::post
