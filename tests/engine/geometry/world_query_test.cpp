// The world: its commit on its own thread (progress, cancellation, teardown),
// the double and single ray queries with the ground plane and clip planes,
// and the ground surface's own answers.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "engine/geometry/ground.h"
#include "engine/geometry/sphere_surface.h"
#include "tests/engine/world_test_support.h"

namespace ox::tovra::test {
namespace {

using V3 = math::Vec3d;

// A unit square in the plane z = 0 (local), normal +z.
std::unique_ptr<Mesh> square() { return makeMesh({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 1, 2, 3}}); }

// A surface whose build waits until the world asks it to stop.
struct StallingSurface : Surface {
    SceneIntersector* world = nullptr;
    std::atomic<bool> entered{false};
    u32 primitiveCount() const override { return 0; }
    void shadingNormal(math::Vec3f&, math::Vec3f&, const Ray&, const RayHit&, const math::MatT<4, double>&) const override {}
    bool hitNormalAndUvs(math::Vec3f&, math::Vec2f*, const TraceRayHit&, const Instance&, bool) const override
    {
        return false;
    }
    bool hitDetails(math::Vec3f&, SurfaceHit&, ShadingFrame&, math::Vec2f*, const TraceRayHit&, const Instance&,
                    const Material*) const override
    {
        return false;
    }
    void commit(RTCDeviceTy*) override
    {
        entered = true;
        while (!world->isCancelRequested())
            std::this_thread::yield();
    }
};

class WorldQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        errorsBefore = embree::errorCount();
        mesh = square();
        w.surfaces.push_back(mesh.get());
        // The square at height 10 above the origin.
        inst = place(mesh.get(), translation(0, 0, 10), 10);
        w.instances.push_back(inst.get());
        w.commit();
        ASSERT_TRUE(w.world.committed());
        groundInstance = std::make_unique<Instance>();
        groundInstance->index = 0;
    }
    void TearDown() override { EXPECT_EQ(embree::errorCount(), errorsBefore); }

    void useGround(float height)
    {
        ground.height = height;
        w.world.ground = &ground;
        w.world.groundInstance = groundInstance.get();
    }

    u64 errorsBefore = 0;
    std::unique_ptr<Mesh> mesh;
    std::unique_ptr<Instance> inst;
    std::unique_ptr<Instance> groundInstance;
    GroundSurface ground;
    TestWorld w;
};

TEST_F(WorldQuery, DoubleQueryHitsTheInstanceUnderItsSlot)
{
    RayHit hit;
    hit.t = 100.0;
    w.world.intersect(hit, Ray{V3(0.2, 0.3, 0), V3(0, 0, 1)}, 0.0f, false);
    EXPECT_EQ(hit.primId, 0u);
    EXPECT_EQ(hit.instanceIndex, 10u);
    EXPECT_NEAR(hit.t, 10.0, 1e-6);
    RayHit miss;
    miss.t = 5.0; // the square lies beyond the greatest distance
    w.world.intersect(miss, Ray{V3(0.2, 0.3, 0), V3(0, 0, 1)}, 0.0f, true);
    EXPECT_EQ(miss.primId, kInvalidGeometryId);
}

TEST_F(WorldQuery, GroundPlaneInTheDoubleQuery)
{
    useGround(-3.0f);
    RayHit hit;
    hit.t = 5.0;
    hit.ng = math::Vec3f(7, 8, 9);
    w.world.intersect(hit, Ray{V3(1, 2, 0), V3(0, 0, -1)}, 0.0f, false);
    EXPECT_EQ(hit.t, 3.0);
    EXPECT_EQ(hit.primId, 0u);
    EXPECT_EQ(hit.instanceIndex, 0u);
    EXPECT_EQ(hit.u, 1.0f);
    EXPECT_EQ(hit.v, 2.0f);
    EXPECT_EQ(hit.ng.x, 7.0f); // the ground writes no normal

    // A flat ray never meets the ground.
    RayHit flat;
    flat.t = 1e9;
    w.world.intersect(flat, Ray{V3(0, 50, 0), V3(1, 0, 0)}, 0.0f, false);
    EXPECT_EQ(flat.primId, kInvalidGeometryId);

    // A ground hit at exactly tnear = 0 is refused (tnear is moved above 0).
    useGround(0.0f);
    RayHit onPlane;
    onPlane.t = 1e9;
    w.world.intersect(onPlane, Ray{V3(5, 5, 0), V3(0, 0, -1)}, 0.0f, false);
    EXPECT_EQ(onPlane.primId, kInvalidGeometryId);
}

