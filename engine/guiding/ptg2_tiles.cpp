/*
 * Holds the image arithmetic around one rendering iteration: per-pixel sums, the split into tiles
 * and jobs, a variance figure and the reduction to display bytes. Sums and sample count share a
 * pixel, so a mean is formed on reading, by dividing by the count. The reduction works in linear
 * light: blur first, then block averages, and sRGB encoding last. Its passes run in parallel over
 * rows, each writing its own output row.
 */
#include "engine/guiding/ptg2_tiles.h"

#include <algorithm>
#include <cmath>

#include "engine/runtime/parallel.h"

namespace ox::tovra::ptg2 {

// The sides are set only once the allocation has succeeded, so a failure leaves an empty image
// with sides of 0.
bool ImageXYZW::create(u32 width, u32 height)
{
    pixels_.clear();
    width_ = height_ = 0;
    const u64 n = u64(width) * u64(height);
    if (n > 0xFFFFFFFFull)
        return false;
    try {
        pixels_.assign(n, XyzwPixel{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

void ImageXYZW::clear() { std::fill(pixels_.begin(), pixels_.end(), XyzwPixel{}); }

bool ImageXYZW::copyFrom(const ImageXYZW& other)
{
    if (other.width_ != width_ || other.height_ != height_)
        return false;
    pixels_ = other.pixels_;
    return true;
}

namespace {

// Bounds of part i of n along a side of `size` pixels, each part `step` wide
// and the last taking the remainder.
void partBounds(u32 i, u32 n, u32 size, float step, float& lo, float& hi)
{
    // A part ends one pixel before the next begins, so neighbours neither overlap nor leave a gap.
    // A side of 100 in 6 parts of step 16 starts with 0..15 and ends with 80..99.
    lo = std::floor(float(i) * step);
    hi = i + 1 == n ? float(size - 1) : std::min(std::floor(float(i + 1) * step) - 1.0f, float(size - 1));
}

} // namespace

std::vector<Tile> makeTiles(u32 width, u32 height)
{
    std::vector<Tile> tiles;
    if (width == 0 || height == 0)
        return tiles;
    // A side below one tile still gets one tile: with none, the grid's step
    // would divide by zero and nothing would be rendered.
    const u32 columns = std::max(width / kTileSize, 1u);
    const u32 rows = std::max(height / kTileSize, 1u);
    // The integer division spreads the side over the tiles, so a tile can be wider than 16: 40
    // pixels give 2 columns of 20.
    const float tw = float(width / columns);
    const float th = float(height / rows);
    tiles.resize(u64(columns) * rows);
    for (u32 r = 0; r < rows; ++r)
        for (u32 c = 0; c < columns; ++c) {
            Tile& t = tiles[u64(r) * columns + c];
            partBounds(c, columns, width, tw, t.x0, t.x1);
            partBounds(r, rows, height, th, t.y0, t.y1);
            t.pixelCount = u32((t.x1 - t.x0 + 1.0f) * (t.y1 - t.y0 + 1.0f));
        }
    return tiles;
}

u32 jobCount(u64 tiles)
{
    // 65 tiles give about 1.02 and so 2 jobs; 0 tiles still give 1.
    const float jobs = std::max(float(tiles) / float(kTilesPerJob), 1.0f);
    return u32(std::ceil(jobs));
}

double iterationVariance(const ImageXYZW& iteration, const ImageFloat& squaredLuminance)
{
    double v = 0.0;
    const u32 w = std::min(iteration.width(), squaredLuminance.width);
    const u32 h = std::min(iteration.height(), squaredLuminance.height);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const XyzwPixel& p = iteration.at(x, y);
            // Negated so that a count that is not a number is skipped too.
            if (!(p.w >= 1.0f))
                continue;
            const float m = p.y / p.w;
            // Mean of squares minus squared mean: samples 1 and 3 have sums 10 and 4, giving 10 /
            // 2 - 2 * 2 = 1. Rounding can push it slightly below 0.
            float d = squaredLuminance.at(x, y) / p.w - m * m;
            // The clamp below would let a NaN through, and one such pixel would spoil the whole
            // sum.
            if (!(d == d))
                d = 0.0f;
            v += double(std::min(std::max(d, 0.0f), 15000.0f));
        }
    return v;
}

void gaussianFilter3x3(const ImageRgb& source, ImageRgb& destination, float sigma)
{
    const u32 w = source.width;
    const u32 h = source.height;
    if (destination.width != w || destination.height != h)
        destination.create(w, h);
    if (source.empty() || destination.empty())
        return;
    const float a = 1.0f / (2.0f * sigma * sigma);
    float weight[3][3];
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            weight[dy + 1][dx + 1] = std::exp(-float(dx * dx + dy * dy) * a);
    // Each worker also reads the source rows above and below its own, so destination must be a
    // different image.
    parallelFor(h, [&](u64 row) {
        const i64 y = i64(row);
        for (i64 x = 0; x < i64(w); ++x) {
            float r = 0.0f, g = 0.0f, b = 0.0f, s = 0.0f;
            for (int dy = -1; dy <= 1; ++dy) {
                const i64 yy = y + dy;
                if (yy < 0 || yy >= i64(h))
                    continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    const i64 xx = x + dx;
                    if (xx < 0 || xx >= i64(w))
                        continue;
                    const float k = weight[dy + 1][dx + 1];
                    const math::RgbT<float>& p = source.at(u32(xx), u32(yy));
                    r += k * p.r;
                    g += k * p.g;
                    b += k * p.b;
                    s += k;
                }
            }
            math::RgbT<float>& o = destination.at(u32(x), u32(y));
            // At a corner only four weights were added; dividing by s keeps a constant image
            // constant there.
            o.r = r / s;
            o.g = g / s;
            o.b = b / s;
        }
    });
}

unsigned char srgbByte(float v)
{
    // Both branches already include the factor 255, and the cast truncates: 0.5 gives about 187.5,
    // stored as 187.
    float b = v <= 0.0031308f ? v * 3294.6f : 269.025f * std::pow(v, 1.0f / 2.4f) - 14.025f;
    if (!(b >= 0.0f))
        b = 0.0f;
    return static_cast<unsigned char>(std::min(b, 255.0f));
}

void blurAndDownsample(const ImageRgb& source, ImageRgb8& out)
{
    // An odd last row or column gets no output pixel: a width of 5 gives 2, averaged from columns
    // 0 to 3.
    const u32 w = source.width / 2;
    const u32 h = source.height / 2;
    if (out.width != w || out.height != h)
        out.create(w, h);
    if (source.height < 2 || out.empty())
        return;
    ImageRgb blurred;
    gaussianFilter3x3(source, blurred, 0.5405405f);
    if (blurred.empty())
        return;
    parallelFor(h, [&](u64 row) {
        const u32 y = u32(row);
        for (u32 x = 0; x < w; ++x) {
            const math::RgbT<float>& a = blurred.at(2 * x, 2 * y);
            const math::RgbT<float>& b = blurred.at(2 * x + 1, 2 * y);
            const math::RgbT<float>& c = blurred.at(2 * x, 2 * y + 1);
            const math::RgbT<float>& d = blurred.at(2 * x + 1, 2 * y + 1);
            math::RgbT<unsigned char>& o = out.at(x, y);
            o.r = srgbByte(0.25f * (a.r + b.r + c.r + d.r));
            o.g = srgbByte(0.25f * (a.g + b.g + c.g + d.g));
            o.b = srgbByte(0.25f * (a.b + b.b + c.b + d.b));
        }
    });
}

} // namespace ox::tovra::ptg2
