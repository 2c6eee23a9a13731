#pragma once
// ox::File: the core library's typed file, in text or binary form.
//
// A File is a shared handle: copies (and moves) share one stream, transfer
// buffer, position and error text. Nothing throws; every operation returns a
// success flag or a neutral value (0, an empty String) and leaves a message in
// the file's error text, read with error() or tested with ok(). Only open,
// close, flush and the seeking calls (seek, skip, peek) clear that text, so
// ok() tells whether anything failed since the last of them.
//
// Text form: numbers as decimal text, strings as their bytes, nothing between
// values. Binary form: fixed-width little-endian values, strings prefixed by
// their length as a u64. Reading a single value always reads its binary form.

#include <cstdio>

#include <ox/compress.h>
#include <ox/data_type.h>
#include <ox/math.h>
#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/string_vector.h>

namespace ox {

class StringIO;

namespace impl {

class OX_API File final : public RefCounted {
public:
    static constexpr u64 BufferSize = 1048576;

    File();
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Buffered transfer of n bytes; false with the error text set on failure.
    bool readBytes(void* dst, u64 n);
    bool writeBytes(const void* src, u64 n);
    bool flush();
    // origin: 0 from the start, 2 from the end. Returns the told position,
    // 0 when the seek failed and 2^64-1 when only the tell failed.
    u64 seek(i64 offset, int origin);
    bool close();
    bool readBlockLengths(u64& uncompressed, u64& stored);
    bool writeBlockHeader(u64 uncompressed, u64 stored);

    // Bytes still readable from the logical position.
    u64 remaining() const { return pos < size ? size - pos : 0; }

    std::FILE* stream = nullptr;
    i32 mode = 0;
    i32 format = 0;
    ox::String error;
    u64 size = 0;
    u64 filePos = 0;
    u64 bufStart = 0;
    u64 bufEnd = 0;
    u64 bufUsed = 0;
    unsigned char* buffer = nullptr; // BufferSize bytes
    u64 pos = 0;
};

} // namespace impl

class OX_API File : public RefersTo<impl::File> {
public:
    enum Mode : i32 { Read = 0, Write = 1, Append = 2 };
    enum Format : i32 { Text = 0, Binary = 1 };

    // A new, unopened file.
    File();
    // Copies and moves share the other handle's state; a move keeps the source's reference.
    File(const File& other) = default;
    File(File&& other) = default;
    File& operator=(const File& other) = default;
    File& operator=(File&& other) = default;
    // The last handle closes the file, flushing waiting output.
    ~File() override = default;

    // ---- opening and state --------------------------------------------------
    // Closes first. True when a stream was opened; a failed open sets no
    // message, except that Read refuses an entry that is not a regular file
    // (a FIFO, a device) with the refusal of fs::nonRegularFileError.
    bool open(String path, Mode mode, Format format);
    bool openReadText(String path) { return open(path, Read, Text); }
    bool openReadBinary(String path) { return open(path, Read, Binary); }
    bool openWriteText(String path) { return open(path, Write, Text); }
    bool openWriteBinary(String path) { return open(path, Write, Binary); }
    bool openAppendText(String path) { return open(path, Append, Text); }
    bool openAppendBinary(String path) { return open(path, Append, Binary); }
    bool close();
    bool flush();

    bool ok() const { return m_impl->error.isEmpty(); }
    String error() { return m_impl->error; }
    Format format() const { return static_cast<Format>(m_impl->format); }
    u64 pos() const { return m_impl->pos; }
    u64 len() const { return m_impl->size; }
    bool eof() const { return m_impl->pos >= m_impl->size; }

    // Both flush and drop the read buffer. seek moves to offset from the
    // start, skip to pos + offset; the result is the new position (0 on failure).
    u64 seek(i64 offset);
    u64 skip(i64 offset);
    // The next byte without moving; 0 outside Read mode or on failure.
    unsigned char peek();

    // ---- scalars --------------------------------------------------------------
    bool read(bool& v);
    bool read(char& v);
    bool read(signed char& v);
    bool read(unsigned char& v);
    bool read(short& v);
    bool read(unsigned short& v);
    bool read(int& v);
    bool read(unsigned int& v);
    bool read(long long& v);
    bool read(unsigned long long& v);
    bool read(float& v);
    bool read(double& v);

    bool write(bool v);
    bool write(char v);
    bool write(signed char v);
    bool write(unsigned char v);
    bool write(short v);
    bool write(unsigned short v);
    bool write(int v);
    bool write(unsigned int v);
    bool write(long long v);
    bool write(unsigned long long v);
    bool write(float v);
    bool write(double v);

    // ---- math values (double components) --------------------------------------
    // Binary: the components as doubles; Text: the components joined by one space.
    // Reading needs Read mode and the Binary format.
    bool read(math::MatT<3, double>& v);
    bool read(math::MatT<4, double>& v);
    bool read(math::PosT<2, double>& v);
    bool read(math::PosT<3, double>& v);
    bool read(math::QuatT<double>& v);
    bool read(math::RgbaT<double>& v);
    bool read(math::VecT<2, double>& v);
    bool read(math::VecT<3, double>& v);
    bool read(math::VecT<4, double>& v);

