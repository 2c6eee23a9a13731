// The GPU sample film on the processor device, under the validation layer:
// every operation against a processor reference of the same arithmetic.
//
// Tolerances: sums of a few floats added in another order agree to 1e-5
// relative (plus 1e-6 absolute); counts are exact; the outlier measure and
// merge and the progressive filter repeat the shader's float steps, so they
// agree to 1e-5 relative as well.

#include "gpu_context_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/gpu/gpu_sample_film.h"
#include "engine/gpu/shader_constants.h"
#include "log_capture_support.h"

namespace {

using namespace ox::tovra;
using gpu_test::GpuContextTest;
using log_capture::LogCapture;
using ox::u32;
using ox::u64;
using ox::u8;

// The sides differ, so swapped axes or a wrong row length would show. The film has 30 pixels and a
// sub-pixel grid of 12 x 10, or 120 cells.
constexpr u32 kW = 6, kH = 5;
constexpr u32 kBatch = 256;

::testing::AssertionResult near(float expected, float actual, float relative = 1e-5f)
{
    // The absolute part carries expected values near zero, where a relative bound would shrink to
    // nothing. For an expected 100 the tolerance is about 0.001.
    const float tolerance = 1e-6f + relative * std::fabs(expected);
    if (std::isfinite(actual) && std::fabs(expected - actual) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

// Reads the host side of the pair only, so the matching download must come first. T just says how
// the bytes are read. The copy stays as it is when the pair is downloaded again.
template <class T>
std::vector<T> hostCopy(const GpuBufferPair& pair)
{
    std::vector<T> v(pair.byteSize() / sizeof(T));
    std::memcpy(v.data(), pair.data(), pair.byteSize());
    return v;
}

// What the film's sums should hold after production splats, on the processor.
struct ReferenceFilm {
    // Pixels lie row by row with three floats each, and counts hold one entry per pixel. Each of
    // the eight buckets covers the sub-pixel grid, with rows of 2 * kW cells.
    std::vector<float> xyz = std::vector<float>(3 * kW * kH, 0.0f);
    std::vector<u32> counts = std::vector<u32>(kW * kH, 0);
    std::vector<std::vector<float>> buckets = std::vector<std::vector<float>>(8, std::vector<float>(4 * kW * kH));

    // Here the coordinate is a whole pixel, x in the low 16 bits and y in the high ones. Only the
    // xyz sums change: a basic splat leaves counts and buckets alone.
    void basic(const GpuSampleRecord& r)
    {
        const u32 x = r.coords & 0xFFFFu, y = r.coords >> 16;
        if (r.coords == kEmptySampleCoords || x >= kW || y >= kH)
            return;
        add(y * kW + x, r);
    }
    // Here the coordinate is a sub-pixel. Coordinate (3, 2) falls in pixel (1, 1), index 7, while
    // its luminance goes to cell 2 * 12 + 3 = 27 of the bucket. A bucket of 8 or more drops the
    // sample whole, count included.
    void production(const GpuSampleRecord& r, u8 bucket)
    {
        const u32 x2 = r.coords & 0xFFFFu, y2 = r.coords >> 16;
        if (bucket >= 8 || x2 >= 2 * kW || y2 >= 2 * kH)
            return;
        const u32 o = (y2 / 2) * kW + x2 / 2;
        add(o, r);
        ++counts[o];
        // Buckets collect the y component only; x and z go into the pixel sums alone.
        buckets[bucket][y2 * 2 * kW + x2] += r.y;
    }
    void add(u32 o, const GpuSampleRecord& r)
    {
        xyz[3 * o] += r.x;
        xyz[3 * o + 1] += r.y;
        xyz[3 * o + 2] += r.z;
    }

    // The sub-pixel's normalised bucket values and their mean.
    float mergedMean(u32 x2, u32 y2, float v[8]) const
    {
        // A pixel's samples spread over 4 sub-pixels times 8 buckets, 32 cells. Scaling by 32 / n
        // turns a cell's sum into an estimate of the mean luminance: with 64 samples a cell
        // expects two, and the factor is 0.5. A count of 0 gives a factor of 0, so the values
        // become 0 and nothing is divided by zero.
        const u32 n = counts[(y2 / 2) * kW + x2 / 2];
        const float f = n > 0 ? 32.0f / float(n) : 0.0f;
        float s = 0.0f;
        for (u32 k = 0; k < 8; ++k) {
            v[k] = buckets[k][y2 * 2 * kW + x2] * f;
            s += v[k];
        }
        return s * 0.125f;
    }
    // Measures how unevenly the eight values are spread, from 0 for equal ones upwards, and damps
    // the result for dark cells. It sorts the caller's array in place, because the weights below
    // are ranks.
    static float gini8(float v[8])
    {
        std::sort(v, v + 8);
        float s = 0.0f, weighted = 0.0f;
        for (u32 k = 0; k < 8; ++k) {
            s += v[k];
            weighted += float(k + 1) * v[k];
        }
        // After the sort the last value is the largest. A cell whose largest value is under 0.75
        // is never an outlier, and a tiny sum is turned away before it becomes a divisor.
        const float m = v[7];
        if (s < 1.17549435e-38f || m < 0.75f)
            return 0.0f;
        float e = 1.0f;
        // Fades the measure in between 0.75 and 1.5 so that it does not jump. At m = 1.125 the
        // ramp is 0.5 and e is 0.25, which makes the energy about 0.28.
        if (m < 1.5f) {
            const float ramp = (m - 0.75f) / 0.75f;
            e *= ramp * ramp;
        }
        const float energy = std::min(m * e, 1.0f);
        // Eight equal values v give 2 * 36v / (8 * 8v) - 1.125 = 0. A single lit bucket gives 16 /
        // 8 - 1.125 = 0.875, the largest value possible.
        const float g = (2.0f * weighted) / (8.0f * s) - 1.125f;
        return std::clamp(g * energy, 0.0f, 1.0f);
    }
    // The sign carries a second fact: a negative result means at least one bucket is empty.
    // merge() picks its test by that sign, and the size of the measure is the absolute value.
    float measure(u32 x2, u32 y2) const
    {
        float v[8];
        mergedMean(x2, y2, v);
        const bool anyEmpty = std::any_of(v, v + 8, [](float x) { return x == 0.0f; });
        const float g = gini8(v);
        return anyEmpty ? -g : g;
    }
    // The merged value after the outlier merge of `iterations` production passes.
    float merge(u32 x2, u32 y2, float iterations) const
    {
        float v[8];
        const float plain = mergedMean(x2, y2, v);
        float r = measure(x2, y2);
        // Written as a negation so that a NaN also takes the plain value.
        if (!(std::fabs(r) > 0.25f))
            return plain;
        std::vector<float> list;
        // The neighbourhood is the 5 x 5 block without its four corners, where dx² + dy² is 8: 21
        // cells, the centre included. At the film's edge it shrinks, down to 8 cells in a corner,
        // so the tests below use the real count.
        int zeros = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int nx = int(x2) + dx, ny = int(y2) + dy;
                if (dx * dx + dy * dy >= 8 || nx < 0 || ny < 0 || nx >= int(2 * kW) || ny >= int(2 * kH))
                    continue;
                float scratch[8];
                const float value = mergedMean(u32(nx), u32(ny), scratch);
                zeros += value == 0.0f;
                list.push_back(value);
            }
        const int count = int(list.size());
        bool outlier = false;
        if (r < 0.0f) {
            // Made positive because the trimming below indexes with it: a value of -0.5 would
            // start the sum at v[-2].
            r = -r;
            // With empty buckets, the cell is an outlier if enough of its neighbours are black.
            // The share needed falls with the passes: after 3 passes it is 0.825, so 18 of 21
            // cells. From 26 passes on it stays at 0.25.
            outlier = float(zeros) > float(count) * std::max(0.25f, 0.9f - 0.025f * iterations);
        } else {
            // Without empty buckets, the cell is compared with its neighbours by rank, and both
            // the Gini sum and the threshold index need ascending order.
            std::sort(list.begin(), list.end());
            float sum = 0.0f, weighted = 0.0f;
            for (int k = 0; k < count; ++k) {
                sum += list[k];
                weighted += float(k + 1) * list[k];
            }
            float gini = 0.0f;
            if (sum >= 1.17549435e-38f)
                gini = std::clamp(2.0f * weighted / (float(count) * sum) - float(count + 1) / float(count), 0.0f,
                                  1.0f);
            // The more uneven the neighbourhood, the lower the rank that already counts as an
            // outlier. For 21 cells and a Gini of 0.5, the index is 20 - floor(0.5 * 10) = 15.
            // Even at 1 it stays at the middle of the list, so it never leaves it.
            if (gini > 0.25f)
                outlier = plain >= list[count - 1 - int(std::floor(gini * float(count / 2)))];
        }
        if (!outlier)
            return plain;
        // measure() sorted its own copy; this array is still in bucket order, and trimming needs
        // it sorted.
        std::sort(v, v + 8);
        // Drops c values at each end and averages the rest. For r = 0.5, c is 2 and v[2] to v[5]
        // are averaged over 4. The cap of 3 leaves the two middle values, so the divisor is at
        // least 2.
        const int c = std::min(int(std::floor(r * 4.0f)), 3);
        float kept = 0.0f;
        for (int k = c; k <= 7 - c; ++k)
            kept += v[k];
        return kept / float(8 - 2 * c);
    }
};

GpuSampleRecord record(float x, float y, float z, u32 coords)
{
    return GpuSampleRecord{x, y, z, coords};
}

// Four bucket numbers share a word, the first in the lowest byte. Sample 6 goes to word 1, bits 16
// to 23. The old byte is masked out first, because slots are filled again without being zeroed.
void setBucket(u32* words, u32 i, u8 bucket)
{
    words[i / 4] = (words[i / 4] & ~(0xFFu << (8 * (i % 4)))) | (u32(bucket) << (8 * (i % 4)));
}

class GpuSampleFilmTest : public GpuContextTest {
protected:
    // A ready film of kW x kH in batches of kBatch, its sums cleared.
    void makeFilm(bool floatAtomics)
    {
        // Can only switch the feature off, never claim it on a device that lacks it. It must come
        // before setup(), which chooses the splat shader by this flag.
        context().atomicFloatSupported = context().atomicFloatSupported && floatAtomics;
        film = std::make_unique<GpuSampleFilm>(ctx());
        ASSERT_TRUE(film->setup(kBatch, ox::math::Vec2u(kW, kH)));
        ASSERT_TRUE(film->clear(0));
    }
    void TearDown() override
    {
        // The film holds objects of the context's device, so it has to go before the base class
        // takes the context down.
        film.reset();
        GpuContextTest::TearDown();
    }

    // Fills slot 0 with random production samples (a share with buckets of
    // 8 or more, several in the same sub-pixel), splats them and adds them to
    // the reference.
    void splatRandomProduction(std::mt19937& rng, u32 count, ReferenceFilm& reference, u32 slot = 0)
    {
        // Coordinates are kept on the film, so the only samples dropped are those with bucket 8 or
        // 9, about a fifth of them.
        std::uniform_int_distribution<u32> x2(0, 2 * kW - 1), y2(0, 2 * kH - 1), bucket(0, 9);
        std::uniform_real_distribution<float> value(0.0f, 4.0f);
        for (u32 i = 0; i < count; ++i) {
            const GpuSampleRecord r = record(value(rng), value(rng), value(rng), packSampleCoords(x2(rng), y2(rng)));
            const u8 b = u8(bucket(rng));
            // The slot pointers lead to the host side of the batch buffers, so these writes fill
            // the batch that the splat below takes.
            film->sampleSlots[slot][i] = r;
            setBucket(film->indexSlots[slot], i, b);
            reference.production(r, b);
        }
        ASSERT_TRUE(film->splatProduction(count, slot));
    }

    void expectSums(const ReferenceFilm& reference)
    {
        // Brings the sums, counts and luminances to the host, where hostCopy reads them. The
        // counts are integers and are compared exactly.
        ASSERT_TRUE(film->downloadSums());
        const auto xyz = hostCopy<float>(film->xyz);
        for (u32 i = 0; i < xyz.size(); ++i)
            EXPECT_TRUE(near(reference.xyz[i], xyz[i])) << "xyz " << i;
        EXPECT_EQ(hostCopy<u32>(film->samplesDone), reference.counts);
        for (u32 k = 0; k < 8; ++k) {
            const auto lum = hostCopy<float>(film->luminances[k]);
            for (u32 i = 0; i < lum.size(); ++i)
                EXPECT_TRUE(near(reference.buckets[k][i], lum[i])) << "bucket " << k << " sub-pixel " << i;
        }
    }

    std::unique_ptr<GpuSampleFilm> film;
};

// Walks through the film's states: not ready, set up, released, released again, and set up once
// more on the same object.
TEST_F(GpuSampleFilmTest, SetupCreatesEveryBufferAndProgramAtTheirSizes)
{
    GpuSampleFilm f(ctx());
    EXPECT_FALSE(f.ready());
    EXPECT_EQ(f.uniforms.descriptorType, u32(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER));
    ASSERT_TRUE(f.setup(kBatch, ox::math::Vec2u(kW, kH)));
    EXPECT_TRUE(f.ready());
    EXPECT_EQ(f.resolution2x2, ox::math::Vec2u(2 * kW, 2 * kH));
    EXPECT_EQ(f.regionSize, ox::math::Vec2u(kW, kH));
    EXPECT_EQ(f.regionBegin, ox::math::Vec2u(0, 0));
    EXPECT_EQ(f.regionEnd, ox::math::Vec2u(kW, kH));
    for (u32 k = 0; k < kGpuFilmSlots; ++k) {
        // A record is three floats and one packed coordinate word, 16 bytes.
        EXPECT_EQ(f.sampleBatches[k].byteSize(), u64(kBatch) * 16);
        EXPECT_EQ(f.indexBatches[k].byteSize(), u64(kBatch) * 4);
        EXPECT_EQ(static_cast<void*>(f.sampleSlots[k]), f.sampleBatches[k].data());
        EXPECT_EQ(static_cast<void*>(f.indexSlots[k]), f.indexBatches[k].data());
        EXPECT_EQ(f.luminances[k].device.count, 4 * kW * kH);
    }
    // For 6 x 5 pixels this makes 90 floats of xyz, 30 counts and 120 merged values, one for each
    // sub-pixel.
    EXPECT_EQ(f.xyz.device.count, 3 * kW * kH);
    EXPECT_EQ(f.samplesDone.device.count, kW * kH);
    EXPECT_EQ(f.merged.device.count, 4 * kW * kH);
    EXPECT_EQ(static_cast<void*>(f.hostMerged), f.merged.data());
    EXPECT_EQ(f.uniforms.byteSize(), 64u);
    EXPECT_NE(f.uniforms.mapped, nullptr);
    EXPECT_NE(f.hostImage, nullptr);
    for (const GpuBuffer& b : f.deviceBuffers)
        EXPECT_EQ(b.count, kW * kH);
    const std::pair<const std::unique_ptr<GpuSampleFilm::ProgramGroup>*, size_t> groups[] = {
        {&f.outlierPrograms, 3}, {&f.basicSplatProgram, 1}, {&f.productionSplatProgram, 1},
        {&f.errorPrograms, 2},   {&f.filterProgram, 1}};
    for (const auto& [group, size] : groups) {
        ASSERT_NE(*group, nullptr);
        // The groups keep a pointer back to their film, so it must name this very object.
        EXPECT_EQ((*group)->film, &f);
        ASSERT_EQ((*group)->programs.size(), size);
        for (const auto& p : (*group)->programs)
            EXPECT_TRUE(p->built());
    }
    EXPECT_EQ(f.productionSplatProgram->programs[0]->code, context().atomicFloatSupported
                                                               ? &spirvProductionSplatAtomic()
                                                               : &spirvProductionSplatExchange());

    // The slot pointers and hostMerged point into buffers that release() frees, so they have to be
    // nulled with them.
    f.release();
    EXPECT_FALSE(f.ready());
    EXPECT_EQ(f.sampleSlots[0], nullptr);
    EXPECT_EQ(f.hostMerged, nullptr);
    EXPECT_EQ(f.outlierPrograms, nullptr);
    EXPECT_TRUE(f.xyz.device.empty());
    f.release(); // nothing left: harmless
    EXPECT_FALSE(f.splatProduction(1, 0)) << "a released film runs nothing";
    ASSERT_TRUE(f.setup(kBatch, ox::math::Vec2u(kW, kH))) << "a released film sets up again";
}

TEST_F(GpuSampleFilmTest, WithoutFloatAtomicsTheCompareExchangeSplatIsBuilt)
{
    // Forces the shader used where the device cannot add floats atomically. It has to reach the
    // same sums as the atomic one, so it is held to the same reference.
    makeFilm(false);
    EXPECT_EQ(film->productionSplatProgram->programs[0]->code, &spirvProductionSplatExchange());
    std::mt19937 rng(11);
    ReferenceFilm reference;
    splatRandomProduction(rng, kBatch, reference);
    expectSums(reference);
}

TEST_F(GpuSampleFilmTest, BasicSplatAddsEveryRecordButEmptyAndOutsideOnes)
{
    makeFilm(true);
    ReferenceFilm reference;
    const GpuSampleRecord records[] = {
        record(1.0f, 2.0f, 3.0f, packSampleCoords(0, 0)),
        record(0.5f, 0.25f, 0.125f, packSampleCoords(0, 0)), // same pixel, same batch
        record(7.0f, 8.0f, 9.0f, kEmptySampleCoords),
        record(2.0f, 2.0f, 2.0f, packSampleCoords(kW - 1, kH - 1)),
        record(5.0f, 5.0f, 5.0f, packSampleCoords(kW, 0)), // outside: dropped
        record(3.0f, 1.0f, 4.0f, packSampleCoords(2, 3)),
    };
    const u32 n = u32(std::size(records));
    for (u32 i = 0; i < n; ++i) {
        film->sampleSlots[3][i] = records[i];
        reference.basic(records[i]);
    }
    // A record past the count is not splatted.
    film->sampleSlots[3][n] = record(100.0f, 100.0f, 100.0f, packSampleCoords(1, 1));
    ASSERT_TRUE(film->splatBasic(n, 3));
    // Splatting does not use up a slot: its records stay and can be splatted again without being
    // refilled.
    ASSERT_TRUE(film->splatBasic(n, 3)); // twice: everything doubles
    for (u32 i = 0; i < n; ++i)
        reference.basic(records[i]);
    // The reference's basic() never touches counts or buckets, so this also checks that they
    // stayed at zero.
    expectSums(reference);
    const auto xyz = hostCopy<float>(film->xyz);
    // 2 * (1.0 + 0.5). These values are exact in binary, so the sum can be compared without a
    // tolerance.
    EXPECT_EQ(xyz[0], 3.0f) << "both samples of pixel (0, 0) count, twice";
}

TEST_F(GpuSampleFilmTest, ProductionSplatMatchesTheProcessorOverSeveralSlots)
{
    makeFilm(true);
    std::mt19937 rng(5);
    ReferenceFilm reference;
    // Counts such as 31 end in the middle of a packed bucket word, 7 words and 3 bytes, while the
    // last batch is full. The sums must gather what every slot added.
    for (u32 slot = 0; slot < kGpuFilmSlots; ++slot)
        splatRandomProduction(rng, slot == 7 ? kBatch : 31 * (slot + 1), reference, slot);
    expectSums(reference);
    EXPECT_FALSE(film->splatProduction(1, kGpuFilmSlots)) << "no slot past the last";
}

TEST_F(GpuSampleFilmTest, ABucketOfEightOrMoreChangesNothing)
{
    makeFilm(true);
    // 8 and 200 have zero in their low three bits, so a shader that masked the number instead of
    // comparing it would add them to bucket 0. The coordinate is a valid one, so the bucket alone
    // must stop these samples.
    const u8 buckets[] = {8, 9, 200, 255};
    for (u32 i = 0; i < std::size(buckets); ++i) {
        film->sampleSlots[0][i] = record(1.0f, 2.0f, 3.0f, packSampleCoords(1, 1));
        setBucket(film->indexSlots[0], i, buckets[i]);
    }
    // The production splat does not look at the coordinate: an empty record
    // is skipped by its bucket alone.
    film->sampleSlots[0][4] = record(1.0f, 1.0f, 1.0f, kEmptySampleCoords);
    setBucket(film->indexSlots[0], 4, kSkippedSampleBucket);
    ASSERT_TRUE(film->splatProduction(5, 0));
    // A fresh reference is all zeros: no sum, no count and no luminance may have moved.
    expectSums(ReferenceFilm());
}

// Both invocations may run at the same time on the same cells, so an add that is not atomic could
// lose one of the two samples.
TEST_F(GpuSampleFilmTest, TwoSamplesOfOneBatchInOneSubPixelBothCount)
{
    makeFilm(true);
    for (u32 i = 0; i < 2; ++i) {
        film->sampleSlots[0][i] = record(1.0f, 0.5f, 0.25f, packSampleCoords(3, 2));
        setBucket(film->indexSlots[0], i, 4);
    }
    ASSERT_TRUE(film->splatProduction(2, 0));
    ASSERT_TRUE(film->downloadSums());
    // Sub-pixel (3, 2) halves to pixel (1, 1).
    const u32 pixel = 1 * kW + 1;
    EXPECT_EQ(hostCopy<u32>(film->samplesDone)[pixel], 2u);
    EXPECT_EQ(hostCopy<float>(film->xyz)[3 * pixel], 2.0f);
    EXPECT_EQ(hostCopy<float>(film->luminances[4])[2 * 2 * kW + 3], 1.0f);
}

TEST_F(GpuSampleFilmTest, MeasureAndMergeMatchTheProcessor)
{
    makeFilm(true);
    // Every bucket of every sub-pixel gets a sample, so no bucket is empty
    // and the measure takes its Gini branch.
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> value(0.5f, 1.5f);
    ReferenceFilm reference;
    // 120 sub-pixels times 8 buckets are 960 samples: three full batches and a rest of 192, which
    // the call after the loops splats. Every pixel then has 32 samples, so its normalising factor
    // is 1.
    u32 n = 0, slot = 0;
    for (u32 y2 = 0; y2 < 2 * kH; ++y2)
        for (u32 x2 = 0; x2 < 2 * kW; ++x2)
            for (u8 b = 0; b < 8; ++b) {
                const GpuSampleRecord r = record(value(rng), value(rng), value(rng), packSampleCoords(x2, y2));
                film->sampleSlots[slot][n] = r;
                setBucket(film->indexSlots[slot], n, b);
                reference.production(r, b);
                if (++n == kBatch) {
                    ASSERT_TRUE(film->splatProduction(n, slot));
                    // Moves on to the next slot, so a batch just handed over is not overwritten by
                    // the samples that follow.
                    slot = (slot + 1) % kGpuFilmSlots;
                    n = 0;
                }
            }
    ASSERT_TRUE(film->splatProduction(n, slot));
    // A bright spike in one sub-pixel's bucket makes an outlier.
    film->sampleSlots[1][0] = record(0.0f, 400.0f, 0.0f, packSampleCoords(5, 4));
    // Only the first record of this slot is replaced, and a count of 1 keeps the old records
    // behind it from being added twice. The spike lands in pixel (2, 2), which now has 33 samples.
    setBucket(film->indexSlots[1], 0, 2);
    reference.production(film->sampleSlots[1][0], 2);
    ASSERT_TRUE(film->splatProduction(1, 1));

    ASSERT_TRUE(film->measureOutliers(1.0f));
    ASSERT_TRUE(film->downloadMerged());
    ASSERT_TRUE(film->outliers.download());
    const auto outliers = hostCopy<float>(film->outliers);
    for (u32 y2 = 0; y2 < 2 * kH; ++y2)
        for (u32 x2 = 0; x2 < 2 * kW; ++x2) {
            float v[8];
            const u32 o2 = y2 * 2 * kW + x2;
            EXPECT_TRUE(near(reference.mergedMean(x2, y2, v), film->hostMerged[o2])) << o2;
            EXPECT_TRUE(near(reference.measure(x2, y2), outliers[o2])) << o2;
        }
    // Without this the comparison could pass on a film with no outlier at all. Seven buckets lie
    // near 1 and one near 400 * 32 / 33, about 388, so the measure comes close to 0.875.
    EXPECT_GT(std::fabs(outliers[4 * 2 * kW + 5]), 0.25f) << "the spike is measured as an outlier";

    const u32 iterations = 3;
    // The merge reads the outlier values that the measuring step left on the device, so it has to
    // run after it.
    ASSERT_TRUE(film->mergeOutliers(iterations));
    ASSERT_TRUE(film->downloadMerged());
    u32 replaced = 0;
    for (u32 y2 = 0; y2 < 2 * kH; ++y2)
        for (u32 x2 = 0; x2 < 2 * kW; ++x2) {
            float v[8];
            const u32 o2 = y2 * 2 * kW + x2;
            const float expected = reference.merge(x2, y2, float(iterations));
            EXPECT_TRUE(near(expected, film->hostMerged[o2])) << o2;
            // Counts the cells where the reference really replaces the plain mean; the check after
            // the loops makes sure the trimming was reached.
            replaced += expected != reference.mergedMean(x2, y2, v);
        }
    EXPECT_GT(replaced, 0u) << "the case exercises the merge";
}

TEST_F(GpuSampleFilmTest, MeasureWithFactorZeroLeavesTheOutliersUnchanged)
{
    makeFilm(true);
    std::mt19937 rng(3);
    ReferenceFilm reference;
    splatRandomProduction(rng, kBatch, reference);
    // 0.625 is exact in binary, so a value left untouched compares equal without a tolerance.
    ASSERT_TRUE(film->outliers.device.fillFloat(0.625f));
    ASSERT_TRUE(film->measureOutliers(0.0f));
    ASSERT_TRUE(film->outliers.download());
    ASSERT_TRUE(film->downloadMerged());
    for (float v : hostCopy<float>(film->outliers))
        EXPECT_EQ(v, 0.625f);
    float v[8];
    EXPECT_TRUE(near(reference.mergedMean(3, 3, v), film->hostMerged[3 * 2 * kW + 3])) << "merged is written";
}

TEST_F(GpuSampleFilmTest, ZeroSampleCountsGiveNoNaN)
{
    makeFilm(true);
    // Luminance without samples counted (as a splat of the basic kind leaves
    // it): every normalisation meets a count of 0.
    ASSERT_TRUE(film->luminances[0].device.fillFloat(3.0f));
    // Its size is above 0.25, so the merge takes its outlier branch for every cell although no
    // sample was counted.
    ASSERT_TRUE(film->outliers.device.fillFloat(-0.9f)); // a merge that would divide
    ASSERT_TRUE(film->mergeOutliers(0));
    ASSERT_TRUE(film->measureOutliers(1.0f));
    // The first merge ran on the planted values; this one runs on what the measure made of the
    // empty counts.
    ASSERT_TRUE(film->mergeOutliers(0));
    ASSERT_TRUE(film->downloadMerged());
    ASSERT_TRUE(film->outliers.download());
    for (u32 i = 0; i < 4 * kW * kH; ++i) {
        EXPECT_EQ(film->hostMerged[i], 0.0f) << i;
        // EXPECT_EQ also accepts -0.0, which the sign rule for empty buckets gives when the
        // measure itself is 0.
        EXPECT_EQ(hostCopy<float>(film->outliers)[i], 0.0f) << i;
    }
}

TEST_F(GpuSampleFilmTest, ClearZeroesSumsCountsAndUniforms)
{
    makeFilm(true);
    std::mt19937 rng(8);
    ReferenceFilm reference;
    splatRandomProduction(rng, kBatch, reference);
    // Fills the host side with nonzero sums first; otherwise the staging check below would have
    // nothing to prove.
    ASSERT_TRUE(film->downloadSums());
    std::memset(film->uniforms.mapped, 0xAB, 64);
    ASSERT_TRUE(film->deviceBuffers[3].fillInt(7));
    ASSERT_TRUE(film->clear(12345));
    // Read before expectSums, whose download would overwrite the host side and hide staging that
    // had not been zeroed.
    for (float v : hostCopy<float>(film->xyz))
        EXPECT_EQ(v, 0.0f) << "staging zeroed";
    expectSums(ReferenceFilm());
    const auto* bytes = static_cast<const u8*>(film->uniforms.mapped);
    EXPECT_TRUE(std::all_of(bytes, bytes + 64, [](u8 b) { return b == 0; }));
}

// The progressive filter's weights on the processor.
float bspline(float t)
{
    // A cubic B-spline that ends at a distance of 2. It is 2/3 at the centre, and both branches
    // give 1/6 at distance 1, so they join without a step.
    const float a = std::fabs(t);
    if (a < 1.0f)
        return 2.0f / 3.0f + t * t * (a * 0.5f - 1.0f);
    if (a < 2.0f) {
        const float u = 2.0f - a;
        return u * u * u / 6.0f;
    }
    return 0.0f;
}

// Pixels whose iteration is above `current` are filled from neighbours at or below it. A pixel is
// therefore never both source and target, and filtering the image in place does not depend on the
// order of the pixels.
TEST_F(GpuSampleFilmTest, ProgressiveFilterMatchesTheProcessorInsideTheRegion)
{
    makeFilm(true);
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> value(0.0f, 2.0f);
    std::uniform_int_distribution<u32> iteration(0, 3);
    std::vector<float> rgb(3 * kW * kH);
    for (float& c : rgb)
        c = value(rng);
    rgb[0] = rgb[1] = rgb[2] = 0.0f; // a black neighbour weighs half
    std::vector<u32> iterations(kW * kH);
    for (u32& i : iterations)
        i = iteration(rng);
    std::memcpy(film->iterations.data(), iterations.data(), iterations.size() * 4);
    ASSERT_TRUE(film->iterations.upload());
    GpuBufferPair image;
    ASSERT_TRUE(image.create(ctx(), ox::i32(rgb.size()), kGpuDataBuffer));
    std::memcpy(image.data(), rgb.data(), rgb.size() * 4);
    ASSERT_TRUE(image.upload());
    // The begin is inside the region and the end is not: x runs from 1 to 5 and y from 0 to 3. The
    // size is a field of its own and has to be updated along with them.
    film->regionBegin = ox::math::Vec2u(1, 0);
    film->regionEnd = ox::math::Vec2u(kW, kH - 1);
    film->regionSize = film->regionEnd - film->regionBegin;
    const u32 current = 1;
    ASSERT_TRUE(film->filterProgressive(image, current));
    ASSERT_TRUE(image.download());
    const auto out = hostCopy<float>(image);

    const int r = 5;
    // Spreads the spline over the window: q is 1/3, so an offset of 5 gives 5/3, still inside the
    // support, and an offset of 6 would give exactly 2, where the weight is zero.
    const float q = 2.0f / float(r + 1);
    for (u32 y = 0; y < kH; ++y)
        for (u32 x = 0; x < kW; ++x) {
            const u32 o = y * kW + x;
            const bool inside = x >= 1 && y < kH - 1;
            // Pixels outside the region, and those already at or below `current`, must come back
            // exactly as they went in.
            float expected[3] = {rgb[3 * o], rgb[3 * o + 1], rgb[3 * o + 2]};
            if (inside && iterations[o] > current) {
                float sum[3] = {0, 0, 0}, weights = 0.0f;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        const int nx = int(x) + dx, ny = int(y) + dy;
                        // Neighbours outside the region give nothing, even where they lie on the
                        // film.
                        if (nx < 1 || nx >= int(kW) || ny < 0 || ny >= int(kH - 1))
                            continue;
                        const u32 n = u32(ny) * kW + u32(nx);
                        if (iterations[n] > current)
                            continue;
                        float weight = bspline(q * float(dy)) * bspline(q * float(dx));
                        if (rgb[3 * n] == 0.0f && rgb[3 * n + 1] == 0.0f && rgb[3 * n + 2] == 0.0f)
                            weight *= 0.5f;
                        for (int c = 0; c < 3; ++c)
                            sum[c] += weight * rgb[3 * n + c];
                        weights += weight;
                    }
                // With no usable neighbour the weight is 0, and the pixel keeps its input value
                // instead of being divided by zero.
                if (weights > 0.0f)
                    for (int c = 0; c < 3; ++c)
                        expected[c] = sum[c] / weights;
            }
            for (int c = 0; c < 3; ++c)
                EXPECT_TRUE(near(expected[c], out[3 * o + c])) << x << "," << y << " " << c;
        }
    image.release();

    GpuBufferPair small;
    // Three floats are a single pixel, while the film needs 90.
    ASSERT_TRUE(small.create(ctx(), 3, kGpuDataBuffer));
    EXPECT_FALSE(film->filterProgressive(small, 0)) << "an image smaller than the film is refused";
    small.release();
}

TEST_F(GpuSampleFilmTest, SizesTheFilmCannotHoldAreRefusedWithAReason)
{
    // Sub-pixel coordinates are packed in 16 bits. A side of 32768 reaches 65535 and still fits;
    // 32769 would need 65537.
    const ox::math::Vec2u sizes[] = {{0, 4}, {4, 0}, {32769, 1}, {1, 40000}};
    for (const ox::math::Vec2u& size : sizes) {
        // A new capture for each size, so the count of 1 belongs to that size alone.
        LogCapture log;
        GpuSampleFilm f(ctx());
        EXPECT_FALSE(f.setup(kBatch, size)) << size.x << " x " << size.y;
        EXPECT_FALSE(f.ready());
        EXPECT_EQ(log.count("The GPU sample film cannot hold"), 1);
    }
    GpuSampleFilm f(ctx());
    EXPECT_FALSE(f.setup(0, ox::math::Vec2u(kW, kH))) << "batches of no samples";
}

TEST_F(GpuSampleFilmTest, MoreMemoryThanTheDeviceHasIsRefusedBeforeAnyBufferIsMade)
{
    // The device's heaps as small as a film of 64 x 64 cannot fit.
    VkPhysicalDeviceMemoryProperties& table = context().device.memoryProperties;
    // The table belongs to the context, so it has to be put back for the last setup to succeed.
    const VkPhysicalDeviceMemoryProperties saved = table;
    for (u32 i = 0; i < table.memoryHeapCount; ++i)
        table.memoryHeaps[i].size = 1 << 20;
    LogCapture log;
    GpuSampleFilm f(ctx());
    EXPECT_FALSE(f.setup(kBatch, ox::math::Vec2u(64, 64)));
    EXPECT_FALSE(f.ready());
    // The refusal must come before the first allocation, so no part of the film is left behind.
    EXPECT_TRUE(f.xyz.device.empty());
    EXPECT_EQ(log.count("The GPU sample film needs"), 1);
    table = saved;
    // The same object must set up once the heaps are large enough: a refusal leaves nothing in it
    // that stands in the way.
    EXPECT_TRUE(f.setup(kBatch, ox::math::Vec2u(64, 64)));
}

TEST(GpuSampleFilmWithoutContext, SetupFailsOnAContextThatDidNotStart)
{
    // There is no device behind this context, so setup has to notice that before it makes a Vulkan
    // call, and later calls on the unready film must return false.
    VulkanContext context; // never initialised
    GpuSampleFilm f(&context);
    EXPECT_FALSE(f.setup(kBatch, ox::math::Vec2u(kW, kH)));
    EXPECT_FALSE(f.ready());
    EXPECT_FALSE(f.clear(0));
    EXPECT_FALSE(f.measureOutliers(1.0f));
}

} // namespace
