// ox::File: buffered typed reading and writing over a stdio stream.

#include <ox/file.h>

#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include <ox/error.h>
#include <ox/fs.h>
#include <ox/path.h>
#include <ox/string_io.h>

namespace ox {

namespace {

// Calls on the public class check the stream and the mode, turn written values into decimal text
// or little-endian bytes according to the format, and hand them to writeBytes and readBytes of the
// inner object, which share one buffer for both directions. The inner object tracks two positions:
// pos is where the caller stands, while filePos follows the stream, which runs ahead of pos during
// buffered reads. Seeking goes through flush, which sends or drops the buffer and brings the two
// together. A failure leaves a message in error, which a later flush, seek or close clears or
// replaces.
constexpr bool kHostLittleEndian = std::endian::native == std::endian::little;

// Converts between host order and the little-endian order of the file. Reversing bytes is its own
// inverse, so reads and writes share it: on a big-endian host a 4-byte 300 (00 00 01 2C) becomes
// 2C 01 00 00, and on a little-endian host it passes through unchanged.
template <class T>
T swapBytes(T v)
{
    if constexpr (kHostLittleEndian || sizeof(T) == 1) {
        return v;
    } else {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(b[i], b[sizeof(T) - 1 - i]);
        std::memcpy(&v, b, sizeof(T));
        return v;
    }
}

// Upper bound on the characters of one number in a text block head; u64 needs 20.
constexpr int kMaxHeadDigits = 32;

// A failed write, flush or close: the system's reason goes to the current-error
// record for callers that name it. A short write for which the system gives no
// reason is said as such, never as the "Success" of errno 0.
void recordWriteFailure()
{
    // This test works because callers set errno to 0 just before the system call; a stale value
    // from an earlier failure would otherwise be recorded as the reason.
    if (errno != 0)
        os::captureCurrentError("File");
    else
        os::setCurrentError(-1, "File", "the system wrote less than asked without giving a reason");
}

} // namespace

// ---- impl::File -------------------------------------------------------------

namespace impl {

// The buffer is never zeroed: a read takes only bytes a fill put there and a
// write sends only bytes it copied in (zeroing 1 MiB on every open, flush, seek
// and close cost more than the transfers of small files).
File::File() : buffer(new unsigned char[BufferSize])
{
}

File::~File()
{
    // Closing must come before the buffer is freed, because close flushes bytes still held in it.
    // The result is dropped here, so a caller who needs to know whether the last bytes reached the
    // file has to call close itself.
    close();
    delete[] buffer;
}

// Copies n bytes from the buffer and refills it as often as needed, so a request may be larger
// than the buffer. While bytes are held, bufStart is the file offset of buffer[0], bufEnd the
// offset past the last held byte, and bufStart + bufUsed equals pos.
bool File::readBytes(void* dst, u64 n)
{
    unsigned char* out = static_cast<unsigned char*>(dst);
    for (;;) {
        // Refill only once everything held has been consumed, so a zero-length
        // read right after a fill cannot make the next read skip a chunk.
        if (bufStart + bufUsed >= bufEnd) {
            // A fill stops at the recorded file size. With a 1 MiB buffer, a 2.5 MiB file arrives
            // in chunks of 1, 1 and 0.5 MiB. At the end of the file the chunk is 0, no read is
            // made, and the range check below decides the outcome.
            const u64 chunk = filePos < size ? std::min<u64>(BufferSize, size - filePos) : 0;
            const u64 got = chunk ? fs::Fread(buffer, 1, chunk, stream) : 0;
            if (got < chunk) {
                error = ox::String::format("Fread failed. Requested %llu, read %llu.", (unsigned long long)chunk,
                                       (unsigned long long)got);
                return false;
            }
            bufStart = filePos;
            bufEnd = filePos + chunk;
            bufUsed = 0;
            filePos += chunk;
        }
        // The check runs before any copying, so a request that reaches past the end leaves pos
        // where it was. The second test catches a huge n whose sum with the offset wraps around to
        // a small number.
        if (bufStart + bufUsed + n > size || n > size) {
            error = "Attempted to read beyond file size.";
            return false;
        }
        const u64 avail = bufEnd - bufStart - bufUsed;
        if (n <= avail) {
            if (n)
                std::memcpy(out, buffer + bufUsed, n);
            bufUsed += n;
            pos += n;
            return true;
        }
        // The request spans chunks: hand over what is held, then mark the buffer as empty at
        // filePos so that the next pass refills it. With 10 bytes held and 25 wanted, 10 are
        // copied here and n becomes 15.
        if (avail)
            std::memcpy(out, buffer + bufUsed, avail);
        out += avail;
        n -= avail;
        pos += avail;
        bufUsed = 0;
        bufStart = bufEnd = filePos;
    }
}

// Collects small writes in the buffer and sends it when the next piece would not fit. True
// therefore means the bytes were accepted, not that they reached the system; a later write, flush
// or close may still report the failure.
bool File::writeBytes(const void* src, u64 n)
{
    if (bufUsed + n > BufferSize) {
        errno = 0;
        const u64 written = fs::Fwrite(buffer, 1, bufUsed, stream);
        if (written != bufUsed) {
            recordWriteFailure();
            error = ox::String::format("Fwrite failed. Requested %llu, read %llu.", (unsigned long long)bufUsed,
                                   (unsigned long long)written);
            return false;
        }
        bufUsed = 0;
    }
    if (n <= BufferSize) {
        if (n)
            std::memcpy(buffer + bufUsed, src, n);
        bufUsed += n;
        pos += n;
        return true;
    }
    // A piece larger than the whole buffer goes straight to the stream. The held bytes were sent
    // above, which keeps the order of the output.
    errno = 0;
    const u64 written = fs::Fwrite(src, 1, n, stream);
    if (written != n) {
        recordWriteFailure();
        error = ox::String::format("Fwrite failed. Requested %llu, read %llu.", (unsigned long long)n,
                               (unsigned long long)written);
        return false;
    }
    filePos += n;
    pos += n;
    return true;
}

// In the writing modes this sends the held bytes and then flushes the stream; in read mode it
// drops the bytes read ahead. Without a stream it just clears error and succeeds.
bool File::flush()
{
    error = ox::String();
    if (!stream)
        return true;
    if (mode != ox::File::Read) {
        bool result = true;
        if (bufUsed > 0) {
            errno = 0;
            const u64 written = fs::Fwrite(buffer, 1, bufUsed, stream);
            if (written != bufUsed) {
                recordWriteFailure();
                error = "Fwrite failed. ";
                result = false;
            }
        }
        // The buffer is emptied even when the write failed, so a second flush does not send the
        // same bytes again.
        bufStart = bufEnd = bufUsed = 0;
        errno = 0;
        if (fs::Fflush(stream) != 0) {
            // If the buffer write failed, its reason is already recorded and must not be
            // overwritten by that of the flush.
            if (result)
                recordWriteFailure();
            result = false;
        }
        if (!result)
            error = error + "fflush failed.";
        // The stream is asked for its position because writeBytes does not advance filePos when it
        // sends the buffer.
        const i64 told = fs::Ftell(stream);
        if (told == -1) {
            error = "Tell failed.";
            pos = filePos;
        } else {
            filePos = pos = static_cast<u64>(told);
        }
        return result;
    }
    bufStart = bufEnd = bufUsed = 0;
    // The stream stands past the dropped bytes; move it back to the logical
    // position so the next read continues there instead of skipping them.
    if (filePos != pos && fs::Fseek(stream, static_cast<i64>(pos), SEEK_SET) == 0)
        filePos = pos;
    return true;
}

u64 File::seek(i64 offset, int origin)
{
    if (!stream) {
        error = "Cannot seek, file is not opened.";
        return 0;
    }
    // Held bytes have to be dealt with before the stream moves: unsent ones would land at the new
    // offset, and bytes read ahead would be served from the old one. This also resets error, so
    // callers that want to report a failure set their message after seeking.
    flush();
    if (fs::Fseek(stream, offset, origin) != 0) {
        error = "Seek failed, returning zero.";
        return 0;
    }
    const i64 told = fs::Ftell(stream);
    if (told == -1)
        error = "Tell failed.";
    else
        filePos = static_cast<u64>(told);
    pos = filePos;
    return static_cast<u64>(told);
}

bool File::close()
{
    error = ox::String();
    bool result = true;
    if (stream) {
        // flush and Fclose are both attempted whatever the first returns, and the system's reason
        // is taken from the first one that fails.
        const bool flushed = flush();
        errno = 0;
        const bool closed = fs::Fclose(stream) == 0;
        if (flushed && !closed)
            recordWriteFailure();
        if (!flushed || !closed) {
            error = "Fclose failed.";
            result = false;
        }
    }
    // The stream is forgotten even if closing failed, since a stdio stream may not be used again
    // after fclose. Mode and format fall back to Read and Text, so a closed file counts as being
    // in read mode.
    stream = nullptr;
    mode = ox::File::Read;
    format = ox::File::Text;
    size = filePos = bufStart = bufEnd = bufUsed = pos = 0;
    return result;
}

// Writes the head that precedes a compressed payload. For 300 bytes stored as 120, the Text format
// gives ".1.300.120."; Binary puts each length in 8 little-endian bytes, which makes the head 3 +
// 8 + 1 + 8 + 1 = 21 bytes.
bool File::writeBlockHeader(u64 uncompressed, u64 stored)
{
    auto number = [this](u64 v) {
        if (format == ox::File::Text) {
            const ox::String s = ox::String::format(static_cast<unsigned long long>(v), ox::String::Decimal);
            return writeBytes(s.buf(), s.len());
        }
        const u64 raw = swapBytes(v);
        return writeBytes(&raw, 8);
    };
    return writeBytes(".1.", 3) && number(uncompressed) && writeBytes(".", 1) && number(stored) &&
           writeBytes(".", 1);
}

// Reads back what writeBlockHeader produced and leaves the position on the first payload byte. A
// mismatch returns false with the bytes read so far consumed; nothing here moves the position
// back.
bool File::readBlockLengths(u64& uncompressed, u64& stored)
{
    uncompressed = 0;
    stored = 0;
    char c = 0;
    if (!readBytes(&c, 1) || c != '.')
        return false;
    if (!readBytes(&c, 1) || c != '1')
        return false;
    if (!readBytes(&c, 1) || c != '.')
        return false;
    // Binary lengths are read by width and not up to a dot, because one of their 8 bytes may
    // itself have the value of '.'.
    if (mode == ox::File::Read && format == ox::File::Binary) {
        u64 v = 0;
        if (!readBytes(&v, 8))
            return false;
        uncompressed = swapBytes(v);
        if (!readBytes(&c, 1) || c != '.')
            return false;
        if (!readBytes(&v, 8))
            return false;
        stored = swapBytes(v);
        return readBytes(&c, 1) && c == '.';
    }
    auto number = [&](u64& out) {
        char digits[kMaxHeadDigits + 1] = {};
        int n = 0;
        for (;;) {
            if (!readBytes(&c, 1))
                return false;
            if (c == '.')
                break;
            // A run of 32 characters is accepted if a dot follows; one more is refused. This
            // bounds the scan on damaged input and keeps the last array element as the terminating
            // zero.
            if (n == kMaxHeadDigits)
                return false;
            digits[n++] = c;
        }
        unsigned long long v = 0;
        if (!ox::String::parse(ox::String(digits, static_cast<u64>(n)), v, ox::String::Decimal))
            return false;
        out = v;
        return true;
    };
    return number(uncompressed) && number(stored);
}

} // namespace impl

// ---- opening and state ---------------------------------------------------------

File::File() : RefersTo(new impl::File())
{
}

bool File::open(String path, Mode mode, Format format)
{
    impl::File& f = *m_impl;
    // Any file still open is closed first, and its outcome is not reported. This has to precede
    // the two assignments below, because close resets mode and format.
    f.close();
    f.mode = mode;
    f.format = format;
    const Path p(path, true);
    const String name = p.isFile() ? p.canonical() : path;
    switch (mode) {
    case Read: {
        // Never a FIFO or a device: its open could wait for a writer forever.
        String refusal;
        f.stream = fs::FopenRegular(name, &refusal);
        if (!f.stream)
            f.error = refusal;
        if (f.stream) {
            // Seeking to the end yields the size that later bounds every buffered read. It is
            // taken once, so bytes appended to the file afterwards are not seen.
            f.size = f.seek(0, SEEK_END);
            if (f.seek(0, SEEK_SET) != 0) {
                // close resets mode and format and clears error, so the requested values and the
                // message are set after it.
                f.close();
                f.mode = mode;
                f.format = format;
                f.error = "Failed to rewind file while opening.";
                return false;
            }
        }
        break;
    }
    case Write:
        f.stream = fs::Fopen(name, "wb");
        break;
    case Append:
        f.stream = fs::Fopen(name, "ab");
        // The C standard leaves the initial position of an append stream to the implementation;
        // seeking to the end makes pos and size agree with the existing content.
        if (f.stream)
            f.size = f.seek(0, SEEK_END);
        break;
    }
    return f.stream != nullptr;
}

bool File::close()
{
    return m_impl->close();
}

bool File::flush()
{
    return m_impl->flush();
}

u64 File::seek(i64 offset)
{
    return m_impl->seek(offset, SEEK_SET);
}

u64 File::skip(i64 offset)
{
    // The target is computed from the logical position, so bytes read ahead do not count. At pos
    // 10, skip(-4) goes to offset 6.
    return m_impl->seek(static_cast<i64>(m_impl->pos) + offset, SEEK_SET);
}

// Reads one byte and seeks back to where it was. The result is 0 at the end of the file as well as
// for a real zero byte. Each call on an open file drops the buffer, so the next read fills it
// again; this is costly in a loop.
unsigned char File::peek()
{
    impl::File& f = *m_impl;
    if (f.mode != Read) {
        f.error = "File::peek() only supported in read mode.";
        return 0;
    }
    const u64 saved = f.pos;
    unsigned char c = 0;
    if (!f.stream)
        f.error = "File not successfully opened, cannot read.";
    else if (!f.readBytes(&c, 1))
        c = 0;
    f.seek(static_cast<i64>(saved), SEEK_SET);
    return c;
}

bool File::readGuard()
{
    if (!m_impl->stream) {
        m_impl->error = "File not successfully opened, cannot read.";
        return false;
    }
    if (m_impl->mode != Read) {
        m_impl->error = "Cannot write while in write mode.";
        return false;
    }
    return true;
}

bool File::writeGuard()
{
    // The stream is tested first because a closed file has its mode reset to Read and would
    // otherwise be reported as opened for reading.
    if (!m_impl->stream) {
        m_impl->error = "File not successfully opened, cannot write.";
        return false;
    }
    if (m_impl->mode == Read) {
        m_impl->error = "Cannot write while in read mode.";
        return false;
    }
    return true;
}

// ---- scalars ----------------------------------------------------------------------

template <class T>
bool File::readScalar(T& v)
{
    if (!readGuard())
        return false;
    T raw;
    if (!m_impl->readBytes(&raw, sizeof(T)))
        return false;
    v = swapBytes(raw);
    return true;
}

// Has no guard of its own; callers run writeGuard first.
template <class T>
bool File::writeScalar(T v)
{
    const T raw = swapBytes(v);
    return m_impl->writeBytes(&raw, sizeof(T));
}

// Integers: decimal text in the Text format, little-endian bits in Binary.
template <class T>
bool File::writeNumber(T v)
{
    if (!writeGuard())
        return false;
    if (m_impl->format == Text) {
        const String s = String::format(v, String::Decimal);
        return m_impl->writeBytes(s.buf(), s.len());
    }
    return writeScalar(v);
}

bool File::read(bool& v)
{
    // The byte is normalised: any value but 0 reads as true, so a corrupt byte
    // cannot leave an invalid bool behind.
    unsigned char b = 0;
    if (!readScalar(b))
        return false;
    v = b != 0;
    return true;
}

bool File::read(char& v) { return readScalar(v); }
bool File::read(signed char& v) { return readScalar(v); }
bool File::read(unsigned char& v) { return readScalar(v); }
bool File::read(short& v) { return readScalar(v); }
bool File::read(unsigned short& v) { return readScalar(v); }
bool File::read(int& v) { return readScalar(v); }
bool File::read(unsigned int& v) { return readScalar(v); }
bool File::read(long long& v) { return readScalar(v); }
bool File::read(unsigned long long& v) { return readScalar(v); }

bool File::read(float& v)
{
    // The value travels as an integer of the same width, so any byte swap works on plain bits and
    // not on a floating-point value.
    u32 bits = 0;
    if (!readScalar(bits))
        return false;
    v = std::bit_cast<float>(bits);
    return true;
}

bool File::read(double& v)
{
    u64 bits = 0;
    if (!readScalar(bits))
        return false;
    v = std::bit_cast<double>(bits);
    return true;
}

bool File::write(bool v)
{
    if (!writeGuard())
        return false;
    if (m_impl->format == Text) {
        const String s = String::format(v);
        return m_impl->writeBytes(s.buf(), s.len());
    }
    const unsigned char b = v ? 1 : 0;
    return m_impl->writeBytes(&b, 1);
}

// A char is a character and goes out as one byte in both formats, whereas signed and unsigned char
// count as numbers: in Text, 'A' gives "A" but a signed char of 65 gives "65".
bool File::write(char v)
{
    if (!writeGuard())
        return false;
    return m_impl->writeBytes(&v, 1);
}

bool File::write(signed char v) { return writeNumber(v); }
bool File::write(unsigned char v) { return writeNumber(v); }
bool File::write(short v) { return writeNumber(v); }
bool File::write(unsigned short v) { return writeNumber(v); }
bool File::write(int v) { return writeNumber(v); }
bool File::write(unsigned int v) { return writeNumber(v); }
bool File::write(long long v) { return writeNumber(v); }
bool File::write(unsigned long long v) { return writeNumber(v); }

bool File::write(float v)
{
    if (!writeGuard())
        return false;
    if (m_impl->format == Text) {
        const String s = String::format(v);
        return m_impl->writeBytes(s.buf(), s.len());
    }
    return writeScalar(std::bit_cast<u32>(v));
}

bool File::write(double v)
{
    if (!writeGuard())
        return false;
    if (m_impl->format == Text) {
        const String s = String::format(v);
        return m_impl->writeBytes(s.buf(), s.len());
    }
    return writeScalar(std::bit_cast<u64>(v));
}

// ---- math values ----------------------------------------------------------------------

bool File::readComponents(double* c, int n, const char* what)
{
    if (m_impl->mode != Read || m_impl->format != Binary) {
        m_impl->error = String::format("read(%s&) not supported in text mode.", what);
        return false;
    }
    for (int i = 0; i < n; ++i)
        if (!read(c[i]))
            return false;
    return true;
}

// Binary takes 8 bytes per component, 128 for a Mat4. Text joins the components with single spaces
// and puts none at either end.
bool File::writeComponents(const double* c, int n)
{
    if (m_impl->mode != Read && m_impl->format == Binary) {
        for (int i = 0; i < n; ++i)
            if (!write(c[i]))
                return false;
        return true;
    }
    // Read mode also ends up here, in either format; the write below then refuses it through
    // writeGuard and sets the message.
    String text;
    for (int i = 0; i < n; ++i)
        text = i ? text + " " + String::format(c[i]) : String::format(c[i]);
    return write(text);
}

bool File::read(math::MatT<3, double>& v) { return readComponents(v.data(), 9, "Mat3"); }
bool File::read(math::MatT<4, double>& v) { return readComponents(v.data(), 16, "Mat4"); }
bool File::read(math::PosT<2, double>& v) { return readComponents(v.data(), 2, "Pos2"); }
bool File::read(math::PosT<3, double>& v) { return readComponents(v.data(), 3, "Pos3"); }
bool File::read(math::QuatT<double>& v) { return readComponents(v.data(), 4, "Quat"); }
bool File::read(math::RgbaT<double>& v) { return readComponents(v.data(), 4, "Rgba"); }
bool File::read(math::VecT<2, double>& v) { return readComponents(v.data(), 2, "Vec2"); }
bool File::read(math::VecT<3, double>& v) { return readComponents(v.data(), 3, "Vec3"); }
bool File::read(math::VecT<4, double>& v) { return readComponents(v.data(), 4, "Vec4"); }

bool File::write(const math::MatT<3, double>& v) { return writeComponents(v.data(), 9); }
bool File::write(const math::MatT<4, double>& v) { return writeComponents(v.data(), 16); }
bool File::write(const math::PosT<2, double>& v) { return writeComponents(v.data(), 2); }
bool File::write(const math::PosT<3, double>& v) { return writeComponents(v.data(), 3); }
bool File::write(const math::QuatT<double>& v) { return writeComponents(v.data(), 4); }
bool File::write(const math::RgbaT<double>& v) { return writeComponents(v.data(), 4); }
bool File::write(const math::VecT<2, double>& v) { return writeComponents(v.data(), 2); }
bool File::write(const math::VecT<3, double>& v) { return writeComponents(v.data(), 3); }
bool File::write(const math::VecT<4, double>& v) { return writeComponents(v.data(), 4); }

// ---- text -------------------------------------------------------------------------------

bool File::write(const char* s)
{
    if (!writeGuard())
        return false;
    const u64 n = s ? std::strlen(s) : 0;
    if (m_impl->format == Binary)
        write(static_cast<unsigned long long>(n));
    return n == 0 || m_impl->writeBytes(s, n);
}

bool File::write(String s)
{
    return write(s.buf());
}

bool File::write(const StringIO& s)
{
    return write(s.buf());
}

bool File::print(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const String s = String::formatv(fmt, args);
    va_end(args);
    return write(s.buf());
}

bool File::printLn(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The newline is added before writing, so in Binary it is part of the counted length:
    // printLn("ab") stores a length of 3.
    const String s = String::formatv(fmt, args) + "\n";
    va_end(args);
    return write(s.buf());
}

// Reads the Binary form of a string. A length of 0 is a valid empty string and succeeds; on
// failure out keeps its old value, since it is assigned after all bytes have arrived.
bool File::readLengthPrefixed(String& out)
{
    unsigned long long n = 0;
    if (!read(n))
        return false;
    if (n == 0) {
        out = String();
        return true;
    }
    // The length comes from the file: check it against what is left before
    // setting any memory aside for it.
    if (n > m_impl->remaining()) {
        m_impl->error = "Attempted to read beyond file size.";
        return false;
    }
    // The non-throwing form turns a failed allocation into an ordinary error return, as a large
    // file can still ask for more memory than there is.
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[n]);
    if (!bytes) {
        m_impl->error = "Attempted to read beyond file size.";
        return false;
    }
    if (!m_impl->readBytes(bytes.get(), n))
        return false;
    out = String(bytes.get(), n);
    return true;
}

