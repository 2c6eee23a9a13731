#pragma once
// The engine's side of a scene file, for the scene targets: the file read into
// a scene that holds the built-in node definitions, then translated into a
// render scene with its world built, as a render does before its first
// sample. Nothing is traced.

#include <cstddef>
#include <cstdint>

#include <ox/string.h>

#include <tovra_sdk/handles.h>

#include "engine/scene/engine_scene.h"
#include "engine/scene/update_flags.h"
#include "quiet_log.h"
#include "scratch_file.h"

namespace fuzz_support {

inline void prepareSceneFile(const char* name, const uint8_t* data, size_t size)
{
    quietLog();
    using namespace ox;
    // Reading the built-in definitions takes far longer than a scene: they
    // are read once and each input gets a copy of that scene. The copy is
    // marked as the render command marks its scene, so the render scene uses
    // it as it is instead of copying it again.
    static const tovra_sdk::Scene defined = [] {
        tovra_sdk::Scene scene;
        scene.loadDefs(String());
        scene.defineNode(String("__cli__shared__scene__"));
        return scene;
    }();
    // One render scene for the whole run: it clears itself for every scene
    // and keeps the ray-tracing device, which is slow to create.
    static tovra::EngineScene* const engine = new tovra::EngineScene();

    const ScratchInput input(name, data, size);
    if (!input.ok())
        return;
    tovra_sdk::Scene scene = defined.clone();
    if (!scene.read(String(input.path().c_str())))
        return;
    engine->setScene(scene);
    if (engine->prepare(1, true)) {
        tovra::UpdateFlags flags;
        flags.geometry = 1;
        bool worldChanged = false;
        (void)engine->prepareWorld(flags, worldChanged);
    }
    // The render scene lets go of its copy of this input's scene.
    engine->clear(false);
}

} // namespace fuzz_support
