// Error-diffusion conversion to 8-bit RGBA: exact bytes of single pixels
// (1 -> 255, negatives and NaN -> 0, the priming of a band from row 0), the
// error that clamped pixels do not pass on, band priming across a split,
// agreement with a plain whole-grid formulation for several worker counts,
// the mean of a gradient, a slow ramp without bands, and size mismatches.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/render_state/error_diffusion.h"
#include "engine/render_state/kfi.h"

using namespace ox;
using namespace ox::tovra;

namespace {

using Rgb = math::RgbT<float>;
using Rgbaf = math::RgbaT<float>;
using Rgba8 = math::RgbaT<unsigned char>;

constexpr float kScale = 255.99985f;
const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A record whose sensor image is w x h, with a pool of `workers` threads.
struct Record {
    kfi::Kfi kfi;
    Record(u32 w, u32 h, u32 workers)
    {
        EXPECT_TRUE(kfi.display.create(w, h));
        EXPECT_TRUE(kfi.workers.start(workers, false));
    }
};

template <class Image>
void make(Image& image, u32 w, u32 h)
{
    ASSERT_TRUE(image.create(w, h));
    image.zero();
}

// ---- a plain formulation: one error grid per band, no rolling rows ----------

float primingError(float c)
{
    const float s = c * 255.0f;
    if (!(std::fabs(s) < 2147483648.0f))
        return 0.0f;
    return c - float(u32(i32(s)) & 255u) / 255.0f;
}

std::vector<Rgba8> referenceDither(const std::vector<Rgbaf>& source, u32 w, u32 h, bool alpha, u32 workers)
{
    std::vector<Rgba8> out(size_t(w) * h);
    const float weights[3][5] = {{0, 0, 0, 7.0f / 48.0f, 5.0f / 48.0f},
                                 {3.0f / 48.0f, 5.0f / 48.0f, 7.0f / 48.0f, 5.0f / 48.0f, 3.0f / 48.0f},
                                 {1.0f / 48.0f, 3.0f / 48.0f, 5.0f / 48.0f, 3.0f / 48.0f, 1.0f / 48.0f}};
    for (u32 index = 0; index < workers; ++index) {
        ThreadRegion band;
        band.index = index;
        if (!band.assignRegion(math::Vec2u(0, 0), math::Vec2u(w, h), workers, true))
            continue;
        const u32 y0 = band.origin.y, y1 = band.end.y;
        // Grid row g holds band row g - 2 (rows 0 and 1: the primed rows
        // above the band); column x at x + 2.
        const u32 rows = (y1 - y0) + 4, cols = w + 4;
        std::vector<float> grid(size_t(rows) * cols * 4, 0.0f);
        auto spread = [&](u32 g, u32 x, const float e[4]) {
            for (int r = 0; r < 3; ++r)
                for (int d = 0; d < 5; ++d)
                    for (int k = 0; k < 4; ++k)
                        grid[((size_t(g) + r) * cols + x + d) * 4 + k] += e[k] * weights[r][d];
        };
        const u32 above[2] = {y0 >= 2 ? y0 - 2 : 0, y0 >= 1 ? y0 - 1 : 0};
        for (u32 g = 0; g < 2; ++g)
            for (u32 x = 0; x < w; ++x) {
                const Rgbaf& p = source[size_t(above[g]) * w + x];
                const float e[4] = {primingError(p.r), primingError(p.g), primingError(p.b),
                                    alpha ? primingError(p.a) : 1.0f};
                spread(g, x, e);
            }
        for (u32 y = y0; y < y1; ++y) {
            const u32 g = y - y0 + 2;
            for (u32 x = 0; x < w; ++x) {
                const Rgbaf& p = source[size_t(y) * w + x];
                float e[4] = {0, 0, 0, 1.0f};
                unsigned char bytes[4] = {0, 0, 0, 255};
                for (int k = 0; k < (alpha ? 4 : 3); ++k) {
                    float v = p[k] * kScale + grid[(size_t(g) * cols + x + 2) * 4 + k];
                    v = v > 0.0f ? (v > kScale ? kScale : v) : 0.0f;
                    bytes[k] = static_cast<unsigned char>(v);
                    e[k] = v - float(bytes[k]);
                }
                spread(g, x, e);
                out[size_t(y) * w + x] = Rgba8(bytes[0], bytes[1], bytes[2], bytes[3]);
            }
        }
    }
    return out;
}

std::vector<Rgbaf> randomSource(u32 w, u32 h, unsigned seed)
{
    std::mt19937 rng(seed);
    // Values outside [0, 1] prime large errors, so a wrong priming shows.
    std::uniform_real_distribution<float> value(-0.6f, 1.6f);
    std::vector<Rgbaf> s(size_t(w) * h);
    for (Rgbaf& p : s)
        p = Rgbaf(value(rng), value(rng), value(rng), value(rng));
    s[3 % s.size()].g = kNan;
    s[size_t(w) * h / 2].b = kInf;
    return s;
}

bool sameBytes(const Rgba8& a, const Rgba8& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// ---- tests --------------------------------------------------------------------

TEST(ErrorDiffusion, SinglePixelBytes)
{
    // A 1 x 1 image primes twice from its own row: a quarter of the priming
    // error c - trunc(255c)/255 is carried into the pixel.
    struct Case {
        float value;
        int byte;
    };
    const Case cases[] = {
        {1.0f, 255},  {0.0f, 0},   {-0.25f, 0}, {kNan, 0},   {-kInf, 0},
        {2.0f, 255},  {kInf, 255}, {0.5f, 128}, {0.25f, 64}, {200.5f / kScale, 200},
    };
    for (const Case& c : cases) {
        Record rec(1, 1, 1);
        ImageRgb rgb;
        ImageBuffer<Rgbaf> rgba;
        ImageRgba8 out, outA;
        make(rgb, 1, 1);
        make(rgba, 1, 1);
        make(out, 1, 1);
        make(outA, 1, 1);
        rgb.at(0, 0) = Rgb(c.value);
        rgba.at(0, 0) = Rgbaf(c.value, c.value, c.value, c.value);
        ditherRgbToRgba8(rec.kfi, out, rgb);
        ditherRgbaToRgba8(rec.kfi, outA, rgba);
        const Rgba8 p = out.at(0, 0), q = outA.at(0, 0);
        EXPECT_EQ(int(p.r), c.byte) << c.value;
        EXPECT_EQ(int(p.g), c.byte) << c.value;
        EXPECT_EQ(int(p.b), c.byte) << c.value;
        EXPECT_EQ(int(p.a), 255) << c.value;
        EXPECT_EQ(int(q.r), c.byte) << c.value;
        EXPECT_EQ(int(q.a), c.byte) << "alpha is dithered like a colour: " << c.value;
    }
}

TEST(ErrorDiffusion, PixelsNotAboveZeroPassNoError)
{
    // Row 0 is black (no priming, no error); in row 1 the pixel left of the
    // probe either passes its truncation error on (0.7: 7/48 of 0.2 lifts
    // the probe from 76.98 to 77.01) or passes none.
    const float probe = 76.98f / kScale;
    struct Case {
        float left;
        int want;
    };
    const Case cases[] = {{0.0f, 76}, {-5.0f, 76}, {kNan, 76}, {-kInf, 76}, {0.7f, 77}};
    for (const Case& c : cases) {
        Record rec(3, 2, 1);
        ImageRgb src;
        ImageRgba8 out;
        make(src, 3, 2);
        make(out, 3, 2);
        src.at(0, 1) = Rgb(c.left);
        src.at(1, 1) = Rgb(probe);
        ditherRgbToRgba8(rec.kfi, out, src);
        EXPECT_EQ(int(out.at(0, 1).r), c.left == 0.7f ? 179 : 0) << c.left;
        EXPECT_EQ(int(out.at(1, 1).r), c.want) << c.left;
        EXPECT_EQ(int(out.at(1, 1).b), c.want) << c.left;
    }
}

TEST(ErrorDiffusion, BandsArePrimedFromTheRowsAboveThem)
{
    // One row per band (two workers, two rows, one column). Row 0 = 2 primes
    // an error of 2 - 254/255; the band of row 1 primes twice from row 0 and
    // carries a quarter of it (0.25), which lifts 51.85 to 52.1. Without the
    // priming, or primed from row 1 itself, it would stay 51.
    const float second = 51.85f / kScale;
    Record rec(1, 2, 2);
    ImageRgb src;
    ImageRgba8 out;
    make(src, 1, 2);
    make(out, 1, 2);
    src.at(0, 0) = Rgb(2.0f);
    src.at(0, 1) = Rgb(second);
    ditherRgbToRgba8(rec.kfi, out, src);
    EXPECT_EQ(int(out.at(0, 0).r), 255);
    EXPECT_EQ(int(out.at(0, 1).r), 52);

    // The band of row 2 primes from rows 0 then 1: (5 e0 + 7 e1) / 48 with
    // e0 = 2 - 254/255 and e1 = -0.25 - 193/255 is -0.0423, which drops a
    // value at 60.02 to 59; the other order, row 0 twice or no priming
    // would leave 60.
    Record three(1, 3, 3);
    ImageRgb src3;
    ImageRgba8 out3;
    make(src3, 1, 3);
    make(out3, 1, 3);
    src3.at(0, 0) = Rgb(2.0f);
    src3.at(0, 1) = Rgb(-0.25f);
    src3.at(0, 2) = Rgb(60.02f / kScale);
    ditherRgbToRgba8(three.kfi, out3, src3);
    EXPECT_EQ(int(out3.at(0, 2).r), 59);
    EXPECT_EQ(int(out3.at(0, 1).r), 0);
}

TEST(ErrorDiffusion, MatchesWholeGridFormulationForEachSplit)
{
    struct Case {
        u32 w, h, workers;
    };
    const Case cases[] = {{17, 13, 1}, {17, 13, 2}, {17, 13, 3}, {9, 4, 5}, {1, 6, 6}, {31, 40, 7}, {2, 1, 3}};
    for (const Case& c : cases) {
        const std::vector<Rgbaf> source = randomSource(c.w, c.h, 7 * c.w + c.h + c.workers);
        Record rec(c.w, c.h, c.workers);
        ImageRgb rgb;
        ImageBuffer<Rgbaf> rgba;
        ImageRgba8 out, outA;
        make(rgb, c.w, c.h);
        make(rgba, c.w, c.h);
        make(out, c.w, c.h);
        make(outA, c.w, c.h);
        for (size_t i = 0; i < source.size(); ++i) {
            rgba.pixels[i] = source[i];
            rgb.pixels[i] = source[i].rgb();
        }
        ditherRgbToRgba8(rec.kfi, out, rgb);
        ditherRgbaToRgba8(rec.kfi, outA, rgba);
        const std::vector<Rgba8> want = referenceDither(source, c.w, c.h, false, c.workers);
        const std::vector<Rgba8> wantA = referenceDither(source, c.w, c.h, true, c.workers);
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " on " +
                                 std::to_string(c.workers);
        int rgbMismatches = 0, rgbaMismatches = 0;
        for (size_t i = 0; i < source.size(); ++i) {
            rgbMismatches += sameBytes(out.pixels[i], want[i]) ? 0 : 1;
            rgbaMismatches += sameBytes(outA.pixels[i], wantA[i]) ? 0 : 1;
        }
        EXPECT_EQ(rgbMismatches, 0) << what;
        EXPECT_EQ(rgbaMismatches, 0) << what;
        // Same split, same result.
        ImageRgba8 again;
        make(again, c.w, c.h);
        ditherRgbToRgba8(rec.kfi, again, rgb);
        EXPECT_EQ(std::memcmp(again.pixels, out.pixels, source.size() * sizeof(Rgba8)), 0) << what;
    }
}

TEST(ErrorDiffusion, GradientKeepsItsMean)
{
    const u32 w = 64, h = 48;
    for (u32 workers : {1u, 4u}) {
        Record rec(w, h, workers);
        ImageRgb src;
        ImageRgba8 out;
        make(src, w, h);
        make(out, w, h);
        double sum[3] = {0, 0, 0};
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                const Rgb v(float(x) / (w - 1), float(y) / (h - 1), 0.5f * float(x + y) / (w + h - 2) + 0.2f);
                src.at(x, y) = v;
                for (int k = 0; k < 3; ++k)
                    sum[k] += v[k];
            }
        ditherRgbToRgba8(rec.kfi, out, src);
        double bytes[3] = {0, 0, 0};
        for (u64 i = 0; i < out.pixelCount(); ++i)
            for (int k = 0; k < 3; ++k)
                bytes[k] += out.pixels[i][k];
        const double n = double(w) * h;
        // The mean byte tracks the mean value on the quantiser's scale.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(bytes[k] / n / kScale, sum[k] / n, 0.5 / 255.0) << "channel " << k << ", " << workers;
    }
}

TEST(ErrorDiffusion, SlowRampHasNoBands)
{
    // 0.30 to 0.34 over 256 columns: about 0.04 of a byte per column, where a
    // plain truncation would show flat bands with steps.
    const u32 w = 256, h = 32;
    Record rec(w, h, 2);
    ImageRgb src;
    ImageRgba8 out;
    make(src, w, h);
    make(out, w, h);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            src.at(x, y) = Rgb(0.30f + 0.04f * float(x) / float(w - 1));
    ditherRgbToRgba8(rec.kfi, out, src);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const float v = src.at(x, y).r * kScale;
            const int b = out.at(x, y).r;
            // The carried error is always in [0, 1): the byte is the scaled
            // value truncated, or one more.
            EXPECT_GE(b, int(std::floor(v))) << x << "," << y;
            EXPECT_LE(b, int(std::floor(v)) + 1) << x << "," << y;
            if (x > 0) {
                EXPECT_LE(std::abs(b - int(out.at(x - 1, y).r)), 1) << x << "," << y;
            }
        }
    // Windows of 8 columns follow the ramp within a quarter of a step.
    for (u32 x0 = 0; x0 < w; x0 += 8) {
        double bytes = 0, values = 0;
        for (u32 y = 0; y < h; ++y)
            for (u32 x = x0; x < x0 + 8; ++x) {
                bytes += out.at(x, y).r;
                values += src.at(x, y).r * kScale;
            }
        EXPECT_NEAR(bytes / (8 * h), values / (8 * h), 0.25) << "columns from " << x0;
    }
}

