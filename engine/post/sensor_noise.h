#pragma once
// SensorNoise: the per-pixel convergence state of the adaptive production
// phase. Every sample of a pixel goes into one of eight interleaved class
// luminance images; the spread between the classes, developed like the display
// (exposure, tonemapping, clamped sRGB) and measured as a CAM16-UCS colour
// difference, is the pixel's noise. A small state machine per pixel, coupled
// to its eight neighbours, lifts quiet pixels through five levels before they
// stop; a pixel that falls back below level 5 wakes its stopped neighbours.
// `vPixelsAlive` lists the pixels the workers still sample.
//
// From `minSamples` samples on, the tabulated test takes over: a pixel is
// done (converged) as soon as the readings of its live neighbours are all
// below the limit and its own is below `outlierFactor` times the limit.
//
// Status byte: bit 7 = converged by the tabulated test; bits 3..5 = level;
// bits 0..2 = counter. Levels 5 to 7 receive no samples.
//
// Threads: reset and update run on the solver's control thread (update uses
// the pool for its two passes and waits for them). Status bytes are relaxed
// atomic bytes, so workers may read them through statusAt while the record is
// updated; a reader may see the old or the new value.

#include <array>
#include <atomic>
#include <limits>
#include <vector>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/runtime/image_buffers.h"
#include "engine/runtime/thread_pool.h"

namespace ox::tovra {

class Tonemapping;

class SensorNoise {
public:
    // Named status bytes.
    static constexpr u8 statusConverged = 0xAD; // bit 7, level 5, counter 5
    static constexpr u8 statusStopped = 0x36;   // level 6, counter 6 (bit 7 kept)
    static constexpr u8 statusRevived = 0x2D;   // level 5, counter 5
    static constexpr u8 statusLevelOne = 0x09;  // level 1, counter 1

    static constexpr u32 listCapacity = 4096;
    static constexpr u32 classTableSize = 0x80000; // 65,536 groups of 8
    static constexpr u32 levelCount = 16;
    // From `minSamples` on, a pixel whose own reading reaches this many times
    // the limit holds an outlier sample and is not converged, whatever its
    // neighbours read. Below it the neighbours judge: stopping on a pixel's
    // own ordinary noise darkens the image where rare paths carry light.
    static constexpr float outlierFactor = 1.25f;

    // Written by reset, never read by update.
    struct PixelRecord {
        u64 a = 0;
        u32 b = 0;
        float c = 36893488147419103232.0f; // 2^65
    };
    struct TileRecord {
        u32 samples = 0;
        float noise = 0.0f;
    };

    // Fixes the shuffle generator, so every record shuffles its class table alike.
    SensorNoise();
    SensorNoise(const SensorNoise&) = delete;
    SensorNoise& operator=(const SensorNoise&) = delete;

    // Sets aside the per-pixel memory of a w x h sensor, so that reset at that
    // size allocates nothing more than its small tile table (and the pixel
    // records, when it asks for them; none are set aside). The readings and
    // the stop list are made by the first update after a reset. False, with
    // that memory released, when it cannot be had.
    bool reserve(math::Vec2u resolution);
    // Frees the per-pixel memory.
    void release();
    // Sizes the record for a w x h sensor and makes every pixel of the region
    // live with status 0, in row order. A region reaching past the sensor is
    // clipped to it. Consumes the shuffle generator (65,536 groups, then one
    // output per pixel). Leaves targetLevel, threshold, maxSamples, minSamples
    // and levelScale for the caller to set.
    void reset(math::Vec2u resolution, math::Vec2u regionOrigin, math::Vec2u regionSize, u32 userValue,
               bool wantTiles, bool wantPixelRecords, bool wantTilesToo);

    // One convergence step over the live pixels: measures noise, moves the
    // state machine, stops and revives pixels and re-sorts the live list when
    // enough changed. `classImages` are 2w x 2h, `pixelSums` (CIE XYZ) and
    // `sampleCount` w x h; a null tonemapping is the identity. Does nothing at
    // all when any size disagrees with the reset resolution.
    void update(ThreadPool<ThreadRegion>& pool, float exposure, const ImageRgb& pixelSums,
                const ImageF32 (&classImages)[8], const ImageU32& sampleCount, Tonemapping* tonemapping);

