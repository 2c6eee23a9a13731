// The Renderer as the engine's observer: how it stores a pass's image for the
// render view (scaled, flipped, alpha 255, no clamping), what a reader gets
// back, what the status and progress become with each event, and that
// readers never see an image half written while images keep arriving.

#include <gtest/gtest.h>

#include <maya/MImage.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <tovra_host/host.h>

#include "src/render_view.h"
#include "src/renderer.h"

namespace ox::tovra_maya {
namespace {

using math::RgbT;

// An engine image over pixels the test keeps, rows top first.
struct TestImage {
    TestImage(u64 w, u64 h, std::vector<RgbT<float>> rgb, math::RegionT<int> region = {})
        : pixels(std::move(rgb)), bytes(pixels.size()), image(w, h, region, bytes.data(), pixels.data())
    {
    }
    // The order of these members matters, since members are initialised in the order they are
    // declared: bytes takes its size from pixels once rgb has been moved in, and image then takes
    // pointers into both vectors. Moved above them, image would point at vectors not yet built.
    std::vector<RgbT<float>> pixels;
    std::vector<math::RgbaT<unsigned char>> bytes;
    tovra_sdk::Image image;
};

// Pixel (x, y) of a stored image; y counts rows from the bottom as stored.
std::vector<float> storedPixel(const MImage& image, unsigned x, unsigned y)
{
    unsigned w = 0, h = 0;
    image.getSize(w, h);
    // Four floats per pixel, rows of w pixels: in an image two wide, pixel (1, 1) starts at float
    // (1 * 2 + 1) * 4 = 12.
    const float* p = image.floatPixels() + (std::size_t(y) * w + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

class RendererTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no image, status or progress of one test
    // reaches the next. The pending flag of the render view lies outside this object and does
    // carry over.
    Renderer r;
};

TEST_F(RendererTest, StoresScaledPixelsBottomUpWithOpaqueAlpha)
{
    // Two rows: the top row holds the unclamped values.
    TestImage source(2, 2, {{1.0f, 0.5f, 2.0f}, {0.0f, 0.0f, 0.0f}, {0.25f, 0.0f, 1.0f}, {-1.0f, 3.0f, 0.1f}},
        {2, 2, 5, 7});
    r.onImage(String("beauty"), source.image);

    math::RegionT<int> region;
    MImage image;
    ASSERT_TRUE(r.passImage(String("beauty"), region, image));
    unsigned w = 0, h = 0;
    ASSERT_TRUE(image.getSize(w, h));
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(image.pixelType(), MImage::kFloat);
    EXPECT_EQ(region, (math::RegionT<int>{2, 2, 5, 7}));

    struct Case {
        unsigned x, y;
        std::vector<float> rgba;
    };
    // Each channel is the source value times 255, also outside 0 to 1: 2.0 becomes 510 and -1.0
    // becomes -255.
    const Case cases[] = {
        {0, 1, {255.0f, 127.5f, 510.0f, 255.0f}}, // the top row is stored last
        {1, 1, {0.0f, 0.0f, 0.0f, 255.0f}},
        {0, 0, {63.75f, 0.0f, 255.0f, 255.0f}},
        {1, 0, {-255.0f, 765.0f, 25.5f, 255.0f}},
    };
    for (const Case& c : cases) {
        const std::vector<float> got = storedPixel(image, c.x, c.y);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(got[i], c.rgba[i]) << c.x << "," << c.y << " channel " << i;
    }
}

TEST_F(RendererTest, LaterImagesOfAPassReplaceTheFirst)
{
    // The two images differ in size, region and value, so anything left over from the first would
    // show in the checks below.
    TestImage first(1, 1, {{0.1f, 0.1f, 0.1f}}, {1, 1, 0, 0});
    TestImage second(3, 1, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    r.onImage(String("beauty"), first.image);
    r.onImage(String("beauty"), second.image);
    // Filled with a value no image carries, so the empty region expected below must have been
    // written by passImage.
    math::RegionT<int> region{9, 9, 9, 9};
    MImage image;
    ASSERT_TRUE(r.passImage(String("beauty"), region, image));
    unsigned w = 0, h = 0;
    image.getSize(w, h);
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 1u);
    EXPECT_EQ(region, math::RegionT<int>());
    // Column 2 exists in the second image alone.
    EXPECT_FLOAT_EQ(storedPixel(image, 2, 0)[0], 255.0f);
}

TEST_F(RendererTest, PassesAreKeptApart)
{
    TestImage a(1, 1, {{1.0f, 0.0f, 0.0f}});
    TestImage b(1, 1, {{0.0f, 1.0f, 0.0f}});
    r.onImage(String("beauty"), a.image);
    r.onImage(String("normals"), b.image);
    math::RegionT<int> region;
    MImage image;
    // Read in the reverse order of delivery: a renderer that held just the latest image would fail
    // on the beauty pass.
    ASSERT_TRUE(r.passImage(String("normals"), region, image));
    EXPECT_FLOAT_EQ(storedPixel(image, 0, 0)[1], 255.0f);
    ASSERT_TRUE(r.passImage(String("beauty"), region, image));
    EXPECT_FLOAT_EQ(storedPixel(image, 0, 0)[0], 255.0f);
}

TEST_F(RendererTest, NoImageForAPassThatNeverHadOneOrAfterForgetting)
{
    math::RegionT<int> region{1, 2, 3, 4};
    MImage image;
    // The image has pixels beforehand, so the null pointer expected below shows that a failed read
    // empties its outputs instead of leaving them as they were.
    image.create(2, 2, 4, MImage::kFloat);
    EXPECT_FALSE(r.passImage(String("beauty"), region, image));
    EXPECT_EQ(region, math::RegionT<int>());
    EXPECT_EQ(image.floatPixels(), nullptr);

    TestImage source(1, 1, {{1, 1, 1}}, {1, 1, 0, 0});
    r.onImage(String("beauty"), source.image);
    r.forgetImages();
    // The failed read above emptied the region, so it is filled again to show that this one
    // empties it too.
    region = {1, 2, 3, 4};
    EXPECT_FALSE(r.passImage(String("beauty"), region, image));
    EXPECT_EQ(region, math::RegionT<int>());
}

TEST_F(RendererTest, ImagesWithoutFloatPixelsAreIgnored)
{
    std::vector<math::RgbaT<unsigned char>> bytes(4);
    const tovra_sdk::Image noFloats(2, 2, bytes.data(), nullptr);
    r.onImage(String("beauty"), noFloats);
    r.onImage(String("beauty"), tovra_sdk::Image());
    math::RegionT<int> region;
    MImage image;
    EXPECT_FALSE(r.passImage(String("beauty"), region, image));
}

TEST_F(RendererTest, AStoredImageRaisesTheRenderViewsPendingFlag)
{
    // A copy while the plug-in's engine runs nothing lowers the flag and draws nothing.
    tovra_host::resetHost();
    tovra_host::setMayaState(MGlobal::kInteractive);
    // Raised and then pumped, so that the flag is known to be down before the image arrives,
    // whatever earlier tests left behind.
    requestRenderViewUpdate();
    EXPECT_TRUE(pumpRenderView());
    EXPECT_FALSE(isRenderViewUpdatePending());
    EXPECT_TRUE(tovra_host::renderViewFrames().empty());

    TestImage source(1, 1, {{1, 1, 1}});
    r.onImage(String("beauty"), source.image);
    EXPECT_TRUE(isRenderViewUpdatePending());
    tovra_host::resetHost();
}

TEST_F(RendererTest, ProgressIsClampedAndLevelProgressIsSpelledOut)
{
    struct Case {
        double in;
        double stored;
    };
    // NaN needs its own case because every ordered comparison with it is false, so a plain clamp
    // can hand it through; it has to be stored as 0.
    const Case cases[] = {{1.7, 1.0}, {-0.2, 0.0}, {0.4, 0.4}, {std::numeric_limits<double>::quiet_NaN(), 0.0}};
    for (const Case& c : cases) {
        r.onProgress(String("beauty"), tovra_sdk::Progress(String("Rendering"), c.in));
        EXPECT_DOUBLE_EQ(r.progress(), c.stored) << c.in;
    }
    r.onProgress(String("beauty"), tovra_sdk::Progress(String("Rendering"), 0.5));
    EXPECT_EQ(std::string(r.status().buf()), std::string(tovra_sdk::Progress(String("Rendering"), 0.5).toString().buf()));

    // With a level the status is a line composed of level, bench and elapsed time; without one, as
    // above, it is the progress's own text.
    const tovra_sdk::Progress level(String("Rendering"), 0.25, 7, 65, 0, 0, 1234);
    r.onProgress(String("beauty"), level);
    EXPECT_EQ(std::string(r.status().buf()),
        std::string("Level 7 | Bench 1234 | Elapsed ") + level.elapsedToString().buf());
    EXPECT_DOUBLE_EQ(r.progress(), 0.25);
}

TEST_F(RendererTest, StatusFollowsTheEngineEvents)
{
    r.onStatus(String("beauty"), String("Preparing"));
    EXPECT_EQ(std::string(r.status().buf()), "Preparing");
    r.onError(String("beauty"), String("Texture missing"));
    EXPECT_EQ(std::string(r.status().buf()), "Texture missing");

    r.onProgress(String("beauty"), tovra_sdk::Progress(String("Rendering"), 0.3));
    const String before = r.status();
    // Stopping leaves text and progress alone; the stopped event below empties the text and sets
    // progress to 1, though 0.3 was the last value reported.
    r.onStopping(String("beauty"));
    EXPECT_EQ(std::string(r.status().buf()), std::string(before.buf()));
    EXPECT_DOUBLE_EQ(r.progress(), 0.3);

    r.onStopped(String("beauty"));
    EXPECT_TRUE(r.status().isEmpty());
    EXPECT_DOUBLE_EQ(r.progress(), 1.0);

    r.onStatus(String(), String("x"));
    r.onStarting();
    EXPECT_TRUE(r.status().isEmpty());
    EXPECT_DOUBLE_EQ(r.progress(), 0.0);
    // Sets both text and progress again, so that onStarted has to reset them itself and cannot
    // pass on what onStarting did.
    r.onProgress(String(), tovra_sdk::Progress(String("Rendering"), 0.6));
    r.onStarted(String("beauty"));
    EXPECT_TRUE(r.status().isEmpty());
    EXPECT_DOUBLE_EQ(r.progress(), 0.0);
}

// Images of one value each arrive from two threads while the main thread
// reads: every image read holds one value throughout.
TEST_F(RendererTest, ReadersNeverSeeAHalfWrittenImage)
{
    constexpr u64 w = 64, h = 32;
    std::atomic<bool> done{false};
    auto deliver = [&](float base) {
        for (int i = 0; i < 200; ++i) {
            // One thread sends 0 to 199, the other 1000 to 1199, so no two images share a value
            // and a mixture of two would show.
            const float v = base + float(i);
            TestImage img(w, h, std::vector<RgbT<float>>(w * h, RgbT<float>(v)));
            // The image and its pixels are gone at the end of this iteration, so onImage must have
            // taken its own copy before it returns.
            r.onImage(String("beauty"), img.image);
            r.onProgress(String("beauty"), tovra_sdk::Progress(String("Rendering"), double(i) / 200.0));
        }
    };
    std::thread a(deliver, 0.0f);
    std::thread b(deliver, 1000.0f);
    // Joining on a third thread leaves the main one free to read meanwhile; done turns true after
    // both have delivered everything.
    std::thread waiter([&] {
        a.join();
        b.join();
        done = true;
    });
    int reads = 0;
    bool consistent = true;
    // Reads while images arrive, and once more after the last one.
    for (bool last = false; !last;) {
        // Loaded before the read, not after it: once it is true, the read that follows is bound to
        // find an image, even if both threads finished before the loop began.
        last = done.load();
        math::RegionT<int> region;
        MImage image;
        if (!r.passImage(String("beauty"), region, image))
            continue;
        ++reads;
        const float* p = image.floatPixels();
        const float first = p[0];
        for (u64 i = 0; i < w * h; ++i)
            consistent = consistent && p[i * 4] == first && p[i * 4 + 3] == 255.0f;
        (void)r.status();
        (void)r.progress();
    }
    waiter.join();
    // Without a single read the consistency check would pass without having compared anything.
    EXPECT_GT(reads, 0);
    EXPECT_TRUE(consistent);
}

} // namespace
} // namespace ox::tovra_maya
