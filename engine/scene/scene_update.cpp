// The render scene's preparation before a render and its incremental update
// from change flags: the fixed order of the translation steps, the
// environment step and the geometry step with its pruning of stale instances.

#include <algorithm>
#include <cstdio>
#include <new>
#include <unordered_set>
#include <utility>

#include <ox/log.h>
#include <ox/os.h>
#include <ox/string_vector.h>
#include <ox/time.h>

#include "engine/bsdf/bsdf_tables.h"
#include "engine/geometry/cylinder_surface.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/intersector.h"
#include "engine/runtime/thread_services.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/environment_set.h"
#include "engine/scene/instance_limits.h"
#include "engine/geometry/input_reports.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

// A normal or tangent-frame drawing switch is on.
bool drawSwitchOn()
{
    return os::getEnv(String("TOVRA_DRAW_NORMALS")) == "1" || os::getEnv(String("TOVRA_DRAW_TANGENT_FRAMES")) == "1";
}

// Paths from which the pages they leave free are worth handing back (the
// hand-back walks the whole heap).
constexpr u64 kManyPaths = 65536;

} // namespace

// ---- prepare ----------------------------------------------------------------------

bool EngineScene::prepare(u64 renderId, bool useOrvane)
{
    orvane = useOrvane ? 1 : 0;
    // The BSDF tables take some 30 ms to decode on a process's first render,
    // for a scene with a material that reads them; the first such material
    // starts the decode beside the rest of the translation (needBsdfTables).
    // The decode must not outlive the code that started it: this waits for it
    // on every way out of here.
    struct WaitForDecode {
        std::future<bool>& decode;
        ~WaitForDecode()
        {
            if (decode.valid())
                decode.wait();
        }
    } waitForDecode{bsdfTablesDecode};
    clear(true);
    // Every render says once what it cannot use as given.
    clearInputReports();

    if (!device) {
        device = embree::newDevice(os::useHighPriority());
        if (!device) {
            logError("Cannot render: the ray-tracing device could not be created.");
            return false;
        }
        world.createScene(device);
    }

    if (!interactive && os::useHighPriority())
        logInfo("Preparing to render scene [%llu].", static_cast<unsigned long long>(renderId));

    if (!sdkScene)
        logError("Cannot render, internal scene is null.");

    worldNode = sdkScene.world(true);
    settingsNode = sdkScene.settings(true);
    if (!worldNode)
        logError("Cannot render, world node is null.");
    if (!settingsNode)
        logError("Cannot render, settings node is null.");

    defaultMaterialNode = sdkScene.defaultMaterial();
    overrideMaterialNode = sdkScene.overrideMaterial();
    if (overrideMaterialNode && !interactive)
        logInfo("Using override material '%s'.", overrideMaterialNode.name().buf());

    (void)sdkScene.applyOcioConfig();

    UpdateFlags flags;
    const bool ok = update(flags, true);
    if (!ok)
        logError("Errors occurred during scene update.");
    return ok;
}

void EngineScene::needBsdfTables()
{
    readsBsdfTables = true;
    if (!bsdfTablesDecode.valid())
        bsdfTablesDecode = startBsdfTables();
}

// ---- update -----------------------------------------------------------------------

bool EngineScene::update(UpdateFlags& flags, bool all)
{
    if (all)
        flags = UpdateFlags::full();

    // Only the camera moved: nothing else is touched.
    if (flags.isCameraXformOnly()) {
        const bool ok = probe("camera") && updateCamera(flags);
        if (!ok && !interactive)
            logError("Scene-update failure(s): camera xform");
        return ok;
    }

    if (flags.geometry && drawSwitchOn()) {
        // The drawing follows every transform: mark them all for re-reading.
        for (sdk::Node xf : sdkScene.nodes(String("xform"), false))
            xf.setDirty(true);
        flags.materials = 1;
    }

    // The hierarchy is measured before its paths are listed: a small scene
    // can nest instancing into more paths than memory holds.
    if (flags.needsGeometryPaths() && !checkInstanceLimits(worldNode, settingsNode))
        return false;
    sdk::PathVector paths = flags.needsGeometryPaths() ? sdkScene.paths(String("geometry"), true)
                                                             : sdk::PathVector();

    if (!probe("nodes") || !prepareNodes(flags, paths))
        return false;

    StringVector failed;
    bool result = true;
    reserveSlots();
    auto step = [&](const char* word, bool ok) {
        if (!ok) {
            failed.push_back(String(word));
            result = false;
        }
    };

    if (flags.camera || flags.geometry)
        step("camera", probe("camera") && updateCamera(flags));
    if (flags.materials)
        step("materials", probe("materials") && updateMaterials(flags));
    if (flags.environment || flags.sun)
        step("environment", probe("environment") && refreshEnvironment(flags, paths));
    if (flags.groundPlane)
        step("groundPlane", probe("groundPlane") && updateGroundPlane(flags));
    if (flags.geometry) {
        // The debug cylinder reports no failure of its own.
        if (probe("debugCylinder"))
            updateDebugCylinder();
    }
    if (flags.geometry || flags.sun || flags.assignments)
        step("geometry", probe("geometry") && updateGeometry(flags, paths));

    if (!result && !interactive)
        logError("Scene-update failure(s): %s", failed.join(String(", ")).buf());
    // The paths of many placements leave as many small blocks free; the world
    // commit allocates on a thread of its own, beside them rather than in
    // them, so their pages go back first.
    const bool manyPaths = paths.size() >= kManyPaths;
    paths = sdk::PathVector();
    if (manyPaths)
        os::releaseFreeMemory();
    return result;
}

