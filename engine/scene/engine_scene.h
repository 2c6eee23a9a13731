#pragma once
// EngineScene: the engine's mirror of one SDK scene. It owns every render
// object the solvers need (materials, surfaces, instances, the Embree device
// and the world query object) together with the maps that tie each object to
// the SDK node it was made from.
//
// The engine object constructs one, attaches the SDK scene on every scene load
// (setScene), calls prepare before a render and update for every batch of
// scene changes. The render scene has no lock: those calls run while no
// solver reads it; solvers read it directly while they render.
//
// Reserved table slots: materials 0 to 9 (0 the default material, 2 + 2k and
// 3 + 2k the dome and sun emitters of environment role k), instances 0 to 9
// (0 the ground plane, 2 + 2k and 3 + 2k the environment's dome and sun),
// intersectors 0 and 1 (the ground surface and the debug cylinder). Ordinary
// entries start at 10, 10 and 2. Only instances from slot 10 on are attached
// to the Embree world.

#include <array>
#include <functional>
#include <future>
#include <memory>
#include <unordered_set>
#include <vector>

#include <ox/ds/hashmap.h>
#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/camera/thick_lens.h"
#include "engine/camera/thin_lens.h"
#include "engine/geometry/embree_device.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/world.h"
#include "engine/materials/boolean_shadow.h"
#include "engine/materials/lambert.h"
#include "engine/runtime/node_map.h"
#include "engine/runtime/vector.h"
#include "engine/scene/instance_key_map.h"
#include "engine/scene/pointer_vector.h"
#include "engine/scene/update_flags.h"
#include "engine/scene/world_data.h"

namespace ox::tovra {

class EnvironmentSet;

class Intersector;
class Material;
class Surface;
class BevelBoxSurface;
class ClipPlane;
class CylinderSurface;
class DiskSurface;
class FractalSurface;
class Grass;
class GroundSurface;
class Mesh;
class PointSurface;
class PolygonalSurface;
class QuadSurface;
class SphereSurface;
class Spheres;

// Bit of Material::flags: the material belongs to someone else and the
// render scene never deletes it.
inline constexpr u8 kMaterialOwnedElsewhere = 0x01;

// First ordinary slots of the three tables.
inline constexpr u32 kReservedMaterialSlots = 10;
inline constexpr u32 kReservedInstanceSlots = 10;
inline constexpr u32 kReservedIntersectorSlots = 2;

// The mesh nodes (by their implementation) built in one geometry step.
using BuiltMeshes = std::unordered_set<const void*>;

// The per-kind surface pools, in the render scene's order (pools without a
// name stay empty).
enum class SurfacePool : u32 {
    point = 0,
    mesh = 3,
    disk = 4,
    polygon = 5,
    cylinder = 6,
    grass = 9,
    sphere = 13,
    spheres = 14,
    quad = 15,
    fractal = 17,
    bevelBox = 18,
    clipPlane = 20,
};
inline constexpr u32 kSurfacePoolCount = 21;

// The cached default (or override) material of the scene's settings.
struct DefaultMaterialRecord {
    tovra_sdk::Node node;
    i32 materialIndex = -1;
    u8 valid = 0;
    u8 changed = 0;
};

class EngineScene {
public:
    EngineScene();
    ~EngineScene();
    EngineScene(const EngineScene&) = delete;
    EngineScene& operator=(const EngineScene&) = delete;

    // ---- scene, preparation and update --------------------------------

    // Clears everything, then mirrors `scene`: a scene that holds the node
    // definition "__cli__shared__scene__" is used itself (the render scene's
    // changes then land in the caller's scene), any other scene is cloned.
    // Undo and events are switched off on the mirrored scene. Always true.
    bool setScene(const tovra_sdk::Scene& scene);
    // As setScene, for a copy the caller made already: it is held as it is.
    // (The caller can then copy the scene without holding its own locks.)
    bool adoptCopy(const tovra_sdk::Scene& copy);

    // Rebuilds everything for a render: clears all but the SDK scene, creates
    // the Embree device on first use (false when that fails), caches the
    // world, settings and material nodes and runs a full update. The id is
    // only logged.
    bool prepare(u64 renderId, bool orvane);

    // Runs the translation steps the flags ask for (all: the flags are first
    // overwritten with a full update). True when every step that ran
    // succeeded; failed steps are logged together as
    // "Scene-update failure(s): ..." unless interactive.
    bool update(UpdateFlags& flags, bool all);
    bool prepareWorld(UpdateFlags flags, bool& worldChanged); // world for a render; worldChanged: geometry to build