TEST(ErrorDiffusion, SizeMismatchesDoNothing)
{
    struct Case {
        const char* name;
        u32 sensorW, sensorH, sourceW, sourceH, destW, destH;
    };
    const Case cases[] = {
        {"source smaller", 4, 3, 3, 3, 4, 3},
        {"destination larger", 4, 3, 4, 3, 4, 4},
        {"both unlike the sensor", 4, 3, 5, 3, 5, 3},
        {"no sensor image", 0, 0, 4, 3, 4, 3},
    };
    for (const Case& c : cases) {
        Record rec(c.sensorW, c.sensorH, 2);
        ImageRgb src;
        ImageBuffer<Rgbaf> srcA;
        ImageRgba8 out;
        ASSERT_TRUE(src.create(c.sourceW, c.sourceH));
        ASSERT_TRUE(srcA.create(c.sourceW, c.sourceH));
        for (u64 i = 0; i < src.pixelCount(); ++i) {
            src.pixels[i] = Rgb(0.5f);
            srcA.pixels[i] = Rgbaf(0.5f, 0.5f, 0.5f, 0.5f);
        }
        ASSERT_TRUE(out.create(c.destW, c.destH));
        std::memset(static_cast<void*>(out.pixels), 7, out.pixelCount() * sizeof(Rgba8));
        ditherRgbToRgba8(rec.kfi, out, src);
        ditherRgbaToRgba8(rec.kfi, out, srcA);
        for (u64 i = 0; i < out.pixelCount(); ++i)
            EXPECT_TRUE(sameBytes(out.pixels[i], Rgba8(7, 7, 7, 7))) << c.name;
    }
}

} // namespace
