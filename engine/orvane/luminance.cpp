#include "engine/orvane/luminance.h"

namespace ox::tovra::orvane::cpu {

namespace {

template <class Image>
bool hasSize(const Image& image, u32 w, u32 h)
{
    return !image.empty() && image.width == w && image.height == h;
}

// Runs row(y) for every row 0 <= y < h, each worker taking its share of rows
// and stealing rows from the others when done. Whole rows: a step of the
// shared cursor takes a lock, which costs more than a cell.
template <class Row>
void forEachRow(ThreadPool<ThreadRegion>& pool, u32 h, Row row)
{
    if (h == 0)
        return;
    pool.runRegion(math::Vec2u(0, 0), math::Vec2u(1, h), false, [&](ThreadRegion& worker) {
        do {
            do
                row(worker.cursor.y);
            while (worker.advance());
        } while (worker.stealWork());
    });
}

// Runs cell(x, y) for every pixel of the w x h region, a row at a time.
template <class Cell>
void forEachPixel(ThreadPool<ThreadRegion>& pool, u32 w, u32 h, Cell cell)
{
    if (w == 0)
        return;
    forEachRow(pool, h, [&](u32 y) {
        for (u32 x = 0; x < w; ++x)
            cell(x, y);
    });
}

} // namespace

void combineClasses(ThreadPool<ThreadRegion>& pool, ImageF32& luminance, const ImageF32 (&classes)[8],
                    const ImageU32& sampleCounts)
{
    if (sampleCounts.empty())
        return;
    const u32 w = sampleCounts.width;
    const u32 h = sampleCounts.height;
    const u32 w2 = 2 * w;
    const u32 h2 = 2 * h;
    if (u64(w2) != 2 * u64(w) || u64(h2) != 2 * u64(h) || !hasSize(luminance, w2, h2))
        return;
    for (const ImageF32& c : classes)
        if (!hasSize(c, w2, h2))
            return;

    // A row at a time: the nine rows read are found once, not for every cell.
    forEachRow(pool, h2, [&](u32 y2) {
        const u64 row = u64(y2) * w2;
        const u32* counts = &sampleCounts.at(0, y2 >> 1);
        const float* c[8];
        for (u32 k = 0; k < 8; ++k)
            c[k] = classes[k].pixels + row;
        float* out = luminance.pixels + row;
        for (u32 x2 = 0; x2 < w2; ++x2) {
            const u32 count = counts[x2 >> 1];
            float value = 0.0f;
            // A pixel without samples has no luminance yet (rather than 0 / 0).
            if (count != 0) {
                const float sum =
                    ((c[0][x2] + c[1][x2]) + (c[2][x2] + c[3][x2])) + ((c[6][x2] + c[7][x2]) + (c[4][x2] + c[5][x2]));
                const float n = static_cast<float>(count);
                value = sum * (32.0f / n) * 0.125f;
            }
            out[x2] = value;
        }
    });
}

void combineGroups(ThreadPool<ThreadRegion>& pool, ImageF32& luminance, ImageRgb& groupSum,
                   const std::vector<LightGroupBuffers>& groups, const ImageU32& sampleCounts)
{
    if (sampleCounts.empty() || groups.empty())
        return;
    const u32 w = sampleCounts.width;
    const u32 h = sampleCounts.height;
    const u32 w2 = 2 * w;
    const u32 h2 = 2 * h;
    if (u64(w2) != 2 * u64(w) || u64(h2) != 2 * u64(h) || !hasSize(luminance, w2, h2) || !hasSize(groupSum, w, h))
        return;
    for (const LightGroupBuffers& g : groups)
        if (!hasSize(g.luminance, w2, h2) || !hasSize(g.sums, w, h))
            return;

    forEachPixel(pool, w2, h2, [&](u32 x2, u32 y2) {
        const u32 x = x2 >> 1;
        const u32 y = y2 >> 1;
        const u32 count = sampleCounts.at(x, y);
        float l = 0.0f;
        math::RgbT<float> s(0.0f, 0.0f, 0.0f);
        // A pixel without samples stays black instead of 0 x (4 / 0).
        if (count != 0) {
            const float d = 4.0f / static_cast<float>(count);
            for (const LightGroupBuffers& group : groups) {
                const float g = d * group.multiplier;
                l += g * group.luminance.at(x2, y2);
                const math::RgbT<float>& sum = group.sums.at(x, y);
                s.r += g * sum.r;
                s.g += g * sum.g;
                s.b += g * sum.b;
            }
        }
        luminance.at(x2, y2) = l;
        // The four cells of a pixel compute the same sum; only the first one
        // stores it, so no two workers write the same pixel.
        if (((x2 | y2) & 1u) == 0)
            groupSum.at(x, y) = s;
    });
}

void previewGroups(ThreadPool<ThreadRegion>& pool, ImageRgb& pixelSums, const std::vector<LightGroupBuffers>& groups,
                   const FillList& list)
{
    if (pixelSums.empty() || groups.empty())
        return;
    const u32 w = pixelSums.width;
    const u32 h = pixelSums.height;
    for (const LightGroupBuffers& g : groups)
        if (!hasSize(g.sums, w, h))
            return;
    if (list.headCount != 0 && u64(list.headCount) != pixelSums.pixelCount())
        return;

    auto weighted = [&](u32 x, u32 y) {
        math::RgbT<float> s(0.0f, 0.0f, 0.0f);
        for (const LightGroupBuffers& group : groups) {
            const math::RgbT<float>& sum = group.sums.at(x, y);
            s.r += group.multiplier * sum.r;
            s.g += group.multiplier * sum.g;
            s.b += group.multiplier * sum.b;
        }
        return s;
    };
    // Copy targets are pixels of their own too: writing them in the same job
    // as their sources would race. Every pixel first takes its own value,
    // then the sources overwrite their copies (each copy has one source).
    forEachPixel(pool, w, h, [&](u32 x, u32 y) { pixelSums.at(x, y) = weighted(x, y); });
    if (list.headCount == 0)
        return;
    forEachPixel(pool, w, h, [&](u32 x, u32 y) {
        const u32 p = y * w + x;
        if (list.entries[2 * size_t(p)] == ~0u)
            return;
        const math::RgbT<float> s = weighted(x, y);
        fillPreview(pixelSums, list, p, math::Vec3f(s.r, s.g, s.b));
    });
}

} // namespace ox::tovra::orvane::cpu
