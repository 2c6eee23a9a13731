/*
 * Turns accumulated XYZ sums, sample counts and sub-pixel intensities into an RGB image and a
 * dithered 8-bit display image. run() checks the buffers, fills the lens planes for the whole
 * image, then takes the tiles one after another through reconstruction at twice the resolution,
 * highlights, denoising and the filter down to render size. The tile buffers are shared by all
 * tiles, so a tile must be finished before the next one starts. Within a stage a Queue gives each
 * row band its own thread and joins them all before the next stage reads the result.
 */
#include "engine/post/denoise_pipeline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <system_error>
#include <vector>

#include <ox/log.h>
#include <ox/os.h>

#include "engine/post/colour_line_filter.h"
#include "engine/post/denoiser.h"
#include "engine/spectral/colour.h"
#include "sdk/src/colour/color_config_internal.h"

namespace ox::tovra::DenoisePipeline {

namespace {

// Render pixels added on each side of a tile where an axis has several tiles. The stages that look
// at neighbouring cells then find real data across a seam instead of a border.
constexpr u32 overlap = 32;

u32 logicalProcessors()
{
    // A count of 0 becomes 1; otherwise splitRows would make no bands and the stage would silently
    // do nothing.
    const u32 n = os::numLogicalProcessors(-1);
    return n == 0 ? 1u : n;
}

u32 stageThreads(const Record& k) { return k.threads != 0 ? k.threads : logicalProcessors(); }

// Larger buffers are accepted. The sizes are 64-bit so that callers can pass twice a 32-bit
// resolution without wrapping.
bool covers(const ImageRgb* image, u64 w, u64 h) { return image && !image->empty() && image->width >= w && image->height >= h; }
bool covers(const ImageU32* image, u64 w, u64 h) { return image && !image->empty() && image->width >= w && image->height >= h; }
bool covers(const ImageF32* image, u64 w, u64 h) { return image && !image->empty() && image->width >= w && image->height >= h; }

bool diffractionOn(const Record& k) { return k.optics != nullptr && k.optics->diffractionEnabled(); }

// The lens planes are usable: all three present with the size the
// diffraction flag asks for.
bool lensPlanesPresent(const Record& k)
{
    // Diffraction works on planes of sub-pixels, twice the resolution on each axis; without it one
    // plane value stands for a whole pixel. The filling and the reading stage both depend on this
    // choice.
    const u64 f = diffractionOn(k) ? 2 : 1;
    for (ImageFloat* plane : k.lensPlanes)
        if (plane == nullptr || plane->empty() || plane->width != f * k.resolution.x ||
            plane->height != f * k.resolution.y)
            return false;
    return true;
}

// One stage: band threads over the rectangle running `job`.
void stage(u32 threads, math::Vec2u origin, math::Vec2u size, Queue::Job job, bool signal)
{
    if (size.x == 0 || size.y == 0)
        return;
    // The queue lives for one stage only. runStage joins its threads before returning, which is
    // what lets the jobs capture the caller's locals by reference.
    Queue queue;
    queue.splitRows(threads, origin, size);
    queue.runStage(std::move(job), signal);
}

float limitOne(float v) { return std::min(v, 1.0f); }

Rgb limited(const Rgb& c) { return Rgb(limitOne(c.r), limitOne(c.g), limitOne(c.b)); }

float meanOf(const Rgb& c) { return (c.r + c.g + c.b) / 3.0f; }

// Jarvis-Judice-Ninke weights (of 48) as single-precision floats.
constexpr float w7 = 7.0f / 48.0f;
constexpr float w5 = 5.0f / 48.0f;
constexpr float w3 = 3.0f / 48.0f;
constexpr float w1 = 1.0f / 48.0f;
// Just below 256, so truncation takes 1.0 to byte 255 and the bytes get nearly equal shares of the
// range 0 to 1.
constexpr float byteScale = 255.99985f;

// Error carried to the current row and the two below it, three floats per entry. Pixel j sits at
// entry j + 2: the two spare entries on each side take what the kernel spreads past the image's
// edges, so diffuse needs no bounds tests.
struct ErrorRows {
    explicit ErrorRows(u32 width) : w(u64(width) + 4), rows(3 * w * 3, 0.0f) {}
    float* row(int r) { return rows.data() + u64(r) * w * 3; }
    void shift()
    {
        // The two moved rows overlap their destination, hence memmove. The freed last row must be
        // zeroed because diffuse only adds.
        std::memmove(row(0), row(1), 2 * w * 3 * sizeof(float));
        std::fill(row(2), row(2) + w * 3, 0.0f);
    }
    // Spreads e of column j, channel c, over the entries the kernel reaches.
    void diffuse(u32 j, int c, float e)
    {
        float* r0 = row(0);
        float* r1 = row(1);
        float* r2 = row(2);
        // Entries j + 3 and j + 4 are the next two pixels of this row. In the rows below, entries
        // j to j + 4 are pixels j - 2 to j + 2.
        r0[(u64(j) + 3) * 3 + c] += e * w7;
        r0[(u64(j) + 4) * 3 + c] += e * w5;
        const float second[5] = {w3, w5, w7, w5, w3};
        const float third[5] = {w1, w3, w5, w3, w1};
        for (u32 q = 0; q < 5; ++q) {
            r1[(u64(j) + q) * 3 + c] += e * second[q];
            r2[(u64(j) + q) * 3 + c] += e * third[q];
        }
    }
    u64 w;
    std::vector<float> rows;
};

// The low 8 bits of x x 255 truncated; out-of-range and NaN values give 0.
u32 seedByte(float x)
{
    const double v = double(x) * 255.0;
    // Converting a double outside the range of i64 is undefined, so such values stop here; the
    // negated test catches NaN as well. In range, 1.5 gives 382, whose low byte is 126.
    if (!(std::fabs(v) < 9.0e18))
        return 0;
    return u32(u64(i64(v)) & 0xffu);
}

// Uses each pixel's own truncation error, without error carried in from its neighbours. A band can
// therefore estimate the rows above it without waiting for the band that dithers them.
void seedRow(ErrorRows& err, const ImageRgb& source, u32 y)
{
    for (u32 j = 0; j < source.width; ++j) {
        const Rgb& p = source.at(j, y);
        for (int c = 0; c < 3; ++c) {
            const double e = double(p[c]) - double(seedByte(p[c])) / 255.0;
            err.diffuse(j, c, float(e));
        }
    }
}

} // namespace

// ---- work items and queues ---------------------------------------------------------

bool WorkItem::handOver()
{
    // The request holds -1 when nobody asks, otherwise the index of the item that wants rows.
    const i32 who = request.load(std::memory_order_acquire);
    if (who == -1)
        return false;
    // An unknown index, the item's own index or fewer than two rows left is refused, so the split
    // below always leaves this item its current row.
    if (owner == nullptr || who < 0 || u32(who) >= owner->count || u32(who) == index || current.y + 1 >= end.y) {
        request.exchange(-1);
        return false;
    }
    WorkItem& other = owner->items[u32(who)];
    // With current row 10 and end 20, mid is 15: the other item gets rows 15 to 19 and this one
    // stops before 15. The range is written before the release store, so a thread that reads the
    // cleared request with acquire also sees its new rows.
    const u32 mid = (current.y + end.y) / 2;
    other.start = other.current = math::Vec2u(start.x, mid);
    other.end = end;
    end.y = mid;
    request.store(-1, std::memory_order_release);
    return true;
}

Queue::~Queue()
{
    // Destroying a std::thread that is still joinable terminates the program.
    for (u32 i = 0; i < count; ++i)
        if (items[i].thread.joinable())
            items[i].thread.join();
}

bool Queue::init(u32 n)
{
    // The old items are dropped without a join, so no band may still be running when this is
    // called. If the allocation fails the queue stays empty with a count of 0.
    freeSlots();
    WorkItem* fresh = new (std::nothrow) WorkItem[u64(n) + 1];
    if (fresh == nullptr)
        return false;
    items.reset(fresh);
    count = capacity = n;
    return true;
}

void Queue::freeSlots()
{
    items.reset();
    count = capacity = 0;
}

void Queue::splitRows(u32 threads, math::Vec2u origin, math::Vec2u size)
{
    if (threads == 0)
        threads = logicalProcessors();
    // Never more bands than rows, so no band is empty.
    const u32 n = std::min(threads, size.y);
    pending.store(i32(n));
    if (!init(n))
        throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
    if (n == 0)
        return;
    // The first e bands take one extra row: 10 rows over 4 bands give 3, 3, 2 and 2.
    const u32 r = size.y / n;
    const u32 e = size.y % n;
    u32 y = origin.y;
    for (u32 i = 0; i < n; ++i) {
        WorkItem& item = items[i];
        item.index = i;
        item.owner = this;
        item.start = item.current = math::Vec2u(origin.x, y);
        item.request.store(-1);
        y += r + (i < e ? 1u : 0u);
        item.end = math::Vec2u(origin.x + size.x, y);
    }
}

void Queue::workerFinished(WorkItem& item)
{
    // A finished item stores its own index in its request, a value that handOver refuses.
    item.request.store(i32(item.index));
    // fetch_sub returns the value before the subtraction, so exactly one worker, the last, sees 1.
    // It raises done under the mutex so that the waiting thread cannot miss the change between its
    // test and its sleep.
    if (pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::lock_guard<std::mutex> lock(mutex);
        ++done;
        condition.notify_one();
    }
}

void Queue::joinAll()
{
    for (u32 i = 0; i < count; ++i)
        if (items[i].thread.joinable())
            items[i].thread.join();
}

// Starts one thread per band and returns when all have ended. All bands call the same stored job
// at the same time, so it may only write to places that belong to its band. An exception that
// leaves the job inside a thread ends the program; only a failure to start threads reaches the
// caller.
void Queue::runStage(Job stageJob, bool signal)
{
    job = std::move(stageJob);
    if (count == 0)
        return;
    u32 started = 0;
    try {
        for (; started < count; ++started) {
            WorkItem* item = &items[started];
            item->thread = std::thread([this, item, signal] {
                job(*item);
                if (signal)
                    workerFinished(*item);
            });
        }
    } catch (...) {
        // The bands that never started would never signal: join the others
        // and let the error end the pipeline.
        joinAll();
        throw;
    }
    if (signal) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers workers that finish before the wait begins. Taking done back down
        // leaves the counter ready for another stage.
        condition.wait(lock, [this] { return done != 0; });
        --done;
    }
    joinAll();
}

