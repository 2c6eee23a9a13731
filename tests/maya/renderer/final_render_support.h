#pragma once
// The final render's test fixture: the stand-in host with the tovra command
// registered and the renderer subscribed as at start-up, and a small host
// scene that the exporter translates for every render: a warm quad facing
// the camera "camShape", lit head-on by a directional light before an empty
// (black) background, with settings of an output folder and name linked to a
// beauty pass of a few samples; with the checks the final-render tests share.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MFnPlugin.h>
#include <maya/MGlobal.h>
#include <maya/MImage.h>
#include <maya/MItDag.h>
#include <maya/MPlug.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <ox/log.h>
#include <tovra_host/host.h>
#include <tovra_host/mel.h>
#include <tovra_host/testkit.h>
#include <tovra_sdk/engine.h>

#include "render_scene_support.h"
#include "src/render_view.h"
#include "src/renderer.h"
#include "src/tovracmd.h"
#include "support/host_support.h"
#include "src/node_type_info.h"
#include "support/log_capture.h"

// The command-line renderer, where this build has one.
#ifndef TOVRA_RENDER_PROGRAM
#define TOVRA_RENDER_PROGRAM ""
#endif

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

// A node of a plug-in type, the type registered first as start-up registers
// it when the host does not know it yet.
inline MObject pluginNode(const char* typeName, const char* name)
{
    MStatus status;
    const MObject existing = tovra_host::createNode(typeName, name, MObject::kNullObj, &status);
    if (!existing.isNull())
        return existing;
    static const MObject pluginObject = tovra_host::pluginObject("tovra_renderer_tests", ".");
    MFnPlugin plugin(pluginObject, "Tovra tests", "1.0");
    definePluginType(plugin, typeName);
    return tovra_host::createNode(typeName, name);
}

// The exit status (-1 when it did not exit) and output of a command line.
inline std::pair<int, std::string> runProgram(const std::string& commandLine)
{
    std::pair<int, std::string> run{-1, {}};
    FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.second.append(buffer, n);
    const int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status))
        run.first = WEXITSTATUS(status);
    return run;
}

// An image as RGBA floats, rows from the bottom, channels scaled to 0..1.
struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<float> rgba;

    const float* at(unsigned x, unsigned y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }
};

inline Picture pictureOf(const tovra_host::RenderViewFrame& frame)
{
    Picture picture{frame.width, frame.height, frame.pixels};
    for (std::size_t i = 0; i < picture.rgba.size(); ++i)
        picture.rgba[i] /= 255.0f;
    return picture;
}

inline Picture readPicture(const std::string& file)
{
    Picture picture;
    MImage image;
    if (!image.readFromFile(MString(file.c_str()), MImage::kFloat))
        return picture;
    image.getSize(picture.width, picture.height);
    if (const float* p = image.floatPixels())
        picture.rgba.assign(p, p + std::size_t(picture.width) * picture.height * 4);
    return picture;
}

// What the command-line renderer made of a scene file: its exit status (-1
// when it did not exit), its output, and its image read back (empty when
// there is none).
struct SceneFileRender {
    int exit = -1;
    std::string output;
    Picture picture;
};

// Writes the scene text to name.kfa in the folder and renders it with the
// command-line renderer to name.png.
inline SceneFileRender renderSceneFile(
    const render_test::ScratchFolder& folder, const std::string& name, const std::string& text)
{
    const std::string scene = folder.file(name + ".kfa");
    std::ofstream(scene) << text;
    const std::string image = folder.file(name + ".png");
    auto [exit, output] = runProgram(std::string("'") + TOVRA_RENDER_PROGRAM + "' '" + scene + "' -o '" + image + "'");
    return {exit, std::move(output), readPicture(image)};
}

// Mean red, green and blue over the pixels whose columns and rows lie in the
// given fractions of the image.
inline std::vector<double> meanColour(const Picture& picture, double left, double right, double bottom, double top)
{
    std::vector<double> sum(3, 0.0);
    unsigned count = 0;
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x) {
            const double u = (x + 0.5) / picture.width;
            const double v = (y + 0.5) / picture.height;
            if (u < left || u > right || v < bottom || v > top)
                continue;
            for (int c = 0; c < 3; ++c)
                sum[c] += picture.at(x, y)[c];
            ++count;
        }
    for (double& s : sum)
        s = count ? s / count : 0.0;
    return sum;
}

