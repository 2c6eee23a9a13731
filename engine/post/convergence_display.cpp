/*
 * Paints per-pixel solver data as colours: status bytes, sample counts or floats become positions
 * in a colour map, and colourMapLookup blends the two nearest entries. Each display checks its
 * sizes first, then hands a lambda to the thread pool and returns true once the pixels are
 * written. The count and float displays go through forOwnPixels, where a worker visits a flat
 * range of indices, so their pixel order must match between source and output.
 */
#include "engine/post/convergence_display.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/post/pixel_loop.h"

namespace ox::tovra {

namespace {

// 1 / 2.2, the display power of the count and float displays.
constexpr float kDisplayPower = 0.45454544f;

bool usable(const ColourMap* map) { return map != nullptr && !map->empty(); }

// One pixel-mode job over (0, 0) .. size; each worker walks only its own
// share of element indices, without stealing.
template <class Visit>
void forOwnPixels(ThreadPool<ThreadRegion>& pool, u32 width, u32 height, Visit&& visit)
{
    if (width == 0 || height == 0)
        return;
    post::ensureWorkers(pool);
    pool.runRegion(math::Vec2u(0, 0), math::Vec2u(width, height), false, [&](ThreadRegion& w) {
        for (u32 i = w.first; i < w.last; ++i)
            visit(i);
    });
}

} // namespace

math::Rgbf colourMapLookup(const math::Rgbf* map, u64 count, float v)
{
    if (map == nullptr || count == 0)
        return math::Rgbf(0.0f, 0.0f, 0.0f);
    // Written as a negation so that NaN fails the comparison and takes the first entry too.
    if (!(v > 0.0f))
        return map[0];
    const float e = float(count - 1);
    // With 5 entries and v = 0.6, e is 4 and ev is 2.4, so the result is 0.6 of entry 2 plus 0.4
    // of entry 3. A single entry gives e = 0 and leaves at the next test.
    const float ev = e * v;
    // Compared before truncating: a huge or infinite v must not be converted.
    if (!(ev < e))
        return map[count - 1];
    const u64 i = u64(ev);
    // For very large maps float(count - 1) can round up, so ev < e alone does not keep i + 1
    // inside the map.
    if (i >= count - 1)
        return map[count - 1];
    const float f = ev - float(i);
    const math::Rgbf& a = map[i];
    const math::Rgbf& b = map[i + 1];
    return math::Rgbf((1.0f - f) * a.r + f * b.r, (1.0f - f) * a.g + f * b.g, (1.0f - f) * a.b + f * b.b);
}

bool showConvergenceLevels(const u8* status, u32 width, u32 height, ThreadPool<ThreadRegion>& pool,
                           ImageRgb& output, const ColourMap* colourMap)
{
    if (!usable(colourMap) || status == nullptr || output.width != width || output.height != height ||
        output.empty())
        return false;
    const math::Rgbf* map = colourMap->data();
    const u64 n = colourMap->size();
    post::forEachPixel(pool, math::Vec2u(0, 0), math::Vec2u(width, height), [&](u32 x, u32 y) {
        const u64 p = u64(y) * width + x;
        const u8 s = status[p];
        math::Rgbf& out = output.pixels[p];
        if (s & 0x80) {
            out = math::Rgbf(0.0f, 255.0f, 0.0f);
            return;
        }
        const u32 level = (s >> 3) & 7u;
        if (level == 5) {
            out = math::Rgbf(0.0f, 0.0f, 0.0f);
            return;
        }
        // Levels 0 to 4 step down the map as 1, 0.75, 0.5, 0.25 and 0; levels 6 and 7 give
        // negative positions, which the lookup turns into the first entry.
        out = colourMapLookup(map, n, 1.0f - 0.25f * float(level));
    });
    return true;
}

bool showSampleCounts(ThreadPool<ThreadRegion>& pool, ImageRgb& output, const ImageU32& sampleCount,
                      const ColourMap* colourMap, u32 maxCount)
{
    if (!usable(colourMap) || output.width != sampleCount.width || output.height != sampleCount.height ||
        output.empty() || sampleCount.empty())
        return false;
    // This is a region job of its own and has to finish first, because the scale below depends on
    // it.
    if (maxCount == 0)
        maxCount = maxSampleCount(pool, sampleCount);
    const float scale = maxCount == 0 ? 0.0f : 1.0f / float(maxCount);
    const math::Rgbf* map = colourMap->data();
    const u64 n = colourMap->size();
    forOwnPixels(pool, sampleCount.width, sampleCount.height, [&](u32 i) {
        // A count of 25 with a maximum of 100 lands at about 0.53 of the map. Counts above a
        // maxCount given by the caller exceed 1 and show the last entry.
        output.pixels[i] = colourMapLookup(map, n, std::pow(float(sampleCount.pixels[i]) * scale, kDisplayPower));
    });
    return true;
}

bool showFloatImage(ThreadPool<ThreadRegion>& pool, ImageRgb& output, const ImageF32& image,
                    const ColourMap* colourMap)
{
    if (!usable(colourMap) || output.width != image.width || output.height != image.height || output.empty() ||
        image.empty())
        return false;
    const math::Rgbf* map = colourMap->data();
    const u64 n = colourMap->size();
    forOwnPixels(pool, output.width, output.height, [&](u32 i) {
        // Only positive values take the power: pow(-inf, y) would be +inf and
        // show a negative value as the last entry.
        const float v = image.pixels[i];
        output.pixels[i] = colourMapLookup(map, n, v > 0.0f ? std::pow(v, kDisplayPower) : v);
    });
    return true;
}

u32 maxSampleCount(ThreadPool<ThreadRegion>& pool, const ImageU32& sampleCount)
{
    if (sampleCount.empty())
        return 0;
    u32 result = 0;
    std::mutex resultLock;
    post::ensureWorkers(pool);
    pool.runRegion(math::Vec2u(0, 0), math::Vec2u(sampleCount.width, sampleCount.height), false,
                   [&](ThreadRegion& w) {
                       u32 local = 0;
                       for (u32 i = w.first; i < w.last; ++i)
                           local = std::max(local, sampleCount.pixels[i]);
                       // Workers keep a local maximum and take the lock once per region share, not
                       // once per pixel.
                       std::lock_guard<std::mutex> guard(resultLock);
                       result = std::max(result, local);
                   });
    return result;
}

} // namespace ox::tovra
