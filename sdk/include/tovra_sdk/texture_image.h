#pragma once
// Texture images: float pixel buffers read from image files and shared between
// their users through a cache keyed by the file's canonical path and
// modification time.
//
// A holder is a PixelBuffer* slot owning one reference (or null). Holders pass
// buffers on with PixelBuffer::share and let go with PixelBuffer::release; the
// last release of a cached buffer takes it out of its cache and deletes it.
// Reference counts change atomically and, for cached buffers, under the
// cache's lock, so a lookup can never hand out a buffer that is being freed.

#include <ox/export.h>
#include <ox/string.h>
#include <ox/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace ox::tovra {

class PixelBufferCache;

// Pixel formats of PixelBuffer.
enum PixelFormat : i32 {
    PixelFloat = 0,     // one float a pixel
    PixelRgb8 = 1,      // three bytes a pixel
    PixelRgba8 = 2,     // four bytes a pixel
    PixelRgbFloat = 3,  // three floats a pixel
    PixelRgbaFloat = 4, // four floats a pixel
};

// Rows packed without gaps, top row first. Made with new; the holder that
// lets go of the last reference deletes it.
struct OX_API PixelBuffer {
    PixelBuffer() = default;
    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    unsigned char* pixels = nullptr;
    u64 resolution = 0; // width in the low 32 bits, height in the high 32 bits
    i32 format = PixelFloat;
    PixelBufferCache* cache = nullptr; // the cache that lists it, or none
    u64 bucket = 0;                    // its bucket in that cache
    std::atomic<i32> refCount{0};

    u32 width() const { return u32(resolution & 0xffffffffu); }
    u32 height() const { return u32(resolution >> 32); }
    static u64 packResolution(u32 width, u32 height) { return u64(width) | (u64(height) << 32); }
    // 4, 3, 4, 12 or 16 for the formats 0 to 4; 0 for any other value.
    static u64 bytesPerPixel(i32 format);

    // Sets the size and format and allocates zeroed pixels; an unknown format
    // (or a failed allocation) frees the pixels instead and gives false.
    bool allocate(u64 packedResolution, i32 pixelFormat);

    // The holder refers to buffer (one more reference) after its previous
    // buffer was released; nothing happens when it refers to buffer already.
    static void share(PixelBuffer*& holder, PixelBuffer* buffer);
    // Drops the holder's reference (the holder becomes null). The last
    // reference takes the buffer out of its cache and deletes it.
    static void release(PixelBuffer*& holder);
};

struct TextureCacheRecord;

// Buckets of records (one per loaded file), guarded by one lock taken by
// spinning on try-lock; it is held only for bucket scans and updates.
class OX_API PixelBufferCache {
public:
    static constexpr u64 defaultBucketCount = 8191;

    explicit PixelBufferCache(u64 bucketCount = defaultBucketCount);
    // Buffers still held outlive the cache: they are detached from it.
    ~PixelBufferCache();
    PixelBufferCache(const PixelBufferCache&) = delete;
    PixelBufferCache& operator=(const PixelBufferCache&) = delete;

    u64 bucketCount() const { return u64(m_buckets.size()); }
    // Records listed now, over all buckets.
    u64 recordCount();

    void lock();
    void unlock() { m_mutex.unlock(); }

    // Takes the record that refers to buffer out of the buffer's bucket (the
    // bucket's last record moves into its place); nothing when the bucket
    // lists no such record. Takes the lock itself, from any thread.
    void remove(PixelBuffer* buffer);
    // The same for a caller that holds the lock.
    void removeLocked(PixelBuffer* buffer);

    std::vector<TextureCacheRecord*>& bucket(u64 index) { return m_buckets[index]; }

private:
    std::vector<std::vector<TextureCacheRecord*>> m_buckets;
    std::mutex m_mutex;
};

// What the image file said about itself; empty until an image was loaded.
class OX_API TextureImageSpec {
public:
    TextureImageSpec();
    ~TextureImageSpec();
    TextureImageSpec(const TextureImageSpec& other);
    TextureImageSpec& operator=(const TextureImageSpec& other);

