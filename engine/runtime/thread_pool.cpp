#include "engine/runtime/thread_pool.h"

#include <algorithm>

#include <ox/log.h>
#include <ox/os.h>

#include "engine/runtime/thread_services.h"

namespace ox::tovra {

namespace {

// Short spin for a word another worker holds for a few instructions (a split
// or a pixel step); yields so a descheduled holder can finish.
template <class Pred>
void spinUntil(Pred pred)
{
    for (u32 spins = 0; !pred(); ++spins) {
        if (spins >= 64)
            std::this_thread::yield();
    }
}

// Worker e's part of `count` items among n: the first count mod n workers get
// one item more; the parts are contiguous in worker order.
bool sharePart(u32 count, u32 n, u32 e, u32& first, u32& last)
{
    if (count < n) {
        if (e >= count) {
            first = last = 0;
            return false;
        }
        first = e;
        last = e + 1;
        return true;
    }
    const u32 q = count / n;
    const u32 r = count % n;
    if (e < r) {
        first = e * (q + 1);
        last = first + q + 1;
    } else {
        first = count - q * (n - e);
        last = count - q * (n - e - 1);
    }
    return true;
}

} // namespace

// ---- pool helpers -----------------------------------------------------------------

u32 resolveThreadCount(u32 numThreads)
{
    return std::max(1u, numThreads != 0 ? numThreads : processorCount());
}

bool useThreadAffinity(u32 numThreads) { return os::shouldSetThreadAffinity(numThreads); }

void pinThread(std::thread& thread, u32 index) { os::setThreadAffinity(thread, index); }

void logThreadStartFailure(const String& why)
{
    logWarning("The worker threads could not be started: %s; their work runs on one thread.", why.buf());
}

// ---- Thread -----------------------------------------------------------------------

Thread::~Thread() { join(); }

void Thread::join()
{
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id()) {
        // A worker destroyed from its own thread cannot join itself.
        thread.detach();
        return;
    }
    thread.join();
}

bool Thread::split(Thread&, u32) { return false; }

bool Thread::setName(const String& name)
{
    if (!thread.joinable())
        return false;
    return setThreadName(thread.native_handle(), name);
}

bool Thread::stealWork()
{
    spinUntil([this] {
        i32 expected = ownerFree;
        return owner.compare_exchange_weak(expected, ownerStealing);
    });
    const u32 n = pool->activeCount;
    const i32 me = static_cast<i32>(index);
    u32 chunk = 8;
    for (;;) {
        bool retry = false;
        u32 v = index;
        for (u32 k = 1; k < n; ++k) {
            v = v + 1 == n ? 0 : v + 1;
            Thread* victim = pool->thread(v);
            i32 expected = ownerFree;
            if (victim->owner.compare_exchange_strong(expected, me)) {
                const bool ok = victim->split(*this, chunk);
                victim->owner.store(ownerFree);
                if (ok) {
                    owner.store(ownerFree);
                    return true;
                }
            } else if (expected != ownerStealing) {
                retry = true; // the victim is busy, not empty
            }
        }
        if (retry) {
            std::this_thread::yield();
            continue;
        }
        if (chunk == 0)
            return false;
        chunk /= 4;
    }
}

bool Thread::finishAndWait()
{
    if (!pool->quit.load(std::memory_order_acquire))
        pool->finishOne();
    wake.wait();
    return !pool->quit.load(std::memory_order_acquire);
}

// ---- ThreadVector -----------------------------------------------------------------

bool ThreadVector::assignRange(u32 count, u32 numThreads)
{
    return sharePart(count, std::max(1u, numThreads), index, first, last);
}

// ---- ThreadRegion -----------------------------------------------------------------

bool ThreadRegion::assignRegion(math::Vec2u regionOrigin, math::Vec2u size, u32 numThreads, bool rows)
{
    const u32 n = std::max(1u, numThreads);
    byRows = rows;
    if (rows) {
        first = last = 0;
        u32 y0 = 0;
        u32 y1 = 0;
        if (size.x == 0 || !sharePart(size.y, n, index, y0, y1)) {
            origin = cursor = end = regionOrigin;
            return false;
        }
        origin = math::Vec2u(regionOrigin.x, regionOrigin.y + y0);
        cursor = origin;
        end = math::Vec2u(regionOrigin.x + size.x, regionOrigin.y + y1);
        return true;
    }
    const u32 pixels = size.x * size.y;
    origin = regionOrigin;
    end = math::Vec2u(regionOrigin.x + size.x, regionOrigin.y + size.y);
    if (!sharePart(pixels, n, index, first, last)) {
        cursor = origin;
        claimed = first;
        return false;
    }
    // The first pixel is the worker's from the start.
    claimed = first + 1;
    updateCursor();
    return true;
}

void ThreadRegion::updateCursor()
{
    const u32 w = end.x - origin.x;
    if (w == 0)
        return;
    cursor = math::Vec2u(origin.x + first % w, origin.y + first / w);
}

void ThreadRegion::clearRegion()
{
    cursor = origin = end = math::Vec2u(0, 0);
    byRows = false;
    claimed = first + 1;
}

bool ThreadRegion::split(Thread& thiefBase, u32 chunk)
{
    if (byRows)
        return false;
    // The victim may be stepping through its claimed run meanwhile: only
    // the fields its owner word guards are read, and the split starts past
    // the run's last pixel (the pixel of `first` when nothing more is
    // claimed, as for a worker that never stepped).
    if (claimed == 0 || claimed > last)
        return false;
    const u32 from = claimed - 1;
    const u32 rem = last - from;
    if (rem < std::max(chunk, 2u))
        return false;
    auto& thief = static_cast<ThreadRegion&>(thiefBase);
    // Upper midpoint: the thief takes the smaller half.
    const u32 mid = static_cast<u32>((u64(from) + u64(last) + 1) / 2);
    thief.first = mid;
    thief.last = last;
    thief.claimed = mid + 1;
    thief.byRows = false;
    thief.origin = origin;
    thief.end = end;
    // A plain range keeps its cursor, which its worker never moves.
    if (end.x == origin.x)
        thief.cursor = cursor;
    thief.updateCursor();
    last = mid;
    // Our own cursor still is the pixel of `first`: it is not rewritten, as the
    // worker reads it while it processes that pixel.
    return true;
}

bool ThreadRegion::advance()
{
    if (byRows) {
        // A band is never split: nobody else writes its fields.
        if (++cursor.x >= end.x) {
            cursor.x = origin.x;
            ++cursor.y;
        }
        return cursor.y < end.y;
    }
    const u32 next = first + 1;
    bool more = true;
    if (next >= claimed) {
        const i32 me = static_cast<i32>(index);
        spinUntil([&] {
            i32 expected = ownerFree;
            return owner.compare_exchange_weak(expected, me, std::memory_order_acquire);
        });
        // A run of an eighth of what is left, at most 32 pixels, leaves the
        // thieves most of the range.
        const u32 left = last > next ? last - next : 0;
        const u32 run = std::clamp(left / 8, 1u, 32u);
        more = next < last;
        if (more)
            claimed = next + run;
        // The owner word is a lock around the range: a release store frees it
        // (a sequentially consistent one is a locked exchange on x86).
        owner.store(ownerFree, std::memory_order_release);
    }
    first = next;
    if (end.x > origin.x && ++cursor.x >= end.x) {
        cursor.x = origin.x;
        ++cursor.y;
    }
    return more;
}

} // namespace ox::tovra
