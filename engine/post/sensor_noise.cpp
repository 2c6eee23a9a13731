#include "engine/post/sensor_noise.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>

#include <ox/log.h>

#include "engine/image/tonemapping_interface.h"
#include "engine/post/pixel_loop.h"
#include "engine/runtime/cam16_ucs.h"
#include "engine/runtime/thread_services.h"
#include "engine/sampling/random_manager.h"
#include "engine/spectral/colour.h"

namespace ox::tovra {

namespace {

constexpr u64 shuffleState = 0xea1b84321029ee21ull;
constexpr u64 shuffleIncrement = 0xb47c73972972b7b7ull;

inline u8 levelOf(u8 s) { return (s >> 3) & 7; }
inline u8 counterOf(u8 s) { return s & 7; }

// Spreads the low 16 bits of v to the even bits.
inline u32 spreadBits(u32 v)
{
    v &= 0xffffu;
    v = (v | (v << 8)) & 0x00ff00ffu;
    v = (v | (v << 4)) & 0x0f0f0f0fu;
    v = (v | (v << 2)) & 0x33333333u;
    v = (v | (v << 1)) & 0x55555555u;
    return v;
}

// Sorts eight values with a fixed 19-comparator network.
inline void sortEight(float v[8])
{
    auto cs = [&](int a, int b) {
        const float lo = v[a] < v[b] ? v[a] : v[b];
        const float hi = v[a] < v[b] ? v[b] : v[a];
        v[a] = lo;
        v[b] = hi;
    };
    cs(0, 2); cs(1, 3); cs(4, 6); cs(5, 7);
    cs(0, 4); cs(1, 5); cs(2, 6); cs(3, 7);
    cs(0, 1); cs(2, 3); cs(4, 5); cs(6, 7);
    cs(2, 4); cs(3, 5);
    cs(1, 4); cs(3, 6);
    cs(1, 2); cs(3, 4); cs(5, 6);
}

// Display colour of XYZ `c` scaled by `scale`, clamped to [0, 1] (NaN becomes
// 1), as linear display RGB.
inline Triple displayRgb(const math::RgbT<float>& c, float scale, const Tonemapping* tonemapping)
{
    Triple in(c.r * scale, c.g * scale, c.b * scale);
    Triple mapped = in;
    if (tonemapping != nullptr)
        tonemapping->apply(mapped, in);
    Triple d;
    xyzToRgb(d, mapped);
    for (int k = 0; k < 3; ++k) {
        float v = d[k] < 1.0f ? d[k] : 1.0f;
        if (v < 0.0f)
            v = 0.0f;
        d[k] = v;
    }
    return d;
}

// A clamped display colour in CAM16-UCS.
inline math::Vec3f displayUcs(const Triple& d)
{
    Triple xyz;
    rgbToXyz(xyz, d);
    return xyzToCam16Ucs(xyz);
}

// True when two display colours have the same bits: their conversions agree.
inline bool sameBits(const Triple& a, const Triple& b)
{
    return std::memcmp(&a[0], &b[0], sizeof(float)) == 0 && std::memcmp(&a[1], &b[1], sizeof(float)) == 0 &&
           std::memcmp(&a[2], &b[2], sizeof(float)) == 0;
}

inline float squaredDistance(const math::Vec3f& a, const math::Vec3f& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The level-table limit of the tabulated convergence test at fractional level f.
inline float interpolatedLimit(const std::array<float, SensorNoise::levelCount>& thresholds, float f)
{
    // A negative or NaN level has no row; it means the strictest one.
    if (!(f >= 0.0f))
        f = 0.0f;
    if (f >= 15.0f)
        return thresholds[15];
    const u32 i = static_cast<u32>(f);
    const float t = f - static_cast<float>(i);
    return (1.0f - t) * thresholds[i] + t * thresholds[i + 1];
}

// Noise threshold per target level: 0.11 ^ ((1 / (0.01 k + 1.015)) ^ k).
void fillThresholds(std::array<float, SensorNoise::levelCount>& thresholds)
{
    for (u32 k = 0; k < SensorNoise::levelCount; ++k) {
        const float kf = static_cast<float>(k);
        thresholds[k] = std::pow(0.11f, std::pow(1.0f / (0.01f * kf + 1.015f), kf));
    }
}

// Steps I.. of the shuffle of one group: each bound is a constant, so the
// draws divide by none.
template <u32 I>
inline void shuffleGroupFrom(u8* group, u64& state, u64 increment)
{
    if constexpr (I < 7) {
        const u32 r = pcg32UniformUInt(state, increment, 8 - I);
        std::swap(group[I], group[I + r]);
        shuffleGroupFrom<I + 1>(group, state, increment);
    }
}

} // namespace

SensorNoise::SensorNoise() : randomState(shuffleState), randomIncrement(shuffleIncrement)
{
    fillThresholds(thresholds);
    threshold = thresholds[0];
}

u8 SensorNoise::loadStatus(u32 pixel) const
{
    return std::atomic_ref<u8>(const_cast<u8&>(status[pixel])).load(std::memory_order_relaxed);
}

void SensorNoise::storeStatus(u32 pixel, u8 value)
{
    std::atomic_ref<u8>(status[pixel]).store(value, std::memory_order_relaxed);
}

u8 SensorNoise::statusAt(u32 pixel) const { return pixel < status.size() ? loadStatus(pixel) : 0; }

namespace {

// Capacity for exactly n items: a larger block is given back first.
template <class T>
void reserveExactly(std::vector<T>& items, size_t n)
{
    if (items.capacity() > n)
        std::vector<T>().swap(items);
    items.reserve(n);
}

} // namespace

bool SensorNoise::reserve(math::Vec2u newResolution)
{
    const size_t pixels = size_t(newResolution.x) * size_t(newResolution.y);
    try {
        // Pixel records are left to a reset that asks for them: a solver that
        // reads none keeps their 16 bytes a pixel.
        std::vector<PixelRecord>().swap(pixelRecords);
        reserveExactly(classOffset, pixels);
        reserveExactly(status, pixels);
        reserveExactly(vPixelsAlive, pixels);
        classTable.reserve(classTableSize);
    } catch (const std::exception&) {
        release();
        return false;
    }
    return true;
}

void SensorNoise::release()
{
    std::vector<PixelRecord>().swap(pixelRecords);
    std::vector<u16>().swap(classOffset);
    std::vector<u8>().swap(status);
    std::vector<float>().swap(readings);
    std::vector<u32>().swap(stopList);
    std::vector<u32>().swap(vPixelsAlive);
    std::vector<TileRecord>().swap(tileRecords);
}

void SensorNoise::reset(math::Vec2u newResolution, math::Vec2u newRegionOrigin, math::Vec2u newRegionSize,
                        u32 newUserValue, bool wantTiles, bool wantPixelRecords, bool wantTilesToo)
{
    const u32 w = newResolution.x;
    const u32 h = newResolution.y;
    const size_t pixels = size_t(w) * size_t(h);

    tileRecords.clear();
    tileRecords.shrink_to_fit();
    tileGrid = math::Vec2u((w + 7) / 8, (h + 7) / 8);
    userValue = newUserValue;
    flags = 0;
    resolution = newResolution;

    pixelRecords.clear();
    if (wantPixelRecords) {
        flags = 8;
        pixelRecords.assign(pixels + 2, PixelRecord{});
    }
    if (wantTiles || wantTilesToo)
        tileRecords.assign(size_t(tileGrid.x) * size_t(tileGrid.y), TileRecord{});
    if (wantTiles)
        flags |= 1;

    classTable.assign(classTableSize, 0);
    classOffset.assign(pixels, 0);
    status.assign(pixels, 0);
    // The readings and the stop list serve the convergence steps alone: the
    // first update makes them, so a render that never takes one (a fixed
    // sample count) goes without their 8 bytes a pixel.
    std::vector<float>().swap(readings);
    std::vector<u32>().swap(stopList);
    reviveList.fill(0);
    stopCount.store(0);
    reviveCount.store(0);

    updateCount = 0;
    noisyCount = 0;
    noisySamples = 0;
    meanNoise = 0.0f;
    changesSinceSort = 0;
    unusedCount = 0;
    unusedScale = 1.0f;

    // The region never reaches past the sensor.
    const u32 ox = std::min(newRegionOrigin.x, w);
    const u32 oy = std::min(newRegionOrigin.y, h);
    regionOrigin = math::Vec2u(ox, oy);
    regionSize = math::Vec2u(std::min(newRegionSize.x, w - ox), std::min(newRegionSize.y, h - oy));

    fillThresholds(thresholds);

    vPixelsAlive.clear();
    vPixelsAlive.reserve(size_t(regionSize.x) * size_t(regionSize.y));
    for (u32 y = oy; y < oy + regionSize.y; ++y)
        for (u32 x = ox; x < ox + regionSize.x; ++x)
            vPixelsAlive.push_back(y * w + x);

    // Forward Fisher-Yates per group of eight, on a local copy of the stream.
    u64 state = randomState;
    const u64 increment = randomIncrement;
    for (u32 g = 0; g < classTableSize / 8; ++g) {
        u8* group = classTable.data() + size_t(g) * 8;
        for (u8 i = 0; i < 8; ++i)
            group[i] = i;
        shuffleGroupFrom<0>(group, state, increment);
    }
    for (size_t p = 0; p < pixels; ++p)
        classOffset[p] = static_cast<u16>(pcg32Step(state, increment) & 0xffffu);
    randomState = state;
}

float SensorNoise::pixelNoise(u32 x, u32 y, float exposure, const ImageRgb& pixelSums,
                              const ImageF32 (&classImages)[8], u32 samples, const Tonemapping* tonemapping) const
{
    if (samples == 0)
        return std::numeric_limits<float>::quiet_NaN();
    float v[8];
    const float u = static_cast<float>(samples);
    for (u32 k = 0; k < 8; ++k) {
        // The pixel's 2 x 2 cell: two adjacent values on each of two rows.
        const ImageF32& img = classImages[k];
        const float* top = img.pixels + (u64(2 * y) * img.width + 2 * x);
        const float* bottom = top + img.width;
        const float sum = top[0] + top[1] + bottom[0] + bottom[1];
        v[k] = sum * 8.0f / u;
    }
    sortEight(v);
    const float lo = (v[0] + v[1] + v[2] + v[3]) * 0.25f;
    const float hi = (v[4] + v[5] + v[6] + v[7]) * 0.25f;
    const float mid = (lo + hi) * 0.5f;
    // The display clamp would turn a broken class value into white for every
    // class and call the pixel quiet; such a pixel is not converged.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(mid))
        return std::numeric_limits<float>::quiet_NaN();

    const math::RgbT<float>& c = pixelSums.at(x, y);
    const float inv = c.g > 1e-24f ? 1.0f / c.g : 0.0f;
    const Triple dLo = displayRgb(c, lo * exposure * inv, tonemapping);
    const Triple dHi = displayRgb(c, hi * exposure * inv, tonemapping);
    const Triple dMid = displayRgb(c, mid * exposure * inv, tonemapping);
    // The conversion is a pure function of the display colour, and a clamped
    // spread (a light source, a black corner) often leaves two colours alike.
    const math::Vec3f qMid = displayUcs(dMid);
    const math::Vec3f qLo = sameBits(dLo, dMid) ? qMid : displayUcs(dLo);
    const math::Vec3f qHi = sameBits(dHi, dMid) ? qMid : sameBits(dHi, dLo) ? qLo : displayUcs(dHi);
    // CAM16-UCS difference 1.41 dE'^0.63, divided by 20, of the larger
    // spread. Only the power of the larger distance is taken when the two
    // stand apart by 2^-10 of their size: the power's result then differs by
    // hundreds of its units in the last place, far beyond its rounding error,
    // so the other could not have been the larger reading.
    const float sLo = squaredDistance(qLo, qMid);
    const float sHi = squaredDistance(qHi, qMid);
    constexpr float apart = 1.0009765625f;
    if (sLo > sHi * apart)
        return 0.0705f * std::pow(sLo, 0.315f);
    if (sHi > sLo * apart)
        return 0.0705f * std::pow(sHi, 0.315f);
    const float eLo = 0.0705f * std::pow(sLo, 0.315f);
    const float eHi = 0.0705f * std::pow(sHi, 0.315f);
    return eLo > eHi ? eLo : eHi;
}

float SensorNoise::tabulatedLimit(u32 samples) const
{
    // From minSamples on the logarithm is finite and not negative, so a zero
    // scale leaves the target level itself, to the bit: no logarithm needed
    // for the two tests of every live pixel in an update.
    if (levelScale == 0.0f && samples >= minSamples && minSamples != 0)
        return interpolatedLimit(thresholds, static_cast<float>(targetLevel));
    const float f = std::log(static_cast<float>(samples) / static_cast<float>(minSamples)) * levelScale +
                    static_cast<float>(targetLevel);
    return interpolatedLimit(thresholds, f);
}

float SensorNoise::limitFromMinSamples() const
{
    return levelScale == 0.0f && minSamples != 0 ? tabulatedLimit(minSamples) : std::numeric_limits<float>::quiet_NaN();
}

void SensorNoise::measurePass(ThreadPool<ThreadRegion>& pool, float exposure, const ImageRgb& pixelSums,
                              const ImageF32 (&classImages)[8], const ImageU32& sampleCount,
                              const Tonemapping* tonemapping)
{
    std::mutex totalsMutex;
    double noiseSum = 0.0;
    u32 count = 0;
    u64 samplesTotal = 0;
    const u32 w = resolution.x;
    const u32 pixels = static_cast<u32>(status.size());
    // With a zero level scale every pixel past minSamples has the one limit.
    const float fixedLimit = limitFromMinSamples();
    const bool oneLimit = !std::isnan(fixedLimit);

    pool.runRange(static_cast<u32>(vPixelsAlive.size()), [&](ThreadRegion& worker) {
        double localNoise = 0.0;
        u32 localCount = 0;
        u64 localSamples = 0;
        do {
            do {
                const u32 p = vPixelsAlive[worker.first];
                if (p >= pixels)
                    continue;
                const u8 s = loadStatus(p);
                if (s & 0x80)
                    continue;
                const u32 x = p % w;
                const u32 y = p / w;
                const u32 u = sampleCount.pixels[p];
                const float noise = pixelNoise(x, y, exposure, pixelSums, classImages, u, tonemapping);
                // NaN noise (no samples, broken values) never passes a test.
                readings[p] = std::isfinite(noise) ? noise : std::numeric_limits<float>::infinity();

                bool quiet;
                if (u < minSamples) {
                    quiet = noise < threshold;
                } else if (noise < (oneLimit ? fixedLimit : tabulatedLimit(u))) {
                    // Counted quiet; whether it is done the neighbourhood
                    // decides in the second pass. Its level stays 0, so it
                    // keeps its full share of samples until then.
                    storeStatus(p, 0);
                    continue;
                } else {
                    quiet = false;
                }
                if (!quiet && u >= maxSamples)
                    quiet = true;

                if (!quiet) {
                    storeStatus(p, 0);
                    ++localCount;
                    // An unmeasurable pixel weighs as fully noisy in the mean.
                    localNoise += std::isfinite(noise) ? noise : 1.0f;
                    localSamples += u;
                    continue;
                }
                const u8 level = levelOf(s);
                const u8 counter = counterOf(s);
                if (level > 0)
                    storeStatus(p, static_cast<u8>(level * 8 + level));
                else if (counter < 7)
                    storeStatus(p, static_cast<u8>(counter + 1));
                else
                    storeStatus(p, statusLevelOne);
            } while (worker.advance());
        } while (worker.stealWork());
        std::lock_guard<std::mutex> lock(totalsMutex);
        noiseSum += localNoise;
        count += localCount;
        samplesTotal += localSamples;
    });

    noisyCount = count;
    noisySamples = samplesTotal;
    meanNoise = count != 0 ? static_cast<float>(noiseSum / count) : 0.0f;
}

void SensorNoise::neighbourPass(ThreadPool<ThreadRegion>& pool, const ImageU32& sampleCount)
{
    const u32 w = resolution.x;
    const u32 pixels = static_cast<u32>(status.size());
    const u32 rx0 = regionOrigin.x;
    const u32 ry0 = regionOrigin.y;
    const u32 rx1 = regionOrigin.x + regionSize.x;
    const u32 ry1 = regionOrigin.y + regionSize.y;
    const float fixedLimit = limitFromMinSamples();
    const bool oneLimit = !std::isnan(fixedLimit);

    // Calls visit(neighbour pixel) for the eight neighbours inside the region
    // while visit returns true.
    auto forNeighbours = [&](u32 x, u32 y, auto&& visit) {
        // Away from the region's edge all eight are inside: no test each,
        // the same order.
        if (x > rx0 && x + 1 < rx1 && y > ry0 && y + 1 < ry1) {
            const u32 c = y * w + x;
            const u32 up = c - w;
            const u32 down = c + w;
            if (visit(up - 1) && visit(up) && visit(up + 1) && visit(c - 1) && visit(c + 1) && visit(down - 1) &&
                visit(down))
                visit(down + 1);
            return;
        }
        for (u32 dy = 0; dy < 3; ++dy) {
            if (y + dy < ry0 + 1 || y + dy > ry1)
                continue;
            const u32 ny = y + dy - 1;
            for (u32 dx = 0; dx < 3; ++dx) {
                if ((dx == 1 && dy == 1) || x + dx < rx0 + 1 || x + dx > rx1)
                    continue;
                if (!visit(ny * w + (x + dx - 1)))
                    return;
            }
        }
    };

    // A worker gathers its stops and claims their slots a run at a time: one
    // shared counter bumped per stopped pixel kept every worker waiting on
    // its cache line. The stop step sorts the list, so the order of the runs
    // changes nothing.
    constexpr u32 runLength = 256;
    struct StopRun {
        std::array<u32, runLength> items;
        u32 count = 0;
    };
    auto flush = [&](StopRun& run) {
        if (run.count == 0)
            return;
        const u32 slot = stopCount.fetch_add(run.count, std::memory_order_relaxed);
        for (u32 k = 0; k < run.count; ++k)
            if (u64(slot) + k < stopList.size())
                stopList[slot + k] = run.items[k];
        run.count = 0;
    };

    pool.runRange(static_cast<u32>(vPixelsAlive.size()), [&](ThreadRegion& worker) {
        StopRun run;
        auto stop = [&](u32 aliveIndex) {
            run.items[run.count++] = aliveIndex;
            if (run.count == runLength)
                flush(run);
        };
        do {
            do {
                const u32 aliveIndex = worker.first;
                const u32 p = vPixelsAlive[aliveIndex];
                if (p >= pixels)
                    continue;
                const u8 s = loadStatus(p);
                const u8 level = levelOf(s);
                const u8 counter = counterOf(s);
                const u32 u = sampleCount.pixels[p];
                if (!(s & 0x80) && level < 5 && u >= minSamples && u < maxSamples) {
                    // The single-reading test judges a pixel by its live
                    // neighbours' readings: a pixel stopped on the ordinary
                    // noise of its own samples would stop most often when
                    // they lack the rare bright paths, and come out darker.
                    // Its own reading still keeps it going when it stands
                    // well above the limit: that is one sample worth dozens
                    // of the others, a firefly its quiet neighbours cannot
                    // see, and sampling on dilutes it. Stopped neighbours
                    // (their readings are old) are left out; a pixel without
                    // live neighbours has only its own.
                    const float limit = oneLimit ? fixedLimit : tabulatedLimit(u);
                    bool quiet = readings[p] < outlierFactor * limit;
                    bool judged = false;
                    if (quiet)
                        forNeighbours(p % w, p / w, [&](u32 q) {
                            // Only the stop step writes levels 6 and 7, so
                            // every worker sees the same neighbours stopped.
                            if (levelOf(loadStatus(q)) >= 6)
                                return true;
                            judged = true;
                            quiet = readings[q] < limit;
                            return quiet;
                        });
                    if (judged ? quiet : readings[p] < limit) {
                        storeStatus(p, statusConverged);
                        stop(aliveIndex);
                    }
                    continue;
                }
                if (level == 0)
                    continue;
                if (s & 0x80) {
                    stop(aliveIndex);
                    continue;
                }
                if (counter == 0)
                    continue;

                const u32 x = p % w;
                const u32 y = p / w;
                u8 m = 5;
                forNeighbours(x, y, [&](u32 q) {
                    const u8 n = loadStatus(q);
                    if (levelOf(n) == 0) {
                        m = 0;
                        return false;
                    }
                    m = std::min(m, counterOf(n));
                    return true;
                });

                const u32 o = u32(std::min(level, m)) + 1;
                if (o >= 5) {
                    storeStatus(p, static_cast<u8>(0x28 | counter));
                    if (m == 5)
                        stop(aliveIndex);
                } else {
                    storeStatus(p, static_cast<u8>(o * 8 + counter));
                    if (counter == 5) {
                        forNeighbours(x, y, [&](u32 q) {
                            const u8 n = loadStatus(q);
                            if (!(n & 0x80) && levelOf(n) == 6) {
                                const u32 slot = reviveCount.fetch_add(1, std::memory_order_relaxed);
                                if (slot < listCapacity)
                                    reviveList[slot] = q;
                            }
                            return true;
                        });
                    }
                }
            } while (worker.advance());
        } while (worker.stealWork());
        flush(run);
    });
}

u32 SensorNoise::stopPixels()
{
    const u32 n = std::min<u32>(stopCount.load(), static_cast<u32>(stopList.size()));
    std::sort(stopList.begin(), stopList.begin() + n);
    for (u32 k = n; k-- > 0;) {
        if (vPixelsAlive.empty())
            break;
        u32 i = stopList[k];
        const u32 size = static_cast<u32>(vPixelsAlive.size());
        if (i >= size) {
            logDevError("SensorNoise::update: iPixel %u, vPixelsAlive.length() %u, iPixelStopped %u, nPixelsStopped %u",
                        i, size, k, n);
            i = size - 1;
        }
        const u32 p = vPixelsAlive[i];
        if (p < status.size())
            storeStatus(p, static_cast<u8>((loadStatus(p) & 0x80) | statusStopped));
        vPixelsAlive[i] = vPixelsAlive.back();
        vPixelsAlive.pop_back();
    }
    return n;
}

u32 SensorNoise::revivePixels()
{
    const u32 m = std::min(reviveCount.load(), listCapacity);
    const u32 pixels = static_cast<u32>(status.size());
    std::sort(reviveList.begin(), reviveList.begin() + m);
    u32 revived = 0;
    for (u32 k = 0; k < m; ++k) {
        if (k > 0 && reviveList[k] == reviveList[k - 1])
            continue;
        u32 p = reviveList[k];
        if (p >= pixels) {
            logDevError("SensorNoise::update: iPixel %u, fullSize %ux%u", p, resolution.x, resolution.y);
            p = pixels - 1;
        }
        vPixelsAlive.push_back(p);
        storeStatus(p, statusRevived);
        ++revived;
    }
    return revived;
}

void SensorNoise::sortByMorton()
{
    const u32 w = resolution.x;
    const size_t n = vPixelsAlive.size();
    std::vector<u64> keyed(n);
    std::vector<u64> spare(n);
    u32 keyBits = 0;
    for (size_t k = 0; k < n; ++k) {
        const u32 p = vPixelsAlive[k];
        const u32 key = spreadBits(p % w) | (spreadBits(p / w) << 1);
        keyed[k] = (u64(key) << 32) | p;
        keyBits |= key;
    }
    // A key takes 16 bits of each coordinate: past 65,536 pixels a side two
    // pixels may share one, and the pixel index orders them.
    if (resolution.x > 0x10000u || resolution.y > 0x10000u) {
        std::sort(keyed.begin(), keyed.end());
        for (size_t k = 0; k < n; ++k)
            vPixelsAlive[k] = static_cast<u32>(keyed[k]);
        return;
    }
    // The keys are unique, so any sort leaves one order; by digits of 11
    // bits, as many as the largest key has, it takes a few linear passes
    // where comparing took milliseconds of a full image's list, with every
    // render worker waiting for it.
    constexpr u32 digitBits = 11;
    constexpr u32 digits = 1u << digitBits;
    for (u32 shift = 0; shift < 32 && (keyBits >> shift) != 0; shift += digitBits) {
        std::array<u32, digits> start{};
        for (const u64 v : keyed)
            ++start[(v >> (32 + shift)) & (digits - 1)];
        u32 sum = 0;
        for (u32& s : start) {
            const u32 c = s;
            s = sum;
            sum += c;
        }
        for (const u64 v : keyed)
            spare[start[(v >> (32 + shift)) & (digits - 1)]++] = v;
        keyed.swap(spare);
    }
    for (size_t k = 0; k < n; ++k)
        vPixelsAlive[k] = static_cast<u32>(keyed[k]);
}

void SensorNoise::update(ThreadPool<ThreadRegion>& pool, float exposure, const ImageRgb& pixelSums,
                         const ImageF32 (&classImages)[8], const ImageU32& sampleCount, Tonemapping* tonemapping)
{
    const u32 w = resolution.x;
    const u32 h = resolution.y;
    const u64 pixels = u64(w) * u64(h);
    if (pixels == 0 || status.size() != pixels || classOffset.size() != pixels)
        return;
    if (pixelSums.empty() || pixelSums.width != w || pixelSums.height != h)
        return;
    if (sampleCount.empty() || sampleCount.width != w || sampleCount.height != h)
        return;
    for (const ImageF32& img : classImages)
        if (img.empty() || u64(img.width) != 2 * u64(w) || u64(img.height) != 2 * u64(h))
            return;

    if (readings.size() != pixels || stopList.size() != pixels) {
        try {
            readings.assign(pixels, std::numeric_limits<float>::infinity());
            stopList.assign(pixels, 0);
        } catch (const std::exception&) {
            std::vector<float>().swap(readings);
            std::vector<u32>().swap(stopList);
            logError("Could not allocate the noise estimate's readings of %u x %u pixels.", w, h);
            return;
        }
    }
    stopCount.store(0);
    reviveCount.store(0);
    if (!vPixelsAlive.empty()) {
        post::ensureWorkers(pool);
        measurePass(pool, exposure, pixelSums, classImages, sampleCount, tonemapping);
        neighbourPass(pool, sampleCount);
    } else {
        noisyCount = 0;
        noisySamples = 0;
        meanNoise = 0.0f;
    }

    const u32 stopped = stopPixels();
    const u32 revived = revivePixels();

    changesSinceSort += stopped + revived;
    if (u64(changesSinceSort) * 64 > vPixelsAlive.size()) {
        sortByMorton();
        changesSinceSort = 0;
    }
    ++updateCount;
}

} // namespace ox::tovra