// ---- tiles -----------------------------------------------------------------------------

TileGrid TileGrid::of(math::Vec2u resolution, math::Vec2u limit)
{
    TileGrid g;
    g.resolution = resolution;
    const u32 w = resolution.x, h = resolution.y;
    const u32 tileLimitX = std::max(limit.x, 1u), tileLimitY = std::max(limit.y, 1u);
    // The tile count is rounded up first and the tile size is then evened out. A width of 5000
    // with a limit of 2048 gives 3 columns of 1667, the last one 1666, rather than two full tiles
    // and a narrow rest. A limit of 0 counts as 1.
    g.columns = w <= tileLimitX ? 1 : u32((u64(w) + tileLimitX - 1) / tileLimitX);
    g.rows = h <= tileLimitY ? 1 : u32((u64(h) + tileLimitY - 1) / tileLimitY);
    g.tileWidth = u32((u64(w) + g.columns - 1) / g.columns);
    g.tileHeight = u32((u64(h) + g.rows - 1) / g.rows);
    return g;
}

TileRect TileGrid::core(u32 column, u32 row) const
{
    TileRect t;
    t.origin = math::Vec2u(column * tileWidth, row * tileHeight);
    // The last tile takes what is left. That is never zero for a non-empty image: tiles are no
    // wider than the limit, and one column fewer at the full limit would not reach the edge.
    t.size.x = column + 1 == columns ? resolution.x - t.origin.x : tileWidth;
    t.size.y = row + 1 == rows ? resolution.y - t.origin.y : tileHeight;
    return t;
}

