// The float image: lifecycle and release rule, arithmetic against direct
// loops, sampling, rectangles, resampling, filters and the debug writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/image/float_image.h"

namespace ox::tovra {
namespace {

ImageFloat randomImage(u32 w, u32 h, u32 seed, float low = 0.0f, float high = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(low, high);
    ImageFloat image;
    EXPECT_TRUE(image.create({w, h}));
    for (u64 i = 0; i < u64(w) * h; ++i)
        image.pixels[i] = value(rng);
    return image;
}

// Pixel (x, y) = x + 10 y: every value tells where it came from.
ImageFloat indexImage(u32 w, u32 h)
{
    ImageFloat image;
    EXPECT_TRUE(image.create({w, h}));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            image.at(x, y) = float(x + 10 * y);
    return image;
}

TEST(ImageFloat, CreateAndRelease)
{
    ImageFloat image;
    EXPECT_TRUE(image.empty());
    EXPECT_FALSE(image.create({65536, 65536})); // 2^32 elements: one too many
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0u);

    EXPECT_TRUE(image.create({0, 7}));
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.height, 7u);
    EXPECT_EQ(image.ownedCount, 0u);
    image.clear(); // freed although nothing is owned: a side is 0
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.height, 0u);

    ASSERT_TRUE(image.create({3, 2}));
    EXPECT_EQ(image.ownedCount, 6u);

    // A borrowed buffer is never freed.
    float borrowed[4] = {1, 2, 3, 4};
    ImageFloat view;
    view.pixels = borrowed;
    view.width = view.height = 2;
    const ImageFloat copied(view);
    EXPECT_NE(copied.pixels, borrowed);
    EXPECT_EQ(copied.at(1, 1), 4.0f);
    view.clear();
    EXPECT_EQ(borrowed[3], 4.0f);
}

TEST(ImageFloat, ArithmeticAgainstDirectLoops)
{
    const ImageFloat a = randomImage(5, 4, 1, -1, 1);
    const ImageFloat wide = randomImage(7, 6, 2, -1, 1); // read with its own stride
    ImageFloat sum = a, product = a, scaled = a;
    sum.add(wide);
    product.multiply(wide);
    scaled.scale(-2.5f);
    double total = 0;
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 5; ++x) {
            EXPECT_EQ(sum.at(x, y), a.at(x, y) + wide.at(x, y));
            EXPECT_EQ(product.at(x, y), a.at(x, y) * wide.at(x, y));
            EXPECT_EQ(scaled.at(x, y), a.at(x, y) * -2.5f);
            total += a.at(x, y);
        }
    // The sum runs in single-precision lanes, so it differs from a double loop in the last bits.
    EXPECT_NEAR(a.sum(), total, 1e-5 * std::abs(total) + 1e-6);

    // A smaller other image only touches the pixels it has.
    ImageFloat big = indexImage(4, 4);
    ImageFloat ones;
    ASSERT_TRUE(ones.create({2, 2}));
    ones.fill(1.0f);
    big.add(ones);
    EXPECT_EQ(big.at(1, 1), 12.0f);
    EXPECT_EQ(big.at(2, 1), 12.0f);
}

TEST(ImageFloat, NormalizeAndMaxValue)
{
    ImageFloat image = randomImage(9, 7, 3);
    image.normalize();
    EXPECT_NEAR(image.sum(), 1.0, 1e-6);

    ImageFloat zero;
    ASSERT_TRUE(zero.createZero({3, 3}));
    zero.normalize();
    EXPECT_EQ(zero.sum(), 0.0);
    ImageFloat negative = randomImage(3, 3, 4, -2, -1);
    const ImageFloat before = negative;
    negative.normalizeFloatSum();
    EXPECT_EQ(negative.at(2, 2), before.at(2, 2));

    EXPECT_EQ(ImageFloat().maxValue(), 1.17549435e-38f);
    EXPECT_EQ(negative.maxValue(), FLT_MIN);
    ImageFloat index = indexImage(4, 3);
    EXPECT_EQ(index.maxValue(), 23.0f);

    ImageFloat copy;
    ASSERT_TRUE(copy.copyFrom(index, true));
    EXPECT_NEAR(copy.sum(), 1.0, 1e-6);
    EXPECT_NEAR(copy.at(3, 2), 23.0 / index.sum(), 1e-7);
}

