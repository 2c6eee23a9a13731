// Two-dimensional Fourier transforms: against a direct DFT evaluated in double
// precision, round trips, the size rule, thread-count independence and the
// real-input form.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "engine/image/fft.h"

namespace ox::tovra {
namespace {

ImageComplex randomImage(u32 w, u32 h, u32 seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    ImageComplex image;
    EXPECT_TRUE(image.create({w, h}));
    for (u64 i = 0; i < u64(w) * h; ++i)
        image.pixels[i] = {value(rng), value(rng)};
    return image;
}

// The 2D DFT by its definition: forward scaled by 1/(w h) with the negative
// exponent, inverse unscaled with the positive one.
std::vector<std::complex<double>> directDft(const ImageComplex& image, bool inverse)
{
    const u32 w = image.width, h = image.height;
    const double pi = 3.14159265358979323846;
    const double sign = inverse ? 1.0 : -1.0;
    const double factor = inverse ? 1.0 : 1.0 / (double(w) * h);
    std::vector<std::complex<double>> out(u64(w) * h);
    for (u32 v = 0; v < h; ++v)
        for (u32 u = 0; u < w; ++u) {
            std::complex<double> total = 0;
            for (u32 y = 0; y < h; ++y)
                for (u32 x = 0; x < w; ++x) {
                    const double angle = sign * 2 * pi * (double(u * x % w) / w + double(v * y % h) / h);
                    const Complexf& p = image.at(x, y);
                    total += std::complex<double>(p.re, p.im) * std::polar(1.0, angle);
                }
            out[u + u64(v) * w] = total * factor;
        }
    return out;
}

void expectNear(const ImageComplex& image, const std::vector<std::complex<double>>& expected, double relative)
{
    double largest = 0;
    for (const auto& c : expected)
        largest = std::max(largest, std::abs(c));
    const double tolerance = relative * (1.0 + largest);
    for (u64 i = 0; i < expected.size(); ++i) {
        ASSERT_NEAR(image.pixels[i].re, expected[i].real(), tolerance) << "element " << i;
        ASSERT_NEAR(image.pixels[i].im, expected[i].imag(), tolerance) << "element " << i;
    }
}

bool sameBits(const ImageComplex& a, const ImageComplex& b)
{
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.pixels, b.pixels, sizeof(Complexf) * a.width * b.height) == 0;
}

struct Size {
    u32 w, h;
};
const Size kSizes[] = {{1, 1}, {2, 2}, {4, 8}, {16, 16}, {64, 32}, {1, 16}, {32, 2}};

TEST(Fft2d, MatchesDirectDftBothDirections)
{
    for (const Size s : kSizes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        for (const unsigned threads : {1u, 4u}) {
            const ImageComplex input = randomImage(s.w, s.h, 7 + s.w * 131 + s.h);
            ImageComplex forward = input;
            ASSERT_TRUE(fft2d(forward, threads));
            expectNear(forward, directDft(input, false), 2e-6);

            ImageComplex inverse = input;
            ASSERT_TRUE(fft2d(inverse, 1, threads));
            expectNear(inverse, directDft(input, true), 2e-6);
        }
    }
}

TEST(Fft2d, RoundTripReturnsInput)
{
    for (const Size s : {Size{1, 1}, Size{2, 2}, Size{4, 8}, Size{16, 16}, Size{64, 32}, Size{256, 128}}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        const ImageComplex input = randomImage(s.w, s.h, 99);
        ImageComplex image = input;
        ASSERT_TRUE(fft2d(image, 3));
        ASSERT_TRUE(fft2d(image, 1, 3));
        for (u64 i = 0; i < u64(s.w) * s.h; ++i) {
            ASSERT_NEAR(image.pixels[i].re, input.pixels[i].re, 2e-6);
            ASSERT_NEAR(image.pixels[i].im, input.pixels[i].im, 2e-6);
        }
    }
}

TEST(Fft2d, TwoByTwoByFormula)
{
    const float a = 1, b = 2, c = 5, d = -3;
    ImageComplex image;
    ASSERT_TRUE(image.create({2, 2}));
    image.at(0, 0) = {a, 0};
    image.at(1, 0) = {b, 0};
    image.at(0, 1) = {c, 0};
    image.at(1, 1) = {d, 0};
    ASSERT_TRUE(image.fft(0));
    EXPECT_FLOAT_EQ(image.at(0, 0).re, (a + b + c + d) / 4);
    EXPECT_FLOAT_EQ(image.at(1, 0).re, (a - b + c - d) / 4);
    EXPECT_FLOAT_EQ(image.at(0, 1).re, (a + b - c - d) / 4);
    EXPECT_FLOAT_EQ(image.at(1, 1).re, (a - b - c + d) / 4);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(image.pixels[i].im, 0.0f);
}

TEST(Fft2d, ConstantAndImpulse)
{
    ImageComplex image;
    ASSERT_TRUE(image.create({32, 16}));
    image.fill({2.5f, 0.0f});
    ASSERT_TRUE(fft2d(image, 4));
    EXPECT_NEAR(image.pixels[0].re, 2.5f, 1e-6);
    for (u64 i = 1; i < 32 * 16; ++i) {
        ASSERT_NEAR(image.pixels[i].re, 0.0f, 1e-6);
        ASSERT_NEAR(image.pixels[i].im, 0.0f, 1e-6);
    }

    image.fill({0.0f, 0.0f});
    image.pixels[0] = {1.0f, 0.0f};
    ASSERT_TRUE(fft2d(image, 1, 4));
    for (u64 i = 0; i < 32 * 16; ++i) {
        ASSERT_EQ(image.pixels[i].re, 1.0f);
        ASSERT_EQ(image.pixels[i].im, 0.0f);
    }
}

TEST(Fft2d, DirectionsOtherThanOneAreForward)
{
    const ImageComplex input = randomImage(8, 4, 3);
    ImageComplex forward = input, two = input, minus = input;
    ASSERT_TRUE(fft2d(forward, 0, 1));
    ASSERT_TRUE(fft2d(two, 2, 1));
    ASSERT_TRUE(minus.fft(-1));
    EXPECT_TRUE(sameBits(forward, two));
    EXPECT_TRUE(sameBits(forward, minus));
}

TEST(Fft2d, RefusesSidesThatAreNotPowersOfTwo)
{
    for (const Size s : {Size{100, 128}, Size{128, 100}, Size{3, 4}, Size{4, 6}, Size{0, 4}, Size{4, 0}}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        const ImageComplex input = randomImage(s.w, s.h, 5);
        ImageComplex image = input;
        EXPECT_FALSE(fft2d(image, 4));
        EXPECT_FALSE(fft2d(image, 1, 1));
        EXPECT_FALSE(fftRealParallel(image, 2));
        EXPECT_FALSE(image.fft(0));
        EXPECT_FALSE(image.fftReal());
        EXPECT_TRUE(sameBits(image, input));
    }
    ImageComplex empty;
    EXPECT_FALSE(fft2d(empty, 1));
}

TEST(Fft2d, ThreadCountDoesNotChangeTheResult)
{
    // 0 threads, fewer and more threads than rows or columns: the lines are
    // transformed by the same code whatever the band, so the bits agree.
    for (const Size s : {Size{16, 16}, Size{64, 2}, Size{2, 64}, Size{4, 8}, Size{1, 1}}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        const ImageComplex input = randomImage(s.w, s.h, 11);
        for (const int direction : {0, 1}) {
            ImageComplex reference = input;
            ASSERT_TRUE(reference.fft(direction));
            for (const unsigned threads : {0u, 1u, 2u, 3u, 7u, 16u, 100u, 1000u}) {
                ImageComplex image = input;
                ASSERT_TRUE(fft2d(image, direction, threads));
                EXPECT_TRUE(sameBits(image, reference)) << threads << " threads, direction " << direction;
            }
            ImageComplex real = input;
            ImageComplex realReference = input;
            ASSERT_TRUE(realReference.fftReal());
            for (const unsigned threads : {0u, 3u, 100u}) {
                real = input;
                ASSERT_TRUE(fftRealParallel(real, threads));
                EXPECT_TRUE(sameBits(real, realReference)) << threads << " threads";
            }
        }
    }
}

TEST(Fft2d, RealInputIgnoresImaginaryPartsAndIsConjugateSymmetric)
{
    for (const Size s : {Size{1, 1}, Size{2, 2}, Size{4, 8}, Size{16, 16}, Size{64, 32}}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        ImageComplex garbage = randomImage(s.w, s.h, 21);
        ImageComplex clean = garbage;
        for (u64 i = 0; i < u64(s.w) * s.h; ++i)
            clean.pixels[i].im = 0.0f;
        const std::vector<std::complex<double>> expected = directDft(clean, false);

        ASSERT_TRUE(fftRealParallel(garbage, 4));
        ASSERT_TRUE(clean.fftReal());
        EXPECT_TRUE(sameBits(garbage, clean));
        expectNear(garbage, expected, 2e-6);

        for (u32 v = 0; v < s.h; ++v)
            for (u32 u = 0; u < s.w; ++u) {
                const Complexf& a = garbage.at(u, v);
                const Complexf& b = garbage.at((s.w - u) % s.w, (s.h - v) % s.h);
                ASSERT_NEAR(a.re, b.re, 1e-6);
                ASSERT_NEAR(a.im, -b.im, 1e-6);
            }
    }
}

TEST(FftBands, ClampAndSlicing)
{
    EXPECT_EQ(clampThreadCount(0, 10), 1u);
    EXPECT_EQ(clampThreadCount(5, 0), 1u);
    EXPECT_EQ(clampThreadCount(100, 8), 8u);
    EXPECT_EQ(clampThreadCount(3, 8), 3u);

    const LineBand expected[] = {{0, 84}, {85, 169}, {170, 255}};
    for (u32 i = 0; i < 3; ++i) {
        const LineBand band = lineBand(256, 3, i);
        EXPECT_EQ(band.first, expected[i].first);
        EXPECT_EQ(band.last, expected[i].last);
    }
    // Every line in exactly one band, for any clamped count.
    for (const u32 lines : {1u, 2u, 7u, 64u, 1000u})
        for (const unsigned threads : {1u, 2u, 3u, 16u, 5000u}) {
            const u32 bands = clampThreadCount(threads, lines);
            u32 next = 0;
            for (u32 i = 0; i < bands; ++i) {
                const LineBand band = lineBand(lines, bands, i);
                ASSERT_EQ(band.first, next);
                ASSERT_LE(band.first, band.last);
                next = band.last + 1;
            }
            EXPECT_EQ(next, lines);
        }
}

TEST(FftEnginePair, OneDimensionalTransform)
{
    FftEnginePair engines;
    std::vector<Complexf> in(16), out(16);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (Complexf& c : in)
        c = {value(rng), value(rng)};
    const double pi = 3.14159265358979323846;
    for (const int direction : {0, 1}) {
        ASSERT_TRUE(engines.transform(out, in, direction));
        const double sign = direction == 1 ? 1.0 : -1.0;
        const double factor = direction == 1 ? 1.0 : 1.0 / 16;
        for (u32 k = 0; k < 16; ++k) {
            std::complex<double> total = 0;
            for (u32 j = 0; j < 16; ++j)
                total += std::complex<double>(in[j].re, in[j].im) * std::polar(1.0, sign * 2 * pi * (j * k % 16) / 16.0);
            EXPECT_NEAR(out[k].re, total.real() * factor, 1e-5);
            EXPECT_NEAR(out[k].im, total.imag() * factor, 1e-5);
        }
    }
    // Refusals leave out untouched.
    std::vector<Complexf> shorter(8, Complexf{9, 9});
    EXPECT_FALSE(engines.transform(shorter, in, 0));
    EXPECT_EQ(shorter[3].re, 9.0f);
    std::vector<Complexf> three(3), threeOut(3, Complexf{9, 9});
    EXPECT_FALSE(engines.transform(threeOut, three, 0));
    EXPECT_EQ(threeOut[0].re, 9.0f);
    std::vector<Complexf> none, noneOut;
    EXPECT_FALSE(engines.transform(noneOut, none, 1));
}

TEST(FftEngine, ForwardRealMatchesComplexTransform)
{
    FftEngine engine;
    for (const u32 n : {1u, 2u, 4u, 8u, 64u}) {
        std::vector<float> in(n);
        std::vector<Complexf> complexIn(n), complexOut(n), out;
        for (u32 i = 0; i < n; ++i) {
            in[i] = std::sin(0.7f * float(i)) + 0.25f * float(i % 3);
            complexIn[i] = {in[i], 0.0f};
        }
        engine.flags = 0;
        ASSERT_TRUE(engine.forwardReal(out, in));
        ASSERT_EQ(out.size(), n);
        engine.work(engine.plan(n, false), complexOut.data(), complexIn.data());
        for (u32 k = 0; k < n; ++k) {
            EXPECT_NEAR(out[k].re, complexOut[k].re, 1e-5 * n) << n << " " << k;
            EXPECT_NEAR(out[k].im, complexOut[k].im, 1e-5 * n) << n << " " << k;
        }
        engine.flags = FftEngine::halfSpectrum;
        ASSERT_TRUE(engine.forwardReal(out, in));
        EXPECT_EQ(out.size(), n / 2 + 1);
    }
    std::vector<Complexf> out(2);
    EXPECT_FALSE(engine.forwardReal(out, std::vector<float>(6)));
    EXPECT_EQ(out.size(), 2u);
}

} // namespace
} // namespace ox::tovra