TileRect TileGrid::overlapped(u32 column, u32 row) const
{
    const TileRect c = core(column, row);
    auto widen = [](u32 start, u32 length, u32 limit, bool many, u32& outStart, u32& outLength) {
        if (!many) {
            outStart = 0;
            outLength = limit;
            return;
        }
        // Clipped to the image on both sides. In the 5000 wide example the middle core 1667 to
        // 3334 widens to 1635 to 3366, and the first tile covers 0 to 1699.
        outStart = start >= overlap ? start - overlap : 0;
        const u64 stop = std::min<u64>(u64(start) + length + overlap, limit);
        outLength = u32(stop - outStart);
    };
    TileRect t;
    widen(c.origin.x, c.size.x, resolution.x, columns > 1, t.origin.x, t.size.x);
    widen(c.origin.y, c.size.y, resolution.y, rows > 1, t.origin.y, t.size.y);
    return t;
}

math::Vec2u TileGrid::largestOverlapped() const
{
    // The two maxima are taken separately and may come from different tiles. run() demands tile
    // buffers of twice this size, so that one allocation serves the whole grid.
    math::Vec2u most(0, 0);
    for (u32 d = 0; d < rows; ++d)
        for (u32 o = 0; o < columns; ++o) {
            const TileRect t = overlapped(o, d);
            most.x = std::max(most.x, t.size.x);
            most.y = std::max(most.y, t.size.y);
        }
    return most;
}

// ---- queries -----------------------------------------------------------------------

bool isAborted(const Record& k) { return k.aborted && k.aborted(); }

int postProcessSteps(const Record& k, bool denoise)
{
    if (k.sampleCounts == nullptr || k.sampleCounts->empty())
        return 1;
    int steps = 1;
    if (k.optics != nullptr) {
        steps += k.optics->diffractionEnabled() ? 1 : 0;
        steps += k.optics->bloomEnabled() ? 1 : 0;
    }
    // Denoising counts as a step only next to diffraction or bloom: all three give 4, denoising
    // alone gives 1.
    if (denoise && steps != 1)
        ++steps;
    return steps;
}

// ---- pixel stages ---------------------------------------------------------------

namespace {

// A pixel's accumulation: its XYZ sum, and D = 4 s / (count (X + Y + Z)),
// which turns a sub-pixel intensity into its share of the pixel's mean.
struct PixelShare {
    Rgb xyz;
    float d = 0;
    bool empty = true;
};

// Splits a pixel's mean colour over its sub-pixels by their intensity. Multiplying xyz by d and by
// a sub-pixel's intensity gives that sub-pixel's exposed colour.
PixelShare shareOf(const Record& k, u32 x, u32 y, float s)
{
    PixelShare p;
    const u32 n = k.sampleCounts->at(x, y);
    p.xyz = k.radianceXyz->at(x, y);
    const float sum = p.xyz.r + p.xyz.g + p.xyz.b;
    // A NaN sum counts as empty too, so it never reaches the image.
    p.empty = n == 0 || !(sum >= 1e-16f);
    // With xyz (2, 3, 5), 5 samples and s = 1, d is 4 / 50 = 0.08. Four equal sub-pixels of
    // intensity 2.5 then each give a factor of 0.2 and the colour (0.4, 0.6, 1), which is the
    // pixel's mean.
    if (!p.empty)
        p.d = (s * 4.0f) / (float(n) * sum);
    return p;
}

float intensity(const Record& k, u32 u, u32 v) { return k.subPixelIntensity->at(u, v); }

// This is the sum of the four sub-pixels, not their mean; the callers multiply by 0.25.
float pixelIntensity(const Record& k, u32 x, u32 y)
{
    return intensity(k, 2 * x, 2 * y) + intensity(k, 2 * x + 1, 2 * y) + intensity(k, 2 * x, 2 * y + 1) +
           intensity(k, 2 * x + 1, 2 * y + 1);
}

} // namespace

