/*
 * Stores a float image as one row-major array and provides its arithmetic, sampling, resizing,
 * filtering and debug output. Storage passes through create, clear and swap, and a create that
 * fails leaves the image empty. Operations that change the size or read neighbouring pixels work
 * between two images, either a copy of the old one or a new result that is swapped in, so they do
 * not read pixels they have already overwritten. The resizers sit on the bilinear and bicubic
 * samplers, and medianFilter shares its rows among threads with the band helpers of the Fourier
 * code.
 */
#include "engine/image/float_image.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <ox/fs.h>
#include <ox/os.h>

#include "engine/image/fft.h"

namespace ox::tovra {

namespace {

// The element count is kept in a u32, so create refuses more than this: 65536 x 65535 still fits,
// 65536 x 65536 is one too many.
constexpr u64 maxElements = 0xffffffffull;

// Needs size >= 1: with size 0 a non-negative index would come out as -1.
i64 clampIndex(i64 i, u32 size) { return i < 0 ? 0 : (i >= i64(size) ? i64(size) - 1 : i); }

// Keeps a sample position where floor() and the index conversion are defined;
// positions further out sample the same clamped edge pixels (NaN goes to the
// low edge).
float clampPosition(float x, float low, float high) { return x > low ? (x < high ? x : high) : low; }

// Ascending insertion sort: the sort the engine uses for short float ranges.
void insertionSort(float* v, int n)
{
    for (int i = 1; i < n; ++i) {
        const float key = v[i];
        int j = i - 1;
        // The test j >= 0 must come first, as it guards the read of v[j]; the strict comparison
        // leaves equal values in place.
        while (j >= 0 && v[j] > key) {
            v[j + 1] = v[j];
            --j;
        }
        v[j + 1] = key;
    }
}

void sort3(float& a, float& b, float& c)
{
    // After the first two exchanges c holds the largest value, and the third orders the other two:
    // 3,2,1 becomes 2,3,1, then 2,1,3, then 1,2,3.
    if (a > b)
        std::swap(a, b);
    if (b > c)
        std::swap(b, c);
    if (a > b)
        std::swap(a, b);
}

} // namespace

float catmullRom(float a, float b, float c, float d, float t)
{
    // Passes through b at t = 0 and c at t = 1; a and d only shape the slopes. It can leave the
    // range of its inputs: a = 1 with b = c = d = 0 gives -0.0625 at t = 0.5, which is why
    // resizeBicubic offers to clamp negatives.
    return b + t * (c - a) / 2 + t * t * (a - 2.5f * b + 2 * c - d / 2) + t * t * t * (1.5f * b - a / 2 - 1.5f * c + d / 2);
}

float median9(const float values[9])
{
    // Sort each triple; the median of nine is then the median of the largest
    // minimum, the median of the medians and the smallest maximum.
    float v[9];
    std::copy(values, values + 9, v);
    // For 9,1,5, 2,8,3, 7,4,6 the sorted triples are 1,5,9, 2,3,8 and 4,6,7. That gives lows = 4,
    // a middle of 5 and highs = 7, whose median 5 is the median of all nine.
    sort3(v[0], v[1], v[2]);
    sort3(v[3], v[4], v[5]);
    sort3(v[6], v[7], v[8]);
    const float lows = std::max(std::max(v[0], v[3]), v[6]);
    const float highs = std::min(std::min(v[2], v[5]), v[8]);
    float a = v[1], b = v[4], c = v[7];
    sort3(a, b, c);
    float x = lows, y = b, z = highs;
    sort3(x, y, z);
    return y;
}

// ---- lifecycle ----------------------------------------------------------------------

ImageFloat::ImageFloat(const ImageFloat& other) { copy(other); }

ImageFloat::ImageFloat(ImageFloat&& other) noexcept { swap(other); }

ImageFloat& ImageFloat::operator=(const ImageFloat& other)
{
    if (this != &other)
        copy(other);
    return *this;
}

ImageFloat& ImageFloat::operator=(ImageFloat&& other) noexcept
{
    if (this != &other) {
        // Clearing first releases the old pixels here and leaves other empty after the swap,
        // instead of handing it this image's former contents.
        clear();
        swap(other);
    }
    return *this;
}

bool ImageFloat::create(ImageSize size)
{
    // The old contents go before the size check, so they are lost on failure too. On success the
    // elements are uninitialised, and callers must write each of them before reading.
    clear();
    const u64 count = u64(size.x) * size.y;
    if (count > maxElements)
        return false;
    float* p = new (std::nothrow) float[count];
    if (!p)
        return false;
    pixels = p;
    width = size.x;
    height = size.y;
    ownedCount = u32(count);
    return true;
}

bool ImageFloat::createZero(ImageSize size)
{
    if (!create(size))
        return false;
    fill(0.0f);
    return true;
}

void ImageFloat::clear()
{
    // A zero ownedCount normally marks borrowed pixels, which must not be deleted. An image
    // created with a zero side also has ownedCount 0 but does own the block from new[], hence the
    // extra test of the sides.
    if (pixels && (ownedCount != 0 || width == 0 || height == 0))
        delete[] pixels;
    pixels = nullptr;
    width = height = ownedCount = 0;
}

bool ImageFloat::copy(const ImageFloat& other)
{
    if (this == &other)
        return true;
    // The copy always owns its pixels, even if other borrows its own. The copy constructor drops
    // this result, so there a failed allocation shows only as an empty image.
    if (!create(other.size()))
        return false;
    for (u32 y = 0; y < height; ++y)
        std::copy(other.pixels + u64(y) * other.width, other.pixels + u64(y) * other.width + width,
                  pixels + u64(y) * width);
    return true;
}

bool ImageFloat::copyFrom(const ImageFloat& other, bool normalizeIt)
{
    if (!copy(other))
        return false;
    if (normalizeIt)
        normalize();
    return true;
}

void ImageFloat::swap(ImageFloat& other) noexcept
{
    std::swap(pixels, other.pixels);
    std::swap(width, other.width);
    std::swap(height, other.height);
    std::swap(ownedCount, other.ownedCount);
}

// ---- element-wise ---------------------------------------------------------------------

void ImageFloat::fill(float value)
{
    if (pixels)
        std::fill(pixels, pixels + u64(width) * height, value);
}

void ImageFloat::add(const ImageFloat& other)
{
    // Only the overlap, aligned at the top left corner, is changed; pixels of this image beyond
    // other's sides keep their values.
    const u32 w = std::min(width, other.width), h = std::min(height, other.height);
    for (u32 y = 0; y < h; ++y) {
        float* d = pixels + u64(y) * width;
        const float* s = other.pixels + u64(y) * other.width;
        for (u32 x = 0; x < w; ++x)
            d[x] += s[x];
    }
}

void ImageFloat::multiply(const ImageFloat& other)
{
    const u32 w = std::min(width, other.width), h = std::min(height, other.height);
    for (u32 y = 0; y < h; ++y) {
        float* d = pixels + u64(y) * width;
        const float* s = other.pixels + u64(y) * other.width;
        for (u32 x = 0; x < w; ++x)
            d[x] *= s[x];
    }
}

void ImageFloat::scale(float factor)
{
    const u64 n = u64(width) * height;
    for (u64 i = 0; i < n; ++i)
        pixels[i] *= factor;
}

// ---- statistics --------------------------------------------------------------------------

double ImageFloat::sum() const
{
    // The eight lanes run on across rows, and only the width % 8 last columns go to rest.
    // Everything accumulates in float and is widened at the end, so another summing order would
    // change the last bits of normalised images.
    float lanes[8] = {};
    float rest = 0.0f;
    for (u32 y = 0; y < height; ++y) {
        const float* row = pixels + u64(y) * width;
        u32 x = 0;
        for (; x + 8 <= width; x += 8)
            for (int k = 0; k < 8; ++k)
                lanes[k] += row[x + k];
        for (; x < width; ++x)
            rest += row[x];
    }
    float total = 0.0f;
    for (float lane : lanes)
        total += lane;
    return double(total + rest);
}

void ImageFloat::normalize()
{
    const double s = sum();
    // A zero, negative or NaN sum leaves the pixels as they are, which also avoids dividing by
    // zero.
    if (s > 0.0)
        scale(float(1.0 / s));
}

float ImageFloat::maxValue() const
{
    // FLT_MIN is the smallest positive normal float, so the result is always above zero, even for
    // a black or negative image. NaN pixels fail the comparison and are skipped.
    float m = FLT_MIN;
    const u64 n = u64(width) * height;
    for (u64 i = 0; i < n; ++i)
        if (pixels[i] > m)
            m = pixels[i];
    return m;
}

// ---- sampling --------------------------------------------------------------------------------

float ImageFloat::sampleBilinear(float u, float v) const
{
    if (empty())
        return 0.0f;
    // Pixel i has its centre at u = (i + 0.5) / width, hence the -0.5: with width 4, u = 0.5 gives
    // x = 1.5, an equal mix of pixels 1 and 2. At the clamp limits both columns already fall on
    // the same edge pixel.
    const float x = clampPosition(float(width) * u - 0.5f, -1.0f, float(width));
    const float y = clampPosition(float(height) * v - 0.5f, -1.0f, float(height));
    const float xf = std::floor(x), yf = std::floor(y);
    const float fx = x - xf, fy = y - yf;
    const i64 x0 = i64(xf), y0 = i64(yf);
    const i64 xa = clampIndex(x0, width), xb = clampIndex(x0 + 1, width);
    const i64 ya = clampIndex(y0, height), yb = clampIndex(y0 + 1, height);
    const float* r0 = pixels + ya * i64(width);
    const float* r1 = pixels + yb * i64(width);
    return (1 - fy) * ((1 - fx) * r0[xa] + fx * r0[xb]) + fy * ((1 - fx) * r1[xa] + fx * r1[xb]);
}

float ImageFloat::sampleBicubic(float u, float v) const
{
    if (empty())
        return 0.0f;
    // The limits lie one pixel further out than for bilinear because four columns are read: at x =
    // -2 they are -3 to 0, which all clamp to column 0.
    const float x = clampPosition(float(width) * u - 0.5f, -2.0f, float(width) + 1.0f);
    const float y = clampPosition(float(height) * v - 0.5f, -2.0f, float(height) + 1.0f);
    const float xf = std::floor(x), yf = std::floor(y);
    const float fx = x - xf, fy = y - yf;
    const i64 x0 = i64(xf), y0 = i64(yf);
    i64 cols[4];
    for (int i = 0; i < 4; ++i)
        cols[i] = clampIndex(x0 - 1 + i, width);
    float rowValue[4];
    for (int j = 0; j < 4; ++j) {
        const float* r = pixels + clampIndex(y0 - 1 + j, height) * i64(width);
        rowValue[j] = catmullRom(r[cols[0]], r[cols[1]], r[cols[2]], r[cols[3]], fx);
    }
    return catmullRom(rowValue[0], rowValue[1], rowValue[2], rowValue[3], fy);
}

// ---- geometry ------------------------------------------------------------------------------------

void ImageFloat::blit(ImageSize destination, ImageSize sourceOrigin, ImageSize size, const ImageFloat& source)
{
    for (u32 j = 0; j < size.y; ++j) {
        // The sums wrap in u32, so an origin of 0xffffffff acts as -1: step 0 is out of range and
        // step 1 lands on 0. Rows out of range are therefore skipped rather than ending the loop.
        const u32 dy = destination.y + j, sy = sourceOrigin.y + j;
        if (dy >= height || sy >= source.height)
            continue;
        for (u32 k = 0; k < size.x; ++k) {
            const u32 dx = destination.x + k, sx = sourceOrigin.x + k;
            if (dx < width && sx < source.width)
                pixels[dx + u64(dy) * width] = source.pixels[sx + u64(sy) * source.width];
        }
    }
}

void ImageFloat::padTo(ImageFloat& out, ImageSize size, float value) const
{
    // out must be a different image, since create discards its pixels before blit reads this one.
    // If size is smaller than this image, blit drops what does not fit.
    if (!out.create(size))
        return;
    out.fill(value);
    out.blit({0, 0}, {0, 0}, {width, height}, *this);
}

void ImageFloat::cropTo(ImageFloat& out, ImageSize from, ImageSize to) const
{
    if (empty()) {
        out.clear();
        return;
    }
    // Coordinates are reinterpreted as signed, so a wrapped value such as 0xffffffff counts as -1
    // and clamps to 0 instead of to the far edge.
    auto clampTo = [](u32 v, u32 size) { return i64(std::min<i64>(std::max<i64>(i32(v), 0), i64(size) - 1)); };
    const i64 x0 = clampTo(from.x, width), x1 = clampTo(to.x, width);
    const i64 y0 = clampTo(from.y, height), y1 = clampTo(to.y, height);
    if (x1 < x0 || y1 < y0) {
        out.clear();
        return;
    }
    ImageFloat result;
    // Both corners are inclusive, hence the + 1: from 2 to 5 keeps four columns.
    if (!result.create({u32(x1 - x0 + 1), u32(y1 - y0 + 1)})) {
        out.clear();
        return;
    }
    for (u32 y = 0; y < result.height; ++y)
        std::copy(pixels + (y0 + y) * i64(width) + x0, pixels + (y0 + y) * i64(width) + x0 + result.width,
                  result.pixels + u64(y) * result.width);
    out.clear();
    out.swap(result);
}

void ImageFloat::crop(ImageSize from, ImageSize to)
{
    const ImageFloat old(*this);
    old.cropTo(*this, from, to);
}

bool ImageFloat::findBounds(float threshold, ImageSize& from, ImageSize& to)
{
    // NaN counts as content, so a border that contains it is not trimmed away.
    auto content = [&](i64 x, i64 y) {
        const float p = pixels[x + y * i64(width)];
        return p > threshold || std::isnan(p);
    };
    if (!empty()) {
        // Tests square-cornered rings from the outside in; o is the ring's offset and cw, ch its
        // inclusive spans, so all four sides shrink by the same amount. In an 8 x 8 image with
        // content only at (2,3), rings 0 and 1 are empty and ring 2 meets column 2, giving from =
        // 2,2 and to = 5,5.
        i64 o = 0, cw = i64(width) - 1, ch = i64(height) - 1;
        for (;;) {
            bool found = false;
            for (i64 y = o; y <= o + ch && !found; ++y)
                found = content(o, y) || content(o + cw, y);
            for (i64 x = o; x <= o + cw && !found; ++x)
                found = content(x, o) || content(x, o + ch);
            if (found) {
                if (cw == 0 || ch == 0)
                    break;
                from = {u32(o), u32(o)};
                to = {u32(o + cw), u32(o + ch)};
                return true;
            }
            cw = std::max<i64>(cw - 2, 0);
            ch = std::max<i64>(ch - 2, 0);
            if (cw == 0 || ch == 0)
                break;
            ++o;
        }
    }
    // Without a result the image itself is emptied, and from and to keep their old values.
    clear();
    return false;
}

void ImageFloat::boxDownsample(ImageSize factors)
{
    if (factors.x == 0 || factors.y == 0 || empty())
        return;
    const u32 fx = factors.x, fy = factors.y;
    const u32 w = u32(std::ceil(float(width) / float(fx)));
    const u32 h = u32(std::ceil(float(height) / float(fy)));
    ImageFloat out;
    if (!out.create({w, h})) {
        clear();
        return;
    }
    const u64 lastX = width - 1, lastY = height - 1;
    for (u32 i = 0; i < h; ++i) {
        // Box ends are inclusive and clipped to the last pixel: 5 columns with factor 2 give w = 3
        // and the boxes 0-2, 2-4 and 4-4. Dividing by the clipped count keeps the border boxes
        // true averages.
        const u64 ya = std::min<u64>(u64(fy) * i, lastY), yb = std::min<u64>(u64(fy) * i + fy, lastY);
        for (u32 k = 0; k < w; ++k) {
            const u64 xa = std::min<u64>(u64(fx) * k, lastX), xb = std::min<u64>(u64(fx) * k + fx, lastX);
            double total = 0.0;
            for (u64 y = ya; y <= yb; ++y)
                for (u64 x = xa; x <= xb; ++x)
                    total += pixels[x + y * width];
            out.pixels[k + u64(i) * w] = float(total / double((yb - ya + 1) * (xb - xa + 1)));
        }
    }
    clear();
    swap(out);
}

void ImageFloat::resample(ImageSize size)
{
    if (size.x == 0 || size.y == 0 || size.x > width || size.y > height || empty())
        return;
    // Factors round up, so the box pass never ends above the target but may end below it, and the
    // bilinear pass then makes up the difference. From 100 to 40 the factor is 3, which gives 34
    // columns, then 40. Averaging first lets all source pixels contribute.
    boxDownsample({u32(std::ceil(float(width) / float(size.x))), u32(std::ceil(float(height) / float(size.y)))});
    if (width != size.x || height != size.y)
        resizeBilinear(size);
}

void ImageFloat::resampleSquare(u32 n)
{
    if (n == 0)
        return;
    if (n >= width) {
        resizeBilinear({n, n});
        return;
    }
    // Reached only when the width has to shrink; an image with fewer than n rows is then left
    // unchanged.
    if (height < n || empty())
        return;
    boxDownsample({u32(std::ceil(float(width) / float(n))), u32(std::ceil(float(height) / float(n)))});
    if (width != n || height != n)
        resizeBilinear({n, n});
}

namespace {

// Target pixel i of n samples at i / (n - 1); a single pixel samples the middle.
float resizeCoordinate(u32 i, u32 n) { return n > 1 ? float(i) / float(n - 1) : 0.5f; }

template <class Sample>
void resizeWith(ImageFloat& image, ImageSize size, Sample sample)
{
    // create discards the pixels, so sampling needs this copy. The coordinates run from exactly 0
    // to 1, half a pixel outside the outer pixel centres, so the first and last targets take edge
    // pixels, and resizing to the same size is not an identity: with 4 columns, target 1 samples x
    // = 0.83.
    const ImageFloat old(image);
    if (!image.create(size))
        return;
    for (u32 y = 0; y < size.y; ++y) {
        const float v = resizeCoordinate(y, size.y);
        for (u32 x = 0; x < size.x; ++x)
            image.at(x, y) = sample(old, resizeCoordinate(x, size.x), v);
    }
}

} // namespace

void ImageFloat::resizeBilinear(ImageSize size)
{
    resizeWith(*this, size, [](const ImageFloat& old, float u, float v) { return old.sampleBilinear(u, v); });
}

void ImageFloat::resizeBicubic(ImageSize size, bool clampNegative)
{
    resizeWith(*this, size, [clampNegative](const ImageFloat& old, float u, float v) {
        const float value = old.sampleBicubic(u, v);
        return clampNegative && value < 0.0f ? 0.0f : value;
    });
}

void ImageFloat::rotate(float angle)
{
    if (empty())
        return;
    const ImageFloat old(*this);
    if (old.empty()) {
        clear();
        return;
    }
    // Integer halves put the pivot on a pixel: column 2 for widths 4 and 5.
    const float cx = float(width / 2), cy = float(height / 2);
    const float s = std::sin(angle), c = std::cos(angle);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            // Maps each target pixel back to its source, so the result has no holes. At a quarter
            // turn (s = 1, c = 0) the pixel right of the pivot reads the one a row below it.
            // Sources outside the image, or a NaN angle, give 0.
            const float dx = float(x) - cx, dy = float(y) - cy;
            const float sx = std::round(cx + c * dx - s * dy);
            const float sy = std::round(cy + s * dx + c * dy);
            const bool inside = sx >= 0.0f && sx < float(width) && sy >= 0.0f && sy < float(height);
            at(x, y) = inside ? old.at(u32(sx), u32(sy)) : 0.0f;
        }
}