TEST_F(WorldQuery, TheCloserOfSquareAndGroundWins)
{
    // The square is 10 away upwards; a ground at 12 stays behind it, a
    // ground at 8 replaces it and keeps the library's normal.
    for (const float height : {12.0f, 8.0f}) {
        useGround(height);
        RayHit hit;
        hit.t = 100.0;
        w.world.intersect(hit, Ray{V3(0, 0, 0), V3(0, 0, 1)}, 0.0f, false);
        EXPECT_EQ(hit.instanceIndex, height == 12.0f ? 10u : 0u);
        EXPECT_NEAR(hit.t, height == 12.0f ? 10.0 : 8.0, 1e-6);
        EXPECT_NE(hit.ng.z, 0.0f);
    }
}

TEST_F(WorldQuery, SingleQueryGroundUsesPositiveDistanceNotTnear)
{
    useGround(-1.0f);
    TraceRayHit out;
    // The ground is 1 away, closer than tnear = 2: still taken (t > 0).
    w.world.intersectRay(out, math::Vec3f(3, 4, 0), math::Vec3f(0, 0, -1), 2.0f, 1e30f);
    EXPECT_EQ(out.hit.geometryId, 0u);
    EXPECT_EQ(out.hit.instanceId, 0u);
    EXPECT_EQ(out.ray.farDistance, 1.0f);
    EXPECT_EQ(out.hit.u, 3.0f);
    EXPECT_EQ(out.hit.v, 4.0f);
    // Far distance is capped.
    TraceRayHit up;
    w.world.intersectRay(up, math::Vec3f(50, 50, 0), math::Vec3f(0, 0, 1), 0.0f, INFINITY);
    EXPECT_EQ(up.hit.geometryId, kInvalidGeometryId);
    EXPECT_EQ(up.ray.farDistance, maxRayDistance);
}

TEST_F(WorldQuery, ClipPlanesCutHitsAway)
{
    Vector<ClipPlaneRecord> planes;
    ASSERT_TRUE(planes.create(1));
    w.world.clipPlanes = &planes;
    struct Case {
        float pointZ, normalZ;
        bool kept;
    } cases[] = {
        {5.0f, 1.0f, true},   // the hit (z = 10) lies on the side the normal points to
        {5.0f, -1.0f, false}, // the normal points away from the hit
        {10.0f, 1.0f, false}, // exactly on the plane
    };
    for (const Case& c : cases) {
        planes[0].point = math::Vec3f(0, 0, c.pointZ);
        planes[0].normal = math::Vec3f(0, 0, c.normalZ);
        TraceRayHit out;
        w.world.intersectRay(out, math::Vec3f(0, 0, 0), math::Vec3f(0, 0, 1), 0.0f, 100.0f);
        EXPECT_EQ(out.hit.geometryId != kInvalidGeometryId, c.kept) << c.pointZ << " " << c.normalZ;
    }
    // The ground's hit is clipped too.
    useGround(-2.0f);
    planes[0].point = math::Vec3f(0, 0, 0);
    planes[0].normal = math::Vec3f(0, 0, 1);
    TraceRayHit down;
    w.world.intersectRay(down, math::Vec3f(0, 0, 0), math::Vec3f(0, 0, -1), 0.0f, 100.0f);
    EXPECT_EQ(down.hit.geometryId, kInvalidGeometryId);
}

TEST_F(WorldQuery, BatchesAnswerLikeSingleRays)
{
    TraceRayHit rays[16];
    for (int i = 0; i < 16; ++i) {
        TraceRayHit& r = rays[i];
        r.ray.originX = -1.5f + 0.2f * i;
        r.ray.originY = 0.1f;
        r.ray.originZ = 0.0f;
        r.ray.directionZ = 1.0f;
        r.ray.farDistance = 100.0f;
    }
    w.world.intersectRays(IntersectArguments{RayBatch::coherent}, rays, 16);
    for (int i = 0; i < 16; ++i) {
        const bool inside = std::fabs(rays[i].ray.originX) < 1.0f;
        EXPECT_EQ(rays[i].hit.geometryId != kInvalidGeometryId, inside) << i;
        if (inside) {
            EXPECT_EQ(rays[i].hit.instanceId, 10u);
            EXPECT_NEAR(rays[i].ray.farDistance, 10.0f, 1e-5f);
        }
    }
}

