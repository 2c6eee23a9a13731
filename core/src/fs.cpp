// ox::fs: streams, tests, listings, directory and file changes, and the
// current, home, temporary and executable locations.

#include <ox/fs.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <ox/error.h>
#include <ox/log.h>
#include <ox/os.h>

#include "path_text.h"

namespace ox::fs {

using namespace pathtext;

namespace {

// The name handed to the system: "\" written on Windows still separates.
std::string nativeName(const String& path)
{
    std::string t = str(path);
    std::replace(t.begin(), t.end(), '\\', '/');
    return t;
}

struct FileId {
    bool ok = false;
    dev_t dev = 0;
    ino_t ino = 0;
    mode_t mode = 0;
};

FileId fileId(const std::string& name, bool followLinks)
{
    FileId id;
    struct stat st;
    if ((followLinks ? ::stat(name.c_str(), &st) : ::lstat(name.c_str(), &st)) == 0) {
        id.ok = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.mode = st.st_mode;
    }
    return id;
}

bool sameFile(const FileId& a, const FileId& b) { return a.ok && b.ok && a.dev == b.dev && a.ino == b.ino; }

// Entry names of a directory, sorted so listings do not depend on the file system's order.
struct Entry {
    std::string name;
    bool isDir;
};

std::vector<Entry> readDir(const String& dir, const char* caller)
{
    std::vector<Entry> entries;
    const std::string c = pathtext::canonical(str(Path::normalize(dir)));
    os::clearCurrentError();
    DIR* d = ::opendir(c.c_str());
    os::captureCurrentError(caller);
    if (!d)
        return entries;
    const int fd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        bool isDirectory = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            // A link counts as what it points to.
            struct stat st;
            isDirectory = ::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({name, isDirectory});
    }
    ::closedir(d);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

bool equalNoCase(const String& a, const String& b) { return a.compareNoCase(b) == 0; }

} // namespace

// ---- streams -------------------------------------------------------------------

FILE* Fopen(const String& path, const String& mode)
{
    const std::string name = nativeName(path);
    os::clearCurrentError();
    FILE* f = ::fopen(name.c_str(), mode.buf());
    os::captureCurrentError("Fopen");
    return f;
}

FILE* Freopen(const String& path, const String& mode, FILE* stream)
{
    const std::string name = nativeName(path);
    os::clearCurrentError();
    FILE* f = ::freopen(name.c_str(), mode.buf(), stream);
    os::captureCurrentError("Freopen");
    return f;
}

u64 Fread(void* buffer, u64 elementSize, u64 count, FILE* stream) { return ::fread(buffer, elementSize, count, stream); }

u64 Fwrite(const void* data, u64 elementSize, u64 count, FILE* stream)
{
    return ::fwrite(data, elementSize, count, stream);
}

int Fclose(FILE* stream) { return ::fclose(stream); }
int Fflush(FILE* stream) { return ::fflush(stream); }
i64 Ftell(FILE* stream) { return ::ftello(stream); }
int Fseek(FILE* stream, i64 offset, int origin) { return ::fseeko(stream, offset, origin); }
bool Fremove(const String& path) { return ::remove(nativeName(path).c_str()) == 0; }

int Frename(const String& oldPath, const String& newPath)
{
    return ::rename(nativeName(oldPath).c_str(), nativeName(newPath).c_str());
}

// ---- tests and listings ----------------------------------------------------------

bool isDir(const String& path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    return ::stat(str(Path::normalize(path)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const String& path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    return ::stat(str(Path::normalize(path)).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool exists(const String& path) { return isDir(path) || isFile(path); }

// ---- reading a file that a user or a scene names --------------------------------------

namespace {

// What an entry that is no regular file is, for a message.
const char* kindOfMode(mode_t mode)
{
    return S_ISFIFO(mode) ? "a FIFO"
        : S_ISCHR(mode)   ? "a character device"
        : S_ISBLK(mode)   ? "a block device"
        : S_ISSOCK(mode)  ? "a socket"
        : S_ISDIR(mode)   ? "a folder"
                          : "an entry of another kind";
}

// "" for a regular file; otherwise the refusal naming path and its kind.
String refusalOfMode(const String& path, mode_t mode)
{
    if (S_ISREG(mode))
        return String();
    return String::format("'%s' is not a regular file but %s; it is not read.", path.buf(), kindOfMode(mode));
}

} // namespace

String nonRegularFileError(const String& path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(nativeName(path).c_str(), &st) != 0)
        return String();
    return refusalOfMode(path, st.st_mode);
}

FILE* FopenRegular(const String& path, String* error)
{
    if (error)
        *error = String();
    os::clearCurrentError();
    // Refused by its name first: even a non-blocking open of a FIFO would
    // wake a writer waiting on it. The opened file is checked again below,
    // for one swapped in after this look.
    if (const String early = nonRegularFileError(path); !early.isEmpty()) {
        if (error)
            *error = early;
        return nullptr;
    }
    const int fd = ::open(nativeName(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    os::captureCurrentError("FopenRegular");
    if (fd < 0)
        return nullptr;
    struct stat st;
    String refusal;
    if (::fstat(fd, &st) != 0)
        refusal = String::format("'%s' cannot be examined; it is not read.", path.buf());
    else
        refusal = refusalOfMode(path, st.st_mode);
    const int flags = refusal.isEmpty() ? ::fcntl(fd, F_GETFL) : -1;
    if (refusal.isEmpty() && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
        refusal = String::format("'%s' cannot be read in blocking mode; it is not read.", path.buf());
    FILE* f = refusal.isEmpty() ? ::fdopen(fd, "rb") : nullptr;
    if (!f) {
        ::close(fd);
        if (error)
            *error = refusal;
    }
    return f;
}

StringVector listDirs(const String& dir)
{
    StringVector out;
    if (!isDir(dir))
        return out;
    for (const Entry& e : readDir(dir, "listDirs"))
        if (e.isDir)
            out.push_back(Path::join(dir, toString(e.name)));
    return out;
}

StringVector listFiles(const String& dir, const StringVector& filters)
{
    StringVector out;
    if (!isDir(dir))
        return out;
    for (const Entry& e : readDir(dir, "listFiles")) {
        if (e.isDir)
            continue;
        const String file = Path::join(dir, toString(e.name));
        if (filters.empty()) {
            out.push_back(file);
            continue;
        }
        const Path p(file, false);
        const String bare = p.ext(false);
        const String dotted = p.ext(true);
        for (const String& f : filters)
            if (equalNoCase(f, bare) || equalNoCase(f, dotted))
                out.push_back(file);
    }
    return out;
}

// ---- changes ----------------------------------------------------------------------

bool mkDir(const String& path)
{
    if (path.isEmpty())
        return false;
    const Path p(path, true);
    if (p.exists())
        return p.isDir();
    const std::string c = str(p.canonical());
    if (!c.empty() && c.back() == ':')
        return true;

    os::clearCurrentError();
    // Every missing level from the top down; a level that exists as a directory is fine.
    bool ok = !c.empty();
    for (size_t i = 1; ok && i <= c.size(); ++i) {
        if (i < c.size() && c[i] != '/')
            continue;
        const std::string level = c.substr(0, i);
        if (level.empty() || level == "/" || level == "//")
            continue;
        if (::mkdir(level.c_str(), 0777) != 0) {
            const int err = errno;
            struct stat st;
            if (err == EEXIST && ::stat(level.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
            // A file in the way: the path cannot become a directory.
            errno = err == EEXIST ? ENOTDIR : err;
            ok = false;
        }
    }
    if (ok)
        errno = 0; // existing parents are not failures
    os::captureCurrentError("mkDir");
    if (!ok) {
        logError("Failed to create dir: %s [err: %s].", c.c_str(), os::currentErrorMessage().buf());
        return false;
    }
    return true;
}

bool rmDir(const String& path)
{
    if (path.isEmpty())
        return false;
    const Path p(path, true);
    if (p.isFile()) {
        logError("rmDir called for file: %s.", p.normalized().buf());
        return false;
    }
    if (p.isDir()) {
        os::clearCurrentError();
        const int rc = ::rmdir(p.canonical().buf());
        os::captureCurrentError("rmDir");
        if (rc != 0) {
            logError("Failed to remove dir: %s [err: %s].", p.canonical().buf(), os::currentErrorMessage().buf());
            return false;
        }
    }
    return true;
}

bool rmFile(const String& path)
{
    if (Path(path, true).isFile())
        return Fremove(path);
    return true;
}

bool copyFile(const String& source, const String& destination)
{
    const std::string src = nativeName(source);
    const std::string dst = nativeName(destination);
    // File names are case-sensitive here, so "the same file" means the same
    // spelling or the same inode (another spelling, a symlink or a hard link).
    const FileId srcId = fileId(src, true);
    const FileId dstId = fileId(dst, true);
    if (source == destination || pathtext::canonical(src) == pathtext::canonical(dst) || sameFile(srcId, dstId)) {
        logWarning("Cannot copy '%s' to itself.", source.buf());
        return isFile(destination);
    }
    if (!isFile(source))
        return false;

    // Write a temporary file beside the destination and rename it into place,
    // so a failure leaves an existing destination whole.
    const Path dp(destination, false);
    const std::string dir = str(dp.dir());
    std::string tmpl = dir;
    if (!tmpl.empty() && tmpl.back() != '/')
        tmpl += '/';
    tmpl += "." + str(dp.file(true)) + ".XXXXXX";
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    // The copy gets the source's permissions (the temporary file starts private).
    if (ok)
        ::fchmod(out, srcId.mode & 0777);
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    if (ok && ::rename(tmpl.c_str(), dst.c_str()) != 0) {
        logError("File copy failed, could not delete destination file: %s", destination.buf());
        ok = false;
    }
    if (!ok)
        ::unlink(tmpl.c_str());
    return isFile(destination);
}

bool moveFile(const String& source, const String& destination)
{
    if (!isFile(source))
        return false;
    const std::string src = nativeName(source);
    const std::string dst = nativeName(destination);
    // rename replaces the destination in one step and leaves it alone when it
    // fails, so no backup file (and no existing "name.bak") is ever touched.
    const FileId srcId = fileId(src, true);
    const FileId dstId = fileId(dst, true);
    const FileId dstLink = fileId(dst, false);
    if (sameFile(srcId, dstId) && !S_ISLNK(dstLink.mode)) {
        // Two names of one file (or source a link to it): renaming would destroy
        // the data or do nothing; dropping the source name is the move.
        if (pathtext::canonical(src) == pathtext::canonical(dst))
            return true;
        return ::unlink(src.c_str()) == 0;
    }
    return ::rename(src.c_str(), dst.c_str()) == 0;
}

// ---- replacing a file whole ------------------------------------------------------------

namespace {

// The permissions open() gives a new file. The umask is read from /proc:
// setting it in order to read it would change it for other threads meanwhile.
mode_t newFileMode()
{
    mode_t mask = 022;
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        std::fclose(f);
    }
    return 0666 & ~mask;
}

std::string reasonOf(int code)
{
    char buf[256];
    return ::strerror_r(code, buf, sizeof buf);
}

} // namespace

FileReplacement::FileReplacement(const String& target) : FileReplacement(target, String()) {}

FileReplacement::FileReplacement(const String& target, const String& error) : m_target(target)
{
    if (!error.isEmpty()) {
        m_error = error;
        return;
    }
    const std::string name = nativeName(target);
    if (name.empty()) {
        m_error = "Cannot write a file without a name.";
        return;
    }
    // The rename at commit replaces the name itself: a link there is replaced
    // by the new file, and whatever it pointed to is left as it was.
    const std::string::size_type slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : name.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    if (file.empty()) {
        m_error = String::format("Cannot write '%s': it names a folder.", target.buf());
        return;
    }
    m_target = String(name.c_str());
    std::string tmpl = (dir == "." ? std::string() : dir) + "." + file + ".tmp-XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        m_code = code;
        m_error = String::format("Cannot create a temporary file beside '%s': %s.", target.buf(),
                                 reasonOf(code).c_str());
        return;
    }
    m_fd = fd;
    m_temporary = String(tmpl.c_str());
}

FileReplacement::~FileReplacement()
{
    discard();
}

bool FileReplacement::failWith(const char* what, int code)
{
    if (m_error.isEmpty()) {
        m_error = String::format("%s '%s': %s.", what, m_target.buf(), reasonOf(code).c_str());
        m_code = code;
        // Callers that read the record for the system's reason find this one,
        // not that of a later call that went well.
        os::setCurrentError(code, "FileReplacement", String(reasonOf(code).c_str()));
    }
    return false;
}

bool FileReplacement::write(const void* data, u64 size)
{
    if (!ok())
        return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, static_cast<size_t>(std::min<u64>(size, u64(1) << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failWith("Cannot write", errno);
        }
        if (n == 0)
            return failWith("Cannot write", ENOSPC);
        p += n;
        size -= static_cast<u64>(n);
    }
    return true;
}

bool FileReplacement::commit()
{
    if (!ok()) {
        discard();
        return false;
    }
    bool good = true;
    if (::fsync(m_fd) != 0)
        good = failWith("Cannot write", errno);
    // A file written over keeps its permissions; a new one, or one in place
    // of a link, gets those of a newly created file.
    struct stat previous;
    const bool keepMode = ::lstat(m_target.buf(), &previous) == 0 && S_ISREG(previous.st_mode);
    const mode_t mode = keepMode ? static_cast<mode_t>(previous.st_mode & 0777) : newFileMode();
    if (good && ::fchmod(m_fd, mode) != 0)
        good = failWith("Cannot write", errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && good)
        good = failWith("Cannot write", errno);
    if (good && ::rename(m_temporary.buf(), m_target.buf()) != 0)
        good = failWith("Cannot replace", errno);
    if (!good) {
        ::unlink(m_temporary.buf());
        m_temporary = String();
        return false;
    }
    m_temporary = String();
    // The new name reaches the disk with its folder; the data already has, so
    // a failure here loses nothing that was there before.
    const std::string name = nativeName(m_target);
    const std::string::size_type slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : name.substr(0, slash + 1);
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void FileReplacement::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.buf());
        m_temporary = String();
    }
}

String resolveLinks(const String& path)
{
    std::string at = nativeName(path);
    // Far more hops than any real chain; a loop stops here.
    for (int hop = 0; hop < 40 && !at.empty(); ++hop) {
        struct stat info;
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        std::vector<char> buf(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t n = ::readlink(at.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buf.size())
            break;
        const std::string next(buf.data(), static_cast<std::size_t>(n));
        const std::string::size_type slash = at.rfind('/');
        at = next[0] == '/' || slash == std::string::npos ? next : at.substr(0, slash + 1) + next;
    }
    return String(at.c_str());
}

bool replaceFile(const String& path, const void* data, u64 size, String* error)
{
    FileReplacement file(path);
    const bool done = file.write(data, size) && file.commit();
    if (error)
        *error = done ? String() : file.error();
    return done;
}

// ---- the files the product writes ------------------------------------------------------

namespace {

// Devices and the kernel's views of itself: no place for a file of the product.
constexpr const char* kSystemFolders[] = {"/dev", "/proc", "/sys"};

// The system folder the absolute, normalized path lies in, or null.
const char* systemFolderOf(const std::filesystem::path& path)
{
    for (const char* folder : kSystemFolders) {
        const std::filesystem::path inside = path.lexically_relative(folder);
        if (!inside.empty() && *inside.begin() != "..")
            return folder;
    }
    return nullptr;
}

} // namespace

String writeTargetProblem(const String& path)
{
    namespace stdfs = std::filesystem;
    const std::string name = nativeName(path);
    if (name.empty())
        return String("it has no name");
    // Both the path as written and the place its links and ".." lead to: a
    // link into /dev is refused like /dev itself, and so is a dangling one.
    std::error_code ec;
    const stdfs::path written = stdfs::absolute(stdfs::path(name), ec).lexically_normal();
    const std::string reached = nativeName(resolveLinks(path));
    stdfs::path resolved = stdfs::weakly_canonical(stdfs::absolute(stdfs::path(reached), ec), ec);
    if (ec)
        resolved = stdfs::absolute(stdfs::path(reached), ec).lexically_normal();
    struct stat st;
    const bool found = ::stat(name.c_str(), &st) == 0;
    if (!found && errno == ELOOP)
        return String("it is a loop of links");
    if (found && S_ISDIR(st.st_mode))
        return String("it is a folder");
    if (found && !S_ISREG(st.st_mode))
        return String::format("it exists and is not a regular file but %s", kindOfMode(st.st_mode));
    for (const stdfs::path& place : {written, resolved})
        if (const char* folder = systemFolderOf(place))
            return String::format("it lies in the system folder %s", folder);
    return String();
}

String writeTargetError(const String& path)
{
    const String problem = writeTargetProblem(path);
    return problem.isEmpty() ? problem : String::format("Cannot write '%s': %s.", path.buf(), problem.buf());
}

TargetFile::TargetFile(const String& path) : FileReplacement(resolveLinks(path), writeTargetError(path)) {}

bool writeTargetFile(const String& path, const void* data, u64 size, String* error)
{
    TargetFile file(path);
    const bool done = file.write(data, size) && file.commit();
    if (error)
        *error = done ? String() : file.error();
    return done;
}

namespace {

// A move or a copy (by how) onto the file a write at path reaches, when the
// rule of written files lets it; the refusal or the failure in error.
bool transferToTarget(const String& source, const String& path, bool copy, String* error)
{
    String why = writeTargetError(path);
    const String reached = resolveLinks(path);
    if (why.isEmpty() && !(copy ? copyFile(source, reached) : moveFile(source, reached)))
        why = String::format("Cannot %s '%s' to '%s'.", copy ? "copy" : "move", source.buf(), path.buf());
    if (error)
        *error = why;
    return why.isEmpty();
}

} // namespace

bool moveToTarget(const String& source, const String& path, String* error)
{
    return transferToTarget(source, path, false, error);
}

bool copyToTarget(const String& source, const String& path, String* error)
{
    return transferToTarget(source, path, true, error);
}

// ---- locations ------------------------------------------------------------------------

bool getCurrentDir(String& out)
{
    const Path p(".", true);
    if (p.isDir()) {
        out = p.canonical();
        return true;
    }
    out = p.normalized();
    return false;
}

String currentDir()
{
    String dir;
    return getCurrentDir(dir) ? dir : String(".");
}

bool getHomeDir(String& out)
{
    const std::string home = trim(str(os::getEnv("HOME")));
    if (!home.empty()) {
        out = toString(home);
        return true;
    }
    struct passwd pw;
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    os::clearCurrentError();
    const int rc = ::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found);
    if (rc != 0)
        errno = rc;
    else if (!found || !pw.pw_dir || !*pw.pw_dir)
        errno = ENOENT;
    os::captureCurrentError("getHomeDir");
    if (rc != 0 || !found || !pw.pw_dir || !*pw.pw_dir) {
        logWarning("Failed to find home dir: %s", os::currentErrorMessage().buf());
        return getCurrentDir(out);
    }
    out = String(pw.pw_dir);
    return true;
}

String homeDir()
{
    String dir;
    return getHomeDir(dir) ? dir : currentDir();
}

bool getTempDir(String& out)
{
    out = String();
    for (const char* name : {"TMP", "TEMP", "TMPDIR"}) {
        out = toString(trim(str(os::getEnv(name))));
        if (Path(out, true).isDir())
            break;
    }
    if (!Path(out, true).isDir())
        out = "/tmp";
    if (!Path(out, true).isDir()) {
        String cwd;
        if (getCurrentDir(cwd)) {
            logWarning("Failed to find temp dir, using current dir (%s).", os::currentErrorMessage().buf());
            out = cwd;
        } else {
            logError("Failed to find both temp and current directories (%s).", os::currentErrorMessage().buf());
        }
    }
    out = Path::canonical(out);
    return true;
}

String tempDir()
{
    String dir;
    getTempDir(dir);
    return dir;
}

String exePath()
{
    std::vector<char> buf;
    ssize_t n = 0;
    for (size_t size = 260; size < 32768; size *= 2) {
        buf.assign(size, 0);
        os::clearCurrentError();
        n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        os::captureCurrentError("exePath");
        if (n < 0 || static_cast<size_t>(n) < buf.size())
            break;
        // Cut short: a larger buffer next time; past the limit, give up empty.
        buf.clear();
        n = 0;
    }
    if (n < 0)
        return String();
    const String path = n == 0 ? String() : toString(std::string(buf.data(), static_cast<size_t>(n)));
    if (path.isEmpty()) {
        os::setCurrentError(0, "ox::Path::exePath()", "Returning empty path");
        return String();
    }
    const Path p(path, true);
    if (!p.isFile())
        os::setCurrentError(0, "ox::Path::exePath()", "Returning non-existent path");
    return p.canonical();
}

String exeDir() { return Path(exePath(), true).dir(); }
String appDir() { return exeDir(); }
String resDir() { return exeDir(); }

} // namespace ox::fs
