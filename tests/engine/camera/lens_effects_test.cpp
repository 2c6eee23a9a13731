// The lens effects on the camera optics: bloom and diffraction keep the
// light they spread (what leaves the image is what the kernel carries past
// its edges), a single bright pixel becomes the kernel about it, the bloom
// mask's logistic step, the aperture image's size rule, the once-only
// preparation, and sound handling of empty, one-pixel, mismatched and
// non-finite images.

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "camera_test_support.h"
#include "engine/camera/camera_optics.h"
#include "engine/post/lens_effects.h"
#include "log_capture_support.h"

namespace {

using namespace camera_test;
using ox::i64;
using ox::u32;
using ox::u64;
using ox::tovra::CameraOptics;
using ox::tovra::ImageFloat;
using ox::tovra::ImageSize;

// Three planes of one size, all zero at first, held in the order X, Y, Z in which the effects take
// them. The effects write their result back into these planes, so a test has to take its reference
// sums before applying one.
struct Planes {
    Planes(u32 w, u32 h)
    {
        for (ImageFloat& p : c)
            p.createZero(ImageSize(w, h));
    }
    void set(u32 x, u32 y, float X, float Y, float Z)
    {
        c[0].at(x, y) = X;
        c[1].at(x, y) = Y;
        c[2].at(x, y) = Z;
    }
    ImageFloat c[3];
};

// Keeps each reported fraction in order, but only the latest step and step count. The -1 values
// show that no report has come.
struct Recorder : ox::tovra::PostProcessProgress {
    void postProcessProgress(float fraction, int step, int steps) override
    {
        fractions.push_back(fraction);
        lastStep = step;
        lastSteps = steps;
    }
    std::vector<float> fractions;
    int lastStep = -1, lastSteps = -1;
};

// Optics whose bloom kernel is given rather than read from a camera: an n x n
// kernel whose spectrum fits images of up to `extent` pixels each way.
void presetBloom(CameraOptics& optics, u32 n, float uniform, float vertical, u32 extent = 0)
{
    // With both flags set, applyBloom takes the kernel made here as already prepared, so these
    // optics need no scene. Entry 1 of lensEffects is bloom and entry 0 is diffraction.
    optics.bloomDone = optics.bloomOk = 1;
    ox::tovra::LensEffect& effect = optics.lensEffects[1];
    effect.computeBloomKernel(n, uniform, vertical, 2);
    if (extent != 0) {
        // The spectrum has to span the kernel and the image together, since a convolution by
        // Fourier transform is cyclic and light would otherwise re-enter at the opposite edge.
        // With extent 0 the spectrum stays as computeBloomKernel made it.
        const u32 side = ox::tovra::paddedSpectrumSide(effect.sizes[1].x, extent);
        effect.kernels[1].computeSpectrum(ImageSize(side, side), 2);
    }
}

TEST(LensEffects, DiffractionImageSizeRule)
{
    const ox::tovra::DiffractionGeometry f8 = ox::tovra::diffractionGeometry(50, 8, 36);
    EXPECT_EQ(f8.n, 8192u);
    EXPECT_NEAR(f8.w, 1.32, 1e-3);
    EXPECT_NEAR(f8.side, 8.25, 1e-2);
    // Raising the second argument from 8 to 32 halves n and doubles w, so n * w stays at about
    // 10813.
    const ox::tovra::DiffractionGeometry f32 = ox::tovra::diffractionGeometry(50, 32, 36);
    EXPECT_EQ(f32.n, 4096u);
    EXPECT_NEAR(f32.w, 2.64, 1e-3);

    // The cases follow twice the longer side, capped at 4096: 2 * 1920 = 3840, while 2 * 2049 =
    // 4098 is cut to 4096 and 2 * 2048 reaches the cap exactly. An empty image gives 0.
    EXPECT_EQ(ox::tovra::bloomKernelSize(ImageSize(1920, 1080)), 3840u);
    EXPECT_EQ(ox::tovra::bloomKernelSize(ImageSize(4000, 3000)), 4096u);
    EXPECT_EQ(ox::tovra::bloomKernelSize(ImageSize(2049, 10)), 4096u);
    EXPECT_EQ(ox::tovra::bloomKernelSize(ImageSize(2048, 10)), 4096u);
    EXPECT_EQ(ox::tovra::bloomKernelSize(ImageSize(0, 0)), 0u);
}

// The mask follows 1 / (1 + exp(-10 * (Y - 1.3))), with Y the middle of the three channel values:
// one half at 1.3 and almost fully closed or open one unit away.
TEST(LensEffects, BloomMaskIsALogisticStepAtLuminance13)
{
    struct Case {
        float y;
        double mask;
        double tolerance;
    };
    // One unit of luminance away from 1.3 is ten in the exponent, so Y = 0.3 gives 1 / (e^10 + 1),
    // about 4.5e-5.
    const double e10 = std::exp(10.0);
    // The last two cases push the exponent far beyond what a float exponential can hold; the mask
    // must settle at 0 and 1 there and not turn into a NaN.
    for (const Case c : {Case{1.3f, 0.5, 1e-6}, Case{0.3f, 1.0 / (e10 + 1.0), 1e-8}, Case{2.3f, 1.0 / (1.0 / e10 + 1.0), 1e-6},
                         Case{-100.0f, 0.0, 1e-30}, Case{200.0f, 1.0, 0.0}})
        EXPECT_NEAR(CameraOptics::bloomMask(nullptr, 0.0f, c.y, 0.0f), c.mask, c.tolerance) << c.y;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN pixel must still give a finite mask.
    EXPECT_TRUE(std::isfinite(CameraOptics::bloomMask(nullptr, nan, nan, nan)));
}

TEST(LensEffects, BloomAddsExactlyTheMaskedLightWhenItStaysInside)
{
    CameraOptics optics;
    presetBloom(optics, 16, 1.0f, 0.3f, 64);
    Planes p(64, 48);
    // The 16-pixel kernel reaches about 8 pixels from its centre, and the nearest edge is 20 away
    // from these pixels, so no bloom leaves the image and the sums can be compared whole.
    p.set(30, 20, 4.0f, 5.0f, 3.0f);
    // Y = 1.4 lies on the slope of the mask, at 1 / (1 + e^-1) = 0.73, so a mask that merely
    // switched on or off would miss the expected sum.
    p.set(31, 21, 1.0f, 1.4f, 0.5f);
    p.set(33, 25, 0.2f, 0.2f, 0.2f);
    double before[3], masked[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        before[i] = p.c[i].sum();
    // The masked light is summed before applyBloom overwrites the planes. One mask value per
    // pixel, taken from its three channels together, weights all three.
    for (u32 y = 0; y < 48; ++y)
        for (u32 x = 0; x < 64; ++x) {
            const float m = CameraOptics::bloomMask(nullptr, p.c[0].at(x, y), p.c[1].at(x, y), p.c[2].at(x, y));
            for (int i = 0; i < 3; ++i)
                masked[i] += double(m) * p.c[i].at(x, y);
        }
    Recorder progress;
    optics.applyBloom(p.c[0], p.c[1], p.c[2], &progress, nullptr, 4, 2, 3);
    // Bloom adds the spread light and leaves the original in place, so the sum grows by the masked
    // light; the kernel itself must sum to 1 for this to hold.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p.c[i].sum(), before[i] + masked[i], 1e-4 * (before[i] + masked[i])) << "channel " << i;
    // The fractions are compared exactly and in order, so another progress report inside
    // applyBloom, or one fewer, has to be matched here.
    const std::vector<float> want{0.0f, 0.25f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
    EXPECT_EQ(progress.fractions, want);
    EXPECT_EQ(progress.lastStep, 2);
    EXPECT_EQ(progress.lastSteps, 3);
}

// The kernel here comes from the scene's bloom settings on first use. A lone bright pixel makes
// the convolution readable: each pixel must equal the kernel weight at its offset from that pixel.
TEST(LensEffects, BloomOfOneBrightPixelIsItsKernelAndLosesOnlyWhatFallsOutside)
{
    CameraSettings s;
    s.resolution[0] = 48;
    s.resolution[1] = 32;
    s.sensorExtra = "  .bloom.apply = \"atEnd\";\n  .bloom.uniform = 1;\n  .bloom.vertical = 0.2;\n";
    CameraScene scene(s);
    CameraOptics optics;
    optics.setScene(scene.scene);
    ASSERT_TRUE(optics.bloomEnabled());
    // The setting atEnd enables bloom for the final image only, so the question about each level
    // must be answered with no.
    EXPECT_FALSE(optics.bloomEachLevel());

    Planes p(48, 32);
    const u32 cx = 20, cy = 14;
    const float v = 3.0f;
    p.set(cx, cy, v, v, v);
    // The capture starts before the first application because the kernel is prepared inside it,
    // and the message about that is counted.
    log_capture::LogCapture log;
    optics.applyBloom(p.c[0], p.c[1], p.c[2], nullptr, nullptr, 4, 0, 1);
    ASSERT_TRUE(optics.bloomDone && optics.bloomOk);
    EXPECT_EQ(log.count("Initialize bloom data..."), 1);
    const ImageFloat& K = optics.lensEffects[1].kernels[1].image;
    // The kernel is square, with twice the image's longer side, 2 * 48 = 96, so from any pixel it
    // covers the whole image.
    ASSERT_EQ(K.size(), ImageSize(96, 96));
    const double m = CameraOptics::bloomMask(nullptr, v, v, v);
    double inside = 0;
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 48; ++x) {
            // The kernel's centre, index 48, is laid on the bright pixel. Across the image x + 48
            // - 20 runs from 28 to 75 and y + 48 - 14 from 34 to 65, so the lookup stays within
            // 96.
            const double k = K.at(x + 48 - cx, y + 48 - cy);
            inside += k;
            // The pixel keeps its own value v, and every pixel including that one gains the masked
            // light times its kernel weight.
            const double want = (x == cx && y == cy ? v : 0.0) + m * v * k;
            // The small absolute term keeps the check meaningful in the kernel's tails, where a
            // purely relative tolerance would shrink below the rounding error of the transforms.
            for (int i = 0; i < 3; ++i)
                ASSERT_NEAR(p.c[i].at(x, y), want, 1e-4 * want + 1e-7) << "channel " << i << " at " << x << "," << y;
        }
    EXPECT_NEAR(p.c[1].sum(), v + m * v * inside, 1e-4 * (v + m * v * inside));

    // A second application reuses the kernel.
    optics.applyBloom(p.c[0], p.c[1], p.c[2], nullptr, nullptr, 4, 0, 1);
    EXPECT_EQ(log.count("Initialize bloom data..."), 1);
    EXPECT_EQ(log.count("Compute bloom..."), 2);

    // New bloom settings prepare a new kernel.
    sdk::Node sensor = scene.camera[String("sensor")].asNode(false, nullptr);
    // The setting changes in the scene itself and setScene is not called again, so the next
    // application has to notice the change on its own.
    ASSERT_TRUE(sensor[String("bloom")][String("uniform")].set(2.0));
    optics.applyBloom(p.c[0], p.c[1], p.c[2], nullptr, nullptr, 4, 0, 1);
    EXPECT_EQ(log.count("Initialize bloom data..."), 2);
}

TEST(LensEffects, DiffractionOfOneBrightPixelIsItsKernelAndKeepsItsLight)
{
    CameraSettings s;
    s.resolution[0] = 32;
    s.resolution[1] = 32;
    s.fStop = 16; // 4096-pixel aperture image
    s.shape = "straight";
    s.blades = 6;
    s.rotation = 20;
    s.lensExtra = "  .aperture.diffraction = \"atEnd\";\n";
    CameraScene scene(s);
    CameraOptics optics;
    optics.setScene(scene.scene);
    ASSERT_TRUE(optics.diffractionEnabled());
    // The straight shape with six blades must reach the optics as a six-cornered polygon.
    ASSERT_EQ(optics.aperturePolygon().size(), 6u);

    // Twice the resolution: the kernel's pixel is the image's.
    Planes p(64, 64);
    // Each channel gets a different value, so a channel convolved with another's data would not
    // match.
    p.set(32, 32, 1.0f, 2.0f, 0.5f);
    log_capture::LogCapture log;
    Recorder progress;
    optics.applyDiffraction(p.c[0], p.c[1], p.c[2], &progress, 8, 1, 3);
    ASSERT_TRUE(optics.diffractionDone && optics.diffractionOk);
    EXPECT_EQ(log.count("Initialize diffraction data..."), 1);
    // Diffraction's last report is 0.99, whereas bloom's reports end at 1.
    EXPECT_EQ(progress.fractions.back(), 0.99f);
    const float values[3] = {1.0f, 2.0f, 0.5f};
    for (int i = 0; i < 3; ++i) {
        // Diffraction has a kernel per channel, each with its own size, while bloom uses the one
        // at index 1 for all three.
        const ImageFloat& K = optics.lensEffects[0].kernels[i].image;
        ASSERT_FALSE(K.empty());
        const ox::tovra::ImageSize size = optics.lensEffects[0].sizes[i];
        double inside = 0;
        for (u32 y = 0; y < 64; ++y)
            for (u32 x = 0; x < 64; ++x) {
                // The offsets are signed because they can be negative: for a kernel of width 20, x
                // = 0 gives 0 - 32 + 10 = -22, which is off the kernel and counts as weight 0.
                // Unsigned arithmetic would wrap round instead.
                const i64 kx = i64(x) - 32 + size.x / 2, ky = i64(y) - 32 + size.y / 2;
                const double k = kx >= 0 && ky >= 0 && kx < i64(K.width) && ky < i64(K.height)
                                     ? K.at(u32(kx), u32(ky))
                                     : 0.0;
                inside += k;
                // Unlike bloom, diffraction replaces the light: the bright pixel keeps only its
                // centre weight, and nothing of the original is added.
                ASSERT_NEAR(p.c[i].at(x, y), values[i] * k, 1e-4 * values[i] * k + 1e-7) << x << "," << y;
            }
        // The light that stays on the image is the kernel's share inside it.
        EXPECT_NEAR(p.c[i].sum(), values[i] * inside, 1e-4 * values[i] * inside) << "channel " << i;
        // Without this bound a kernel of zeros, or one lying mostly outside the image, could pass
        // the comparisons above.
        EXPECT_GT(inside, 0.9);
    }

    // Light well inside the image is kept whole.
    Planes wide(64, 64);
    for (u32 y = 30; y < 34; ++y)
        for (u32 x = 28; x < 36; ++x)
            wide.set(x, y, 1.0f, 1.0f, 1.0f);
    CameraOptics small;
    // Setting the flags makes these optics use the kernels computed below; they have no scene to
    // prepare any from.
    small.diffractionDone = small.diffractionOk = 1;
    ImageFloat aperture;
    ox::tovra::renderApertureImage(aperture, ImageFloat(), 0.0f, 2, {}, 1.0f, 1.0f, 8.0f, 256, 2);
    ASSERT_TRUE(small.lensEffects[0].computeDiffractionKernels(aperture, 24, 256, 32, 7.25e-4f, 2.0f, 2));
    // A kernel of at most 24 pixels reaches about 12 from its centre. The lit block spans x 28 to
    // 35 and y 30 to 33, so its light stays well inside the 64 pixels.
    ASSERT_LE(small.lensEffects[0].sizes[1].x, 24u);
    // The three planes are filled alike, so one sum, 8 * 4 = 32, is the reference for all of them.
    const double before = wide.c[1].sum();
    small.applyDiffraction(wide.c[0], wide.c[1], wide.c[2], nullptr, 2, 0, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(wide.c[i].sum(), before, 1e-4 * before) << "channel " << i;

    // A second application reuses the kernels.
    optics.applyDiffraction(p.c[0], p.c[1], p.c[2], nullptr, 8, 1, 3);
    EXPECT_EQ(log.count("Initialize diffraction data..."), 1);
    EXPECT_EQ(log.count("Compute diffraction..."), 3); // with the small optics' one
}

// What applying the final image's effects will take, measured ahead on a
// clock that moves half a second at each reading: one timed convolution per
// effect, times its transforms, with the margin.
TEST(LensEffects, FinalEffectsAreTimedAheadOnTheClockGiven)
{
    CameraOptics optics;
    // Both effects are prepared by hand first, so that prepareFinalEffects only has to time them.
    presetBloom(optics, 16, 1.0f, 0.3f, 64);
    optics.diffractionDone = optics.diffractionOk = 1;
    ImageFloat aperture;
    ox::tovra::renderApertureImage(aperture, ImageFloat(), 0.0f, 2, {}, 1.0f, 1.0f, 8.0f, 256, 2);
    ASSERT_TRUE(optics.lensEffects[0].computeDiffractionKernels(aperture, 24, 256, 32, 7.25e-4f, 2.0f, 2));
    int readings = 0;
    // Each reading is half a second after the one before, so a start and a stop always measure 0.5
    // seconds. The count is captured by reference, so resetting it for a case also restarts the
    // clock.
    const auto clock = [&readings] { return 0.5 * double(readings++); };
    struct Case {
        bool diffraction, bloom;
        double convolutions;
    };
    const Case cases[] = {
        {true, true, CameraOptics::kDiffractionConvolutions + CameraOptics::kBloomConvolutions},
        {true, false, CameraOptics::kDiffractionConvolutions},
        {false, true, CameraOptics::kBloomConvolutions},
        {false, false, 0.0},
    };
    for (const Case& c : cases) {
        readings = 0;
        // With both effects on, each contributes its own count of convolutions times 0.5 seconds,
        // and the margin multiplies the total.
        const double seconds = optics.prepareFinalEffects(ImageSize(64, 64), c.diffraction, c.bloom, 2, clock);
        EXPECT_DOUBLE_EQ(seconds, 0.5 * c.convolutions * CameraOptics::kLensEffectMargin)
            << c.diffraction << c.bloom;
        // Two readings per requested effect show that exactly one convolution is timed for it, and
        // that nothing is timed when no effect is asked for.
        EXPECT_EQ(readings, 2 * (int(c.diffraction) + int(c.bloom)));
    }
    // The kernels stay prepared for the application.
    EXPECT_TRUE(optics.readyDiffraction(nullptr, 2, 0, 1));
    EXPECT_TRUE(optics.readyBloom(ImageSize(64, 64), 2));
}

TEST(LensEffects, EmptyOnePixelMismatchedAndOversizedImages)
{
    CameraOptics optics;
    // No extent is given here, so the spectrum fits only small images; the 40 x 40 image further
    // down relies on that.
    presetBloom(optics, 16, 1.0f, 0.0f);
    Planes empty(0, 0);
    optics.applyBloom(empty.c[0], empty.c[1], empty.c[2], nullptr, nullptr, 2, 0, 1);
    EXPECT_TRUE(empty.c[0].empty());

    Planes one(1, 1);
    one.set(0, 0, 2.0f, 2.0f, 2.0f);
    optics.applyBloom(one.c[0], one.c[1], one.c[2], nullptr, nullptr, 2, 0, 1);
    // The 16-pixel kernel has its centre at (8, 8). On a one-pixel image only that weight stays
    // inside, so the result is the pixel plus its masked light times this weight.
    const double k = optics.lensEffects[1].kernels[1].image.at(8, 8);
    const double m = CameraOptics::bloomMask(nullptr, 2.0f, 2.0f, 2.0f);
    EXPECT_NEAR(one.c[1].at(0, 0), 2.0 + m * 2.0 * k, 1e-5);

    // Channels of different sizes are left alone.
    Planes a(8, 8);
    a.set(4, 4, 9, 9, 9);
    // Only the third channel is replaced, so the check has to compare all three sizes and not just
    // the first two.
    a.c[2].createZero(ImageSize(4, 8));
    optics.applyBloom(a.c[0], a.c[1], a.c[2], nullptr, nullptr, 2, 0, 1);
    EXPECT_EQ(a.c[1].at(4, 4), 9.0f);
    EXPECT_EQ(a.c[1].sum(), 9.0);

    // An image larger than the kernel was made for would wrap around: left alone.
    Planes big(40, 40);
    big.set(1, 1, 9, 9, 9);
    log_capture::LogCapture log;
    optics.applyBloom(big.c[0], big.c[1], big.c[2], nullptr, nullptr, 2, 0, 1);
    // The image is left exactly as it was, and the log says why.
    EXPECT_EQ(big.c[1].sum(), 9.0);
    EXPECT_EQ(log.count("larger than its kernel"), 1);

    // A first preparation from a one-pixel image builds a 2 x 2 kernel.
    CameraSettings s;
    s.sensorExtra = "  .bloom.apply = \"eachLevel\";\n  .bloom.uniform = 2;\n";
    CameraScene scene(s);
    CameraOptics real;
    real.setScene(scene.scene);
    ASSERT_TRUE(real.bloomEachLevel());
    Planes tiny(1, 1);
    tiny.set(0, 0, 5, 5, 5);
    real.applyBloom(tiny.c[0], tiny.c[1], tiny.c[2], nullptr, nullptr, 2, 0, 1);
    // The size rule gives twice the longer side, 2 * 1 = 2.
    EXPECT_EQ(real.lensEffects[1].sizes[1], ImageSize(2, 2));
    EXPECT_TRUE(std::isfinite(tiny.c[1].at(0, 0)));
    // Bloom only adds light, so the pixel cannot fall below the 5 it started with.
    EXPECT_GE(tiny.c[1].at(0, 0), 5.0f);
}

TEST(LensEffects, NonFinitePixelsAreDroppedNotSpread)
{
    CameraOptics optics;
    presetBloom(optics, 16, 1.0f, 0.0f, 32);
    Planes p(32, 32);
    // A bright finite pixel gives the bloom real light to spread beside the bad ones.
    p.set(10, 10, 5, 5, 5);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each value of a transform depends on all of its inputs, so a single NaN or infinity left in
    // would spoil the whole plane.
    p.set(20, 20, nan, nan, nan);
    p.set(25, 5, inf, inf, inf);
    log_capture::LogCapture log;
    optics.applyBloom(p.c[0], p.c[1], p.c[2], nullptr, nullptr, 2, 0, 1);
    // Each bad pixel is dropped from each of the three channels.
    EXPECT_EQ(optics.nonFinitePixels, 6u);
    EXPECT_EQ(log.count("Bloom dropped 6 pixels"), 1);
    // The two bad pixels are left out of this check; everything around them must have stayed
    // finite.
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 32; ++x)
            if (!((x == 20 && y == 20) || (x == 25 && y == 5))) {
                ASSERT_TRUE(std::isfinite(p.c[1].at(x, y))) << x << "," << y;
            }

    CameraOptics diffraction;
    diffraction.diffractionDone = diffraction.diffractionOk = 1;
    ImageFloat aperture;
    ox::tovra::renderApertureImage(aperture, ImageFloat(), 0.0f, 2, {}, 1.0f, 1.0f, 8.0f, 128, 2);
    ASSERT_TRUE(diffraction.lensEffects[0].computeDiffractionKernels(aperture, 32, 128, 32, 7.25e-4f, 2.0f, 2));
    Planes q(32, 32);
    // Only two of the three channels are bad here. The count is per channel, so it must come to 2,
    // with the finite Y value not counted.
    q.set(3, 3, nan, 1.0f, inf);
    diffraction.applyDiffraction(q.c[0], q.c[1], q.c[2], nullptr, 2, 0, 1);
    EXPECT_EQ(diffraction.nonFinitePixels, 2u);
    // No pixel is excepted this time: diffraction writes the convolved light in place of the
    // original, so the bad pixel must come out finite too.
    for (int i = 0; i < 3; ++i)
        for (u64 k = 0; k < 32 * 32; ++k)
            ASSERT_TRUE(std::isfinite(q.c[i].pixels[k]));
}

// The dirt image is laid on pixel for pixel from the corner at (0, 0) and not stretched to the
// image: a 4 x 3 image halves x below 4 and y below 3, and the rest keeps its value.
TEST(LensEffects, SensorDirtMultipliesOnlyWhereItCovers)
{
    CameraOptics optics;
    optics.dirtDone = optics.dirtOk = 1;
    optics.dirtImage.createZero(ImageSize(4, 3));
    optics.dirtImage.fill(0.5f);
    Planes p(8, 8);
    for (ImageFloat& c : p.c)
        c.fill(1.0f);
    optics.applySensorDirt(p.c[0], p.c[1], p.c[2]);
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
            EXPECT_EQ(p.c[2].at(x, y), x < 4 && y < 3 ? 0.5f : 1.0f) << x << "," << y;
}

TEST(LensEffects, GratingMaskOnlyFromASquareRgbBuffer)
{
    CameraSettings plain;
    CameraScene plainScene(plain);
    CameraOptics none;
    none.setScene(plainScene.scene);
    // A rotation left from before must be cleared when the lens has no grating; starting from 1
    // makes the reset visible.
    none.gratingRotation = 1.0f;
    // Having no grating filter counts as success, with an empty mask.
    EXPECT_TRUE(none.loadGratingMask());
    EXPECT_EQ(none.gratingRotation, 0.0f);
    EXPECT_TRUE(none.gratingMask.empty());

    // A grating whose buffer holds no image keeps the mask there was.
    CameraSettings s;
    s.prelude = "gratingFilter grating1:\n  .rotation = 30;\n";
    s.lensExtra = "  .filters[0] = grating1;\n";
    CameraScene scene(s);
    CameraOptics optics;
    optics.setScene(scene.scene);
    ASSERT_TRUE(optics.gratingFilterNode());
    // A recognisable mask is put in place first, to show whether a load without an image disturbs
    // it.
    optics.gratingMask.createZero(ImageSize(4, 4));
    optics.gratingMask.fill(0.25f);
    // Whether the filter node yields an image depends on the renderer that runs the test, so both
    // outcomes are accepted and each is checked by its own rule.
    const bool loaded = optics.loadGratingMask();
    // The rotation is taken over whether or not a mask was loaded, and converted from degrees: 30
    // becomes about 0.5236.
    EXPECT_NEAR(optics.gratingRotation, 30.0 * M_PI / 180.0, 1e-6);
    if (loaded) {
        // A drawn grating: square, grey values within [0, 1].
        EXPECT_EQ(optics.gratingMask.width, optics.gratingMask.height);
        EXPECT_LE(optics.gratingMask.maxValue(), 1.0f + 1e-6f);
    } else {
        EXPECT_EQ(optics.gratingMask.size(), ImageSize(4, 4));
        EXPECT_EQ(optics.gratingMask.at(3, 3), 0.25f);
    }
}

// Diffraction is set to atEnd and bloom to eachLevel, so the two differ in when they run, and the
// choice for a refresh must differ from that for the final image.
TEST(LensEffects, ThePostProcessOrderAndChoices)
{
    CameraSettings s;
    s.shape = "straight";
    s.lensExtra = "  .aperture.diffraction = \"atEnd\";\n";
    s.sensorExtra = "  .bloom.apply = \"eachLevel\";\n  .bloom.uniform = 1;\n";
    CameraScene scene(s);
    CameraOptics optics;
    optics.setScene(scene.scene);
    const ox::tovra::post::LensEffectSteps steps = ox::tovra::post::lensEffectSteps(optics, 4);
    // Of four steps, diffraction takes number 2 and bloom number 3, so bloom works on the image
    // that diffraction has already spread.
    EXPECT_EQ(steps.diffraction, 2);
    EXPECT_EQ(steps.bloom, 3);
    // The second argument tells whether the image is final. During a refresh only the effect set
    // to eachLevel runs.
    const auto refresh = ox::tovra::post::lensEffectsFor(optics, false);
    EXPECT_FALSE(refresh.diffraction);
    EXPECT_TRUE(refresh.bloom);
    // The final image gets both effects, while dirt stays off because the scene does not ask for
    // it.
    const auto final = ox::tovra::post::lensEffectsFor(optics, true);
    EXPECT_TRUE(final.diffraction && final.bloom && !final.dirt);

    CameraSettings plain;
    CameraScene plainScene(plain);
    CameraOptics none;
    none.setScene(plainScene.scene);
    EXPECT_FALSE(ox::tovra::post::lensEffectsFor(none, true).any());
    EXPECT_EQ(ox::tovra::post::lensEffectSteps(none, 2).diffraction, 1);

    // Nothing to apply leaves an XYZ image untouched.
    ox::tovra::ImageRgb xyz;
    ASSERT_TRUE(xyz.create(4, 4));
    for (u64 i = 0; i < 16; ++i)
        xyz.pixels[i] = ox::math::RgbT<float>(1, 2, 3);
    EXPECT_TRUE(ox::tovra::post::applyLensEffectsXyz(none, xyz, nullptr, ox::tovra::post::lensEffectsFor(none, true), 2));
    // The three components differ, so the middle one still being 2 shows that the values were
    // neither scaled nor swapped.
    EXPECT_EQ(xyz.at(3, 3).g, 2.0f);
}

} // namespace
