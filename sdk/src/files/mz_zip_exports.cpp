// The module's plain C zip interface over ox::zip::Archive. Each call checks
// its record, forwards to the archive object and keeps the archive's error in
// the record, so ox_mz_zip_get_last_error works after the object is gone.

#include "files/mz_zip_exports.h"

#include <cstring>
#include <new>

#include <ox/zip.h>

namespace {

using ox::zip::Archive;
using ox::zip::Error;

// Stored in the record's mode field. Idle has to be 0, because a record cleared by
// ox_mz_zip_zero_struct must count as idle.
enum : ox_mz_uint { ModeIdle = 0, ModeReading = 1, ModeWriting = 2 };

Archive* archiveOf(ox_mz_zip_archive* zip)
{
    // Null stands for a missing record as well as for one with nothing open.
    return zip ? static_cast<Archive*>(zip->archive) : nullptr;
}

// Returns 0 so that callers can record the error and leave in one statement; a null record is
// accepted and nothing is stored.
ox_mz_bool fail(ox_mz_zip_archive* zip, Error e)
{
    if (zip)
        zip->lastError = static_cast<ox_mz_zip_error>(e);
    return 0;
}

// Copies the archive's error into the record after a failed call.
ox_mz_bool result(ox_mz_zip_archive* zip, Archive* a, bool ok)
{
    // A failure for which the archive names no error is recorded as InvalidParameter, so a failed
    // call does not leave 0 behind. Success leaves lastError as it was.
    if (!ok)
        return fail(zip, a->lastError() == Error::None ? Error::InvalidParameter : a->lastError());
    return 1;
}

// The record's archive when it is open in mode, else null with WrongMode (or
// InvalidParameter for a missing record) recorded.
Archive* openArchive(ox_mz_zip_archive* zip, ox_mz_uint mode)
{
    Archive* a = archiveOf(zip);
    if (!a) {
        fail(zip, Error::InvalidParameter);
        return nullptr;
    }
    if (zip->mode != mode) {
        fail(zip, Error::WrongMode);
        return nullptr;
    }
    return a;
}

ox_mz_bool startArchive(ox_mz_zip_archive* zip, ox_mz_uint mode, Archive*& a)
{
    if (!zip)
        return 0;
    // A record already in use is refused and its archive left alone; it must be ended before it is
    // opened again. The test reads both fields, hence the need to zero a new record first.
    if (zip->archive || zip->mode != ModeIdle)
        return fail(zip, Error::WrongMode);
    a = new (std::nothrow) Archive();
    if (!a)
        return fail(zip, Error::InvalidParameter);
    // From here the record owns the archive, and dropArchive is what deletes it.
    zip->archive = a;
    zip->mode = mode;
    zip->lastError = 0;
    return 1;
}

// Needs a non-null record. It leaves lastError alone, so an error outlives the archive object.
void dropArchive(ox_mz_zip_archive* zip)
{
    delete archiveOf(zip);
    zip->archive = nullptr;
    zip->mode = ModeIdle;
}

} // namespace

OX_C_API void ox_mz_zip_zero_struct(ox_mz_zip_archive* zip)
{
    // Clears the bytes only. An open record must be ended first, because its archive pointer is
    // forgotten here without being deleted.
    if (zip)
        std::memset(zip, 0, sizeof(*zip));
}

OX_C_API ox_mz_bool ox_mz_zip_reader_init_file(ox_mz_zip_archive* zip, const char* path, ox_mz_uint flags)
{
    Archive* a = nullptr;
    if (!startArchive(zip, ModeReading, a))
        return 0;
    if (!a->readerInitFile(path, flags)) {
        // The error is copied out first, since dropArchive deletes the object that holds it. The
        // record is idle again afterwards, so another init call may follow.
        const Error e = a->lastError();
        dropArchive(zip);
        return fail(zip, e == Error::None ? Error::FileOpenFailed : e);
    }
    return 1;
}

OX_C_API ox_mz_uint ox_mz_zip_reader_get_num_files(ox_mz_zip_archive* zip)
{
    Archive* a = openArchive(zip, ModeReading);
    // Zero can mean an empty archive or a record not open for reading; only the second records an
    // error.
    return a ? a->readerGetNumFiles() : 0;
}

OX_C_API ox_mz_uint ox_mz_zip_reader_get_filename(ox_mz_zip_archive* zip, ox_mz_uint index, char* buf,
                                                  ox_mz_uint size)
{
    Archive* a = openArchive(zip, ModeReading);
    if (!a) {
        // Leaves an empty string in buf, so a caller that ignores the return value does not read
        // stale text.
        if (buf && size)
            buf[0] = 0;
        return 0;
    }
    const ox_mz_uint n = a->readerGetFilename(index, buf, size);
    if (n == 0)
        fail(zip, a->lastError() == Error::None ? Error::InvalidIndex : a->lastError());
    return n;
}

