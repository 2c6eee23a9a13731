/*
 * Writes raw pixel arrays to image files and looks after the cache link, count and storage of
 * shared pixel buffers. The two byte savers go straight to writeWrapped, which lends the caller's
 * memory to OpenImageIO. The float saver does the same unless a colour space is named; then it
 * first converts into a temporary byte array. Sizes come from one packed resolution, split by
 * widthOf and heightOf.
 */
#include "engine/lights/pixel_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <OpenImageIO/imagebuf.h>

#include <tovra_sdk/color_config.h>

namespace ox::tovra {

namespace {

u32 widthOf(u64 resolution) { return u32(resolution & 0xffffffffu); }
u32 heightOf(u64 resolution) { return u32(resolution >> 32); }

bool writeWrapped(const String& path, const void* pixels, u64 resolution, int channels, OIIO::TypeDesc type)
{
    const u32 width = widthOf(resolution);
    const u32 height = heightOf(resolution);
    if (width == 0 || height == 0 || pixels == nullptr || path.isEmpty())
        return false;
    // The buffer only wraps the caller's memory; writing never modifies it.
    OIIO::ImageBuf image(OIIO::ImageSpec(int(width), int(height), channels, type), const_cast<void*>(pixels));
    return image.write(std::string(path.buf()));
}

u8 toByte(double c)
{
    if (!(c > 0))
        return 0;
    if (c >= 1)
        return 255;
    return u8(std::lround(c * 255.0));
}

} // namespace

u64 pixelBufferByteCount(u64 resolution, i32 format)
{
    const u64 bytes = PixelBuffer::bytesPerPixel(format);
    return u64(widthOf(resolution)) * u64(heightOf(resolution)) * bytes;
}

void clearPixelBuffer(PixelBuffer& buffer)
{
    buffer.cache = nullptr;
    // The pixels must come from malloc or its relatives. free ignores null, so clearing an already
    // empty buffer is allowed.
    std::free(buffer.pixels);
    buffer.pixels = nullptr;
}

i32 adoptPixelBuffer(PixelBuffer*& holder, PixelBufferCache* cache, PixelBuffer* buffer, u64 bucket)
{
    buffer->cache = cache;
    buffer->bucket = bucket;
    const i32 previous = buffer->refCount.exchange(0);
    if (holder != buffer) {
        // The old buffer is released while the slot still names it; overwriting the slot first
        // would lose that reference.
        PixelBuffer::release(holder);
        buffer->refCount.fetch_add(1);
        holder = buffer;
    } else {
        // The holder's own reference survives the reset.
        buffer->refCount.fetch_add(1);
    }
    return previous;
}

bool saveDebugImage(String path, const u8* pixels, u64 resolution)
{
    return writeWrapped(path, pixels, resolution, 3, OIIO::TypeDesc::UINT8);
}

bool saveDebugImageRgba(String path, const u8* pixels, u64 resolution)
{
    return writeWrapped(path, pixels, resolution, 4, OIIO::TypeDesc::UINT8);
}

bool saveDebugImageFloat(String path, const float* pixels, u64 resolution, String colorSpace)
{
    if (colorSpace.isEmpty())
        return writeWrapped(path, pixels, resolution, 3, OIIO::TypeDesc::FLOAT);
    // The loop below reads the pixels before writeWrapped gets to test them, so null is refused
    // here.
    if (pixels == nullptr)
        return false;
    const u64 count = u64(widthOf(resolution)) * u64(heightOf(resolution));
    std::vector<u8> rgba(count * 4);
    for (u64 i = 0; i < count; ++i) {
        const math::RgbaT<double> linear(pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2], 1.0);
        const math::RgbaT<double> c = tovra_sdk::ColorConfig::linearToColorSpace(linear, colorSpace);
        rgba[4 * i] = toByte(c.r);
        rgba[4 * i + 1] = toByte(c.g);
        rgba[4 * i + 2] = toByte(c.b);
        rgba[4 * i + 3] = 255;
    }
    return saveDebugImageRgba(path, rgba.data(), resolution);
}

} // namespace ox::tovra