TEST(ImageFloat, Sampling)
{
    ImageFloat image;
    ASSERT_TRUE(image.create({2, 2}));
    image.at(0, 0) = 1;
    image.at(1, 0) = 2;
    image.at(0, 1) = 4;
    image.at(1, 1) = 8;
    EXPECT_EQ(image.sampleBilinear(0, 0), 1.0f);
    EXPECT_EQ(image.sampleBilinear(0.5f, 0.5f), 3.75f);
    EXPECT_EQ(image.sampleBilinear(1, 1), 8.0f);
    EXPECT_EQ(image.sampleBilinear(-100, 1e30f), 4.0f);
    EXPECT_EQ(ImageFloat().sampleBilinear(0.5f, 0.5f), 0.0f);

    // Bilinear against its formula; bicubic reproduces a linear ramp inside.
    const ImageFloat ramp = indexImage(8, 8);
    const ImageFloat noise = randomImage(8, 8, 5);
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> where(0.0f, 1.0f);
    for (int i = 0; i < 200; ++i) {
        const float u = where(rng), v = where(rng);
        const float x = 8 * u - 0.5f, y = 8 * v - 0.5f;
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const float fx = x - float(x0), fy = y - float(y0);
        auto p = [&](int px, int py) { return noise.at(u32(std::clamp(px, 0, 7)), u32(std::clamp(py, 0, 7))); };
        const float expected = (1 - fy) * ((1 - fx) * p(x0, y0) + fx * p(x0 + 1, y0)) +
                               fy * ((1 - fx) * p(x0, y0 + 1) + fx * p(x0 + 1, y0 + 1));
        EXPECT_EQ(noise.sampleBilinear(u, v), expected);
        if (x >= 1 && x <= 5.9f && y >= 1 && y <= 5.9f) {
            EXPECT_NEAR(ramp.sampleBicubic(u, v), x + 10 * y, 1e-4);
        }
    }
    EXPECT_EQ(catmullRom(1, 2, 3, 4, 0), 2.0f);
    EXPECT_EQ(catmullRom(1, 2, 3, 4, 1), 3.0f);
    EXPECT_EQ(catmullRom(1, 2, 3, 4, 0.5f), 2.5f);
}

TEST(ImageFloat, BlitClipsPixelByPixel)
{
    const ImageFloat source = indexImage(4, 3);
    ImageFloat image;
    ASSERT_TRUE(image.createZero({5, 5}));
    image.blit({3, 4}, {1, 1}, {10, 10}, source); // sticks out of both images
    EXPECT_EQ(image.at(3, 4), 11.0f);
    EXPECT_EQ(image.at(4, 4), 12.0f);
    EXPECT_EQ(image.sum(), 23.0);

    ImageFloat wrapped;
    ASSERT_TRUE(wrapped.createZero({4, 3}));
    wrapped.blit({0xffffffffu, 0}, {0, 0}, {4, 3}, source); // destination x = -1
    for (u32 y = 0; y < 3; ++y) {
        for (u32 x = 0; x < 3; ++x)
            EXPECT_EQ(wrapped.at(x, y), source.at(x + 1, y));
        EXPECT_EQ(wrapped.at(3, y), 0.0f);
    }

    ImageFloat padded;
    source.padTo(padded, {8, 4}, -1.0f);
    EXPECT_EQ(padded.width, 8u);
    EXPECT_EQ(padded.at(3, 2), 23.0f);
    EXPECT_EQ(padded.at(4, 2), -1.0f);
    EXPECT_EQ(padded.at(0, 3), -1.0f);
}