OX_C_API ox_mz_bool ox_mz_zip_reader_is_file_supported(ox_mz_zip_archive* zip, ox_mz_uint index)
{
    Archive* a = openArchive(zip, ModeReading);
    // A 0 may mean "no" or that the question could not be answered; errors of the archive itself
    // are not copied to the record here.
    return a && a->readerIsFileSupported(index) ? 1 : 0;
}

OX_C_API ox_mz_bool ox_mz_zip_reader_is_file_a_directory(ox_mz_zip_archive* zip, ox_mz_uint index)
{
    Archive* a = openArchive(zip, ModeReading);
    return a && a->readerIsFileADirectory(index) ? 1 : 0;
}

OX_C_API ox_mz_bool ox_mz_zip_reader_extract_to_file(ox_mz_zip_archive* zip, ox_mz_uint index,
                                                     const char* target, ox_mz_uint flags)
{
    Archive* a = openArchive(zip, ModeReading);
    if (!a)
        return 0;
    if (!target)
        return fail(zip, Error::InvalidParameter);
    return result(zip, a, a->readerExtractToFile(index, target, flags));
}

OX_C_API ox_mz_bool ox_mz_zip_reader_end(ox_mz_zip_archive* zip)
{
    // A record open for writing is refused with WrongMode and stays open; ox_mz_zip_end closes
    // either kind.
    if (!openArchive(zip, ModeReading))
        return 0;
    dropArchive(zip);
    return 1;
}

OX_C_API ox_mz_bool ox_mz_zip_writer_init_file(ox_mz_zip_archive* zip, const char* path,
                                               unsigned long long reserveAtStart)
{
    Archive* a = nullptr;
    if (!startArchive(zip, ModeWriting, a))
        return 0;
    if (!a->writerInitFile(path, reserveAtStart)) {
        // As in the reader's init, the error has to be read before the archive is deleted.
        const Error e = a->lastError();
        dropArchive(zip);
        return fail(zip, e == Error::None ? Error::FileOpenFailed : e);
    }
    return 1;
}

OX_C_API ox_mz_bool ox_mz_zip_writer_add_file(ox_mz_zip_archive* zip, const char* entryName, const char* srcPath,
                                              const void* comment, unsigned short commentSize,
                                              ox_mz_uint levelAndFlags)
{
    Archive* a = openArchive(zip, ModeWriting);
    if (!a)
        return 0;
    // Entry comments are not stored by the archive layer.
    if (comment && commentSize != 0)
        return fail(zip, Error::InvalidParameter);
    // Only the low four bits are used: 0x109 gives level 9, while 0x0A gives 10 and is refused.
    const ox_mz_uint level = levelAndFlags & 0xFu;
    if (level > 9)
        return fail(zip, Error::InvalidParameter);
    return result(zip, a, a->writerAddFile(entryName, srcPath, level));
}

OX_C_API ox_mz_bool ox_mz_zip_writer_finalize_archive(ox_mz_zip_archive* zip)
{
    Archive* a = openArchive(zip, ModeWriting);
    if (!a)
        return 0;
    // The record stays in ModeWriting until it is ended, so the archive's own mode is asked
    // whether it is still writing.
    if (a->mode() != Archive::Mode::Writing)
        return fail(zip, Error::WrongMode);
    return result(zip, a, a->writerFinalizeArchive());
}

OX_C_API ox_mz_bool ox_mz_zip_writer_end(ox_mz_zip_archive* zip)
{
    if (!openArchive(zip, ModeWriting))
        return 0;
    // Does not finalize: that is a separate call, to be made before this one while the archive
    // still exists.
    dropArchive(zip);
    return 1;
}

OX_C_API ox_mz_zip_error ox_mz_zip_get_last_error(ox_mz_zip_archive* zip)
{
    // Reading the error does not clear it. It stays until another failure replaces it, or a new
    // init or zeroing resets it.
    return zip ? zip->lastError : static_cast<ox_mz_zip_error>(Error::InvalidParameter);
}

OX_C_API const char* ox_mz_zip_get_error_string(ox_mz_zip_error error)
{
    return Archive::errorString(static_cast<Error>(error));
}

OX_C_API ox_mz_bool ox_mz_zip_end(ox_mz_zip_archive* zip)
{
    if (!zip)
        return 0;
    // Nothing open is fine and still returns 1; a null record is the only failure.
    if (zip->archive)
        dropArchive(zip);
    zip->mode = ModeIdle;
    return 1;
}
