// Fuzz target over a binary scene file on its way to a render: read with the
// built-in node definitions, translated into the engine's render scene and
// its world built, without tracing. Every input must end in a scene or a
// clean failure: no crash, no leak, no overrun and no unbounded time or
// memory.

#include <cstddef>
#include <cstdint>

#include "engine_scene_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::prepareSceneFile("scene.kfx", data, size);
    return 0;
}