// A coherent batch, however the library traces it, answers exactly as single
// queries do: a fan of rays over two instances, with hits, misses, shortened
// rays and lengths that fill no whole packet.
TEST(WorldBatches, CoherentBatchesAnswerBitForBitLikeSingleQueries)
{
    const u64 errorsBefore = embree::errorCount();
    const std::unique_ptr<Mesh> mesh = square();
    const std::unique_ptr<Instance> near = place(mesh.get(), translation(0, 0, 10), 10);
    const std::unique_ptr<Instance> tilted = place(mesh.get(), translation(1.5, 0, 14) * rotationX(0.4), 11);
    TestWorld w;
    w.surfaces.push_back(mesh.get());
    w.instances.push_back(near.get());
    w.instances.push_back(tilted.get());
    w.commit();
    ASSERT_TRUE(w.world.committed());
    for (const u32 count : {1u, 7u, 32u}) {
        TraceRayHit batch[32];
        for (u32 i = 0; i < count; ++i) {
            TraceRayHit& r = batch[i];
            const float a = (float(i) - 15.5f) * 0.013f;
            r.ray.originX = 0.1f;
            r.ray.originY = -0.2f;
            r.ray.originZ = 0.0f;
            r.ray.directionX = std::sin(a);
            r.ray.directionY = 0.03f * float(i % 5);
            r.ray.directionZ = std::cos(a);
            r.ray.farDistance = i % 9 == 4 ? 10.5f : 100.0f;
        }
        TraceRayHit single[32];
        std::copy(batch, batch + count, single);
        for (u32 i = 0; i < count; ++i)
            w.world.intersectRays(IntersectArguments{RayBatch::plain}, &single[i], 1);
        w.world.intersectRays(IntersectArguments{RayBatch::coherent}, batch, count);
        u32 hits = 0;
        for (u32 i = 0; i < count; ++i) {
            SCOPED_TRACE(testing::Message() << "ray " << i << " of " << count);
            EXPECT_EQ(batch[i].hit.geometryId, single[i].hit.geometryId);
            EXPECT_EQ(batch[i].hit.instanceId, single[i].hit.instanceId);
            EXPECT_EQ(batch[i].hit.primitiveId, single[i].hit.primitiveId);
            EXPECT_EQ(batch[i].ray.farDistance, single[i].ray.farDistance);
            if (single[i].hit.geometryId == kInvalidGeometryId)
                continue;
            ++hits;
            EXPECT_EQ(batch[i].hit.u, single[i].hit.u);
            EXPECT_EQ(batch[i].hit.v, single[i].hit.v);
            EXPECT_EQ(batch[i].hit.normalX, single[i].hit.normalX);
            EXPECT_EQ(batch[i].hit.normalY, single[i].hit.normalY);
            EXPECT_EQ(batch[i].hit.normalZ, single[i].hit.normalZ);
        }
        if (count == 32) {
            // The fan meets both instances and misses past them.
            EXPECT_GT(hits, 4u);
            EXPECT_LT(hits, count);
            EXPECT_TRUE(
                std::any_of(batch, batch + count, [](const TraceRayHit& r) { return r.hit.instanceId == 11u; }));
        }
    }
    EXPECT_EQ(embree::errorCount(), errorsBefore);
}

