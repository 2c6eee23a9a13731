// The lens effects' point-spread functions: the glare kernel of bloom against
// its closed form, the aperture's diffraction pattern against the Airy
// pattern of a circular opening, and the star of a bladed aperture (one spike
// per blade edge direction, perpendicular to the edges).

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera/camera_optics.h"
#include "engine/image/lens_psf.h"

namespace {

using ox::u32;
using ox::u64;
using ox::tovra::ImageFloat;
using ox::tovra::ImageSize;
using ox::tovra::LensEffect;

TEST(BloomKernel, HalfAngleBranchesMeetWithoutAJump)
{
    EXPECT_NEAR(ox::tovra::bloomHalfAngle(1.0f), 4.0f, 1e-4);
    EXPECT_NEAR(ox::tovra::bloomHalfAngle(10.0f), 0.5f, 1e-4);
    EXPECT_NEAR(ox::tovra::bloomHalfAngle(0.5f), 752.0f, 1e-2);
    for (const float edge : {0.5f, 1.0f})
        EXPECT_NEAR(ox::tovra::bloomHalfAngle(edge - 1e-4f), ox::tovra::bloomHalfAngle(edge), 0.2f) << edge;
    EXPECT_NEAR(ox::tovra::bloomHalfAngle(0.25f), 1500.0f + (4.0f - 1500.0f) * 0.25f, 0.05f);
}

TEST(BloomKernel, StreakOnlyAndEmptyKernels)
{
    LensEffect effect;
    ASSERT_TRUE(effect.computeBloomKernel(16, 0.0f, 0.5f, 1));
    const ImageFloat& k = effect.kernels[1].image;
    ASSERT_EQ(k.width, 16u);
    ASSERT_EQ(k.height, 16u);
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x)
            EXPECT_NEAR(k.at(x, y), x == 8 ? 1.0f / 16.0f : 0.0f, 1e-7) << x << "," << y;
    EXPECT_EQ(effect.kernels[1].spectrum.width, 32u);
    EXPECT_FLOAT_EQ(effect.bloomVerticalUsed, 0.5f);
    EXPECT_FLOAT_EQ(effect.bloomUniformUsed, 0.0f);

    LensEffect none;
    ASSERT_TRUE(none.computeBloomKernel(8, 0.0f, 0.0f, 1));
    EXPECT_EQ(none.kernels[1].image.size(), ImageSize(8, 8));
    EXPECT_EQ(none.kernels[1].image.sum(), 0.0);

    // No image, no kernel: nothing to size a transform by.
    LensEffect zero;
    ASSERT_TRUE(zero.computeBloomKernel(0, 1.0f, 0.5f, 1));
    EXPECT_TRUE(zero.kernels[1].image.empty());
    EXPECT_TRUE(zero.kernels[1].spectrum.empty());
}

// The closed form: the glare function at 2 x half-angle x the distance from
// the kernel's centre, normalised to sum 1 over the n x n kernel.
std::vector<double> closedFormBloom(u32 n, float uniform)
{
    const double half = ox::tovra::bloomHalfAngle(uniform);
    std::vector<double> k(u64(n) * n);
    double sum = 0;
    for (u32 y = 0; y < n; ++y)
        for (u32 x = 0; x < n; ++x) {
            const double dx = double(x) / n - 0.5, dy = double(y) / n - 0.5;
            k[x + u64(y) * n] = ox::tovra::bloomGlare(2.0 * half * std::sqrt(dx * dx + dy * dy));
            sum += k[x + u64(y) * n];
        }
    for (double& v : k)
        v /= sum;
    return k;
}

TEST(BloomKernel, ABrightPixelSpreadsIntoTheGlareFunction)
{
    const u32 n = 64;
    for (const float uniform : {1.0f, 3.0f}) {
        LensEffect effect;
        ASSERT_TRUE(effect.computeBloomKernel(n, uniform, 0.0f, 2));
        const ImageFloat& k = effect.kernels[1].image;
        ASSERT_EQ(k.size(), ImageSize(n, n)); // the glare reaches the corners
        const std::vector<double> expected = closedFormBloom(n, uniform);
        for (u32 y = 0; y < n; y += 3)
            for (u32 x = 0; x < n; x += 5)
                EXPECT_NEAR(k.at(x, y), expected[x + u64(y) * n], 2e-4 * expected[x + u64(y) * n] + 1e-9);

        // One bright pixel in the middle of a 32 x 32 image becomes the kernel
        // about it, pixel for pixel.
        ImageFloat image, out;
        image.createZero(ImageSize(32, 32));
        image.at(16, 16) = 5.0f;
        out.create(image.size());
        ASSERT_TRUE(out.convolve(effect.kernels[1].spectrum, image, ImageSize(n / 2, n / 2), 2));
        for (u32 x = 0; x < 32; ++x) {
            const double want = 5.0 * expected[(x + 16) + u64(32) * n];
            EXPECT_NEAR(out.at(x, 16), want, 2e-4 * want + 1e-6) << "row profile at " << x;
            const double wantColumn = 5.0 * expected[32 + u64(x + 16) * n];
            EXPECT_NEAR(out.at(16, x), wantColumn, 2e-4 * wantColumn + 1e-6) << "column profile at " << x;
        }
    }
}

