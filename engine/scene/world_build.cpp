// The world build: turns the render scene's tables of surfaces, instances and
// materials into what the solvers and the world commit read (numbered and
// coloured instances, light records, clip planes, bounds, prepared lights,
// materials and environments).

#include "engine/scene/world_build.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_set>
#include <vector>

#include <ox/log.h>

#include "engine/bsdf/bsdf_tables.h"
#include "engine/geometry/clip_plane.h"
#include "engine/geometry/disk_surface.h"
#include "engine/lights/emitter.h"
#include "engine/lights/emitter_directional.h"
#include "engine/materials/blend.h"
#include "engine/runtime/thread_services.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/environment_set.h"
#include "engine/scene/ground_plane.h"
#include "engine/scene/material_translation.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

// ---- helpers ---------------------------------------------------------------------

float colourChannel(u32 output)
{
    // The largest float below 0.75 · 2^-32 keeps the channel below 0.9.
    const float s = std::nextafter(0.75f * 0x1p-32f, 0.0f);
    // Maps the draw to the range from 0.15 up to 0.9: 0 gives 0.15 and 0x80000000 gives 0.525. The
    // largest u32 rounds up to 2^32 as a float, which is why the factor has to lie below 0.75 ·
    // 2^-32 instead of on it.
    return 0.15f + static_cast<float>(output) * s;
}

math::Vec4f ColourGenerator::colour(float alpha)
{
    // Separate statements fix the order of the draws, which the evaluation order of function
    // arguments would not. The third draw becomes red and the first blue; changing this changes
    // the colours.
    const u32 o0 = next();
    const u32 o1 = next();
    const u32 o2 = next();
    return math::Vec4f{colourChannel(o2), colourChannel(o1), colourChannel(o0), alpha};
}

bool needsIdColour(const math::Vec4f& c)
{
    // NaN counts as unset, like zero. Black with alpha 1 asks for a colour, while black with alpha
    // 0 does not, and one non-zero channel is enough to keep the colour given.
    auto zero = [](float v) { return v == 0.0f || std::isnan(v); };
    return zero(c.x) && zero(c.y) && zero(c.z) && c.w > 0.0f;
}

void padBounds(math::AabbT<float>& box)
{
    constexpr float kThin = 1e-16f;
    // The step doubles because a tiny amount is lost in float rounding at larger coordinates: at
    // 1.0, adding 1e-16 changes nothing, and the step must grow to roughly 5e-8 before the box
    // gains any thickness.
    float a = 1e-16f;
    // A box with a NaN coordinate never gains thickness: the step stops once
    // it is no longer finite.
    while (std::isfinite(a)) {
        // Measured before this pass pads anything, so a box that was just widened needs one more
        // pass to confirm that all three axes are thick enough.
        const float dz = box.max.z - box.min.z;
        bool changed = false;
        for (int axis = 0; axis < 2; ++axis) {
            if (box.max[axis] - box.min[axis] < kThin) {
                box.max[axis] += a;
                box.min[axis] -= a;
                changed = true;
            }
        }
        if (dz >= kThin && !changed)
            return;
        if (dz < kThin) {
            box.max.z += a;
            box.min.z -= a;
        }
        a *= 2.0f;
    }
}

bool isDistantEmitter(const Material* material)
{
    // A null material gives false here, since dynamic_cast passes null through.
    return dynamic_cast<const EmitterDirectional*>(material) != nullptr;
}

// Matrices are indexed by row, then column, with the translation in column 3, so for column
// vectors the product applies b first and a second.
math::MatT<4, double> multiplyMatrix(const math::MatT<4, double>& a, const math::MatT<4, double>& b)
{
    math::MatT<4, double> c;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[i][k] * b[k][j];
            c[i][j] = sum;
        }
    return c;
}

math::MatT<4, double> transposeMatrix(const math::MatT<4, double>& m)
{
    math::MatT<4, double> t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t[i][j] = m[j][i];
    return t;
}

