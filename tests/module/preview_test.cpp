// The material preview through the loaded module, as the host's material
// viewer uses it: the plug-in registers the preview renderer "Tovra"; the
// host shows a shader's swatch with it and receives its pictures; the user's
// edits of the shader, made through MEL, render the swatch again; unloading
// the plug-in while a swatch renders is refused by the renderer or ends the
// swatch first, and the plug-in loads and previews again after.

#include <gtest/gtest.h>

#include <maya/MGlobal.h>

#include <string>
#include <vector>

#include "module_fixture.h"
#include "tovra_host/host.h"
#include "tovra_host/testkit.h"
#include "tovra_host/viewport.h"

namespace {

using namespace module_test;

std::vector<double> middle(const tovra_host::SwatchImage& image)
{
    std::vector<double> sum(3, 0.0);
    unsigned count = 0;
    for (unsigned y = image.height * 2 / 5; y < image.height * 3 / 5; ++y)
        for (unsigned x = image.width * 2 / 5; x < image.width * 3 / 5; ++x, ++count)
            for (int c = 0; c < 3; ++c)
                sum[c] += image.pixels[(std::size_t(y) * image.width + x) * 4 + c];
    for (double& s : sum)
        s = count ? s / count : 0.0;
    return sum;
}

bool redder(const std::vector<double>& m) { return m[0] > 0.2 && m[0] > 4.0 * m[2]; }
bool bluer(const std::vector<double>& m) { return m[2] > 0.2 && m[2] > 4.0 * m[0]; }

// Swatches until one matches, within a bound that only keeps a broken
// preview from hanging the test; the last one seen.
template <class Pred>
tovra_host::SwatchImage waitForSwatch(Pred matches)
{
    tovra_host::SwatchImage image = tovra_host::swatchImage();
    for (int i = 0; i < 1800 && !(image.updates > 0 && matches(middle(image))); ++i) {
        tovra_host::waitForSwatch(image.updates, 0.1);
        image = tovra_host::swatchImage();
    }
    return image;
}

class HostPreview : public LoadedModuleTest {
protected:
    HostPreview() : LoadedModuleTest(MGlobal::kInteractive, "tovra_host_preview") {}

    void SetUp() override
    {
        LoadedModuleTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The user's render settings: two threads and a beauty pass of few
        // samples, which the preview takes over; and a red lambert.
        ASSERT_TRUE(tovra_host::runMel("createNode tovraSettings -n tovraSettings;"
                                       "createNode tovraBeautyPass -n beauty;"
                                       "connectAttr beauty.message tovraSettings.beautyPass;"
                                       "setAttr tovraSettings.threads 2;"
                                       "setAttr beauty.samplesLimit 0.016;"
                                       "createNode lambert -n paint;"
                                       "setAttr paint.color -type double3 0.8 0.05 0.05;"
                                       "optionVar -iv tovraMaterialPreviewThreads 2;"))
            << tovra_host::logText();
    }
    void TearDown() override
    {
        tovra_host::closeSwatch();
        LoadedModuleTest::TearDown();
    }

    static MStatus show()
    {
        tovra_host::SwatchOptions options;
        options.maxThreads = 3;
        return tovra_host::showSwatch(tovra_host::findNode("paint"), options);
    }
};

TEST_F(HostPreview, TheModulesRendererDrawsTheSwatchAndTheUsersEditsRenderItAgain)
{
    ASSERT_TRUE(show()) << tovra_host::logText();
    const tovra_host::SwatchImage red = waitForSwatch(redder);
    ASSERT_EQ(red.width, 64u);
    ASSERT_EQ(red.height, 64u);
    EXPECT_TRUE(redder(middle(red))) << tovra_host::logText();

    ASSERT_TRUE(tovra_host::runMel("setAttr paint.color -type double3 0.05 0.05 0.8;"));
    const tovra_host::SwatchImage blue = waitForSwatch(bluer);
    EXPECT_GT(blue.updates, red.updates);
    EXPECT_TRUE(bluer(middle(blue))) << tovra_host::logText();
}

TEST_F(HostPreview, UnloadingThePluginWhileASwatchRendersLeavesNothingBehindAndItLoadsAndPreviewsAgain)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(show()) << tovra_host::logText();
        ASSERT_TRUE(tovra_host::waitForSwatch(0, 180.0));
        // The plug-in's own nodes go first, as the host unloads no plug-in
        // whose nodes are in the scene; the swatch renders on.
        ASSERT_TRUE(tovra_host::runMel("delete beauty tovraSettings;"));
        std::string message;
        const MStatus unloaded = tovra_host::unloadModule(TOVRA_MODULE_PATH, &message);
        if (!unloaded) {
            // The renderer said it was busy: the swatch goes on until closed.
            EXPECT_NE(message.find("is rendering"), std::string::npos) << message;
            EXPECT_TRUE(tovra_host::isModuleLoaded(TOVRA_MODULE_PATH));
            EXPECT_TRUE(tovra_host::swatchShown());
            tovra_host::closeSwatch();
            ASSERT_TRUE(tovra_host::unloadModule(TOVRA_MODULE_PATH, &message)) << message;
        }
        EXPECT_FALSE(tovra_host::swatchShown());
        EXPECT_FALSE(tovra_host::isModuleLoaded(TOVRA_MODULE_PATH));
        EXPECT_TRUE(tovra_host::ledgerIsEmpty()) << "nothing of the plug-in stays registered";
        EXPECT_EQ(show().statusCode(), MS::kNotFound) << "no preview renderer without the plug-in";

        // Loaded again, it previews again.
        tovra_host::newScene();
        ASSERT_TRUE(tovra_host::loadModule(TOVRA_MODULE_PATH, &message)) << message;
        ASSERT_TRUE(tovra_host::runMel("createNode tovraBeautyPass -n beauty;"
                                       "createNode tovraSettings -n tovraSettings;"
                                       "connectAttr beauty.message tovraSettings.beautyPass;"
                                       "setAttr beauty.samplesLimit 0.016;"
                                       "createNode lambert -n paint;"
                                       "setAttr paint.color -type double3 0.8 0.05 0.05;"));
        ASSERT_TRUE(show()) << tovra_host::logText();
        EXPECT_TRUE(redder(middle(waitForSwatch(redder))));
        tovra_host::closeSwatch();
    }
}

TEST_F(HostPreview, StartingAndStoppingTheSwatchesJobIsHarmless)
{
    ASSERT_TRUE(show());
    ASSERT_TRUE(tovra_host::waitForSwatch(0, 180.0));
    // The viewer pauses and resumes the job as the user hides and shows it.
    // The host holds no handle of its own: it shows the swatch again, which
    // closes the one shown, and closes it twice.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(show());
    tovra_host::closeSwatch();
    tovra_host::closeSwatch();
    EXPECT_FALSE(tovra_host::swatchShown());
    ASSERT_TRUE(show());
    EXPECT_TRUE(redder(middle(waitForSwatch(redder))));
}

} // namespace
