#pragma once
// ox::fs: the free functions through which the system touches the file system.
//
// Texts are UTF-8 paths; "\" is accepted as a separator like "/". Failures are
// reported by the result, what a user should see goes to the log, and the reason
// of a failed system call stays in the current-error record (<ox/error.h>).
// Nothing keeps state; the current directory is the process's.

#include <cstdio>

#include <ox/path.h>
#include <ox/string.h>
#include <ox/string_vector.h>

namespace ox::fs {

// ---- streams: the C library's FILE handles, owned by the caller ------------
// Null on failure; the mode text is passed through unchanged.
OX_API FILE* Fopen(const String& path, const String& mode);
OX_API FILE* Freopen(const String& path, const String& mode, FILE* stream);
OX_API u64 Fread(void* buffer, u64 elementSize, u64 count, FILE* stream);
OX_API u64 Fwrite(const void* data, u64 elementSize, u64 count, FILE* stream);
OX_API int Fclose(FILE* stream);
OX_API int Fflush(FILE* stream);
OX_API i64 Ftell(FILE* stream);
OX_API int Fseek(FILE* stream, i64 offset, int origin);
// True when the file was removed.
OX_API bool Fremove(const String& path);
// 0 on success, otherwise the C library's error result.
OX_API int Frename(const String& oldPath, const String& newPath);

// ---- tests and listings -------------------------------------------------------
OX_API bool exists(const String& path);
OX_API bool isDir(const String& path);
// An existing entry that is not a directory.
OX_API bool isFile(const String& path);
// Subdirectories, each joined to dir as passed (a relative dir gives relative
// entries), sorted by name; "." and ".." never appear. Empty when dir is not a directory.
OX_API StringVector listDirs(const String& dir);
// Files of dir, sorted by name. With filters, a file is added once for every
// filter that matches its extension (ASCII case ignored, with or without the dot).
OX_API StringVector listFiles(const String& dir, const StringVector& filters);

// ---- reading a file that a user or a scene names ---------------------------------
// Every reader of such a file asks first: opening a FIFO waits for a writer that
// may never come, and a device or a socket is no file. "" when path names a
// regular file (links followed) or nothing at all, which the reader's own open
// then reports as missing; otherwise the error naming it and what it is, as
// "'PATH' is not a regular file but a FIFO; it is not read." Told by stat,
// without opening anything.
OX_API String nonRegularFileError(const String& path);
// The stream of a regular file opened for binary reading ("rb"). The open
// cannot wait (it is made non-blocking, then the opened file itself is checked
// and reads are made blocking again), so an entry swapped for a FIFO after a
// test is refused as well. Null when the file cannot be opened (error, when
// given, is then left empty and the system's reason is in the current-error
// record) or is refused once open (error holds why: for an entry that is not
// a regular file, the message of nonRegularFileError).
OX_API FILE* FopenRegular(const String& path, String* error = nullptr);

// ---- changes --------------------------------------------------------------------
// Creates the directory with every missing parent; true when it exists afterwards
// (an existing file gives false).
OX_API bool mkDir(const String& path);
// Removes an empty directory; true when no directory is left at the path.
OX_API bool rmDir(const String& path);
// True when no file is left at the path.
OX_API bool rmFile(const String& path);
// Copies through a temporary file in the destination's folder renamed into place,
// so a failure leaves a previous destination whole; copying a file onto itself
// (any spelling or link) warns and changes nothing. True when the destination is
// a file afterwards.
OX_API bool copyFile(const String& source, const String& destination);
// Renames source to destination, replacing it; on failure the destination is
// left as it was. True when the source now lives at the destination.
OX_API bool moveFile(const String& source, const String& destination);

// ---- replacing a file whole ---------------------------------------------------------
// Output written under a temporary name (".NAME.tmp-XXXXXX") in the target's
// folder and renamed over the target only after a complete, checked write that
// has reached the disk: a failed or abandoned write leaves the previous target
// whole and no temporary file behind. A bare file name means the current
// folder. A file written over keeps its permissions; a target that is a link
// is itself replaced, never followed, so the file it points to is untouched.
class OX_API FileReplacement {
public:
    // Reserves the temporary file (readable only by the owner until commit).
    explicit FileReplacement(const String& target);
    // Removes the temporary file unless it was committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // True while the temporary file is reserved and nothing has failed.
    bool ok() const { return m_fd >= 0 && m_error.isEmpty(); }
    const String& target() const { return m_target; }
    // Where a writer that opens files by name puts the content (it may
    // truncate and rewrite it, not remove it); "" when it could not be made.
    const String& temporaryPath() const { return m_temporary; }
    // The first failure, naming the target and the system's reason.
    const String& error() const { return m_error; }
    // The system's error number of that failure; 0 while nothing has failed,
    // or when the failure was no system call's.
    int errorCode() const { return m_code; }

    // Appends bytes to the temporary file; false (and every later call false)
    // on a short or failed write.
    bool write(const void* data, u64 size);
    // Flushes the temporary file to the disk, gives it the permissions of the
    // regular file it replaces (else those of a newly created file, 0666 less
    // the umask) and renames it over the target.
    // On any failure the temporary file is removed and the target left as it was.
    bool commit();
    // Removes the temporary file; the target is not touched.
    void discard();

protected:
    // A replacement that fails from the start with error when it is not
    // empty (no temporary file is made), else as the public constructor.
    FileReplacement(const String& target, const String& error);

private:
    bool failWith(const char* what, int code);

