#pragma once
// Worker pools of the tile solvers.
//
// WorkerPool<T>: a fixed set of worker threads, each woken through its own
// semaphore, that run the pool's job (runJob) on their own image band and then
// steal from each other. Idle workers sit in a ring of indices guarded by a
// tiny spin lock; a dispatch wakes every worker that was idle when it began,
// and wait() sleeps on a completion semaphore, calling the poll hook at least
// every timeoutMs milliseconds.
//
// BandPool<T>: the image form, which splits a worker's band (passes,
// rows, or columns) for a thief through a request word: the thief writes its
// index into the victim's `request`, the victim answers between two pixels
// (answerSteal) and grants by writing its own index into the thief's word.
//
// TaskPool: a plain queue of tasks served by n threads, results through
// futures.
//
// Owners derived from these pools must call stop() in their own destructor:
// the workers call the pool's virtual operations until they have ended.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include "engine/runtime/assertion.h"
#include "engine/runtime/semaphore.h"

namespace ox::tovra {

// ---- worker records -------------------------------------------------------------

class PoolWorker {
public:
    static constexpr i32 requestOpen = -1;
    // Worker states.
    static constexpr u32 waiting = 0; // asleep on its semaphore
    static constexpr u32 handed = 1;  // given a job, about to be woken
    static constexpr u32 working = 2; // not waiting
    // A worker with more counted floating-point errors runs no further job.
    static constexpr u32 maxFpErrors = 6;

    PoolWorker() = default;
    PoolWorker(const PoolWorker&) = delete;
    PoolWorker& operator=(const PoolWorker&) = delete;
    // Joins a thread that is still joinable.
    virtual ~PoolWorker();
    virtual void hook() {}

    // Posts the worker's own semaphore.
    void wake() { semaphore.post(); }

    // Floating-point checks around a band: clear the exception flags before it;
    // after it, division by zero and overflow each count one error, underflow is
    // only recorded. True while the worker may go on (fewer than 7 errors).
    void clearFpExceptions();
    bool checkFpExceptions();
    // "thread <index> reports floating point error(s): [FE_...]..." or "" when
    // nothing was recorded.
    String fpErrorText() const;

    std::thread thread;
    Semaphore semaphore;
    std::atomic<i32> request{requestOpen};
    u32 index = 0;
    std::atomic<u32> state{waiting};
    u32 fpFlags = 0; // FE bits seen: 4 division by zero, 8 overflow, 16 underflow
    std::atomic<u32> fpErrors{0};
    std::atomic<bool> workerFailed{false};
    std::atomic<bool> stop{false};
};

// A worker that renders an image band for a number of passes.
class BandWorker : public PoolWorker {
public:
    ~BandWorker() override = default;

    // Gives the worker the band origin..origin+size for `passes` passes from
    // `firstPassIndex`; the cursor goes to the band's first pixel.
    void assignBand(math::Vec2u bandOrigin, math::Vec2u bandSize, i32 firstPassIndex, u32 passCount);

    // Pixels left to render (0 when the band is too small to share).
    u64 remaining() const;
    u64 remainingPixels() const { return remaining(); }

    // One pixel step in scanline order; at the band's end the next pass starts
    // at its origin. False when no pass is left. Publishes the remaining count
    // for thieves.
    bool advance();

    // The remaining count as last published by the worker (read by thieves).
    u64 remainingHint() const { return hint.load(std::memory_order_acquire); }
    void publishRemaining() { hint.store(remaining(), std::memory_order_release); }

