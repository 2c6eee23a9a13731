/*
 * Turns an image into grain one channel at a time. The apply method derives the log-normal radius
 * parameters, tests which renderer fits, cuts the image into tiles and hands each to that
 * renderer, then mixes the channels and restores the mean luminance. Randomness flows down a
 * chain, from the image seed to a seed per tile, a seed per band and a stream per pixel, so
 * threads share no generator. The density, radius and tile methods read member fields that apply
 * sets beforehand, so one object serves one apply call at a time.
 */
#include "engine/post/film_grain.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include <ox/log.h>

#include "engine/sampling/random_manager.h"
#include "engine/spectral/colour.h"
#include "engine/spectral/gaussian.h"

namespace ox::tovra {

namespace {

using Rgb = math::RgbT<float>;

// 99.9 % quantile of the standard normal: the largest radius drawn.
constexpr float radiusQuantile = 3.0902319f;
// -ln(1 - 0.9999) / pi: grains per unit area at value 0.9999 with every grain of radius 1.
constexpr float densityAtFull = 2.9316895f;
constexpr float invPi = 0.31830987f;
constexpr float fullValue = 0.99989998f; // 0.9999 in single precision
// Draws per trial run in apply: one run looks for the largest radius and, when the table is used,
// another for the largest grain count.
constexpr int radiusTrials = 5000;
constexpr u32 tableMaskSide = 256;
// From this mean on, a Poisson count is drawn as a rounded-down normal.
constexpr float poissonNormalFrom = 60.0f;

// min with 1 first (NaN becomes 1), then anything below 0 becomes 0.
inline float clampUnit(float v)
{
    v = v < 1.0f ? v : 1.0f;
    return v < 0.0f ? 0.0f : v;
}

// One band of a tile's rows and the seed of its job.
struct Band {
    u32 first = 0;
    u32 last = 0;
    u32 seed = 0;
};

// Splits the tile's rows into `threads` bands (threads kept between 1 and the
// tile's rows, so no band is empty and none repeats another's rows); the
// last band ends at the tile's last row. With a generator, band i's seed is
// its i-th output.
std::vector<Band> makeBands(u32 tileFirstRow, u32 tileRows, unsigned threads, GrainRandom* tileGenerator)
{
    // The caller must pass at least one row, since clamp needs its lower bound not above its upper
    // one; validTile sees to that. With 10 rows and 3 threads the bands are rows 0-2, 3-5 and 6-8,
    // and the last is then stretched to 6-9.
    const u32 n = std::clamp<u32>(threads, 1u, tileRows);
    const u32 rowsPerBand = tileRows / n;
    std::vector<Band> bands(n);
    for (u32 i = 0; i < n; ++i) {
        bands[i].first = tileFirstRow + i * rowsPerBand;
        bands[i].last = tileFirstRow + std::min(i * rowsPerBand + rowsPerBand - 1, tileRows - 1);
        if (tileGenerator != nullptr)
            bands[i].seed = tileGenerator->next();
    }
    bands[n - 1].last = tileFirstRow + tileRows - 1;
    return bands;
}

// Runs job(band) for every band, one thread each (the first on the calling
// thread), and joins them. A thread the system refuses runs its band here.
template <class Job>
void runBands(const std::vector<Band>& bands, const Job& job)
{
    std::vector<std::thread> threads;
    // With the storage reserved, emplace_back does not reallocate, so the exception to expect
    // below is the system_error of a thread that could not start.
    threads.reserve(bands.size());
    for (size_t i = 1; i < bands.size(); ++i) {
        try {
            // The band is copied into the thread, while the job is shared by reference; that holds
            // because every started thread is joined before this function returns.
            threads.emplace_back([&job, band = bands[i]] { job(band); });
        } catch (const std::system_error&) {
            job(bands[i]);
        }
    }
    job(bands[0]);
    for (std::thread& t : threads)
        t.join();
}

// The generator of pixel `index` in a job of seed `jobSeed`.
inline GrainRandom pixelGenerator(u32 jobSeed, u64 index)
{
    GrainRandom g;
    // The shift leaves 26 bits for the pixel index, so streams of different job seeds stay apart
    // for indices below 2^26 = 67108864, which is an image of 8192 x 8192.
    g.seed(0, (u64(jobSeed) << 26) + index);
    return g;
}

inline float luminanceOf(const Rgb& p)
{
    Triple xyz;
    rgbToXyz(xyz, Triple(p.r, p.g, p.b));
    return xyz.y;
}

// Puts the input values of the tile into the output (a tile left without grain).
void copyTile(ImageF32& out, const ImageF32& in, math::Vec2u start, math::Vec2u end)
{
    for (u32 y = start.y; y <= end.y; ++y)
        std::memcpy(&out.at(start.x, y), &in.at(start.x, y), sizeof(float) * (end.x - start.x + 1));
}

// Both corners are inclusive, so start equal to end is a tile of one pixel. A tile that fails here
// makes the renderers return with the output untouched.
bool validTile(const ImageF32& out, const ImageF32& in, math::Vec2u start, math::Vec2u end)
{
    return !in.empty() && out.width == in.width && out.height == in.height && start.x <= end.x &&
           start.y <= end.y && end.x < in.width && end.y < in.height;
}

} // namespace

// ---- GrainRandom -------------------------------------------------------------------

void GrainRandom::seed(u64 initState, u64 stream)
{
    pcg32Seed(state, increment, initState, stream);
}

u32 GrainRandom::next()
{
    return pcg32Step(state, increment);
}

float GrainRandom::uniform()
{
    // Both ends of the range can occur: from 4294967168 on, the conversion to float rounds up to
    // 2^32 and the result is exactly 1.
    return static_cast<float>(next()) * 0x1p-32f;
}

u32 GrainRandom::poisson(float lambda)
{
    // NaN or a non-positive mean (a negative channel value) has no grain; the
    // product method would never end on a NaN threshold.
    if (!(lambda > 0.0f))
        return 0;
    if (lambda >= poissonNormalFrom) {
        // The generator takes the standard deviation, hence the square root of the variance. The
        // cap of 4.0e9 below stays under 2^32, which keeps the conversion to u32 defined.
        const float v = gaussianRandom(state, increment, lambda, std::sqrt(lambda));
        // The normal's far tail may fall below 0; a count cannot.
        return v > 0.0f ? static_cast<u32>(std::min(v, 4.0e9f)) : 0u;
    }
    // Uniform draws are multiplied until the product falls to e^-lambda, and the draws before that
    // one are the count. For lambda 1 the threshold is 0.368; draws of 0.8, 0.6 and 0.5 give 0.8,
    // 0.48 and 0.24, so the count is 2. A draw of 0 ends the loop at once.
    const double threshold = std::exp(-static_cast<double>(lambda));
    double product = 1.0;
    u32 count = 0;
    for (;;) {
        product *= static_cast<double>(uniform());
        if (product <= threshold)
            return count;
        ++count;
    }
}

// ---- drawDisk ----------------------------------------------------------------------

u64 drawDisk(ImageByte& mask, float cx, float cy, float radius)
{
    if (mask.empty() || !(radius > 0.0f))
        return 0;
    // The box of candidate samples is clipped while still in float, so a centre outside the mask
    // never becomes a negative number converted to unsigned. A disk wholly outside gives x0 > x1
    // or y0 > y1, and a NaN centre fails the negated comparisons below; both draw nothing.
    const float x0 = std::max(std::floor(cx - radius), 0.0f);
    const float x1 = std::min(std::floor(cx + radius), static_cast<float>(mask.width - 1));
    const float y0 = std::max(std::floor(cy - radius), 0.0f);
    const float y1 = std::min(std::floor(cy + radius), static_cast<float>(mask.height - 1));
    if (!(x0 <= x1) || !(y0 <= y1))
        return 0;
    const float r2 = radius * radius;
    u64 added = 0;
    for (u32 k = static_cast<u32>(y0); k <= static_cast<u32>(y1); ++k) {
        const float dy = static_cast<float>(k) + 0.5f - cy;
        unsigned char* row = mask.pixels + u64(k) * mask.width;
        for (u32 j = static_cast<u32>(x0); j <= static_cast<u32>(x1); ++j) {
            const float dx = static_cast<float>(j) + 0.5f - cx;
            // The box is slightly generous, and this test decides. For cx 10 and radius 3 the
            // columns run from 7 to 13, but column 13 has its centre 3.5 away and is never set.
            if (dx * dx + dy * dy < r2) {
                // Samples only ever go from 0 to 1, so concurrent stores agree.
                std::atomic_ref<unsigned char> sample(row[j]);
                // Load and store are separate steps, so two threads can both find 0 and both count
                // the sample. The mask is still right; renderTileWithDisks ignores the count, and
                // buildCoverageTable, which needs it, draws on one thread.
                if (sample.load(std::memory_order_relaxed) == 0) {
                    sample.store(1, std::memory_order_relaxed);
                    ++added;
                }
            }
        }
    }
    return added;
}

// ---- FilmGrainEffect ---------------------------------------------------------------

float FilmGrainEffect::grainDensity(float u) const
{
    // The cap keeps 1 - m above 0 and the logarithm finite. A value of 0.5 with radius 0.025 and
    // no deviation gives 0.3183 x 0.6931 / 0.000625, about 353 grains. Negative and NaN values
    // pass through as a negative or NaN mean, which poisson turns into 0.
    const float m = std::min(u, fullValue);
    return -invPi * std::log(1.0f - m) / (meanRadius * meanRadius + radiusDeviation * radiusDeviation);
}

float FilmGrainEffect::drawRadius(GrainRandom& generator) const
{
    // Needs logMean, logDeviation and maxRadius from apply. With a deviation of 0 the exponent is
    // just logMean, so every radius is the mean one, though the generator still advances.
    const float g = gaussianRandom(generator.state, generator.increment, 0.0f, 1.0f);
    return std::min(std::exp(g * logDeviation + logMean), maxRadius);
}

u32 FilmGrainEffect::tileSide() const
{
    const u64 z = std::max<u64>(zoom, 1);
    // A mask sample takes one byte, so the budget in MiB shifted by 20 is a sample count. The
    // defaults give 2^30 / 32^2 = 2^20 pixels, whose square root is 1024.
    const u64 samples = (u64(maskBudget) << 20) / (z * z);
    return std::max<u32>(1u, static_cast<u32>(std::floor(std::sqrt(static_cast<double>(samples)))));
}

void FilmGrainEffect::buildCoverageTable(GrainRandom& generator, float radius)
{
    ImageByte mask;
    if (!mask.create(tableMaskSide, tableMaskSide)) {
        ox::logError("Film grain: could not allocate the coverage mask.");
        return;
    }
    mask.zero();
    const float r = static_cast<float>(tableMaskSide) * radius;
    constexpr float divisor = float((tableMaskSide + 1) * (tableMaskSide + 1));
    u64 covered = 0;
    for (u64 i = 0; i < coverageTable.size(); ++i) {
        // Two separate statements fix the order of the draws: the first gives the row position,
        // the second the column. Swapping them would change the table for a given seed.
        const u32 a = generator.next();
        const u32 b = generator.next();
        const float cx = static_cast<float>(b) * static_cast<float>(tableMaskSide) * 0x1p-32f;
        const float cy = static_cast<float>(a) * static_cast<float>(tableMaskSide) * 0x1p-32f;
        // The mask keeps earlier disks: entry i is the coverage after i + 1 grains.
        covered += drawDisk(mask, cx, cy, r);
        coverageTable[i] = static_cast<float>(covered) / divisor;
    }
}

void FilmGrainEffect::renderTileFromTable(ImageF32& outChannel, const ImageF32& inChannel, math::Vec2u tileStart,
                                          math::Vec2u tileEnd, unsigned tileSeed, unsigned threads)
{
    if (!validTile(outChannel, inChannel, tileStart, tileEnd))
        return;
    if (coverageTable.empty()) {
        copyTile(outChannel, inChannel, tileStart, tileEnd);
        return;
    }
    GrainRandom tileGenerator;
    tileGenerator.seed(1, tileSeed);
    const std::vector<Band> bands =
        makeBands(tileStart.y, tileEnd.y - tileStart.y + 1, threads, &tileGenerator);
    const u64 size = coverageTable.size();
    const float count = static_cast<float>(std::max<u32>(maxGrainCount, 1));
    const u32 width = inChannel.width;
    auto grainTableJob = [&](const Band& band) {
        for (u32 y = band.first; y <= band.last; ++y) {
            for (u32 x = tileStart.x; x <= tileEnd.x; ++x) {
                // The index counts over the whole image, not the tile, and each pixel starts a
                // fresh generator, so its draws do not depend on how many its neighbours used.
                GrainRandom g = pixelGenerator(band.seed, u64(y) * width + x);
                const u32 k = g.poisson(grainDensity(inChannel.at(x, y)));
                // Scales the count to the table's length. When called from apply the table has
                // maxGrainCount entries, so the factor is about 1; counts past the end read the
                // last entry.
                const float slot = std::trunc(static_cast<float>(k) / count * static_cast<float>(size));
                const u64 index = std::min<u64>(size - 1, static_cast<u64>(slot));
                outChannel.at(x, y) = std::min(coverageTable[index], 1.0f);
            }
        }
    };
    runBands(bands, grainTableJob);
}

void FilmGrainEffect::renderTileWithDisks(ImageF32& outChannel, const ImageF32& inChannel, math::Vec2u tileStart,
                                          math::Vec2u tileEnd, unsigned tileSeed, unsigned threads)
{
    if (!validTile(outChannel, inChannel, tileStart, tileEnd))
        return;
    const u32 z = std::max<u32>(zoom, 1);
    const u32 tileWidth = tileEnd.x - tileStart.x + 1;
    const u32 tileRows = tileEnd.y - tileStart.y + 1;
    ImageByte mask;
    // The mask covers just this tile, so grains reaching over its border are clipped and do not
    // enter the next tile.
    if (!mask.createWide(u64(z) * tileWidth, u64(z) * tileRows)) {
        ox::logError("Film grain: could not allocate a grain mask of %llu x %llu samples; the tile keeps no grain.",
                     static_cast<unsigned long long>(u64(z) * tileWidth),
                     static_cast<unsigned long long>(u64(z) * tileRows));
        copyTile(outChannel, inChannel, tileStart, tileEnd);
        return;
    }
    mask.zero();

    GrainRandom tileGenerator;
    tileGenerator.seed(1, tileSeed);
    const std::vector<Band> bands = makeBands(tileStart.y, tileRows, threads, &tileGenerator);
    const u32 width = inChannel.width;
    const float zf = static_cast<float>(z);
    auto grainDiskJob = [&](const Band& band) {
        for (u32 y = band.first; y <= band.last; ++y) {
            for (u32 x = tileStart.x; x <= tileEnd.x; ++x) {
                GrainRandom g = pixelGenerator(band.seed, u64(y) * width + x);
                const u32 n = g.poisson(grainDensity(inChannel.at(x, y)));
                for (u32 i = 0; i < n; ++i) {
                    const float u = g.uniform();
                    const float v = g.uniform();
                    // Positions are relative to the tile's first pixel, because the mask starts
                    // there. The first draw places the grain vertically, the second horizontally.
                    const float cx = (static_cast<float>(x - tileStart.x) + v) * zf;
                    const float cy = (static_cast<float>(y - tileStart.y) + u) * zf;
                    // The radius is raised to minRadius in pixels, then scaled to samples. With
                    // the defaults that is at least 0.96 samples, more than the 0.707 from a
                    // sample's corner to its centre, so no grain slips between sample centres.
                    const float r = std::max(drawRadius(g), minRadius);
                    drawDisk(mask, cx, cy, zf * r);
                }
            }
        }
    };
    // A disk can reach into rows of another band, so all drawing must be joined before any pixel
    // is averaged. After that the mask is only read, and plain loads suffice.
    runBands(bands, grainDiskJob);

    // Averaging over (zoom + 1)^2 samples: a fully covered pixel reads
    // zoom^2 / (zoom + 1)^2; luminance matching restores the mean afterwards.
    const float divisor = static_cast<float>(u64(z + 1) * (z + 1));
    auto grainMaskAverageJob = [&](const Band& band) {
        for (u32 y = band.first; y <= band.last; ++y) {
            for (u32 x = tileStart.x; x <= tileEnd.x; ++x) {
                // Samples are 0 or 1, so their sum is the number covered. At zoom 32 a full pixel
                // reads 1024 / 1089, about 0.94.
                u32 set = 0;
                for (u32 k = 0; k < z; ++k) {
                    const unsigned char* row =
                        mask.pixels + (u64(y - tileStart.y) * z + k) * mask.width + u64(x - tileStart.x) * z;
                    for (u32 j = 0; j < z; ++j)
                        set += row[j];
                }
                outChannel.at(x, y) = static_cast<float>(set) / divisor;
            }
        }
    };
    runBands(makeBands(tileStart.y, tileRows, threads, nullptr), grainMaskAverageJob);
}

void FilmGrainEffect::matchLuminance(ImageRgb& out, const ImageRgb& in)
{
    if (out.empty() || in.empty())
        return;
    // Summed in double, since a float total would lose small contributions over millions of
    // pixels. Each mean uses its own image's pixel count.
    double sumIn = 0.0, sumOut = 0.0;
    for (u64 i = 0; i < in.pixelCount(); ++i)
        sumIn += luminanceOf(in.pixels[i]);
    for (u64 i = 0; i < out.pixelCount(); ++i)
        sumOut += luminanceOf(out.pixels[i]);
    const double meanIn = sumIn / static_cast<double>(in.pixelCount());
    const double meanOut = sumOut / static_cast<double>(out.pixelCount());
    // Written as a negated comparison so that a NaN mean is caught as well as a black image, which
    // would otherwise divide by 0.
    if (!(meanOut > 0.0))
        return;
    const float factor = static_cast<float>(meanIn / meanOut);
    for (u64 i = 0; i < out.pixelCount(); ++i) {
        Rgb& p = out.pixels[i];
        Triple c(p.r, p.g, p.b);
        rgbToXyz(c, c);
        xyzToXyY(c, c);
        // In xyY form the third component is the luminance Y, so scaling it alone leaves x and y,
        // the pixel's chromaticity, as they were.
        c.z *= factor;
        xyYToXyz(c, c);
        xyzToRgb(c, c);
        p = Rgb(c.x, c.y, c.z);
    }
}

void FilmGrainEffect::apply(ImageRgb& out, const ImageRgb& in, unsigned seed, unsigned threads,
                            const float settings[3])
{
    if (in.empty())
        return;
    if (out.width != in.width || out.height != in.height) {
        ox::logError("Film grain: the output image (%u x %u) differs in size from the input (%u x %u).", out.width,
                     out.height, in.width, in.height);
        return;
    }
    const u64 pixelCount = in.pixelCount();
    meanRadius = settings[0];
    // The setting is relative to the mean radius; from here on the deviation is in pixels, as
    // grainDensity expects.
    radiusDeviation = settings[1] * settings[0];
    chromaticity = settings[2];
    // Grains this small are invisible (a NaN radius counts as none too).
    if (!(meanRadius >= 0.005f)) {
        std::memcpy(static_cast<void*>(out.pixels), in.pixels, pixelCount * sizeof(Rgb));
        return;
    }
    // The input is still read after this, so the two images must not share pixels. Later error
    // returns have to copy the input again, or the output would stay black.
    out.zero();

    GrainRandom g, h;
    g.seed(1, seed);
    // A second stream for the radius trials, so that they take nothing from g. The two differ for
    // every seed: equal streams would need 18 x seed + 3 to be 0 modulo 2^32, and that sum is odd.
    h.seed(1, u32(19u * seed + 3u));

    // Converts mean and deviation of the radius into those of its logarithm, which must precede
    // maxRadius and any drawRadius call. Mean 0.025 and deviation 0.005 give a logDeviation of
    // 0.198, a median radius of 0.0245 and a cap of about 0.045.
    logDeviation = std::sqrt(std::log((radiusDeviation / meanRadius) * (radiusDeviation / meanRadius) + 1.0f));
    logMean = std::log(meanRadius * meanRadius /
                       std::sqrt(radiusDeviation * radiusDeviation + meanRadius * meanRadius));
    maxRadius = std::exp(radiusQuantile * logDeviation + logMean);

    float largest = 0.0f;
    for (int i = 0; i < radiusTrials; ++i)
        largest = std::max(largest, drawRadius(h));
    useCoverageTable = largest < minRadius;

    if (useCoverageTable) {
        const float lambdaMax = densityAtFull / (meanRadius * meanRadius);
        // A copy, so sizing and filling the table leave g where it was and the tile seeds are the
        // same with either renderer.
        GrainRandom tableGenerator = g;
        u32 most = 0;
        for (int i = 0; i < radiusTrials; ++i)
            most = std::max(most, tableGenerator.poisson(lambdaMax));
        // An empty table would have no entry to read.
        maxGrainCount = std::max<u32>(most, 1);
        if (!coverageTable.create(maxGrainCount)) {
            ox::logError("Film grain: could not allocate the coverage table.");
            std::memcpy(static_cast<void*>(out.pixels), in.pixels, pixelCount * sizeof(Rgb));
            return;
        }
        buildCoverageTable(tableGenerator, meanRadius);
    }

    const u32 width = in.width, height = in.height;
    const u32 side = tileSide();
    const u32 tilesX = std::max<u32>(1, width / side);
    const u32 tilesY = std::max<u32>(1, height / side);
    const u32 tileWidth = width / tilesX;
    const u32 tileHeight = height / tilesY;
    // Every band must own at least one row of the smallest tile.
    const unsigned bandCount = std::clamp<u32>(threads, 1u, tileHeight);

    ImageF32 inChannel, outChannel;
    if (!inChannel.create(width, height) || !outChannel.create(width, height)) {
        ox::logError("Film grain: could not allocate the channel images.");
        std::memcpy(static_cast<void*>(out.pixels), in.pixels, pixelCount * sizeof(Rgb));
        return;
    }
    for (int c = 0; c < 3; ++c) {
        for (u64 i = 0; i < pixelCount; ++i)
            inChannel.pixels[i] = in.pixels[i][c];
        // A tile that cannot be rendered keeps the input values.
        std::memcpy(outChannel.pixels, inChannel.pixels, pixelCount * sizeof(float));
        for (u32 ty = 0; ty < tilesY; ++ty) {
            for (u32 tx = 0; tx < tilesX; ++tx) {
                const math::Vec2u start(tx * tileWidth, ty * tileHeight);
                // The last column and row of tiles take the remainder. With width 5001 and side
                // 1024 there are 4 tiles of 1250 columns, and the last runs from 3750 to 5000, one
                // column wider.
                const math::Vec2u end(tx + 1 == tilesX ? width - 1 : (tx + 1) * tileWidth - 1,
                                      ty + 1 == tilesY ? height - 1 : (ty + 1) * tileHeight - 1);
                // One draw per tile and channel, in channel, row, column order. Changing the loop
                // order or skipping a draw would change the pattern for the same seed.
                const u32 tileSeed = g.next();
                if (useCoverageTable)
                    renderTileFromTable(outChannel, inChannel, start, end, tileSeed, bandCount);
                else
                    renderTileWithDisks(outChannel, inChannel, start, end, tileSeed, bandCount);
            }
        }
        for (u64 i = 0; i < pixelCount; ++i)
            out.pixels[i][c] = outChannel.pixels[i];
    }

    // Colour grain mixed with its luminance-only form.
    const float k = chromaticity;
    for (u64 i = 0; i < pixelCount; ++i) {
        const Rgb& a = in.pixels[i];
        Rgb& o = out.pixels[i];
        // The luminance change is added equally to all three input channels. If grain lifts only
        // red of a 0.5 grey to 0.6, l is 0.02126; at k 0.5 red becomes 0.5 x 0.52126 + 0.5 x 0.6 =
        // 0.5606 and green 0.5106.
        const float l = 0.7152f * (o.g - a.g) + 0.2126f * (o.r - a.r) + 0.0722f * (o.b - a.b);
        o = Rgb((1.0f - k) * clampUnit(a.r + l) + k * o.r, (1.0f - k) * clampUnit(a.g + l) + k * o.g,
                (1.0f - k) * clampUnit(a.b + l) + k * o.b);
    }
    // Must come last, because the averaging divisors and the clamping above both shift the mean.
    matchLuminance(out, in);
}

} // namespace ox::tovra
