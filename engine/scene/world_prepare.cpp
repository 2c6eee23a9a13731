// The render scene's world preparation before a render starts.

#include "engine/scene/engine_scene.h"

namespace ox::tovra {

// The change thread hands its classified flags here: the translation steps
// run first, then the world is built from their tables. worldChanged tells
// the engine that the space partition must be built again.
bool EngineScene::prepareWorld(UpdateFlags flags, bool& worldChanged)
{
    // A geometry change clears the world: it must be built again even when
    // the preparation fails on the way.
    worldChanged = flags.geometry != 0;
    UpdateFlags stepFlags = flags;
    if (!update(stepFlags, false))
        return false;
    return buildWorld(flags, worldChanged);
}

} // namespace ox::tovra