    i32 firstPass = -1;
    u32 passes = 0;
    math::Vec2u current{0, 0};
    math::Vec2u origin{0, 0};
    math::Vec2u end{0, 0};
    math::Vec2u size{0, 0};
    math::Vec2u assignedOrigin{0, 0};
    math::Vec2u assignedSize{0, 0};
    u32 assignedValue = 0xffffffffu;

private:
    std::atomic<u64> hint{0};
};

// Splits victim's band with the thief (both owned by the victim's thread while
// it answers). False when the band is not worth sharing.
bool splitBand(BandWorker& victim, BandWorker& thief);

// ---- pool ----------------------------------------------------------------------

namespace worker_pool_detail {
void pinWorker(std::thread& thread, u32 index, u32 count);
void setUpWorkerThread();
inline void spinPause(u32& spins)
{
    if (++spins >= 64)
        std::this_thread::yield();
}
} // namespace worker_pool_detail

template <class T>
class WorkerPool {
    static_assert(std::is_base_of_v<PoolWorker, T>);

public:
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    virtual ~WorkerPool() { stop(); }

    // 0: refuse a pending steal request.
    virtual void answerSteal(T& worker)
    {
        if (worker.request.load() != PoolWorker::requestOpen)
            worker.request.store(PoolWorker::requestOpen);
    }
    virtual void runJob(T& worker) = 0;
    virtual bool stealWork(u32) { return false; }
    virtual bool moreWork(T&) { return false; }
    virtual void workerIdle(T&) {}
    virtual void poll() {}

    // Stops a running pool, makes n workers (at least one), lets `assign` give
    // each its band, and starts the threads. False when a thread (or the
    // workers' memory) could not be had: the threads that started are joined,
    // the pool is left stopped and empty, and startError() says why.
    [[nodiscard]] bool start(u32 n, const std::function<void(T&)>& assign = {});
    const String& startError() const { return startError_; }

    // Wakes every worker that was idle when the call began; then waits when asked.
    bool dispatch(bool waitForIt);

    // Blocks until every worker is idle, calling poll() at least every
    // timeoutMs. False when any worker has failed.
    bool wait();
    bool waitIdle() { return wait(); }

    // Ends all worker threads and frees the workers; the pool can start again.
    void stop();
    void freeWorkers();

    u32 workerCount() const { return count_; }
    T& worker(u32 i) { return workers[i]; }
    bool isRunning() const { return running; }

    std::unique_ptr<T[]> workers;
    std::vector<u32> idle;
    u32 head = 0;
    u32 tail = 0;
    u32 mask = 0;
    u32 timeoutMs = 1000;
    std::atomic<u32> ringLock{0};
    Semaphore completion;
    bool running = false;

protected:
    void lockRing()
    {
        u32 spins = 0;
        while (ringLock.exchange(1, std::memory_order_acquire) != 0)
            worker_pool_detail::spinPause(spins);
    }
    void unlockRing() { ringLock.store(0, std::memory_order_release); }

    // Takes idle indices up to the tail read at `t` and wakes those workers.
    void wakeIdleUpTo(u32 t);
    bool anyFailed() const
    {
        for (u32 i = 0; i < count_; ++i)
            if (workers[i].workerFailed.load())
                return true;
        return false;
    }

private:
    void workerLoop(u32 i);

