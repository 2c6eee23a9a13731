#pragma once
// A shipped example scene (examples/*.kfa) read into an SDK scene and
// prepared into a render scene with its world built, for the example tests.

#include <string>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/scene/engine_scene.h"

namespace example_scene_test {

// The test data folder is tests/data; the examples sit at the top of the tree.
inline std::string examplePath(const char* file)
{
    return std::string(TOVRA_TEST_DATA_DIR) + "/../../examples/" + file;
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
