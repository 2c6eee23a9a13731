#include "engine/image/reconstruction_filter.h"

#include <cmath>
#include <memory>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ox::tovra {

namespace {

using Colour = ReconstructionColour;

// Channels above 1 become 1; a NaN compares false and stays.
inline float limited(float v) { return v > 1.0f ? 1.0f : v; }
inline Colour limited(const Colour& c) { return Colour(limited(c.r), limited(c.g), limited(c.b)); }

template <bool limit>
void fill(Vector<Colour>& buffer, const Colour* row, u64 first, bool leftPadding, bool rightPadding)
{
    Colour* b = buffer.data();
    const u64 n = buffer.size() - 2; // 2w source samples
    for (u64 i = 0; i < n; ++i)
        b[1 + i] = limit ? limited(row[first + i]) : row[first + i];
    // Padding is limited exactly like the interior: a neighbour's sample must
    // weigh the same whether it is padding here or interior in another call.
    if (leftPadding)
        b[0] = limit ? limited(row[first - 1]) : row[first - 1];
    else
        b[0] = b[1];
    if (rightPadding)
        b[n + 1] = limit ? limited(row[first + n]) : row[first + n];
    else
        b[n + 1] = b[n];
}

} // namespace

void fillLineBuffer(Vector<Colour>& buffer, const Colour* row, u64 first, bool leftPadding, bool rightPadding)
{
    fill<false>(buffer, row, first, leftPadding, rightPadding);
}

void fillLineBufferLimited(Vector<Colour>& buffer, const Colour* row, u64 first, bool leftPadding,
                           bool rightPadding)
{
    fill<true>(buffer, row, first, leftPadding, rightPadding);
}

void filterLine(const Vector<Colour>* const lines[4], Colour* destination, const float* weights)
{
    const u64 w = (lines[0]->size() - 2) / 2;
    const Colour* rows[4] = {lines[0]->data(), lines[1]->data(), lines[2]->data(), lines[3]->data()};
    for (u64 j = 0; j < w; ++j) {
        const u64 i = 2 + 2 * j;
        float r = 0.0f, g = 0.0f, b = 0.0f;
        for (int y = 0; y < 4; ++y) {
            const Colour* line = rows[y] + (i - 2);
            for (int x = 0; x < 4; ++x) {
                const float k = weights[y * 4 + x];
                r += k * line[x].r;
                g += k * line[x].g;
                b += k * line[x].b;
            }
        }
        destination[j] = Colour(r, g, b);
    }
}

namespace {

// One padded source row split by channel and by column parity: even[k] holds
// line entry 2k and odd[k] entry 2k + 1, so that the four taps of output
// pixel j are even[j], odd[j], even[j + 1], odd[j + 1] and consecutive pixels
// read consecutive floats.
struct PlanarLine {
    float* even[3];
    float* odd[3];
};

// The line buffer fill (see fillLineBuffer), into planes: entry m of the
// padded line is stored at m / 2 of the even or odd plane.
template <bool limit>
void fillPlanar(PlanarLine& line, const Colour* row, u64 first, u64 n, bool leftPadding, bool rightPadding)
{
    auto put = [](float* const* planes, u64 k, const Colour& source) {
        const Colour c = limit ? limited(source) : source;
        planes[0][k] = c.r;
        planes[1][k] = c.g;
        planes[2][k] = c.b;
    };
    // Source column first + i is line entry 1 + i: odd entries come from
    // even i, even entries (past the left padding) from odd i.
    const Colour* pairs = row + first;
    for (u64 k = 0; 2 * k < n; ++k) {
        put(line.odd, k, pairs[2 * k]);
        put(line.even, k + 1, pairs[2 * k + 1]);
    }
    put(line.even, 0, leftPadding ? row[first - 1] : row[first]);
    put(line.odd, n / 2, rightPadding ? row[first + n] : row[first + n - 1]);
}

// filterLine over planar lines: each output channel is summed tap by tap in
// the same order as there, lanes being neighbouring pixels, so the sums are
// the same to the bit.
void filterPlanar(const PlanarLine* const lines[4], Colour* destination, u64 w, const float* weights)
{
    u64 j = 0;
#if defined(__SSE2__)
    for (; j + 4 <= w; j += 4) {
        alignas(16) float sums[3][4];
        for (int c = 0; c < 3; ++c) {
            __m128 acc = _mm_setzero_ps();
            for (int y = 0; y < 4; ++y) {
                const float* even = lines[y]->even[c] + j;
                const float* odd = lines[y]->odd[c] + j;
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(weights[y * 4 + 0]), _mm_loadu_ps(even)));
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(weights[y * 4 + 1]), _mm_loadu_ps(odd)));
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(weights[y * 4 + 2]), _mm_loadu_ps(even + 1)));
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(weights[y * 4 + 3]), _mm_loadu_ps(odd + 1)));
            }
            _mm_store_ps(sums[c], acc);
        }
        for (int k = 0; k < 4; ++k)
            destination[j + k] = Colour(sums[0][k], sums[1][k], sums[2][k]);
    }