// ---- filters and output ------------------------------------------------------------------------

bool ImageFloat::makeGaussian(u32 w, u32 h, float sigma)
{
    // The negated comparison also rejects a NaN sigma.
    if (w == 0 || h == 0 || !(sigma > 0.0f) || !std::isfinite(sigma))
        return false;
    if (!createZeroed(w, h))
        return false;
    // Offset of the first column (row): -(n - 1) / 2 for odd n, 0.5 - n / 2 for even n.
    const auto offset = [](u32 n) { return n % 2 != 0 ? -float(n - 1) / 2 : 0.5f - float(n) / 2; };
    // Centres the samples on zero: 5 columns lie at -2 to 2, 4 columns at -1.5 to 1.5.
    const float ox = offset(w), oy = offset(h);
    const float inverseSigma2 = 1.0f / (sigma * sigma);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            const float dx = float(x) + ox, dy = float(y) + oy;
            at(x, y) = std::exp((-0.5f * dy * dy - 0.5f * dx * dx) * inverseSigma2);
        }
    normalize();
    return true;
}

void ImageFloat::gaussianBlur(ImageSize kernelSize, float sigma)
{
    if (empty())
        return;
    ImageFloat kernel;
    if (!kernel.makeGaussian(kernelSize, sigma))
        return;
    ImageFloat out;
    if (!out.create(size())) {
        clear();
        return;
    }
    // The window starts half a kernel before the pixel: 5 taps cover x - 2 to x + 2, 4 taps cover
    // x - 2 to x + 1. Indices clamp to the edge, so the normalised weights apply in full there and
    // a constant image keeps its value up to rounding.
    const i64 hx = kernelSize.x / 2, hy = kernelSize.y / 2;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            float total = 0.0f;
            for (u32 j = 0; j < kernel.height; ++j) {
                const float* row = pixels + clampIndex(i64(y) - hy + j, height) * i64(width);
                for (u32 i = 0; i < kernel.width; ++i)
                    total += kernel.at(i, j) * row[clampIndex(i64(x) - hx + i, width)];
            }
            out.at(x, y) = total;
        }
    clear();
    swap(out);
}