math::Vec3d cross(const math::Vec3d& a, const math::Vec3d& b)
{
    return math::Vec3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

math::Vec3d normalize(const math::Vec3d& v)
{
    // The vector must not have zero length: the division would turn its components into NaN.
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return math::Vec3d{v.x / length, v.y / length, v.z / length};
}

bool nearlyEqual3(const math::Vec3d& a, const math::Vec3d& b)
{
    // The tolerance is absolute and per component, so it suits values around unit size such as
    // directions. A NaN component makes the result false.
    return std::fabs(a.x - b.x) < 1e-12 && std::fabs(a.y - b.y) < 1e-12 && std::fabs(a.z - b.z) < 1e-12;
}

namespace {

Emitter* emitterOf(Material* material)
{
    // Both the flag and the type must agree. Testing the flag first also spares the cast for
    // ordinary materials.
    if (material == nullptr || (material->flags & kMaterialEmitter) == 0)
        return nullptr;
    return dynamic_cast<Emitter*>(material);
}

// Requires every bit of the mask, unlike the plain `&` tests elsewhere: value 2 with mask 6 fails,
// value 7 passes.
bool hasAll16(u16 value, u16 mask) { return (value & mask) == mask; }

const char* nameOf(const sdk::Node& node, String& keep)
{
    // `keep` owns the characters behind the returned pointer, so it must outlive the use, and two
    // names in one log call need two different strings.
    keep = node ? node.displayName() : String();
    return keep.buf();
}

bool intersectorNodeIs(const Intersector* intersector, const char* type)
{
    return intersector != nullptr && intersector->node && intersector->node.isTypeOf(String(type));
}

bool isClipPlane(const Intersector* intersector) { return dynamic_cast<const ClipPlane*>(intersector) != nullptr; }

void extend(math::AabbT<float>& box, const math::AabbT<float>& add)
{
    for (int axis = 0; axis < 3; ++axis) {
        // The argument order matters for NaN: std::min and std::max return their first argument
        // when the comparison is false, so a NaN coordinate in `add` leaves the box as it was.
        box.min[axis] = std::min(box.min[axis], add.min[axis]);
        box.max[axis] = std::max(box.max[axis], add.max[axis]);
    }
}

float halfDiagonal(const math::AabbT<float>& box)
{
    const float dx = box.max.x - box.min.x;
    const float dy = box.max.y - box.min.y;
    const float dz = box.max.z - box.min.z;
    return 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
}

double cameraDistance(const Camera* camera)
{
    // Without a camera the distance is 0, so the std::max in placeAndPrepareLights falls back to
    // the size of the geometry.
    if (camera == nullptr)
        return 0.0;
    const math::Vec3f eye = camera->position();
    const math::Vec3f target = camera->target();
    const double dx = double(target.x) - double(eye.x);
    const double dy = double(target.y) - double(eye.y);
    const double dz = double(target.z) - double(eye.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

// ---- the build -------------------------------------------------------------------

bool EngineScene::buildWorld(UpdateFlags flags, bool& recommit)
{
    reserveSlots();
    if (flags.geometry)
        world.clear(*this);

    if (readsBsdfTables && !initBsdfTables()) {
        logError("Failed to initialize internal BSDF data.");
        return false;
    }

    // Started from the same constants at each build, so a new colour depends on slot order and not
    // on earlier builds. Instances that already have a colour draw nothing.
    ColourGenerator instanceColours(kInstanceColourSeed, kInstanceColourIncrement);

    // Drops the roles' links to sun instances before the removal below can destroy any instance;
    // prepareEnvironmentEmitters links them again near the end of the build.
    refreshEnvironmentLights(flags);
    bindEnvironmentMaterials();
    // Has to finish before the numbering pass, because it closes gaps in the instance table and
    // thereby moves instances to other slots.
    collectUnusedIntersectors(recommit);

    for (u64 i = kReservedIntersectorSlots; i < intersectors.size(); ++i)
        if (Intersector* surface = intersectors[i])
            surface->updateMesh(nullptr, nullptr);

    if (flags.geometry && isDrawNormalsOrTangentFrames() && instances.size() > kReservedInstanceSlots)
        drawNormalsAndTangentFrames();

    // First pass: numbering, colours and the checks of emitter set-ups.
    u32 clipPlaneCount = 0;
    u32 sampledCount = 0;
    u32 otherCount = 0;
    for (u64 slot = 0; slot < instances.size(); ++slot) {
        Instance* instance = instances[slot];
        if (instance == nullptr)
            continue;
        instance->index = static_cast<u32>(slot);
        Intersector* surface = instance->intersector;
        // Clip planes lose their visible flag, which keeps them out of the light and bounds steps
        // and leads them to the clip-plane branch of the second pass.
        if (isClipPlane(surface)) {
            instance->flags &= ~u32(RenderFlag::visible);
            ++clipPlaneCount;
        }
        if ((instance->flags & RenderFlag::visible) == 0)
            continue;
        if (needsIdColour(instance->color))
            instance->color = instanceColours.colour(instance->color.w);

        String a, b;
        // With per-primitive materials each primitive is checked, and a null material or an
        // emitter fails the whole build. The second pass can therefore treat such an instance as
        // having no emitter.
        if (!instance->primitiveMaterials.empty()) {
            const u32 count = surface != nullptr ? surface->primitiveCount() : 0;
            for (u32 p = 0; p < count; ++p) {
                Material* m = instance->materialOf(p);
                if (m == nullptr) {
                    logError("Instance '%s' contains null material.", nameOf(instance->node, a));
                    return false;
                }
                if ((m->flags & kMaterialEmitter) != 0) {
                    logError("Emitter '%s' is attached to Multimaterial Xform '%s'. Emitters are not supported in "
                             "multimaterial.",
                             nameOf(m->node, a), nameOf(instance->node, b));
                    return false;
                }
            }
            continue;
        }
        Emitter* emitter = emitterOf(instance->material);
        if (emitter == nullptr || surface == nullptr)
            continue;
        if (surface->noEmitter) {
            logError("Emitter '%s' is attached to '%s' which does not support emitter material.",
                     nameOf(emitter->node, a), nameOf(surface->node, b));
            return false;
        }
        // noteScale must run before scaleState is read, so that the scale of this instance is
        // taken into account. Distant emitters are exempt from the uniform-scale rule.
        surface->noteScale(instance->uniformScale);
        if (!surface->nonUniformScaleOk && surface->scaleState == 2 && !isDistantEmitter(emitter)) {
            logError("Emitter '%s' is attached to Xform '%s' that requires uniform per-axis scale.",
                     nameOf(emitter->node, a), nameOf(instance->node, b));
            return false;
        }
        // These tests mirror `direct` in the second pass. The record tables are sized from the
        // counts, so a condition changed in one place has to change in the other too.
        if ((instance->flags & RenderFlag::environment) != 0 || (emitter->emitterFlags & kNotLightSampled) != 0 ||
            (emitter->emitterFlags & kNoIllumination) != 0)
            ++otherCount;
        else
            ++sampledCount;
    }

    // The tables get their size before the second pass because instances then keep addresses of
    // records in lightEntry; growing a table later could leave those pointers dangling.
    reserveLightRecords(sampledCount, otherCount);
    if (clipPlaneCount == 0) {
        clipPlanes.release();
    } else if (!clipPlanes.create(clipPlaneCount)) {
        clipPlanes.release();
    }

    // Second pass: light records, clip planes and bounds.
    WorldData& wd = worldData;
    wd.spectralEmitters = 0;
    wd.diskEmitters.clear();
    // `bounds` covers the visible committed surfaces, while `geometryBounds` leaves out those that
    // got a sampled light record. A large area light thus widens the first box but not the scene
    // radius derived from the second.
    math::AabbT<float> bounds = emptyBox();
    math::AabbT<float> geometryBounds = emptyBox();
    u64 a = 0;
    u64 b = 0;
    u64 clip = 0;
    i32 distantCount = 0;
    for (u64 slot = 0; slot < instances.size(); ++slot) {
        Instance* instance = instances[slot];
        if (instance == nullptr)
            continue;
        const math::AabbT<float> box = instance->worldBounds();
        Intersector* surface = instance->intersector;
        const bool visible = (instance->flags & RenderFlag::visible) != 0;
        bool sampled = false;
        Emitter* emitter = instance->primitiveMaterials.empty() ? emitterOf(instance->material) : nullptr;
        if (visible && emitter != nullptr) {
            if (hasAll16(emitter->emitterFlags, kSourceSpectrum))
                wd.spectralEmitters = 1;
            const bool direct = (instance->flags & RenderFlag::environment) == 0 &&
                                (emitter->emitterFlags & (kNotLightSampled | kNoIllumination)) == 0;
            // Either the emitter's type or the surface's node makes a light distant, so another
            // emitter placed on a directionalLight counts as well.
            const bool distant = isDistantEmitter(emitter) || intersectorNodeIs(surface, "directionalLight");
            // Nothing lies behind a light at infinity: a path that meets its
            // disk ends there rather than adding the environment behind it.
            const u32 objectFlags = (distant ? kPathsEndHere : 0u) |
                                    (!distant && emitter->mapsDirectionsToSamples() ? kEmissionGuidable : 0u);
            if (direct && a < wd.sampledLights.size()) {
                LightRecord& record = wd.sampledLights[a];
                record.instance = instance;
                record.emitter = emitter;
                // The index equals the record's position in sampledLights. distantIndex counts
                // distant lights alone: if records 1 and 3 are distant, they get 0 and 1.
                record.index = static_cast<u32>(a);
                record.liveLightGroup = -1;
                record.distant = 0;
                record.objectFlags = objectFlags;
                if (distant) {
                    record.distant = 1;
                    record.distantIndex = distantCount++;
                }
                instance->lightEntry = &record;
                if (surface != nullptr)
                    surface->setupSphericalRectangle(*instance);
                ++a;
                sampled = true;
            } else if (!direct) {
                if (b < wd.otherLights.size()) {
                    LightRecord& record = wd.otherLights[b];
                    record.instance = instance;
                    record.emitter = emitter;
                    record.distant = 0;
                    // The all-ones index marks a record that has no place in sampledLights.
                    record.index = ~u32(0);
                    record.liveLightGroup = -1;
                    record.objectFlags = objectFlags;
                    instance->lightEntry = &record;
                    ++b;
                }
                // Leaves the instance out of both boxes, so an environment dome does not inflate
                // the scene's size.
                continue;
            }
        }
        if (visible) {
            // A directional light stays out of the boxes because its disk is later placed at a
            // distance derived from them; counting it would make the scene grow with its own
            // light.
            if (intersectorNodeIs(surface, "directionalLight")) {
                surface->skipCommit = true;
                if (slot >= SceneIntersector::firstOrdinaryInstance)
                    wd.diskEmitters.push_back(instance);
            } else if (surface != nullptr && !surface->skipCommit && !isEmptyBox(box)) {
                extend(bounds, box);
                if (!sampled)
                    extend(geometryBounds, box);
            }
        } else if (isClipPlane(surface) && clip < clipPlanes.size()) {
            ClipPlaneRecord& record = clipPlanes[clip++];
            const math::MatT<4, float>& m = instance->xformF;
            record.opaque = static_cast<const ClipPlane*>(surface)->opaque ? 1 : 0;
            // The plane passes through the instance's translation and faces along its local z
            // axis: an identity transform gives point (0, 0, 0) and normal (0, 0, 1). The column
            // is copied as it is, so any scale in the transform stays in the normal's length.
            record.point = math::Vec3f{m[0][3], m[1][3], m[2][3]};
            record.normal = math::Vec3f{m[0][2], m[1][2], m[2][2]};
        }
    }

    // Boxes, centre and radius.
    auto finish = [](math::AabbT<float>& box) {
        // An empty scene gets a cube from -1 to 1, and padding gives a flat or point-like box some
        // extent, so the radius below does not become 0 and can be inverted.
        if (isEmptyBox(box))
            box = math::AabbT<float>(math::Vec3f{-1.0f, -1.0f, -1.0f}, math::Vec3f{1.0f, 1.0f, 1.0f});
        else
            padBounds(box);
    };
    finish(bounds);
    finish(geometryBounds);
    wd.bounds = bounds;
    wd.geometryBounds = geometryBounds;
    wd.centre = math::Vec3d{double((geometryBounds.min.x + geometryBounds.max.x) * 0.5f),
                            double((geometryBounds.min.y + geometryBounds.max.y) * 0.5f),
                            double((geometryBounds.min.z + geometryBounds.max.z) * 0.5f)};
    // The factor 1.001 leaves a small margin, so the corners of the box lie inside the sphere. For
    // the default cube the half diagonal 1.732 becomes about 1.734.
    wd.radius = double(halfDiagonal(geometryBounds)) * 1.001;
    wd.inverseRadius = 1.0 / wd.radius;
    wd.liveLightGroupCount = 0;
    wd.scene = sdkScene;

    assignLiveLightGroups();
    // Relies on the final geometryBounds, centre and radius: distant lights are moved according to
    // them, and the sampling records receive the radius.
    placeAndPrepareLights();
    prepareMaterials();
    prepareEnvironmentEmitters();

    if (flags.geometry || recommit) {
        logDevInfo("Scene Data:");
        logDevInfo("  Num Intersectors: %d", int(intersectors.size()));
        logDevInfo("  Num Instances:    %d", int(instances.size()));
        // Wide sums are needed because shared surfaces count once per instance: 10,000 placements
        // of a million triangles already exceed 32 bits.
        long long intersectorElements = 0;
        long long instanceElements = 0;
        logDevInfo("  Intersectors:");
        for (u64 i = kReservedIntersectorSlots; i < intersectors.size(); ++i) {
            const u32 n = intersectors[i] ? intersectors[i]->primitiveCount() : 0;
            intersectorElements += n;
            logDevInfo("    %d: elems: %d", int(i), int(n));
        }
        logDevInfo("  Instances:");
        for (u64 i = kReservedInstanceSlots; i < instances.size(); ++i) {
            const Instance* instance = instances[i];
            const u32 n = instance && instance->intersector ? instance->intersector->primitiveCount() : 0;
            instanceElements += n;
            logDevInfo("    %d: elems: %d", int(i), int(n));
        }
        logDevInfo("  Total Elements Intersectors: %lld", intersectorElements);
        logDevInfo("  Total Elements Instances:    %lld", instanceElements);
    }
    return true;
}

// ---- environment ------------------------------------------------------------------

void EngineScene::refreshEnvironmentLights(const UpdateFlags& flags)
{
    updateEnvironment(sdkScene.environment(), EnvironmentSet::sunNodeOf(sdkScene), flags);
    if (!environments)
        return;
    for (Environment* role : environments->roles) {
        if (role == nullptr)
            continue;
        // The previous sun link may point to an instance that this build removes, and the light
        // index belongs to the previous grouping.
        role->sun.set(nullptr);
        role->lightIndex = -1;
    }
}

void EngineScene::resetEnvironmentRoles()
{
    if (!environments)
        return;
    // With no environment node left, all roles share the one defaultDome held by the set. The
    // reference in the loop is needed to replace the pointers themselves.
    environments->node = sdk::Node();
    for (Environment*& role : environments->roles)
        role = &environments->defaultDome;
}

void EngineScene::prepareEnvironmentEmitters()
{
    if (!environments)
        return;
    // The roles' sun emitters hold no material slot, so the material
    // preparation never reaches them: without this their power stays 0 and
    // the sun neither lights the scene nor shows. Their multiplier is read
    // below as well.
    const double eyeDistance = cameraDistance(camera);
    // The scene values have to be in place before prepare() runs. With radius 2 the inverse disk
    // area is 1 / (4π), about 0.08; sceneDiagonal receives the camera's eye-to-target distance,
    // which is 0 without a camera.
    for (EnvironmentSlot& slot : environments->slots) {
        EmitterDirectional& sunEmitter = slot.sunEmitter;
        sunEmitter.sceneCenter = worldData.centre;
        sunEmitter.sceneRadius = worldData.radius;
        sunEmitter.sceneDiskInvArea = 1.0 / (M_PI * worldData.radius * worldData.radius);
        sunEmitter.sceneDiagonal = eyeDistance;
        sunEmitter.prepare();
        sunEmitter.dirty = 0;
    }

    // Reads a fixed slot but gives null when the table is shorter, so the callers below test one
    // result for both a short table and an empty slot.
    auto slotInstance = [this](u32 slot) { return slot < instances.size() ? instances[slot] : nullptr; };
    Instance* illuminationSun = slotInstance(sunInstanceSlot(1));
    const void* illuminationNode =
        illuminationSun && illuminationSun->material ? illuminationSun->material->node.impl() : nullptr;
    for (int k = 0; k < kEnvironmentRoleCount; ++k) {
        Instance* sun = slotInstance(sunInstanceSlot(k));
        if (k != 1) {
            const void* node = sun && sun->material ? sun->material->node.impl() : nullptr;
            // A role whose sun comes from the same material node as the illumination sun shares
            // that instance, and with it the light record. Suns without a material compare as null
            // and also count as equal.
            if (sun != nullptr && node == illuminationNode)
                sun = illuminationSun;
        }
        if (Environment* role = environments->roles[k])
            role->sun.set(sun);
    }

    const double area = 4.0 * M_PI * worldData.radius * worldData.radius;
    const float totalArea = static_cast<float>(area);
    float inverseArea = 0.0f;
    // Both the area and its inverse must reach 1e-24; otherwise the inverse stays 0 instead of
    // becoming infinite or vanishingly small. With radius 2 the area is about 50.27 and the
    // inverse about 0.02.
    if (area >= 1e-24 && 1.0 / area >= 1e-24)
        inverseArea = static_cast<float>(1.0 / area);
    for (int k = 0; k < 3; ++k) {
        Instance* dome = slotInstance(domeInstanceSlot(k));
        if (dome != nullptr && dome->lightEntry != nullptr) {
            dome->lightEntry->totalArea = totalArea;
            dome->lightEntry->inverseArea = inverseArea;
        }
    }
    // Comes after the sun links and dome areas are set. Several roles may point to one
    // Environment, which is then prepared once for each of them.
    for (Environment* role : environments->roles)
        if (role != nullptr)
            role->prepare(*this);
}

// ---- live-light groups ---------------------------------------------------------------

void EngineScene::assignLiveLightGroups()
{
    WorldData& wd = worldData;
    auto slotInstance = [this](u32 slot) { return slot < instances.size() ? instances[slot] : nullptr; };
    auto setRecord = [](Instance* instance, i32 group) {
        if (instance != nullptr && instance->lightEntry != nullptr)
            instance->lightEntry->liveLightGroup = group;
    };

    // Here -1 means not grouped yet. Clearing every record first is what lets the loop below
    // recognise a light claimed by a second group.
    for (Instance* instance : instances)
        setRecord(instance, -1);
    for (int k = 0; k < kEnvironmentRoleCount; ++k) {
        if (environments && environments->roles[k])
            environments->roles[k]->lightIndex = -1;
        setRecord(slotInstance(domeInstanceSlot(k)), -1);
    }
    setRecord(slotInstance(sunInstanceSlot(1)), -1);

    // Without groups everything stays at -1 and the group count keeps the 0 set by buildWorld.
    const sdk::InputVector groups = liveLightGroups(wd);
    if (groups.empty())
        return;

    std::vector<const void*> handled;
    std::vector<sdk::Node> multiple;
    auto noteMultiple = [&multiple](const sdk::Node& node) {
        for (const sdk::Node& n : multiple)
            if (n.impl() == node.impl())
                return;
        multiple.push_back(node);
    };
    for (u64 i = 0; i < groups.size(); ++i) {
        const i32 group = static_cast<i32>(i);
        const sdk::Input elements = groups[i].input(String("elements"));
        for (const sdk::Input& element : elements.inputs()) {
            const sdk::Node node = element.asNode();
            // A node listed again, in the same or a later group, is ignored, so its first listing
            // decides.
            if (!node || std::find(handled.begin(), handled.end(), node.impl()) != handled.end())
                continue;
            const bool isXform = node.isTypeOf(String("xform"));
            const bool isEmitterNode = node.isTypeOf(String("emitter"));
            if (isXform || isEmitterNode) {
                handled.push_back(node.impl());
                for (Instance* instance : instances) {
                    if (instance == nullptr || instance->lightEntry == nullptr)
                        continue;
                    const bool byXform = instance->node.impl() == node.impl();
                    const bool byEmitter =
                        isEmitterNode && instance->material && instance->material->node.impl() == node.impl();
                    if (!byXform && !byEmitter)
                        continue;
                    // The first group keeps the light. If its transform is listed in group 0 and
                    // its emitter in group 2, the record stays at 0 and the emitter is named in
                    // the warning below.
                    if (instance->lightEntry->liveLightGroup == -1)
                        instance->lightEntry->liveLightGroup = group;
                    else
                        noteMultiple(byXform ? instance->node : instance->material->node);
                }
            } else if (node.isTypeOf(String("environment"))) {
                handled.push_back(node.impl());
                // One environment node can serve several roles, so the search does not stop at the
                // first match. The group goes both to the role and to the record of its dome.
                for (int k = 0; k < kEnvironmentRoleCount; ++k) {
                    Environment* role = environments ? environments->roles[k] : nullptr;
                    if (role == nullptr || role->node.impl() != node.impl())
                        continue;
                    role->lightIndex = group;
                    setRecord(slotInstance(domeInstanceSlot(k)), group);
                }
            } else if (node.isTypeOf(String("sun"))) {
                handled.push_back(node.impl());
                setRecord(slotInstance(sunInstanceSlot(1)), group);
            }
        }
    }

    if (!multiple.empty()) {
        String list;
        for (u64 i = 0; i < multiple.size(); ++i) {
            if (i > 0)
                list += String(", ");
            list += multiple[i].displayName() + String(" (") + multiple[i].type() + String(")");
        }
        logWarning("assigned to multiple Live Lights groups: %s", list.buf());
    }

    // Lights that no group claimed share one more group after the listed ones. With three groups
    // they get index 3 and the count becomes 4; if nothing is left over, the count stays 3.
    const i32 extra = static_cast<i32>(groups.size());
    bool usedExtra = false;
    for (u64 i = 0; i < wd.sampledLights.size(); ++i) {
        if (wd.sampledLights[i].liveLightGroup == -1) {
            wd.sampledLights[i].liveLightGroup = extra;
            usedExtra = true;
        }
    }
    // Roles are checked separately because their domes need not be in sampledLights, the only
    // table the loop above covers.
    for (int k = 0; k < kEnvironmentRoleCount; ++k) {
        Environment* role = environments ? environments->roles[k] : nullptr;
        if (role == nullptr || role->lightIndex != -1)
            continue;
        role->lightIndex = extra;
        setRecord(slotInstance(domeInstanceSlot(k)), extra);
        usedExtra = true;
    }
    wd.liveLightGroupCount = static_cast<u32>(groups.size()) + (usedExtra ? 1u : 0u);
}

// ---- lights ---------------------------------------------------------------------------

void EngineScene::placeAndPrepareLights()
{
    const WorldData& wd = worldData;
    const double eyeDistance = cameraDistance(camera);
    for (Instance* instance : instances) {
        if (instance == nullptr || (instance->flags & RenderFlag::visible) == 0 ||
            !instance->primitiveMaterials.empty())
            continue;
        Emitter* emitter = emitterOf(instance->material);
        Intersector* surface = instance->intersector;
        if (emitter == nullptr || surface == nullptr)
            continue;
        if (isDistantEmitter(emitter) || intersectorNodeIs(surface, "directionalLight")) {
            // Far enough to act as infinity for both the geometry and the view: a half diagonal of
            // 5 and a camera distance of 20 give 2,000,000.
            const double distance =
                std::max(double(halfDiagonal(wd.geometryBounds)) * 1e5, eyeDistance * 1e5);
            math::MatT<4, double> m = instance->restXform();
            // Puts the disk at the distance against its local z axis. The direction is read from
            // restXform, so the translation replaces the previous one instead of adding to it.
            for (int row = 0; row < 3; ++row)
                m[row][3] = -distance * instance->restXform()[row][2];
            if (auto* disk = dynamic_cast<DiskSurface*>(surface)) {
                double diameter = 0.0;
                if (auto* directional = dynamic_cast<EmitterDirectional*>(emitter))
                    diameter = lightAngularDiameter(*directional);
                else
                    diameter = kReferenceSunDegrees * kDegreesToRadians;
                // Gives the disk the wanted angular diameter as seen from the origin, whatever the
                // distance: 0.5 degrees at 2,000,000 gives a radius of about 8,727.
                disk->setRadius(static_cast<float>(std::tan(diameter * 0.5) * distance));
            }
            instance->setTransform(m, false);
        }
        if ((instance->flags & RenderFlag::environment) != 0 || (emitter->emitterFlags & kNotLightSampled) != 0)
            continue;
        if (instance->lightEntry != nullptr)
            instance->lightEntry->sceneRadius = static_cast<float>(wd.radius);
        // The second pass already did this for sampled lights, but a distant light has been moved
        // and resized since, so the rectangle has to be derived again before sampling is prepared.
        surface->setupSphericalRectangle(*instance);
        surface->prepareLightSampling(*instance);
    }
}

// ---- materials -----------------------------------------------------------------------

void EngineScene::prepareMaterials()
{
    // For a table holding A, a composition C and then B, the resulting order is B, A, C. Null
    // slots are skipped, and compositions keep their table order among themselves.
    std::vector<Material*> order;
    order.reserve(materials.size());
    std::vector<Material*> compositions;
    for (Material* material : materials) {
        if (material == nullptr)
            continue;
        if (dynamic_cast<const MaterialComposition*>(material) != nullptr)
            compositions.push_back(material);
        else
            order.push_back(material);
    }
    // Every other material runs in reverse table order, the compositions
    // (which read their parts) after them.
    std::reverse(order.begin(), order.end());
    order.insert(order.end(), compositions.begin(), compositions.end());

    // The fixed materials no table slot holds.
    for (Material* fixed : {static_cast<Material*>(&blackLambert), static_cast<Material*>(&booleanMaterial),
                            static_cast<Material*>(&shadowMaterial)}) {
        fixed->prepare();
        fixed->dirty = 0;
    }

    // Colours are handed out in preparation order, so the last plain material of the table that
    // needs one draws first. The seed differs from the one used for instances.
    ColourGenerator materialColours(kMaterialColourSeed, kMaterialColourIncrement);
    const double radius = worldData.radius;
    const double eyeDistance = cameraDistance(camera);
    for (Material* material : order) {
        // prepare() may use the scene's size and centre, so emitters receive them first, on each
        // build, since the bounds can have changed.
        if (Emitter* emitter = emitterOf(material)) {
            emitter->sceneCenter = worldData.centre;
            emitter->sceneRadius = radius;
            emitter->sceneDiskInvArea = 1.0 / (M_PI * radius * radius);
            emitter->sceneDiagonal = eyeDistance;
        }
        material->prepare();
        material->dirty = 0;
        if (needsIdColour(material->idColor))
            material->idColor = materialColours.colour(material->idColor.w);
    }
}

MaterialLambert* EngineScene::lambertFor(const sdk::Node& node)
{
    // A material of another type registered for the node does not count as found: a new one is
    // made and takes over the node's entry in the map.
    if (auto* found = dynamic_cast<MaterialLambert*>(materialMap.find(node)))
        return found;
    auto* lambert = new MaterialLambert(node);
    // Read before the append, so the index equals the slot the material is about to take.
    lambert->index = static_cast<i32>(materials.size());
    materials.append(lambert);
    materialMap.set(node, lambert);
    return lambert;
}

bool EngineScene::reparseLambert(const sdk::Node& node)
{
    // Updates only an existing Lambert material and creates none; false tells the caller that the
    // node has no entry or one of another type.
    auto* found = dynamic_cast<MaterialLambert*>(materialMap.find(node));
    if (found == nullptr)
        return false;
    found->parseNode(math::Vec3f{0.0f, 0.0f, 0.0f});
    return true;
}

// ---- surfaces no instance uses ------------------------------------------------------------

void EngineScene::collectUnusedIntersectors(bool& recommit)
{
    // One pass over the instances notes the surfaces in use: a search of
    // the surface list per instance would grow with placements times surfaces.
    std::unordered_set<const Intersector*> used;
    for (u64 i = kReservedInstanceSlots; i < instances.size(); ++i) {
        const Instance* instance = instances[i];
        if (instance == nullptr)
            continue;
        // An instance without a valid surface asks for a new commit. An invalid surface is not
        // noted as used, so it is removed below together with its instances. The flag is only
        // raised here, so a request made by the caller stays in force.
        if (instance->intersector != nullptr && instance->intersector->valid)
            used.insert(instance->intersector);
        else
            recommit = true;
    }
    std::vector<Intersector*> unused;
    for (u64 i = kReservedIntersectorSlots; i < intersectors.size(); ++i)
        if (intersectors[i] != nullptr && used.count(intersectors[i]) == 0)
            unused.push_back(intersectors[i]);
    if (!unused.empty())
        removeIntersectors(unused);
}

// Works in stages: split both tables into kept and removed, renumber what moved, purge the pools
// and maps, and only then delete. Nothing that stays in those lists may still point to a deleted
// surface.
u32 EngineScene::removeIntersectors(const std::vector<Intersector*>& list)
{
    const std::unordered_set<const Intersector*> listedSet(list.begin(), list.end());
    auto listed = [&listedSet](const Intersector* s) { return listedSet.count(s) != 0; };

    PointerVector<Intersector> keptSurfaces;
    std::vector<Intersector*> removed;
    for (u64 i = 0; i < intersectors.size(); ++i) {
        Intersector* s = intersectors[i];
        // Reserved slots are kept even when listed, and null entries keep their place, so the
        // fixed slot numbers used elsewhere remain valid.
        if (i >= kReservedIntersectorSlots && s != nullptr && listed(s))
            removed.push_back(s);
        else
            keptSurfaces.append(s);
    }
    PointerVector<Instance> keptInstances;
    std::vector<Instance*> removedInstances;
    for (u64 i = 0; i < instances.size(); ++i) {
        Instance* instance = instances[i];
        if (i >= kReservedInstanceSlots && instance != nullptr && listed(instance->intersector))
            removedInstances.push_back(instance);
        else
            keptInstances.append(instance);
    }
    intersectors = std::move(keptSurfaces);
    instances = std::move(keptInstances);
    // The kept entries have moved up: after slot 7 is removed, the surface from slot 8 sits in
    // slot 7 and its stored index has to follow.
    for (u64 i = kReservedIntersectorSlots; i < intersectors.size(); ++i)
        if (intersectors[i] != nullptr)
            intersectors[i]->index = static_cast<u32>(i);
    for (u64 i = kReservedInstanceSlots; i < instances.size(); ++i)
        if (instances[i] != nullptr)
            instances[i]->index = static_cast<u32>(i);

    // The pools hold pointers to the same surfaces, so the listed ones must leave before the
    // deletion below.
    for (PointerVector<Surface>& list : pools) {
        PointerVector<Surface> kept;
        for (Surface* s : list)
            if (!listed(s))
                kept.append(s);
        list = std::move(kept);
    }

    // Goes over all meshes of the scene, not only the removed ones: an entry is dropped as soon as
    // the mesh's grass input yields no node.
    for (const sdk::Node& mesh : sdkScene.nodes(String("mesh")))
        if (!mesh.input(String("grass")).asNode())
            grassMap.remove(mesh);

    for (Intersector* s : removed) {
        // The maps are keyed by the surface's node, which can no longer be read once the surface
        // is deleted.
        grassMap.remove(s->node);
        surfaceMap.remove(s->node);
        delete s;
    }
    for (Instance* instance : removedInstances) {
        // Only an instance that holds a geometry id is detached from the world, and this has to
        // happen before the instance is destroyed.
        if (instance->geometryId != kInvalidGeometryId)
            world.detachInstance(*instance);
        instanceMap.remove(instance->pathHash);
        destroyInstance(instance);
    }
    // Counts the surfaces taken out, not the instances. It can be smaller than the list given, for
    // example when that names a reserved surface.
    return static_cast<u32>(removed.size());
}

} // namespace ox::tovra
