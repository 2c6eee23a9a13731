// Sensor noise and film grain post effects: the noise model's mean and
// variance, per-pixel seeding, chromaticity mixing, the grain renderers
// (table and disks), disk rasterisation, the coverage table, Poisson counts,
// tiles and bands, luminance matching and the development step that runs
// them on the render-state record.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "engine/orvane/orvane_kfi.h"
#include "engine/orvane/sensor_pipeline.h"
#include "engine/post/film_grain.h"
#include "engine/post/sensor_noise_effect.h"
#include "engine/sampling/random_manager.h"
#include "engine/spectral/colour.h"
#include "engine/spectral/gaussian.h"
#include "tests/engine/chi_square.h"

namespace ox::tovra {
namespace {

using Rgb = math::RgbT<float>;

// Creation failure is only recorded by EXPECT_TRUE and the loop still runs, so callers go on with
// whatever create left behind. Every pixel gets the same colour, so any variation in an effect's
// output comes from the effect and not from its input.
ImageRgb flatImage(u32 w, u32 h, Rgb colour)
{
    ImageRgb image;
    EXPECT_TRUE(image.create(w, h));
    for (u64 i = 0; i < image.pixelCount(); ++i)
        image.pixels[i] = colour;
    return image;
}

// The default fill of -7 lies outside the 0 to 1 range that the noise model clamps to, so a pixel
// the effect skipped shows up in any later comparison.
ImageRgb sameSize(const ImageRgb& like, Rgb fill = Rgb(-7.0f))
{
    return flatImage(like.width, like.height, fill);
}

// Sizes are compared first, so memcmp reads the same number of bytes from both images. The
// comparison is on representation: 0.0 and -0.0 count as different, and a NaN equals another with
// the same bits.
bool bitEqual(const ImageRgb& a, const ImageRgb& b)
{
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.pixels, b.pixels, a.pixelCount() * sizeof(Rgb)) == 0;
}

double luminance(const Rgb& p)
{
    Triple xyz;
    rgbToXyz(xyz, Triple(p.r, p.g, p.b));
    return xyz.y;
}

// Sums in double so that the 1e-5 tolerances used below are not lost to accumulated float
// rounding. The image must not be empty, since the sum is divided by the pixel count.
double meanLuminance(const ImageRgb& image)
{
    double sum = 0;
    for (u64 i = 0; i < image.pixelCount(); ++i)
        sum += luminance(image.pixels[i]);
    return sum / double(image.pixelCount());
}

struct ChannelStats {
    double mean[3] = {0, 0, 0};
    double variance[3] = {0, 0, 0};
};

// Gathers the sum and the sum of squares in one pass, then forms the unbiased sample variance with
// n - 1. It needs at least two pixels; one pixel would divide by zero.
ChannelStats channelStats(const ImageRgb& image)
{
    ChannelStats s;
    const double n = double(image.pixelCount());
    for (int c = 0; c < 3; ++c) {
        double sum = 0, sq = 0;
        for (u64 i = 0; i < image.pixelCount(); ++i) {
            sum += image.pixels[i][c];
            // The cast widens the first factor, so the square is formed in double. The variance is
            // a small difference of two large sums and would suffer from float products.
            sq += double(image.pixels[i][c]) * image.pixels[i][c];
        }
        s.mean[c] = sum / n;
        s.variance[c] = (sq - sum * sum / n) / (n - 1);
    }
    return s;
}

// ---- sensor noise -----------------------------------------------------------------

SensorNoiseSettings noiseSettings(u32 type, float sigmaOrScale, float chromaticity)
{
    SensorNoiseSettings s;
    s.type = type;
    // Only the strength that belongs to the chosen type is set and the other stays 0. An effect
    // reading the wrong field would therefore add no noise and fail the variance checks. Any type
    // other than 1 or 2 gets both strengths 0.
    s.gaussianSigma = type == 1 ? sigmaOrScale : 0.0f;
    s.poissonScale = type == 2 ? sigmaOrScale : 0.0f;
    s.chromaticity = chromaticity;
    return s;
}

// The normal variate returns its mean when the pair falls outside the unit
// disc (probability 1 - pi/4) and a true normal otherwise, so its variance
// is pi/4 sigma^2.
constexpr double variateShare = std::numbers::pi / 4.0;

// The deviation is stored apart from the weight because for type 2 it also depends on the input: a
// grey of 0.25 with scale 0.1875 gives sqrt(0.25) * 0.1875 = 0.09375. For type 1 it equals the
// weight.
struct NoiseModelCase {
    u32 type;
    float value;       // flat grey input
    float weight;      // sigma (gaussian) or scale (poisson)
    double deviation;  // deviation of the normal the model draws from
};

class SensorNoiseModel : public ::testing::TestWithParam<NoiseModelCase> {};

TEST_P(SensorNoiseModel, KeepsTheMeanAndHasTheModelsVariance)
{
    const NoiseModelCase& k = GetParam();
    const ImageRgb in = flatImage(64, 64, Rgb(k.value));
    ImageRgb out = sameSize(in);
    SensorNoiseEffect effect;
    // Chromaticity 1: every channel carries its own noise.
    effect.apply(out, in, 5, noiseSettings(k.type, k.weight, 1.0f), 4);
    const ChannelStats s = channelStats(out);
    const double n = double(in.pixelCount());
    // For a deviation of 0.05 this is 0.7854 * 0.0025, about 0.00196. Expecting the full 0.0025
    // would be off by more than a fifth.
    const double expectedVariance = variateShare * k.deviation * k.deviation;
    for (int c = 0; c < 3; ++c) {
        // The tolerance is five standard errors of the mean. For the first case that is 5 *
        // sqrt(0.00196 / 4096), about 0.0035.
        EXPECT_NEAR(s.mean[c], std::min(k.value, 0.9999f), 5.0 * std::sqrt(expectedVariance / n)) << c;
        // Relative deviation of the sample variance of the mixture, about
        // sqrt((3 pi/4 - pi^2/16) / n) / (pi/4); five of them.
        EXPECT_NEAR(s.variance[c] / expectedVariance, 1.0, 5.0 * 0.0206 * 64.0 / std::sqrt(n)) << c;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SensorNoiseModel,
    ::testing::Values(NoiseModelCase{1, 0.5f, 0.05f, 0.05}, NoiseModelCase{1, 0.3f, 0.02f, 0.02},
                      NoiseModelCase{2, 0.5f, 0.1f, std::sqrt(0.5) * 0.1},
                      NoiseModelCase{2, 0.25f, 0.1875f, 0.5 * 0.1875}));

// Reference of one pixel, straight from the model.
Rgb referencePixel(const Rgb& p, u32 x, u32 y, u32 width, unsigned seed, const SensorNoiseSettings& s)
{
    u64 state, increment;
    // Seed and pixel index share one 64-bit number, with the seed above bit 26. Seed 3 at pixel
    // (2, 1) of a 13 pixel wide image gives 3 * 2^26 + 13 + 2 = 201326607. The seed is widened
    // before the shift so its high bits survive, and images below 2^26 pixels never reach the
    // numbers of the next seed.
    pcg32Seed(state, increment, 0, (u64(seed) << 26) + u64(y) * width + x);
    float ref[3], noisy[3];
    // The three channels draw from one generator in the order red, green, blue. Each draw advances
    // the state, so another order would give other noise.
    for (int c = 0; c < 3; ++c) {
        // For type 2 the limited value serves as the mean, as the source of sigma and as the
        // reference the noise is measured from. Using the raw input in one of these places would
        // shift channels at 1.
        ref[c] = s.type == 2 ? std::min(p[c], 0.9999f) : p[c];
        const float sigma = s.type == 2 ? std::sqrt(ref[c]) * s.poissonScale : s.gaussianSigma;
        noisy[c] = std::max(std::min(gaussianRandom(state, increment, ref[c], sigma), 1.0f), 0.0f);
    }
    // The noise of the three channels, taken after clamping, is folded into one brightness offset.
    // Noise of (0.1, 0, 0) gives 0.2126 * 0.1 = 0.02126, which is then added to every channel.
    const float l = 0.7152f * (noisy[1] - ref[1]) + 0.2126f * (noisy[0] - ref[0]) + 0.0722f * (noisy[2] - ref[2]);
    Rgb o;
    // Chromaticity blends two results: at 0 each channel is its reference plus the common offset,
    // at 1 each is its own noisy value. The offset sum is clamped before the blend, so both sides
    // stay within 0 to 1.
    for (int c = 0; c < 3; ++c)
        o[c] = (1 - s.chromaticity) * std::max(std::min(ref[c] + l, 1.0f), 0.0f) + s.chromaticity * noisy[c];
    return o;
}

TEST(SensorNoise, EveryPixelFollowsItsOwnSeededGenerator)
{
    // A ramp, so every pixel has its own input.
    ImageRgb in;
    ASSERT_TRUE(in.create(13, 9));
    for (u32 y = 0; y < in.height; ++y)
        for (u32 x = 0; x < in.width; ++x)
            in.at(x, y) = Rgb(x / 13.0f, y / 9.0f, 0.5f + 0.05f * float((x + y) % 10));
    const SensorNoiseSettings cases[] = {noiseSettings(1, 0.1f, 0.0f), noiseSettings(1, 0.2f, 0.6f),
                                         noiseSettings(2, 0.3f, 1.0f), noiseSettings(2, 0.1875f, 0.25f)};
    for (const SensorNoiseSettings& s : cases) {
        // With seed 0 the upper part of the stream number is zero and only the pixel index counts;
        // seed 3 also exercises the shifted part.
        for (unsigned seed : {0u, 3u}) {
            ImageRgb out = sameSize(in);
            SensorNoiseEffect effect;
            effect.apply(out, in, seed, s, 3);
            for (u32 y = 0; y < in.height; ++y)
                for (u32 x = 0; x < in.width; ++x) {
                    const Rgb want = referencePixel(in.at(x, y), x, y, in.width, seed, s);
                    // ASSERT_FLOAT_EQ accepts a difference of up to four units in the last place,
                    // so the effect may round its arithmetic a little differently from the
                    // reference.
                    for (int c = 0; c < 3; ++c)
                        ASSERT_FLOAT_EQ(out.at(x, y)[c], want[c]) << "type " << s.type << " seed " << seed;
                }
        }
    }
}

TEST(SensorNoise, ChromaticityZeroMovesAllChannelsTogether)
{
    // The inputs keep clear of 0 and 1 by at least 0.2, several deviations of the common offset.
    // If one channel were clamped, its shift would differ from the others and the comparison below
    // would fail.
    const ImageRgb in = flatImage(64, 64, Rgb(0.2f, 0.5f, 0.7f));
    for (u32 type : {1u, 2u}) {
        ImageRgb out = sameSize(in);
        SensorNoiseEffect effect;
        effect.apply(out, in, 0, noiseSettings(type, 0.05f, 0.0f), 2);
        const float lim[3] = {0.2f, 0.5f, 0.7f};
        // An effect that merely copied its input would pass the equal-shift checks with d = 0, so
        // the mean absolute shift is checked as well.
        double spread = 0;
        for (u64 i = 0; i < in.pixelCount(); ++i) {
            const Rgb& o = out.pixels[i];
            const float d = o.r - lim[0];
            EXPECT_NEAR(o.g - lim[1], d, 2e-7f);
            EXPECT_NEAR(o.b - lim[2], d, 2e-7f);
            spread += std::abs(d);
        }
        EXPECT_GT(spread / double(in.pixelCount()), 1e-3) << "the noise must do something";
    }
}

TEST(SensorNoise, BlackStaysBlackWithPoisson)
{
    // The deviation for type 2 is sqrt(value) * scale, which is 0 for black whatever the scale.
    // Each draw then returns its mean of 0, the common offset is 0 and all blends give exactly 0.
    const ImageRgb in = flatImage(64, 64, Rgb(0.0f));
    for (float k : {0.0f, 0.5f, 1.0f}) {
        ImageRgb out = sameSize(in);
        SensorNoiseEffect effect;
        effect.apply(out, in, 1, noiseSettings(2, 0.5f, k), 0);
        for (u64 i = 0; i < out.pixelCount(); ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(out.pixels[i][c], 0.0f);
    }
}

TEST(SensorNoise, FullChannelCountsAsJustBelowOneWithPoisson)
{
    // Scale 0 isolates the limit: mean and reference are both 0.9999.
    const ImageRgb in = flatImage(8, 8, Rgb(1.0f, 1.0f, 0.5f));
    ImageRgb out = sameSize(in);
    SensorNoiseEffect effect;
    effect.apply(out, in, 0, noiseSettings(2, 0.0f, 0.3f), 1);
    // With no noise both sides of the chromaticity blend equal the reference, so the limit can be
    // checked exactly. Blue at 0.5 lies below it and must come through unchanged.
    for (u64 i = 0; i < out.pixelCount(); ++i) {
        EXPECT_EQ(out.pixels[i].r, 0.9999f);
        EXPECT_EQ(out.pixels[i].g, 0.9999f);
        EXPECT_EQ(out.pixels[i].b, 0.5f);
    }
}

TEST(SensorNoise, TypesOtherThanOneAndTwoLeaveTheOutputAlone)
{
    const ImageRgb in = flatImage(16, 16, Rgb(0.4f));
    for (u32 type : {0u, 3u, 99u}) {
        ImageRgb out = sameSize(in, Rgb(0.125f));
        SensorNoiseEffect effect;
        // Built as type 1 and then retagged, because noiseSettings gives both strengths 0 for
        // other types. With a real sigma present, an untouched output can only be due to the type.
        SensorNoiseSettings s = noiseSettings(1, 0.1f, 1.0f);
        s.type = type;
        s.gaussianSigma = 0.1f;
        effect.apply(out, in, 0, s, 0);
        // The type is recorded even when no noise is made, so the field tells what was last asked
        // for, not what last ran.
        EXPECT_EQ(effect.type, type);
        EXPECT_TRUE(bitEqual(out, sameSize(in, Rgb(0.125f)))) << type;
    }
}

TEST(SensorNoise, ResultDoesNotDependOnTheThreadCount)
{
    // The 23 rows do not divide evenly by 2 or 7, and 23 threads match the row count. Since each
    // pixel seeds its own generator from its position, no split of the work may change a bit.
    const ImageRgb in = flatImage(37, 23, Rgb(0.6f, 0.3f, 0.1f));
    for (u32 type : {1u, 2u}) {
        ImageRgb first = sameSize(in);
        SensorNoiseEffect effect;
        effect.apply(first, in, 9, noiseSettings(type, 0.1f, 0.5f), 1);
        // 0: one per processor; 500: more than rows or pixels.
        for (unsigned threads : {0u, 2u, 7u, 23u, 500u}) {
            ImageRgb out = sameSize(in);
            effect.apply(out, in, 9, noiseSettings(type, 0.1f, 0.5f), threads);
            EXPECT_TRUE(bitEqual(out, first)) << "type " << type << " threads " << threads;
        }
        // Guards the comparisons above: an effect that ignored its seed would also be independent
        // of the thread count.
        ImageRgb other = sameSize(in);
        effect.apply(other, in, 10, noiseSettings(type, 0.1f, 0.5f), 1);
        EXPECT_FALSE(bitEqual(other, first)) << "another seed gives other noise";
    }
}

TEST(SensorNoise, WiderOutputIsWrittenRowByRowAndSmallerOutputIsRefused)
{
    const ImageRgb in = flatImage(6, 4, Rgb(0.5f));
    SensorNoiseEffect effect;
    ImageRgb exact = sameSize(in);
    effect.apply(exact, in, 2, noiseSettings(1, 0.1f, 1.0f), 2);

    // The output's row stride differs from the input's here. Matching the exact-size result means
    // the generator index uses the input width; using the output width would change the noise from
    // the second row on. The extra columns and the extra row must keep their fill.
    ImageRgb wide = flatImage(10, 5, Rgb(-1.0f));
    effect.apply(wide, in, 2, noiseSettings(1, 0.1f, 1.0f), 2);
    for (u32 y = 0; y < wide.height; ++y)
        for (u32 x = 0; x < wide.width; ++x) {
            const bool inside = x < in.width && y < in.height;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(wide.at(x, y)[c], inside ? exact.at(x, y)[c] : -1.0f) << x << "," << y;
        }

    // One missing column is enough for refusal: nothing is written, not even the part that would
    // fit.
    ImageRgb small = flatImage(5, 4, Rgb(-1.0f));
    effect.apply(small, in, 2, noiseSettings(1, 0.1f, 1.0f), 2);
    EXPECT_TRUE(bitEqual(small, flatImage(5, 4, Rgb(-1.0f))));
}

// ---- film grain: building blocks ------------------------------------------------------

struct DiskCase {
    // Given in samples, with sample (i, j) having its centre at (i + 0.5, j + 0.5). A disk around
    // (2.5, 2.5) is therefore centred on sample (2, 2).
    float cx, cy, radius;
    std::vector<std::pair<u32, u32>> set; // samples expected at 1
};

TEST(FilmGrainDisk, SetsSamplesWhoseCentresLieInsideAndClipsAtTheBorder)
{
    // In the first case sample (1, 1) has its centre at (1.5, 1.5), about 0.707 from (2, 2) and so
    // inside radius 1. The disks at (0, 0) and (6, 5) sit on opposite corners of the 6 x 5 mask,
    // so only one of their four samples exists. A disk wholly outside and one of radius 0 set
    // nothing.
    const DiskCase cases[] = {
        {2.0f, 2.0f, 1.0f, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
        {2.5f, 2.5f, 0.5f, {{2, 2}}},
        // The four neighbours lie at distance exactly 1: strictly inside only.
        {2.5f, 2.5f, 1.0f, {{2, 2}}},
        {2.5f, 2.5f, 1.01f, {{2, 2}, {1, 2}, {3, 2}, {2, 1}, {2, 3}}},
        {0.0f, 0.0f, 1.0f, {{0, 0}}},
        {6.0f, 5.0f, 1.0f, {{5, 4}}},
        {-3.0f, -3.0f, 1.0f, {}},
        {2.5f, 2.5f, 0.0f, {}},
    };
    for (const DiskCase& k : cases) {
        ImageByte mask;
        ASSERT_TRUE(mask.create(6, 5));
        mask.zero();
        // The return value counts samples that changed from 0 to 1, not samples inside the disk.
        // Overlapping grains can thus be added up without counting shared samples twice.
        EXPECT_EQ(drawDisk(mask, k.cx, k.cy, k.radius), k.set.size());
        u64 count = 0;
        for (u64 i = 0; i < mask.pixelCount(); ++i)
            count += mask.pixels[i];
        // The set samples are exactly 1, so the byte sum is their number. Together with the
        // position checks below it rules out any stray sample elsewhere.
        EXPECT_EQ(count, k.set.size()) << k.cx << "," << k.cy << " r " << k.radius;
        for (auto [x, y] : k.set)
            EXPECT_EQ(mask.at(x, y), 1) << x << "," << y;
        // Drawing again changes nothing.
        EXPECT_EQ(drawDisk(mask, k.cx, k.cy, k.radius), 0u);
    }
}

TEST(FilmGrainTable, EntriesGrowAndUseTheDivisorOf257Squared)
{
    FilmGrainEffect effect;
    // The caller chooses the table's length by creating it first; buildCoverageTable fills as many
    // entries as it finds.
    ASSERT_TRUE(effect.coverageTable.create(200));
    GrainRandom g;
    g.seed(1, 7);
    effect.buildCoverageTable(g, 0.025f);
    float previous = 0.0f;
    for (u64 i = 0; i < effect.coverageTable.size(); ++i) {
        EXPECT_GE(effect.coverageTable[i], previous);
        previous = effect.coverageTable[i];
    }
    // One disk of radius 6.4 samples covers about pi 6.4^2 samples.
    EXPECT_NEAR(effect.coverageTable[0] * 257.0f * 257.0f, std::numbers::pi * 6.4 * 6.4, 12.0);
    // Exact count of set samples for the first entry: drawn again by hand.
    GrainRandom h;
    h.seed(1, 7);
    ImageByte mask;
    ASSERT_TRUE(mask.create(256, 256));
    mask.zero();
    // The first output becomes the vertical position and the second the horizontal one. Two
    // separate declarators fix that order; calling next() twice inside the argument list would
    // leave it to the compiler.
    const u32 a = h.next(), b = h.next();
    // The factor 2^-32 maps a 32-bit output onto the unit interval and 256 onto the mask, so an
    // output of 2^31 lands at 128. The radius is 0.025 * 256 = 6.4 samples.
    const u64 first = drawDisk(mask, float(b) * 256.0f * 0x1p-32f, float(a) * 256.0f * 0x1p-32f, 6.4f);
    EXPECT_EQ(effect.coverageTable[0], float(first) / 66049.0f);

    // Disks larger than the mask cover it at once: 256^2 / 257^2.
    ASSERT_TRUE(effect.coverageTable.create(3));
    // Radius 2 becomes 512 samples, longer than the mask's diagonal of about 362, so one disk
    // covers everything from any centre. The generator need not be seeded again because the
    // positions no longer matter.
    effect.buildCoverageTable(g, 2.0f);
    for (u64 i = 0; i < 3; ++i)
        EXPECT_EQ(effect.coverageTable[i], 65536.0f / 66049.0f);
}

TEST(FilmGrainPoisson, SmallMeansFollowThePoissonLaw)
{
    for (float lambda : {0.5f, 3.0f, 20.0f, 50.0f}) {
        const int bins = 60;
        std::vector<double> p(bins);
        double term = std::exp(-double(lambda)), total = 0;
        // Builds each probability from the one before, p(k + 1) = p(k) * lambda / (k + 1), which
        // avoids factorials. For lambda 3 it starts at e^-3 = 0.0498 and goes on to 0.149.
        for (int k = 0; k < bins - 1; ++k) {
            p[k] = term;
            total += term;
            term *= lambda / double(k + 1);
        }
        // The last bin stands for 59 and everything above, matching the clamp applied to the
        // draws. For small means the rounded total can pass 1 slightly, so the rest is kept from
        // going negative.
        p[bins - 1] = std::max(0.0, 1.0 - total);
        GrainRandom g;
        g.seed(0, 1);
        const double pValue =
            test::chiSquareDiscrete([&] { return int(std::min<u32>(g.poisson(lambda), bins - 1)); }, p, 40000);
        // The generator is seeded afresh for each mean, so the p-value is the same on every run
        // and the test cannot fail now and then by chance.
        EXPECT_GT(pValue, 0.01) << lambda;
    }
}

TEST(FilmGrainPoisson, LargeMeansAndDegenerateMeans)
{
    GrainRandom g;
    g.seed(0, 99);
    double sum = 0;
    // With 20000 draws the standard error of the mean is sqrt(400 / 20000), about 0.14, which
    // makes the tolerance below about 0.81.
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        sum += g.poisson(400.0f);
    // Truncation toward zero lowers the mean by about one half.
    EXPECT_NEAR(sum / n, 399.5, 5.0 * std::sqrt(400.0 / n) + 0.1);
    // NaN would never stop the product method; negative means come from negative channels.
    for (float bad : {0.0f, -2.0f, std::nanf("")})
        EXPECT_EQ(g.poisson(bad), 0u) << bad;
}

TEST(FilmGrainTiles, SideFollowsTheMaskBudget)
{
    struct Case {
        u32 budget, zoom, side;
    };
    // The side is the root of the budget in samples divided by the zoom, rounded down. 4 MiB gives
    // 2048 / 32 = 64; 3 MiB gives 1773.6 / 32 = 55.4, hence 55. With zoom 2048 the quotient is 0.5
    // and the side is held at 1, since a tile of no pixels could not advance.
    const Case cases[] = {{1024, 32, 1024}, {1, 32, 32}, {1, 1, 1024}, {4, 32, 64}, {3, 32, 55}, {1, 2048, 1}};
    for (const Case& k : cases) {
        FilmGrainEffect effect;
        effect.maskBudget = k.budget;
        effect.zoom = k.zoom;
        EXPECT_EQ(effect.tileSide(), k.side) << k.budget << " MiB, zoom " << k.zoom;
    }
}

// A fully covered block of zoom x zoom samples reads zoom^2 / (zoom + 1)^2.
TEST(FilmGrainDisks, FullyCoveredBlockAveragesOverZoomPlusOneSquared)
{
    for (u32 zoom : {1u, 4u, 32u}) {
        FilmGrainEffect effect;
        // The renderer is called directly here, so the radius fields have to be filled by hand.
        // The logarithm and the plain mean must describe the same radius.
        effect.zoom = zoom;
        effect.meanRadius = 0.05f;
        effect.logMean = std::log(0.05f);
        effect.logDeviation = 0.0f;
        effect.maxRadius = 0.05f;
        // Every grain is drawn at least this large: one grain covers the tile.
        effect.minRadius = 100.0f;
        ImageF32 in, out;
        ASSERT_TRUE(in.create(8, 8));
        ASSERT_TRUE(out.create(8, 8));
        for (u64 i = 0; i < 64; ++i) {
            in.pixels[i] = 0.5f;
            out.pixels[i] = -1.0f;
        }
        // Both corners belong to the tile: (2, 1) to (5, 6) is 4 x 6 pixels. Everything around it
        // must keep the marker -1, which no coverage can equal.
        effect.renderTileWithDisks(out, in, math::Vec2u(2, 1), math::Vec2u(5, 6), 17, 3);
        // Zoom 1 gives 1/4, zoom 4 gives 16/25 = 0.64 and zoom 32 gives 1024/1089. Even full
        // coverage stays below 1.
        const float full = float(zoom * zoom) / float((zoom + 1) * (zoom + 1));
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 8; ++x) {
                const bool inTile = x >= 2 && x <= 5 && y >= 1 && y <= 6;
                EXPECT_EQ(out.at(x, y), inTile ? full : -1.0f) << "zoom " << zoom << " at " << x << "," << y;
            }
    }
    EXPECT_NEAR(32.0f * 32.0f / (33.0f * 33.0f), 0.9403f, 1e-4f);
}

// The table renderer, pixel by pixel: tile generator (state 1, stream tile
// seed), band seeds its outputs, pixel generator (state 0, stream band seed x
// 2^26 + y width + x), table index scaled by the table length.
TEST(FilmGrainTableRenderer, PixelsFollowTheirBandsSeededGenerators)
{
    FilmGrainEffect effect;
    effect.meanRadius = 0.025f;
    effect.radiusDeviation = 0.0f;
    effect.maxGrainCount = 6;
    ASSERT_TRUE(effect.coverageTable.create(4));
    // The entries are 0.2, 0.4, 0.6 and 1.3. The last one shows that the renderer limits what it
    // reads to 1.
    for (u64 i = 0; i < 4; ++i)
        effect.coverageTable[i] = 0.2f * float(i + 1) + (i == 3 ? 0.5f : 0.0f); // last entry above 1
    ImageF32 in, out;
    ASSERT_TRUE(in.create(9, 8));
    ASSERT_TRUE(out.create(9, 8));
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 9; ++x) {
            // Tiny values so that counts stay near the table's range.
            in.at(x, y) = 0.0004f * float(x + 1) * float(y + 1);
            out.at(x, y) = -1.0f;
        }
    const math::Vec2u start(1, 2), end(7, 6); // 5 rows
    const unsigned threads = 2;
    effect.renderTileFromTable(out, in, start, end, 4242, threads);

    GrainRandom tile;
    tile.seed(1, 4242);
    // One seed per band, drawn in band order from the tile's generator. A different number of
    // bands moves rows to other seeds, which is why the grain pattern depends on the thread count.
    const u32 seed0 = tile.next(), seed1 = tile.next();
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 9; ++x) {
            if (x < start.x || x > end.x || y < start.y || y > end.y) {
                EXPECT_EQ(out.at(x, y), -1.0f);
                continue;
            }
            // 5 rows over 2 bands: rows 2-3, then 4-6.
            const u32 bandSeed = y <= 3 ? seed0 : seed1;
            GrainRandom g;
            // The index uses the position and width of the whole image, 9 here, not those of the
            // tile.
            g.seed(0, (u64(bandSeed) << 26) + u64(y) * 9 + x);
            const u32 k = g.poisson(effect.grainDensity(in.at(x, y)));
            // Three grains give 3 / 6 * 4 = 2, the third entry. Six or more reach 4 or beyond and
            // are held at the last index, 3. No grains read entry 0, the same as one grain.
            const u64 index = std::min<u64>(3, u64(std::trunc(float(k) / 6.0f * 4.0f)));
            EXPECT_EQ(out.at(x, y), std::min(effect.coverageTable[index], 1.0f)) << x << "," << y;
        }
}

TEST(FilmGrainMatch, RestoresTheMeanLuminanceAndKeepsChromaticity)
{
    ImageRgb in, out;
    ASSERT_TRUE(in.create(4, 2));
    ASSERT_TRUE(out.create(4, 2));
    for (u64 i = 0; i < 8; ++i) {
        in.pixels[i] = Rgb(0.1f * float(i % 4 + 1), 0.3f, 0.05f * float(i + 1));
        // All channels are scaled by the same 2.5, so a single factor of 0.4 restores every pixel.
        // A factor per channel would not be needed and could alter the hue.
        out.pixels[i] = Rgb(in.pixels[i].r * 2.5f, in.pixels[i].g * 2.5f, in.pixels[i].b * 2.5f);
    }
    FilmGrainEffect::matchLuminance(out, in);
    for (u64 i = 0; i < 8; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out.pixels[i][c], in.pixels[i][c], 2e-6f) << i << " " << c;

    // A black output has nothing to scale.
    ImageRgb black = flatImage(4, 2, Rgb(0.0f));
    // The mean luminance of the output is the divisor. At zero the image must be left as it is, or
    // the black pixels would turn into NaN.
    FilmGrainEffect::matchLuminance(black, in);
    EXPECT_TRUE(bitEqual(black, flatImage(4, 2, Rgb(0.0f))));
}

// ---- film grain: the whole effect ---------------------------------------------------

struct GrainCase {
    float radius;
    float deviation;
    bool table; // renderer expected
};

class FilmGrainRender : public ::testing::TestWithParam<GrainCase> {};

TEST_P(FilmGrainRender, PicksItsRendererAndKeepsTheMeanLuminance)
{
    const GrainCase& k = GetParam();
    const ImageRgb in = flatImage(64, 64, Rgb(0.3f, 0.35f, 0.25f));
    for (float chroma : {0.0f, 1.0f}) {
        ImageRgb out = sameSize(in);
        FilmGrainEffect effect;
        // The order is radius, radius deviation, chromaticity. Note that this effect takes seed
        // and thread count before its settings, while the noise effect takes the settings first.
        const float settings[3] = {k.radius, k.deviation, chroma};
        effect.apply(out, in, 0, 4, settings);
        EXPECT_EQ(effect.useCoverageTable, k.table);
        EXPECT_NEAR(meanLuminance(out), meanLuminance(in), 1e-5);
        // Grain: the pixels differ from each other.
        const ChannelStats s = channelStats(out);
        EXPECT_GT(s.variance[1], 1e-5) << "chromaticity " << chroma;
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, FilmGrainRender,
                         ::testing::Values(GrainCase{0.025f, 0.0f, true}, GrainCase{0.05f, 0.0f, false},
                                           GrainCase{0.01f, 0.2f, true}, GrainCase{0.02f, 0.5f, false},
                                           GrainCase{0.3f, 0.2f, false}));

TEST(FilmGrain, TinyOrNoRadiusCopiesTheImageExactly)
{
    ImageRgb in;
    ASSERT_TRUE(in.create(7, 5));
    // Values of 2 and -0.5 lie outside the displayable range, so an exact match proves that this
    // path copies without clamping.
    for (u64 i = 0; i < in.pixelCount(); ++i)
        in.pixels[i] = Rgb(0.01f * float(i), 2.0f, -0.5f);
    for (float radius : {0.004f, 0.0f, -1.0f}) {
        ImageRgb out = sameSize(in);
        FilmGrainEffect effect;
        const float settings[3] = {radius, 0.3f, 0.5f};
        effect.apply(out, in, 0, 2, settings);
        EXPECT_TRUE(bitEqual(out, in)) << radius;
    }
}

TEST(FilmGrain, BlackInGivesBlackOutWithEitherRenderer)
{
    const ImageRgb in = flatImage(32, 32, Rgb(0.0f));
    // At zero deviation 0.025 selects the table and 0.05 the disks, as the renderer cases above
    // establish. The later tests use the same pair to cover both.
    for (float radius : {0.025f, 0.05f}) {
        for (float chroma : {0.0f, 0.5f}) {
            ImageRgb out = sameSize(in);
            FilmGrainEffect effect;
            const float settings[3] = {radius, 0.0f, chroma};
            effect.apply(out, in, 3, 2, settings);
            for (u64 i = 0; i < out.pixelCount(); ++i)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(out.pixels[i][c], 0.0f) << radius;
        }
    }
}

TEST(FilmGrain, ChromaticityZeroKeepsGreyPixelsGrey)
{
    const ImageRgb in = flatImage(32, 32, Rgb(0.4f));
    for (float radius : {0.025f, 0.05f}) {
        double colourSpread[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            ImageRgb out = sameSize(in);
            FilmGrainEffect effect;
            const float settings[3] = {radius, 0.0f, float(k)};
            effect.apply(out, in, 1, 2, settings);
            for (u64 i = 0; i < out.pixelCount(); ++i) {
                const Rgb& p = out.pixels[i];
                // Keeps the largest disagreement between channels over the image, one slot for
                // each chromaticity. The slot for 1 shows that the near-zero spread at 0 is not
                // just missing grain.
                colourSpread[k] = std::max<double>(colourSpread[k], std::abs(p.r - p.g) + std::abs(p.b - p.g));
            }
        }
        EXPECT_LT(colourSpread[0], 1e-5) << radius;
        EXPECT_GT(colourSpread[1], 0.05) << radius << ": each channel is its own grain";
    }
}

TEST(FilmGrain, SameSeedAndThreadsReproduceBitForBit)
{
    const ImageRgb in = flatImage(48, 40, Rgb(0.5f, 0.2f, 0.7f));
    for (float radius : {0.025f, 0.05f}) {
        const float settings[3] = {radius, 0.0f, 0.5f};
        // One effect serves all the calls, so equal results also show that nothing left over from
        // one apply changes the next.
        FilmGrainEffect effect;
        ImageRgb a = sameSize(in), b = sameSize(in), otherThreads = sameSize(in), otherSeed = sameSize(in);
        effect.apply(a, in, 4, 3, settings);
        effect.apply(b, in, 4, 3, settings);
        EXPECT_TRUE(bitEqual(a, b)) << radius;
        // The band seeds depend on the thread count: another pattern of the same statistics.
        effect.apply(otherThreads, in, 4, 5, settings);
        EXPECT_FALSE(bitEqual(a, otherThreads)) << radius;
        const ChannelStats sa = channelStats(a), so = channelStats(otherThreads);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(std::sqrt(so.variance[c] / sa.variance[c]), 1.0, 0.15) << radius << " " << c;
        effect.apply(otherSeed, in, 5, 3, settings);
        EXPECT_FALSE(bitEqual(a, otherSeed)) << radius;
    }
}

TEST(FilmGrain, ThreadCountIsKeptBetweenOneAndTheTileRows)
{
    // 8 rows: 0 threads would divide by zero and more than 8 would repeat grains.
    const ImageRgb in = flatImage(16, 8, Rgb(0.45f));
    for (float radius : {0.025f, 0.05f}) {
        const float settings[3] = {radius, 0.0f, 0.0f};
        FilmGrainEffect effect;
        // A count of 0 must act as 1, and 1000 must act as 8, the number of rows. Separate images
        // keep the four results for bitwise comparison.
        ImageRgb one = sameSize(in), zero = sameSize(in), rows = sameSize(in), many = sameSize(in);
        effect.apply(one, in, 2, 1, settings);
        effect.apply(zero, in, 2, 0, settings);
        effect.apply(rows, in, 2, 8, settings);
        effect.apply(many, in, 2, 1000, settings);
        EXPECT_TRUE(bitEqual(zero, one)) << radius;
        EXPECT_TRUE(bitEqual(many, rows)) << radius;
        EXPECT_NEAR(meanLuminance(many), meanLuminance(in), 1e-5);
    }
}

TEST(FilmGrain, SeveralTilesKeepTheMeanAndDifferFromOneTile)
{
    const ImageRgb in = flatImage(70, 66, Rgb(0.3f));
    const float settings[3] = {0.05f, 0.0f, 0.0f};
    // With its default budget the first effect covers the image in one tile. In the other the last
    // column is 70 - 32 = 38 pixels wide and the last row 66 - 32 = 34 high, so no thin remainder
    // tiles arise.
    FilmGrainEffect single, tiled;
    tiled.maskBudget = 1; // tiles of 32 pixels: 2 x 2 tiles, the last ones larger
    ImageRgb a = sameSize(in), b = sameSize(in);
    single.apply(a, in, 0, 2, settings);
    tiled.apply(b, in, 0, 2, settings);
    EXPECT_NEAR(meanLuminance(b), meanLuminance(in), 1e-5);
    EXPECT_FALSE(bitEqual(a, b));
    const ChannelStats sa = channelStats(a), sb = channelStats(b);
    EXPECT_NEAR(std::sqrt(sb.variance[0] / sa.variance[0]), 1.0, 0.15);
}

TEST(FilmGrain, MismatchedOrEmptyImagesAreLeftAlone)
{
    const ImageRgb in = flatImage(8, 8, Rgb(0.5f));
    // One row short is enough to be refused; unlike the noise effect, this test expects equal
    // sizes rather than merely enough room.
    ImageRgb out = flatImage(8, 7, Rgb(0.25f));
    FilmGrainEffect effect;
    const float settings[3] = {0.05f, 0.0f, 0.0f};
    effect.apply(out, in, 0, 2, settings);
    EXPECT_TRUE(bitEqual(out, flatImage(8, 7, Rgb(0.25f))));
    ImageRgb none, alsoNone;
    effect.apply(alsoNone, none, 0, 2, settings);
    EXPECT_TRUE(alsoNone.empty());
}

// ---- the development step ----------------------------------------------------------

class NoiseAndGrainStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kfi.init(packImageSize(24, 16), "none"));
        kfi.startThreads(3);
        for (u32 y = 0; y < 16; ++y)
            for (u32 x = 0; x < 24; ++x)
                kfi.display.at(x, y) = Rgb(0.02f * float(x), 0.05f * float(y), 0.4f);
        ASSERT_TRUE(original.create(24, 16));
        // A bitwise copy taken before any step runs. The tests need it both to detect changes and
        // as the input for their own reference run.
        std::memcpy(static_cast<void*>(original.pixels), kfi.display.pixels, original.pixelCount() * sizeof(Rgb));
        // Both effects are switched off after init, so each test turns on just what it needs.
        kfi.noiseType = 0;
        kfi.filmGrainRadius = 0.0f;
    }

    orvane::cpu::Kfi kfi;
    ImageRgb original;
};

