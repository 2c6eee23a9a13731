#include "engine/orvane/orvane_kfi.h"

#include "engine/post/pixel_loop.h"

namespace ox::tovra::orvane::cpu {

namespace {

using Rgb = math::RgbT<float>;

// Albedo guides live in [0, 1]; a NaN (a broken sample) counts as 0.
inline float unitOrZero(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

inline void addTo(ImageRgb& sums, const GuideSample& sample, u32 doubledCoords)
{
    const u32 x2 = doubledCoords & 0xffffu;
    const u32 y2 = doubledCoords >> 16;
    if (sums.empty() || x2 >= sums.width || y2 >= sums.height)
        return;
    Rgb& cell = sums.at(x2, y2);
    cell.r += sample.c[0];
    cell.g += sample.c[1];
    cell.b += sample.c[2];
}

inline bool hasSize(const ImageRgb& image, u64 w, u64 h)
{
    return !image.empty() && image.width == w && image.height == h;
}

} // namespace

Kfi::Kfi()
{
    // The guides take the place of the resolve buffers: see allocateGuides.
    resolveBuffers = false;
    // The development makes its cells a band at a time, the whole grid only
    // for a denoise (sensor_pipeline.h).
    cellBuffer = false;
}

Kfi::~Kfi() = default;

bool Kfi::guidesFit() const
{
    if (sampleCounts.empty())
        return false;
    const u64 w2 = 2 * u64(sampleCounts.width), h2 = 2 * u64(sampleCounts.height);
    return hasSize(albedoSums, w2, h2) && hasSize(normalSums, w2, h2) && hasSize(resolved1, w2, h2) &&
           hasSize(resolved2, w2, h2);
}

bool Kfi::prepareDenoiseGuides2x()
{
    if (!denoise || !guidesFit())
        return false;
    post::forEachPixel(workers, math::Vec2u(0, 0), math::Vec2u(sampleCounts.width, sampleCounts.height),
                       [&](u32 x, u32 y) {
                           const u32 n = sampleCounts.at(x, y);
                           // Each cell sees about a quarter of its pixel's samples.
                           const float g = n ? 4.0f / float(n) : 0.0f;
                           for (u32 j = 0; j < 2; ++j) {
                               for (u32 i = 0; i < 2; ++i) {
                                   const u32 x2 = 2 * x + i, y2 = 2 * y + j;
                                   const Rgb& a = albedoSums.at(x2, y2);
                                   const Rgb& b = normalSums.at(x2, y2);
                                   resolved1.at(x2, y2) =
                                       Rgb(unitOrZero(a.r * g), unitOrZero(a.g * g), unitOrZero(a.b * g));
                                   resolved2.at(x2, y2) = Rgb(b.r * g, b.g * g, b.b * g);
                               }
                           }
                       });
    return true;
}

bool Kfi::prepareDenoiseGuides()
{
    if (!denoise || !guidesFit())
        return false;
    const u32 w = sampleCounts.width;
    post::forEachPixel(workers, math::Vec2u(0, 0), math::Vec2u(w, sampleCounts.height), [&](u32 x, u32 y) {
        const u32 n = sampleCounts.at(x, y);
        const float g = n ? 1.0f / float(n) : 0.0f; // the four cells hold all n samples
        Rgb a(0.0f), b(0.0f);
        for (u32 j = 0; j < 2; ++j) {
            for (u32 i = 0; i < 2; ++i) {
                const Rgb& p = albedoSums.at(2 * x + i, 2 * y + j);
                const Rgb& q = normalSums.at(2 * x + i, 2 * y + j);
                a = Rgb(a.r + p.r, a.g + p.g, a.b + p.b);
                b = Rgb(b.r + q.r, b.g + q.g, b.b + q.b);
            }
        }
        // Rows of the sensor width from the start: the denoiser reads the
        // guides with the stride of the image it filters.
        const u64 k = u64(y) * w + x;
        resolved1.pixels[k] = Rgb(unitOrZero(a.r * g), unitOrZero(a.g * g), unitOrZero(a.b * g));
        resolved2.pixels[k] = Rgb(b.r * g, b.g * g, b.b * g);
    });
    return true;
}

bool Kfi::resolveCells()
{
    return prepareDenoiseGuides2x();
}

bool Kfi::resolvePixels()
{
    return prepareDenoiseGuides();
}

bool Kfi::allocateGuides(u32 w, u32 h)
{
    const u64 w2 = 2 * u64(w), h2 = 2 * u64(h);
    // Cell coordinates travel as two 16-bit halves of one word.
    if (w == 0 || h == 0 || w2 > 0x10000u || h2 > 0x10000u || !albedoSums.createWide(w2, h2) ||
        !normalSums.createWide(w2, h2) || !resolved1.createWide(w2, h2) || !resolved2.createWide(w2, h2)) {
        releaseGuides();
        return false;
    }
    clearGuides();
    return true;
}

void Kfi::releaseGuides()
{
    albedoSums.clear();
    normalSums.clear();
    resolved1.clear();
    resolved2.clear();
}

void Kfi::clearGuides()
{
    albedoSums.zero();
    normalSums.zero();
}

void Kfi::addAlbedoGuide(const GuideSample& sample, u32 doubledCoords)
{
    addTo(albedoSums, sample, doubledCoords);
}

void Kfi::addNormalGuide(const GuideSample& sample, u32 doubledCoords)
{
    addTo(normalSums, sample, doubledCoords);
}

} // namespace ox::tovra::orvane::cpu