// Writes exposed XYZ before tone mapping, so that the lens effects work on linear light. Bands are
// in render pixels of the whole image. Overlapping tiles write some pixels twice with the same
// values, but in separate stages and so never at the same time.
void fillLensEffectPlanes(const Record& k, WorkItem& band, float s)
{
    ImageFloat& px = *k.lensPlanes[0];
    ImageFloat& py = *k.lensPlanes[1];
    ImageFloat& pz = *k.lensPlanes[2];
    const bool twice = diffractionOn(k);
    for (u32 y = band.start.y; y < band.end.y; ++y) {
        // Tested once per row. A band that stops early leaves its remaining rows with their
        // earlier contents.
        if (isAborted(k))
            return;
        for (u32 x = band.start.x; x < band.end.x; ++x) {
            const PixelShare p = shareOf(k, x, y, s);
            if (twice) {
                for (u32 j = 0; j < 2; ++j)
                    for (u32 i = 0; i < 2; ++i) {
                        const u32 u = 2 * x + i, v = 2 * y + j;
                        const float t = p.empty ? 0.0f : p.d * intensity(k, u, v);
                        // The colour needs its own test for empty: the sum may hold NaN, and NaN
                        // times 0 is still NaN.
                        px.at(u, v) = p.empty ? 0.0f : p.xyz.r * t;
                        py.at(u, v) = p.empty ? 0.0f : p.xyz.g * t;
                        pz.at(u, v) = p.empty ? 0.0f : p.xyz.b * t;
                    }
            } else {
                const float a = p.empty ? 0.0f : pixelIntensity(k, x, y) * p.d * 0.25f;
                px.at(x, y) = p.empty ? 0.0f : p.xyz.r * a;
                py.at(x, y) = p.empty ? 0.0f : p.xyz.g * a;
                pz.at(x, y) = p.empty ? 0.0f : p.xyz.b * a;
            }
        }
    }
}

// Fills the tile at twice the resolution, tone mapped and converted to RGB. Type 1 writes the
// final tile directly. Otherwise the unclamped and clamped versions are kept side by side for
// highlightBand, which makes the tile from them; an unlimited image skips that stage, so its tile
// is written here.
void reconstructTileBand(const Record& k, WorkItem& band, const Tonemapping& tonemapper, float s,
                         math::Vec2u tileOrigin, int type)
{
    const bool planes = type == 2 && lensPlanesPresent(k);
    const bool twice = diffractionOn(k);
    ImageRgb& tile = *k.tileRgb;
    ImageRgb& hdr = *k.hdrTileRgb;
    ImageRgb& clamped = *k.clampedTileRgb;
    for (u32 y = band.start.y; y < band.end.y; ++y) {
        if (isAborted(k))
            return;
        for (u32 x = band.start.x; x < band.end.x; ++x) {
            const PixelShare p = shareOf(k, x, y, s);
            Rgb correction(0.0f, 0.0f, 0.0f);
            if (!p.empty && planes && !twice) {
                // The sub-pixels keep their own detail and receive the lens
                // effect's change of the whole pixel.
                const float a = 0.25f * p.d * pixelIntensity(k, x, y);
                // What fillLensEffectPlanes stored for this pixel is subtracted from what the
                // effects left there. The difference is zero where they changed nothing, and it is
                // added equally to the four sub-pixels.
                correction = Rgb(k.lensPlanes[0]->at(x, y) - p.xyz.r * a, k.lensPlanes[1]->at(x, y) - p.xyz.g * a,
                                 k.lensPlanes[2]->at(x, y) - p.xyz.b * a);
            }
            for (u32 j = 0; j < 2; ++j)
                for (u32 i = 0; i < 2; ++i) {
                    const u32 u = 2 * x + i, v = 2 * y + j;
                    // Sources are indexed over the whole image, tile buffers from the tile's
                    // origin. With origin 1635, x = 1667 and i = 1, u is 3335 and ex is 65.
                    const u32 ex = 2 * (x - tileOrigin.x) + i, ey = 2 * (y - tileOrigin.y) + j;
                    if (p.empty) {
                        if (type == 1 || k.unlimited)
                            tile.at(ex, ey) = Rgb(0.0f);
                        if (type != 1) {
                            hdr.at(ex, ey) = Rgb(0.0f);
                            clamped.at(ex, ey) = Rgb(0.0f);
                        }
                        continue;
                    }
                    Triple c;
                    if (planes && twice) {
                        c = Triple(k.lensPlanes[0]->at(u, v), k.lensPlanes[1]->at(u, v), k.lensPlanes[2]->at(u, v));
                    } else {
                        const float o = p.d * intensity(k, u, v);
                        c = Triple(p.xyz.r * o + correction.r, p.xyz.g * o + correction.g,
                                   p.xyz.b * o + correction.b);
                    }
                    Triple mapped;
                    tonemapper.apply(mapped, c);
                    Triple rgbT;
                    xyzToRgb(rgbT, mapped);
                    Rgb rgb(rgbT.x, rgbT.y, rgbT.z);
                    // The conversion to RGB can give negative channels for colours outside its
                    // gamut; the negated test also sends NaN to 0.
                    for (int q = 0; q < 3; ++q)
                        if (!(rgb[q] >= 0.0f))
                            rgb[q] = 0.0f;
                    if (type == 1) {
                        tile.at(ex, ey) = k.unlimited ? rgb : limited(rgb);
                    } else {
                        hdr.at(ex, ey) = rgb;
                        clamped.at(ex, ey) = limited(rgb);
                        if (k.unlimited)
                            tile.at(ex, ey) = rgb;
                    }
                }
        }
    }
}

