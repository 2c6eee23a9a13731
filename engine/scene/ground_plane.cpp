// The ground-plane step of an update, the live-light groups and the
// developer switches.

#include "engine/scene/ground_plane.h"

#include <cmath>
#include <new>

#include <ox/os.h>

#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/ground.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/world_data.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

// ---- ground plane ---------------------------------------------------------------------

sdk::Node groundPlaneNode(const EngineScene& scene)
{
    const sdk::Node node = scene.sdkScene.groundPlane();
    // Any other node type comes back as an empty node, so callers need only test for emptiness;
    // updateGroundPlane then treats a foreign type like a missing plane and tears the old one
    // down.
    return node.isTypeOf(String("groundPlane")) ? node : sdk::Node();
}

sdk::Node groundPlaneMaterial(const EngineScene& scene)
{
    const sdk::Node material = nodeInput(groundPlaneNode(scene), "material").asNode(true, nullptr);
    return material.isTypeOf(String("material")) ? material : sdk::Node();
}

// Ignores the flags: each call reads all inputs again and re-binds the instance. The result is
// true on every path, including a failed allocation.
bool EngineScene::updateGroundPlane(const UpdateFlags&)
{
    // Slot 0 of intersectors and instances is indexed below without a size check, so the slots
    // must exist first.
    reserveSlots();
    const sdk::Node node = groundPlaneNode(*this);
    if (!node) {
        // The world must not keep the plane it was handed: it would trace a
        // freed surface until the next render start hands it over again.
        if (world.ground == intersectors[0] || world.groundInstance == instances[0]) {
            world.ground = nullptr;
            world.groundInstance = nullptr;
        }
        // The instance goes first: it refers to the surface.
        removeInstance(0);
        // Deleting null does nothing, so repeated updates without a plane are harmless. The reset
        // to null makes a later update build a new surface instead of reusing the freed one.
        delete intersectors[0];
        intersectors[0] = nullptr;
        return true;
    }

    // An existing surface is updated in place, so its address stays the same for as long as the
    // scene keeps its plane.
    GroundSurface* ground = groundSurface();
    if (!ground) {
        ground = new (std::nothrow) GroundSurface();
        if (!ground)
            return true; // nothing to show; the next ground-plane step tries again
        ground->index = 0;
        // The world query intersects the plane analytically: no Embree scene.
        ground->skipCommit = true;
        // The slot owns the surface from here on; the removal branch above deletes it.
        intersectors[0] = ground;
    }

    // Elevation is scaled by the third component of the scene scale: an elevation of 4 with a
    // scale of 0.5 gives a height of 2.
    const double z = node.scene().scale()[2];
    const double elevation = nodeInput(node, "elevation").asReal(true, nullptr) * z;
    const sdk::Input uvTransform = nodeInput(node, "uvTransform");
    const math::VecT<2, double> repeat = uvTransform.input(String("repeat")).asVec2(true, nullptr);
    const math::VecT<2, double> offset = uvTransform.input(String("offset")).asVec2(true, nullptr);
    const double rotation = uvTransform.input(String("rotation")).asReal(true, nullptr);

    // Just below the entered height, so geometry resting on the plane wins.
    ground->height = static_cast<float>(elevation) - 0.000001f;
    ground->repeatU = static_cast<float>(repeat.x);
    ground->repeatV = static_cast<float>(repeat.y);
    ground->offsetU = static_cast<float>(offset.x);
    ground->offsetV = static_cast<float>(offset.y);
    // Degrees to radians: a rotation of 90 becomes about 1.5708, giving a sine of 1 and a cosine
    // of about 0.
    const float radians = static_cast<float>(rotation * 0.017453292519943295);
    ground->rotationSin = std::sin(radians);
    ground->rotationCos = std::cos(radians);

    // The material is only looked up here, so it must already be in the map; otherwise the plane
    // is shown with defaultLambert.
    Material* material = materialMap.find(groundPlaneMaterial(*this));
    if (!material)
        material = &defaultLambert;

    const MaterialIndexMap noSlots;
    // The transform is the identity because height, repeat, offset and rotation are kept in the
    // surface itself.
    if (Instance* instance =
            createInstance(0, sdk::Node(), 0, ground, math::MatT<4, double>::identity(), material, &noSlots))
        instance->index = 0;
    return true;
}

