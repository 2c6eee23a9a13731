// Starting other programs. Programs get an argument vector, never a command
// line assembled from text, so no argument can be split or reinterpreted on
// the way. There is no elevation here: a program is started with the caller's
// rights or not at all.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <ox/error.h>
#include <ox/os.h>
#include <ox/string_vector.h>

namespace ox::os {
namespace {

// Qt's variables describe the caller's own session and confuse a Qt program
// started from it, so they are never handed on.
bool isQtVariable(const String& entry)
{
    const char* s = entry.buf();
    return entry.len() >= 3 && (s[0] == 'Q' || s[0] == 'q') && (s[1] == 'T' || s[1] == 't') && s[2] == '_';
}

void markDescriptorsCloseOnExec()
{
#ifdef SYS_close_range
    // Only standard input, output and error are shared with the program.
    ::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
#endif
}

void reportExecFailure(int fd, int code)
{
    ssize_t ignored = ::write(fd, &code, sizeof code);
    (void)ignored;
}

int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

// Exit code of a finished child; a signal counts as 128 + its number, as in shells.
i64 exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Runs program with args and env and reports through the result: the exit
// code when waiting, 0 when started without waiting, else the errno of the
// failed start (recorded under caller).
i64 launch(const char* caller, const std::string& program, const std::vector<std::string>& args,
           const std::vector<std::string>& envList, bool wait)
{
    // Everything the child touches is built before fork: a threaded process may
    // only make async-signal-safe calls between fork and exec.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : envList)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    clearCurrentError();
    // The child writes the errno of a failed exec here; a successful exec closes
    // the pipe without a word.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int code = errno;
        captureCurrentError(caller);
        return code;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int code = errno;
        ::close(report[0]);
        ::close(report[1]);
        errno = code;
        captureCurrentError(caller);
        return code;
    }
    if (pid == 0) {
        ::close(report[0]);
        if (!wait) {
            // A program we do not wait for is started from a short-lived middle
            // process, so it is adopted by the system and never left a zombie.
            const pid_t grandchild = ::fork();
            if (grandchild < 0) {
                reportExecFailure(report[1], errno);
                ::_exit(127);
            }
            if (grandchild > 0)
                ::_exit(0);
        }
        markDescriptorsCloseOnExec();
        ::execve(program.c_str(), argv.data(), envp.data());
        reportExecFailure(report[1], errno);
        ::_exit(127);
    }
    ::close(report[1]);
    int execError = 0;
    ssize_t n = 0;
    do {
        n = ::read(report[0], &execError, sizeof execError);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n != static_cast<ssize_t>(sizeof execError))
        execError = 0;

    const int status = waitFor(pid); // the program itself, or the middle process
    errno = execError;
    captureCurrentError(caller);
    if (execError != 0)
        return execError;
    return wait ? exitCodeOf(status) : 0;
}

} // namespace

i64 execV(const String& program, const StringVector& arguments, bool wait, const StringVector& environment)
{
    std::vector<std::string> args;
    for (const String& a : arguments)
        args.emplace_back(a.buf(), a.len());
    std::vector<std::string> envList;
    for (const String& e : environment) {
        if (!isQtVariable(e))
            envList.emplace_back(e.buf(), e.len());
    }
    return launch("execV", std::string(program.buf(), program.len()), args, envList, wait);
}

bool openPath(const String& path, String& error)
{
    std::string target(path.buf(), path.len());
    const bool address = target.find("://") != std::string::npos;
    // Paths written on Windows still name the same file; addresses never use "\".
    for (char& c : target) {
        if (c == '\\')
            c = '/';
    }
    error = String();

    if (!address) {
        struct stat st{};
        clearCurrentError();
        const int rc = ::stat(target.c_str(), &st);
        captureCurrentError("openPath");
        if (rc != 0) {
            error = currentErrorMessage();
            return false;
        }
    }
    const char* x11 = ::getenv("DISPLAY");
    const char* wayland = ::getenv("WAYLAND_DISPLAY");
    if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
        // Without a desktop the opener would fall back to a terminal program and
        // take over the caller's terminal.
        setCurrentError(ENXIO, "openPath", "No graphical session to open the file in.");
        error = currentErrorMessage();
        return false;
    }

    std::vector<std::string> envList;
    for (const String& e : env())
        envList.emplace_back(e.buf(), e.len());
    const i64 code = launch("openPath", "/usr/bin/xdg-open", {target}, envList, true);
    if (code == 0)
        return true;
    if (currentErrorCode() == 0)
        setCurrentError(code, "openPath", String("xdg-open could not open '") + target.c_str() + "' (exit code " +
                                              String(code) + ").");
    error = currentErrorMessage();
    return false;
}

} // namespace ox::os
