// The copy of the renderer's latest beauty image into the host's render view:
// the part of the image a region draws (a one-pixel border left out, clipped
// to the image, nothing for a region without an inside), when the view is
// started again, what a change of the interactive region accepts, and the
// pending flag: lowered by a copy, raised again when the copy fails, and a
// copy that draws even when nothing is pending.
//
// The plug-in's engine has rendered the quad scene once and still counts as
// running; the images copied are then handed to the renderer directly.

#include <gtest/gtest.h>

#include <maya/MGlobal.h>
#include <maya/MRenderView.h>

#include <string>
#include <vector>

#include <tovra_host/host.h>

#include "render_scene_support.h"
#include "src/render_view.h"
#include "src/renderer.h"

namespace ox::tovra_maya {
namespace {

using math::RegionT;

TEST(RegionBounds, InsideOfTheRegionClippedToTheImage)
{
    struct Case {
        const char* what;
        RegionT<int> region;
        u32 w, h;
        bool empty;
        u32 minX, maxX, minY, maxY;
    };
    const Case cases[] = {
        {"inside", {100, 50, 10, 20}, 640, 480, false, 11, 108, 411, 458},
        {"three by three", {3, 3, 0, 0}, 8, 8, false, 1, 1, 6, 6},
        {"two wide", {2, 10, 4, 4}, 64, 48, true, 0, 0, 0, 0},
        {"one high", {10, 1, 4, 4}, 64, 48, true, 0, 0, 0, 0},
        {"zero wide, some high", {0, 10, 4, 4}, 64, 48, true, 0, 0, 0, 0},
        {"negative size", {-5, -5, 4, 4}, 64, 48, true, 0, 0, 0, 0},
        {"right of the image", {10, 10, 70, 4}, 64, 48, true, 0, 0, 0, 0},
        {"below the image", {10, 10, 4, 60}, 64, 48, true, 0, 0, 0, 0},
        {"over the right edge", {20, 10, 60, 4}, 64, 48, false, 61, 63, 35, 42},
        {"over the top left corner", {10, 10, -4, -3}, 64, 48, false, 0, 4, 42, 47},
        {"larger than the image", {200, 200, -50, -50}, 64, 48, false, 0, 63, 0, 47},
        {"empty image", {10, 10, 1, 1}, 0, 0, true, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const RegionBounds b = regionBounds(c.region, c.w, c.h);
        EXPECT_EQ(b.empty, c.empty) << c.what;
        if (b.empty || c.empty)
            continue;
        EXPECT_EQ(b.minX, c.minX) << c.what;
        EXPECT_EQ(b.maxX, c.maxX) << c.what;
        EXPECT_EQ(b.minY, c.minY) << c.what;
        EXPECT_EQ(b.maxY, c.maxY) << c.what;
    }
}

// An engine image whose pixel (x, y), y counted from the top, holds
// (x, y, 1) / 255, so that the render view receives (x, y, 1, 255).
struct CoordinateImage {
    CoordinateImage(u64 w, u64 h, RegionT<int> region = {}) : pixels(w * h), bytes(w * h)
    {
        for (u64 y = 0; y < h; ++y)
            for (u64 x = 0; x < w; ++x)
                pixels[y * w + x] = {float(x) / 255.0f, float(y) / 255.0f, 1.0f / 255.0f};
        image = tovra_sdk::Image(w, h, region, bytes.data(), pixels.data());
    }
    std::vector<math::RgbT<float>> pixels;
    std::vector<math::RgbaT<unsigned char>> bytes;
    tovra_sdk::Image image;
};

class RenderViewCopy : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new render_test::ScratchFolder;
        tovra_host::resetHost();
        resetRenderer();
        tovra_sdk::Engine e = engine();
        e.disableInteractiveMode();
        tovra_sdk::Scene live = liveScene();
        ASSERT_TRUE(render_test::readQuadScene(live, folder->path.string()));
        live.settings(true)[String("outputDir")].set(String(folder->path.string().c_str()));
        ASSERT_TRUE(e.start());
        render_test::waitUntilRendered(e);
        ASSERT_TRUE(e.running());
    }
    static void TearDownTestSuite()
    {
        resetRenderer();
        engine().enableInteractiveMode();
        tovra_host::resetHost();
        delete folder;
        folder = nullptr;
    }
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::setMayaState(MGlobal::kInteractive);
        clearRenderViewState();
        std::lock_guard<std::mutex> lock(renderViewMutex());
        renderViewState().regionChanged = false;
        renderViewState().previousRegion = RegionT<int>();
    }

    static String pass() { return liveScene().beautyPass().name(); }
    static void deliver(const CoordinateImage& image) { renderer()->onImage(pass(), image.image); }

