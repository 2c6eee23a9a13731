// The example Cornell box read and prepared for the orvane solver tests that
// drive an adapter of their own: the camera at side x side, the beauty pass
// limited to `samples` a pixel and saving nothing, the world committed.

#pragma once

#include <string>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/scene/engine_scene.h"
#include "example_scene_support.h"

namespace orvane_box_test {

struct PreparedBox {
    bool read = false;
    bool prepared = false;
};

// `threads` > 0 sets the scene's thread count; 0 keeps the scene's.
inline PreparedBox prepareExampleBox(ox::tovra_sdk::Scene& scene, ox::tovra_sdk::Node& beauty,
                                     ox::tovra::EngineScene& render, ox::u32 side, double samples,
                                     ox::u32 threads = 0)
{
    using ox::String;
    PreparedBox out;
    EXPECT_TRUE(scene.loadDefs(String()));
    out.read = scene.read(String(example_scene_test::examplePath("cornell.kfa").c_str()));
    if (!out.read)
        return out;
    scene.findNode(String("cam"))[String("resolution")].set(ox::math::VecT<2, double>(side, side));
    beauty = scene.findNode(String("beauty"));
    beauty[String("samplesLimit")].set(samples / 1000.0 + 1e-9);
    beauty[String("saveImage")].set(ox::i64(-1));
    if (threads > 0)
        scene.settings(true)[String("threads")].set(ox::i64(threads));
    render.setScene(scene);
    out.prepared = render.prepare(1, true);
    ox::tovra::UpdateFlags flags;
    flags.geometry = 1;
    bool worldChanged = false;
    out.prepared = out.prepared && render.prepareWorld(flags, worldChanged);
    render.world.startCommit(render);
    render.world.waitForCommit();
    return out;
}

} // namespace orvane_box_test
