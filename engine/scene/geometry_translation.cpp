// Stand-in until this translation step is built: it succeeds and does nothing.

#include <vector>

#include "engine/scene/engine_scene.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

// Geometry translation: surfaces and instances of one path; removes the keys
// it keeps from the stale list.
bool EngineScene::updatePath(const sdk::Path&, std::vector<u64>&, sdk::NodeVector&, sdk::NodeVector&, bool, bool&)
{
    return true;
}

} // namespace ox::tovra
