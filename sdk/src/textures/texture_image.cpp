// Texture image loading: file -> float PixelBuffer, shared through a cache of
// records keyed by canonical path and modification time.
//
// Locking: the cache lock covers bucket scans, record updates and every
// reference-count change of a cached buffer. Taking a reference under the lock
// and dropping the last one under the same lock is what keeps a reader from
// picking up a buffer whose last holder is freeing it. Files are never read
// while the lock is held.

#include <tovra_sdk/texture_image.h>
#include <tovra_sdk/color_config.h>

#include <OpenImageIO/color.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <ox/float_env.h>
#include <ox/fs.h>
#include <ox/log.h>
#include <ox/path.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <exception>
#include <map>
#include <string>
#include <thread>

namespace ox::tovra {

struct TextureCacheRecord {
    Path path; // as it was when loaded, with that moment's modification time
    PixelBuffer* buffer = nullptr;
    OIIO::ImageSpec spec;
};

struct TextureImageSpec::Impl {
    OIIO::ImageSpec spec;
};

// ---- PixelBuffer -----------------------------------------------------------------

PixelBuffer::~PixelBuffer()
{
    std::free(pixels);
}

u64 PixelBuffer::bytesPerPixel(i32 format)
{
    switch (format) {
    case PixelFloat: return 4;
    case PixelRgb8: return 3;
    case PixelRgba8: return 4;
    case PixelRgbFloat: return 12;
    case PixelRgbaFloat: return 16;
    default: return 0;
    }
}

bool PixelBuffer::allocate(u64 packedResolution, i32 pixelFormat)
{
    std::free(pixels);
    pixels = nullptr;
    resolution = packedResolution;
    format = pixelFormat;
    const u64 size = bytesPerPixel(pixelFormat);
    if (size == 0)
        return false;
    const u64 count = u64(width()) * u64(height());
    if (count == 0)
        return true;
    pixels = static_cast<unsigned char*>(std::calloc(count, size));
    return pixels != nullptr;
}

void PixelBuffer::share(PixelBuffer*& holder, PixelBuffer* buffer)
{
    if (holder == buffer)
        return;
    release(holder);
    if (!buffer)
        return;
    if (PixelBufferCache* cache = buffer->cache) {
        cache->lock();
        buffer->refCount.fetch_add(1);
        cache->unlock();
    } else {
        buffer->refCount.fetch_add(1);
    }
    holder = buffer;
}

void PixelBuffer::release(PixelBuffer*& holder)
{
    PixelBuffer* buffer = holder;
    holder = nullptr;
    if (!buffer)
        return;
    bool last = false;
    if (PixelBufferCache* cache = buffer->cache) {
        cache->lock();
        last = buffer->refCount.fetch_sub(1) == 1;
        if (last)
            cache->removeLocked(buffer);
        cache->unlock();
    } else {
        last = buffer->refCount.fetch_sub(1) == 1;
    }
    if (last)
        delete buffer;
}

// ---- PixelBufferCache ------------------------------------------------------------

PixelBufferCache::PixelBufferCache(u64 bucketCount) : m_buckets(bucketCount ? bucketCount : 1) {}

PixelBufferCache::~PixelBufferCache()
{
    lock();
    for (std::vector<TextureCacheRecord*>& bucket : m_buckets) {
        for (TextureCacheRecord* record : bucket) {
            if (record->buffer)
                record->buffer->cache = nullptr;
            delete record;
        }
        bucket.clear();
    }
    unlock();
}

void PixelBufferCache::lock()
{
    while (!m_mutex.try_lock())
        std::this_thread::yield();
}

u64 PixelBufferCache::recordCount()
{
    lock();
    u64 count = 0;
    for (const std::vector<TextureCacheRecord*>& bucket : m_buckets)
        count += bucket.size();
    unlock();
    return count;
}

void PixelBufferCache::remove(PixelBuffer* buffer)
{
    lock();
    removeLocked(buffer);
    unlock();
}

void PixelBufferCache::removeLocked(PixelBuffer* buffer)
{
    if (!buffer || buffer->bucket >= m_buckets.size())
        return;
    std::vector<TextureCacheRecord*>& bucket = m_buckets[buffer->bucket];
    for (u64 i = 0; i < bucket.size(); ++i) {
        if (bucket[i]->buffer != buffer)
            continue;
        delete bucket[i];
        bucket[i] = bucket.back();
        bucket.pop_back();
        return;
    }
}

// ---- TextureImageSpec -----------------------------------------------------------

TextureImageSpec::TextureImageSpec() : m_impl(std::make_unique<Impl>()) {}
TextureImageSpec::~TextureImageSpec() = default;
TextureImageSpec::TextureImageSpec(const TextureImageSpec& other) : m_impl(std::make_unique<Impl>(*other.m_impl)) {}

TextureImageSpec& TextureImageSpec::operator=(const TextureImageSpec& other)
{
    if (this != &other)
        *m_impl = *other.m_impl;
    return *this;
}

bool TextureImageSpec::isEmpty() const
{
    return m_impl->spec.format == OIIO::TypeDesc::UNKNOWN;
}

int TextureImageSpec::width() const
{
    return m_impl->spec.width;
}

int TextureImageSpec::height() const
{
    return m_impl->spec.height;
}

int TextureImageSpec::channels() const
{
    return m_impl->spec.nchannels;
}

String TextureImageSpec::stringAttribute(const String& name, const String& fallback) const
{
    try {
        std::string value = m_impl->spec.get_string_attribute(name.buf(), fallback.buf());
        return String(value.c_str());
    } catch (...) {
        return fallback;
    }
}

// ---- decode limit ---------------------------------------------------------------

namespace {

std::atomic<u64> g_maxPixels{ImageDecodeLimit().maxPixels};
std::atomic<u64> g_maxBytes{ImageDecodeLimit().maxBytes};
std::atomic<u64> g_maxSide{ImageDecodeLimit().maxSide};

// Bytes in binary units for messages: "2 GiB", "111.8 GiB", "512 KiB".
String bytesText(u64 bytes)
{
    static const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024.0 && unit < 6) {
        value /= 1024.0;
        ++unit;
    }
    if (unit == 0 || value == double(u64(value)))
        return String::format("%llu %s", static_cast<unsigned long long>(value), units[unit]);
    return String::format("%.1f %s", value, units[unit]);
}

String limitText(const ImageDecodeLimit& limit)
{
    String text;
    if (limit.maxPixels) {
        text = String::format("%llu pixels", static_cast<unsigned long long>(limit.maxPixels));
        const u64 side = u64(std::sqrt(double(limit.maxPixels)));
        if (side * side == limit.maxPixels)
            text += String::format(" (%llu x %llu)", static_cast<unsigned long long>(side),
                                   static_cast<unsigned long long>(side));
    }
    if (limit.maxBytes) {
        if (!text.isEmpty())
            text += String(" and ");
        text += bytesText(limit.maxBytes);
    }
    return text;
}

} // namespace

