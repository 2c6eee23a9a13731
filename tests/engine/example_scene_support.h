#pragma once
// A shipped example scene (examples/*.kfa) read into an SDK scene and
// prepared into a render scene with its world built, or read and set up for
// a quick render, for the example tests.

#include <string>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/scene/engine_scene.h"

namespace example_scene_test {

// The test data folder is tests/data; the examples sit at the top of the tree.
inline std::string examplePath(const char* file)
{
    return std::string(TOVRA_TEST_DATA_DIR) + "/../../examples/" + file;
}

// Reads the example at path into scene and sets its beauty pass up for a
// quick render of `samples` samples per pixel at width × height that writes
// nothing next to the example (no image, no KFI, no resume, no denoising),
// on 16 CPU threads. Fails the test (fatally) when any step does not take.
inline void setUpQuickRender(ox::tovra_sdk::Scene& scene, const std::string& path, double samples, int width,
                             int height)
{
    using ox::String;
    ASSERT_TRUE(scene.loadDefs(String()));
    ASSERT_TRUE(scene.read(String(path.c_str()))) << path;
    ox::tovra_sdk::Node pass = scene.beautyPass();
    ox::tovra_sdk::Node settings = scene.settings(true);
    ox::tovra_sdk::Node camera = scene.camera();
    ASSERT_TRUE(pass && settings && camera);
    // The limit counts thousands of samples; the nudge keeps the last one.
    ASSERT_TRUE(pass[String("samplesLimit")].set(samples / 1000.0 + 1e-9));
    ASSERT_TRUE(pass[String("saveImage")].set(ox::i64(-1)));
    ASSERT_TRUE(pass[String("saveKfi")].set(ox::i64(-1)));
    ASSERT_TRUE(pass[String("resume")].set(String("disabled")));
    ASSERT_TRUE(pass[String("denoiseImage")].set(String("never")));
    ASSERT_TRUE(settings[String("threads")].set(ox::i64(16)));
    ASSERT_TRUE(settings[String("useGpu")].set(false));
    ASSERT_TRUE(camera[String("resolution")].set(ox::math::VecT<2, double>(width, height)));
}

struct PreparedExample {
    explicit PreparedExample(const std::string& path)
    {
        ox::tovra_sdk::Scene scene;
        EXPECT_TRUE(scene.loadDefs(ox::String()));
        read = scene.read(ox::String(path.c_str()));
        if (!read)
            return;
        s.setScene(scene);
        prepared = s.prepare(1, true);
        ox::tovra::UpdateFlags flags;
        flags.geometry = 1;
        bool worldChanged = false;
        built = prepared && s.prepareWorld(flags, worldChanged);
    }

    // The render instance whose transform node has the name, or null.
    const ox::tovra::Instance* instance(const char* xformName) const
    {
        for (ox::u64 i = 0; i < s.instances.size(); ++i)
            if (s.instances[i] && s.instances[i]->node.name() == ox::String(xformName))
                return s.instances[i];
        return nullptr;
    }

    ox::tovra::EngineScene s;
    bool read = false;
    bool prepared = false;
    bool built = false;
};

} // namespace example_scene_test
