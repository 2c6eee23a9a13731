#pragma once
// The engine's worker pool. ThreadPool<T> owns a set of long-lived worker
// threads of kind T (Thread, ThreadRegion, or a solver's own worker derived
// from Thread). Each worker sleeps on its own semaphore; a dispatch arms the
// count of outstanding workers, posts the semaphores of the active workers and
// the last worker to finish posts the pool's `done` semaphore.
//
// Region and range jobs learn their share from their worker (`first`/`last`,
// `origin`/`cursor`/`end`) and may steal unfinished work from other workers:
// every worker has one atomic owner word, taken by compare-exchange by the
// worker itself while it advances and by a thief while it splits the range.
//
// Typical stealing job:
//     pool.runRegion(origin, size, false, [&](ThreadRegion& w) {
//         do {
//             do process(w.cursor); while (w.advance());
//         } while (w.stealWork());
//     });
//
// Only the controlling thread calls start, dispatch, wait, the runs and the
// destructor.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include "engine/runtime/semaphore.h"

namespace ox::tovra {

class Thread;

// The warning of a pool that runs its work on the caller's thread.
void logThreadStartFailure(const String& why);

// The part of a pool its workers reach whatever their kind: the state of the
// current dispatch and the workers as Thread pointers (for stealing).
class ThreadPoolCore {
public:
    ThreadPoolCore() = default;
    ThreadPoolCore(const ThreadPoolCore&) = delete;
    ThreadPoolCore& operator=(const ThreadPoolCore&) = delete;

    // True before the first start and from the moment workers are told to exit.
    std::atomic<bool> quit{true};
    // Posted by the last worker to finish a dispatch.
    Semaphore done;
    // Workers 0 .. activeCount-1 take part in the next dispatch.
    u32 activeCount = 0;
    // Workers of the current dispatch that have not finished.
    std::atomic<i32> remaining{0};
    // A dispatch was posted and `done` has not yet been waited for.
    bool busy = false;

    u32 workerCount() const { return static_cast<u32>(threads_.size()); }
    Thread* thread(u32 i) const { return threads_[i]; }

    // A worker reports the end of its part of a dispatch; the last one posts `done`.
    void finishOne()
    {
        if (remaining.fetch_sub(1, std::memory_order_acq_rel) == 1)
            done.post();
    }

protected:
    std::vector<Thread*> threads_;
};

// Base of every worker kind.
class Thread {
public:
    static constexpr i32 ownerFree = -1;
    static constexpr i32 ownerStealing = -2;

    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // Joins a joinable thread (joining from the worker's own thread is the
    // standard resource-deadlock error).
    virtual ~Thread();

    // Gives part of this worker's remaining work to `thief`; the base kind has
    // nothing to give.
    virtual bool split(Thread& thief, u32 chunk);

    // Takes part of another active worker's remaining work. True when something
    // was taken; false after three sweeps found nothing, leaving `owner` at -2
    // until the next dispatch.
    bool stealWork();

    // For jobs that stay inside the worker across dispatches: reports this
    // dispatch finished and sleeps until the next one. False when the pool quits.
    bool finishAndWait();

    // Names the worker's thread (only in developer mode, see setThreadName).
    bool setName(const String& name);

    // Waits for the worker's thread to end (the pool calls it on quit).
    void join();

    ThreadPoolCore* pool = nullptr;
    // -1 free, -2 the worker is stealing or found nothing, otherwise the index of
    // the worker holding this one.
    std::atomic<i32> owner{ownerFree};
    std::thread thread;
    Semaphore wake;
    u32 index = 0;
};

// A worker that owns the index range [first, last).
class ThreadVector : public Thread {
public:
    // This worker's share of `count` items among `numThreads`; false when empty.
    bool assignRange(u32 count, u32 numThreads);

    u32 first = 0;
    u32 last = 0;
};

// A worker that owns rows of a region (byRows) or a range of its pixels in
// row-major order; in pixel mode `cursor` is always the pixel of `first`.
class ThreadRegion : public ThreadVector {
public:
    // This worker's share of the region among `numThreads`; false when empty.
    bool assignRegion(math::Vec2u regionOrigin, math::Vec2u size, u32 numThreads, bool rows);

    // Halves the remaining pixel range, the thief taking the upper half.
    bool split(Thread& thief, u32 chunk) override;

    // One pixel step of a job: moves `cursor` to the next pixel and advances
    // `first` (pixel and range mode) and tells whether work is left. Rows mode
    // walks the band. A pixel or range worker claims a run of pixels at a time
    // under its own owner word, since a thief may shorten the range, and
    // steps inside the run without it: one locked exchange per pixel cost
    // more than the small cells of most jobs.
    bool advance();

    // Forgets the region for a range job over the assigned [first, last):
    // plain range, no cursor, its first item claimed.
    void clearRegion();

    // Recomputes `cursor` from `first` (a worker given a plain range, width 0,
    // keeps its cursor).
    void updateCursor();

