/*
 * Turns an environment node and a sun node into one environment object per role, plus scene
 * instances for loaded image domes and for suns. An update drops the old instances, resolves the
 * image dome's overrides, fills each role's slot through buildSlot, and only then publishes the
 * results in the role table and binds the sun emitters. That order matters, because binding a sky
 * dome's sun reads the node that buildSlot has just parsed. The scene's instance table owns the
 * instances; the slots merely point at them.
 */
#include "engine/scene/environment_set.h"

#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/render_instance.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/update_flags.h"

namespace ox::tovra {

namespace sdk = ox::tovra_sdk;

namespace {

const char* const kRoleNames[kEnvironmentRoleCount] = {"background", "illumination", "reflection", "refraction"};

bool isType(const sdk::Node& n, const char* type) { return n && n.isTypeOf(String(type)); }

// The role's override of an image dome, read as a node (empty when none).
sdk::Node overrideOf(const sdk::Node& dome, const char* roleName)
{
    const sdk::Input overrides = nodeInput(dome, "overrides");
    if (!overrides)
        return sdk::Node();
    const sdk::Input in = overrides.input(String(roleName));
    return in ? in.asNode() : sdk::Node();
}

// The sun disk's placement from a solar context: the rotation whose
// upper-left block is the transpose of the context's "outXform".
math::MatT<4, double> sunTransform(const sdk::Node& source)
{
    math::MatT<4, double> xform = math::MatT<4, double>::identity();
    const sdk::Output out = source.output(String("outXform"));
    if (!out)
        return xform;
    const math::MatT<3, double> m = out.asMat3();
    // Element [0][2] takes m[2][0], for example. Row 3 and column 3 keep their identity values, so
    // the transform carries no translation.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            xform.m[i][j] = m.m[j][i];
    return xform;
}

// The disk's size: 1 while a role has a sun, 0 without; a change is
// rebuilt at the next world build (setRadius marks the surface).
void sizeSunDisk(DiskSurface& disk, float radius) { disk.setRadius(radius); }

} // namespace

const char* environmentRoleName(int role)
{
    return role >= 0 && role < kEnvironmentRoleCount ? kRoleNames[role] : "";
}

// If image dome A overrides "background" with colour dome B, the loop moves to B and stops,
// leaving `override` empty. If A's override is a node that is no environment, the loop breaks at
// once: `environment` stays A and `override` holds that node.
ResolvedEnvironment::ResolvedEnvironment(const sdk::Node& n, const char* roleName) : environment(n)
{
    // Follow a chain of image domes for this role; connections cannot form
    // cycles, so the chain ends.
    while (isType(environment, "imageDome")) {
        const sdk::Node candidate = overrideOf(environment, roleName);
        if (!isType(candidate, "environment"))
            break;
        environment = candidate;
    }
    if (isType(environment, "imageDome"))
        override = overrideOf(environment, roleName);
}

EnvironmentSlot::EnvironmentSlot() { sunDisk.setRadius(0.0f); }

void EnvironmentSlot::bindSun(const sdk::Node& sunNode, Environment* environment)
{
    // Cleared first so that no path below keeps the environment of an earlier binding.
    sunEmitter.sunEnvironment = nullptr;
    if (sunNode) {
        sunEmitter.parseNode(sunNode);
        // The test is by address, so only this slot's own sky dome can stand in for a missing sun
        // node.
        if (environment)
            sunEmitter.sunEnvironment = environment;
    } else if (environment == &skyDome) {
        sunEmitter.parseNode(skyDome.node);
        sunEmitter.sunEnvironment = environment;
    } else {
        sunEmitter.parseNode(sdk::Node());
    }
}

EnvironmentSet::EnvironmentSet()
{
    // Gives role() a valid object before the first update. No slot object shares this address, so
    // the first update binds every role's sun.
    for (Environment*& r : roles)
        r = &defaultDome;
}

EnvironmentSet::~EnvironmentSet() = default;

sdk::Node EnvironmentSet::sunNodeOf(const sdk::Scene& scene)
{
    const sdk::Node s = scene.sun();
    return isType(s, "sun") ? s : sdk::Node();
}

bool EnvironmentSet::update(EngineScene& scene, const sdk::Node& environmentNode, const sdk::Node& sunNode,
                            const UpdateFlags& flags)
{
    node = environmentNode;
    // Stored before setEnvironments runs, which binds the emitters from this member and not from
    // the parameter.
    sun = isType(sunNode, "sun") ? sunNode : sdk::Node();
    // The removals below delete these instances, so the pointers must go too. buildSlot does not
    // reset imageInstance for a colour or sky dome, and the flag loop at the end would otherwise
    // write to a deleted instance.
    for (EnvironmentSlot& slot : slots) {
        slot.sunInstance = nullptr;
        slot.imageInstance = nullptr;
    }
    for (int k = 0; k < kEnvironmentRoleCount; ++k)
        scene.removeInstance(domeInstanceSlot(k));
    for (int k = 0; k < kEnvironmentRoleCount; ++k)
        scene.removeInstance(sunInstanceSlot(k));

    Environment* built[kEnvironmentRoleCount];
    if (isType(environmentNode, "imageDome")) {
        ResolvedEnvironment resolved[kEnvironmentRoleCount];
        for (int k = 0; k < kEnvironmentRoleCount; ++k)
            resolved[k] = ResolvedEnvironment(environmentNode, kRoleNames[k]);
        for (int k = 0; k < kEnvironmentRoleCount; ++k)
            built[k] = buildSlot(scene, resolved[k].environment, resolved[k].override, sunNode, k);
    } else {
        // Without an image dome there are no overrides to follow, so all roles are built from the
        // same node.
        for (int k = 0; k < kEnvironmentRoleCount; ++k)
            built[k] = buildSlot(scene, environmentNode, sdk::Node(), sunNode, k);
    }
    setEnvironments(built, flags);

    // Only the illumination role's dome and sun may enter the light list.
    for (int k = 0; k < kEnvironmentRoleCount; ++k) {
        if (k == static_cast<int>(EnvironmentRole::Illumination))
            continue;
        // Null when the role has no loaded image or the instance could not be allocated.
        if (slots[k].imageInstance)
            slots[k].imageInstance->flags |= RenderFlag::environment;
        if (slots[k].sunInstance)
            slots[k].sunInstance->flags |= RenderFlag::environment;
    }
    return true;
}

// Each role ends on its slot's colour dome, parsed from an empty node, so role() still returns an
// object afterwards.
void EnvironmentSet::clear(EngineScene& scene, const UpdateFlags& flags)
{
    update(scene, sdk::Node(), sdk::Node(), flags);
}

Environment* EnvironmentSet::buildSlot(EngineScene& scene, const sdk::Node& environmentNode,
                                       const sdk::Node& overrideNode, const sdk::Node& sunNode, int role)
{
    EnvironmentSlot& slot = slots[role];
    Environment* result = nullptr;
    if (isType(environmentNode, "colorDome")) {
        slot.colourDome.parseNode(environmentNode);
        result = &slot.colourDome;
    } else if (isType(environmentNode, "skyDome")) {
        slot.skyDome.parseNode(environmentNode);
        // Any other non-empty node is handled as an image dome, whatever its type.
        result = &slot.skyDome;
    } else if (environmentNode || overrideNode) {
        slot.imageDome.setNodes(imageCache, environmentNode, overrideNode, static_cast<EnvironmentRole>(role));
        result = &slot.imageDome;
        // Without a loaded image the dome is still returned as the role's environment, but gets no
        // instance.
        if (slot.imageDome.emitter.image) {
            slot.imageInstance = scene.createInstance(domeInstanceSlot(role), sdk::Node(), 0, &slot.imageDome.map,
                                                      math::MatT<4, double>::identity(), &slot.imageDome.emitter,
                                                      nullptr);
        } else {
            scene.removeInstance(domeInstanceSlot(role));
            slot.imageInstance = nullptr;
        }
    } else {
        slot.colourDome.parseNode(sdk::Node());
        result = &slot.colourDome;
    }

    // A "sun" node takes precedence over the environment. Since the environment here is the
    // resolved one, an override leading to a solar context gives a sun to that role alone.
    const sdk::Node source = isType(sunNode, "sun") ? sunNode : environmentNode;
    if (isType(source, "solarContext")) {
        const math::MatT<4, double> xform = sunTransform(source);
        sizeSunDisk(slot.sunDisk, 1.0f);
        slot.sunDisk.node = source;
        slot.sunInstance = scene.createInstance(sunInstanceSlot(role), sdk::Node(), 0, &slot.sunDisk, xform,
                                                &slot.sunEmitter, nullptr);
    } else {
        sizeSunDisk(slot.sunDisk, 0.0f);
        slot.sunDisk.node = sdk::Node();
        slot.sunInstance = nullptr;
        scene.removeInstance(sunInstanceSlot(role));
    }
    return result;
}

void EnvironmentSet::setEnvironments(Environment* const environments[kEnvironmentRoleCount], const UpdateFlags& flags)
{
    for (int k = 0; k < kEnvironmentRoleCount; ++k) {
        // Slots re-use their objects, so a role that goes from one colour dome node to another
        // keeps the same address and re-binds only when the sun flag is set.
        if (flags.sun != 0 || environments[k] != roles[k]) {
            roles[k] = environments[k];
            slots[k].bindSun(sun, environments[k]);
        }
    }
}

} // namespace ox::tovra
