// The render scene's world preparation before a render starts.

#include "engine/scene/engine_scene.h"

namespace ox::tovra {

// Brings the render scene up to date for the flags; a geometry change means
// the world has acceleration data to build.
bool EngineScene::prepareWorld(UpdateFlags flags, bool& worldChanged)
{
    worldChanged = flags.geometry != 0;
    return update(flags, false);
}

} // namespace ox::tovra
