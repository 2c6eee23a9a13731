/*
 * Smooths edges in one image by the colours of another: two drivers, one for pipeline work items
 * and one for pool regions, walk their pixels and call the same per-pixel rule. That rule picks
 * two end neighbours and a position between them from the guide, then mixes the source colours at
 * those places. Since neighbours of the source and guide are read while other pixels are written,
 * the output must be a separate image from both.
 */
#include "engine/post/colour_line_filter.h"

#include <cmath>

#include "engine/post/denoise_pipeline.h"

namespace ox::tovra {

namespace {

using Rgb = math::RgbT<float>;

constexpr float tube = 2.55f;
// -1 / 2.55 in single precision.
constexpr float negInvTube = -0.39215687f;

math::Vec3f vec(const Rgb& c) { return math::Vec3f(c.r, c.g, c.b); }

float dot(const math::Vec3f& a, const math::Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

math::Vec3f sub(const math::Vec3f& a, const math::Vec3f& b) { return math::Vec3f(a.x - b.x, a.y - b.y, a.z - b.z); }

} // namespace

void refineColourAxis(math::Vec3f& axis, const ColourStencil& centred, unsigned iterations)
{
    // The stencil helper's power iteration is this step exactly.
    principalAxis(axis, centred, iterations);
}

void colourLinePixel(ImageRgb& out, const ImageRgb& guide, const ImageRgb& source, u32 x, u32 y, math::Vec2u size)
{
    // Adding to x rather than subtracting from the size avoids unsigned wrap at size zero.
    // Rectangles under three pixels wide or high are copied whole.
    if (x == 0 || y == 0 || x + 1 >= size.x || y + 1 >= size.y) {
        out.at(x, y) = source.at(x, y);
        return;
    }
    ColourStencil g, s;
    math::Vec3f sum(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 9; ++k) {
        // Row-major offsets: k = 4 is the centre and k = 5 gives (x + 1, y). The border test keeps
        // x and y at least 1, so the subtraction cannot wrap.
        const u32 px = x + u32(k % 3) - 1;
        const u32 py = y + u32(k / 3) - 1;
        g[k] = vec(guide.at(px, py));
        s[k] = vec(source.at(px, py));
        sum.x += g[k].x;
        sum.y += g[k].y;
        sum.z += g[k].z;
    }
    const float ninth = 0.11111111f;
    const math::Vec3f mean(sum.x * ninth, sum.y * ninth, sum.z * ninth);
    ColourStencil d;
    for (int k = 0; k < 9; ++k)
        d[k] = sub(g[k], mean);

    // The starting axis is the mean colour's direction (grey for black).
    const float a = std::sqrt(dot(sum, sum) * 0.012345679f);
    // The factor above is 1/81, so a is the mean's length: sum (0, 27, 36) gives a = 5, mean (0,
    // 3, 4) and axis (0, 0.6, 0.8).
    math::Vec3f axis(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
    if (double(a) > 1e-16) {
        const float inv = float(1.0 / double(a));
        axis = math::Vec3f(mean.x * inv, mean.y * inv, mean.z * inv);
    }
    axis.x += 0.0001f;
    axis.y += 0.0001f;
    axis.z += 0.0001f;
    refineColourAxis(axis, d, 3);

    // If no ends are found, w stays 0, so the blend is 0 and the centre passes through.
    u32 lo = 4, hi = 4;
    float t = 0.0f, w = 0.0f;
    if (stencilExtremesAlongAxis(lo, hi, g, axis, tube, 0.0001f)) {
        const math::Vec3f span = sub(g[hi], g[lo]);
        // With ends (0, 0, 0) and (10, 0, 0) and centre (3, 1, 0), t is 0.3, the residual (0, 1,
        // 0) and w about 0.68.
        t = dot(sub(g[4], g[lo]), span) / dot(span, span);
        const math::Vec3f onLine(g[lo].x + t * span.x, g[lo].y + t * span.y, g[lo].z + t * span.z);
        const math::Vec3f residual = sub(g[4], onLine);
        w = std::exp(dot(residual, residual) * negInvTube);
    }
    // A zero gradient in either image makes e = 1 and the blend 0.
    const float product = stencilGradient(g) * stencilGradient(s);
    const float e = std::exp(product * product * negInvTube);
    const float blend = (1.0f - e) * w;
    const Rgb& sLo = source.at(x + lo % 3 - 1, y + lo / 3 - 1);
    const Rgb& sHi = source.at(x + hi % 3 - 1, y + hi / 3 - 1);
    const Rgb& centre = source.at(x, y);
    Rgb result;
    for (int c = 0; c < 3; ++c)
        result[c] = (sLo[c] * (1.0f - t) + sHi[c] * t) * blend + centre[c] * (1.0f - blend);
    out.at(x, y) = result;
}

void colourLineFilter(DenoisePipeline::WorkItem& work, ImageRgb& out, const ImageRgb& guide, const ImageRgb& source)
{
    const math::Vec2u size(guide.width, guide.height);
    // The hand-over may shorten this worker's rows: the end is read again
    // after every row.
    work.handOver();
    while (work.current.y < work.end.y) {
        for (; work.current.x < work.end.x; ++work.current.x)
            colourLinePixel(out, guide, source, work.current.x, work.current.y, size);
        // Only the first row may start partway; later ones begin at column 0.
        work.current.x = 0;
        ++work.current.y;
        if (work.current.y < work.end.y)
            work.handOver();
    }
}

void colourLineFilter(ThreadRegion& worker, ImageRgb& out, const ImageRgb& guide, const ImageRgb& source)
{
    const math::Vec2u size(guide.width, guide.height);
    do
        colourLinePixel(out, guide, source, worker.cursor.x, worker.cursor.y, size);
    while (worker.advance());
}

bool colourLineFilterImage(ThreadPool<ThreadRegion>& pool, ImageRgb& out, const ImageRgb& guide,
                           const ImageRgb& source)
{
    if (guide.empty() || source.empty() || out.empty() || guide.width != source.width ||
        guide.height != source.height || out.width != guide.width || out.height != guide.height)
        return false;
    if (pool.workerCount() == 0)
        pool.startOrRunHere(0, false);
    pool.runRegion(math::Vec2u(0, 0), math::Vec2u(guide.width, guide.height), false, [&](ThreadRegion& worker) {
        // Each successful steal gives the worker a new region, so the driver runs again from its
        // cursor.
        do
            colourLineFilter(worker, out, guide, source);
        while (worker.stealWork());
    });
    return true;
}

} // namespace ox::tovra