// Mean red, green and blue of each block of a grid over the image, blocks
// row by row from the bottom.
inline std::vector<double> blockMeans(const Picture& picture, unsigned columns, unsigned rows)
{
    std::vector<double> means(std::size_t(columns) * rows * 3, 0.0);
    std::vector<unsigned> counts(std::size_t(columns) * rows, 0);
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x) {
            const std::size_t block = std::size_t(y * rows / picture.height) * columns + x * columns / picture.width;
            const float* p = picture.at(x, y);
            for (int c = 0; c < 3; ++c)
                means[block * 3 + c] += p[c];
            ++counts[block];
        }
    for (std::size_t b = 0; b < counts.size(); ++b)
        for (int c = 0; c < 3; ++c)
            means[b * 3 + c] /= counts[b] ? counts[b] : 1;
    return means;
}

// The scene's look: the middle of the image shows the quad in the lambert's
// warm colour (red over green over blue) by the light; the corners the
// background, black since the light leaves the scene without an environment;
// every pixel opaque.
inline void expectLitQuad(const Picture& picture, const std::string& what)
{
    ASSERT_FALSE(picture.rgba.empty()) << what;
    bool opaque = true;
    for (std::size_t i = 3; i < picture.rgba.size(); i += 4)
        opaque = opaque && picture.rgba[i] == 1.0f;
    EXPECT_TRUE(opaque) << what;
    const std::vector<double> quad = meanColour(picture, 0.4, 0.6, 0.4, 0.6);
    EXPECT_GT(quad[0], 0.05) << what;
    EXPECT_GT(quad[0], quad[1]) << what;
    EXPECT_GT(quad[1], quad[2]) << what;
    EXPECT_GT(quad[2], 0.0) << what;
    for (const auto& [left, bottom] : {std::pair{0.0, 0.0}, {0.9, 0.0}, {0.0, 0.9}, {0.9, 0.9}}) {
        const std::vector<double> corner = meanColour(picture, left, left + 0.1, bottom, bottom + 0.1);
        EXPECT_EQ(corner, (std::vector<double>{0.0, 0.0, 0.0})) << what << " corner " << left << "," << bottom;
    }
}

// The column, as a fraction of the image width, of the middle of the lit
// pixels of the image's middle row.
inline double litMiddle(const Picture& picture)
{
    const unsigned y = picture.height / 2;
    double sum = 0.0;
    unsigned count = 0;
    for (unsigned x = 0; x < picture.width; ++x)
        if (picture.at(x, y)[0] > 0.0f) {
            sum += (x + 0.5) / picture.width;
            ++count;
        }
    return count ? sum / count : -1.0;
}

// Runs its action when the engine begins a render, on the thread that starts
// it; subscribed to the plug-in's engine for its lifetime.
class RenderStartWatch : public tovra_sdk::EngineObserver {
public:
    explicit RenderStartWatch(std::function<void()> action) : m_action(std::move(action)) { engine().subscribe(this); }
    ~RenderStartWatch() override { engine().unsubscribe(this); }
    RenderStartWatch(const RenderStartWatch&) = delete;
    RenderStartWatch& operator=(const RenderStartWatch&) = delete;

    void onStarting() override
    {
        ++starts;
        m_action();
    }

    std::atomic<int> starts{0};

private:
    std::function<void()> m_action;
};

