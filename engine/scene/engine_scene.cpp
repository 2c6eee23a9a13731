#include "engine/scene/engine_scene.h"

#include <algorithm>
#include <new>

#include "engine/geometry/ground.h"
#include "engine/geometry/intersector.h"
#include "engine/materials/material.h"
#include "engine/scene/environment_set.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

EngineScene::EngineScene()
{
    // The fixed Lambert materials: black, and the grey fallback of reserved
    // slots and missing materials.
    blackLambert.reflectanceRgb = math::Vec3f(0.0f, 0.0f, 0.0f);
    defaultLambert.reflectanceRgb = math::Vec3f(0.5f, 0.5f, 0.5f);
    reserveSlots();
}

EngineScene::~EngineScene()
{
    clear(true);
    // The environments' domes and suns hold Embree scenes of their own: they
    // go before the device.
    environments.reset();
    // The world's scene went with the clear; the device goes with the render scene.
    embree::releaseDevice(device);
    device = nullptr;
}

// ---- scene ------------------------------------------------------------------

bool EngineScene::setScene(const sdk::Scene& scene)
{
    clear(false);
    // A scene that says it is shared is used as it is; any other is copied so
    // the render scene's edits (area-light emitters) never reach the caller.
    if (scene.findDef("__cli__shared__scene__"))
        sdkScene = scene;
    else
        sdkScene = scene.clone();
    sdkScene.disableUndo();
    sdkScene.disableEvents();
    return true;
}

bool EngineScene::adoptCopy(const sdk::Scene& copy)
{
    clear(false);
    sdkScene = copy;
    sdkScene.disableUndo();
    sdkScene.disableEvents();
    return true;
}

void EngineScene::destroyInstance(Instance* instance)
{
    delete instance;
}

void EngineScene::clear(bool keepScene)
{
    // 1. The world drops the Embree objects of surfaces from slot 2 and of
    // instances from slot 10 and releases its top-level scene.
    world.clear(*this);

    // 2. Every pooled surface.
    for (PointerVector<Surface>& list : pools) {
        for (Surface* s : list)
            delete s;
        list.release();
    }

    // 3. Every instance, and the clip planes.
    for (Instance* inst : instances)
        destroyInstance(inst);
    instances.release();
    clipPlanes.release();

    // 4. Materials from slot 10 on, each once (one may fill several slots),
    // except those owned elsewhere.
    std::vector<Material*> owned;
    for (u64 i = kReservedMaterialSlots; i < materials.size(); ++i) {
        Material* m = materials[i];
        if (m && !(m->flags & kMaterialOwnedElsewhere) && std::find(owned.begin(), owned.end(), m) == owned.end())
            owned.push_back(m);
        materials[i] = nullptr;
    }
    for (Material* m : owned)
        delete m;
    materials.release();

    // 5. The roles fall back to the default dome, which stays valid while the
    // translated environments are rebuilt.
    resetEnvironmentRoles();

    // 6. The ground surface and the debug cylinder belong to no pool.
    for (u64 i = 0; i < kReservedIntersectorSlots && i < intersectors.size(); ++i)
        delete intersectors[i];
    intersectors.release();
    worldData.sampledLights.release();

    // 7. The maps.
    materialMap.clear();
    surfaceMap.clear();
    grassMap.clear();
    instanceMap.clear();

    // 8. The cached nodes.
    worldNode = sdk::Node();
    settingsNode = sdk::Node();
    cameraNode = sdk::Node();
    cameraPath = sdk::Path();
    defaultMaterialNode = sdk::Node();
    overrideMaterialNode = sdk::Node();

    // 9. A new empty scene, which still answers queries.
    if (!keepScene)
        sdkScene = sdk::Scene();
}

// ---- tables ---------------------------------------------------------------------

void EngineScene::reserveSlots()
{
    if (materials.empty())
        for (u32 i = 0; i < kReservedMaterialSlots; ++i)
            materials.append(&defaultLambert);
    if (instances.empty())
        for (u32 i = 0; i < kReservedInstanceSlots; ++i)
            instances.append(nullptr);
    if (intersectors.empty())
        for (u32 i = 0; i < kReservedIntersectorSlots; ++i)
            intersectors.append(nullptr);
}

void EngineScene::bindEnvironmentMaterials()
{
    reserveSlots();
    materials[0] = &defaultLambert;
    for (u32 i = 2; i < kReservedMaterialSlots; ++i)
        materials[i] = &defaultLambert;
    // The environment roles' dome and sun emitters take slots 2 + 2k and
    // 3 + 2k once environments are translated.
}

