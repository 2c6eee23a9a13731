// The SDK engine's picking and navigation queries: what lies under a pixel,
// the ray a pixel casts, where that ray passes an axis, and how large a set
// of objects is.
//
// The answers come from the render as prepared: the beauty pass's solver
// (its camera and picks) and the render scene (its world, instance table and
// bounds). Those are replaced only under controlMutex (start, stop, scene
// loads, batches of edits), so a query holds it for its short while; it only
// tries the lock, and while someone else holds it the query answers as for
// empty background. That keeps a query from waiting on a start or a stop
// (possibly from inside an observer on the very thread that stop waits for)
// and from reading solvers or instances that are being replaced. The one
// thing set outside it is the solver's own view of the render (its render
// scene and camera object), which the start sets on the render's thread once
// the solver exists: the solver guards that itself.
//
// The render scene reads a clone of the live scene, so the nodes it holds are
// the clone's. A host works with the live scene: every node handed out is
// the live node of the same name (empty when the live scene has none).

#include <cfloat>
#include <cmath>
#include <mutex>

#include <tovra_sdk/engine.h>

#include "engine/control/tovra.h"
#include "engine/facade/engine_impl.h"
#include "engine/geometry/intersector.h"
#include "engine/geometry/render_instance.h"
#include "engine/materials/material.h"
#include "engine/scene/engine_scene.h"
#include "engine/solvers/pass_solver.h"

namespace ox::tovra_sdk {

namespace {

using Vec3 = math::VecT<3, float>;

// Holds the engine's control lock, when it could be had at once, for the
// duration of one query.
class QueryLock {
public:
    explicit QueryLock(impl::Engine* e) : lock_(e->controlMutex, std::try_to_lock) {}
    bool owned() const { return lock_.owns_lock(); }

private:
    std::unique_lock<std::recursive_mutex> lock_;
};

// The solver whose camera and picks answer the queries (null without one).
tovra::PassSolver* beautySolver(impl::Engine* e)
{
    tovra::Tovra* t = e->engineObject();
    return t != nullptr ? t->beautySolver() : nullptr;
}

// A pick at (x, y): the control lock, held while the pick lasts, and the
// solver that answers it with the pixel it is asked about. The solver is
// null when the lock was not had, there is no solver, or the pixel is
// negative and so outside the image (nothing is picked there).
struct PickQuery {
    PickQuery(impl::Engine* e, int x, int y) : lock(e)
    {
        if (!lock.owned() || x < 0 || y < 0)
            return;
        solver = beautySolver(e);
        pixel = math::Vec2u(static_cast<u32>(x), static_cast<u32>(y));
    }

    const QueryLock lock;
    const tovra::PassSolver* solver = nullptr;
    math::Vec2u pixel = math::Vec2u(0u, 0u);
};

// The live node that corresponds to a node of the render scene's scene.
Node liveNode(impl::Engine* e, const Node& renderNode)
{
    if (!renderNode)
        return Node();
    return e->liveScene().findNode(renderNode.name());
}

// The node a picked material stands for.
Node materialNode(impl::Engine* e, const tovra::Material* material)
{
    return material != nullptr ? liveNode(e, material->node) : Node();
}

bool cameraRay(impl::Engine* e, int x, int y, Vec3& origin, Vec3& direction)
{
    const tovra::PassSolver* solver = beautySolver(e);
    if (solver == nullptr)
        return false;
    const math::Vec2f raster(float(x) + 0.5f, float(y) + 0.5f);
    return solver->cameraRay(raster, origin, direction);
}

} // namespace

bool Engine::generateRay(Vec3& origin, Vec3& direction, int x, int y)
{
    impl::Engine* e = engine();
    const QueryLock lock(e);
    return lock.owned() && cameraRay(e, x, y, origin, direction);
}

float Engine::pickCameraDistance(int x, int y)
{
    impl::Engine* e = engine();
    const PickQuery pick(e, x, y);
    if (pick.solver == nullptr)
        return -1.0f;
    const tovra::PickHit hit = pick.solver->pick(pick.pixel).hit;
    return hit.hit() ? hit.distance : -1.0f;
}

Node Engine::pickInstance(int x, int y)
{
    impl::Engine* e = engine();
    const PickQuery pick(e, x, y);
    if (pick.solver == nullptr)
        return Node();
    const tovra::Instance* instance = pick.solver->pick(pick.pixel).instance;
    return instance != nullptr ? liveNode(e, instance->node) : Node();
}

Node Engine::pickMaterial(int x, int y)
{
    impl::Engine* e = engine();
    const PickQuery pick(e, x, y);
    if (pick.solver == nullptr)
        return Node();
    return materialNode(e, pick.solver->pick(pick.pixel).material);
}

u64 Engine::pickInstanceAndMaterial(Node& instance, Node& material, String& name, int x, int y)
{
    impl::Engine* e = engine();
    const PickQuery pick(e, x, y);
    instance = Node();
    material = Node();
    if (pick.solver == nullptr)
        return 0;
    const tovra::Pick found = pick.solver->pick(pick.pixel);
    tovra::Instance* hit = found.instance;
    tovra::Material* hitMaterial = found.material;
    if (hit == nullptr)
        return 0;
    if (hit->intersector != nullptr && hit->intersector->node)
        name = hit->intersector->node.name();
    instance = liveNode(e, hit->node);
    material = materialNode(e, hitMaterial);
    return hit->pathHash;
}

float Engine::projectNearestRayPointToPivotAxis(Vec3 pivot, Vec3 axis, int x, int y)
{
    impl::Engine* e = engine();
    Vec3 o, d;
    {
        const QueryLock lock(e);
        if (!lock.owned() || !cameraRay(e, x, y, o, d))
            return 0.0f;
    }
    // The closest points of the ray o + s d and the line pivot + t axis, in
    // single precision.
    const Vec3 w = o - pivot;
    const float da = math::dot(d, axis);
    const float aa = math::dot(axis, axis);
    const float dd = math::dot(d, d);
    const float wd = math::dot(w, d);
    const float wa = math::dot(w, axis);
    const float r = da * da - aa * dd;
    if (!(std::fabs(r) >= 1e-24f))
        return 0.0f;
    const float s = (wd * aa - wa * da) / r;
    if (!(s >= 1e-6f))
        return 0.0f;
    return (wd * da - wa * dd) / r;
}

void Engine::instancesBoundingBoxes(Vec3& min, Vec3& max, ds::UInt64Vector ids)
{
    impl::Engine* e = engine();
    min = Vec3(FLT_MAX, FLT_MAX, FLT_MAX);
    max = Vec3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    const QueryLock lock(e);
    const tovra::EngineScene* rs = lock.owned() ? e->renderScene() : nullptr;
    if (rs == nullptr)
        return;
    if (ids.empty()) {
        min = rs->worldData.bounds.min;
        max = rs->worldData.bounds.max;
        return;
    }
    for (const u64 id : ids) {
        tovra::Instance* const* found = rs->instanceMap.find(id);
        if (found == nullptr || *found == nullptr)
            continue;
        const math::AabbT<float> box = (*found)->worldBounds();
        for (int k = 0; k < 3; ++k) {
            min[k] = std::min(min[k], box.min[k]);
            max[k] = std::max(max[k], box.max[k]);
        }
    }
}

void Engine::translate(Vec3, float, ds::UInt64Vector) {}

} // namespace ox::tovra_sdk
