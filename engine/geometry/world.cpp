/*
 * Builds a top-level Embree scene on a worker thread and answers ray queries against it.
 * startCommit launches commitWorld, which commits changed surfaces, attaches instances and then
 * commits the scene; queries may run once committedFlag is set. Control passes between the threads
 * through the atomics cancel_, busy_, progress_ and flags_, while scene_ is a plain pointer, so
 * the calls that replace or release it on the caller's side join the worker first. The two
 * single-ray methods run the traversal first and then test the ground plane separately.
 */
#include "engine/geometry/world.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "engine/geometry/ground.h"
#include "engine/geometry/intersector.h"
#include "engine/geometry/render_instance.h"

namespace ox::tovra {

// Steps through the bit pattern, since floats of one sign are ordered like their bits. Positive
// values count up (1.0f, 0x3F800000, becomes 0x3F800001); negative ones count down towards zero
// (-1.0f, 0xBF800000, becomes 0xBF7FFFFF).
float nextFloatUp(float x)
{
    // Incrementing the bits of +infinity would produce a NaN, so both come back unchanged.
    if (std::isnan(x) || x == INFINITY)
        return x;
    u32 bits;
    std::memcpy(&bits, &x, sizeof bits);
    if (bits == 0x80000000u)
        bits = 1; // -0: the smallest positive denormal
    else if ((bits & 0x80000000u) == 0)
        ++bits;
    else
        --bits;
    float y;
    std::memcpy(&y, &bits, sizeof y);
    return y;
}

SceneIntersector::~SceneIntersector()
{
    // The commit thread works on this object: it must end before we do.
    cancelCommit();
    embree::releaseScene(scene_);
    scene_ = nullptr;
}

void SceneIntersector::createScene(EmbreeDevice device)
{
    cancelCommit();
    embree::releaseScene(scene_);
    device_ = device;
    scene_ = embree::newScene(device, true);
    flags_.fetch_and(~committedFlag);
}

void SceneIntersector::joinCommitThread()
{
    if (thread_.joinable())
        thread_.join();
}

// The worker polls cancel_ only between surfaces and instances, so this blocks until the step in
// progress ends. cancel_ stays 1 afterwards, until the next startCommit resets it.
void SceneIntersector::cancelCommit()
{
    cancel_.exchange(1);
    joinCommitThread();
}

void SceneIntersector::waitForCommit() { joinCommitThread(); }

void SceneIntersector::clear(const WorldTables& t)
{
    cancelCommit();
    for (u64 i = firstOrdinaryIntersector; i < t.intersectorCount; ++i) {
        if (Intersector* surface = t.intersectors[i]) {
            surface->releaseEmbree();
            surface->dirty = true;
        }
    }
    // Detaching needs scene_, so it comes before the release.
    for (u64 j = firstOrdinaryInstance; j < t.instanceCount; ++j)
        if (Instance* instance = t.instances[j])
            instance->detach(scene_);
    embree::releaseScene(scene_);
    scene_ = nullptr;
    flags_.fetch_and(~committedFlag);
}

void SceneIntersector::detachInstance(Instance& instance)
{
    if (instance.geometryId == kInvalidGeometryId)
        return;
    if (scene_ != nullptr) {
        instance.detach(scene_);
        // The top-level scene changed: it must be committed again before
        // the next trace.
        flags_.fetch_and(~committedFlag);
    } else {
        instance.geometryId = kInvalidGeometryId;
    }
}

void SceneIntersector::startCommit(const WorldTables& tables)
{
    // The old thread must be joined before cancel_ is reset, or it could miss the request;
    // assigning to a std::thread that is still joinable would also terminate the program.
    cancelCommit();
    cancel_.exchange(0);
    // Set before the thread exists, so isCommitting() is already true when this call returns.
    busy_.exchange(1);
    flags_.fetch_and(~committedFlag);
    const char* normals = std::getenv("TOVRA_DRAW_NORMALS");
    const char* frames = std::getenv("TOVRA_DRAW_TANGENT_FRAMES");
    const bool drawSwitch = (normals != nullptr && std::strcmp(normals, "1") == 0) ||
                            (frames != nullptr && std::strcmp(frames, "1") == 0);
    try {
        // The table struct is copied into the thread, but the arrays it points to stay shared with
        // the caller.
        thread_ = std::thread([this, tables, drawSwitch] { commitWorld(tables, drawSwitch); });
    } catch (...) {
        // No worker will run to clear busy_, and isCommitting() would otherwise stay true.
        busy_.exchange(0);
        throw;
    }
}

// Returning true tells Embree to carry on, so a cancel request does not interrupt an Embree build
// from here.
bool SceneIntersector::progressMonitor(void*, double) { return true; }

void SceneIntersector::commitWorld(WorldTables t, bool drawSwitch)
{
    busy_.exchange(1);
    flags_.fetch_and(~committedFlag);
    progress_.store(0.0f);
    if (scene_ == nullptr) {
        // Same build quality and robustness as a scene made by createScene.
        scene_ = embree::newScene(t.device, true);
        device_ = t.device;
    }
    embree::setProgressMonitor(scene_, progressMonitor, this);

    const u64 ns = t.intersectorCount;
    const u64 ni = t.instanceCount;
    const float total = float(ns + ni);
    u64 k = 0;
    bool cancelled = false;
    // Surfaces go before instances because an instance refers to its surface's own scene.
    for (u64 i = 0; i < ns && !cancelled; ++i) {
        if (cancel_.load() == 1) {
            cancelled = true;
            break;
        }
        Intersector* surface = t.intersectors[i];
        const bool considered = i >= firstOrdinaryIntersector || (i == 1 && drawSwitch);
        if (considered && surface != nullptr && !surface->skipCommit && surface->dirty) {
            surface->commit(t.device);
            // Cleared one by one, so after a cancelled run the next commit skips the surfaces
            // already finished.
            surface->dirty = false;
        }
        progress_.store(float(k) / total);
        ++k;
    }
    for (u64 j = 0; j < ni && !cancelled; ++j) {
        if (cancel_.load() == 1) {
            cancelled = true;
            break;
        }
        if (j < firstOrdinaryInstance)
            continue;
        if (Instance* instance = t.instances[j])
            instance->attach(t.device, scene_);
        progress_.store(float(k) / total);
        ++k;
    }

    // Checks once more for a request that arrived after the last loop test. One arriving during
    // commitScene comes too late, and the world still ends up committed.
    if (!cancelled && cancel_.load() != 1) {
        embree::commitScene(scene_);
        // Raised only after commitScene returns, so a thread that sees committed() finds a
        // finished scene.
        flags_.fetch_or(committedFlag);
        progress_.store(1.0f);
    } else {
        // No instance may keep the id of a geometry in the released scene:
        // the next commit would otherwise detach a stranger's id.
        for (u64 j = firstOrdinaryInstance; j < ni; ++j)
            if (Instance* instance = t.instances[j])
                instance->detach(scene_);
        embree::releaseScene(scene_);
        scene_ = nullptr;
        progress_.store(0.0f);
    }
    // Last store of the worker: once isCommitting() is false, scene_ and the flags have their
    // final values for this run.
    busy_.exchange(0);
}

void SceneIntersector::intersectRays(EmbreeScene scene, const IntersectArguments& arguments, TraceRayHit* rays,
                                     u32 count)
{
    embree::intersectMany(scene, rays, count, arguments.batch);
}

void SceneIntersector::intersectRays(EmbreeScene scene, const IntersectArguments& arguments,
                                     TraceRayHit* const* rays, u32 count)
{
    embree::intersectMany(scene, rays, count, arguments.batch);
}

bool SceneIntersector::occluded(EmbreeScene scene, const TraceRayHit& ray, float farDistance)
{
    return embree::occluded1(scene, ray, farDistance);
}

float SceneIntersector::closestDistance(EmbreeScene scene, const TraceRayHit& ray)
{
    return embree::closestDistance1(scene, ray);
}

EmbreeScene SceneIntersector::sceneOf(const u32* instanceIndices, u64 count) const
{
    if (!committed())
        return nullptr;
    return embree::newSceneOfGeometries(scene_, instanceIndices, count);
}

void SceneIntersector::intersectRay(TraceRayHit& out, const math::Vec3f& o, const math::Vec3f& d, float tnear,
                                    float tfar) const
{
    TraceRay& r = out.ray;
    r.originX = o.x;
    r.originY = o.y;
    r.originZ = o.z;
    r.nearDistance = tnear;
    r.directionX = d.x;
    r.directionY = d.y;
    r.directionZ = d.z;
    r.time = 1.0f;
    // Written so that an infinite or NaN tfar also ends up at the cap.
    r.farDistance = tfar < maxRayDistance ? tfar : maxRayDistance;
    r.mask = ~u32(0);
    r.flags = 0;
    out.hit.primitiveId = kInvalidGeometryId;
    out.hit.geometryId = kInvalidGeometryId;
    out.hit.instanceId = kInvalidGeometryId;
    embree::intersect1(scene_, out, false, true);

    // Rays almost parallel to the ground are skipped, which also keeps the division below away
    // from zero.
    if (ground != nullptr && groundInstance != nullptr && std::fabs(d.z) >= 1e-6f) {
        const float t = (ground->height - o.z) / d.z;
        // A traversal hit has already shortened farDistance, so the ground wins only when nearer.
        // With height 0, o.z = 2 and d.z = -0.5, t is 4, and a hit at 3 would be kept.
        if (t < r.farDistance && t > 0.0f) {
            r.farDistance = t;
            out.hit.u = o.x + d.x * t;
            out.hit.v = o.y + d.y * t;
            out.hit.primitiveId = 0;
            out.hit.geometryId = 0;
            out.hit.instanceId = groundInstance->index;
        }
    }

    if (out.hit.geometryId != kInvalidGeometryId && clipPlanes != nullptr && !clipPlanes->empty()) {
        const math::Vec3f p(o.x + d.x * r.farDistance, o.y + d.y * r.farDistance, o.z + d.z * r.farDistance);
        for (const ClipPlaneRecord& plane : *clipPlanes) {
            // Only the sign matters, so the normal need not be unit length; a point exactly on the
            // plane is cut. With plane point (0, 0, 1) and normal (0, 0, 2), a hit at z = 0.5
            // gives -1 and becomes a miss.
            if (math::dot(p - plane.point, plane.normal) <= 0.0f) {
                out.hit.geometryId = kInvalidGeometryId;
                break;
            }
        }
    }
}

void SceneIntersector::intersect(RayHit& hit, const Ray& ray, float tnear, bool coherent) const
{
    // Moves the start strictly past tnear; the traversal and the ground test share this value.
    const float nearUp = nextFloatUp(tnear);
    TraceRayHit e;
    e.ray.originX = float(ray.origin.x);
    e.ray.originY = float(ray.origin.y);
    e.ray.originZ = float(ray.origin.z);
    e.ray.nearDistance = nearUp;
    e.ray.directionX = float(ray.direction.x);
    e.ray.directionY = float(ray.direction.y);
    e.ray.directionZ = float(ray.direction.z);
    e.ray.time = 1.0f;
    const float far = float(hit.t);
    e.ray.farDistance = far < maxRayDistance ? far : maxRayDistance;
    e.ray.mask = ~u32(0);
    e.ray.flags = 0;
    e.hit.primitiveId = kInvalidGeometryId;
    e.hit.geometryId = kInvalidGeometryId;
    e.hit.instanceId = kInvalidGeometryId;
    embree::intersect1(scene_, e, coherent, true);

    // On a miss the caller's fields stay as they were, which is why they must be preset.
    if (e.hit.geometryId != kInvalidGeometryId) {
        hit.t = double(e.ray.farDistance);
        hit.primId = e.hit.primitiveId;
        hit.instanceIndex = e.hit.instanceId;
        hit.u = e.hit.u;
        hit.v = e.hit.v;
        hit.ng = math::Vec3f(e.hit.normalX, e.hit.normalY, e.hit.normalZ);
    }
    // Runs after hit.t holds the traversal's distance, and gets the original double-precision ray
    // rather than the narrowed copy.
    if (ground != nullptr && groundInstance != nullptr && ground->intersectGround(hit, ray, double(nearUp)))
        hit.instanceIndex = groundInstance->index;
}

} // namespace ox::tovra
