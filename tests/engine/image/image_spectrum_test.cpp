// The complex image's own transforms and the float image's spectra and
// convolutions: conventions (1/n forward, unscaled inverse), quadrant swaps,
// padding to the transform's size, and non-finite pixels kept out.

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image/complex_image.h"
#include "engine/image/fft.h"
#include "engine/image/float_image.h"

namespace {

using ox::u32;
using ox::u64;
using ox::tovra::Complexf;
using ox::tovra::fft1d;
using ox::tovra::ImageComplex;
using ox::tovra::ImageFloat;
using ox::tovra::ImageSize;

ImageFloat randomImage(u32 w, u32 h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    ImageFloat image;
    image.create(ImageSize(w, h));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            image.at(x, y) = d(rng);
    return image;
}

TEST(ComplexFft1d, MatchesTheDirectSumAndRejectsBadLengths)
{
    std::vector<float> re{0.5f}, im{-2.0f};
    ASSERT_TRUE(fft1d(re, im, false));
    EXPECT_EQ(re[0], 0.5f);
    EXPECT_EQ(im[0], -2.0f);
    ASSERT_TRUE(fft1d(re, im, true));
    EXPECT_EQ(re[0], 0.5f);

    std::vector<float> six(6), sixIm(6), four(4), empty, emptyIm;
    EXPECT_FALSE(fft1d(six, sixIm, false));
    EXPECT_FALSE(fft1d(four, sixIm, false));
    EXPECT_FALSE(fft1d(empty, emptyIm, true));

    const int n = 16;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> r(n), i(n);
    for (int k = 0; k < n; ++k) {
        r[k] = d(rng);
        i[k] = d(rng);
    }
    for (const bool inverse : {false, true}) {
        std::vector<float> fr = r, fi = i;
        ASSERT_TRUE(fft1d(fr, fi, inverse));
        const double sign = inverse ? 1.0 : -1.0;
        for (int k = 0; k < n; ++k) {
            std::complex<double> sum = 0;
            for (int j = 0; j < n; ++j)
                sum += std::complex<double>(r[j], i[j]) * std::polar(1.0, sign * 2.0 * M_PI * j * k / n);
            if (!inverse)
                sum /= double(n);
            EXPECT_NEAR(fr[k], sum.real(), 1e-5) << k << (inverse ? " inverse" : " forward");
            EXPECT_NEAR(fi[k], sum.imag(), 1e-5) << k;
        }
    }
}

TEST(ComplexImageTransform, RoundTripsAndAgreesWithTheThreadedTransform)
{
    ImageComplex image;
    ASSERT_TRUE(image.create(ImageSize(16, 8)));
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (u64 k = 0; k < 128; ++k)
        image.pixels[k] = {d(rng), d(rng)};
    const ImageComplex start(image);

    ImageComplex threaded(image);
    ASSERT_TRUE(image.transform(false));
    ASSERT_TRUE(ox::tovra::fft2d(threaded, 4u));
    for (u64 k = 0; k < 128; ++k) {
        EXPECT_NEAR(image.pixels[k].re, threaded.pixels[k].re, 1e-6);
        EXPECT_NEAR(image.pixels[k].im, threaded.pixels[k].im, 1e-6);
    }
    ASSERT_TRUE(image.transform(true));
    for (u64 k = 0; k < 128; ++k)
        EXPECT_NEAR(image.pixels[k].re, start.pixels[k].re, 1e-5);
    ASSERT_TRUE(image.transform(true));
    ASSERT_TRUE(image.transform(false));
    for (u64 k = 0; k < 128; ++k)
        EXPECT_NEAR(image.pixels[k].im, start.pixels[k].im, 1e-5);

    ImageComplex delta;
    ASSERT_TRUE(delta.create(ImageSize(8, 4)));
    delta.fill(Complexf{});
    delta.at(0, 0).re = 1.0f;
    ASSERT_TRUE(delta.transform(false));
    for (u64 k = 0; k < 32; ++k)
        EXPECT_NEAR(delta.pixels[k].re, 1.0f / 32.0f, 1e-7);

    ImageComplex odd;
    ASSERT_TRUE(odd.create(ImageSize(6, 4)));
    odd.fill(Complexf{1, 0});
    EXPECT_FALSE(odd.transform(false));
    EXPECT_EQ(odd.at(5, 3).re, 1.0f);
    ImageComplex none;
    EXPECT_FALSE(none.transform(false));
}

TEST(ComplexImageShift, SwapsDiagonalQuadrants)
{
    ImageComplex source, out;
    ASSERT_TRUE(source.create(ImageSize(4, 4)));
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x)
            source.at(x, y) = {float(x + 10 * y), 0};
    ASSERT_TRUE(out.create(ImageSize(4, 4)));
    ASSERT_TRUE(out.fftShiftFrom(source));
    EXPECT_EQ(out.at(2, 2).re, source.at(0, 0).re);
    EXPECT_EQ(out.at(0, 0).re, source.at(2, 2).re);
    EXPECT_EQ(out.at(3, 0).re, source.at(1, 2).re);
    EXPECT_EQ(out.at(0, 3).re, source.at(2, 1).re);

