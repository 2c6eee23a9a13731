#pragma once
// The final render's test fixture: the stand-in host with the tovra command
// registered and the renderer subscribed as at start-up, host settings with
// an output folder and name, a beauty pass and the host camera "camShape",
// and the quad scene in place of the exporter's whole-scene export; with
// the checks the final-render tests share.

#include <gtest/gtest.h>

#include <maya/MAnimControl.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnPlugin.h>
#include <maya/MGlobal.h>
#include <maya/MImage.h>
#include <maya/MItDag.h>
#include <maya/MPlug.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <ox/log.h>
#include <tovra_host/host.h>
#include <tovra_host/mel.h>
#include <tovra_host/testkit.h>

#include "render_scene_support.h"
#include "src/render_view.h"
#include "src/renderer.h"
#include "src/tovracmd.h"
#include "support/host_support.h"
#include "tovra_nodes/node_type_info.h"
#include "support/log_capture.h"

namespace ox::tovra_maya::final_render_test {

// Every level: the renders' own reports are information.
struct LogCapture : test_support::LogCapture {
    LogCapture() : test_support::LogCapture(Levels::All) {}
};

// Registers a plug-in node type of the registry with the stand-in, as the
// plug-in entry does (a host reset forgets registrations).
inline void definePluginType(MFnPlugin& plugin, const char* name)
{
    const nodes::NodeTypeInfo& info = nodes::nodeTypeInfoOrEmpty(nodes::nodeTypeTable(), MString(name));
    ASSERT_TRUE(plugin.registerNode(info.mayaTypeName, info.typeId, info.creator, info.initializer,
        static_cast<MPxNode::Type>(info.nodeType), &info.classification))
        << name;
}

// Whether some pixel of the RGBA floats has colour, and every alpha is 255.
inline void expectColourAndOpaque(const std::vector<float>& rgba, const std::string& what)
{
    bool colour = false;
    bool opaque = true;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        colour = colour || rgba[i] > 0.0f || rgba[i + 1] > 0.0f || rgba[i + 2] > 0.0f;
        opaque = opaque && rgba[i + 3] == 255.0f;
    }
    EXPECT_TRUE(colour) << what;
    EXPECT_TRUE(opaque) << what;
}

class FinalRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test_support::hostHasAttributes());
        tovra_host::resetHost();
        tovra_host::newScene();
        tovra_host::setMayaState(MGlobal::kInteractive);
        // The view of an earlier test is gone with the host's reset.
        clearRenderViewState();
        static const MObject pluginObject = tovra_host::pluginObject("tovra_renderer_tests", ".");
        MFnPlugin plugin(pluginObject, "Tovra tests", "1.0");
        definePluginType(plugin, "tovraSettings");
        definePluginType(plugin, "tovraBeautyPass");
        ASSERT_TRUE(registerTovraCommand(plugin));
        // As the plug-in's start-up binds and subscribes the renderer.
        subscribeRenderer();

        // The host side: settings with an output folder and name, a beauty
        // pass, and the host camera standing for the scene's camera.
        ASSERT_FALSE(tovra_host::createNode("tovraSettings", "tovraSettings").isNull());
        ASSERT_FALSE(tovra_host::createNode("tovraBeautyPass", "beauty").isNull());
        ASSERT_TRUE(tovra_host::connect("beauty.message", "tovraSettings.beautyPass"));
        outputDir = folder.file("images");
        ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.outputDir", outputDir));
        ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.outputName", "frame"));
        ASSERT_FALSE(tovra_host::createNode("camera", "camShape").isNull());
        onlyRenderable("camShape");

        setSceneExport([this](tovra_sdk::Scene scene) {
            ++exports;
            if (onExport)
                onExport();
            if (failExport)
                return MStatus(MS::kFailure);
            return render_test::readQuadScene(scene, folder.path.string()) ? MStatus(MS::kSuccess)
                                                                            : MStatus(MS::kFailure);
        });
    }
    void TearDown() override
    {
        setSceneExport(SceneExport());
        static const MObject pluginObject = tovra_host::pluginObject("tovra_renderer_tests", ".");
        MFnPlugin plugin(pluginObject, "Tovra tests", "1.0");
        deregisterTovraCommand(plugin);
        shutdownRenderer();
        removeRendererCallbacks();
        tovra_host::resetHost();
    }

    // Makes the named camera the only renderable one of the host scene.
    static void onlyRenderable(const std::string& name)
    {
        for (MItDag it(MItDag::kDepthFirst, MFn::kCamera); !it.isDone(); it.next()) {
            MDagPath path;
            it.getPath(path);
            MFnDependencyNode fn(path.node());
            MPlug plug = fn.findPlug("renderable", true);
            plug.setValue(std::string(fn.name().asChar()) == name);
        }
    }

    MStatus tovra(const std::string& flags) { return tovra_host::runMel("tovra " + flags); }

    // The engine as every final render leaves it.
    static void expectEngineEmptiedAndInteractive()
    {
        EXPECT_FALSE(engine().rendering());
        EXPECT_TRUE(engine().interactiveMode());
        // What the exporter's binding puts into an empty scene may stay.
        EXPECT_FALSE(liveScene().beautyPass());
        EXPECT_FALSE(liveScene().camera());
        EXPECT_TRUE(liveScene().nodes(String("mesh"), false).empty());
    }

    static std::vector<std::string> filesIn(const std::string& dir)
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
            if (entry.path().extension() != ".kfa")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static void expectImage(const std::string& file, unsigned width, unsigned height)
    {
        MImage image;
        ASSERT_TRUE(image.readFromFile(MString(file.c_str()), MImage::kFloat)) << file;
        unsigned w = 0, h = 0;
        image.getSize(w, h);
        EXPECT_EQ(w, width) << file;
        EXPECT_EQ(h, height) << file;
        const float* p = image.floatPixels();
        bool colour = false;
        for (unsigned i = 0; i < w * h && !colour; ++i)
            colour = p[i * 4] > 0.0f || p[i * 4 + 1] > 0.0f || p[i * 4 + 2] > 0.0f;
        EXPECT_TRUE(colour) << file << " is black";
    }

    render_test::ScratchFolder folder;
    std::string outputDir;
    LogCapture log;
    int exports = 0;
    bool failExport = false;
    std::function<void()> onExport;
};

} // namespace ox::tovra_maya::final_render_test