ImageDecodeLimit imageDecodeLimit()
{
    ImageDecodeLimit limit;
    limit.maxPixels = g_maxPixels.load();
    limit.maxBytes = g_maxBytes.load();
    limit.maxSide = g_maxSide.load();
    return limit;
}

void setImageDecodeLimit(const ImageDecodeLimit& limit)
{
    g_maxPixels.store(limit.maxPixels);
    g_maxBytes.store(limit.maxBytes);
    g_maxSide.store(limit.maxSide);
}

String imageSizeProblem(i64 width, i64 height, i64 depth, i64 channels, u64 bytesPerPixel,
                        const ImageDecodeLimit& limit)
{
    if (width <= 0 || height <= 0 || depth <= 0)
        return String::format("The image claims no pixels (%lld x %lld x %lld).", static_cast<long long>(width),
                              static_cast<long long>(height), static_cast<long long>(depth));
    if (channels <= 0)
        return String::format("The image claims %lld channels.", static_cast<long long>(channels));
    const String claimed =
        depth == 1 ? String::format("%lld x %lld pixels", static_cast<long long>(width), static_cast<long long>(height))
                   : String::format("%lld x %lld x %lld pixels", static_cast<long long>(width),
                                    static_cast<long long>(height), static_cast<long long>(depth));
    u64 pixels = 0;
    u64 bytes = 0;
    const bool overflow = __builtin_mul_overflow(u64(width), u64(height), &pixels) ||
                          __builtin_mul_overflow(pixels, u64(depth), &pixels) ||
                          __builtin_mul_overflow(pixels, bytesPerPixel, &bytes);
    if (overflow)
        return String::format("The image claims %s of %lld channels, more than can be counted; the limit is %s.",
                              claimed.buf(), static_cast<long long>(channels), limitText(limit).buf());
    if ((limit.maxPixels && pixels > limit.maxPixels) || (limit.maxBytes && bytes > limit.maxBytes))
        return String::format("The image claims %s of %lld channels, %s decoded; the limit is %s.", claimed.buf(),
                              static_cast<long long>(channels), bytesText(bytes).buf(), limitText(limit).buf());
    if (limit.maxSide && (u64(width) > limit.maxSide || u64(height) > limit.maxSide))
        return String::format("The image claims %s, more than %llu pixels a side.", claimed.buf(),
                              static_cast<unsigned long long>(limit.maxSide));
    return String();
}