    static unsigned updates()
    {
        const auto frames = tovra_host::renderViewFrames();
        return frames.empty() ? 0 : frames.back().updates;
    }

    // The render view's pixel (x, y), y counted from the bottom.
    static std::vector<float> viewPixel(unsigned x, unsigned y)
    {
        const tovra_host::RenderViewFrame f = tovra_host::renderViewFrames().back();
        const float* p = &f.pixels[(std::size_t(y) * f.width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // Whether the view shows the coordinate image of height h at (x, y) (y from the bottom).
    static bool showsImageAt(unsigned x, unsigned y, unsigned h)
    {
        const std::vector<float> p = viewPixel(x, y);
        return std::abs(p[0] - float(x)) < 1e-3f && std::abs(p[1] - float(h - 1 - y)) < 1e-3f
            && std::abs(p[2] - 1.0f) < 1e-4f && p[3] == 255.0f;
    }

    static render_test::ScratchFolder* folder;
};

render_test::ScratchFolder* RenderViewCopy::folder = nullptr;

TEST_F(RenderViewCopy, StartsTheViewOnceAndAgainForAnotherSize)
{
    const CoordinateImage image(64, 48);
    deliver(image);
    ASSERT_TRUE(pumpRenderView());
    auto frames = tovra_host::renderViewFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].width, 64u);
    EXPECT_EQ(frames[0].height, 48u);
    EXPECT_EQ(frames[0].updates, 1u);
    for (unsigned y : {0u, 20u, 47u})
        for (unsigned x : {0u, 33u, 63u})
            EXPECT_TRUE(showsImageAt(x, y, 48)) << x << "," << y;

    deliver(image);
    ASSERT_TRUE(pumpRenderView());
    // Nothing new: nothing drawn.
    ASSERT_TRUE(pumpRenderView());
    frames = tovra_host::renderViewFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].updates, 2u);

    const CoordinateImage smaller(32, 16);
    deliver(smaller);
    ASSERT_TRUE(pumpRenderView());
    frames = tovra_host::renderViewFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0].ended);
    EXPECT_EQ(frames[1].width, 32u);
    EXPECT_EQ(frames[1].height, 16u);
    EXPECT_EQ(frames[1].updates, 1u);
}

TEST_F(RenderViewCopy, ACopyLowersTheFlagAndAFailedOneRaisesItAgain)
{
    const CoordinateImage image(64, 48);
    deliver(image);
    ASSERT_TRUE(isRenderViewUpdatePending());
    ASSERT_TRUE(pumpRenderView());
    EXPECT_FALSE(isRenderViewUpdatePending());

    // Without a beauty pass in the live scene the copy fails: the image stays pending.
    tovra_sdk::Node settings = liveScene().settings(false);
    const tovra_sdk::Node beauty = liveScene().beautyPass();
    ASSERT_TRUE(settings[String("beautyPass")].set(tovra_sdk::Node()));
    renderer()->onImage(beauty.name(), image.image);
    EXPECT_FALSE(pumpRenderView());
    EXPECT_TRUE(isRenderViewUpdatePending());
    ASSERT_TRUE(settings[String("beautyPass")].set(beauty));
    EXPECT_TRUE(pumpRenderView());
    EXPECT_FALSE(isRenderViewUpdatePending());
}

TEST_F(RenderViewCopy, TheTimerCopiesOnlyWithARenderEditor)
{
    const CoordinateImage image(64, 48);
    deliver(image);
    tovra_host::setMayaState(MGlobal::kBatch);
    renderViewTimerCallback(0.033f, 0.0f, nullptr);
    EXPECT_TRUE(isRenderViewUpdatePending());
    EXPECT_TRUE(tovra_host::renderViewFrames().empty());
    tovra_host::setMayaState(MGlobal::kInteractive);
    renderViewTimerCallback(0.033f, 0.0f, nullptr);
    EXPECT_FALSE(isRenderViewUpdatePending());
    EXPECT_EQ(updates(), 1u);
}

TEST_F(RenderViewCopy, TheUngatedCopyDrawsWithoutAPendingImage)
{
    const CoordinateImage image(64, 48);
    deliver(image);
    ASSERT_TRUE(pumpRenderView());
    ASSERT_EQ(updates(), 1u);
    ASSERT_TRUE(pumpRenderView());
    EXPECT_EQ(updates(), 1u);
    ASSERT_TRUE(pumpRenderViewNow());
    EXPECT_EQ(updates(), 2u);
}

