// Stand-in until this translation step is built: it succeeds and does nothing.

#include <vector>

#include "engine/scene/engine_scene.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

// Material translation: materials and emitters from their nodes.
bool EngineScene::updateMaterials(const UpdateFlags&) { return true; }

// The default and override material records.
void EngineScene::refreshDefaultMaterials() {}

} // namespace ox::tovra