    String m_target;
    String m_temporary;
    String m_error;
    int m_code = 0;
    int m_fd = -1;
};

// The file a write at path that follows links reaches: path itself when it
// is no link, else the end of its chain of links (relative ones taken from
// their link's folder), which need not exist: a link whose file is gone gives
// the path of that file. A loop of links gives the last link read. A user's
// file kept through a link is written there with a FileReplacement at this
// path, so that the link stays and the file it points to keeps its permissions.
OX_API String resolveLinks(const String& path);

// Replaces the file at path with size bytes of data through a FileReplacement.
// False with the reason in error (when given); the previous file is then whole.
OX_API bool replaceFile(const String& path, const void* data, u64 size, String* error = nullptr);

// ---- the files the product writes ------------------------------------------------
// The one rule for every file the product writes (images, scene files and
// exports, render states, saves), wherever its path comes from (a command
// line, a scene's settings, an image prefix). Why nothing may be written at
// path, or "" when it may: a path in a system folder (/dev, /proc, /sys;
// links and ".." followed) gives "it lies in the system folder /dev", an
// existing folder "it is a folder", an existing entry that is no regular
// file, or a link to one, "it exists and is not a regular file but a FIFO",
// and a loop of links "it is a loop of links". Told without opening anything.
OX_API String writeTargetProblem(const String& path);
// The same as the message of every writer: "Cannot write 'PATH': <the problem>.",
// or "" when path may be written.
OX_API String writeTargetError(const String& path);

// The FileReplacement every writer of the product uses: it replaces the file a
// write at path reaches (resolveLinks), so a link stays and the regular file
// it points to gets the new content, and it keeps the rule above: a refused
// target makes no temporary file, and error() is writeTargetError(path).
class OX_API TargetFile : public FileReplacement {
public:
    explicit TargetFile(const String& path);
};

// replaceFile through a TargetFile.
OX_API bool writeTargetFile(const String& path, const void* data, u64 size, String* error = nullptr);
// moveFile of source onto the file a write at path reaches, by the same rule
// (a refused target is left alone and so is source). False with the reason in
// error (when given).
OX_API bool moveToTarget(const String& source, const String& path, String* error = nullptr);
// copyFile of source onto the file a write at path reaches, in the same way.
OX_API bool copyToTarget(const String& source, const String& path, String* error = nullptr);

// ---- locations: get forms say whether they found the place, plain forms never fail
OX_API bool getCurrentDir(String& out);
OX_API String currentDir();
// HOME, else the password database.
OX_API bool getHomeDir(String& out);
OX_API String homeDir();
// TMP, TEMP, TMPDIR, "/tmp", else the current directory; always true.
OX_API bool getTempDir(String& out);
OX_API String tempDir();
// Full path of the running executable; "" on failure (see the error record).
OX_API String exePath();
OX_API String exeDir();
OX_API String appDir();
OX_API String resDir();

// ---- the per-user folder tree -------------------------------------------------
// TOVRA_USER_DIR when it names an existing directory, else "tovra" in the home
// directory (created, with its parents, only when create is true).
OX_API bool getTovraUserDir(String& out, bool create);
OX_API bool getTovraConfigDir(String& out, bool create);
OX_API bool getTovraOutputDir(String& out, bool create);
OX_API bool getTovraPreviewDir(String& out, bool create);
// The folder, or currentDir() when it cannot be found or made.
OX_API String tovraUserDir(bool create);
OX_API String tovraConfigDir(bool create);
OX_API String tovraOutputDir(bool create);
OX_API String tovraPreviewDir(bool create);
// "nodehelp.html" in the user folder; as a "file://" URL when asUrl.
OX_API String tovraNodeHelpPath(bool asUrl);

// ---- file dialogs: block until closed; a cancel gives "" ------------------------
OX_API String browseDir(const String& title, const String& defaultPath);
OX_API String browseFile(const String& title, const String& defaultPath, const String& description,
                         const StringVector& filters);
// The chosen files; a cancel gives a list holding one empty text.
OX_API StringVector browseFiles(const String& title, const String& defaultPath, const String& description,
                                const StringVector& filters);
OX_API String saveFile(const String& title, const String& defaultPath, const String& description,
                       const StringVector& filters);
// Shared by the four above: kind 0 opens, 1 saves, 2 picks a folder. The answer
// split at "|"; an empty answer gives one empty text.
OX_API StringVector fileDialog(int kind, bool multiple, const String& title, const String& defaultPath,
                               const String& description, const StringVector& filters);

// ---- path resolution ------------------------------------------------------------
// The canonical form of the first existing file that path means here: the path
// itself, its name in the search folders (and its relative folder under each),
// or its name with one of the extensions appended; a file name that differs only
// in ASCII case is accepted when the exact one is missing. "" when none is found.
OX_API String resolvePath(const String& path, const StringVector& searchDirs, const StringVector& extensions);
// dirA/stem.ext, then dirB/stem.ext (a missing or file dir stands for its parent);
// out is the canonical form of the first existing one.
OX_API bool findInDirs(String dirA, String stem, String ext, String dirB, String& out);

} // namespace ox::fs
