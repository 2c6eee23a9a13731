#pragma once
// A small SDK scene that renders in a moment (a lit quad before a grey sky,
// 64 x 48 pixels, a few samples per pixel on two threads), read straight into
// an engine's scene; the frame of the scene files that the host render tests
// write by hand for the command-line renderer; and the plumbing the
// renderer's tests share: a scratch folder and the wait for a render to end.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <tovra_sdk/engine.h>
#include <tovra_sdk/handles.h>

namespace render_test {

// The camera node is "camShape" under the transform "cam"; the quad covers the
// middle of the image and the sky the rest.
inline const char* quadSceneText()
{
    return R"(# tovra scene
# version: 20241014

lambert warm:
  .reflectance = rgba(0.9 0.6 0.3 1);
mesh quad:
  .polygons = vec4u[2]{0 1 2 2  0 2 3 3};
  .steps[0].points = pos3f[4]{-0.6 0.4 0  -0.6 1.4 0  0.6 1.4 0  0.6 0.4 0};
xform quadXf:
  .material = warm;
  .children[0] = quad;
colorDome sky:
  .luminance = 1000;
  .zenith = rgba(0.5 0.5 0.5 1);
  .horizon = rgba(0.5 0.5 0.5 1);
sensor sensor1:
  .size = vec2(36 24);
thinLens lens1:
  .steps[0].focalLen = 50;
  .steps[0].fStop = 8;
  .steps[0].focusDist = 3;
camera camShape:
  .lens = lens1;
  .sensor = sensor1;
  .resolution = vec2(320 240);
  .ev = 12;
xform cam:
  .steps[0].xform = mat4(-1 0 0 0  0 -1 0 0  0 0 1 0  0 1 -3 1);
  .children[0] = camShape;
xform root:
  .children[0] = quadXf;
  .children[1] = cam;
beautyPass beauty:
  .solver = "orvane";
  .samplesLimit = 0.004;
  .saveKfi = -1;
  .resume = "disabled";
  .denoiseImage = "never";
settings settings1:
  .camera = camShape;
  .beautyPass = beauty;
  .environment = sky;
  .threads = 2;
  .useGpu = false;
state state1:
  .world = root;
  .settings = settings1;
global global:
  .states[0] = state1;
)";
}

// A scene file standing for a host scene of the final-render fixture, as a
// test writes it by hand for the command-line renderer to render the image
// the tovra command renders: the test's nodes, then the host camera
// "camShape" under "cam" (the host's default film, 64 by 48 pixels, looking
// down its -z, which the transform turns into the engine's +z), the world
// "world" holding the host's centimetres and y-up axes, a beauty pass in sRGB
// and the settings on two threads.
struct HandWrittenScene {
    // Materials, shapes and lights, written before the camera.
    std::string nodes;
    // Nodes written after the camera, before the world.
    std::string nodesAfterCamera;
    // The world's children, in order.
    std::vector<std::string> world;
    // Nodes written after the world, before the beauty pass.
    std::string nodesAfterWorld;

    // The camera's thin lens: the host's default focus, or a lens node of the
    // test's with an f-stop.
    std::string lens = "camShape_thinLens";
    double fStop = 0.0; // none written where 0
    double focusDist = 0.03;
    double ev = 0.0; // the camera's exposure value; none written where 0
    bool pinhole = false;
    // The camera transform's place in host units.
    double cameraY = 0.0;
    double cameraZ = 3.0;

    double samplesLimit = 0.03;
    // Inputs of the settings linking other nodes, written before the threads.
    std::vector<std::pair<std::string, std::string>> settings;
    // The settings' output name; none written where empty.
    std::string outputName;

    std::string text() const
    {
        std::ostringstream out;
        out << "# tovra scene\n# version: 20241014\n\n" << nodes;
        out << "sensor camShape_sensor:\n  .filmFit = \"fill\";\n  .size = vec2(35.999928 23.999952);\n";
        out << "thinLens " << lens << ":\n  .steps[0].focalLen = 35;\n";
        if (fStop != 0.0)
            out << "  .steps[0].fStop = " << fStop << ";\n";
        out << "  .steps[0].focusDist = " << focusDist << ";\n";
        out << "camera camShape:\n";
        if (ev != 0.0)
            out << "  .ev = " << ev << ";\n";
        out << "  .lens = " << lens << ";\n  .sensor = camShape_sensor;\n  .resolution = vec2(64 48);\n";
        if (pinhole)
            out << "  .pinhole = true;\n";
        out << "xform cam:\n  .children[0] = camShape;\n";
        out << "  .steps[0].xform = mat4(1 0 0 0  0 -1 0 0  0 0 -1 0  0 " << cameraY << ' ' << cameraZ << " 1);\n";
        out << nodesAfterCamera << "xform world:\n";
        for (std::size_t i = 0; i < world.size(); ++i)
            out << "  .children[" << i << "] = " << world[i] << ";\n";
        out << "  .steps[0].xform = mat4(0.01 0 0 0  0 0 0.01 0  0 -0.01 0 0  0 0 0 1);\n" << nodesAfterWorld;
        out << "beautyPass beauty:\n  .samplesLimit = " << samplesLimit << ";\n  .colorSpace = \"sRGB\";\n";
        out << "settings settings1:\n  .camera = camShape;\n  .beautyPass = beauty;\n";
        for (const auto& [input, node] : settings)
            out << "  ." << input << " = " << node << ";\n";
        out << "  .threads = 2;\n";
        if (!outputName.empty())
            out << "  .outputName = \"" << outputName << "\";\n";
        out << "state state1:\n  .world = world;\n  .settings = settings1;\n";
        out << "global global:\n  .states[0] = state1;\n";
        return out.str();
    }
};

// A scratch folder named after the running test, removed afterwards.
class ScratchFolder {
public:
    // Named after the running test, or after the suite being set up.
    ScratchFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name()
                                : std::string(suite ? suite->name() : "suite");
        for (char& c : name)
            if (c == '/')
                c = '_';
        path = std::filesystem::temp_directory_path() / ("tovra_renderer_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }

    std::filesystem::path path;
};

// Reads the quad scene into the scene (which may be the engine's live scene).
inline bool readQuadScene(ox::tovra_sdk::Scene scene, const std::string& folder)
{
    const std::string file = folder + "/quad.kfa";
    {
        std::ofstream out(file);
        out << quadSceneText();
    }
    // A scene the exporter has bound holds the definitions already.
    if (!scene.findDef("camera") && !scene.loadDefs(ox::String()))
        return false;
    return scene.read(ox::String(file.c_str()));
}

// Waits for the engine's render to end by itself (no stop is asked for).
inline void waitUntilRendered(ox::tovra_sdk::Engine engine)
{
    while (engine.rendering())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace render_test
