#pragma once
// A FIFO made where a reader expects a file, with its writing end kept
// ready. A reader ought to refuse it without opening it; one that opens it
// anyway has its open answered (and reads an empty file) instead of waiting
// forever for a writer, so a faulty reader makes its test fail, never hang.
// opens() tells afterwards how many times a reader opened the FIFO.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace fifo_files {

class WatchedFifo {
public:
    explicit WatchedFifo(std::string path) : m_path(std::move(path))
    {
        m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
        if (m_made)
            m_writer = std::thread([this] { serve(); });
    }
    ~WatchedFifo()
    {
        stop();
        if (m_made)
            ::unlink(m_path.c_str());
    }
    WatchedFifo(const WatchedFifo&) = delete;
    WatchedFifo& operator=(const WatchedFifo&) = delete;

    bool made() const { return m_made; }
    const std::string& path() const { return m_path; }

    // The opens by readers so far; the writing end is closed for good first.
    int opens()
    {
        stop();
        return m_opens.load();
    }

private:
    // Each open of the writing end waits for a reader; closed at once, it
    // leaves that reader an empty file.
    void serve()
    {
        for (;;) {
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
            if (m_stopping.load()) {
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            if (fd < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            ++m_opens;
            ::close(fd);
            // A reader still holding its end would answer the next open at
            // once: a pause keeps this loop from spinning while it does.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    void stop()
    {
        if (!m_writer.joinable())
            return;
        m_stopping.store(true);
        // A reading end of the test's own, opened without waiting, answers
        // the writer's pending open.
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_writer.join();
        if (fd >= 0)
            ::close(fd);
    }

    std::string m_path;
    bool m_made = false;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_opens{0};
    std::thread m_writer;
};

} // namespace fifo_files
