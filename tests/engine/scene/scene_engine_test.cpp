// The render scene: reserved slots, table growth, instances, surfaces and
// materials it owns, attaching the SDK scene, and the order of the update
// steps under each change flag.

#include <cstdlib>
#include <string>
#include <vector>

#include <tovra_sdk/tovra_sdk.h>

#include "scene_camera_support.h"
#include "scene_test_support.h"

#include "engine/geometry/cylinder_surface.h"
#include "engine/scene/engine_scene.h"

namespace scene_test {
namespace {

namespace sdk = ox::tovra_sdk;
using ox::String;
using ox::tovra::EngineScene;
using ox::tovra::Instance;
using ox::tovra::SurfacePool;
using ox::tovra::UpdateFlags;

// Slots below 10 in materials and instances, and below 2 in intersectors, are fixed places.
// Ordinary entries therefore start at index 10 and 2, and other tests here rely on those numbers.
TEST(SceneEngine, FreshSceneHasItsReservedSlots)
{
    EngineScene s;
    ASSERT_EQ(s.materials.size(), 10u);
    // Ten entries share the address of one member object, so no reserved material is null, and
    // clearing the table must not delete them.
    for (ox::tovra::Material* m : s.materials)
        EXPECT_EQ(m, &s.defaultLambert);
    ASSERT_EQ(s.instances.size(), 10u);
    for (Instance* i : s.instances)
        EXPECT_EQ(i, nullptr);
    ASSERT_EQ(s.intersectors.size(), 2u);
    EXPECT_EQ(s.intersectors[0], nullptr);
    EXPECT_EQ(s.intersectors[1], nullptr);
    EXPECT_EQ(s.groundInstance(), nullptr);
    EXPECT_EQ(s.groundSurface(), nullptr);
    EXPECT_EQ(s.defaultLambert.reflectanceRgb.y, 0.5f);
    EXPECT_EQ(s.blackLambert.reflectanceRgb.x, 0.0f);
    EXPECT_EQ(s.firstBuild, 1);
    EXPECT_TRUE(ox::tovra::isEmptyBox(s.worldData.bounds));

    // reserveSlots fills only empty tables.
    s.reserveSlots();
    EXPECT_EQ(s.materials.size(), 10u);
}

// Sizes and capacities count pointers of 8 bytes, while the notes count bytes. Here p is the
// smallest power of two that holds the needed bytes; once the need reaches three quarters of p,
// the table takes 2p. For size 2, three pointers need 24 bytes, p is 32, and 24 reaches the limit,
// so it gets 64 bytes, or 8 pointers. Testing the rule as a free function avoids allocating
// megabytes for the large cases.
TEST(SceneEngine, PointerTablesGrowByTheFixedRule)
{
    const struct {
        u64 size, capacity, grown;
    } cases[] = {
        {0, 0, 2},                  // 16 bytes at first
        {2, 2, 8},                  // need 24, p = 32, 24 >= 24: 2p
        {6, 6, 16},                 // need 56, p = 64, 56 >= 48: 2p
        {8, 8, 16},                 // need 72, p = 128, 72 < 96: p
        {1048576, 1048576, 1572864}, // 8 MiB: one 4 MiB step instead of doubling
        {1441792, 1441792, 1835008}, // 11 MiB: the step to 12 MiB adds under 2 MiB, so 14 MiB
    };
    for (const auto& c : cases)
        EXPECT_EQ(ox::tovra::grownPointerCapacity(c.size, c.capacity), c.grown) << c.size;

    ox::tovra::PointerVector<int> v;
    int x = 0;
    std::vector<u64> capacities;
    for (int i = 0; i < 9; ++i) {
        // The same local address goes in nine times: the vector accepts duplicates and must not
        // delete what it points at.
        ASSERT_TRUE(v.append(&x));
        capacities.push_back(v.capacity());
    }
    // Growth happens at the first, third and ninth append only. The full table of 2 jumps straight
    // to 8, so the size 6 case above does not occur on this path.
    EXPECT_EQ(capacities, (std::vector<u64>{2, 2, 8, 8, 8, 8, 8, 8, 16}));
    EXPECT_EQ(v.size(), 9u);
}

// Covers the two ways to make an instance: createInstance puts it in a slot the caller names,
// while addInstance appends it or finds it again by path hash. They treat an existing object
// differently, as the first resets its colour and the second keeps it.
TEST(SceneEngine, InstancesInFixedAndOrdinarySlots)
{
    EngineScene s;
    TestSurface surface;
    Instance* ground = s.createInstance(0, sdk::Node(), 5, &surface, Mat4::identity(), nullptr, nullptr);
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(s.groundInstance(), ground);
    EXPECT_EQ(ground->flags, 0x217Cu);
    // Changes the colour away from its default so that the reset on re-use can be seen.
    ground->color.x = 0.7f;
    // The same slot again re-uses the object and gives it a fresh colour.
    EXPECT_EQ(s.createInstance(0, sdk::Node(), 6, &surface, diag(2, 2, 2), nullptr, nullptr), ground);
    EXPECT_EQ(ground->color.x, 0.0f);
    EXPECT_EQ(ground->pathHash, 6u);

    for (ox::u32 slot = 2; slot < 10; ++slot)
        s.createInstance(slot, sdk::Node(), slot, &surface, Mat4::identity(), nullptr, nullptr);
    // The dome owns the even slots 2, 4, 6 and 8, the sun the odd ones 3, 5, 7 and 9. Clearing one
    // kind must leave the other in place, which is why the check runs between the two calls.
    s.clearDomeInstances();
    for (ox::u32 slot = 2; slot < 10; ++slot)
        EXPECT_EQ(s.instances[slot] == nullptr, slot % 2 == 0) << slot;
    s.clearSunInstances();
    for (ox::u32 slot = 2; slot < 10; ++slot)
        EXPECT_EQ(s.instances[slot], nullptr);
    s.removeInstance(4); // empty: nothing happens
    // Past the end of the ten-entry table; this must be ignored like an empty slot.
    s.removeInstance(99);

    // During the first build every path gets a new instance.
    Instance* a = s.addInstance(sdk::Node(), 42, &surface, Mat4::identity(), nullptr, nullptr, false, false);
    Instance* b = s.addInstance(sdk::Node(), 42, &surface, Mat4::identity(), nullptr, nullptr, true, false);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->index, 10u);
    EXPECT_EQ(b->index, 11u);
    EXPECT_EQ(a->flags, 0x17Cu);
    // The flags of a and b differ in bit 0x2000 only, and so does the first bool passed to
    // addInstance.
    EXPECT_EQ(b->flags, 0x217Cu);
    // Afterwards the path key finds its instance again, unless forced.
    s.firstBuild = 0;
    // Marks the object, so that the checks below can tell re-use from a new instance: the colour
    // survives while the transform is overwritten.
    a->color.x = 0.3f;
    // Both a and b were added under 42, and the lookup returns the first of them.
    EXPECT_EQ(s.addInstance(sdk::Node(), 42, &surface, diag(3, 3, 3), nullptr, nullptr, false, false), a);
    EXPECT_EQ(a->color.x, 0.3f);
    EXPECT_EQ(a->xform(0, 0), 3.0);
    Instance* c = s.addInstance(sdk::Node(), 42, &surface, Mat4::identity(), nullptr, nullptr, false, true);
    EXPECT_NE(c, a);
    // Ten reserved slots plus a, b and c. The re-used instance added no entry.
    EXPECT_EQ(s.instances.size(), 13u);
}

// Every surface is in two places, the shared intersector table and the pool of its kind, and its
// index is its position in the table. Making a disk between two quads keeps the two positions
// apart: q2 is second in its pool but has index 4.
TEST(SceneEngine, SurfacesJoinTheirPoolAndTheTable)
{
    TestSurface::alive() = 0;
    {
        EngineScene s;
        TestSurface* q = s.createSurface<TestSurface>(SurfacePool::quad);
        TestSurface* d = s.createSurface<TestSurface>(SurfacePool::disk);
        TestSurface* q2 = s.createSurface<TestSurface>(SurfacePool::quad);
        ASSERT_TRUE(q && d && q2);
        EXPECT_EQ(q->index, 2u);
        EXPECT_EQ(d->index, 3u);
        EXPECT_EQ(q2->index, 4u);
        EXPECT_EQ(s.intersectors.size(), 5u);
        EXPECT_EQ(s.pool(SurfacePool::quad).size(), 2u);

        // Taken out without being deleted; the others keep their order.
        EXPECT_TRUE(s.removeSurface(q));
        EXPECT_TRUE(s.removeSurface(nullptr));
        EXPECT_EQ(s.intersectors.size(), 4u);
        EXPECT_EQ(s.intersectors[2], d);
        EXPECT_EQ(s.intersectors[3], q2);
        EXPECT_EQ(q2->index, 3u);
        EXPECT_EQ(s.pool(SurfacePool::quad).size(), 1u);
        EXPECT_EQ(TestSurface::alive(), 3);
        // Removal hands the surface back to the caller. Without this delete the count after the
        // scene's destruction would be 1 instead of 0.
        delete q;
    }
    EXPECT_EQ(TestSurface::alive(), 0) << "the render scene deletes its pooled surfaces";
}

// The table may hold one material several times, materials owned by others, and null. Clearing has
// to delete each owned object once, or the shared one would be freed twice.
TEST(SceneEngine, ClearDestroysSharedMaterialsOnceAndKeepsForeignOnes)
{
    CountedMaterial::destroyed() = 0;
    CountedMaterial foreign;
    // Set before the material enters the table: foreign lives on the stack, and deleting it would
    // be undefined behaviour.
    foreign.flags |= ox::tovra::kMaterialOwnedElsewhere;
    {
        EngineScene s;
        auto* shared = new CountedMaterial();
        s.materials.append(shared);
        s.materials.append(shared);
        s.materials.append(&foreign);
        s.materials.append(nullptr);
        s.clear(true);
        EXPECT_EQ(CountedMaterial::destroyed(), 1);
        EXPECT_TRUE(s.materials.empty());
        EXPECT_TRUE(s.instances.empty());
        EXPECT_TRUE(s.intersectors.empty());
    }
    // The scene's destructor has run by now. The count is unchanged, so it deleted nothing a
    // second time, and foreign is still alive.
    EXPECT_EQ(CountedMaterial::destroyed(), 1);
}

// The two arguments size the sampled and the other lights separately. A later call sets the sizes
// anew, shrinking as well as growing: the sampled lights go from 3 to 1.
TEST(SceneEngine, LightRecordsAreReservedWithTheirDefaults)
{
    EngineScene s;
    ASSERT_TRUE(s.reserveLightRecords(3, 0));
    EXPECT_EQ(s.worldData.sampledLights.size(), 3u);
    EXPECT_EQ(s.worldData.otherLights.size(), 0u);
    EXPECT_EQ(s.worldData.sampledLights[2].distantIndex, -1);
    // All bits set, 4294967295, so a record that was not filled in cannot pass for the one at
    // index 0.
    EXPECT_EQ(s.worldData.sampledLights[2].index, ~ox::u32(0));
    ASSERT_TRUE(s.reserveLightRecords(1, 2));
    EXPECT_EQ(s.worldData.sampledLights.size(), 1u);
    EXPECT_EQ(s.worldData.otherLights.size(), 2u);
}

// ---- the SDK scene -------------------------------------------------------------

TEST(SceneEngine, SetSceneClonesUnlessTheSceneIsShared)
{
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "cloned");
        sdk::Scene caller;
        ASSERT_TRUE(caller.loadDefs(String()));
        // The definition of this name alone decides between sharing and cloning, so it must exist
        // before setScene is called.
        if (shared)
            caller.defineNode(String("__cli__shared__scene__"));
        caller.createNode(String("xform"), String("original"));