TEST(ImageFloat, Crop)
{
    ImageFloat whole = indexImage(6, 5);
    whole.crop({u32(-5), u32(-5)}, {1000000, 1000000});
    EXPECT_EQ(whole.size(), ImageSize(6, 5));
    EXPECT_EQ(whole.at(5, 4), 45.0f);

    ImageFloat part = indexImage(6, 5);
    part.crop({2, 1}, {4, 3});
    ASSERT_EQ(part.size(), ImageSize(3, 3));
    EXPECT_EQ(part.at(0, 0), 12.0f);
    EXPECT_EQ(part.at(2, 2), 34.0f);

    ImageFloat backwards = indexImage(6, 10);
    backwards.crop({2, 0}, {1, 9});
    EXPECT_TRUE(backwards.empty());
    EXPECT_EQ(backwards.pixels, nullptr);

    ImageFloat out;
    const ImageFloat source = indexImage(6, 5);
    source.cropTo(out, {4, 3}, {9, 9});
    ASSERT_EQ(out.size(), ImageSize(2, 2));
    EXPECT_EQ(out.at(1, 1), 45.0f);
}

TEST(ImageFloat, FindBounds)
{
    ImageSize from, to;
    ImageFloat even;
    ASSERT_TRUE(even.createZero({8, 8}));
    even.at(3, 3) = 1;
    ASSERT_TRUE(even.findBounds(0.5f, from, to));
    EXPECT_EQ(from, ImageSize(3, 3));
    EXPECT_EQ(to, ImageSize(4, 4));

    ImageFloat odd;
    ASSERT_TRUE(odd.createZero({7, 7}));
    odd.at(3, 3) = 1;
    EXPECT_FALSE(odd.findBounds(0.5f, from, to));
    EXPECT_TRUE(odd.empty());
    EXPECT_EQ(odd.pixels, nullptr);

    ImageFloat nan;
    ASSERT_TRUE(nan.createZero({6, 4}));
    nan.at(5, 2) = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(nan.findBounds(0.5f, from, to));
    EXPECT_EQ(from, ImageSize(0, 0));
    EXPECT_EQ(to, ImageSize(5, 3));

    ImageFloat line;
    ASSERT_TRUE(line.create({5, 1}));
    line.fill(1.0f);
    EXPECT_FALSE(line.findBounds(0.5f, from, to));
    ImageFloat empty;
    EXPECT_FALSE(empty.findBounds(0.5f, from, to));
}

TEST(ImageFloat, BoxDownsampleAgainstDirectMeans)
{
    const ImageFloat source = randomImage(5, 5, 8);
    ImageFloat image = source;
    image.boxDownsample({2, 2});
    ASSERT_EQ(image.size(), ImageSize(3, 3));
    EXPECT_EQ(image.at(2, 2), source.at(4, 4));
    for (u32 i = 0; i < 3; ++i)
        for (u32 k = 0; k < 3; ++k) {
            double total = 0;
            int count = 0;
            for (u32 y = std::min(2 * i, 4u); y <= std::min(2 * i + 2, 4u); ++y)
                for (u32 x = std::min(2 * k, 4u); x <= std::min(2 * k + 2, 4u); ++x, ++count)
                    total += source.at(x, y);
            EXPECT_NEAR(image.at(k, i), total / count, 1e-6);
        }
    ImageFloat unchanged = source;
    unchanged.boxDownsample({0, 2});
    EXPECT_EQ(unchanged.size(), ImageSize(5, 5));
}