#endif
    for (; j < w; ++j) {
        float sum[3];
        for (int c = 0; c < 3; ++c) {
            float v = 0.0f;
            for (int y = 0; y < 4; ++y) {
                const float* even = lines[y]->even[c] + j;
                const float* odd = lines[y]->odd[c] + j;
                v += weights[y * 4 + 0] * even[0];
                v += weights[y * 4 + 1] * odd[0];
                v += weights[y * 4 + 2] * even[1];
                v += weights[y * 4 + 3] * odd[1];
            }
            sum[c] = v;
        }
        destination[j] = Colour(sum[0], sum[1], sum[2]);
    }
}

} // namespace

bool reconstructHalf(const ImageRgb& hdrImage, ImageRgb& sensorImage, const float* reconstructionFilter,
                     ReconstructionPoint offset, ReconstructionPoint start, ReconstructionPoint end,
                     ReconstructionPoint regionStart, ReconstructionPoint regionEnd, bool clampToOne)
{
    if (start.y >= end.y)
        return true;
    if (hdrImage.empty() || sensorImage.empty() || reconstructionFilter == nullptr)
        return false;
    if (start.x >= end.x || start.x < regionStart.x || start.y < regionStart.y || end.x > regionEnd.x ||
        end.y > regionEnd.y || end.x > sensorImage.width || end.y > sensorImage.height)
        return false;

    // Source coordinates in 64 bits: twice a 32-bit value does not fit 32.
    const u64 baseX = 2 * u64(offset.x);
    const u64 baseY = 2 * u64(offset.y);
    const u64 w = end.x - start.x;
    const u64 firstColumn = baseX + 2 * u64(start.x);
    if (firstColumn + 2 * w > hdrImage.width || baseY + 2 * u64(end.y) > hdrImage.height)
        return false;

    // Four lines of six planes of w + 1 floats, every one written before it
    // is read: the storage is left uninitialised.
    const u64 planeSize = w + 1;
    std::unique_ptr<float[]> storage(new (std::nothrow) float[4 * 6 * planeSize]);
    if (!storage)
        return false;
    PlanarLine planar[4];
    for (u64 l = 0; l < 4; ++l)
        for (u64 c = 0; c < 3; ++c) {
            planar[l].even[c] = storage.get() + (l * 6 + c) * planeSize;
            planar[l].odd[c] = storage.get() + (l * 6 + 3 + c) * planeSize;
        }
    PlanarLine* lines[4] = {&planar[0], &planar[1], &planar[2], &planar[3]};

    const bool leftPadding = start.x != regionStart.x && firstColumn > 0;
    const bool rightPadding = end.x != regionEnd.x && firstColumn + 2 * w < hdrImage.width;
    auto fillRow = [&](PlanarLine& line, u64 row) {
        const Colour* source = hdrImage.pixels + (baseY + row) * hdrImage.width;
        if (clampToOne)
            fillPlanar<true>(line, source, firstColumn, 2 * w, leftPadding, rightPadding);
        else
            fillPlanar<false>(line, source, firstColumn, 2 * w, leftPadding, rightPadding);
    };
    // The row below output row y: replicated at the region's bottom and where
    // the source image ends.
    auto belowRow = [&](u64 y) {
        const bool edge = y + 1 == regionEnd.y || baseY + 2 * y + 2 >= hdrImage.height;
        return edge ? 2 * y + 1 : 2 * y + 2;
    };

    u64 y = start.y;
    const bool topEdge = y == regionStart.y || baseY + 2 * y == 0;
    fillRow(*lines[0], topEdge ? 2 * y : 2 * y - 1);
    fillRow(*lines[1], 2 * y);
    fillRow(*lines[2], 2 * y + 1);
    fillRow(*lines[3], belowRow(y));
    filterPlanar(lines, sensorImage.pixels + y * sensorImage.width + start.x, w, reconstructionFilter);

    for (++y; y < end.y; ++y) {
        std::swap(lines[0], lines[2]);
        std::swap(lines[1], lines[3]);
        fillRow(*lines[2], 2 * y + 1);
        fillRow(*lines[3], belowRow(y));
        filterPlanar(lines, sensorImage.pixels + y * sensorImage.width + start.x, w, reconstructionFilter);
    }
    return true;
}

void buildReconstructionKernel(float kernel[16], float sharpness)
{
    const float s = std::sqrt(sharpness * 0.01f);
    const float sigma = (1.0f - s) * 0.55f + s * 0.3f;
    const double norm = double(sigma) * 2.5066283;
    const double twoSigma2 = 2.0 * double(sigma) * double(sigma);
    auto g = [&](double d) { return std::exp(-d * d / twoSigma2) / norm; };
    double cells[16];
    double total = 0.0;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int j = 0; j < 16; ++j) {
                const double dy = std::fabs(double(r - 2) + (j + 0.5) / 16.0) * 0.5;
                for (int k = 0; k < 16; ++k) {
                    const double dx = std::fabs(double(c - 2) + (k + 0.5) / 16.0) * 0.5;
                    sum += g(dy) * g(dx);
                }
            }
            cells[r * 4 + c] = sum / 256.0;
            total += cells[r * 4 + c];
        }
    }
    for (int i = 0; i < 16; ++i)
        kernel[i] = float(cells[i] / total);
}

} // namespace ox::tovra