        EngineScene s;
        EXPECT_TRUE(s.setScene(caller));
        EXPECT_TRUE(s.sdkScene.findNode(String("original")));
        EXPECT_FALSE(s.sdkScene.undoEnabled());
        EXPECT_FALSE(s.sdkScene.eventsEnabled());
        // A node added on the render side is the probe: the caller sees it only if both handles
        // refer to the same scene.
        s.sdkScene.createNode(String("xform"), String("madeByTheRenderScene"));
        EXPECT_EQ(bool(caller.findNode(String("madeByTheRenderScene"))), shared);
    }
}

// The argument decides about the SDK scene: true keeps it and empties only the render tables,
// false puts a new empty scene in its place.
TEST(SceneEngine, ClearKeepsOrReplacesTheScene)
{
    sdk::Scene caller;
    ASSERT_TRUE(caller.loadDefs(String()));
    caller.createNode(String("xform"), String("kept"));
    EngineScene s;
    s.setScene(caller);
    s.clear(true);
    EXPECT_TRUE(s.sdkScene.findNode(String("kept")));
    s.clear(false);
    ASSERT_TRUE(s.sdkScene) << "an empty scene, not an empty handle";
    EXPECT_FALSE(s.sdkScene.findNode(String("kept")));
    EXPECT_EQ(s.sdkScene.nodeCount(), 0u);
}