TEST(ImageFloat, ResamplingKeepsConstantsAndMeans)
{
    for (const ImageSize target : {ImageSize(4, 4), ImageSize(3, 5), ImageSize(16, 12), ImageSize(1, 1)}) {
        ImageFloat constant;
        ASSERT_TRUE(constant.create({16, 12}));
        constant.fill(0.75f);
        constant.resample(target);
        ASSERT_EQ(constant.size(), target);
        for (u64 i = 0; i < u64(target.x) * target.y; ++i)
            ASSERT_NEAR(constant.pixels[i], 0.75f, 1e-6);
    }
    // A smooth image keeps its mean closely when shrunk.
    ImageFloat smooth;
    ASSERT_TRUE(smooth.create({64, 64}));
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x)
            smooth.at(x, y) = 1.0f + 0.5f * std::sin(0.1f * float(x)) * std::cos(0.07f * float(y));
    const double mean = smooth.sum() / (64 * 64);
    ImageFloat shrunk = smooth;
    shrunk.resample({16, 16});
    EXPECT_NEAR(shrunk.sum() / 256, mean, 2e-3);

    ImageFloat larger = indexImage(4, 4);
    larger.resample({5, 4});
    EXPECT_EQ(larger.size(), ImageSize(4, 4));

    ImageFloat square = indexImage(4, 4), bilinear = indexImage(4, 4);
    square.resampleSquare(6);
    bilinear.resizeBilinear({6, 6});
    ASSERT_EQ(square.size(), ImageSize(6, 6));
    for (u32 i = 0; i < 36; ++i)
        EXPECT_EQ(square.pixels[i], bilinear.pixels[i]);
    // The corners sample the corner pixels.
    EXPECT_EQ(bilinear.at(0, 0), 0.0f);
    EXPECT_EQ(bilinear.at(5, 5), 33.0f);

    ImageFloat cubic;
    ASSERT_TRUE(cubic.create({4, 4}));
    cubic.fill(2.0f);
    cubic.resizeBicubic({7, 5}, false);
    ASSERT_EQ(cubic.size(), ImageSize(7, 5));
    for (u32 i = 0; i < 35; ++i)
        EXPECT_NEAR(cubic.pixels[i], 2.0f, 1e-6);
    ImageFloat spike;
    ASSERT_TRUE(spike.createZero({6, 6}));
    spike.at(3, 3) = 10;
    ImageFloat clamped = spike;
    spike.resizeBicubic({11, 11}, false);
    clamped.resizeBicubic({11, 11}, true);
    EXPECT_LT(*std::min_element(spike.pixels, spike.pixels + 121), 0.0f);
    EXPECT_EQ(*std::min_element(clamped.pixels, clamped.pixels + 121), 0.0f);
}

TEST(ImageFloat, Rotate)
{
    const ImageFloat source = indexImage(7, 5);
    ImageFloat same = source;
    same.rotate(0);
    for (u32 i = 0; i < 35; ++i)
        EXPECT_EQ(same.pixels[i], source.pixels[i]);

    ImageFloat quarter = source;
    quarter.rotate(3.14159265f / 2);
    const u32 cx = 3, cy = 2;
    EXPECT_EQ(quarter.at(cx, cy + 1), source.at(cx - 1, cy));
    EXPECT_EQ(quarter.at(cx, cy), source.at(cx, cy));
    EXPECT_EQ(quarter.at(0, 0), 0.0f); // source (5, -1) lies outside
}

TEST(ImageFloat, GaussianKernelAndBlur)
{
    ImageFloat kernel;
    EXPECT_FALSE(kernel.makeGaussian({0, 3}, 1.0f));
    EXPECT_FALSE(kernel.makeGaussian({3, 3}, 0.0f));
    ASSERT_TRUE(kernel.makeGaussian({3, 3}, 0.57735026f));
    EXPECT_NEAR(kernel.sum(), 1.0, 1e-6);
    const double side = std::exp(-1.5), corner = std::exp(-3.0);
    const double total = 1 + 4 * side + 4 * corner;
    EXPECT_NEAR(kernel.at(1, 1), 1 / total, 1e-6);
    EXPECT_NEAR(kernel.at(0, 1), side / total, 1e-6);
    EXPECT_NEAR(kernel.at(2, 2), corner / total, 1e-6);

    // Content away from the border keeps its sum; an interior impulse becomes
    // the kernel.
    ImageFloat impulse;
    ASSERT_TRUE(impulse.createZero({9, 9}));
    impulse.at(4, 4) = 2.0f;
    impulse.gaussianBlur({5, 3}, 1.3f);
    EXPECT_NEAR(impulse.sum(), 2.0, 1e-5);
    ImageFloat wide;
    ASSERT_TRUE(wide.makeGaussian({5, 3}, 1.3f));
    for (u32 j = 0; j < 3; ++j)
        for (u32 i = 0; i < 5; ++i)
            EXPECT_NEAR(impulse.at(2 + i, 3 + j), 2.0f * wide.at(4 - i, 2 - j), 1e-7);

    // At the border, edge pixels repeat.
    const ImageFloat source = randomImage(6, 5, 9);
    ImageFloat blurred = source;
    blurred.gaussianBlur({3, 3}, 0.57735026f);
    for (u32 y = 0; y < 5; ++y)
        for (u32 x = 0; x < 6; ++x) {
            float expected = 0;
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i)
                    expected += kernel.at(u32(i), u32(j)) *
                                source.at(u32(std::clamp(int(x) - 1 + i, 0, 5)), u32(std::clamp(int(y) - 1 + j, 0, 4)));
            EXPECT_NEAR(blurred.at(x, y), expected, 1e-6);
        }
    ImageFloat untouched = source;
    untouched.gaussianBlur({3, 3}, -1.0f);
    EXPECT_EQ(untouched.at(3, 3), source.at(3, 3));
}