// Any batch answers as single queries do, as a stream or in packets, in an
// array or traced where each ray lies: rays from everywhere in all
// directions over meshes and an analytic sphere (the shape's own callback),
// with near distances past the origin, rays cut short, path and shadow
// masks, hit records left from earlier queries, and lengths that fill no
// whole packet.
TEST(WorldBatches, IncoherentBatchesAnswerBitForBitLikeSingleQueries)
{
    const u64 errorsBefore = embree::errorCount();
    const std::unique_ptr<Mesh> mesh = square();
    SphereSurface sphere;
    sphere.setRadius(0.7f);
    const std::unique_ptr<Instance> floor = place(mesh.get(), translation(0, 0, -1) * scaling(3, 3, 1), 10);
    const std::unique_ptr<Instance> wall = place(mesh.get(), translation(0, 2, 0) * rotationX(1.2), 11);
    const std::unique_ptr<Instance> ball = place(&sphere, translation(0.4, -0.3, 0.2), 12);
    TestWorld w;
    w.surfaces.push_back(mesh.get());
    w.surfaces.push_back(&sphere);
    w.instances.push_back(floor.get());
    w.instances.push_back(wall.get());
    w.instances.push_back(ball.get());
    w.commit();
    ASSERT_TRUE(w.world.committed());
    u32 state = 12345u;
    auto uniform = [&state](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(state >> 8) * (1.0f / 16777216.0f);
    };
    u32 hits[3] = {};
    u32 kept = 0;
    const IntersectArguments forms[] = {{RayBatch::plain}, {RayBatch::coherent}, {RayBatch::scattered}};
    for (const IntersectArguments& form : forms) {
        for (const u32 count : {1u, 5u, 8u, 16u, 17u, 32u}) {
            TraceRayHit batch[32];
            for (u32 i = 0; i < count; ++i) {
                TraceRayHit& r = batch[i];
                r.ray.originX = uniform(-2.0f, 2.0f);
                r.ray.originY = uniform(-2.0f, 2.0f);
                r.ray.originZ = uniform(-0.5f, 1.5f);
                const float z = uniform(-1.0f, 1.0f), a = uniform(0.0f, 6.2831853f);
                const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
                r.ray.directionX = s * std::cos(a);
                r.ray.directionY = s * std::sin(a);
                r.ray.directionZ = z;
                r.ray.nearDistance = i % 4 == 1 ? uniform(0.0f, 1.0f) : 0.0f;
                r.ray.farDistance = i % 3 == 2 ? uniform(0.5f, 2.0f) : 100.0f;
                r.ray.time = 1.0f;
                r.ray.mask = i % 2 == 0 ? 1u : ~0u;
                if (i % 5 == 3) {
                    // Left over from an earlier query: a miss keeps it.
                    r.hit.normalX = 7.0f;
                    r.hit.u = 0.25f;
                    r.hit.primitiveId = 3u;
                    r.hit.geometryId = 99u;
                    r.hit.instanceId = 42u;
                }
            }
            TraceRayHit single[32];
            std::copy(batch, batch + count, single);
            for (u32 i = 0; i < count; ++i)
                embree::intersect1(w.world.scene(), single[i], form.batch == RayBatch::coherent, false);
            // The same rays traced where they lie, scattered over a larger
            // array in an order of their own.
            TraceRayHit spread[3 * 32];
            TraceRayHit* inPlace[32];
            for (u32 i = 0; i < count; ++i) {
                inPlace[i] = &spread[(i * 7u) % count * 3u + 1u];
                *inPlace[i] = batch[i];
            }
            w.world.intersectRays(form, inPlace, count);
            w.world.intersectRays(form, batch, count);
            for (u32 i = 0; i < count; ++i) {
                SCOPED_TRACE(testing::Message() << "ray " << i << " of " << count << ", batch kind " << int(form.batch));
                for (const TraceRayHit* answer : {static_cast<const TraceRayHit*>(&batch[i]), static_cast<const TraceRayHit*>(inPlace[i])}) {
                    EXPECT_EQ(answer->hit.geometryId, single[i].hit.geometryId);
                    EXPECT_EQ(answer->hit.instanceId, single[i].hit.instanceId);
                    EXPECT_EQ(answer->hit.primitiveId, single[i].hit.primitiveId);
                    EXPECT_EQ(answer->ray.farDistance, single[i].ray.farDistance);
                    EXPECT_EQ(answer->hit.u, single[i].hit.u);
                    EXPECT_EQ(answer->hit.v, single[i].hit.v);
                    EXPECT_EQ(answer->hit.normalX, single[i].hit.normalX);
                    EXPECT_EQ(answer->hit.normalY, single[i].hit.normalY);
                    EXPECT_EQ(answer->hit.normalZ, single[i].hit.normalZ);
                }
                if (single[i].hit.instanceId >= 10u && single[i].hit.instanceId <= 12u)
                    ++hits[single[i].hit.instanceId - 10u];
                else if (single[i].hit.geometryId == 99u)
                    ++kept;
            }
        }
    }
    // Every object was met by some rays.
    EXPECT_GT(hits[0], 0u);
    EXPECT_GT(hits[1], 0u);
    EXPECT_GT(hits[2], 0u);
    EXPECT_GT(kept, 0u); // some rays with an earlier hit record met nothing
    EXPECT_EQ(embree::errorCount(), errorsBefore);
}