// ---- update ----------------------------------------------------------------------

struct StepCase {
    // Shown by SCOPED_TRACE, since all cases fail on the same line.
    const char* name;
    UpdateFlags flags;
    // The exact sequence, so a missing, extra or reordered step fails the case.
    std::vector<std::string> steps;
};

// Pointers to members let a table row name the flags it sets; the optional second one is for
// combinations.
UpdateFlags only(ox::u8 UpdateFlags::*flag, ox::u8 UpdateFlags::*second = nullptr)
{
    UpdateFlags f;
    f.*flag = 1;
    if (second)
        f.*second = 1;
    return f;
}

// A render scene mirroring an SDK scene that holds only a camera (the camera
// step needs one).
void attachCameraScene(EngineScene& s)
{
    sdk::Scene scene;
    // ASSERT_TRUE returns only from this helper, and it needs a void function to do so.
    ASSERT_TRUE(scene.loadDefs(String()));
    scene_camera::addCamera(scene);
    // No shared marker is defined here, so the render scene takes a clone and does not depend on
    // the local scene after this returns.
    s.setScene(scene);
}

// Flags pull in further steps. The geometry flag also runs the camera and debug cylinder steps,
// and sun runs environment and geometry. The camera transform alone goes straight to the camera
// step without preparing nodes; next to the materials flag it brings no camera step at all.
TEST(SceneEngine, UpdateRunsTheStepsEachFlagAsksForInOrder)
{
    const std::vector<StepCase> cases = {
        {"nothing", UpdateFlags(), {"nodes"}},
        {"camera xform only", only(&UpdateFlags::cameraXform), {"camera"}},
        {"camera xform and materials", only(&UpdateFlags::cameraXform, &UpdateFlags::materials),
         {"nodes", "materials"}},
        {"camera", only(&UpdateFlags::camera), {"nodes", "camera"}},
        {"materials", only(&UpdateFlags::materials), {"nodes", "materials"}},
        {"environment", only(&UpdateFlags::environment), {"nodes", "environment"}},
        {"ground plane", only(&UpdateFlags::groundPlane), {"nodes", "groundPlane"}},
        {"assignments", only(&UpdateFlags::assignments), {"nodes", "geometry"}},
        {"geometry", only(&UpdateFlags::geometry), {"nodes", "camera", "debugCylinder", "geometry"}},
        {"lights", only(&UpdateFlags::lights), {"nodes"}},
        {"sun", only(&UpdateFlags::sun), {"nodes", "environment", "geometry"}},
        {"full", UpdateFlags::full(),
         {"nodes", "camera", "materials", "environment", "groundPlane", "debugCylinder", "geometry"}},
    };
    EngineScene s;
    attachCameraScene(s);
    std::vector<std::string> seen;
    // The probe is called with each step's name, and true lets the step go on. It captures seen by
    // reference, so the vector is cleared between cases rather than replaced.
    s.stepProbe = [&](const char* step) {
        seen.emplace_back(step);
        return true;
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        // A copy, because update() may write to the flags it is given and the table is const.
        UpdateFlags flags = c.flags;
        EXPECT_TRUE(s.update(flags, false));
        EXPECT_EQ(seen, c.steps);
    }

    // `all` overwrites the caller's flags with the full update.
    UpdateFlags flags = only(&UpdateFlags::cameraXform);
    seen.clear();
    EXPECT_TRUE(s.update(flags, true));
    // The full set clears the transform-only flag and sets camera instead, whose step covers the
    // move too.
    EXPECT_EQ(flags.cameraXform, 0);
    EXPECT_EQ(flags.camera, 1);
    EXPECT_EQ(flags.sun, 1);
    EXPECT_EQ(seen.size(), 7u);
}

