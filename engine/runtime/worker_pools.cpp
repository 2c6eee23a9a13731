/*
 * Implements the non-template half of the worker pools: floating-point error counting per worker,
 * the pixel cursor of an image band, band splitting for work stealing, and a queue served by plain
 * threads. A band is assigned, then stepped pixel by pixel, and each step publishes the work left
 * so that thieves can choose a victim. Splitting rewrites the records of both workers without a
 * lock, so it relies on the request handshake that keeps the thief spinning meanwhile.
 */
#include "engine/runtime/worker_pools.h"

#include <cfenv>

#include <ox/os.h>

#include "engine/runtime/thread_services.h"

namespace ox::tovra {

namespace worker_pool_detail {

void pinWorker(std::thread& thread, u32 index, u32 count)
{
    if (os::shouldSetThreadAffinity(count))
        os::setThreadAffinity(thread, index);
}

void setUpWorkerThread() { enableFloatingPointTraps(); }

} // namespace worker_pool_detail

// ---- PoolWorker ---------------------------------------------------------------------

PoolWorker::~PoolWorker()
{
    // Destroying a std::thread that is still joinable terminates the program, and a thread cannot
    // join itself, so a worker destroyed on its own thread is detached.
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

void PoolWorker::clearFpExceptions() { std::feclearexcept(FE_ALL_EXCEPT); }

bool PoolWorker::checkFpExceptions()
{
    // The exception flags are sticky and stay set after this test, so without clearFpExceptions
    // before the next band the same event would be counted again.
    const int raised = std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW);
    const u32 before = fpErrors.load();
    u32 errors = before;
    if (raised & FE_DIVBYZERO) {
        fpFlags |= 4;
        ++errors;
    }
    if (raised & FE_OVERFLOW) {
        fpFlags |= 8;
        ++errors;
    }
    if (raised & FE_UNDERFLOW)
        fpFlags |= 16;
    if (errors != before) {
        fpErrors.store(errors);
        logDevInfo("FP errors increased to %d on thread %d", int(errors), int(index));
    }
    return errors < maxFpErrors + 1;
}

String PoolWorker::fpErrorText() const
{
    if ((fpFlags & (4 | 8 | 16)) == 0)
        return String();
    String conditions;
    if (fpFlags & 4)
        conditions += "[FE_DIVBYZERO]";
    if (fpFlags & 8)
        conditions += "[FE_OVERFLOW]";
    if (fpFlags & 16)
        conditions += "[FE_UNDERFLOW]";
    return String::format("thread %llu reports floating point error(s): %s", static_cast<unsigned long long>(index),
                          conditions.buf());
}

// ---- BandWorker ----------------------------------------------------------------

void BandWorker::assignBand(math::Vec2u bandOrigin, math::Vec2u bandSize, i32 firstPassIndex, u32 passCount)
{
    origin = bandOrigin;
    size = bandSize;
    end = math::Vec2u(bandOrigin.x + bandSize.x, bandOrigin.y + bandSize.y);
    current = bandOrigin;
    // splitBand later shrinks origin, end and size; the assigned pair keeps the band as it was
    // handed out.
    assignedOrigin = bandOrigin;
    assignedSize = bandSize;
    firstPass = firstPassIndex;
    // An empty band has nothing to render in any pass.
    passes = bandSize.x != 0 && bandSize.y != 0 ? passCount : 0;
    publishRemaining();
}

u64 BandWorker::remaining() const
{
    if (passes == 0)
        return 0;
    const u32 rowsLeft = end.y - current.y;
    const u32 width = end.x - origin.x;
    // With one pass left, these tests mirror the cases splitBand refuses, so the published hint
    // drops to 0 and thieves pass this worker by.
    if (passes == 1) {
        if (width < 4)
            return 0;
        if (rowsLeft <= width && rowsLeft <= 1 && current.x >= (end.x + origin.x) / 2)
            return 0;
    }
    return u64(size.x) * (u64(size.y) * (passes - 1) + rowsLeft) + (end.x - current.x);
}

bool BandWorker::advance()
{
    if (passes == 0)
        return false;
    if (++current.x >= end.x) {
        current.x = origin.x;
        if (++current.y >= end.y) {
            // The band is done for this pass: the next pass starts over.
            --passes;
            ++firstPass;
            current = origin;
        }
    }
    publishRemaining();
    return passes > 0;
}

bool splitBand(BandWorker& v, BandWorker& t)
{
    if (v.passes == 0)
        return false;
    // Whole passes are shared first, and the victim keeps the earlier ones with its cursor
    // untouched. With 5 passes from pass 0, the victim keeps 0 to 2 and the thief starts at pass 3
    // with 2 passes.
    if (v.passes > 1) {
        const u32 given = v.passes / 2;
        const u32 kept = v.passes - given;
        t.firstPass = v.firstPass + static_cast<i32>(kept);
        t.passes = given;
        v.passes = kept;
        t.origin = v.origin;
        t.end = v.end;
        t.size = v.size;
        t.current = v.origin;
        return true;
    }
    const u32 width = v.end.x - v.origin.x;
    if (width < 4)
        return false;
    const u32 rowsLeft = v.end.y - v.current.y;
    // Here rowsLeft is at least 5, so the victim always keeps its current row. At row 10 of a band
    // ending at 20, the thief gets rows 15 to 19 and the victim's end becomes 15.
    if (width < rowsLeft) {
        // By rows: the thief takes the lower half of the rows left.
        const u32 row = v.current.y + rowsLeft / 2;
        const u32 given = v.end.y - row;
        t.origin = math::Vec2u(v.origin.x, row);
        t.current = t.origin;
        t.end = v.end;
        t.size = math::Vec2u(v.end.x - v.origin.x, given);
        v.end.y -= given;
        v.size.y -= std::min(v.size.y, given);
    } else {
        const u32 m = (v.origin.x + v.end.x) / 2;
        // For columns 0 to 7, m is 4. With the cursor at column 2, the victim finishes columns 0
        // to 3 and the thief takes 4 to 7, starting in the same row.
        if (v.current.x < m) {
            // By columns: the right half of every row from the current one.
            t.origin = math::Vec2u(m, v.origin.y);
            t.current = math::Vec2u(m, v.current.y);
            t.end = v.end;
            t.size = math::Vec2u(v.end.x - m, v.size.y);
            v.end.x = m;
            v.size.x = m - v.origin.x;
        } else {
            if (rowsLeft <= 1)
                return false;
            // Past the middle: the left half of the rows after the current one.
            t.origin = v.origin;
            t.end = math::Vec2u(m, v.end.y);
            t.current = math::Vec2u(v.origin.x, v.current.y + 1);
            t.size = math::Vec2u(m - v.origin.x, v.size.y);
            // With the cursor at column 5 of 0 to 7, the left part of this row is already
            // rendered, so the thief starts one row down. The victim's later rows now begin at m.
            v.origin.x = m;
            v.size.x = v.end.x - m;
        }
    }
    t.firstPass = v.firstPass;
    t.passes = 1;
    return true;
}

// ---- TaskPool ----------------------------------------------------------------------

bool TaskPool::start(u32 n)
{
    stop();
    {
        const std::lock_guard lock(mutex_);
        // Must be cleared before any thread exists: a thread that finds the flag set and the queue
        // empty returns at once.
        stopped_ = false;
        indices_.clear();
    }
    n = std::max(1u, n);
    startError_ = String();
    try {
        threads_.reserve(n);
        for (u32 i = 0; i < n; ++i) {
            threads_.emplace_back(&TaskPool::taskLoop, this);
            const std::lock_guard lock(mutex_);
            indices_[threads_.back().get_id()] = i;
        }
        return true;
    } catch (const std::exception& e) {
        // The count is read before stop() empties threads_.
        startError_ = String::format("%u of %u threads started (%s)", u32(threads_.size()), n, e.what());
    }
    stop();
    return false;
}

void TaskPool::taskLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        condition_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
        // Stopping alone does not end a thread; the queue must be drained too, so futures already
        // handed out still get their results.
        if (stopped_ && queue_.empty())
            return;
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        // The task runs unlocked so that other threads can fetch work and the task itself can
        // enqueue more.
        lock.unlock();
        task();
        lock.lock();
    }
}

void TaskPool::stop()
{
    {
        const std::lock_guard lock(mutex_);
        if (stopped_ && threads_.empty())
            return;
        // Set under the mutex so that a thread between testing the predicate and going to sleep
        // cannot miss the notification. The lock is released before joining, because the threads
        // need it to finish.
        stopped_ = true;
    }
    condition_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable())
            t.join();
    threads_.clear();
}

i32 TaskPool::indexOf(std::thread::id id) const
{
    const std::lock_guard lock(mutex_);
    const auto it = indices_.find(id);
    return it == indices_.end() ? -1 : static_cast<i32>(it->second);
}

} // namespace ox::tovra
