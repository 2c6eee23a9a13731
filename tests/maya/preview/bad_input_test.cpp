// A swatch whose shader reads an image that is not there renders all the
// same, with the warning said; swatches shown, closed and shown again, or
// closed while they render, leave nothing running.

#include "preview_support.h"

#include <cmath>
#include <string>

namespace ox::tovra_maya::preview_test {
namespace {

using BadInput = PreviewTest;

bool soundPicture(const tovra_host::SwatchImage& image)
{
    if (image.width != 64 || image.height != 64 || image.pixels.size() != 64u * 64u * 4u)
        return false;
    for (float v : image.pixels)
        if (!std::isfinite(v) || v < 0.0f)
            return false;
    return true;
}

TEST_F(BadInput, AMaterialWhoseTextureFileIsMissingRendersWithTheEnginesWarning)
{
    ASSERT_FALSE(pluginNode("tovraFileTexture", "photo").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("photo.dir", "/no/such/folder"));
    ASSERT_TRUE(tovra_host::setAttribute("photo.file", "photo"));
    ASSERT_FALSE(pluginNode("tovraOrenNayar", "look").isNull());
    ASSERT_TRUE(tovra_host::connect("photo.outColor", "look.reflectance"));
    const tovra_host::SwatchImage image = show(tovra_host::findNode("look"));
    EXPECT_TRUE(soundPicture(image));
    EXPECT_TRUE(log.has("photo.file names '/no/such/folder/photo.png', which is not found")) << log.all();
}

TEST_F(BadInput, AHostFileTextureWithoutItsImageRendersInItsDefaultColour)
{
    ASSERT_FALSE(tovra_host::createNode("file", "scan").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("scan.fileTextureName", "/no/such/folder/scan.png"));
    ASSERT_FALSE(tovra_host::createNode("lambert", "look").isNull());
    ASSERT_TRUE(tovra_host::connect("scan.outColor", "look.color"));
    const tovra_host::SwatchImage image = show(tovra_host::findNode("look"));
    EXPECT_TRUE(soundPicture(image));
    EXPECT_TRUE(log.has("is not found")) << log.all();
}

TEST_F(BadInput, SwatchesShownOneAfterAnotherAndClosedWhileRenderingLeaveNothingRunning)
{
    ASSERT_FALSE(tovra_host::createNode("lambert", "paint").isNull());
    const MObject paint = tovra_host::findNode("paint");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Closed at once, before or while its first image is made.
        ASSERT_TRUE(tovra_host::showSwatch(paint));
        tovra_host::closeSwatch();
        EXPECT_FALSE(PreviewRenderer::isActive());
        EXPECT_FALSE(tovra_host::swatchShown());
    }
    // Shown over one that renders: the earlier one closes first.
    ASSERT_TRUE(tovra_host::showSwatch(paint));
    ASSERT_TRUE(tovra_host::showSwatch(paint));
    EXPECT_TRUE(soundPicture(settled()));
    EXPECT_TRUE(PreviewRenderer::isActive());
    tovra_host::closeSwatch();
    EXPECT_FALSE(PreviewRenderer::isActive());
    EXPECT_TRUE(tovra_host::findNode("swatchBallShape").isNull()) << "the preview objects go with it";
    // The last one's "destroyScene" says there is nothing to show.
    const std::vector<tovra_host::PreviewProgress> progress = tovra_host::previewProgress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().progress, -1.0f);
}

TEST_F(BadInput, ANodeThatIsNoShaderIsRefusedAndNothingIsShown)
{
    ASSERT_FALSE(pluginNode("tovraChecker", "tiles").isNull());
    EXPECT_FALSE(tovra_host::showSwatch(tovra_host::findNode("tiles")));
    EXPECT_FALSE(tovra_host::swatchShown());
    EXPECT_FALSE(PreviewRenderer::isActive());
    EXPECT_TRUE(log.has("Cannot assign 'shader' of type 'checker' to transform 'swatchBall'.")) << log.all();
}

} // namespace
} // namespace ox::tovra_maya::preview_test