TEST_F(WorldQuery, DetachedInstancesAreNoLongerHit)
{
    w.world.detachInstance(*inst);
    EXPECT_EQ(inst->geometryId, kInvalidGeometryId);
    EXPECT_FALSE(w.world.committed()); // must be committed again
    w.world.startCommit(w.tables());
    w.world.waitForCommit();
    EXPECT_EQ(inst->geometryId, 10u);
    w.world.clear(w.tables());
    EXPECT_EQ(inst->geometryId, kInvalidGeometryId);
    EXPECT_TRUE(mesh->dirty);
    EXPECT_EQ(mesh->scene, nullptr);
    EXPECT_EQ(w.world.scene(), nullptr);
}

TEST(WorldCommit, EmptyTablesCommitAnEmptyScene)
{
    SceneIntersector world;
    WorldTables none;
    none.device = sharedDevice();
    world.startCommit(none);
    world.waitForCommit();
    EXPECT_TRUE(world.committed());
    EXPECT_EQ(world.flags(), SceneIntersector::committedFlag);
    EXPECT_EQ(world.progress(), 1.0f);
    EXPECT_FALSE(world.isCommitting());
    RayHit hit;
    hit.t = 10.0;
    world.intersect(hit, Ray{V3(0, 0, 0), V3(0, 0, 1)}, 0.0f, false);
    EXPECT_EQ(hit.primId, kInvalidGeometryId);
}

TEST(WorldCommit, CancelLeavesNoSceneAndNoStaleIds)
{
    const u64 errorsBefore = embree::errorCount();
    std::unique_ptr<Mesh> mesh = square();
    TestWorld w;
    w.surfaces.push_back(mesh.get());
    std::vector<std::unique_ptr<Instance>> owned;
    for (u32 i = 0; i < 20000; ++i) {
        owned.push_back(place(mesh.get(), translation(3.0 * (i % 100), 3.0 * (i / 100), 0), 10 + i));
        w.instances.push_back(owned.back().get());
    }
    w.world.createScene(sharedDevice());
    w.world.startCommit(w.tables());
    // Cancel half way through the instances.
    while (w.world.isCommitting() && w.world.progress() < 0.5f)
        std::this_thread::yield();
    w.world.cancelCommit();
    EXPECT_FALSE(w.world.isCommitting());
    if (!w.world.committed()) {
        EXPECT_EQ(w.world.scene(), nullptr);
        EXPECT_EQ(w.world.progress(), 0.0f);
        for (const auto& i : owned)
            ASSERT_EQ(i->geometryId, kInvalidGeometryId);
        EXPECT_FALSE(mesh->dirty); // surfaces built so far keep their scenes
    }
    // A new commit starts from an empty scene and finishes cleanly.
    w.world.startCommit(w.tables());
    w.world.waitForCommit();
    EXPECT_TRUE(w.world.committed());
    RayHit hit;
    hit.t = 100.0;
    w.world.intersect(hit, Ray{V3(3.0 * 42, 3.0 * 99, 5), V3(0, 0, -1)}, 0.0f, false);
    EXPECT_EQ(hit.instanceIndex, 10u + 99 * 100 + 42);
    EXPECT_EQ(embree::errorCount(), errorsBefore);
}