// ---- error record ---------------------------------------------------------------

namespace {

// Logs text (formatted with the message and the path) unless an error was
// recorded for the path before.
void reportOnce(const char* format, const String& path, const String& message)
{
    if (message.isEmpty())
        return;
    static std::mutex mutex;
    static std::map<std::string, std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    if (!reported.emplace(std::string(path.buf()), std::string(message.buf())).second)
        return;
    ox::logError(format, message.buf(), path.buf());
}

} // namespace

void reportImageErrorOnce(String path, String message)
{
    reportOnce("OIIO error: %s [%s]", path, message);
}

// ---- loading --------------------------------------------------------------------

namespace {

void setStatus(i32* status, i32 value)
{
    if (status)
        *status = value;
}

// Converts the float pixels of buffer in place from the file's colour space to
// "linear". Problems are logged; the pixels then stay as read.
void convertToLinear(PixelBuffer& buffer, const OIIO::ImageSpec& fileSpec, const String& path)
{
    String source(fileSpec.get_string_attribute("oiio:ColorSpace", "").c_str());
    if (source.isEmpty())
        source = tovra_sdk::ColorConfig::parseColorSpace(path, true);
    if (source.compare(String("linear"), true) == 0)
        return;

    int channels = 0;
    OIIO::TypeDesc type = OIIO::TypeDesc::FLOAT;
    switch (buffer.format) {
    case PixelFloat: channels = 1; break;
    case PixelRgb8: channels = 3; type = OIIO::TypeDesc::UINT8; break;
    case PixelRgba8: channels = 4; type = OIIO::TypeDesc::UINT8; break;
    case PixelRgbFloat: channels = 3; break;
    case PixelRgbaFloat: channels = 4; break;
    default: break;
    }
    const int width = int(buffer.width());
    const int height = int(buffer.height());
    if (width <= 0 || height <= 0 || channels <= 0 || !buffer.pixels)
        return;

    OIIO::ImageBuf wrapped(OIIO::ImageSpec(width, height, channels, type), buffer.pixels);
    // A configuration of its own: the shared one may be replaced by another
    // thread's configuration load while this conversion runs.
    OIIO::ColorConfig config("");
    OIIO::ColorProcessorHandle processor = config.createColorProcessor(source.buf(), "linear", "", "");
    if (processor)
        OIIO::ImageBufAlgo::colorconvert(wrapped, wrapped, processor.get(), false, OIIO::ROI(), 0);
    else
        ox::logError("Cannot convert from '%s' to '%s.", source.buf(), "linear");
    if (wrapped.has_error()) {
        std::string text = wrapped.geterror(true);
        if (!text.empty())
            ox::logError("Conversion from '%s' to '%s' failed: %s", source.buf(), "linear", text.c_str());
    }
}

// Reads the file into a new buffer; null on failure with status and report set.
// Each read opens its own ImageInput: OpenImageIO's shared image cache, which
// an ImageBuf falls back on, is not safe against the same file being loaded
// and released from several threads at once.
PixelBuffer* readImage(const String& path, const String& canonical, bool toLinear, const ImageDecodeLimit& limit,
                       OIIO::ImageSpec& fileSpec, i32* status)
{
    std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::open(path.buf());
    if (!input) {
        setStatus(status, TextureReadFailed);
        reportImageErrorOnce(canonical, String(OIIO::geterror().c_str()));
        return nullptr;
    }
    fileSpec = input->spec();
    const int width = fileSpec.width;
    const int height = fileSpec.height;
    const int channels = fileSpec.nchannels;

    i32 format = PixelFloat;
    switch (channels) {
    case 1: format = PixelFloat; break;
    case 3: format = PixelRgbFloat; break;
    case 4: format = PixelRgbaFloat; break;
    default:
        setStatus(status, TextureBadChannels);
        reportImageErrorOnce(canonical, String::format("Unsupported %d-channel image.", channels));
        return nullptr;
    }

    // The header's claim is checked before anything is allocated for it.
    const bool flat = width > 0 && height > 0 && fileSpec.depth == 1;
    String problem = imageSizeProblem(width, height, fileSpec.depth, channels,
                                      PixelBuffer::bytesPerPixel(format), limit);
    if (problem.isEmpty() && !flat)
        problem = String::format("The image is a volume of %d slices; only flat images are read.", fileSpec.depth);
    if (!problem.isEmpty()) {
        setStatus(status, flat ? TextureTooLarge : TextureReadFailed);
        reportOnce("Image not loaded: %s [%s]", canonical, problem);
        return nullptr;
    }

    auto* buffer = new PixelBuffer();
    const u64 packed = PixelBuffer::packResolution(u32(width), u32(height));
    bool ok = buffer->allocate(packed, format);
    if (ok && buffer->pixels)
        ok = input->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, buffer->pixels);
    if (!ok) {
        delete buffer;
        setStatus(status, TextureReadFailed);
        std::string text = input->geterror(true);
        reportImageErrorOnce(canonical, String(text.empty() ? "Cannot allocate the image's pixels." : text.c_str()));
        return nullptr;
    }
    if (toLinear && width > 0 && height > 0)
        convertToLinear(*buffer, fileSpec, path);
    return buffer;
}

} // namespace