// Airy: the power spectrum of a disc of radius R pixels on an N-pixel grid at
// a frequency k pixels from the centre, relative to its peak.
double airy(double k, double R, double N)
{
    const double v = 2.0 * M_PI * R * k / N;
    if (v < 1e-9)
        return 1.0;
    const double j = 2.0 * std::cyl_bessel_j(1.0, v) / v;
    return j * j;
}

TEST(DiffractionPattern, ACircularApertureGivesTheAiryPattern)
{
    const u32 n = 512;
    const float radiusMm = 1.0f, sideMm = 16.0f; // the disc spans 32 pixels of radius
    ImageFloat aperture;
    ox::tovra::renderApertureImage(aperture, ImageFloat(), 0.0f, 2, {}, 1.0f, radiusMm, sideMm, n, 4);
    ASSERT_EQ(aperture.size(), ImageSize(n, n));
    // Lit pixels lie within the radius (and the blur's reach) of the centre.
    double lit = 0;
    for (u32 y = 0; y < n; ++y)
        for (u32 x = 0; x < n; ++x)
            if (aperture.at(x, y) > 0.0f) {
                const double dx = x + 0.5 - n / 2.0, dy = y + 0.5 - n / 2.0;
                EXPECT_LT(std::sqrt(dx * dx + dy * dy), 36.0) << x << "," << y;
                lit += aperture.at(x, y);
            }
    EXPECT_NEAR(lit, M_PI * 32.0 * 32.0, 0.01 * M_PI * 32.0 * 32.0);

    const ImageFloat Q = ox::tovra::diffractionApertureMap(aperture, n, n, 4);
    ASSERT_EQ(Q.size(), ImageSize(n, n));
    // Along a row from the centre: the Airy profile up to the first dark ring
    // (at 3.8317 N / (2 pi R) = 9.76 pixels) and the ring itself.
    const u32 c = n / 2;
    for (u32 k = 0; k <= 14; ++k) {
        const double want = airy(k, 32.0, n);
        EXPECT_NEAR(Q.at(c + k, c), want, 0.03) << "at " << k;
        EXPECT_NEAR(Q.at(c, c - k), want, 0.03) << "column at " << k;
    }
    EXPECT_LT(Q.at(c + 10, c), 0.01);
    EXPECT_GT(Q.at(c + 13, c), Q.at(c + 10, c)); // the first bright ring follows
}

// Angles (radians, [0, 2 pi)) of the spikes found in a band of radii about
// the centre: local maxima of the summed band well above its median (the
// sum over radii evens out the rings along each spike).
std::vector<double> spikeAngles(const ImageFloat& image, double inner, double outer)
{
    const int samples = 1440;
    std::vector<double> ring(samples, 0.0);
    const double cx = image.width / 2.0, cy = image.height / 2.0;
    for (int i = 0; i < samples; ++i) {
        const double t = 2.0 * M_PI * i / samples;
        for (double r = inner; r <= outer; r += 0.5)
            ring[i] += image.sampleBilinear(float((cx + r * std::cos(t)) / image.width),
                                            float((cy + r * std::sin(t)) / image.height));
    }
    // A spike: the largest value within 2 degrees, and at least twice the
    // lowest value within 8 degrees on either side.
    std::vector<double> peaks;
    const int reach = 8, valley = 32;
    for (int i = 0; i < samples; ++i) {
        bool top = true;
        for (int d = 1; d <= reach && top; ++d)
            top = ring[i] >= ring[(i + d) % samples] && ring[i] > ring[(i - d + samples) % samples];
        double low = ring[i];
        for (int d = 1; d <= valley; ++d)
            low = std::min({low, ring[(i + d) % samples], ring[(i - d + samples) % samples]});
        if (top && ring[i] > 2.0 * low)
            peaks.push_back(2.0 * M_PI * i / samples);
    }
    return peaks;
}

double angleGap(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 2.0 * M_PI);
    return std::min(d, 2.0 * M_PI - d);
}

