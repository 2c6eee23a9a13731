#pragma once
// The material preview's test fixture: the stand-in host with the preview
// renderer "Tovra" registered as start-up registers it, the render settings
// of a user's scene (two threads, a beauty pass of few samples) that the
// preview takes over, and the checks of a swatch's picture.

#include <gtest/gtest.h>

#include <maya/MFnPlugin.h>
#include <maya/MGlobal.h>

#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/testkit.h>
#include <tovra_host/viewport.h>

#include "src/ipr_changes.h"
#include "src/preview_renderer.h"
#include "support/host_support.h"
#include "support/log_capture.h"
#include "src/node_type_info.h"

namespace ox::tovra_maya::preview_test {

inline MObject testPlugin() { return tovra_host::pluginObject("tovra_preview_tests", "."); }

// A node of a plug-in type, registered first as start-up registers it.
inline MObject pluginNode(const char* typeName, const char* name)
{
    MStatus status;
    const MObject existing = tovra_host::createNode(typeName, name, MObject::kNullObj, &status);
    if (!existing.isNull())
        return existing;
    const nodes::NodeTypeInfo& info = nodes::nodeTypeInfoOrEmpty(nodes::nodeTypeTable(), MString(typeName));
    MFnPlugin plugin(testPlugin(), "Tovra tests", "1.0");
    plugin.registerNode(info.mayaTypeName, info.typeId, info.creator, info.initializer,
        static_cast<MPxNode::Type>(info.nodeType), &info.classification);
    return tovra_host::createNode(typeName, name);
}

// Mean red, green and blue of the swatch's pixels whose columns and rows lie
// in the given fractions of it.
inline std::vector<double> meanColour(const tovra_host::SwatchImage& image, double left, double right, double bottom,
    double top)
{
    std::vector<double> sum(3, 0.0);
    unsigned count = 0;
    for (unsigned y = 0; y < image.height; ++y)
        for (unsigned x = 0; x < image.width; ++x) {
            const double u = (x + 0.5) / image.width;
            const double v = (y + 0.5) / image.height;
            if (u < left || u > right || v < bottom || v > top)
                continue;
            for (int c = 0; c < 3; ++c)
                sum[c] += image.pixels[(std::size_t(y) * image.width + x) * 4 + c];
            ++count;
        }
    for (double& s : sum)
        s = count ? s / count : 0.0;
    return sum;
}
inline std::vector<double> middle(const tovra_host::SwatchImage& image) { return meanColour(image, 0.4, 0.6, 0.4, 0.6); }
inline std::vector<double> corner(const tovra_host::SwatchImage& image) { return meanColour(image, 0.0, 0.1, 0.0, 0.1); }

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test_support::hostHasAttributes())
            GTEST_SKIP() << "the stand-in has no attributes";
        tovra_host::resetHost();
        tovra_host::newScene();
        clearIprDirtySets();
        MFnPlugin plugin(testPlugin(), "Tovra tests", "1.0");
        ASSERT_TRUE(plugin.registerRenderer("Tovra", PreviewRenderer::creator));
        // The user's render settings, which the preview scene takes in.
        ASSERT_FALSE(pluginNode("tovraSettings", "tovraSettings").isNull());
        ASSERT_FALSE(pluginNode("tovraBeautyPass", "beauty").isNull());
        ASSERT_TRUE(tovra_host::connect("beauty.message", "tovraSettings.beautyPass"));
        ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.threads", 2.0));
        ASSERT_TRUE(tovra_host::setAttribute("beauty.samplesLimit", 0.016));
        // The user's own thread count for previews keeps the swatches to two.
        ASSERT_TRUE(tovra_host::runMel("optionVar -iv tovraMaterialPreviewThreads 2"));
    }
    void TearDown() override
    {
        tovra_host::closeSwatch();
        EXPECT_FALSE(PreviewRenderer::isActive());
        clearIprDirtySets();
        tovra_host::resetHost();
    }

    // The node's swatch, shown and waited for until its first image came.
    tovra_host::SwatchImage show(const MObject& shader, tovra_host::SwatchOptions options = {})
    {
        options.maxThreads = 3;
        EXPECT_TRUE(tovra_host::showSwatch(shader, options)) << log.all();
        EXPECT_TRUE(tovra_host::waitForSwatch(0, 120.0)) << log.all();
        return settled();
    }

    // The swatch once its render has settled: the engine no longer renders.
    tovra_host::SwatchImage settled()
    {
        tovra_host::SwatchImage image = tovra_host::swatchImage();
        for (int i = 0; i < 1200 && !tovra_host::swatchRendererSafeToUnload(); ++i)
            tovra_host::waitForSwatch(image.updates, 0.1);
        return tovra_host::swatchImage();
    }

    test_support::LogCapture log{test_support::LogCapture::Levels::All};
};

} // namespace ox::tovra_maya::preview_test