// ---- live-light groups ------------------------------------------------------------------

sdk::InputVector liveLightGroups(const WorldData& world)
{
    sdk::InputVector groups;
    sdk::Scene scene = world.scene;
    const sdk::Node settings = scene.settings(false);
    const sdk::Node holder = nodeInput(settings, "liveLights").asNode(true, nullptr);
    if (!holder)
        return groups;
    const sdk::Input all = nodeInput(holder, "groups");
    const u64 count = all.inputCount();
    // Skipping empty groups closes up the numbering: with element counts 3, 0 and 2, index 1 of
    // the result is the third group of the array. Indices passed to liveLightMultiplier must count
    // the same way.
    for (u64 i = 0; i < count; ++i) {
        const sdk::Input group = all.input(i);
        if (group.input(String("elements")).inputCount() > 0)
            groups.push_back(group);
    }
    return groups;
}

float liveLightMultiplier(const WorldData& world, u32 i)
{
    // The list is rebuilt for a single lookup, so the cost of a call grows with the number of
    // groups.
    const sdk::InputVector groups = liveLightGroups(world);
    if (i >= groups.size())
        return 1.0f;
    const float x = static_cast<float>(groups[i].input(String("multiplier")).asReal(true, nullptr));
    // NaN fails the first comparison and gives 0; 0.25 passes unchanged, while 2500 and infinity
    // both give 1000.
    return x > 0.0f ? (x < 1000.0f ? x : 1000.0f) : 0.0f;
}

// ---- developer switches ------------------------------------------------------------------

namespace {

bool on(const EnvironmentReader& env, const char* name) { return env(name) == "1"; }

bool devRule(const EnvironmentReader& env) { return on(env, "TOVRA_DEV"); }
bool devARule(bool dev, const EnvironmentReader& env) { return dev && on(env, "TOVRA_A"); }
bool devORule(bool dev, const EnvironmentReader& env) { return dev && on(env, "TOVRA_O"); }
bool drawNormalsRule(const EnvironmentReader& env) { return on(env, "TOVRA_DRAW_NORMALS"); }
bool drawEitherRule(bool drawNormals, const EnvironmentReader& env)
{
    return drawNormals || on(env, "TOVRA_DRAW_TANGENT_FRAMES");
}

const EnvironmentReader& processEnvironment()
{
    static const EnvironmentReader reader = [](const char* name) { return os::getEnv(String(name)); };
    return reader;
}

} // namespace

DeveloperSwitches readDeveloperSwitches(const EnvironmentReader& env)
{
    // Order matters: dev is an input to devA and devO, and drawNormals to the last switch. With
    // TOVRA_DEV unset, TOVRA_A set to "1" still leaves devA false.
    DeveloperSwitches s;
    s.dev = devRule(env);
    s.devA = devARule(s.dev, env);
    s.devO = devORule(s.dev, env);
    s.drawNormals = drawNormalsRule(env);
    s.drawNormalsOrTangentFrames = drawEitherRule(s.drawNormals, env);
    return s;
}

bool isDev()
{
    // Later changes to the environment are not seen here; readDeveloperSwitches evaluates its
    // reader afresh on each call.
    static const bool value = devRule(processEnvironment());
    return value;
}

bool isDevA()
{
    // The first call also fixes the value of isDev. The dependency must stay one-way, since a
    // static whose initialiser re-enters itself is undefined behaviour.
    static const bool value = devARule(isDev(), processEnvironment());
    return value;
}

bool isDevO()
{
    static const bool value = devORule(isDev(), processEnvironment());
    return value;
}

bool isDrawNormals()
{
    static const bool value = drawNormalsRule(processEnvironment());
    return value;
}

bool isDrawNormalsOrTangentFrames()
{
    static const bool value = drawEitherRule(isDrawNormals(), processEnvironment());
    return value;
}

} // namespace ox::tovra