    u32 count_ = 0;
    String startError_;
};

template <class T>
bool WorkerPool<T>::start(u32 n, const std::function<void(T&)>& assign)
{
    if (running)
        stop();
    startError_ = String();
    n = std::max(1u, n);
    u32 started = 0;
    try {
        workers = std::make_unique<T[]>(n);
        count_ = n;
        u32 ring = 1;
        while (ring < n)
            ring *= 2;
        idle.assign(ring, 0);
        mask = ring - 1;
        for (u32 i = 0; i < n; ++i) {
            workers[i].index = i;
            if (assign)
                assign(workers[i]);
        }
        for (u32 i = 0; i < n; ++i)
            idle[i] = i;
        head = 0;
        tail = n;
        for (u32 i = 0; i < n; ++i)
            workers[i].state.store(PoolWorker::working);
        for (; started < n; ++started) {
            workers[started].thread = std::thread(&WorkerPool::workerLoop, this, started);
            worker_pool_detail::pinWorker(workers[started].thread, started, n);
        }
        running = true;
        return true;
    } catch (const std::exception& e) {
        startError_ = String::format("%u of %u threads started (%s)", started, n, e.what());
    }
    // The started workers leave at their first wake; the others never ran.
    for (u32 i = 0; i < started; ++i) {
        workers[i].stop.store(true);
        workers[i].wake();
    }
    for (u32 i = 0; i < started; ++i)
        workers[i].thread.join();
    freeWorkers();
    idle.clear();
    head = tail = mask = 0;
    running = false;
    return false;
}

template <class T>
void WorkerPool<T>::wakeIdleUpTo(u32 t)
{
    for (;;) {
        lockRing();
        if (head == t) {
            unlockRing();
            return;
        }
        const u32 i = idle[head & mask];
        ++head;
        unlockRing();
        T& w = workers[i];
        u32 spins = 0;
        while (w.state.load() != PoolWorker::waiting)
            worker_pool_detail::spinPause(spins);
        w.state.store(PoolWorker::handed);
        w.wake();
    }
}

template <class T>
bool WorkerPool<T>::dispatch(bool waitForIt)
{
    if (!running)
        return false;
    lockRing();
    const u32 t = tail;
    unlockRing();
    wakeIdleUpTo(t);
    return waitForIt ? wait() : true;
}

template <class T>
bool WorkerPool<T>::wait()
{
    const u32 n = count_;
    if (n == 0)
        return true;
    // A zero timeout would poll without ever sleeping: 1 ms is the floor.
    const u32 sliceMs = std::max(1u, timeoutMs);
    for (;;) {
        lockRing();
        const u32 idleCount = tail - head;
        unlockRing();
        if (idleCount == n) {
            for (u32 i = 0; i < n; ++i) {
                u32 spins = 0;
                while (workers[i].state.load() != PoolWorker::waiting)
                    worker_pool_detail::spinPause(spins);
            }
            return !anyFailed();
        }
        // Sleep until a worker becomes idle or the slice ends, then poll.
        completion.waitFor(sliceMs);
        poll();
    }
}

template <class T>
void WorkerPool<T>::stop()
{
    if (running) {
        wait();
        for (u32 i = 0; i < count_; ++i)
            workers[i].stop.store(true);
        lockRing();
        const u32 t = tail;
        unlockRing();
        wakeIdleUpTo(t);
        wait();
        running = false;
    }
    for (u32 i = 0; i < count_; ++i)
        if (workers[i].thread.joinable())
            workers[i].thread.join();
    freeWorkers();
    idle.clear();
    idle.shrink_to_fit();
    head = tail = mask = 0;
}

template <class T>
void WorkerPool<T>::freeWorkers()
{
    workers.reset();
    count_ = 0;
}

template <class T>
void WorkerPool<T>::workerLoop(u32 i)
{
    worker_pool_detail::setUpWorkerThread();
    T& w = workers[i];
    for (;;) {
        if (w.state.load() == PoolWorker::working) {
            w.state.store(PoolWorker::waiting);
            w.semaphore.wait();
            // Back to "working" also for a failed worker, so its next round
            // waits on the semaphore again instead of spinning through the ring.
            if (!w.stop.load())
                w.state.store(PoolWorker::working);
        }
        if (!w.stop.load() && w.fpErrors.load() <= PoolWorker::maxFpErrors) {
            do {
                w.request.store(PoolWorker::requestOpen);
                runJob(w);
                w.request.store(static_cast<i32>(w.index));
            } while (stealWork(w.index) || moreWork(w));
        }
        lockRing();
        idle[tail & mask] = w.index;
        ++tail;
        unlockRing();
        workerIdle(w);
        completion.post();
        if (w.stop.load()) {
            w.state.store(PoolWorker::waiting);
            return;
        }
    }
}

// ---- image pool -----------------------------------------------------------------

template <class T>
class BandPool : public WorkerPool<T> {
    static_assert(std::is_base_of_v<BandWorker, T>);

public:
    // Splits the band with the requesting thief and grants it; always reopens
    // the worker's own request word.
    void answerSteal(T& worker) override
    {
        const i32 thief = worker.request.load();
        if (thief != PoolWorker::requestOpen && thief >= 0 && u32(thief) < this->workerCount() &&
            u32(thief) != worker.index) {
            T& t = this->worker(u32(thief));
            if (splitBand(worker, t)) {
                t.publishRemaining();
                worker.publishRemaining();
                t.request.store(static_cast<i32>(worker.index));
            } else {
                worker.publishRemaining();
            }
        }
        worker.request.store(PoolWorker::requestOpen);
    }