    // The environment and the geometry steps of update.
    bool refreshEnvironment(const UpdateFlags& flags, const tovra_sdk::PathVector& paths);
    // A warning, once per render, when the scene's physical sky would lie on
    // its side in the camera's picture (a scene built with another axis up).
    void warnOfSidewaysSky() const;
    bool updateGeometry(const UpdateFlags& flags, const tovra_sdk::PathVector& paths);

    // Releases the translated content; with keepScene the SDK scene stays,
    // otherwise it becomes a new empty scene. The device, the fixed
    // materials and the interactive and orvane bytes survive.
    void clear(bool keepScene);

    // ---- tables ---------------------------------------------------------

    // Gives each empty table its reserved slots: 10 materials all
    // defaultLambert, 10 null instances, 2 null intersectors.
    void reserveSlots();
    // Material slot 0 and the environment slots 2 to 9 before the world
    // build creates instances.
    void bindEnvironmentMaterials();
    void clearDomeInstances(); // instance slots 2, 4, 6, 8
    void clearSunInstances();  // instance slots 3, 5, 7, 9
    // Deletes the instance in a slot (if any) and nulls the slot.
    void removeInstance(u32 slot);

    Instance* groundInstance() const { return instances.size() > 0 ? instances[0] : nullptr; }
    GroundSurface* groundSurface() const;

    // Frees and reallocates the two light-record arrays of worldData with a
    // and b records; false when an allocation fails (that array stays empty).
    bool reserveLightRecords(u32 a, u32 b);

    // ---- instances --------------------------------------------------------

    // The instance of a fixed slot (ground plane 0, environment 2 to 9),
    // re-used and set up again when the slot is taken. Null when the
    // allocation fails.
    Instance* createInstance(u32 slot, const tovra_sdk::Node& node, u64 pathHash, Intersector* intersector,
                             const math::MatT<4, double>& xform, Material* material,
                             const MaterialIndexMap* materials);
    // An ordinary instance (slot 10 on). After the first build the instance
    // that instanceMap holds for the path key is re-bound and returned,
    // unless forceNew. A new instance enters instanceMap when its key has no
    // entry yet (a forced one never does).
    Instance* addInstance(const tovra_sdk::Node& node, u64 pathHash, Intersector* intersector,
                          const math::MatT<4, double>& xform, Material* material, const MaterialIndexMap* materials,
                          bool creator, bool forceNew);

    // Takes a surface out of the intersector table and the searched pools
    // without deleting it. Always true.
    bool removeSurface(Surface* surface);

    // ---- surface creators -------------------------------------------------
    // Each appends the new surface to its pool and to the intersector table
    // and sets its index to its table position. Defined in
    // geometry_translation.cpp, so the surfaces never include the scene.
    BevelBoxSurface* createBevelBoxSurface();
    ClipPlane* createClipPlane();
    CylinderSurface* createCylinderSurface();
    DiskSurface* createDiskSurface();
    FractalSurface* createFractalSurface();
    Grass* createGrass();
    Mesh* createMesh();
    PointSurface* createPointSurface();
    PolygonalSurface* createPolygonalSurface();
    QuadSurface* createQuadSurface();
    SphereSurface* createSphereSurface();
    Spheres* createSpheres();

    // The creators' common protocol for a kind (Kind must derive from
    // Surface and have an `index` field). Null when the allocation throws.
    template <class Kind, class... Args>
    Kind* createSurface(SurfacePool pool, Args&&... args);

    PointerVector<Surface>& pool(SurfacePool p) { return pools[static_cast<u32>(p)]; }

    // ---- diagnostics ------------------------------------------------------

    // Called with each translation step's word ("nodes", "camera",
    // "materials", "environment", "groundPlane", "debugCylinder",
    // "geometry") just before the step runs; a false answer fails the step.
    // Empty by default.
    std::function<bool(const char* step)> stepProbe;

    // The world build's normal and tangent-frame drawing (frame_drawing.cpp).
    void drawNormalsAndTangentFrames();

