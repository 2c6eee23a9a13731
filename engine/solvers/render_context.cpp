/*
 * Builds the input a render starts from, and gives the region its image events post. A null scene
 * still yields an input, with null camera and world.
 */
#include "engine/solvers/render_context.h"

#include "engine/scene/engine_scene.h"

namespace ox::tovra {

RenderInput renderInputOf(EngineScene* scene, u64 sceneHash, const tovra_sdk::Node& pass)
{
    RenderInput input;
    const bool limited = pass && pass.hasInput(String("samplesLimit"));
    // Without the input the setting is 0.0, which samplesLimitFromSetting turns into
    // noSampleLimit.
    input.samplesLimit = samplesLimitFromSetting(limited ? pass.input(String("samplesLimit")).asReal(true) : 0.0);
    input.scene = scene;
    input.camera = scene != nullptr ? scene->camera : nullptr;
    input.world = scene != nullptr ? &scene->world : nullptr;
    input.sceneHash = sceneHash;
    return input;
}

math::RegionT<int> RenderContext::imageRegion() const
{
    const Sensor& s = cameraRecord.sensor;
    // A 1920 x 1080 region at (0, 0) on a 1920 x 1080 sensor counts as whole.
    const bool whole = s.regionOrigin.x == 0 && s.regionOrigin.y == 0 && s.regionSize.x == s.resolution.x &&
                       s.regionSize.y == s.resolution.y;
    math::RegionT<int> region{};
    if (!whole) {
        region.x = static_cast<int>(s.regionOrigin.x);
        region.y = static_cast<int>(s.regionOrigin.y);
        region.width = static_cast<int>(s.regionSize.x);
        region.height = static_cast<int>(s.regionSize.y);
    }
    return region;
}

} // namespace ox::tovra