    bool write(const math::MatT<3, double>& v);
    bool write(const math::MatT<4, double>& v);
    bool write(const math::PosT<2, double>& v);
    bool write(const math::PosT<3, double>& v);
    bool write(const math::QuatT<double>& v);
    bool write(const math::RgbaT<double>& v);
    bool write(const math::VecT<2, double>& v);
    bool write(const math::VecT<3, double>& v);
    bool write(const math::VecT<4, double>& v);

    // ---- text -------------------------------------------------------------------
    // Text: the bytes up to the first NUL; Binary: a u64 length, then the bytes.
    bool write(String s);
    bool write(const char* s);
    bool write(const StringIO& s);
    // Text: the whole content (false when it is empty); Binary: a length-prefixed
    // string. A failed read leaves the target unchanged.
    bool read(String& s);
    bool read(StringIO& s);
    bool print(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    bool printLn(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // The whole content of a text file (the position is kept); empty on failure.
    String read();
    // read() split at line feeds, empty lines dropped; one empty line for no content.
    StringVector readLines();

    // ---- byte data and compressed blocks ----------------------------------------
    // Compression::None writes the bytes alone; otherwise a compressed block whose
    // payload is hex text in the Text format.
    bool write(const void* data, u64 size, Compression c);
    bool write(const ds::Vector<unsigned char>& v, Compression c);
    // Compression::None reads v's count bytes (the whole file when v is empty);
    // otherwise one compressed block replaces v's content (empty on failure).
    bool read(ds::Vector<unsigned char>& v, Compression c);

    // ---- typed buffers ----------------------------------------------------------
    // Byte components become one byte run (a compressed block when compress);
    // others are written component by component (binary values or spaced text).
    bool write(BufRef ref, bool compress);
    // Fills the memory ref describes, which the caller owns and has sized.
    bool read(BufRef& ref);

    // ---- raw compressed blocks ---------------------------------------------------
    // Decodes the 21-byte binary block head at data (the caller guarantees 21
    // readable bytes); note that stored comes before uncompressed here.
    static bool decodeRawFileBlock(const unsigned char* data, Compression& c, u64& stored, u64& uncompressed,
                                   unsigned char*& payload);
    // True when v is exactly one whole binary block.
    static bool decodeRawFileData(const ds::Vector<unsigned char>& v, Compression& c, u64& stored,
                                  u64& uncompressed, unsigned char*& payload);

    // ---- stream operators (the flag is dropped) ------------------------------------
    template <class T>
    File& operator>>(T& v)
    {
        read(v);
        return *this;
    }
    File& operator<<(bool v) { return put(v); }
    File& operator<<(char v) { return put(v); }
    File& operator<<(signed char v) { return put(v); }
    File& operator<<(unsigned char v) { return put(v); }
    File& operator<<(short v) { return put(v); }
    File& operator<<(unsigned short v) { return put(v); }
    File& operator<<(int v) { return put(v); }
    File& operator<<(unsigned int v) { return put(v); }
    File& operator<<(long long v) { return put(v); }
    File& operator<<(unsigned long long v) { return put(v); }
    File& operator<<(float v) { return put(v); }
    File& operator<<(double v) { return put(v); }
    File& operator<<(const math::MatT<3, double>& v) { return put(v); }
    File& operator<<(const math::MatT<4, double>& v) { return put(v); }
    File& operator<<(const math::PosT<2, double>& v) { return put(v); }
    File& operator<<(const math::PosT<3, double>& v) { return put(v); }
    File& operator<<(const math::QuatT<double>& v) { return put(v); }
    File& operator<<(const math::RgbaT<double>& v) { return put(v); }
    File& operator<<(const math::VecT<2, double>& v) { return put(v); }
    File& operator<<(const math::VecT<3, double>& v) { return put(v); }
    File& operator<<(const math::VecT<4, double>& v) { return put(v); }
    File& operator<<(const String& v) { return put(v); }
    File& operator<<(const char* v) { return put(v); }
    File& operator<<(const StringIO& v) { return put(v); }
    File& operator<<(const BufRef& v)
    {
        write(v, true);
        return *this;
    }

private:
    template <class T>
    File& put(const T& v)
    {
        write(v);
        return *this;
    }
    bool readGuard();
    bool writeGuard();
    template <class T>
    bool readScalar(T& v);
    template <class T>
    bool writeScalar(T v);
    template <class T>
    bool writeNumber(T v);
    bool readComponents(double* c, int n, const char* what);
    bool writeComponents(const double* c, int n);
    // Reads a u64 length and that many bytes; false leaves out unchanged.
    bool readLengthPrefixed(String& out);
};

} // namespace ox
