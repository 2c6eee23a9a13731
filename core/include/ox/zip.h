#pragma once
// ox::zip::Archive: a small zip reader and writer working by path.
//
// The calls mirror the shape of the plain C zip interface the module exports
// (init, entry count, entry name, supported and folder tests, extract to file,
// add file, finalize, end), so that interface can forward to them one by one.
// Files are streamed by path: neither direction holds a whole entry in memory.
//
// Writing goes to a temporary file in the archive's folder that replaces the
// target only when the archive is finalized, so a failed write leaves any
// previous archive whole. Extraction also writes a temporary file beside the
// target and renames it into place: a link at the target is replaced, never
// written through. An entry never yields more bytes than it declares.

#include <string>

#include <ox/export.h>
#include <ox/types.h>

namespace ox::zip {

// Error codes reported by lastError; errorString gives their text.
enum class Error : i32 {
    None = 0,
    InvalidParameter,
    WrongMode,       // a reader call on a writer or the other way round
    FileOpenFailed,  // archive or source file could not be opened
    NotAnArchive,    // the file is not a readable zip archive
    InvalidIndex,
    UnsupportedEntry, // encrypted, unknown compression method or unsafe name
    ReadFailed,      // an entry could not be read or failed its checksum
    WriteFailed,     // a target or the archive could not be written
    AddFailed,
    FinalizeFailed,
};

class OX_API Archive {
public:
    enum class Mode { Idle, Reading, Writing, Finalized };

    Archive() = default;
    // Discards an unfinished archive (a writer never finalized leaves no file).
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    Mode mode() const { return m_mode; }
    Error lastError() const { return m_error; }
    static const char* errorString(Error e);

    // ---- reading ----------------------------------------------------------------
    bool readerInitFile(const char* path, u32 flags = 0);
    u32 readerGetNumFiles() const;
    // Copies the entry's name (at most size - 1 bytes, zero-terminated) into buf
    // when buf is given; returns the name's length plus one, 0 for a bad index.
    u32 readerGetFilename(u32 index, char* buf, u32 size);
    // Plain or deflated, unencrypted entries whose name stays inside the output
    // folder (no absolute path, drive prefix or ".." component) and that are
    // no link, device or pipe.
    bool readerIsFileSupported(u32 index);
    bool readerIsFileADirectory(u32 index);
    // The size the entry declares it unpacks to; false for a bad index.
    bool readerGetFileSize(u32 index, u64& size);
    // Writes the entry's content to target, replacing an existing file.
    bool readerExtractToFile(u32 index, const char* target, u32 flags = 0);
    // Writes the entry's content as the file name in the open folder folderFd
    // (a descriptor the caller keeps), replacing an existing file or link.
    bool readerExtractAt(u32 index, int folderFd, const char* name);
    bool readerEnd();

    // ---- writing ----------------------------------------------------------------
    bool writerInitFile(const char* path, u64 reserveAtStart = 0);
    // Adds the file at srcPath under entryName, deflated at level (0-9) and
    // read when the archive is finalized.
    bool writerAddFile(const char* entryName, const char* srcPath, u32 level = 1);
    bool writerFinalizeArchive();

    // Ends any mode; a writer that was not finalized is discarded.
    bool end();

    // True for entry names that would leave the output folder when joined to it.
    static bool isUnsafeName(const char* name);

private:
    bool fail(Error e)
    {
        m_error = e;
        return false;
    }

    Mode m_mode = Mode::Idle;
    Error m_error = Error::None;
    void* m_zip = nullptr; // the backend's archive record
    std::string m_path;    // archive being written
    u64 m_entries = 0;     // entries added so far
};

} // namespace ox::zip