// The band counts tile cells from (0, 0), unlike the reconstruction bands, which count image
// pixels. rectSize is the part of the buffers this tile uses, as they may be larger.
void highlightBand(WorkItem& band, ImageRgb& tileRgb, const ImageRgb& hdrTileRgb, const ImageRgb& clampedTileRgb,
                   math::Vec2u rectSize)
{
    for (u32 y = band.start.y; y < band.end.y; ++y)
        for (u32 x = band.start.x; x < band.end.x; ++x)
            colourLinePixel(tileRgb, hdrTileRgb, clampedTileRgb, x, y, rectSize);
}

void buildGuides(const Record& k, math::Vec2u origin, math::Vec2u size, ImageRgb& albedo, ImageRgb& normal)
{
    const u32 w2 = 2 * size.x, h2 = 2 * size.y;
    const math::Vec2u cells(2 * k.resolution.x, 2 * k.resolution.y);
    // A guide whose sums are absent, too small or have fewer than three values per cell stays
    // black instead of stopping the denoiser.
    const bool haveAlbedo = k.albedoSums.covers(cells.x, cells.y) && k.albedoSums.perCell >= 3;
    const bool haveNormal = k.normalSums.covers(cells.x, cells.y) && k.normalSums.perCell >= 3;
    for (u32 row = 0; row < h2; ++row)
        for (u32 col = 0; col < w2; ++col) {
            const u32 n = k.sampleCounts->at(origin.x + col / 2, origin.y + row / 2);
            Rgb a(0.0f), m(0.0f);
            if (n != 0) {
                // The sums are per sub-pixel cell but the count is per pixel, so the four cells of
                // a pixel share one divisor.
                const float w = float(1.0 / double(n));
                const u64 cell = u64(2 * origin.y + row);
                const u64 column = u64(2 * origin.x + col);
                if (haveAlbedo) {
                    const u16* h = k.albedoSums.halves + (cell * k.albedoSums.width + column) * k.albedoSums.perCell;
                    for (int c = 0; c < 3; ++c) {
                        const float v = halfToFloat(h[c]) * w;
                        // Albedo is held to 0 to 1, with NaN going to 0. Normals below are left
                        // unclamped because their components may be negative.
                        a[c] = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
                    }
                }
                if (haveNormal) {
                    const u16* h = k.normalSums.halves + (cell * k.normalSums.width + column) * k.normalSums.perCell;
                    for (int c = 0; c < 3; ++c)
                        m[c] = halfToFloat(h[c]) * w;
                }
            }
            albedo.at(col, row) = a;
            normal.at(col, row) = m;
        }
}

// Returns a factor for the centre cell that falls when it stands out above its eight neighbours.
// If all are black, a bright centre gets 0; if all are at a quarter of its value, it gets 0.25.
// Neighbours close to or above the centre lower f, which pulls the factor back towards 1 and so
// keeps edges and bright areas.
float centreWeight(const NeighbourMeans& n, float centre)
{
    // Very dark and NaN centres keep full weight, which also keeps the divisions below away from
    // zero.
    if (!(centre >= 1e-6f))
        return 1.0f;
    const float q = centre / 4.0f;
    const float spread = 0.75f * centre;
    float f = 1.0f, sum = 0.0f;
    int count = 0;
    for (float m : n.m) {
        if (centre < m) {
            // One brighter neighbour leaves f at 0.6 at most and two leave 0.2, below the limit of
            // 0.25. So whenever the root below is taken, count is at least 7 and never zero.
            f -= 0.4f;
        } else {
            sum += (m * m) / (centre * centre);
            ++count;
            if (m > q)
                f -= 0.4f * (m - q) * (m - q) / (spread * spread);
        }
    }
    if (f >= 0.25f)
        return std::sqrt(sum / float(count)) * f + (1.0f - f);
    return 1.0f;
}