    // One pixel step of a job: advances the band and answers a pending steal.
    // False when the band is done.
    bool step(T& worker)
    {
        worker.advance();
        if (worker.request.load(std::memory_order_relaxed) != PoolWorker::requestOpen)
            answerSteal(worker);
        return worker.passes > 0;
    }

    bool stealWork(u32 index) override
    {
        T& me = this->worker(index);
        if (me.passes != 0)
            return false;
        const i32 myIndex = static_cast<i32>(index);
        for (;;) {
            // The last worker in index order that runs, has not failed, is not
            // being asked yet and has enough left.
            i32 victim = -1;
            for (u32 v = this->workerCount(); v-- > 0;) {
                T& w = this->worker(v);
                if (!w.stop.load() && w.fpErrors.load() <= PoolWorker::maxFpErrors &&
                    w.request.load() == PoolWorker::requestOpen && w.remainingHint() >= 8) {
                    victim = static_cast<i32>(v);
                    break;
                }
            }
            if (victim < 0)
                return false;
            if (victim == myIndex) {
                recordAssertion("unknown error");
                return false;
            }
            T& v = this->worker(u32(victim));
            i32 expected = PoolWorker::requestOpen;
            if (!v.request.compare_exchange_strong(expected, myIndex))
                continue;
            u32 spins = 0;
            while (v.request.load() == myIndex)
                worker_pool_detail::spinPause(spins);
            expected = victim;
            if (me.request.compare_exchange_strong(expected, PoolWorker::requestOpen))
                return true;
        }
    }
};

// ---- task pool --------------------------------------------------------------------

class TaskPool {
public:
    TaskPool() = default;
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;
    ~TaskPool() { stop(); }

    // Starts n threads (at least one) on the task loop.
    // False when not every thread could start; the pool is then stopped.
    [[nodiscard]] bool start(u32 n);
    const String& startError() const { return startError_; }

    // Queues f(args...) and returns the future of its int result (0 for a
    // function without a result). Throws std::runtime_error "enqueue on stopped
    // WorkerPool" when the pool is stopped.
    template <class F, class... Args>
    std::future<int> enqueue(F&& f, Args&&... args)
    {
        auto call = [fn = std::forward<F>(f), ... a = std::forward<Args>(args)]() mutable -> int {
            if constexpr (std::is_void_v<std::invoke_result_t<F&, Args&...>>) {
                fn(a...);
                return 0;
            } else {
                return static_cast<int>(fn(a...));
            }
        };
        auto task = std::make_shared<std::packaged_task<int()>>(std::move(call));
        std::future<int> result = task->get_future();
        {
            const std::lock_guard lock(mutex_);
            if (stopped_)
                throw std::runtime_error("enqueue on stopped ThreadPoolOld");
            queue_.emplace_back([task] { (*task)(); });
        }
        condition_.notify_one();
        return result;
    }

    // Runs the queued tasks to the end, then joins every thread.
    void stop();

    // The index of a worker thread, -1 for any other thread.
    i32 indexOf(std::thread::id id) const;
    u32 threadCount() const { return static_cast<u32>(threads_.size()); }

private:
    void taskLoop();

    std::vector<std::thread> threads_;
    std::deque<std::function<void()>> queue_;
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    std::map<std::thread::id, u32> indices_;
    bool stopped_ = true;
    String startError_;
};

} // namespace ox::tovra