bool File::read(String& s)
{
    if (!readGuard())
        return false;
    // In Text the whole file is returned whatever the position, and the position stays put, so a
    // second call gives the same text. An empty file yields false here, unlike an empty string in
    // Binary.
    if (m_impl->format == Text) {
        s = read();
        return !s.isEmpty();
    }
    return readLengthPrefixed(s);
}

bool File::read(StringIO& s)
{
    if (!readGuard())
        return false;
    if (m_impl->format == Text) {
        s = read();
        return !s.isEmpty();
    }
    String text;
    if (!readLengthPrefixed(text))
        return false;
    s = text;
    return true;
}

String File::read()
{
    impl::File& f = *m_impl;
    if (!readGuard())
        return String();
    if (f.format == Binary) {
        f.error = "read() is not supported in binary mode.";
        return String();
    }
    std::unique_ptr<char[]> block(new (std::nothrow) char[f.size + 1]);
    if (!block) {
        f.error = "Failed to read file.";
        return String();
    }
    // The read goes to the stream directly, past the buffer, so both seeks are needed: the first
    // empties the buffer and rewinds, the second brings filePos back in line with the stream and
    // restores the caller's position.
    const u64 saved = f.pos;
    f.seek(0, SEEK_SET);
    const u64 got = f.size ? fs::Fread(block.get(), 1, f.size, f.stream) : 0;
    f.seek(static_cast<i64>(saved), SEEK_SET);
    // Tested after the seek back, which clears error and would wipe a message set earlier.
    if (got < f.size) {
        f.error = "Failed to read file.";
        return String();
    }
    block[f.size] = 0;
    return String(block.get(), f.size);
}

