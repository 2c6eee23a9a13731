// The render view records each render as a frame; MImage reads and writes
// files through the image library and keeps rows bottom up.
#include "host_fixture.h"

#include <maya/MImage.h>
#include <maya/MRenderView.h>

#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

using RenderViewTest = HostTest;

TEST_F(RenderViewTest, FramesRecordTilesAndTheirEnd)
{
    ASSERT_TRUE(MRenderView::startRender(4, 3));
    RV_PIXEL tile[2 * 2];
    // Red carries the pixel's index, so a value found in the frame tells which tile pixel landed
    // there.
    for (int i = 0; i < 4; ++i)
        tile[i] = {float(i), 0.5f, 0.25f, 1.0f};
    // Both bounds are inclusive: columns 1 to 2 and rows 0 to 1 take exactly the four pixels. In
    // row order, tile[3] goes to column 2, row 1.
    ASSERT_TRUE(MRenderView::updatePixels(1, 2, 0, 1, tile));
    ASSERT_TRUE(MRenderView::endRender());
    const auto frames = tovra_host::renderViewFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].width, 4u);
    EXPECT_EQ(frames[0].updates, 1u);
    EXPECT_TRUE(frames[0].ended);
    // Row 1 (second from the bottom), column 2 holds the tile's last pixel.
    EXPECT_EQ(frames[0].pixels[(1 * 4 + 2) * 4], 3.0f);
    // The frame holds four floats per pixel, so offset 3 is the alpha of the bottom-left pixel.
    // Column 0 lies left of the tile.
    EXPECT_EQ(frames[0].pixels[(0 * 4 + 0) * 4 + 3], 0.0f) << "outside the tile stays clear";
    EXPECT_FALSE(MRenderView::endRender()) << "no render is open";
}

// Inclusive bounds, in the order the table gives them. The image below is 4 by 3, so the last
// valid column is 3 and the last valid row is 2.
struct BadTile {
    unsigned int minX, maxX, minY, maxY;
};

class RenderViewTiles : public HostTest, public testing::WithParamInterface<BadTile> {};

TEST_P(RenderViewTiles, OutsideTheImageAreRefused)
{
    ASSERT_TRUE(MRenderView::startRender(4, 3));
    // 64 pixels are more than any row of the table spans, so a refusal comes from the bounds and
    // not from a short buffer.
    std::vector<RV_PIXEL> pixels(64, RV_PIXEL{1, 1, 1, 1});
    const BadTile t = GetParam();
    EXPECT_FALSE(MRenderView::updatePixels(t.minX, t.maxX, t.minY, t.maxY, pixels.data()));
    EXPECT_EQ(tovra_host::renderViewFrames().back().updates, 0u);
}

// The rows are a column one past the edge, a row one past the edge, and a minimum above its
// maximum in each direction.
INSTANTIATE_TEST_SUITE_P(Table, RenderViewTiles,
    testing::Values(BadTile{0, 4, 0, 0}, BadTile{0, 0, 0, 3}, BadTile{2, 1, 0, 0}, BadTile{0, 0, 2, 1}));

TEST_F(RenderViewTest, AovsThatAreNotThereAreRefused)
{
    ASSERT_TRUE(MRenderView::startRender(2, 2));
    RV_PIXEL pixel{1, 1, 1, 1};
    EXPECT_FALSE(MRenderView::updatePixels(0, 0, 0, 0, &pixel, false, 1, nullptr));
    // A count of one with a default-made AOV is refused just like a null pointer.
    RV_AOV empty;
    EXPECT_FALSE(MRenderView::updatePixels(0, 0, 0, 0, &pixel, false, 1, &empty));
    float depth[4] = {0, 0, 0, 0};
    // Four channels for a one-pixel tile need four floats, which is what the array holds.
    RV_AOV aov{"depth", 4, depth};
    EXPECT_TRUE(MRenderView::updatePixels(0, 0, 0, 0, &pixel, true, 1, &aov));
    EXPECT_EQ(tovra_host::renderViewFrames().back().updates, 1u);
}

TEST_F(RenderViewTest, UpdatesFromARenderThreadAreViolations)
{
    ASSERT_TRUE(MRenderView::startRender(2, 2));
    RV_PIXEL pixel{1, 1, 1, 1};
    // The lambda uses pixel by reference, so the thread must be joined before pixel goes out of
    // scope.
    std::thread worker([&] { MRenderView::updatePixels(0, 0, 0, 0, &pixel); });
    worker.join();
    ASSERT_EQ(tovra_host::threadViolations().size(), 1u);
    EXPECT_EQ(tovra_host::threadViolations()[0], "MRenderView::updatePixels");
    tovra_host::resetHost();
}

TEST_F(RenderViewTest, ImagesRoundTripThroughFilesBottomRowFirst)
{
    MImage image;
    ASSERT_TRUE(image.create(3, 2, 4, MImage::kByte));
    unsigned char* p = image.pixels();
    p[0] = 255; // bottom-left red
    p[3] = 255;
    const std::string path = (std::filesystem::temp_directory_path() / "tovra_host_image_test.png").string();
    ASSERT_TRUE(image.writeToFile(path.c_str(), "png"));
    MImage back;
    ASSERT_TRUE(back.readFromFile(path.c_str()));
    unsigned int w = 0, h = 0;
    back.getSize(w, h);
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(back.pixels()[0], 255);
    // Each row is 3 pixels of 4 bytes, so byte 12 starts the upper row. Had the rows been flipped
    // on the way through the file, the red 255 would be here.
    EXPECT_EQ(back.pixels()[4 * 3], 0) << "the top-left pixel is not the red one";
    // The last argument keeps the aspect ratio: 3 by 2 fits into 6 by 6 at a scale of 2, which
    // gives 6 by 4.
    ASSERT_TRUE(back.resize(6, 6, true));
    back.getSize(w, h);
    EXPECT_EQ(w, 6u);
    EXPECT_EQ(h, 4u);
    std::remove(path.c_str());
    EXPECT_FALSE(back.readFromFile("/nonexistent/image.png"));
}

} // namespace
