#pragma once
// A small SDK scene that renders in a moment (a lit quad before a grey sky,
// 64 x 48 pixels, a few samples per pixel on two threads), read straight into
// an engine's scene, and the plumbing the renderer's tests share: a scratch
// folder and the wait for a render to end.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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