void ImageFloat::medianFilter()
{
    if (empty())
        return;
    ImageFloat out;
    if (!out.create(size())) {
        clear();
        return;
    }
    // Each worker reads the shared source and writes only its own rows of out, so no locking is
    // needed. The band's last row is inclusive.
    auto filterRows = [this, &out](LineBand band) {
        for (u32 y = band.first; y <= band.last; ++y)
            for (u32 x = 0; x < width; ++x) {
                float v[9];
                int n = 0;
                for (i64 j = i64(y) - 1; j <= i64(y) + 1; ++j)
                    for (i64 i = i64(x) - 1; i <= i64(x) + 1; ++i)
                        if (j >= 0 && j < i64(height) && i >= 0 && i < i64(width))
                            v[n++] = pixels[i + j * i64(width)];
                float m;
                if (n == 9) {
                    m = median9(v);
                } else {
                    insertionSort(v, n);
                    // Windows are cut off at the border rather than clamped: a corner has 4 values
                    // and an edge 6, so the two middle ones are averaged. Sorted 1,2,4,9 gives 3.
                    m = (n & 1) ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
                }
                out.at(x, y) = m;
            }
    };
    const u32 bands = clampThreadCount(os::numLogicalProcessors(), height);
    if (bands == 1) {
        filterRows(LineBand{0, height - 1});
    } else {
        std::vector<std::thread> workers;
        workers.reserve(bands);
        try {
            for (u32 b = 0; b < bands; ++b)
                workers.emplace_back(filterRows, lineBand(height, bands, b));
        } catch (...) {
            // Threads already started must be joined before the vector goes away, because
            // destroying a joinable std::thread terminates the program; they also still use out.
            // The image keeps its old pixels when this throws.
            for (std::thread& t : workers)
                t.join();
            throw;
        }
        for (std::thread& t : workers)
            t.join();
    }
    swap(out);
}

