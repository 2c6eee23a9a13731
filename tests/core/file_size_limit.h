#pragma once
// A write that fails part-way, as on a full disk, without root or a special
// file system: while a FileSizeLimit lives, no regular file of the process can
// grow past the given size (RLIMIT_FSIZE). A write that crosses the limit is
// short and the next one fails with EFBIG; SIGXFSZ, which would end the
// process, is ignored meanwhile. Both are restored at the end of the scope.

#include <csignal>

#include <sys/resource.h>

namespace ox::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &m_oldAction);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::sigaction(SIGXFSZ, &m_oldAction, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set (the test cannot simulate the failure).
    bool active() const { return m_active; }

private:
    struct rlimit m_old = {};
    struct sigaction m_oldAction = {};
    bool m_active = false;
};

} // namespace ox::test