    ImageComplex one, oneOut;
    one.create(ImageSize(1, 1));
    one.at(0, 0) = {7, 8};
    oneOut.create(ImageSize(1, 1));
    ASSERT_TRUE(oneOut.fftShiftFrom(one));
    EXPECT_EQ(oneOut.at(0, 0).im, 8.0f);

    ImageComplex bad, badOut;
    bad.create(ImageSize(3, 4));
    badOut.create(ImageSize(3, 4));
    EXPECT_FALSE(badOut.fftShiftFrom(bad));
    // A destination of another size would be written past its end.
    ImageComplex small;
    small.create(ImageSize(2, 2));
    EXPECT_FALSE(small.fftShiftFrom(source));
}

TEST(FloatImageSpectrum, PaddedSpectraAndTheirFailures)
{
    const ImageFloat image = randomImage(5, 3, 1);
    ImageComplex out;
    out.create(ImageSize(2, 2));
    out.fill(Complexf{9, 9});
    EXPECT_FALSE(image.toSpectrum(out, ImageSize(4, 4), 1));
    EXPECT_EQ(out.width, 2u); // untouched
    EXPECT_EQ(out.at(1, 1).re, 9.0f);

    EXPECT_FALSE(image.toSpectrum(out, 1)); // 5 x 3 cannot be transformed as it is
    EXPECT_TRUE(out.empty());

    ASSERT_TRUE(image.toSpectrum(out, ImageSize(8, 4), 2));
    ASSERT_EQ(out.width, 8u);
    // The zero frequency is the mean over the padded image.
    EXPECT_NEAR(out.at(0, 0).re, image.sum() / 32.0, 1e-6);

    ImageComplex centred;
    ASSERT_TRUE(image.toCenteredSpectrum(centred, ImageSize(8, 4), 2));
    EXPECT_NEAR(centred.at(4, 2).re, out.at(0, 0).re, 1e-7);
    EXPECT_FALSE(image.toCenteredSpectrum(centred, ImageSize(4, 4), 2));

    ImageFloat power;
    power.createZero(ImageSize(8, 8));
    EXPECT_FALSE(power.setPowerSpectrum(out, 1.0f)); // 8 x 8 from 8 x 4
    EXPECT_EQ(power.at(7, 7), 0.0f);
    power.create(ImageSize(8, 4));
    ASSERT_TRUE(power.setPowerSpectrum(out, 2.0f));
    EXPECT_FLOAT_EQ(power.at(1, 1), 2.0f * (out.at(1, 1).re * out.at(1, 1).re + out.at(1, 1).im * out.at(1, 1).im));
}

// The linear convolution sum, image pixel (x, y) receiving k(a, b) I(x - a + ox, y - b + oy).
double directConvolution(const ImageFloat& kernel, const ImageFloat& image, int x, int y, int ox, int oy)
{
    double sum = 0;
    for (u32 b = 0; b < kernel.height; ++b)
        for (u32 a = 0; a < kernel.width; ++a) {
            const int sx = x + ox - int(a), sy = y + oy - int(b);
            if (sx >= 0 && sy >= 0 && sx < int(image.width) && sy < int(image.height))
                sum += double(kernel.at(a, b)) * image.at(u32(sx), u32(sy));
        }
    return sum;
}