bool EngineScene::refreshEnvironment(const UpdateFlags& flags, const sdk::PathVector& paths)
{
    const sdk::Node environmentNode = sdkScene.environment();
    sdk::Node sunNode = sdkScene.sun();
    if (!sunNode.isTypeOf(String("sun")))
        sunNode = sdk::Node();
    if (!updateEnvironment(environmentNode, sunNode, flags))
        return false;
    warnOfSidewaysSky();

    if (!environmentNode) {
        const sdk::Node settingsSun = settingsNode ? nodeInput(settingsNode, "sun").asNode() : sdk::Node();
        if (!settingsSun.isTypeOf(String("sun"))) {
            bool lit = false;
            for (const sdk::Path& path : paths) {
                if (path.leaf().isTypeOf(String("light")) || path.material().isTypeOf(String("emitter"))) {
                    lit = true;
                    break;
                }
            }
            if (!lit)
                logWarning("Rendering with no emitters or environment.");
        }
        // The environment stays cleared as the update above left it, with
        // the scene's sun: clearing the sun too would leave a scene lit by
        // its sun alone all black.
    }
    return true;
}

void EngineScene::warnOfSidewaysSky() const
{
    if (!environments || !cameraPath)
        return;
    const HosekSky* sky = nullptr;
    for (int k = 0; k < kEnvironmentRoleCount && sky == nullptr; ++k)
        if (environments->roles[k] == &environments->slots[k].skyDome)
            sky = &environments->slots[k].skyDome;
    if (sky == nullptr)
        return;
    bool fromAbove = false;
    const String axis = sidewaysSkyAxis(cameraPath.transform(0, ~u64(0)), &fromAbove);
    if (axis.isEmpty())
        return;
    // Said once per render, like the inputs the render cannot use as given.
    const String camera = cameraPath.leaf() ? cameraPath.leaf().name() : String();
    const String turn = axis == "+y" ? String(": mat4(1 0 0 0  0 0 1 0  0 -1 0 0  0 0 0 1)") : String();
    // Looking down world -z, the camera may be a top view of a scene built +z
    // up, where nothing is wrong; the user is told both readings.
    const String above = fromAbove ? String(" (the camera looks down world -z: if it looks down on a scene built +z "
                                            "up, nothing is wrong)")
                                   : String();
    reportOnce(LogType::Warning,
               String::format("Sky dome '%s': the sky's zenith is world +z, but camera '%s' has world %s as its "
                              "image up, so the sky lies on its side and its sun may be below the floor; a scene "
                              "built %s up goes under an xform that turns %s into +z%s%s.",
                              sky->node.name().buf(), camera.buf(), axis.buf(), axis.buf(), axis.buf(), turn.buf(),
                              above.buf()));
}

bool EngineScene::updateGeometry(const UpdateFlags&, const sdk::PathVector& paths)
{
    if (!sdkScene.isDirty())
        return true;

    const sys::Time start;
    logDevInfo("Update geometry.");

    // Every ordinary instance is stale until a path claims its key again (a
    // mark on the instance: a set of every key would cost memory per
    // placement).
    for (u64 i = kReservedInstanceSlots; i < instances.size(); ++i)
        if (instances[i])
            instances[i]->claimed = 0;

    refreshDefaultMaterials();

    BuiltMeshes builtMeshes;
    sdk::NodeVector touched;
    const bool worldDirty = worldNode.dirty(false);

    bool result = true;
    for (const sdk::Path& path : paths)
        updatePath(path, builtMeshes, touched, worldDirty, result);

    // An instance stays while its key was claimed (through the instance the
    // key map holds for it), as new instances are.
    auto isStale = [this](const Instance* inst) {
        if (inst->claimed)
            return false;
        Instance* const* mapped = std::as_const(instanceMap).find(inst->pathHash);
        return !(mapped && *mapped && (*mapped)->claimed);
    };
    bool anyStale = false;
    for (u64 i = kReservedInstanceSlots; i < instances.size() && !firstBuild && !anyStale; ++i)
        anyStale = instances[i] && isStale(instances[i]);
    if (anyStale) {
        PointerVector<Instance> kept;
        for (u64 i = 0; i < instances.size(); ++i) {
            Instance* inst = instances[i];
            if (i < kReservedInstanceSlots || !inst || !isStale(inst)) {
                kept.append(inst);
                continue;
            }
            instanceMap.remove(inst->pathHash);
            // Out of the world before it is freed: no hit may name a freed slot.
            world.detachInstance(*inst);
            destroyInstance(inst);
        }
        instances = std::move(kept);
    }

    firstBuild = 0;
    logDevInfo("Update geometry time: %s", start.elapsedToString().buf());
    return result;
}

// Environment translation: the four environment roles and their instances.
bool EngineScene::updateEnvironment(const sdk::Node& environmentNode, const sdk::Node& sunNode,
                                    const UpdateFlags& flags)
{
    if (!environments)
        environments = std::make_unique<EnvironmentSet>();
    environments->update(*this, environmentNode, sunNode, flags);
    return true;
}

// Debug cylinder of the normal-drawing switches (intersector slot 1, in no
// pool): radius 0.03 and height 1 while a switch is on, gone otherwise.
bool EngineScene::updateDebugCylinder()
{
    reserveSlots();
    if (!drawSwitchOn()) {
        delete intersectors[1];
        intersectors[1] = nullptr;
        return true;
    }
    if (!intersectors[1]) {
        auto* cylinder = new (std::nothrow) CylinderSurface();
        if (!cylinder)
            return false;
        cylinder->index = 1;
        intersectors[1] = cylinder;
    }
    // setSize marks the surface dirty and recomputes its bounds on a change.
    static_cast<CylinderSurface*>(intersectors[1])->setSize(0.03f, 1.0f);
    return true;
}

} // namespace ox::tovra