void filterKernelRows(const Rgb* const rows[4], u32 count, Rgb* out, const float kernel[16], bool adaptive)
{
    for (u32 j = 0; j < count; ++j) {
        // Each row starts with one border cell, so pixel j reads entries 2j to 2j + 3 and its own
        // two cells are the middle ones.
        const u64 e = 2 * u64(j);
        // A fresh copy for each pixel, because the adaptive factor must not carry over to the
        // next. The weights are not normalised again, so damping an outlier also lowers the
        // pixel's sum.
        float weights[16];
        std::copy(kernel, kernel + 16, weights);
        if (adaptive) {
            NeighbourMeans n;
            n.m[0] = meanOf(rows[0][e]);
            n.m[1] = meanOf(rows[0][e + 1]);
            n.m[2] = meanOf(rows[0][e + 2]);
            n.m[3] = meanOf(rows[1][e]);
            n.m[4] = meanOf(rows[1][e + 2]);
            n.m[5] = meanOf(rows[2][e]);
            n.m[6] = meanOf(rows[2][e + 1]);
            n.m[7] = meanOf(rows[2][e + 2]);
            // The measured cell is row 1, column 1 of the pixel's 4 x 4 cells.
            weights[5] *= centreWeight(n, meanOf(rows[1][e + 1]));
        }
        Rgb sum(0.0f);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                const Rgb& cell = rows[r][e + u64(c)];
                const float wgt = weights[r * 4 + c];
                sum.r += wgt * cell.r;
                sum.g += wgt * cell.g;
                sum.b += wgt * cell.b;
            }
        out[j] = sum;
    }
}

FilterWindow::FilterWindow(u32 width) : n(width)
{
    // Two cells per pixel plus one border cell at each end.
    for (auto& row : rows)
        row = std::make_unique<Rgb[]>(2 * u64(width) + 2);
}

void FilterWindow::loadRow(const ImageRgb& tileRgb, u32 r, u32 tileX2, u32 bandX2, u32 tileY2, u32 y2, bool rightEdge,
                           bool unlimited)
{
    Rgb* row = rows[r].get();
    const u32 ty = y2 - tileY2;
    const u32 first = bandX2 - tileX2; // tile column of entry 1
    // Limited again here, because the tile was rewritten by the stages after reconstruction.
    const auto cell = [&](u32 x) { return unlimited ? tileRgb.at(x, ty) : limited(tileRgb.at(x, ty)); };
    for (u32 e = 1; e <= 2 * n; ++e)
        row[e] = cell(first + e - 1);
    // The two starts are equal only where the core begins at the tile's edge, which is the image's
    // left edge; there the first cell is repeated. Elsewhere the tile's overlap supplies the real
    // neighbour, and the right side works the same way.
    row[0] = bandX2 == tileX2 ? row[1] : cell(first - 1);
    row[2 * n + 1] = rightEdge ? row[2 * n] : cell(first + 2 * n);
}

void FilterWindow::filterRow(const FilterWindow& w, Rgb* out, const float kernel[16], bool adaptive)
{
    const Rgb* const rows[4] = {w.rows[0].get(), w.rows[1].get(), w.rows[2].get(), w.rows[3].get()};
    filterKernelRows(rows, w.n, out, kernel, adaptive);
}

// Filters one band of a tile's core into the output. The band is in image pixels, while the tile
// is read relative to tileOrigin.
void filterTileBand(const Record& k, const float kernel[16], math::Vec2u tileOrigin, math::Vec2u bandStart,
                    math::Vec2u bandEnd)
{
    if (bandStart.y >= bandEnd.y || bandStart.x >= bandEnd.x)
        return;
    ImageRgb& output = *k.outputRgb;
    const u32 bx = bandStart.x, by = bandStart.y, ex = bandEnd.x, ey = bandEnd.y;
    const u32 H = output.height;
    const bool rightEdge = ex == output.width;
    FilterWindow w(ex - bx);
    const u32 tx2 = 2 * tileOrigin.x, bx2 = 2 * bx, ty2 = 2 * tileOrigin.y;
    auto load = [&](u32 r, u32 y2) { w.loadRow(*k.tileRgb, r, tx2, bx2, ty2, y2, rightEdge, k.unlimited); };
    // Pixel row y needs the twice-resolution rows 2y - 1 to 2y + 2. The image's top and bottom
    // rows repeat their edge row in place of the missing one.
    load(0, by == 0 ? 0 : 2 * by - 1);
    load(1, 2 * by);
    load(2, 2 * by + 1);
    load(3, by + 1 == H ? 2 * by + 1 : 2 * by + 2);
    for (u32 y = by; y < ey; ++y) {
        FilterWindow::filterRow(w, &output.at(bx, y), kernel, true);
        if (y + 1 < ey) {
            // Down by two rows: old rows 2 and 3 become rows 0 and 1 (row 1
            // is twice-resolution row 2(y + 1) again), two new rows below.
            std::swap(w.rows[0], w.rows[2]);
            // Row 5 uses rows 9 to 12 and row 6 uses 11 to 14, so 11 and 12 are kept. The swaps
            // exchange pointers and copy no pixels; the order within the window must stay top to
            // bottom for the kernel.
            std::swap(w.rows[1], w.rows[3]);
            load(2, 2 * (y + 1) + 1);
            load(3, y + 2 == H ? 2 * (y + 1) + 1 : 2 * (y + 1) + 2);
        }
    }
}