TEST(DiffractionPattern, ABladedApertureGivesItsStar)
{
    struct Case {
        unsigned blades;
        double rotationDeg;
    };
    for (const Case c : {Case{5, 0}, Case{6, 60}, Case{6, 15}, Case{7, 10}, Case{8, 0}, Case{5, 23}}) {
        // The polygon as the camera optics build it: vertex i at angle
        // 2 pi i / blades + rotation, radius 1 mm (in metres).
        const double rot = c.rotationDeg * M_PI / 180.0;
        std::vector<ox::math::Vec2f> polygon;
        for (unsigned i = 0; i < c.blades; ++i) {
            const double t = 2.0 * M_PI * i / c.blades + rot;
            polygon.emplace_back(float(std::cos(t) * 1e-3), float(std::sin(t) * 1e-3));
        }
        ImageFloat aperture;
        ox::tovra::renderApertureImage(aperture, ImageFloat(), 0.0f, 1, polygon, 1.0f, 1.0f, 16.0f, 512, 4);
        LensEffect effect;
        ASSERT_TRUE(effect.computeDiffractionKernels(aperture, 256, 512, 32, 7.25e-4f, 10.0f, 4));
        const ImageFloat& y = effect.kernels[1].image;
        ASSERT_FALSE(y.empty());
        EXPECT_NEAR(y.sum(), 1.0, 1e-4);

        // Spikes stand perpendicular to the edges: at rotation + pi / blades +
        // 2 pi j / blades and opposite; an even count pairs them up.
        std::vector<double> predicted;
        for (unsigned j = 0; j < c.blades; ++j) {
            const double normal = rot + M_PI / c.blades + 2.0 * M_PI * j / c.blades;
            predicted.push_back(std::fmod(normal + 4.0 * M_PI, 2.0 * M_PI));
            if (c.blades % 2 == 1)
                predicted.push_back(std::fmod(normal + 5.0 * M_PI, 2.0 * M_PI));
        }
        const std::vector<double> found = spikeAngles(y, 20.0, 60.0);
        EXPECT_EQ(found.size(), c.blades % 2 == 0 ? c.blades : 2 * c.blades) << c.blades << " blades";
        for (const double f : found) {
            double best = 10;
            for (const double p : predicted)
                best = std::min(best, angleGap(f, p));
            EXPECT_LT(best, 2.5 * M_PI / 180.0) << c.blades << " blades: spike at " << f * 180.0 / M_PI << " deg";
        }
    }
}

TEST(DiffractionPattern, KernelsAreNormalisedSymmetricAndFailSoundly)
{
    ImageFloat aperture;
    ox::tovra::renderApertureImage(aperture, ImageFloat(), 0.0f, 2, {}, 1.0f, 1.0f, 16.0f, 256, 2);
    LensEffect effect;
    ASSERT_TRUE(effect.computeDiffractionKernels(aperture, 96, 256, 32, 7.25e-4f, 6.0f, 3));
    for (int i = 0; i < 3; ++i) {
        const ImageFloat& k = effect.kernels[i].image;
        ASSERT_FALSE(k.empty());
        EXPECT_EQ(k.width, k.height);
        EXPECT_EQ(effect.sizes[i], k.size());
        EXPECT_NEAR(k.sum(), 1.0, 1e-4);
        // Spectra are large enough for a 96-pixel image to convolve without wrapping.
        EXPECT_GE(effect.kernels[i].spectrum.width, k.width + 96 - 1);
        // Symmetric under a half turn about the centre, as the spectrum of a
        // real aperture is.
        for (u32 y = 0; y < k.height; ++y)
            for (u32 x = 0; x < k.width; ++x)
                ASSERT_NEAR(k.at(x, y), k.at(k.width - 1 - x, k.height - 1 - y), 1e-6 * k.at(x, y) + 1e-12);
    }
    // Red is spread wider than blue: more of X's weight lies off the centre.
    const ImageFloat& X = effect.kernels[0].image;
    const ImageFloat& Z = effect.kernels[2].image;
    EXPECT_LT(X.at(X.width / 2, X.height / 2), Z.at(Z.width / 2, Z.height / 2));

    ImageFloat dark;
    dark.createZero(ImageSize(256, 256));
    LensEffect failed;
    EXPECT_FALSE(failed.computeDiffractionKernels(dark, 96, 256, 32, 7.25e-4f, 6.0f, 2));
    EXPECT_TRUE(failed.kernels[1].image.empty());
    EXPECT_FALSE(effect.computeDiffractionKernels(aperture, 96, 256, 1, 7.25e-4f, 6.0f, 2)); // one wavelength
    EXPECT_FALSE(effect.computeDiffractionKernels(aperture, 96, 128, 32, 7.25e-4f, 6.0f, 2)); // aperture too large
    EXPECT_FALSE(effect.kernels[1].image.empty()); // the records keep what they had
}

} // namespace