    math::Vec2u cursor{0, 0};
    math::Vec2u origin{0, 0};
    math::Vec2u end{0, 0};
    bool byRows = false;
    // The end of the run of pixels from `first` this worker has claimed
    // (written under the owner word): a thief takes only pixels from it on.
    u32 claimed = 0;
};

template <class T>
class ThreadPool : public ThreadPoolCore {
public:
    using Job = std::function<void(T&)>;

    ThreadPool() = default;
    ~ThreadPool() { shutdown(); }

    // Creates the workers and their threads (0 = one per logical processor).
    // One-shot workers run one job and exit; looping workers serve dispatches
    // until the pool quits. A started pool is quit and joined first.
    // False when a thread (or the workers' memory) could not be had, as under
    // an address-space or process limit: the threads that did start are
    // joined, startError() says why, and the pool is left with one worker
    // without a thread, whose runs execute on the caller's thread. A job that
    // waits inside its worker for the next dispatch (finishAndWait) cannot run
    // so: its caller must treat false as the end of the render.
    [[nodiscard]] bool start(u32 numThreads, bool oneShot);

    // start for work that can be done on one thread: a failure is logged as a
    // warning and the runs then execute on the caller's thread.
    void startOrRunHere(u32 numThreads, bool oneShot)
    {
        if (!start(numThreads, oneShot))
            logThreadStartFailure(startError_);
    }

    // Why the last start failed; empty after a start that succeeded.
    const String& startError() const { return startError_; }
    // The workers run on the caller's thread (the last start failed).
    bool onCallerThread() const { return callerThread_; }

    // Wakes the active workers to run the job once more, or tells them to exit.
    // Does nothing while busy or quitting.
    void dispatch(bool quitting);

    // Waits until the last dispatch has finished.
    void wait();

    // Every active worker runs the job once.
    void run(Job newJob, bool waitForIt = true);

    // Divides the region among the workers and runs the job on those with a share.
    void runRegion(math::Vec2u regionOrigin, math::Vec2u size, bool rows, Job newJob, bool waitForIt = true)
        requires std::is_base_of_v<ThreadRegion, T>;

    // Divides the indices 0 .. count-1 among the workers and runs the job on
    // those with a share.
    void runRange(u32 count, Job newJob, bool waitForIt = true)
        requires std::is_base_of_v<ThreadVector, T>;

    bool oneShotWorkers() const { return oneShot_; }

    Job job;
    std::unique_ptr<T[]> workers; // n workers and one spare element
    std::vector<T*> workerPtrs;   // the n used workers, in index order

private:
    void prepareRun();
    void shutdown();
    void stopWorkers();
    void makeWorkers(u32 n);
    static void loopingProcedure(ThreadPool* pool, T* worker);
    static void oneShotProcedure(ThreadPool* pool, T* worker);