void EngineScene::removeInstance(u32 slot)
{
    if (slot >= instances.size() || !instances[slot])
        return;
    destroyInstance(instances[slot]);
    instances[slot] = nullptr;
}

void EngineScene::clearDomeInstances()
{
    for (u32 slot = 2; slot <= 8; slot += 2)
        removeInstance(slot);
}

void EngineScene::clearSunInstances()
{
    for (u32 slot = 3; slot <= 9; slot += 2)
        removeInstance(slot);
}

GroundSurface* EngineScene::groundSurface() const
{
    return intersectors.size() > 0 ? static_cast<GroundSurface*>(intersectors[0]) : nullptr;
}

bool EngineScene::reserveLightRecords(u32 a, u32 b)
{
    const bool first = worldData.sampledLights.reserve(a);
    const bool second = worldData.otherLights.reserve(b);
    return first && second;
}

// ---- instances ------------------------------------------------------------------

Instance* EngineScene::createInstance(u32 slot, const sdk::Node& node, u64 pathHash, Intersector* intersector,
                                      const math::MatT<4, double>& xform, Material* material,
                                      const MaterialIndexMap* materialsMap)
{
    reserveSlots();
    if (slot >= instances.size())
        return nullptr;
    const u32 flags = instanceRenderFlags(node, true, true);
    if (Instance* existing = instances[slot]) {
        existing->setup(slot, node, pathHash, intersector, xform, material, materialsMap, flags);
        return existing;
    }
    Instance* created = new (std::nothrow)
        Instance(slot, node, pathHash, intersector, xform, material, materialsMap, flags);
    instances[slot] = created;
    return created;
}

Instance* EngineScene::addInstance(const sdk::Node& node, u64 pathHash, Intersector* intersector,
                                   const math::MatT<4, double>& xform, Material* material,
                                   const MaterialIndexMap* materialsMap, bool creator, bool forceNew)
{
    reserveSlots();
    const u32 flags = instanceRenderFlags(node, true, creator);
    if (!firstBuild && !forceNew) {
        // A keyed lookup: a search of the table for every placement would
        // make an update quadratic in the placements.
        Instance** found = instanceMap.find(pathHash);
        if (found && *found && (*found)->pathHash == pathHash) {
            (*found)->bindMaterials(intersector, xform, material, materialsMap, flags);
            (*found)->claimed = 1;
            return *found;
        }
    }
    const u32 slot = static_cast<u32>(instances.size());
    Instance* created =
        new (std::nothrow) Instance(slot, node, pathHash, intersector, xform, material, materialsMap, flags);
    if (!created)
        return nullptr;
    if (!instances.append(created)) {
        delete created;
        return nullptr;
    }
    created->claimed = 1;
    if (!forceNew) {
        Instance** entry = instanceMap.find(pathHash);
        if (!entry || !*entry)
            instanceMap.set(pathHash, created);
    }
    return created;
}

bool EngineScene::removeSurface(Surface* surface)
{
    if (!surface)
        return true;
    intersectors.removeAll(surface);
    for (u32 p = 0; p < kSurfacePoolCount; ++p) {
        // Grass, the pool after it, fractals and clip planes are never
        // handed here.
        if (p == u32(SurfacePool::grass) || p == u32(SurfacePool::grass) + 1 || p == u32(SurfacePool::fractal) ||
            p == u32(SurfacePool::clipPlane))
            continue;
        pools[p].removeAll(surface);
    }
    // Keep every index equal to its table position.
    for (u64 i = 0; i < intersectors.size(); ++i)
        if (intersectors[i])
            intersectors[i]->index = static_cast<u32>(i);
    return true;
}

// ---- the world's render-scene forms ------------------------------------------
// Declared with the world (geometry/world.h) and defined here, beside the
// tables they read, so geometry never includes the render scene.

WorldTables WorldTables::of(EngineScene& s)
{
    WorldTables t;
    t.device = s.device;
    t.intersectors = s.intersectors.data();
    t.intersectorCount = s.intersectors.size();
    t.instances = s.instances.data();
    t.instanceCount = s.instances.size();
    return t;
}

void SceneIntersector::clear(EngineScene& s) { clear(WorldTables::of(s)); }
void SceneIntersector::startCommit(EngineScene& s) { startCommit(WorldTables::of(s)); }

} // namespace ox::tovra
