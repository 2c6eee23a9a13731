// Zip archives over libzip, and the zipped scene container built on them.

#include <ox/fs_zip.h>
#include <ox/zip.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <ox/fs.h>
#include <ox/log.h>
#include <ox/path.h>

namespace ox::zip {

namespace {

zip_t* handle(void* p)
{
    return static_cast<zip_t*>(p);
}

// A name unique to this process, for temporary files beside a target.
std::string temporaryName(const std::string& target)
{
    static std::atomic<u64> counter{0};
    return target + ".ox" + std::to_string(static_cast<long long>(getpid())) + "-" +
           std::to_string(static_cast<unsigned long long>(counter.fetch_add(1))) + ".tmp";
}

bool writeAll(int fd, const char* data, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Opens a fresh temporary file beside target (mode 0666 less the umask).
int openTemporary(const std::string& target, std::string& tmp)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        tmp = temporaryName(target);
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The same, for the file name in the open folder folderFd.
int openTemporaryAt(int folderFd, const std::string& name, std::string& tmp)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        tmp = temporaryName(name);
        const int fd = ::openat(folderFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// An archive with no entries: the end-of-central-directory record alone.
bool writeEmptyArchive(const std::string& path)
{
    static const char record[22] = {'P', 'K', 5, 6};
    std::string tmp;
    const int fd = openTemporary(path, tmp);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, record, sizeof(record)) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

Archive::~Archive()
{
    end();
}

const char* Archive::errorString(Error e)
{
    switch (e) {
    case Error::None: return nullptr;
    case Error::InvalidParameter: return "invalid parameter";
    case Error::WrongMode: return "invalid archive mode";
    case Error::FileOpenFailed: return "file open failed";
    case Error::NotAnArchive: return "not a zip archive";
    case Error::InvalidIndex: return "invalid entry index";
    case Error::UnsupportedEntry: return "unsupported entry";
    case Error::ReadFailed: return "entry read failed";
    case Error::WriteFailed: return "file write failed";
    case Error::AddFailed: return "adding file failed";
    case Error::FinalizeFailed: return "archive finalize failed";
    }
    return "unknown error";
}

bool Archive::isUnsafeName(const char* name)
{
    if (!name || !*name)
        return true;
    if (name[0] == '/' || name[0] == '\\')
        return true;
    // "C:" and any other drive or stream prefix in the first component.
    std::string component;
    bool first = true;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (component == "..")
                return true;
            if (first && component.find(':') != std::string::npos)
                return true;
            first = false;
            component.clear();
            if (*p == 0)
                break;
        } else {
            component.push_back(*p);
        }
    }
    return false;
}

bool Archive::readerInitFile(const char* path, u32)
{
    if (m_mode != Mode::Idle || !path)
        return fail(Error::InvalidParameter);
    // Opened without blocking and checked to be a plain file first: a pipe or
    // a device named as an archive would otherwise hold the reader forever.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(Error::FileOpenFailed);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return fail(Error::FileOpenFailed);
    }
    int err = 0;
    zip_t* z = zip_fdopen(fd, 0, &err);
    if (!z) {
        ::close(fd);
        return fail(err == ZIP_ER_OPEN || err == ZIP_ER_NOENT || err == ZIP_ER_READ ? Error::FileOpenFailed
                                                                                   : Error::NotAnArchive);
    }
    m_zip = z;
    m_mode = Mode::Reading;
    m_error = Error::None;
    return true;
}

u32 Archive::readerGetNumFiles() const
{
    if (m_mode != Mode::Reading)
        return 0;
    const zip_int64_t n = zip_get_num_entries(handle(m_zip), 0);
    return n < 0 ? 0 : n > 0xffffffffll ? 0xffffffffu : static_cast<u32>(n);
}

u32 Archive::readerGetFilename(u32 index, char* buf, u32 size)
{
    if (m_mode != Mode::Reading) {
        fail(Error::WrongMode);
        return 0;
    }
    const char* name = zip_get_name(handle(m_zip), index, ZIP_FL_ENC_RAW);
    if (!name) {
        fail(Error::InvalidIndex);
        return 0;
    }
    const std::size_t n = std::strlen(name);
    if (buf && size > 0) {
        const std::size_t copied = n < size - 1 ? n : size - 1;
        std::memcpy(buf, name, copied);
        buf[copied] = 0;
    }
    return static_cast<u32>(n + 1);
}

bool Archive::readerIsFileSupported(u32 index)
{
    if (m_mode != Mode::Reading)
        return fail(Error::WrongMode);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(handle(m_zip), index, ZIP_FL_ENC_RAW, &st) != 0)
        return fail(Error::InvalidIndex);
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return false;
    if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
        return false;
    // Entries made on a POSIX system carry their file type: only plain files
    // and folders are unpacked (a link entry would otherwise become a file
    // holding the link's target, or be taken for a folder by later entries).
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(handle(m_zip), index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
        const zip_uint32_t type = (attributes >> 16) & S_IFMT;
        if (type != 0 && type != S_IFREG && type != S_IFDIR)
            return false;
    }
    return !isUnsafeName(st.name);
}