    // No image described (unknown pixel type).
    bool isEmpty() const;
    int width() const;
    int height() const;
    int channels() const;
    // The string metadata named name ("oiio:ColorSpace", "ImageDescription" ...),
    // or fallback when the file has none.
    String stringAttribute(const String& name, const String& fallback = String()) const;

    // The underlying description, for code of the SDK build that knows its type.
    struct Impl;
    Impl& impl() { return *m_impl; }
    const Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

// Outcomes of loadTextureImage.
enum TextureLoadStatus : i32 {
    TextureLoaded = 0,        // read from the file now
    TextureFromCache = 1,     // shared from the cache
    TextureNotFound = 2,      // the path names no existing file
    TextureNotRegular = 3,    // a FIFO, a device or another entry that is no regular file: not opened
    TextureReadFailed = 4,    // the file could not be read or its pixels delivered
    TextureBadChannels = 5,   // a channel count other than 1, 3 or 4
    TextureTooLarge = 6,      // the header claims more pixels or bytes than the decode limit
};

// The largest image a loader decodes. The bound is checked on the file's
// header before any pixel memory is taken: a header of a few bytes can claim
// any size. Zero in a field means no bound of that kind.
struct ImageDecodeLimit {
    u64 maxPixels = u64(16384) * 16384;  // width x height x depth
    u64 maxBytes = u64(2) << 30;         // the decoded pixels as the loader keeps them
    // A side longer than this is refused whatever the area: the image
    // library sizes some of its own buffers by one side alone.
    u64 maxSide = 65536;
};

// The process-wide limit that the image loaders (textures, image domes,
// height grids) start from; a loader whose user cannot use more than a part
// of it (a dome's light tables, a height grid's mesh) bounds further. Safe to
// change from any thread; loads already under way keep the limit they read.
OX_API ImageDecodeLimit imageDecodeLimit();
OX_API void setImageDecodeLimit(const ImageDecodeLimit& limit);

// Empty when an image of the header's width, height, depth and channel count
// fits the limit, where one decoded pixel costs bytesPerPixel; otherwise why
// not (no pixels, no channels, an overflowing or too large size), naming the
// claimed size and the limit, for the caller's message. Sizes are computed in
// 64 bits with overflow checks.
OX_API String imageSizeProblem(i64 width, i64 height, i64 depth, i64 channels, u64 bytesPerPixel,
                               const ImageDecodeLimit& limit);

// Loads path into a float buffer of 1, 3 or 4 channels (formats 0, 3, 4) and
// lets holder refer to it, reading the file only when the cache holds no
// buffer of it with the same modification time. With toLinear the colours are
// converted from the file's colour space to "linear" (a failed conversion is
// logged and keeps the pixels as read). True for the statuses 0 and 1; on
// false the holder is null and spec empty. Errors of a file are logged once
// per process; a missing file is not logged. spec and status may be null.
//
// A file whose header claims more than the decode limit (imageDecodeLimit(),
// or the one given) is not read: status 6, and the error names the file and
// the claimed size. Buffers found in the cache are not checked again.
OX_API bool loadTextureImage(PixelBufferCache& cache, PixelBuffer*& holder, TextureImageSpec* spec,
                             i32* status, String path, bool toLinear);
OX_API bool loadTextureImage(PixelBufferCache& cache, PixelBuffer*& holder, TextureImageSpec* spec,
                             i32* status, String path, bool toLinear, const ImageDecodeLimit& limit);

// Whether the loaders could use the image file at path, judged from its
// header alone, without reading a pixel or logging: TextureLoaded when it
// opens with 1, 3 or 4 channels, otherwise TextureNotFound, TextureNotRegular,
// TextureReadFailed or TextureBadChannels, with the image library's words in
// problem (when not null). Lets a caller say early which file will fail.
OX_API i32 probeTextureImage(String path, String* problem);

// Logs "OIIO error: <message> [<path>]" unless an error was recorded for path
// before; an empty message is ignored.
OX_API void reportImageErrorOnce(String path, String message);

} // namespace ox::tovra