TEST_F(RenderViewCopy, ARegionDrawsItsInsideAndNothingOfANarrowOne)
{
    struct Case {
        const char* what;
        RegionT<int> region;
        bool drawn;
    };
    const Case cases[] = {
        {"inside", {20, 10, 5, 6}, true},
        {"over the right edge", {20, 10, 60, 4}, true},
        {"two wide", {2, 10, 5, 6}, false},
        {"two high", {10, 2, 5, 6}, false},
        {"outside", {10, 10, 80, 60}, false},
    };
    for (const Case& c : cases) {
        // A fresh view each time: nothing of an earlier case shows through.
        tovra_host::resetHost();
        tovra_host::setMayaState(MGlobal::kInteractive);
        clearRenderViewState();
        const unsigned framesBefore = 0;
        const CoordinateImage image(64, 48, c.region);
        deliver(image);
        EXPECT_TRUE(pumpRenderView()) << c.what;
        const auto frames = tovra_host::renderViewFrames();
        if (!c.drawn) {
            EXPECT_EQ(frames.size(), framesBefore) << c.what;
            continue;
        }
        ASSERT_EQ(frames.size(), framesBefore + 1) << c.what;
        const RegionBounds b = regionBounds(c.region, 64, 48);
        unsigned left = 0, right = 0, bottom = 0, top = 0;
        ASSERT_TRUE(MRenderView::getRenderRegion(left, right, bottom, top));
        EXPECT_EQ(left, b.minX) << c.what;
        EXPECT_EQ(right, b.maxX) << c.what;
        EXPECT_EQ(bottom, b.minY) << c.what;
        EXPECT_EQ(top, b.maxY) << c.what;
        EXPECT_EQ(frames.back().updates, 1u);
        for (unsigned y = 0; y < 48; ++y)
            for (unsigned x = 0; x < 64; ++x) {
                const bool inside = x >= b.minX && x <= b.maxX && y >= b.minY && y <= b.maxY;
                if (inside)
                    EXPECT_TRUE(showsImageAt(x, y, 48)) << c.what << " " << x << "," << y;
                else
                    EXPECT_EQ(viewPixel(x, y)[3], 0.0f) << c.what << " " << x << "," << y;
            }
    }
}

TEST_F(RenderViewCopy, AChangedRegionIsDrawnOnceUntilAnotherRegionComes)
{
    const RegionT<int> first{20, 10, 5, 6};
    const RegionT<int> second{30, 20, 10, 10};
    {
        std::lock_guard<std::mutex> lock(renderViewMutex());
        renderViewState().regionChanged = true;
    }
    const CoordinateImage a(64, 48, first);
    deliver(a);
    ASSERT_TRUE(pumpRenderView());
    EXPECT_EQ(updates(), 1u);
    {
        std::lock_guard<std::mutex> lock(renderViewMutex());
        EXPECT_FALSE(renderViewState().regionChanged);
        EXPECT_EQ(renderViewState().previousRegion, first);
        renderViewState().regionChanged = true;
    }
    // The same region after a change: not drawn, the change stays.
    deliver(a);
    ASSERT_TRUE(pumpRenderView());
    EXPECT_EQ(updates(), 1u);
    {
        std::lock_guard<std::mutex> lock(renderViewMutex());
        EXPECT_TRUE(renderViewState().regionChanged);
    }
    const CoordinateImage b(64, 48, second);
    deliver(b);
    ASSERT_TRUE(pumpRenderView());
    EXPECT_EQ(updates(), 2u);

    // A whole image right after a change is accepted; a view started for it
    // is a region render over the whole image.
    clearRenderViewState();
    {
        std::lock_guard<std::mutex> lock(renderViewMutex());
        renderViewState().regionChanged = true;
    }
    const CoordinateImage whole(64, 48);
    deliver(whole);
    ASSERT_TRUE(pumpRenderView());
    unsigned left = 9, right = 0, bottom = 9, top = 0;
    ASSERT_TRUE(MRenderView::getRenderRegion(left, right, bottom, top));
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(right, 63u);
    EXPECT_EQ(bottom, 0u);
    EXPECT_EQ(top, 47u);
    EXPECT_EQ(updates(), 1u);
    EXPECT_TRUE(showsImageAt(40, 40, 48));
}

TEST_F(RenderViewCopy, NothingIsCopiedOutsideTheInteractiveHost)
{
    const CoordinateImage image(64, 48);
    deliver(image);
    tovra_host::setMayaState(MGlobal::kBatch);
    EXPECT_TRUE(pumpRenderView());
    EXPECT_TRUE(pumpRenderViewNow());
    EXPECT_TRUE(tovra_host::renderViewFrames().empty());
}

} // namespace
} // namespace ox::tovra_maya