i32 probeTextureImage(String path, String* problem)
{
    const auto says = [problem](i32 status, const String& words) {
        if (problem)
            *problem = words;
        return status;
    };
    Path file(path, true);
    if (!file.isFile())
        return says(TextureNotFound, String());
    const String canonical = file.canonical();
    // As the loader does: a FIFO is not opened, its open would wait for a writer.
    if (const String refusal = fs::nonRegularFileError(canonical); !refusal.isEmpty())
        return says(TextureNotRegular, refusal);
    std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::open(canonical.buf());
    if (!input)
        return says(TextureReadFailed, String(OIIO::geterror().c_str()));
    const int channels = input->spec().nchannels;
    if (channels != 1 && channels != 3 && channels != 4)
        return says(TextureBadChannels, String::format("Unsupported %d-channel image.", channels));
    return says(TextureLoaded, String());
}

bool loadTextureImage(PixelBufferCache& cache, PixelBuffer*& holder, TextureImageSpec* spec, i32* status,
                      String path, bool toLinear)
{
    return loadTextureImage(cache, holder, spec, status, path, toLinear, imageDecodeLimit());
}

bool loadTextureImage(PixelBufferCache& cache, PixelBuffer*& holder, TextureImageSpec* spec, i32* status,
                      String path, bool toLinear, const ImageDecodeLimit& limit)
{
    if (spec)
        spec->impl().spec = OIIO::ImageSpec();

    Path file(path, true);
    if (!file.isFile()) {
        PixelBuffer::release(holder);
        setStatus(status, TextureNotFound);
        return false;
    }
    const String canonical = file.canonical();
    // The image library opens files by name, and the open of a FIFO waits
    // for a writer: what the path names is looked at first.
    if (const String refusal = fs::nonRegularFileError(canonical); !refusal.isEmpty()) {
        PixelBuffer::release(holder);
        setStatus(status, TextureNotRegular);
        reportOnce("Image not loaded: %s [%s]", canonical, refusal);
        return false;
    }
    const u64 bucketIndex = canonical.hash() % cache.bucketCount();

    // A cached buffer of the same file version: the reference is taken while
    // the lock is held, so its last holder cannot free it in between.
    cache.lock();
    std::vector<TextureCacheRecord*>& bucket = cache.bucket(bucketIndex);
    if (bucket.capacity() == 0)
        bucket.reserve(2);
    for (TextureCacheRecord* record : bucket) {
        if (record->path.canonical() != canonical || record->path.mtime() != file.mtime() || !record->buffer)
            continue;
        PixelBuffer* found = record->buffer;
        const bool already = holder == found;
        if (!already)
            found->refCount.fetch_add(1);
        OIIO::ImageSpec foundSpec = record->spec;
        cache.unlock();
        if (!already) {
            PixelBuffer::release(holder);
            holder = found;
        }
        if (spec)
            spec->impl().spec = foundSpec;
        setStatus(status, TextureFromCache);
        return true;
    }
    cache.unlock();

    FloatEnvScope floatEnv;
    OIIO::ImageSpec fileSpec;
    PixelBuffer* buffer = nullptr;
    try {
        buffer = readImage(path, canonical, toLinear, limit, fileSpec, status);
    } catch (const std::exception& e) {
        setStatus(status, TextureReadFailed);
        reportImageErrorOnce(canonical, String(e.what()));
        buffer = nullptr;
    } catch (...) {
        setStatus(status, TextureReadFailed);
        buffer = nullptr;
    }
    if (!buffer) {
        PixelBuffer::release(holder);
        return false;
    }

    // Enter the buffer with its first reference already counted, under the
    // lock: a reader may find it the moment it is listed. The record of the
    // same path (the last one listed) is reused; the lookup is repeated here
    // because that record may have gone while the file was read.
    buffer->cache = &cache;
    buffer->bucket = bucketIndex;
    buffer->refCount.store(1);
    cache.lock();
    {
        std::vector<TextureCacheRecord*>& current = cache.bucket(bucketIndex);
        TextureCacheRecord* reuse = nullptr;
        for (TextureCacheRecord* record : current)
            if (record->path.canonical() == canonical)
                reuse = record;
        if (!reuse) {
            reuse = new TextureCacheRecord();
            if (current.size() == current.capacity())
                current.reserve(current.empty() ? 2 : current.size() * 2);
            current.push_back(reuse);
        }
        reuse->path = file;
        reuse->buffer = buffer;
        reuse->spec = fileSpec;
    }
    cache.unlock();

    PixelBuffer::release(holder);
    holder = buffer;
    if (spec)
        spec->impl().spec = fileSpec;
    setStatus(status, TextureLoaded);
    return true;
}

} // namespace ox::tovra