StringVector File::readLines()
{
    // Splits what read() returns, so it covers the file from its start and needs the Text format;
    // after a failed read an empty string is split.
    return read().split('\n', true, false);
}

// ---- byte data and compressed blocks ---------------------------------------------------

bool File::write(const void* data, u64 size, Compression c)
{
    if (!writeGuard())
        return false;
    // Uncompressed data is written bare, with no head, so the reader has to know its length.
    // Compressed data carries both lengths in front.
    if (c == Compression::None)
        return m_impl->writeBytes(data, size);
    // Empty data becomes a head with two zero lengths, which the matching read accepts as an empty
    // vector. Past this point there is input, so an empty compressor result can be taken as
    // failure.
    if (!data || size == 0)
        return m_impl->writeBlockHeader(0, 0);
    const ds::Vector<unsigned char> v =
        ox::compress(static_cast<const unsigned char*>(data), size, m_impl->format == Text, c);
    if (v.empty()) {
        m_impl->error = "Compression failed.";
        return false;
    }
    return m_impl->writeBlockHeader(size, v.size()) && m_impl->writeBytes(v.data(), v.size());
}

bool File::write(const ds::Vector<unsigned char>& v, Compression c)
{
    return write(v.data(), v.size(), c);
}

// Without compression the size of v on entry says how many bytes to read, and an empty v asks for
// the whole file. With compression the old content is discarded and the lengths come from the
// block head.
bool File::read(ds::Vector<unsigned char>& v, Compression c)
{
    impl::File& f = *m_impl;
    if (!readGuard())
        return false;
    if (c == Compression::None) {
        u64 n = v.size();
        if (n == 0) {
            // The whole file is wanted: refuse before sizing v when it cannot all be read.
            if (f.pos != 0) {
                f.error = "Attempted to read beyond file size.";
                return false;
            }
            v.resize(f.size, true, 0);
            n = f.size;
        }
        return f.readBytes(v.data(), n);
    }
    v.clear();
    u64 uncompressed = 0, stored = 0;
    if (!f.readBlockLengths(uncompressed, stored)) {
        f.error = "Failed to read un/compressed length.";
        return false;
    }
    if (stored == 0)
        return true;
    // The stored length comes from the file, so it is compared with what is left before a vector
    // of that size is created.
    if (stored > f.remaining()) {
        f.error = "Attempted to read beyond file size.";
        return false;
    }
    ds::Vector<unsigned char> block(stored, true, 0);
    if (!f.readBytes(block.data(), stored)) {
        f.error = "Failed to read compressed buffer.";
        return false;
    }
    // The text flag must match the one given to compress when writing, so a block has to be read
    // in the format it was written in.
    v = ox::decompress(block, f.mode == Read && f.format == Text, uncompressed);
    if (v.empty()) {
        f.error = String::format("Failed to decompress data (compressed size: %llu, decompressed size: %llu).",
                                 (unsigned long long)stored, (unsigned long long)uncompressed);
        return false;
    }
    return true;
}