    bool oneShot_ = false;
    // A one-shot pool whose workers have been handed their job; their threads
    // end with it, so the next run starts fresh workers.
    bool spent_ = false;
    bool callerThread_ = false;
    String startError_;
};

// ---- ThreadPool<T> --------------------------------------------------------------

u32 resolveThreadCount(u32 numThreads);
bool useThreadAffinity(u32 numThreads);
void pinThread(std::thread& thread, u32 index);

template <class T>
void ThreadPool<T>::stopWorkers()
{
    if (!workers)
        return;
    // An outstanding dispatch must end before the quit can be posted.
    wait();
    busy = false;
    dispatch(true);
    for (T* w : workerPtrs)
        w->join();
    threads_.clear();
    workerPtrs.clear();
    workers.reset();
    callerThread_ = false;
}

template <class T>
void ThreadPool<T>::makeWorkers(u32 n)
{
    workers = std::make_unique<T[]>(size_t(n) + 1);
    workerPtrs.resize(n);
    threads_.resize(n);
    for (u32 i = 0; i < n; ++i) {
        workerPtrs[i] = &workers[i];
        threads_[i] = &workers[i];
        workers[i].pool = this;
        workers[i].index = i;
        workers[i].owner.store(Thread::ownerFree);
    }
    remaining.store(0);
    busy = false;
    activeCount = n;
}

template <class T>
bool ThreadPool<T>::start(u32 numThreads, bool oneShot)
{
    const u32 n = resolveThreadCount(numThreads);
    stopWorkers();
    oneShot_ = oneShot;
    spent_ = false;
    startError_ = String();
    u32 started = 0;
    try {
        makeWorkers(n);
        quit.store(false, std::memory_order_release);
        const bool affinity = useThreadAffinity(n);
        for (; started < n; ++started) {
            T* w = workerPtrs[started];
            w->thread = std::thread(oneShot ? &ThreadPool::oneShotProcedure : &ThreadPool::loopingProcedure, this, w);
            if (affinity)
                pinThread(w->thread, started);
        }
        return true;
    } catch (const std::exception& e) {
        startError_ = String::format("%u of %u threads started (%s)", started, n, e.what());
    }
    // The threads that did start leave at once (the quit reaches every worker,
    // and those without a thread are skipped by the join).
    try {
        stopWorkers();
        makeWorkers(1);
        quit.store(false, std::memory_order_release);
        callerThread_ = true;
    } catch (const std::exception&) {
        // Not even one worker record: the pool stays empty and quitting, and
        // its runs do nothing.
        threads_.clear();
        workerPtrs.clear();
        workers.reset();
        activeCount = 0;
        quit.store(true, std::memory_order_release);
    }
    return false;
}

template <class T>
void ThreadPool<T>::dispatch(bool quitting)
{
    if (busy || quit.load(std::memory_order_acquire))
        return;
    const u32 k = activeCount;
    if (quitting)
        quit.store(true, std::memory_order_release);
    else
        remaining.exchange(static_cast<i32>(k));
    // On quit every worker is woken, not only the active ones: each must leave.
    const u32 woken = quitting ? static_cast<u32>(workerPtrs.size()) : k;
    for (u32 i = 0; i < woken; ++i)
        workerPtrs[i]->owner.store(Thread::ownerFree);
    if (callerThread_) {
        // No thread to wake: the job runs here, and nothing is outstanding.
        if (!quitting)
            for (u32 i = 0; i < k; ++i)
                job(*workerPtrs[i]);
        remaining.store(0);
        return;
    }
    for (u32 i = 0; i < woken; ++i)
        workerPtrs[i]->wake.post();
    if (!quitting) {
        busy = true;
        if (oneShot_)
            spent_ = true;
    }
}

template <class T>
void ThreadPool<T>::wait()
{
    if (busy) {
        done.wait();
        busy = false;
    } else if (quit.load(std::memory_order_acquire)) {
        while (remaining.load(std::memory_order_acquire) != 0)
            std::this_thread::yield();
    }
}

template <class T>
void ThreadPool<T>::prepareRun()
{
    wait();
    // A pool whose threads could not start runs the job on the caller's
    // thread: slower, but the work is done and nothing is lost.
    if (!workers)
        startOrRunHere(0, false);
    else if (spent_)
        startOrRunHere(static_cast<u32>(workerPtrs.size()), true);
}

template <class T>
void ThreadPool<T>::run(Job newJob, bool waitForIt)
{
    prepareRun();
    job = std::move(newJob);
    activeCount = static_cast<u32>(workerPtrs.size());
    if (activeCount == 0)
        return;
    quit.store(false, std::memory_order_release);
    dispatch(false);
    if (waitForIt)
        wait();
}

template <class T>
void ThreadPool<T>::runRegion(math::Vec2u regionOrigin, math::Vec2u size, bool rows, Job newJob, bool waitForIt)
    requires std::is_base_of_v<ThreadRegion, T>
{
    prepareRun();
    job = std::move(newJob);
    const u32 n = static_cast<u32>(workerPtrs.size());
    u32 active = 0;
    for (T* w : workerPtrs)
        active += w->assignRegion(regionOrigin, size, n, rows) ? 1u : 0u;
    activeCount = active;
    if (active == 0)
        return; // nothing to do: no dispatch, nothing to wait for
    quit.store(false, std::memory_order_release);
    dispatch(false);
    if (waitForIt)
        wait();
}

template <class T>
void ThreadPool<T>::runRange(u32 count, Job newJob, bool waitForIt)
    requires std::is_base_of_v<ThreadVector, T>
{
    prepareRun();
    job = std::move(newJob);
    const u32 n = static_cast<u32>(workerPtrs.size());
    u32 active = 0;
    for (T* w : workerPtrs) {
        active += w->assignRange(count, n) ? 1u : 0u;
        // A region left from an earlier run must not shape this range's splits.
        if constexpr (std::is_base_of_v<ThreadRegion, T>)
            w->clearRegion();
    }
    activeCount = active;
    if (active == 0)
        return;
    quit.store(false, std::memory_order_release);
    dispatch(false);
    if (waitForIt)
        wait();
}

template <class T>
void ThreadPool<T>::shutdown()
{
    if (!workers)
        return;
    stopWorkers();
    job = nullptr;
}

template <class T>
void ThreadPool<T>::loopingProcedure(ThreadPool* pool, T* worker)
{
    for (;;) {
        worker->wake.wait();
        if (pool->quit.load(std::memory_order_acquire))
            return;
        pool->job(*worker);
        pool->finishOne();
    }
}

template <class T>
void ThreadPool<T>::oneShotProcedure(ThreadPool* pool, T* worker)
{
    worker->wake.wait();
    if (pool->quit.load(std::memory_order_acquire))
        return; // quit before the job was ever dispatched
    pool->job(*worker);
    if (!pool->quit.load(std::memory_order_acquire))
        pool->finishOne();
}

} // namespace ox::tovra
