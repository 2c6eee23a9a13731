#include "engine/runtime/image_buffers.h"

#include <atomic>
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
    const u64 set = g_renderMemoryBudget.load(std::memory_order_relaxed);
    return set != 0 ? set : os::availableMemory();
}

void setRenderMemoryBudget(u64 bytes) { g_renderMemoryBudget.store(bytes, std::memory_order_relaxed); }

void* allocatePixels(u64 count, u64 pixelBytes)
{
    if (count > 0xffffffffull || pixelBytes == 0)
        return nullptr;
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
    const bool sameSize = !empty() && rgbf.width == width && rgbf.height == height && rgba8.width == width &&
                          rgba8.height == height && rgbf.ownedCount != 0 && rgba8.ownedCount != 0;
    if (!sameSize) {
        const u64 size = packImageSize(width, height);
        if (!rgba8.create(size) || !rgbf.create(size)) {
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

} // namespace ox::tovra