void ImageFloat::writeDebugImage(const String& name, float scaleBy, bool inUserFolder) const
{
    std::vector<unsigned char> rgb(u64(width) * height * 3);
    for (u64 i = 0; i < u64(width) * height; ++i) {
        float g = scaleBy * pixels[i];
        // Clamped before the cast, since converting a float outside the byte's range is undefined.
        // The cast truncates: 0.5 with scaleBy 255 writes 127.
        g = g > 0.0f ? (g < 255.0f ? g : 255.0f) : 0.0f; // NaN writes black
        const unsigned char byte = (unsigned char)(g);
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = byte;
    }
    String path = name;
    if (inUserFolder) {
        String folder;
        fs::getTovraUserDir(folder, false);
        path = folder + "//debug_images//" + name;
    }
    // Replaced whole like every image the engine writes: encoded in memory
    // where the format allows, else into the temporary file by name.
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path.buf());
    fs::TargetFile target(path);
    if (!out || !target.ok())
        return;
    OIIO::ImageSpec spec(int(width), int(height), 3, OIIO::TypeDesc::UINT8);
    std::vector<unsigned char> encoded;
    OIIO::Filesystem::IOVecOutput memory(encoded);
    const bool inMemory = out->supports("ioproxy") != 0;
    if (inMemory) {
        OIIO::Filesystem::IOProxy* proxy = &memory;
        spec.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &proxy);
    }
    try {
        if (!out->open((inMemory ? path : target.temporaryPath()).buf(), spec))
            return;
        const bool written = out->write_image(OIIO::TypeDesc::UINT8, rgb.data());
        // close() stands first so that the output is closed even after a failed write. Each
        // failure returns before commit().
        if (!out->close() || !written || (!inMemory && out->has_error()))
            return;
    } catch (const std::exception&) {
        return;
    }
    if (inMemory && !target.write(encoded.data(), encoded.size()))
        return;
    target.commit();
}

} // namespace ox::tovra