TEST(ImageFloat, Median9IsTheFifthSmallest)
{
    float v[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    do {
        ASSERT_EQ(median9(v), 4.0f);
    } while (std::next_permutation(v, v + 9));
    std::mt19937 rng(10);
    std::uniform_int_distribution<int> small(0, 4); // with repeats
    for (int t = 0; t < 2000; ++t) {
        float w[9];
        for (float& x : w)
            x = float(small(rng));
        float sorted[9];
        std::copy(w, w + 9, sorted);
        std::sort(sorted, sorted + 9);
        ASSERT_EQ(median9(w), sorted[4]);
    }
}

TEST(ImageFloat, MedianFilterAgainstDirectMedians)
{
    ImageFloat one;
    ASSERT_TRUE(one.create({1, 1}));
    one.at(0, 0) = 3.5f;
    one.medianFilter();
    EXPECT_EQ(one.at(0, 0), 3.5f);

    ImageFloat two;
    ASSERT_TRUE(two.create({2, 1}));
    two.at(0, 0) = 1;
    two.at(1, 0) = 4;
    two.medianFilter();
    EXPECT_EQ(two.at(0, 0), 2.5f);
    EXPECT_EQ(two.at(1, 0), 2.5f);

    for (const ImageSize size : {ImageSize(13, 9), ImageSize(3, 40), ImageSize(40, 2)}) {
        const ImageFloat source = randomImage(size.x, size.y, 11);
        ImageFloat filtered = source;
        filtered.medianFilter();
        for (u32 y = 0; y < size.y; ++y)
            for (u32 x = 0; x < size.x; ++x) {
                std::vector<float> n;
                for (int j = int(y) - 1; j <= int(y) + 1; ++j)
                    for (int i = int(x) - 1; i <= int(x) + 1; ++i)
                        if (i >= 0 && j >= 0 && i < int(size.x) && j < int(size.y))
                            n.push_back(source.at(u32(i), u32(j)));
                std::sort(n.begin(), n.end());
                const u64 c = n.size();
                const float expected = (c & 1) ? n[c / 2] : (n[c / 2 - 1] + n[c / 2]) / 2;
                ASSERT_EQ(filtered.at(x, y), expected) << x << "," << y;
            }
    }
}

TEST(ImageFloat, WriteDebugImage)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tovra_float_image_test";
    std::filesystem::create_directories(folder / "debug_images");
    ImageFloat image;
    ASSERT_TRUE(image.create({3, 2}));
    const float values[6] = {0.0f, 0.5f, 1.0f, -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
    std::copy(values, values + 6, image.pixels);

    auto readPpm = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::string magic;
        int w = 0, h = 0, maxValue = 0;
        in >> magic >> w >> h >> maxValue;
        in.get();
        std::vector<unsigned char> bytes(size_t(w * h * 3));
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_EQ(magic, "P6");
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        return bytes;
    };
    const std::filesystem::path direct = folder / "grey.ppm";
    image.writeDebugImage(String(direct.string().c_str()), 255.0f, false);
    const std::vector<unsigned char> bytes = readPpm(direct);
    const unsigned char expected[6] = {0, 127, 255, 0, 255, 0}; // trunc(clamp(255 p, 0, 255))
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bytes[3 * i], expected[i]) << i;
        EXPECT_EQ(bytes[3 * i + 1], expected[i]);
        EXPECT_EQ(bytes[3 * i + 2], expected[i]);
    }

    setenv("TOVRA_USER_DIR", folder.string().c_str(), 1);
    image.writeDebugImage("user.ppm", 255.0f, true);
    unsetenv("TOVRA_USER_DIR");
    EXPECT_TRUE(std::filesystem::exists(folder / "debug_images" / "user.ppm"));
    // Written whole through a temporary file that does not stay behind.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"debug_images", "grey.ppm"}));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace ox::tovra