// A failing step does not stop the ones after it: camera fails early, yet geometry still runs and
// is reported as well, in the order of the steps. Only the nodes step ends the update at once.
TEST(SceneEngine, FailedStepsAreJoinedIntoOneMessage)
{
    EngineScene s;
    s.stepProbe = [](const char* step) {
        const std::string w(step);
        return w != "camera" && w != "geometry";
    };
    {
        LogCapture log;
        UpdateFlags flags;
        EXPECT_FALSE(s.update(flags, true));
        EXPECT_TRUE(log.has("Scene-update failure(s): camera, geometry"));
    }
    {
        LogCapture log;
        // This route calls the probe with "camera" but reports its failure as "camera xform",
        // which tells the two apart in the log.
        UpdateFlags flags = only(&UpdateFlags::cameraXform);
        EXPECT_FALSE(s.update(flags, false));
        EXPECT_TRUE(log.has("Scene-update failure(s): camera xform"));
    }
    {
        // In interactive mode the joined message is left out, so the return value is the only sign
        // of failure.
        s.interactive = 1;
        LogCapture log;
        UpdateFlags flags;
        EXPECT_FALSE(s.update(flags, true));
        EXPECT_FALSE(log.any("Scene-update failure(s)"));
    }
    // A failed node preparation stops the update before any step.
    std::vector<std::string> seen;
    // Replaces the first probe, so camera and geometry would now pass; only nodes fails.
    s.stepProbe = [&](const char* step) {
        seen.emplace_back(step);
        return std::string(step) != "nodes";
    };
    UpdateFlags flags;
    EXPECT_FALSE(s.update(flags, true));
    EXPECT_EQ(seen, (std::vector<std::string>{"nodes"}));
}

