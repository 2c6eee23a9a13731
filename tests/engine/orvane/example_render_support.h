#pragma once
// A shipped example scene rendered for a look at its picture: a quick square
// render by the public SDK engine, written as a 32-bit EXR to a scratch
// folder and read back as linear pixels.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "example_scene_support.h"
#include "orvane_render_support.h"

namespace example_scene_test {

// Renders examples/<file> at size x size (8 samples a pixel in the small
// configuration, else 32) into <name>.exr in a scratch folder named name and
// reads it into image. Fails the test (fatally) when the render does not
// load, start, finish and write, when the image is not size wide or holds a
// value that is not finite or is negative; the engine's errors fail it
// without stopping it.
inline void renderQuickSquare(const char* file, const std::string& name, int size,
                              orvane_render_test::LinearImage& image)
{
    using namespace orvane_render_test;
    const std::string path = examplePath(file);
    sdk::Scene scene;
    ASSERT_NO_FATAL_FAILURE(setUpQuickRender(scene, path, smallRenders() ? 8 : 32, size, size));

    ScratchDir dir(name);
    const std::string exr = dir.file(name + ".exr");
    const RenderOutput info = renderAndWrite(scene, {{exr, 32}});
    ASSERT_TRUE(info.loaded && info.started && info.finished && info.written);
    for (const std::string& e : info.errors)
        ADD_FAILURE() << e;
    image = readImage(exr);
    ASSERT_EQ(image.width, size);
    for (const float v : image.rgb)
        ASSERT_TRUE(std::isfinite(v) && v >= 0.0f) << v;
}

} // namespace example_scene_test