    // Status byte of a pixel (relaxed load); 0 outside the sensor.
    u8 statusAt(u32 pixel) const;
    u8 levelAt(u32 pixel) const { return (statusAt(pixel) >> 3) & 7; }
    // Class of sample s of pixel p: samples 8k .. 8k + 7 visit all eight
    // classes once. 0 outside the sensor.
    // Inline: every camera sample asks for it.
    u8 classOf(u32 pixel, u32 sampleIndex) const
    {
        if (pixel >= classOffset.size() || classTable.size() != classTableSize)
            return 0;
        return *ClassLookup{classOffset.data(), classTable.data()}.entry(pixel, sampleIndex);
    }
    // Starts loading what classOf(pixel, sampleIndex) reads: pixels start at
    // random places in a table larger than a core's cache.
    void prefetchClass(u32 pixel, u32 sampleIndex) const
    {
        if (pixel < classOffset.size() && classTable.size() == classTableSize)
            __builtin_prefetch(ClassLookup{classOffset.data(), classTable.data()}.entry(pixel, sampleIndex));
    }
    // The class tables as two pointers, for callers that ask for many
    // samples at once: the sizes are tested once, not again for each.
    struct ClassLookup {
        const u16* offsets = nullptr;
        const u8* table = nullptr;
        // The class byte of sample s of pixel p, which the tables must hold.
        const u8* entry(u32 pixel, u32 sampleIndex) const
        {
            // 2^32 is a multiple of the table size, so wrapping u32 arithmetic keeps the index right.
            return table + ((u32(offsets[pixel]) * 8u + sampleIndex) & (classTableSize - 1));
        }
    };
    // The look-up of every pixel below `pixels`; both pointers null when the
    // tables do not hold them all (classOf then answers each).
    ClassLookup classLookup(u64 pixels) const
    {
        if (pixels > classOffset.size() || classTable.size() != classTableSize)
            return {};
        return {classOffset.data(), classTable.data()};
    }
    // The w x h status bytes for displays (read them while no update runs).
    const u8* statusData() const { return status.data(); }

    // The noise of one pixel as the first pass measures it (exposed for
    // tests and diagnostics). NaN when the pixel has no samples or a class
    // value is not finite.
    float pixelNoise(u32 x, u32 y, float exposure, const ImageRgb& pixelSums, const ImageF32 (&classImages)[8],
                     u32 samples, const Tonemapping* tonemapping) const;

    std::vector<u32> vPixelsAlive;
    std::vector<u8> status; // accessed as relaxed atomic bytes
    // Each pixel's noise at its last measurement (infinite before the first,
    // and when it could not be measured); the second pass reads the
    // neighbours' readings.
    std::vector<float> readings;
    // Room for every live pixel: all that converge in an update leave the
    // live list in it, so that no converged pixel lingers there and every
    // worker of the second pass sees the same neighbours stopped.
    std::vector<u32> stopList;
    std::array<u32, listCapacity> reviveList{};
    std::array<float, levelCount> thresholds{};
    u64 noisySamples = 0;
    math::Vec2u regionOrigin{0, 0};
    math::Vec2u regionSize{0, 0};
    u32 noisyCount = 0;
    u32 changesSinceSort = 0;
    u32 maxSamples = std::numeric_limits<u32>::max();
    u32 updateCount = 0;
    u32 targetLevel = 0;
    float threshold = 0.11f;
    float meanNoise = 0.0f;
    u32 unusedCount = 0;
    u32 minSamples = std::numeric_limits<u32>::max();
    float levelScale = 0.0f;
    float unusedScale = 1.0f;
    u64 randomState = 0;
    u64 randomIncrement = 0;
    std::vector<u8> classTable;
    std::vector<u16> classOffset;
    std::vector<PixelRecord> pixelRecords;
    std::vector<TileRecord> tileRecords;
    math::Vec2u tileGrid{0, 0};
    math::Vec2u resolution{0, 0};
    u32 userValue = 0;
    u32 flags = 0;

    // Slot counters of the two lists during an update (the revive list's
    // counts past its capacity; the extra entries are dropped).
    std::atomic<u32> stopCount{0};
    std::atomic<u32> reviveCount{0};

private:
    u8 loadStatus(u32 pixel) const;
    void storeStatus(u32 pixel, u8 value);
    void measurePass(ThreadPool<ThreadRegion>& pool, float exposure, const ImageRgb& pixelSums,
                     const ImageF32 (&classImages)[8], const ImageU32& sampleCount, const Tonemapping* tonemapping);
    void neighbourPass(ThreadPool<ThreadRegion>& pool, const ImageU32& sampleCount);
    // The tabulated test's limit for a pixel with `samples` samples.
    float tabulatedLimit(u32 samples) const;
    // The limit every count from minSamples on shares when the level scale is
    // zero (NaN otherwise: it depends on the count).
    float limitFromMinSamples() const;
    u32 stopPixels();
    u32 revivePixels();
    void sortByMorton();
};

} // namespace ox::tovra