TEST(SceneEngine, DrawSwitchBringsTheDebugCylinder)
{
    EngineScene s;
    attachCameraScene(s);
    std::vector<std::string> seen;
    s.stepProbe = [&](const char* step) {
        seen.emplace_back(step);
        return true;
    };
    // The variable is looked up during the update, so setting it after the scene was built still
    // works.
    ASSERT_EQ(setenv("TOVRA_DRAW_NORMALS", "1", 1), 0);
    UpdateFlags flags = only(&UpdateFlags::geometry);
    EXPECT_TRUE(s.update(flags, false));
    EXPECT_EQ(flags.materials, 1) << "the drawing re-reads the materials";
    EXPECT_EQ(seen, (std::vector<std::string>{"nodes", "camera", "materials", "debugCylinder", "geometry"}));
    // Slot 1 is the one reserved for this cylinder. The cast gives null both for an empty slot and
    // for another surface type, and the assertion below catches either.
    auto* cylinder = dynamic_cast<ox::tovra::CylinderSurface*>(s.intersectors[1]);
    ASSERT_NE(cylinder, nullptr);
    EXPECT_EQ(cylinder->index, 1u);
    EXPECT_FLOAT_EQ(cylinder->radius, 0.03f);
    EXPECT_FLOAT_EQ(cylinder->height, 1.0f);
    // The cylinder is centred on the z axis, so its lowest z is minus half the height, -0.5. The
    // next entry is the upper x bound, which equals the radius.
    EXPECT_FLOAT_EQ(cylinder->bounds[2], -0.5f);
    EXPECT_FLOAT_EQ(cylinder->bounds[3], 0.03f);
    EXPECT_TRUE(cylinder->dirty);
    // The cylinder lives in its fixed slot only and joins no pool, unlike surfaces made with
    // createSurface.
    for (ox::u32 p = 0; p < ox::tovra::kSurfacePoolCount; ++p)
        EXPECT_TRUE(s.pools[p].empty());

    // The environment belongs to the whole process, so the variable would otherwise stay set for
    // later tests too.
    ASSERT_EQ(unsetenv("TOVRA_DRAW_NORMALS"), 0);
    // The flags are built again because the last update switched materials on in them.
    flags = only(&UpdateFlags::geometry);
    EXPECT_TRUE(s.update(flags, false));
    EXPECT_EQ(s.intersectors[1], nullptr);
}

