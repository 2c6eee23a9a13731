// Stand-in until this translation step is built: it succeeds and does nothing.

#include <vector>

#include "engine/scene/engine_scene.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

// Ground plane translation: the ground surface, its instance and material.
bool EngineScene::updateGroundPlane(const UpdateFlags&) { return true; }

} // namespace ox::tovra
