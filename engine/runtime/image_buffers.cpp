/*
 * Provides the checked allocation behind the image buffers, the storing of a pass's latest image,
 * and half-float conversion. A store validates its input, re-creates both buffers if they cannot
 * be reused, then copies the pixels, so the 8-bit and float versions keep the same size. Two
 * process-wide atomics adjust the memory limits, and in both 0 means not set.
 */
#include "engine/runtime/image_buffers.h"

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <ox/os.h>

#include "engine/runtime/pixel_block_limit.h"

namespace ox::tovra {

namespace detail {

namespace {
std::atomic<u64> g_pixelBlockLimit{0};
} // namespace

void setPixelBlockLimit(u64 bytes) { g_pixelBlockLimit.store(bytes, std::memory_order_relaxed); }

namespace {
std::atomic<u64> g_renderMemoryBudget{0};
} // namespace

u64 renderMemoryBudget()
{
    // Without a set budget the system is asked again on each call, so the result can change
    // between calls.
    const u64 set = g_renderMemoryBudget.load(std::memory_order_relaxed);
    return set != 0 ? set : os::availableMemory();
}

void setRenderMemoryBudget(u64 bytes) { g_renderMemoryBudget.store(bytes, std::memory_order_relaxed); }

void* allocatePixels(u64 count, u64 pixelBytes)
{
    // The owner keeps its pixel count in 32 bits, so 65536 x 65536 pixels, exactly 2^32, is
    // already refused.
    if (count > 0xffffffffull || pixelBytes == 0)
        return nullptr;
    // Dividing first detects an overflow before the product is formed; the zero test keeps the
    // division valid.
    if (count != 0 && pixelBytes > ~u64(0) / count)
        return nullptr;
    const u64 bytes = count * pixelBytes;
    if (bytes > u64(~size_t(0)))
        return nullptr;
    const u64 limit = g_pixelBlockLimit.load(std::memory_order_relaxed);
    if (limit != 0 && bytes > limit)
        return nullptr;
    // A zero-length buffer is still a distinct block, freed by the next create.
    return std::malloc(bytes != 0 ? size_t(bytes) : 1);
}

void freePixels(void* pixels) { std::free(pixels); }

} // namespace detail

bool PassImageBuffers::store(u32 width, u32 height, const math::RegionT<int>& imageRegion,
                             const math::RgbaT<unsigned char>* rgba8Pixels, const math::RgbT<float>* rgbfPixels)
{
    char text[160];
    if (width == 0 || height == 0 || rgba8Pixels == nullptr || rgbfPixels == nullptr) {
        std::snprintf(text, sizeof text, "Invalid image of %ux%u pixels.", width, height);
        m_error = String(text);
        return false;
    }
    // Reuse also requires both buffers to own their pixels, since the copies below would otherwise
    // write into borrowed memory.
    const bool sameSize = !empty() && rgbf.width == width && rgbf.height == height && rgba8.width == width &&
                          rgba8.height == height && rgbf.ownedCount != 0 && rgba8.ownedCount != 0;
    if (!sameSize) {
        const u64 size = packImageSize(width, height);
        if (!rgba8.create(size) || !rgbf.create(size)) {
            // One buffer may have been created before the other failed, so both are dropped to
            // keep the pair consistent.
            clear();
            std::snprintf(text, sizeof text, "Failed to allocate image buffers of %ux%u pixels.", width, height);
            m_error = String(text);
            return false;
        }
    }
    region = imageRegion;
    const u64 n = u64(width) * u64(height);
    std::memcpy(static_cast<void*>(rgba8.pixels), rgba8Pixels, n * sizeof(math::RgbaT<unsigned char>));
    std::memcpy(static_cast<void*>(rgbf.pixels), rgbfPixels, n * sizeof(math::RgbT<float>));
    m_error = String();
    return true;
}

tovra_sdk::Image PassImageBuffers::image()
{
    if (empty())
        return tovra_sdk::Image();
    return tovra_sdk::Image(rgbf.width, rgbf.height, region, rgba8.pixels, rgbf.pixels);
}

void PassImageBuffers::clear()
{
    rgba8.clear();
    rgbf.clear();
    region = math::RegionT<int>();
}

namespace {

float halfBitsToFloat(u16 h)
{
    const u32 sign = u32(h & 0x8000u) << 16;
    const u32 exponent = (h >> 10) & 0x1fu;
    const u32 mantissa = h & 0x3ffu;
    if (exponent == 0) {
        // Zero and subnormals have no implicit leading one: the value is mantissa x 2^-24, so
        // 0x0001 gives 2^-24. Negating the float keeps the sign of 0x8000 as -0.
        const float value = std::ldexp(float(mantissa), -24);
        return sign ? -value : value;
    }
    // Infinities and NaNs keep an all-ones exponent: 0x7c00 becomes 0x7f800000, and a NaN's
    // payload moves up with the mantissa.
    if (exponent == 31)
        return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    // Adding 112 changes the exponent bias from 15 to 127: 0x3c00 has exponent 15, which becomes
    // 127 and gives 1.0.
    return std::bit_cast<float>(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

} // namespace

float halfToFloat(u16 bits)
{
    // Built by the first call, with concurrent first callers waiting for it; a 16-bit index cannot
    // leave the table.
    static const std::array<float, 65536> table = [] {
        std::array<float, 65536> t{};
        for (u32 i = 0; i < 65536; ++i)
            t[i] = halfBitsToFloat(u16(i));
        return t;
    }();
    return table[bits];
}

} // namespace ox::tovra