bool Archive::readerIsFileADirectory(u32 index)
{
    if (m_mode != Mode::Reading)
        return fail(Error::WrongMode);
    const char* name = zip_get_name(handle(m_zip), index, ZIP_FL_ENC_RAW);
    if (!name)
        return fail(Error::InvalidIndex);
    const std::size_t n = std::strlen(name);
    if (n > 0 && (name[n - 1] == '/' || name[n - 1] == '\\'))
        return true;
    // Archives made on Windows may mark folders with the DOS attribute alone.
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(handle(m_zip), index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_DOS && (attributes & 0x10))
        return true;
    return false;
}

bool Archive::readerGetFileSize(u32 index, u64& size)
{
    if (m_mode != Mode::Reading)
        return fail(Error::WrongMode);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(handle(m_zip), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return fail(Error::InvalidIndex);
    size = st.size;
    return true;
}

bool Archive::readerExtractToFile(u32 index, const char* target, u32)
{
    if (m_mode != Mode::Reading)
        return fail(Error::WrongMode);
    if (!target || !*target)
        return fail(Error::InvalidParameter);
    // The target's folder is the caller's to name; only the file itself is
    // taken without following a link.
    const std::string path(target);
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/")
                                                                                           : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return fail(Error::InvalidParameter);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return fail(Error::WriteFailed);
    const bool ok = readerExtractAt(index, folderFd, name.c_str());
    ::close(folderFd);
    return ok;
}

bool Archive::readerExtractAt(u32 index, int folderFd, const char* name)
{
    if (m_mode != Mode::Reading)
        return fail(Error::WrongMode);
    if (folderFd < 0 || !name || !*name || std::strchr(name, '/'))
        return fail(Error::InvalidParameter);
    if (!readerIsFileSupported(index))
        return m_error == Error::InvalidIndex ? false : fail(Error::UnsupportedEntry);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(handle(m_zip), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return fail(Error::InvalidIndex);
    zip_file_t* in = zip_fopen_index(handle(m_zip), index, 0);
    if (!in)
        return fail(Error::ReadFailed);

    // The content goes to a temporary file that replaces the target only once
    // it is whole, so a failure never leaves a truncated target behind.
    std::string tmp;
    const int fd = openTemporaryAt(folderFd, name, tmp);
    if (fd < 0) {
        zip_fclose(in);
        return fail(Error::WriteFailed);
    }
    static constexpr std::size_t kChunk = 1 << 16;
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    u64 total = 0;
    Error result = Error::None;
    for (;;) {
        // One byte past the declared size is asked for, so an entry that holds
        // more than it declares is caught after writing no more than that.
        const u64 room = st.size - total + 1;
        const zip_int64_t got = zip_fread(in, chunk.get(), room < kChunk ? room : kChunk);
        if (got < 0) {
            result = Error::ReadFailed; // includes a checksum mismatch at the end
            break;
        }
        if (got == 0)
            break;
        total += static_cast<u64>(got);
        if (total > st.size) {
            result = Error::ReadFailed;
            break;
        }
        if (!writeAll(fd, chunk.get(), static_cast<std::size_t>(got))) {
            result = Error::WriteFailed;
            break;
        }
    }
    if (zip_fclose(in) != 0 && result == Error::None)
        result = Error::ReadFailed;
    if (result == Error::None && total != st.size)
        result = Error::ReadFailed;
    if (::close(fd) != 0 && result == Error::None)
        result = Error::WriteFailed;
    if (result == Error::None && ::renameat(folderFd, tmp.c_str(), folderFd, name) != 0)
        result = Error::WriteFailed;
    if (result != Error::None) {
        ::unlinkat(folderFd, tmp.c_str(), 0);
        return fail(result);
    }
    return true;
}

bool Archive::readerEnd()
{
    if (m_mode != Mode::Reading)
        return fail(Error::WrongMode);
    return end();
}

bool Archive::writerInitFile(const char* path, u64 reserveAtStart)
{
    if (m_mode != Mode::Idle || !path || !*path || reserveAtStart != 0)
        return fail(Error::InvalidParameter);
    // The folder must be writable now: libzip itself only touches the disk
    // when the archive is closed.
    const std::string folder = [&] {
        std::string p(path);
        const auto slash = p.find_last_of('/');
        return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : p.substr(0, slash);
    }();
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(folder.c_str(), W_OK) != 0)
        return fail(Error::FileOpenFailed);
    if (::stat(path, &st) == 0 && S_ISDIR(st.st_mode))
        return fail(Error::FileOpenFailed);
    int err = 0;
    zip_t* z = zip_open(path, ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return fail(Error::FileOpenFailed);
    m_zip = z;
    m_path = path;
    m_mode = Mode::Writing;
    m_error = Error::None;
    return true;
}

bool Archive::writerAddFile(const char* entryName, const char* srcPath, u32 level)
{
    if (m_mode != Mode::Writing)
        return fail(Error::WrongMode);
    if (!entryName || !*entryName || !srcPath || level > 9)
        return fail(Error::InvalidParameter);
    // libzip reads sources only at the end; check now that the file can be read
    // so a failure names the file that caused it.
    std::FILE* probe = std::fopen(srcPath, "rb");
    if (!probe)
        return fail(Error::FileOpenFailed);
    std::fclose(probe);
    zip_t* z = handle(m_zip);
    zip_source_t* src = zip_source_file(z, srcPath, 0, 0);
    if (!src)
        return fail(Error::AddFailed);
    // A name given twice replaces the earlier entry: the archive keeps one
    // entry per name, holding the later file, which is what extraction of
    // two same-named entries would leave on disk anyway.
    const zip_int64_t index = zip_file_add(z, entryName, src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(src);
        return fail(Error::AddFailed);
    }
    if (zip_set_file_compression(z, static_cast<zip_uint64_t>(index), level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 level) != 0)
        return fail(Error::AddFailed);
    ++m_entries;
    return true;
}

bool Archive::writerFinalizeArchive()
{
    if (m_mode != Mode::Writing)
        return fail(Error::WrongMode);
    zip_t* z = handle(m_zip);
    bool ok = true;
    if (m_entries == 0) {
        // libzip writes no file for an empty archive; an empty archive is still
        // a valid result here.
        zip_discard(z);
        ok = writeEmptyArchive(m_path);
    } else if (zip_close(z) != 0) {
        zip_discard(z);
        ok = false;
    }
    m_zip = nullptr;
    m_mode = Mode::Finalized;
    return ok ? true : fail(Error::FinalizeFailed);
}

bool Archive::end()
{
    if (m_zip) {
        // A writer that was not finalized is dropped without touching the disk.
        zip_discard(handle(m_zip));
        m_zip = nullptr;
    }
    m_mode = Mode::Idle;
    m_path.clear();
    m_entries = 0;
    return true;
}

} // namespace ox::zip

namespace ox::fs {

namespace {

bool endsWith(const String& s, const char* suffix, bool noCase)
{
    const u64 n = std::strlen(suffix);
    if (s.len() < n)
        return false;
    return String::compare(s.buf() + (s.len() - n), suffix, noCase) == 0;
}

} // namespace

bool writeZip(String archive, StringVector files, std::function<void(ZipProgress)> callback)
{
    // The rule of every written file: no device, FIFO or system folder, and a
    // link is written through (the zip library replaces the name it is given).
    if (const String refusal = writeTargetError(archive); !refusal.isEmpty()) {
        logError("%s", refusal.buf());
        return false;
    }
    archive = Path::normalize(resolveLinks(archive));
    zip::Archive zip;
    if (!zip.writerInitFile(archive.buf(), 0)) {
        // The previous archive, if any, stays: nothing has been written yet.
        logError("Failed to initialize archive: %s", archive.buf());
        return false;
    }
    const u64 count = files.size();
    for (u64 i = 0; i < count; ++i) {
        const Path file(files[i], true);
        if (!file.isFile()) {
            logError("Cannot add non-existent file to archive: %s", file.normalized().buf());
            continue;
        }
        String entry = file.file(true);
        if (!endsWith(entry, ".kfa", false) && !endsWith(entry, ".kfx", false))
            entry = String("res/") + entry;
        const String source = file.canonical();
        if (!zip.writerAddFile(entry.buf(), source.buf(), 1)) {
            logError("Failed to add file to archive: %s", source.buf());
            zip.end();
            return false;
        }
        if (callback)
            callback(ZipProgress{entry, static_cast<double>(i) / static_cast<double>(count)});
    }
    if (!zip.writerFinalizeArchive()) {
        logError("Failed to finalize archive: %s", archive.buf());
        return false;
    }
    if (!zip.end()) {
        logError("Failed to close archive: %s", archive.buf());
        return false;
    }
    return true;
}

namespace {

// The folders of an entry name, "/" or "\\" between them; empty and "."
// components say nothing and are dropped.
std::vector<std::string> componentsOf(const std::string& name)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char c : name) {
        if (c == '/' || c == '\\') {
            if (!part.empty() && part != ".")
                parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty() && part != ".")
        parts.push_back(part);
    return parts;
}

// Opens the folder parts[0]/.../parts[count - 1] below rootFd, making the
// missing ones, without following a link at any step. -1 on failure.
int openFolderBelow(int rootFd, const std::vector<std::string>& parts, std::size_t count)
{
    int fd = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    for (std::size_t i = 0; i < count && fd >= 0; ++i) {
        const char* part = parts[i].c_str();
        int next = ::openat(fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && (::mkdirat(fd, part, 0777) == 0 || errno == EEXIST))
            next = ::openat(fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

// An entry name this long is no file name of a scene's; its folders would
// only cost a call each.
constexpr std::size_t kMaxEntryName = 4096;

// Refuses, with the bound it passes, an archive that holds too many entries
// or declares more bytes than an entry or the whole may unpack to.
bool withinLimits(zip::Archive& zip, const String& archive, const ZipLimits& limits)
{
    const u64 count = zip.readerGetNumFiles();
    if (count > limits.maxEntries) {
        logError("Archive %s holds %llu members, more than the %llu an archive may hold.", archive.buf(),
                 static_cast<unsigned long long>(count), static_cast<unsigned long long>(limits.maxEntries));
        return false;
    }
    u64 total = 0;
    for (u32 i = 0; i < count; ++i) {
        if (zip.readerIsFileADirectory(i))
            continue;
        u64 size = 0;
        if (!zip.readerGetFileSize(i, size))
            continue; // reported when it is extracted
        if (size > limits.maxEntryBytes) {
            const u32 n = zip.readerGetFilename(i, nullptr, 0);
            std::string name(n > 0 ? n : 1, '\0');
            zip.readerGetFilename(i, name.data(), n);
            logError("Archive member %s of %s unpacks to %llu bytes, more than the %llu bytes a member may hold.",
                     name.c_str(), archive.buf(), static_cast<unsigned long long>(size),
                     static_cast<unsigned long long>(limits.maxEntryBytes));
            return false;
        }
        total += size;
        if (total > limits.maxTotalBytes) {
            logError("Archive %s unpacks to more than the %llu bytes an archive may hold in all.", archive.buf(),
                     static_cast<unsigned long long>(limits.maxTotalBytes));
            return false;
        }
    }
    return true;
}

} // namespace

StringVector readZip(String archive, String outDir, std::function<void(ZipProgress)> callback,
                     const ZipLimits& limits)
{
    StringVector extracted;
    const Path archivePath(archive, true);
    if (!archivePath.isFile()) {
        logError("Cannot expand non-existent archive: %s", archivePath.normalized().buf());
        return extracted;
    }
    archive = archivePath.canonical();
    if (outDir.isEmpty())
        outDir = Path::dir(archive, false);
    if (!mkDir(outDir)) {
        logError("Failed to create archive output dir: %s", outDir.buf());
        return extracted;
    }
    zip::Archive zip;
    if (!zip.readerInitFile(archive.buf(), 0)) {
        logError("Failed to initialize archive: %s", archive.buf());
        return extracted;
    }
    if (!withinLimits(zip, archive, limits)) {
        zip.readerEnd();
        return extracted;
    }
    // Every entry lands below this folder; the folder itself is the caller's
    // to name, but is not taken through a link at its last step.
    const int rootFd = ::open(outDir.buf(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (rootFd < 0) {
        logError("Failed to create archive output dir: %s", outDir.buf());
        zip.readerEnd();
        return extracted;
    }
    const std::string sceneName = std::string(Path::file(archive, false, false).buf()) + ".kfx";
    const u32 count = zip.readerGetNumFiles();
    for (u32 i = 0; i < count; ++i) {
        const u32 size = zip.readerGetFilename(i, nullptr, 0);
        std::string nameBuf(static_cast<std::size_t>(size) + 1, '\0');
        if (size == 0 || zip.readerGetFilename(i, nameBuf.data(), size) != size) {
            logError("Failed to extract filename %llu from archive.", static_cast<unsigned long long>(i));
            continue;
        }
        const String name(nameBuf.c_str());
        const bool folder = zip.readerIsFileADirectory(i);
        std::vector<std::string> parts = componentsOf(nameBuf.c_str());
        // Names that would leave the output folder are refused like any other
        // unsupported entry.
        if (!zip.readerIsFileSupported(i) || std::strlen(nameBuf.c_str()) > kMaxEntryName ||
            (!folder && parts.empty())) {
            logWarning("Unaupported file in archive: %s", name.buf());
            continue;
        }
        String target = Path::join(outDir, name);
        // The scene file takes the archive's own name, in the output folder.
        if (!folder && endsWith(target, ".kfx", true)) {
            parts = {sceneName};
            target = Path::join(outDir, String(sceneName.c_str()));
        }
        const int folderFd = openFolderBelow(rootFd, parts, folder ? parts.size() : parts.size() - 1);
        if (folderFd < 0) {
            // A folder on the way that is a link (or a file) stops the entry.
            logError("Failed to create archive subdir: %s", target.buf());
            continue;
        }
        if (folder) {
            ::close(folderFd);
            continue;
        }
        const bool written = zip.readerExtractAt(i, folderFd, parts.back().c_str());
        ::close(folderFd);
        if (written) {
            extracted.push_back(target);
            if (callback)
                callback(ZipProgress{name, static_cast<double>(i) / static_cast<double>(count)});
        } else {
            logError("Failed to extract file %s from archive.", target.buf());
        }
    }
    ::close(rootFd);
    if (!zip.readerEnd())
        logError("Failed to close archive: %s", archive.buf());
    return extracted;
}

bool readKfz(String archive, std::function<void(KfzProgress)> callback)
{
    std::function<void(ZipProgress)> forward;
    if (callback)
        forward = [&callback](ZipProgress p) { callback(KfzProgress{p.name, p.progress}); };
    return !readZip(archive, String(), forward).empty();
}

bool writeKfz(String archive, StringVector files, std::function<void(KfzProgress)> callback)
{
    std::function<void(ZipProgress)> forward;
    if (callback)
        forward = [&callback](ZipProgress p) { callback(KfzProgress{p.name, p.progress}); };
    return writeZip(archive, files, forward);
}

PrivateFolder::PrivateFolder(const char* prefix)
{
    std::string pattern = std::string(Path::join(tempDir(), String(prefix)).buf()) + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        logError("Failed to create a private folder in %s: %s", tempDir().buf(), std::strerror(errno));
        return;
    }
    m_path = Path::canonical(String(pattern.c_str()));
}

PrivateFolder::~PrivateFolder()
{
    if (m_path.isEmpty())
        return;
    // remove_all removes links themselves, never what they point to.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(m_path.buf()), ignored);
}

bool readKfzPrivately(String archive, KfzContents& contents, const ZipLimits& limits)
{
    contents = KfzContents();
    auto folder = std::make_shared<PrivateFolder>("tovra-kfz-");
    if (!folder->ok())
        return false;
    const StringVector files = readZip(archive, folder->path(), nullptr, limits);
    if (files.empty())
        return false;
    const String sceneFile =
        Path::join(folder->path(), Path::file(Path::canonical(archive), false, false) + String(".kfx"));
    if (isFile(sceneFile))
        contents.sceneFile = sceneFile;
    contents.resourceDir = Path::join(folder->path(), String("res"));
    contents.folder = std::move(folder);
    return true;
}

} // namespace ox::fs