// Dithers rows y0 to y1 - 1 to bytes by error diffusion. The band seeds its own error rows, so
// bands run in parallel and only read the shared source.
void ditherRows(const ImageRgb& source, ImageRgba8& out, u32 y0, u32 y1)
{
    ErrorRows err(source.width);
    // The kernel reaches two rows down, so two rows above the band are seeded, farther one first,
    // with a shift after each. A band from row 10 uses rows 8 and 9; one from row 0 uses row 0
    // twice.
    seedRow(err, source, y0 < 2 ? 0 : y0 - 2);
    err.shift();
    seedRow(err, source, y0 == 0 ? 0 : y0 - 1);
    err.shift();
    for (u32 y = y0; y < y1; ++y) {
        for (u32 j = 0; j < source.width; ++j) {
            const Rgb& p = source.at(j, y);
            unsigned char b[3];
            for (int c = 0; c < 3; ++c) {
                float v = p[c] * byteScale + err.row(0)[(u64(j) + 2) * 3 + c];
                // NaN goes to 0 with the lower clamp.
                v = v > 0.0f ? std::min(v, byteScale) : 0.0f;
                const u32 byte = u32(v);
                b[c] = static_cast<unsigned char>(byte);
                // Taken after the clamp, so a pixel far above the range passes on less than one
                // byte step instead of flooding its neighbours. A value of 0.5 without carried
                // error becomes byte 127 and passes on almost 1, of which 7/48 goes to the next
                // pixel.
                err.diffuse(j, c, v - float(byte));
            }
            out.at(j, y) = math::RgbaT<unsigned char>(b[0], b[1], b[2], 255);
        }
        err.shift();
    }
}

// ---- the pipeline ------------------------------------------------------------

void applyLensEffects(const Record& k, ImageFloat& x, ImageFloat& y, ImageFloat& z, const Tonemapping& tonemapper,
                      u32 threads, int steps)
{
    if (k.sampleCounts == nullptr || k.sampleCounts->empty() || k.optics == nullptr)
        return;
    const CameraOptics& optics = *k.optics;
    const int b = optics.bloomEnabled() ? 1 : 0;
    // Diffraction comes before bloom, and their step numbers count back from the end: with both
    // and denoising, steps is 4 and they get 2 and 3. Step 0 belongs to the tile loop in run(). An
    // effect without a callback is skipped but still counted.
    if (optics.diffractionEnabled() && k.lensEffects.diffraction)
        k.lensEffects.diffraction(x, y, z, threads, steps - b - 1, steps);
    if (optics.bloomEnabled() && k.lensEffects.bloom)
        k.lensEffects.bloom(x, y, z, tonemapper, threads, steps - 1, steps);
    if (optics.dirtEnabled() && k.lensEffects.sensorDirt)
        k.lensEffects.sensorDirt(x, y, z);
}

void writeDisplayImage(const Record& k, const String& colourSpace, const ImageRgb& linear, bool toDisplay)
{
    if (k.displayRgb == nullptr || k.displayRgba8 == nullptr || linear.empty() ||
        k.displayRgba8->width != linear.width || k.displayRgba8->height != linear.height)
        return;
    // Without a display transform the requested space is replaced by the linear one.
    const String space = toDisplay && !k.displayTransform ? String("linear") : colourSpace;
    ImageRgb& display = *k.displayRgb;
    if (!display.create(linear.width, linear.height)) {
        ox::logError("Insufficient memory: could not allocate the display image.");
        return;
    }
    // The buffer type holds a plain float pointer, hence the cast on the source.
    FloatRgbBuffer from{const_cast<float*>(&linear.pixels[0].r), linear.width, linear.height};
    FloatRgbBuffer to{&display.pixels[0].r, display.width, display.height};
    // A space without a conversion shows the linear values rather than
    // uninitialised memory.
    if (!linearImageToColorSpace(from, to, space))
        std::memcpy(static_cast<void*>(display.pixels), linear.pixels, linear.pixelCount() * sizeof(Rgb));
    ImageRgba8& rgba8 = *k.displayRgba8;
    stage(stageThreads(k), math::Vec2u(0, 0), math::Vec2u(linear.width, linear.height),
          [&](WorkItem& item) { ditherRows(display, rgba8, item.start.y, item.end.y); }, false);
    // Only after the stage has joined its bands, since they read this image.
    display.clear();
}