TEST_F(NoiseAndGrainStep, RecordOwnsBothEffects)
{
    EXPECT_NE(kfi.filmGrain, nullptr);
    EXPECT_NE(kfi.sensorNoise, nullptr);
    EXPECT_EQ(kfi.sensorNoise->type, 0u);
}

TEST_F(NoiseAndGrainStep, NothingRunsWhenBothAreOff)
{
    applyNoiseAndGrain(kfi);
    EXPECT_TRUE(bitEqual(kfi.display, original));
}

TEST_F(NoiseAndGrainStep, NoiseRunsWithSeedZero)
{
    kfi.setSensorNoise(true, "gaussian", 1.0f, 0.5f);
    applyNoiseAndGrain(kfi);
    ImageRgb want = sameSize(original);
    SensorNoiseEffect effect;
    // The strength 1.0 given to setSensorNoise corresponds to a sigma of 0.0625. The thread count
    // is left at its default because the noise does not depend on it.
    effect.apply(want, original, 0, noiseSettings(1, 0.0625f, 0.5f));
    EXPECT_TRUE(bitEqual(kfi.display, want));
    EXPECT_FALSE(bitEqual(kfi.display, original));
}

TEST_F(NoiseAndGrainStep, GrainWinsOverNoiseWithThePoolsThreadCount)
{
    // Both effects are enabled, and the expected image is grain applied to the untouched original.
    // Had the noise run first, the comparison would fail.
    kfi.setSensorNoise(true, "poisson", 1.0f, 0.0f);
    kfi.setFilmGrain(true, 0.05f, 0.0f, 0.25f);
    applyNoiseAndGrain(kfi);
    ImageRgb want = sameSize(original);
    FilmGrainEffect effect;
    const float settings[3] = {0.05f, 0.0f, 0.25f};
    // The count must be the 3 given to startThreads in SetUp, since another number of bands would
    // produce another grain pattern.
    effect.apply(want, original, 0, 3, settings);
    EXPECT_TRUE(bitEqual(kfi.display, want));
}

} // namespace
} // namespace ox::tovra