TEST(WorldCommit, ANewStartCancelsTheRunningCommitAndTeardownJoinsIt)
{
    StallingSurface stall;
    std::unique_ptr<Mesh> mesh = square();
    {
        TestWorld w;
        stall.world = &w.world;
        w.surfaces.push_back(&stall);
        w.world.startCommit(w.tables());
        while (!stall.entered)
            std::this_thread::yield();
        EXPECT_TRUE(w.world.isCommitting());
        EXPECT_FALSE(w.world.committed());
        // Leaving the scope destroys the world while its commit still runs:
        // the destructor cancels and waits.
    }
    {
        TestWorld w;
        stall.world = &w.world;
        stall.entered = false;
        stall.dirty = true;
        w.surfaces.push_back(&stall);
        w.world.startCommit(w.tables());
        while (!stall.entered)
            std::this_thread::yield();
        // The second start stops the first (which releases its scene); the
        // stalling surface was built, so the second commit runs through.
        w.world.startCommit(w.tables());
        w.world.waitForCommit();
        EXPECT_TRUE(w.world.committed());
        EXPECT_EQ(w.world.progress(), 1.0f);
    }
}

TEST(WorldCommit, NextFloatUp)
{
    EXPECT_EQ(nextFloatUp(0.0f), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(nextFloatUp(-0.0f), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(nextFloatUp(1.0f), std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(nextFloatUp(-1.0f), std::nextafter(-1.0f, 0.0f));
}

TEST(GroundSurface, AnswersForBothSides)
{
    GroundSurface g;
    g.rotationCos = 1.0f;
    Instance identity;
    TraceRayHit fromBelow;
    fromBelow.ray.originX = 1.0f;
    fromBelow.ray.originZ = -2.0f;
    fromBelow.ray.directionZ = 1.0f;
    fromBelow.ray.farDistance = 2.0f;
    fromBelow.hit.u = 1.0f;
    fromBelow.hit.v = 0.0f;
    math::Vec3f local, n, s, gn;
    SurfaceHit hit;
    ShadingFrame frame;
    math::Vec2f uvs[kHitUvChannels];
    EXPECT_FALSE(g.hitDetails(local, hit, frame, uvs, fromBelow, identity, nullptr));
    EXPECT_EQ(hit.geometricNormal.z, -1.0f);
    EXPECT_EQ(frame.tangent.x, -1.0f);
    EXPECT_LT(hit.above.z, 0.0f);
    EXPECT_EQ(local.x, 1.0f);
    g.shadingNormal(s, gn, Ray{}, RayHit{}, identity.inverseXform);
    EXPECT_EQ(s.z, 1.0f);
    EXPECT_FALSE(g.hitNormalAndUvs(n, uvs, fromBelow, identity, true));
    EXPECT_EQ(n.z, -1.0f);
    EXPECT_EQ(g.areaPdf(0, identity), 0.0);
    EXPECT_EQ(g.primitiveCount(), 1u);
}

TEST(GroundSurface, UvTransform)
{
    GroundSurface g;
    g.rotationCos = 1.0f;
    // Identity transform: (x, y) -> (x, -y).
    math::Vec2f uv = g.groundUv(2.5f, 3.0f);
    EXPECT_EQ(uv.x, 2.5f);
    EXPECT_EQ(uv.y, -3.0f);
    // 90 degrees maps (u', v') to (-v', u').
    g.rotationCos = 0.0f;
    g.rotationSin = 1.0f;
    uv = g.groundUv(2.0f, 3.0f);
    EXPECT_EQ(uv.x, 3.0f);
    EXPECT_EQ(uv.y, 2.0f);
    // Repeat and offset.
    g.rotationSin = 0.0f;
    g.rotationCos = 1.0f;
    g.repeatU = 2.0f;
    g.repeatV = 3.0f;
    g.offsetU = 0.5f;
    g.offsetV = 0.25f;
    uv = g.groundUv(1.0f, 1.0f);
    EXPECT_EQ(uv.x, 1.5f);
    EXPECT_EQ(uv.y, 0.25f - 3.0f);
    // A hit closer than tnear or not closer than the current distance is ignored.
    RayHit hit;
    hit.t = 4.0;
    EXPECT_FALSE(g.intersectGround(hit, Ray{V3(0, 0, 5), V3(0, 0, -1)}, 0.0));
    hit.t = 10.0;
    EXPECT_FALSE(g.intersectGround(hit, Ray{V3(0, 0, 5), V3(0, 0, -1)}, 6.0));
    EXPECT_TRUE(g.intersectGround(hit, Ray{V3(0, 0, 5), V3(0, 0, -1)}, 1.0));
    EXPECT_EQ(hit.t, 5.0);
}

} // namespace
} // namespace ox::tovra::test