bool run(const Record& k, bool useGpu, const String& colourSpace, const Tonemapping& tonemapper, bool lensEffects,
         bool denoise)
{
    const u32 W = k.resolution.x, H = k.resolution.y;
    const TileGrid grid = TileGrid::of(k.resolution, k.tileLimit);
    // The grid is not walked for an empty resolution; the fits test below then rejects it before
    // any buffer is used.
    const math::Vec2u most = W != 0 && H != 0 ? grid.largestOverlapped() : math::Vec2u(0, 0);
    auto tileFits = [&](const ImageRgb* t) { return covers(t, 2 * u64(most.x), 2 * u64(most.y)); };
    // Input and tile buffers may be larger than needed, but the output and the 8-bit image must
    // match the resolution exactly. The later stages index without bounds tests of their own and
    // rely on this.
    const bool fits = W != 0 && H != 0 && covers(k.radianceXyz, W, H) && covers(k.sampleCounts, W, H) &&
                      covers(k.subPixelIntensity, 2 * u64(W), 2 * u64(H)) && tileFits(k.tileRgb) &&
                      tileFits(k.hdrTileRgb) && tileFits(k.clampedTileRgb) && k.outputRgb != nullptr &&
                      k.outputRgb->width == W && k.outputRgb->height == H && k.displayRgba8 != nullptr &&
                      k.displayRgba8->width == W && k.displayRgba8->height == H && k.displayRgb != nullptr &&
                      k.downsampleKernel != nullptr;
    if (!fits) {
        ox::logError("Cannot post-process the image: its buffers do not fit the resolution %ux%u.", W, H);
        return false;
    }

    const u32 T = stageThreads(k);
    const int steps = postProcessSteps(k, denoise);
    const bool progress = lensEffects && k.hasOwner;
    const int type = lensEffects ? 2 : 1;
    const float s = k.exposureScale;

    // Stage 1: the lens planes of the whole image, then the effects on them.
    if (lensEffects && lensPlanesPresent(k)) {
        for (u32 d = 0; d < grid.rows; ++d)
            for (u32 o = 0; o < grid.columns; ++o) {
                const TileRect t = grid.overlapped(o, d);
                stage(T, t.origin, t.size, [&](WorkItem& item) { fillLensEffectPlanes(k, item, s); }, true);
            }
        // Runs once, after the last tile has been filled, because the effects take the planes of
        // the whole image.
        applyLensEffects(k, *k.lensPlanes[0], *k.lensPlanes[1], *k.lensPlanes[2], tonemapper, T, steps);
    }

    float kernel[16];
    std::copy(k.downsampleKernel, k.downsampleKernel + 16, kernel);
    for (u32 d = 0; d < grid.rows; ++d)
        for (u32 o = 0; o < grid.columns; ++o) {
            // The fraction counts tiles already finished: in a grid of 3 columns and 2 rows, the
            // tile at d = 1, o = 1 reports 4 / 6.
            if (progress && k.postProcessProgress)
                k.postProcessProgress(float(d * grid.columns + o) / float(grid.columns * grid.rows), 0, steps);
            const TileRect t = grid.overlapped(o, d);
            const math::Vec2u twice(2 * t.size.x, 2 * t.size.y);

            // Stage 2: reconstruction at twice the resolution.
            stage(T, t.origin, t.size,
                  [&](WorkItem& item) { reconstructTileBand(k, item, tonemapper, s, t.origin, type); }, false);

            // Stage 3: the highlights along colour lines.
            if (lensEffects && !k.unlimited)
                stage(T, math::Vec2u(0, 0), twice,
                      [&](WorkItem& item) {
                          highlightBand(item, *k.tileRgb, *k.hdrTileRgb, *k.clampedTileRgb, twice);
                      },
                      true);

            // Stage 4: the denoiser with its guides.
            if (denoise) {
                ImageRgb albedo, normal;
                // The guides get the full size of the tile buffer although buildGuides fills only
                // the part in use, so all three images share one layout.
                if (albedo.create(k.tileRgb->width, k.tileRgb->height) &&
                    normal.create(k.tileRgb->width, k.tileRgb->height)) {
                    buildGuides(k, t.origin, t.size, albedo, normal);
                    // A failure is reported and the pipeline carries on with what the tile holds.
                    if (!denoiseRgbWithAux(useGpu, *k.tileRgb, albedo, normal, twice, k.unlimited))
                        reportDenoiseFailure();
                } else {
                    reportDenoiseFailure();
                }
            }

            // Stage 5: the kernel down to the render resolution, core only.
            const TileRect c = grid.core(o, d);
            stage(T, math::Vec2u(0, 0), c.size,
                  [&](WorkItem& item) {
                      // The bands were split from (0, 0) over the core's size and are moved to
                      // image coordinates here. Cores do not overlap, so each output pixel is
                      // written by one tile only.
                      const math::Vec2u from(item.start.x + c.origin.x, item.start.y + c.origin.y);
                      const math::Vec2u to(item.end.x + c.origin.x, item.end.y + c.origin.y);
                      filterTileBand(k, kernel, t.origin, from, to);
                  },
                  false);
        }

    // An unlimited image stays linear and leaves the 8-bit image untouched.
    if (!k.unlimited)
        writeDisplayImage(k, colourSpace, *k.outputRgb, true);
    if (progress && k.progress)
        k.progress();
    return true;
}

} // namespace ox::tovra::DenoisePipeline
