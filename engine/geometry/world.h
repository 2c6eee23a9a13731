#pragma once
// SceneIntersector: the world that rays are traced against. One top-level
// ray tracing scene holds every ordinary instance of the render scene (each
// an instance of its surface's own scene); the ground plane is tested
// analytically after the traversal, and clip planes cut hits away.
//
// The world is built on its own thread (startCommit) with progress and
// cancellation; queries run on many solver threads at once, keep all their
// state on the caller's stack and allocate nothing. Rays may be traced only
// while committed() is true.

#include <atomic>
#include <thread>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/geometry/embree_device.h"
#include "engine/geometry/ray.h"
#include "engine/runtime/observer_system.h"
#include "engine/runtime/vector.h"

namespace ox::tovra {

class EngineScene;
class GroundSurface;
class Intersector;
struct Instance;

// A clip plane of the world, written by the world build. A hit survives the
// plane when it lies strictly on the side the normal points to.
struct ClipPlaneRecord {
    u8 opaque = 0;      // the clip plane's "opaque" switch
    math::Vec3f point;  // a point of the plane, world space
    math::Vec3f normal; // plane normal, world space, not normalised
};

// Every world query caps its far distance here.
inline constexpr float maxRayDistance = 1.844e18f;

// Query flags of a ray batch.
struct IntersectArguments {
    RayBatch batch = RayBatch::plain;
};

// What the world commit reads of the render scene: its device and its
// intersector and instance tables (slots 0 and 1 of the intersectors and 0
// to 9 of the instances are reserved and never attached).
struct WorldTables {
    EmbreeDevice device = nullptr;
    Intersector* const* intersectors = nullptr;
    u64 intersectorCount = 0;
    Instance* const* instances = nullptr;
    u64 instanceCount = 0;

    // The render scene's tables (defined with the render scene).
    static WorldTables of(EngineScene& s);
};

class SceneIntersector : public ObserverSystem {
public:
    // Bit of flags(): the top-level scene is committed and may be traced.
    static constexpr u32 committedFlag = 2;
    static constexpr u32 firstOrdinaryInstance = 10;
    static constexpr u32 firstOrdinaryIntersector = 2;

    SceneIntersector() = default;
    // Cancels a running commit and waits for its thread, then releases the
    // top-level scene.
    ~SceneIntersector();
    SceneIntersector(const SceneIntersector&) = delete;
    SceneIntersector& operator=(const SceneIntersector&) = delete;

    // A new empty top-level scene (high build quality, robust traversal),
    // replacing any previous one.
    void createScene(EmbreeDevice device);

    // Empties the world: every surface from slot 2 releases its scene and
    // becomes dirty, every instance from slot 10 is detached, the top-level
    // scene is released. A running commit is cancelled and waited for first.
    void clear(const WorldTables& tables);
    void clear(EngineScene& s);

    // Builds the world on a new thread and returns at once. A running commit
    // is cancelled and waited for first. The tables must not change until
    // the commit ends (isCommitting() false).
    void startCommit(const WorldTables& tables);
    void startCommit(EngineScene& s);

    // Cancels a running commit and waits for its thread to end.
    void cancelCommit();
    // Waits for a running commit to end.
    void waitForCommit();

    bool isCommitting() const { return busy_.load() == 1; }
    bool isCancelRequested() const { return cancel_.load() == 1; }
    bool committed() const { return (flags_.load() & committedFlag) != 0; }
    u32 flags() const { return flags_.load(); }
    float progress() const { return progress_.load(); }
    EmbreeScene scene() const { return scene_; }

    // Takes an instance out of the top-level scene before the render scene
    // frees it, so no hit can name the freed slot. Nothing when unattached.
    void detachInstance(Instance& instance);

    // ---- queries ----------------------------------------------------------

    // The main solver's batches: each ray in array order against `scene`.
    // Ground and clip planes are the caller's.
    static void intersectRays(EmbreeScene scene, const IntersectArguments& arguments, TraceRayHit* rays, u32 count);
    void intersectRays(const IntersectArguments& arguments, TraceRayHit* rays, u32 count) const
    {
        intersectRays(scene_, arguments, rays, count);
    }
    // The same for rays that stay where they are, rays[i] being ray i of the
    // batch: each is answered in place.
    static void intersectRays(EmbreeScene scene, const IntersectArguments& arguments, TraceRayHit* const* rays,
                              u32 count);
    void intersectRays(const IntersectArguments& arguments, TraceRayHit* const* rays, u32 count) const
    {
        intersectRays(scene_, arguments, rays, count);
    }

    // Single-ray queries on `scene` (the world's or one of sceneOf's) of a
    // ray record left as it is; ground and clip planes are the caller's.
    // True when the ray meets anything in (near distance, farDistance].
    static bool occluded(EmbreeScene scene, const TraceRayHit& ray, float farDistance);
    // The distance of the ray's closest hit, +infinity when it meets nothing.
    static float closestDistance(EmbreeScene scene, const TraceRayHit& ray);
    // A scene of some of the world's instances (by instance index, which is
    // their id in the world): the very instance objects of the committed
    // world, so a ray meets each exactly as in the world. The caller
    // releases it (embree::releaseScene) before the world changes. Null when
    // the world is not committed or an index is not attached.
    EmbreeScene sceneOf(const u32* instanceIndices, u64 count) const;

    // One single-precision ray with ground plane and clip planes; out's
    // geometry id is kInvalidGeometryId when nothing was hit. A ground hit
    // has geometry id 0, primitive 0, (u, v) the world (x, y) of the hit and
    // the ground instance's index as instance id.
    void intersectRay(TraceRayHit& out, const math::Vec3f& origin, const math::Vec3f& direction, float tnear,
                      float tfar) const;

    // One double-precision ray with the ground plane (no clip planes). The
    // caller sets hit.t to the greatest distance and primId and
    // instanceIndex to kInvalidGeometryId; primId stays so when nothing was
    // hit. Embree's near distance is the next float above tnear.
    void intersect(RayHit& hit, const Ray& ray, float tnear, bool coherent) const;

    // ---- what the engine hands over before rendering -------------------------
    const Vector<ClipPlaneRecord>* clipPlanes = nullptr;
    GroundSurface* ground = nullptr;       // set together with groundInstance, or both null
    Instance* groundInstance = nullptr;

private:
    void commitWorld(WorldTables tables, bool drawSwitch);
    void joinCommitThread();
    static bool progressMonitor(void* user, double fraction);

    std::atomic<u32> flags_{0};
    EmbreeScene scene_ = nullptr;
    EmbreeDevice device_ = nullptr; // the device the top-level scene was made on
    std::atomic<float> progress_{0.0f};
    std::atomic<i32> busy_{0};
    std::atomic<i32> cancel_{0};
    std::thread thread_;
};

// The next single-precision value above x (the smallest positive denormal
// for zero of either sign).
float nextFloatUp(float x);

} // namespace ox::tovra