    // ---- world build (world_build.cpp) -------------------------------------
    // Readies the updated tables for rendering: drops unused surfaces,
    // numbers and colours instances, collects lights, clip planes and bounds,
    // places distant lights and prepares lights, materials and environments.
    // False when the scene cannot be rendered; recommit is only ever set.
    bool buildWorld(UpdateFlags flags, bool& recommit);
    void refreshEnvironmentLights(const UpdateFlags& flags);
    void collectUnusedIntersectors(bool& recommit);
    u32 removeIntersectors(const std::vector<Intersector*>& removed);
    void prepareMaterials();
    void prepareEnvironmentEmitters();
    void resetEnvironmentRoles();
    MaterialLambert* lambertFor(const tovra_sdk::Node& node);
    bool reparseLambert(const tovra_sdk::Node& node);
    void assignLiveLightGroups();  // the live-light groups of the light records and roles
    void placeAndPrepareLights();  // distant lights moved far away, every light readied for sampling

    // ---- fields -------------------------------------------------------------
    String text;
    CameraThinLens thinLens;   // the camera object unless the lens node is a "thickLens"
    CameraThickLens thickLens;
    Camera* camera = &thinLens; // the active camera object, chosen by the camera step
    MaterialLambert blackLambert{tovra_sdk::Node()};
    MaterialLambert defaultLambert{tovra_sdk::Node()};
    // Built without a node and prepared with the Lamberts; no node maps to
    // them.
    MaterialBoolean booleanMaterial{tovra_sdk::Node()};
    MaterialShadow shadowMaterial;
    std::array<PointerVector<Surface>, kSurfacePoolCount> pools;
    Vector<ClipPlaneRecord> clipPlanes;
    PointerVector<Instance> instances;
    PointerVector<Material> materials;
    // Set once a material of a kind that reads the BSDF tables (the layered
    // kinds) is made: the world build decodes the tables only then, so a
    // scene of Lambert surfaces and lights never inflates them. The first
    // such material starts the decode beside the rest of the update; prepare
    // waits for it before it returns.
    bool readsBsdfTables = false;
    std::future<bool> bsdfTablesDecode;
    void needBsdfTables();
    PointerVector<Intersector> intersectors;
    WorldData worldData;
    NodeMap<Material> materialMap;
    NodeMap<Surface> surfaceMap;
    NodeMap<Surface> grassMap;
    InstanceKeyMap instanceMap; // instance key -> the first instance made for it
    EmbreeDevice device = nullptr;
    SceneIntersector world;
    // The role environments (background, illumination, reflection,
    // refraction) with their domes and suns; made by the first environment
    // update.
    std::unique_ptr<EnvironmentSet> environments;
    u8 firstBuild = 1; // until the first geometry step: nothing is re-used or pruned
    tovra_sdk::Scene sdkScene;
    tovra_sdk::Node worldNode;
    tovra_sdk::Node settingsNode;
    tovra_sdk::Node cameraNode;
    tovra_sdk::Path cameraPath;
    tovra_sdk::Node defaultMaterialNode;
    tovra_sdk::Node overrideMaterialNode;
    DefaultMaterialRecord defaultMaterial;
    DefaultMaterialRecord overrideMaterial;
    u8 interactive = 0;
    u8 orvane = 0;

private:
    // Rebuilds the role environments from the scene's environment and sun
    // nodes (creating and removing instances 2 to 9); always true.
    bool updateEnvironment(const tovra_sdk::Node& environmentNode, const tovra_sdk::Node& sunNode,
                           const UpdateFlags& flags);
    // Steps whose bodies grow with later work; each is a no-op that succeeds.
    bool prepareNodes(UpdateFlags& flags, const tovra_sdk::PathVector& paths); // sets the materials and geometry flags
    bool updateCamera(const UpdateFlags& flags);
    bool updateMaterials(const UpdateFlags& flags);
    bool updateGroundPlane(const UpdateFlags& flags);
    bool updateDebugCylinder();
    void refreshDefaultMaterials();
    bool updatePath(const tovra_sdk::Path& path, BuiltMeshes& builtMeshes, tovra_sdk::NodeVector& touched,
                    bool worldDirty, bool& result);

    bool probe(const char* word) { return !stepProbe || stepProbe(word); }
    void destroyInstance(Instance* instance);
};

// ---- templates ----------------------------------------------------------------

template <class Kind, class... Args>
Kind* EngineScene::createSurface(SurfacePool p, Args&&... args)
{
    const u64 position = intersectors.size();
    PointerVector<Surface>& list = pool(p);
    if (!list.append(nullptr))
        return nullptr;
    Kind* surface = nullptr;
    try {
        surface = new Kind(static_cast<Args&&>(args)...);
    } catch (...) {
        return nullptr;
    }
    list[list.size() - 1] = surface;
    surface->index = static_cast<u32>(position);
    intersectors.append(surface);
    return surface;
}

} // namespace ox::tovra
