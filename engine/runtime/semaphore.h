#pragma once
// ox::tovra::Semaphore: a counting semaphore on a mutex and a condition
// variable. Every worker of a pool sleeps on its own one between dispatches,
// so a dispatch wakes exactly the workers it needs.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <ox/types.h>

namespace ox::tovra {

class Semaphore {
public:
    Semaphore() = default;
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Blocks until the count is above 0, then takes one.
    void wait()
    {
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [this] { return count_ > 0; });
        --count_;
    }

    // As wait, giving up after `milliseconds`; false on time-out. A zero
    // timeout only tries. The deadline is fixed once, so spurious wake-ups do
    // not stretch the wait.
    bool waitFor(u32 milliseconds)
    {
        std::unique_lock lock(mutex_);
        if (count_ == 0) {
            if (milliseconds == 0)
                return false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            if (!condition_.wait_until(lock, deadline, [this] { return count_ > 0; }))
                return false;
        }
        --count_;
        return true;
    }

    void post()
    {
        {
            const std::lock_guard lock(mutex_);
            ++count_;
        }
        condition_.notify_one();
    }

    // The current count (for diagnostics and tests).
    i32 count()
    {
        const std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    i32 count_ = 0;
};

} // namespace ox::tovra
