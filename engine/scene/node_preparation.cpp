// Stand-in until this translation step is built: it succeeds and does nothing.

#include <vector>

#include "engine/scene/engine_scene.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

// Node preparation: smart nodes, geometry modifiers, mesh tangents and UV wiring.
bool EngineScene::prepareNodes(const UpdateFlags&, const sdk::PathVector&) { return true; }

} // namespace ox::tovra
