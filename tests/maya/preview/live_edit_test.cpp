// Editing a shader while its swatch is shown: the host's attribute-changed
// callback reaches the event callbacks, which hand the change to the shown
// preview as well as to the interactive render's lists, and the preview's
// engine renders the swatch again with it.

#include "preview_support.h"

#include <cmath>
#include <string>
#include <vector>

namespace ox::tovra_maya::preview_test {
namespace {

using LiveEdits = PreviewTest;

// Waits for swatches until the middle matches; the last one seen.
template <class Pred>
tovra_host::SwatchImage waitUntil(Pred matches)
{
    tovra_host::SwatchImage image = tovra_host::swatchImage();
    for (int i = 0; i < 1200 && !matches(middle(image)); ++i) {
        tovra_host::waitForSwatch(image.updates, 0.1);
        image = tovra_host::swatchImage();
    }
    return image;
}

bool queued(const std::string& plugName)
{
    const IprDirtySets lists = iprDirtySets();
    for (const AttributeChange& change : lists.attributeChanges)
        if (std::string(change.plugName.buf()) == plugName)
            return true;
    return false;
}

// A host shader and one of the plug-in's, each edited through its colour.
struct EditCase {
    const char* type;
    const char* colour;
};

class LiveEditCases : public PreviewTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(LiveEditCases, ChangingTheShownShadersColourRendersTheSwatchAgainInTheNewColour)
{
    const EditCase c = GetParam();
    const MObject shader = std::string(c.type).rfind("tovra", 0) == 0 ? pluginNode(c.type, "paint")
                                                                      : tovra_host::createNode(c.type, "paint");
    ASSERT_FALSE(shader.isNull());
    const std::string colour = std::string("paint.") + c.colour;
    ASSERT_TRUE(tovra_host::setAttribute(colour + "R", 0.8));
    ASSERT_TRUE(tovra_host::setAttribute(colour + "G", 0.05));
    ASSERT_TRUE(tovra_host::setAttribute(colour + "B", 0.05));
    const tovra_host::SwatchImage red = show(shader);
    ASSERT_GT(middle(red)[0], 3.0 * middle(red)[2]) << "red at first";
    ASSERT_TRUE(PreviewRenderer::isActive());

    // The user makes it blue.
    ASSERT_TRUE(tovra_host::setAttribute(colour + "R", 0.05));
    ASSERT_TRUE(tovra_host::setAttribute(colour + "B", 0.8));
    EXPECT_TRUE(queued(colour + "B")) << "the change took the event callbacks' road";
    const tovra_host::SwatchImage blue
        = waitUntil([](const std::vector<double>& m) { return m[2] > 3.0 * m[0]; });
    EXPECT_GT(blue.updates, red.updates) << "rendered again";
    const std::vector<double> ball = middle(blue);
    EXPECT_GT(ball[2], 3.0 * ball[0]) << ball[0] << " " << ball[1] << " " << ball[2];
    EXPECT_GT(ball[2], 0.2);
}

INSTANTIATE_TEST_SUITE_P(Shaders, LiveEditCases,
    ::testing::Values(EditCase{"lambert", "color"}, EditCase{"tovraOrenNayar", "reflectance"}),
    [](const ::testing::TestParamInfo<EditCase>& info) {
        std::string name = info.param.type;
        return name;
    });

TEST_F(LiveEdits, ATextureConnectedToTheShownShaderAppearsOnItsSwatch)
{
    const MObject shader = tovra_host::createNode("lambert", "paint");
    ASSERT_FALSE(shader.isNull());
    const tovra_host::SwatchImage plain = show(shader);
    // Grey all over: the two halves of the ball alike.
    const double plainTop = meanColour(plain, 0.4, 0.6, 0.55, 0.7)[0];
    ASSERT_GT(plainTop, 0.1);

    // Black and red checks on the ball.
    ASSERT_FALSE(tovra_host::createNode("checker", "squares").isNull());
    ASSERT_FALSE(tovra_host::createNode("place2dTexture", "placement").isNull());
    ASSERT_TRUE(tovra_host::connect("placement.outUV", "squares.uvCoord"));
    ASSERT_TRUE(tovra_host::setAttribute("squares.color1R", 1.0));
    ASSERT_TRUE(tovra_host::setAttribute("squares.color1G", 0.0));
    ASSERT_TRUE(tovra_host::setAttribute("squares.color1B", 0.0));
    ASSERT_TRUE(tovra_host::setAttribute("squares.color2R", 0.0));
    ASSERT_TRUE(tovra_host::setAttribute("squares.color2G", 0.0));
    ASSERT_TRUE(tovra_host::setAttribute("squares.color2B", 0.0));
    ASSERT_TRUE(tovra_host::connect("squares.outColor", "paint.color"));
    const tovra_host::SwatchImage checked
        = waitUntil([](const std::vector<double>& m) { return m[0] > 2.0 * m[1] + 0.02; });
    const std::vector<double> ball = middle(checked);
    EXPECT_GT(ball[0], 2.0 * ball[1]) << "red checks: " << ball[0] << " " << ball[1] << " " << ball[2];
}

TEST_F(LiveEdits, NothingIsForwardedOnceTheSwatchIsClosed)
{
    const MObject shader = tovra_host::createNode("lambert", "paint");
    show(shader);
    ASSERT_TRUE(PreviewRenderer::isActive());
    tovra_host::closeSwatch();
    EXPECT_FALSE(PreviewRenderer::isActive());
    clearIprDirtySets();
    // No interactive render either: the callbacks record nothing.
    ASSERT_TRUE(tovra_host::setAttribute("paint.colorR", 0.2));
    EXPECT_TRUE(iprDirtySets().empty());
}

} // namespace
} // namespace ox::tovra_maya::preview_test
