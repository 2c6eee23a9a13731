// Stand-in until this translation step is built: it succeeds and does nothing.

#include <vector>

#include "engine/scene/engine_scene.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

// Camera translation: the lens, sensor and camera transform.
bool EngineScene::updateCamera(const UpdateFlags&) { return true; }

} // namespace ox::tovra