// A scene without lights is worth a warning but not a failure, and preparing it adds nothing
// beyond the reserved slots.
TEST(SceneEngine, PrepareOnASceneWithOnlyACameraWarnsAndSucceeds)
{
    EngineScene s;
    attachCameraScene(s);
    LogCapture log;
    EXPECT_TRUE(s.prepare(7, true));
    EXPECT_TRUE(s.device);
    // Follows the second argument of prepare: 1 for true here, 0 after the call with false.
    EXPECT_EQ(s.orvane, 1);
    EXPECT_TRUE(log.has("Rendering with no emitters or environment."));
    EXPECT_FALSE(log.any("Errors occurred"));
    EXPECT_TRUE(s.worldNode);
    EXPECT_TRUE(s.settingsNode);
    EXPECT_EQ(s.materials.size(), 10u);
    EXPECT_EQ(s.instances.size(), 10u);
    EXPECT_EQ(s.intersectors.size(), 2u);

    // A second prepare keeps the device.
    const ox::tovra::EmbreeDevice device = s.device;
    EXPECT_TRUE(s.prepare(8, false));
    // Embree objects belong to the device that created them, so a new device would strand whatever
    // was built with the old one.
    EXPECT_EQ(s.device, device);
    EXPECT_EQ(s.orvane, 0);
}

// Builds one hittable instance, traces it, lets the geometry step prune it and traces the same ray
// again. Embree keeps its own reference to attached geometry, so freeing the instance without
// detaching it would leave the world scene reporting an id whose slot is gone.
TEST(SceneEngine, PruningDetachesStaleInstancesBeforeFreeingThem)
{
    namespace em = ox::tovra::embree;
    EngineScene s;
    attachCameraScene(s);
    // Creates the device and the world scene that building and attaching the triangle need below.
    ASSERT_TRUE(s.prepare(1, true));
    ASSERT_TRUE(s.world.scene());

    TestSurface* surface = s.createSurface<TestSurface>(SurfacePool::mesh);
    surface->buildTriangle(s.device);
    s.firstBuild = 0;
    Instance* inst = s.addInstance(sdk::Node(), 99, surface, Mat4::identity(), nullptr, nullptr, true, false);
    ASSERT_EQ(inst->index, 10u);
    // Puts the path key in the map explicitly, so that finding it gone later shows the pruning
    // removed it.
    s.instanceMap[99] = inst;
    inst->attach(s.device, s.world.scene());
    // Embree traces see attached geometry only after the scene is committed.
    em::commitScene(s.world.scene());

    // The ray starts at z = 1 and points down -z with a reach of 10, so it crosses the plane z = 0
    // at distance 1.
    ox::tovra::TraceRayHit before;
    before.ray.originX = 0.25f;
    before.ray.originY = 0.25f;
    before.ray.originZ = 1.0f;
    before.ray.directionZ = -1.0f;
    before.ray.farDistance = 10.0f;
    // Copied before the first trace, because tracing writes the hit and the shortened distance
    // into the structure it is given.
    ox::tovra::TraceRayHit after = before;
    em::intersect1(s.world.scene(), before, false, true);
    EXPECT_EQ(before.hit.instanceId, 10u);

    // No path claims the instance any more: the geometry step prunes it.
    s.sdkScene.createNode(String("xform"), String("makesTheSceneDirty"));
    ASSERT_TRUE(s.sdkScene.isDirty());
    UpdateFlags flags = only(&UpdateFlags::geometry);
    EXPECT_TRUE(s.update(flags, false));
    EXPECT_EQ(s.instances.size(), 10u);
    EXPECT_EQ(s.instanceMap.find(99), nullptr);

    // A detach also takes effect only on commit; the second trace needs this one to see the
    // change.
    em::commitScene(s.world.scene());
    em::intersect1(s.world.scene(), after, false, true);
    // The instance table is back to ten entries, so a hit that still reported id 10 would index
    // one past its end.
    EXPECT_EQ(after.hit.geometryId, ox::tovra::kInvalidGeometryId) << "no hit may name the freed slot";
}

} // namespace
} // namespace scene_test