// The user interrupts the main progress bar from a thread of their own.
inline void cancelFromAnotherThread()
{
    std::thread([] { tovra_host::cancelProgressBar(); }).join();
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
        ox::subscribeLog(this, &FinalRender::onLog);
        buildScene();
    }
    void TearDown() override
    {
        ox::unsubscribeLog(this);
        static const MObject pluginObject = tovra_host::pluginObject("tovra_renderer_tests", ".");
        MFnPlugin plugin(pluginObject, "Tovra tests", "1.0");
        deregisterTovraCommand(plugin);
        shutdownRenderer();
        removeRendererCallbacks();
        tovra_host::resetHost();
    }

    void buildScene()
    {
        // The quad stands in the plane z = 0 around the origin, facing +z.
        const MObject quadTransform = tovra_host::createNode("transform", "quad");
        tovra_host::MeshDescription quad;
        quad.points = {{-0.6f, -0.5f, 0.0f}, {0.6f, -0.5f, 0.0f}, {0.6f, 0.5f, 0.0f}, {-0.6f, 0.5f, 0.0f}};
        quad.counts = {4};
        quad.connects = {0, 1, 2, 3};
        const MObject quadShape = tovra_host::createMesh(quad, "quadShape", quadTransform);
        ASSERT_FALSE(quadShape.isNull());
        ASSERT_FALSE(tovra_host::createNode("lambert", "warm").isNull());
        ASSERT_TRUE(tovra_host::setAttribute("warm.colorR", 0.9));
        ASSERT_TRUE(tovra_host::setAttribute("warm.colorG", 0.6));
        ASSERT_TRUE(tovra_host::setAttribute("warm.colorB", 0.3));
        const MObject group = tovra_host::createNode("shadingEngine", "warmSG");
        ASSERT_FALSE(group.isNull());
        ASSERT_TRUE(tovra_host::connect("warm.outColor", "warmSG.surfaceShader"));
        ASSERT_TRUE(tovra_host::assignToSet(group, quadShape));

        // A directional light shines down its -z: onto the quad's face.
        const MObject sun = tovra_host::createNode("transform", "sun");
        ASSERT_FALSE(tovra_host::createNode("directionalLight", "sunShape", sun).isNull());
        ASSERT_TRUE(tovra_host::setAttribute("sun.translateZ", 2.0));
        // A sun of the host's full strength would wash the colour out to white
        // at the camera's default exposure (the definitions' EV 14 at ISO 100).
        ASSERT_TRUE(tovra_host::setAttribute("sunShape.intensity", 0.8));

        // The camera looks down its -z at the quad from 3 units away, focused on it.
        const MObject camera = tovra_host::createNode("transform", "cam");
        ASSERT_FALSE(tovra_host::createNode("camera", "camShape", camera).isNull());
        ASSERT_TRUE(tovra_host::setAttribute("cam.translateZ", 3.0));
        ASSERT_TRUE(tovra_host::setAttribute("camShape.centerOfInterest", 3.0));
        onlyRenderable("camShape");

        // Settings with an output folder and name, two threads, and a beauty
        // pass of few samples that leaves nothing but the image behind.
        ASSERT_FALSE(tovra_host::createNode("tovraSettings", "tovraSettings").isNull());
        ASSERT_FALSE(tovra_host::createNode("tovraBeautyPass", "beauty").isNull());
        ASSERT_TRUE(tovra_host::connect("beauty.message", "tovraSettings.beautyPass"));
        outputDir = folder.file("images");
        ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.outputDir", outputDir));
        ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.outputName", "frame"));
        ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.threads", 2.0));
        ASSERT_TRUE(tovra_host::setAttribute("beauty.samplesLimit", 0.016));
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
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The image file of the size, showing the scene.
    static void expectImage(const std::string& file, unsigned width, unsigned height)
    {
        const Picture picture = readPicture(file);
        ASSERT_EQ(picture.width, width) << file;
        ASSERT_EQ(picture.height, height) << file;
        expectLitQuad(picture, file);
    }

    // Each whole-scene export begins with this line of the exporter's.
    static void onLog(void* context, LogType, const char* text)
    {
        auto* self = static_cast<FinalRender*>(context);
        if (std::string(text).find("Exporting model...") == std::string::npos)
            return;
        ++self->exports;
        if (self->onExport)
            self->onExport();
    }

    render_test::ScratchFolder folder;
    std::string outputDir;
    LogCapture log;
    // The exports begun, and what happens on the exporting thread as each begins.
    std::atomic<int> exports{0};
    std::function<void()> onExport;
};

// The fixture, for tests that put an object of a radius near 0.3 before the
// middle of the quad: a render read in the three patches that tell whether
// the object covers the quad where the host places it.
class QuadRegionsRender : public FinalRender {
protected:
    // The middle of the image, a patch at 85% of a 0.3 radius up and to the
    // right of it, and a patch of the quad beside both.
    struct Regions {
        std::vector<double> middle;
        std::vector<double> diagonal;
        std::vector<double> side;
    };

    Regions render()
    {
        EXPECT_TRUE(tovra("-r -camera camShape -w 64 -h 48")) << log.all();
        EXPECT_TRUE(log.has("Rendering finished successfully.")) << log.all();
        const auto frames = tovra_host::renderViewFrames();
        if (frames.empty())
            return {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        const auto picture = pictureOf(frames.back());
        return {meanColour(picture, 0.47, 0.53, 0.45, 0.55), meanColour(picture, 0.565, 0.595, 0.585, 0.625),
            meanColour(picture, 0.30, 0.34, 0.45, 0.55)};
    }
};

} // namespace ox::tovra_maya::final_render_test