// ---- raw compressed blocks ----------------------------------------------------------------

bool File::decodeRawFileBlock(const unsigned char* p, Compression& c, u64& stored, u64& uncompressed,
                              unsigned char*& payload)
{
    c = Compression::None;
    stored = 0;
    uncompressed = 0;
    payload = nullptr;
    if (!p || p[0] != '.' || p[1] < '0' || p[1] > '3' || p[2] != '.')
        return false;
    c = static_cast<Compression>(p[1] - '0');
    u64 v = 0;
    std::memcpy(&v, p + 3, 8);
    uncompressed = swapBytes(v);
    // A failure from here on leaves c and uncompressed already filled in, so the return value
    // decides whether the outputs count; payload is still null.
    if (p[11] != '.')
        return false;
    std::memcpy(&v, p + 12, 8);
    stored = swapBytes(v);
    if (p[20] != '.')
        return false;
    payload = const_cast<unsigned char*>(p + 21);
    return true;
}

bool File::decodeRawFileData(const ds::Vector<unsigned char>& v, Compression& c, u64& stored, u64& uncompressed,
                             unsigned char*& payload)
{
    c = Compression::None;
    stored = 0;
    uncompressed = 0;
    payload = nullptr;
    // The size test comes first because decodeRawFileBlock cannot check it. The payload must then
    // fill the rest exactly: a stored length of 120 needs a vector of 141 bytes, and trailing
    // bytes are refused too.
    if (v.size() < 21 || !decodeRawFileBlock(v.data(), c, stored, uncompressed, payload))
        return false;
    // Compared without adding to stored, which a corrupt head may set near 2^64.
    return v.size() - 21 == stored;
}

} // namespace ox