TEST(FloatImageConvolve, EqualsTheLinearConvolutionOfAnyImageSize)
{
    struct Case {
        u32 w, h, kw, kh;
    };
    for (const Case c : {Case{5, 3, 3, 3}, Case{7, 9, 4, 2}, Case{1, 1, 3, 3}, Case{16, 16, 5, 5}}) {
        const ImageFloat image = randomImage(c.w, c.h, c.w * 31 + c.h);
        ImageFloat kernel = randomImage(c.kw, c.kh, 7);
        kernel.normalize();
        const u32 sw = 1u << ox::bitWidth(c.w + c.kw - 1), sh = 1u << ox::bitWidth(c.h + c.kh - 1);
        ImageComplex K;
        ASSERT_TRUE(kernel.toSpectrum(K, ImageSize(sw, sh), 2));
        ImageFloat out;
        out.create(image.size());
        ASSERT_TRUE(out.convolve(K, image, ImageSize(c.kw / 2, c.kh / 2), 3));
        for (u32 y = 0; y < c.h; ++y)
            for (u32 x = 0; x < c.w; ++x)
                EXPECT_NEAR(out.at(x, y), directConvolution(kernel, image, int(x), int(y), int(c.kw / 2), int(c.kh / 2)),
                            2e-5)
                    << c.w << "x" << c.h << " at " << x << "," << y;
    }
}

TEST(FloatImageConvolve, UnitKernelOffsetsAndImagesTooLarge)
{
    ImageFloat image = randomImage(8, 8, 2);
    image.at(3, 3) = -0.25f;
    ImageFloat unit;
    unit.createZero(ImageSize(8, 8));
    unit.at(0, 0) = 1.0f;
    ImageComplex K;
    ASSERT_TRUE(unit.toSpectrum(K, 1));
    ImageFloat out, shifted;
    out.create(image.size());
    shifted.create(image.size());
    ASSERT_TRUE(out.convolve(K, image, ImageSize(0, 0), 1));
    ASSERT_TRUE(shifted.convolveSpectrum(K, image, ImageSize(8, 8), 1));
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) {
            EXPECT_NEAR(out.at(x, y), std::fabs(image.at(x, y)), 1e-6);
            EXPECT_NEAR(shifted.at(x, y), out.at(x, y), 1e-6);
        }

    // An image larger than the spectrum would be cut, not convolved.
    const ImageFloat big = randomImage(9, 8, 4);
    ImageFloat target;
    target.createZero(ImageSize(9, 8));
    EXPECT_FALSE(target.convolve(K, big, ImageSize(0, 0), 1));
    EXPECT_EQ(target.at(8, 7), 0.0f);
    EXPECT_FALSE(target.convolveSpectrum(K, big, ImageSize(0, 0), 1));

    // Zero-size images convolve to nothing; an empty spectrum convolves nothing.
    ImageFloat empty, emptyOut;
    empty.create(ImageSize(0, 0));
    EXPECT_TRUE(emptyOut.convolve(K, empty, ImageSize(0, 0), 1));
    EXPECT_TRUE(emptyOut.empty());
    ImageComplex none;
    EXPECT_FALSE(out.convolve(none, image, ImageSize(0, 0), 1));
}

TEST(FloatImageConvolve, NonFinitePixelsAreDroppedAndCounted)
{
    ImageFloat image;
    image.createZero(ImageSize(6, 5));
    image.at(1, 1) = 2.0f;
    image.at(4, 3) = std::numeric_limits<float>::quiet_NaN();
    image.at(0, 4) = std::numeric_limits<float>::infinity();
    image.at(5, 0) = -std::numeric_limits<float>::infinity();
    ImageFloat kernel;
    kernel.createZero(ImageSize(3, 3));
    kernel.fill(1.0f / 9.0f);
    ImageComplex K;
    ASSERT_TRUE(kernel.toSpectrum(K, ImageSize(8, 8), 1));
    ImageFloat out;
    out.create(image.size());
    u64 dropped = 0;
    ASSERT_TRUE(out.convolve(K, image, ImageSize(1, 1), 2, &dropped));
    EXPECT_EQ(dropped, 3u);
    double sum = 0;
    for (u32 y = 0; y < 5; ++y)
        for (u32 x = 0; x < 6; ++x) {
            ASSERT_TRUE(std::isfinite(out.at(x, y))) << x << "," << y;
            sum += out.at(x, y);
        }
    // Only the finite pixel's light is spread, all of it landing inside.
    EXPECT_NEAR(sum, 2.0, 1e-5);
    EXPECT_NEAR(out.at(4, 3), 0.0f, 1e-6);
}

} // namespace
