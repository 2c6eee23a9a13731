#pragma once
// The module's plain C zip interface: the call shapes of the miniz zip reader
// and writer, served by ox::zip::Archive. A caller owns an ox_mz_zip_archive
// record, zeroes it with ox_mz_zip_zero_struct, opens it with one of the init
// calls and closes it with ox_mz_zip_end (or the reader's or writer's end).

#include <ox/export.h>

extern "C" {

typedef int ox_mz_bool;    // 0 failure, 1 success
typedef unsigned ox_mz_uint;

// Error codes of ox_mz_zip_get_last_error: 0 for none, else the codes of
// ox::zip::Error.
typedef int ox_mz_zip_error;

// The caller's archive record. Only the calls below read or change it.
typedef struct ox_mz_zip_archive {
    void* archive;               // the archive object while open, else null
    ox_mz_zip_error lastError;   // error of the last failed call
    ox_mz_uint mode;             // 0 idle, 1 reading, 2 writing
    unsigned long long reserved; // stays zero
} ox_mz_zip_archive;

OX_C_API void ox_mz_zip_zero_struct(ox_mz_zip_archive* zip);

OX_C_API ox_mz_bool ox_mz_zip_reader_init_file(ox_mz_zip_archive* zip, const char* path, ox_mz_uint flags);
OX_C_API ox_mz_uint ox_mz_zip_reader_get_num_files(ox_mz_zip_archive* zip);
// The length of the entry's name plus one (0 for a bad index); the name,
// zero-terminated and cut to size - 1 bytes, goes to buf when buf is given.
OX_C_API ox_mz_uint ox_mz_zip_reader_get_filename(ox_mz_zip_archive* zip, ox_mz_uint index, char* buf,
                                                  ox_mz_uint size);
OX_C_API ox_mz_bool ox_mz_zip_reader_is_file_supported(ox_mz_zip_archive* zip, ox_mz_uint index);
OX_C_API ox_mz_bool ox_mz_zip_reader_is_file_a_directory(ox_mz_zip_archive* zip, ox_mz_uint index);
OX_C_API ox_mz_bool ox_mz_zip_reader_extract_to_file(ox_mz_zip_archive* zip, ox_mz_uint index,
                                                     const char* target, ox_mz_uint flags);
OX_C_API ox_mz_bool ox_mz_zip_reader_end(ox_mz_zip_archive* zip);

OX_C_API ox_mz_bool ox_mz_zip_writer_init_file(ox_mz_zip_archive* zip, const char* path,
                                               unsigned long long reserveAtStart);
// Adds the file at srcPath as entryName; the comment must be empty; the low
// four bits of levelAndFlags are the deflate level.
OX_C_API ox_mz_bool ox_mz_zip_writer_add_file(ox_mz_zip_archive* zip, const char* entryName, const char* srcPath,
                                              const void* comment, unsigned short commentSize,
                                              ox_mz_uint levelAndFlags);
OX_C_API ox_mz_bool ox_mz_zip_writer_finalize_archive(ox_mz_zip_archive* zip);
OX_C_API ox_mz_bool ox_mz_zip_writer_end(ox_mz_zip_archive* zip);

OX_C_API ox_mz_zip_error ox_mz_zip_get_last_error(ox_mz_zip_archive* zip);
// Text of an error code; null for 0 (no error).
OX_C_API const char* ox_mz_zip_get_error_string(ox_mz_zip_error error);
// Ends whatever the record has open; true when nothing failed (also for a
// record that was never opened).
OX_C_API ox_mz_bool ox_mz_zip_end(ox_mz_zip_archive* zip);

} // extern "C"
