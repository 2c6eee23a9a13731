// Geometry translation: surfaces, parameters and instances of the geometry
// paths, with the render scene's creators of every surface kind.

#include "engine/scene/geometry_translation.h"

#include <algorithm>
#include <cmath>

#include <ox/log.h>
#include <ox/string_vector.h>

#include "engine/geometry/bevel_box.h"
#include "engine/geometry/clip_plane.h"
#include "engine/geometry/cylinder_surface.h"
#include "engine/geometry/disk_surface.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/fractal_surface.h"
#include "engine/geometry/grass.h"
#include "engine/geometry/hair.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/point_surface.h"
#include "engine/geometry/polygonal_surface.h"
#include "engine/geometry/quad_surface.h"
#include "engine/geometry/render_as.h"
#include "engine/geometry/sphere_surface.h"
#include "engine/materials/material.h"
#include "engine/scene/material_translation.h"
#include "engine/geometry/input_reports.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

// ---- surface creators ------------------------------------------------------------

BevelBoxSurface* EngineScene::createBevelBoxSurface()
{
    // The pool tag must match the surface type: GeometryFactory later looks an area light's
    // surface up in its pool to tell what kind it is. The result can be null, and callers test it
    // before storing it.
    return createSurface<BevelBoxSurface>(SurfacePool::bevelBox);
}
ClipPlane* EngineScene::createClipPlane() { return createSurface<ClipPlane>(SurfacePool::clipPlane); }
CylinderSurface* EngineScene::createCylinderSurface() { return createSurface<CylinderSurface>(SurfacePool::cylinder); }
DiskSurface* EngineScene::createDiskSurface() { return createSurface<DiskSurface>(SurfacePool::disk); }
FractalSurface* EngineScene::createFractalSurface() { return createSurface<FractalSurface>(SurfacePool::fractal); }
Grass* EngineScene::createGrass() { return createSurface<Grass>(SurfacePool::grass); }
Mesh* EngineScene::createMesh() { return createSurface<Mesh>(SurfacePool::mesh); }
PointSurface* EngineScene::createPointSurface() { return createSurface<PointSurface>(SurfacePool::point); }
PolygonalSurface* EngineScene::createPolygonalSurface()
{
    return createSurface<PolygonalSurface>(SurfacePool::polygon);
}
QuadSurface* EngineScene::createQuadSurface() { return createSurface<QuadSurface>(SurfacePool::quad); }
SphereSurface* EngineScene::createSphereSurface() { return createSurface<SphereSurface>(SurfacePool::sphere); }
Spheres* EngineScene::createSpheres() { return createSurface<Spheres>(SurfacePool::spheres); }

namespace {

bool isType(const sdk::Node& node, const char* type) { return node && node.isTypeOf(String(type)); }

bool isShape(const sdk::Node& node)
{
    // Without an instancer, createInstances places leaves of these types with the path's slot map
    // and without a transform check. A new shape type needs an entry here as well as a branch in
    // GeometryFactory and in updateSurface, or it ends in an unknown type error.
    static const char* const kShapes[] = {"mesh", "gridSurface", "disk", "cylinder", "polygon",
                                          "sphere", "box", "plane", "fractal", "spheres"};
    for (const char* t : kShapes)
        if (isType(node, t))
            return true;
    return false;
}

bool isLight(const sdk::Node& node)
{
    // Without an instancer, types listed here must pass a transform test before createInstances
    // places them, and they ignore the path's slot map. clipPlane shares that branch but skips the
    // test, so it is not in the list.
    static const char* const kLights[] = {"areaLight", "pointLight", "spotLight", "directionalLight", "iesLight"};
    for (const char* t : kLights)
        if (isType(node, t))
            return true;
    return false;
}

bool isMeshLike(const sdk::Node& node) { return isType(node, "mesh") || isType(node, "gridSurface"); }

// A directional light that is the sun is lit by the environment, not by a surface.
bool isSunLight(const sdk::Node& node) { return isType(node, "directionalLight") && isType(node, "sun"); }

// A size held to its declared range: a value that is not finite, or one
// past the range, would leave the surface without extent or light.
float realInput(const sdk::Node& node, const char* name, double fallback)
{
    const sdk::Input in = nodeInput(node, name);
    return static_cast<float>(in ? declaredReal(in, false) : fallback);
}

String textInput(const sdk::Node& node, const char* name)
{
    const sdk::Input in = nodeInput(node, name);
    return in ? in.asString() : String();
}

// The SDK's row-vector matrix turned into the instance's column-vector layout.
math::MatT<4, double> transposed(const math::MatT<4, double>& m)
{
    math::MatT<4, double> t;
    // A translation, held in row 3 of the SDK's matrix, ends up in column 3: t(0, 3) takes m(3,
    // 0).
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t(r, c) = m(c, r);
    return t;
}

math::MatT<4, double> multiplied(const math::MatT<4, double>& a, const math::MatT<4, double>& b)
{
    // With row vectors the left factor acts first: multiplied(a, b) moves a point by a, then by b.
    math::MatT<4, double> out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double v = 0.0;
            for (int k = 0; k < 4; ++k)
                v += a(r, k) * b(k, c);
            out(r, c) = v;
        }
    return out;
}

// The surface kind an area light's "shape" asks for.
enum class AreaShape { disk, polygon, quad };

AreaShape areaShapeOf(const sdk::Node& light)
{
    const String shape = textInput(light, "shape");
    if (shape.compareNoCase(String("disk")) == 0)
        return AreaShape::disk;
    if (shape.compareNoCase(String("polygon")) == 0)
        return AreaShape::polygon;
    // A missing input gives a quad, as does an unknown word; case does not matter, so "Disk" is a
    // disk.
    return AreaShape::quad;
}

bool inPool(EngineScene& scene, SurfacePool p, const Surface* surface)
{
    PointerVector<Surface>& list = scene.pool(p);
    for (u64 i = 0; i < list.size(); ++i)
        if (list[i] == surface)
            return true;
    return false;
}

SurfacePool poolOf(AreaShape shape)
{
    // These pools must agree with the creators GeometryFactory calls for an area light. If they
    // differed, inPool would fail on each pass and the light's surface would be deleted and made
    // again every time.
    switch (shape) {
    case AreaShape::disk:
        return SurfacePool::disk;
    case AreaShape::polygon:
        return SurfacePool::polygon;
    case AreaShape::quad:
        break;
    }
    return SurfacePool::quad;
}

// Radius and side count of a polygon; the angle step follows the side count.
void setPolygon(PolygonalSurface& polygon, float radius, u64 sides)
{
    // Clamped before the cast, which would otherwise keep only the low 32 bits: 4294967299 sides
    // would turn into 3.
    polygon.setParameters(radius, static_cast<u32>(std::min<u64>(sides, 0xffffffffu)));
}

// The "emitter" node that carries an area light's emission, made on first use.
sdk::Node areaEmitterNode(EngineScene& scene, const sdk::Node& light)
{
    // The name ties the emitter to its light across updates: a light called "lamp" finds "lamp_e"
    // again instead of creating a second one.
    const String name = light.name() + String("_e");
    sdk::Node emitter = scene.sdkScene.findNode(name);
    if (!emitter)
        emitter = scene.sdkScene.createNode(String("emitter"), name, String());
    if (!emitter)
        return emitter;

    // The light's own values are checked here, so that a report names the
    // light rather than its emitter.
    const sdk::Input color = nodeInput(light, "color");
    sdk::Input target = emitter.input(String("color"));
    if (color) {
        target.set(lightColour(color, math::RgbaT<double>(1.0, 1.0, 1.0, 1.0)));
        target.connect(color.output());
    }
    // These inputs are written on each call, not just at creation, so an edit of the light reaches
    // an emitter that already exists.
    emitter.input(String("falloff")).set(textInput(light, "falloff"));
    const bool perArea = textInput(light, "output").compareNoCase(String("scaleByArea")) == 0;
    emitter.input(String("unit")).set(String(perArea ? "lux" : "lumen"));
    const double multiplier = lightAmount(light, "multiplier", 1.0);
    const double intensity = lightAmount(light, "intensity", 1.0);
    emitter.input(String("energy")).set(multiplier * intensity * 8.0);
    return emitter;
}

// Grass grown on a mesh that built successfully.
void growGrass(EngineScene& scene, const sdk::Path& path, const sdk::Node& leaf, Mesh& mesh,
               sdk::NodeVector& appended)
{
    const sdk::Node grassNode = meshGrassNode(leaf);
    if (!grassNode)
        return;
    if (!mesh.valid) {
        // There is no valid surface to scatter blades on, so the leaf is handed to the caller
        // through appended, and a Grass from an earlier build stays as it was.
        appended.push_back(leaf);
        return;
    }
    // Random sources feeding the blades start again from their seeds.
    for (sdk::Node dep : leaf.dependencies(false, false))
        if (dep.isTypeOf(String("random")))
            dep.nodePrep();

    ScatterOutput elements;
    // Scattering reads the built mesh, so this must run after Mesh::build, and after the random
    // sources were reset, or the blades could differ from one build to the next.
    scatterElements(mesh, elements, grassNode.input(String("density")), grassNode.input(String("maxBlades")));
    // Keyed by the mesh leaf, not by the grass node: two meshes that share one grass node get a
    // Grass each. The cast holds because this function stores nothing but Grass in the map.
    Grass* grass = static_cast<Grass*>(scene.grassMap.find(leaf));
    if (!grass) {
        grass = scene.createGrass();
        if (grass)
            scene.grassMap.set(leaf, grass);
    }
    if (grass) {
        grass->node = grassNode;
        grass->createOrUpdate(path, grassNode, elements);
    }
    // Outside the if, so the scattered elements are released even when no Grass could be made.
    releaseScatterOutput(elements);
}

// The grass instance that goes with one placement of a mesh.
void addGrassInstance(EngineScene& scene, const sdk::Node& parent, const sdk::Node& leaf, u64 key,
                      const math::MatT<4, double>& m, Material* fallback)
{
    const sdk::Node grassNode = meshGrassNode(leaf);
    if (!grassNode)
        return;
    Surface* grass = scene.grassMap.find(leaf);
    if (!grass)
        return;
    const sdk::Node materialNode = nodeInput(grassNode, "material").asNode();
    Material* material = materialNode ? MaterialFactory(scene, materialNode) : nullptr;
    if (!material)
        material = fallback;
    // This must stay the formula of forEachInstanceKey, which derives the same key to find the
    // grass instance again on later passes.
    const u64 grassKey = combineInstanceKey(key, grassNode.hash(StringVector()));
    scene.addInstance(parent, grassKey, grass, m, material, nullptr, true, false);
}

} // namespace

// ---- keys -----------------------------------------------------------------------

u64 combineInstanceKey(u64 a, u64 b) { return a ^ (b + u64(0x9e3779b9u) + (a << 6) + (a >> 2)); }

sdk::Node pathInstancer(const sdk::Path& path)
{
    static const String instancerType("instancer");
    // The first instancer in the path's node order counts; further ones are not looked at.
    for (const sdk::Node& n : path.nodes())
        if (n && n.isTypeOf(instancerType))
            return n;
    return sdk::Node();
}

namespace {

BufRef instancerBuffer(const sdk::Node& instancer)
{
    const sdk::Input steps = nodeInput(instancer, "steps");
    if (!steps || steps.inputCount() == 0)
        return BufRef();
    const sdk::Input first = steps.input(u64(0));
    const sdk::Input instances = first ? first.input(String("instances")) : sdk::Input();
    return instances ? instances.asBuffer() : BufRef();
}

} // namespace

u64 instancerKeyCount(const sdk::Node& instancer) { return instancerBuffer(instancer).count; }

u64 instancerMatrixCount(const sdk::Node& instancer)
{
    const BufRef b = instancerBuffer(instancer);
    if (b.type == DataType::Mat4f)
        return b.count;
    // Any other element type is counted in bytes, 64 to a matrix of 16 floats: 40 floats of 4
    // bytes are 160 bytes and give 2 matrices, the rest being dropped.
    return b.count * b.typeSize() / 64;
}

sdk::Node meshGrassNode(const sdk::Node& leaf)
{
    if (!isType(leaf, "mesh"))
        return sdk::Node();
    const sdk::Node grass = nodeInput(leaf, "grass").asNode();
    return grass;
}

// Produces the keys under which createInstances and addGrassInstance register their instances,
// without building anything; the formulas must change together, or existing instances would no
// longer be found. With grass each placement has two keys, so 3 placements give 6. An empty path
// yields none.
void forEachInstanceKey(const sdk::Path& path, const sdk::Node& instancer, const std::function<void(u64)>& claim)
{
    if (!path)
        return;
    const u64 h = path.hash();
    const sdk::Node grassNode = meshGrassNode(path.leaf());
    const u64 grassHash = grassNode ? grassNode.hash(StringVector()) : 0;
    if (instancer) {
        const u64 n = instancerKeyCount(instancer);
        for (u64 i = 0; i < n; ++i) {
            const u64 k = combineInstanceKey(h, i);
            claim(k);
            if (grassNode)
                claim(combineInstanceKey(k, grassHash));
        }
        return;
    }
    claim(h);
    if (grassNode)
        claim(combineInstanceKey(h, grassHash));
}

std::vector<u64> instanceKeys(const sdk::Path& path)
{
    std::vector<u64> keys;
    forEachInstanceKey(path, pathInstancer(path), [&keys](u64 key) { keys.push_back(key); });
    return keys;
}

void claimInstanceKey(EngineScene& scene, u64 key)
{
    Instance** found = scene.instanceMap.find(key);
    if (found && *found)
        (*found)->claimed = 1;
}

bool refreshPathInstances(EngineScene& scene, const sdk::Path& path, const sdk::Node& instancer)
{
    if (!path || path.count() == 0)
        return false;
    // The path's visibility walks every node of it: it is read only once an
    // instance is found (never on a first build).
    sdk::Node parent;
    // -1 means not read yet; the first instance found sets it to 0 or 1 and the rest reuse it,
    // since all keys belong to one path.
    int visible = -1;
    forEachInstanceKey(path, instancer, [&](u64 key) {
        Instance** found = scene.instanceMap.find(key);
        if (!found || !*found)
            return;
        if (visible < 0) {
            parent = path.parent(0);
            visible = path.visible() ? 1 : 0;
        }
        Instance* inst = *found;
        inst->claimed = 1;
        // The flags are worked out anew from parent and visibility; creatorFlag alone is carried
        // over from the old value, as nothing here could supply it again.
        inst->flags = instanceRenderFlags(parent, visible != 0, (inst->flags & RenderFlag::creatorFlag) != 0);
    });
    return true;
}

// ---- surfaces -------------------------------------------------------------------

Surface* GeometryFactory(EngineScene& scene, const sdk::Node& leaf, const BuiltMeshes& builtMeshes, bool& ok)
{
    // Null here means that the mesh is already built in this pass, not that it failed;
    // updateSurface finds the surface through surfaceMap. The set is keyed by the node's
    // implementation pointer, so paths that share a mesh share the entry.
    if (isMeshLike(leaf) && builtMeshes.count(leaf.impl()) != 0)
        return nullptr;

    if (Surface* existing = scene.surfaceMap.find(leaf)) {
        // Only an area light can need another kind of surface for the same node, since its "shape"
        // input chooses the kind; elsewhere the node type fixes it.
        if (!isType(leaf, "areaLight"))
            return existing;
        const SurfacePool wanted = poolOf(areaShapeOf(leaf));
        if (inPool(scene, wanted, existing))
            return existing;
        // The shape changed: the old surface goes, a new kind is made below.
        // Instances placing it leave the world first and forget it, so none
        // keeps a freed surface until the instance step re-binds it.
        for (u64 i = 0; i < scene.instances.size(); ++i) {
            Instance* inst = scene.instances[i];
            if (inst && inst->intersector == existing) {
                scene.world.detachInstance(*inst);
                inst->intersector = nullptr;
            }
        }
        // Scene and map both drop the pointer before the delete. If the creator below then
        // returned null, the final find would otherwise hand out a freed surface.
        scene.removeSurface(existing);
        scene.surfaceMap.remove(leaf);
        delete existing;
    }

    Surface* made = nullptr;
    if (isMeshLike(leaf))
        made = scene.createMesh();
    else if (isType(leaf, "spheres"))
        made = scene.createSpheres();
    else if (isType(leaf, "disk"))
        made = scene.createDiskSurface();
    else if (isType(leaf, "polygon"))
        made = scene.createPolygonalSurface();
    else if (isType(leaf, "cylinder"))
        made = scene.createCylinderSurface();
    else if (isType(leaf, "sphere"))
        made = scene.createSphereSurface();
    else if (isType(leaf, "box"))
        made = scene.createBevelBoxSurface();
    else if (isType(leaf, "plane"))
        made = scene.createQuadSurface();
    else if (isType(leaf, "fractal"))
        made = scene.createFractalSurface();
    else if (isType(leaf, "clipPlane"))
        made = scene.createClipPlane();
    else if (isType(leaf, "areaLight")) {
        switch (areaShapeOf(leaf)) {
        case AreaShape::disk:
            made = scene.createDiskSurface();
            break;
        case AreaShape::polygon:
            made = scene.createPolygonalSurface();
            break;
        case AreaShape::quad:
            made = scene.createQuadSurface();
            break;
        }
    } else if (isType(leaf, "pointLight"))
        made = scene.createPointSurface();
    else if (isType(leaf, "spotLight"))
        made = scene.createDiskSurface();
    else if (isType(leaf, "directionalLight")) {
        // made stays null for a sun, which is no error: ok is left alone, while an unsupported
        // type clears it.
        if (!isType(leaf, "sun"))
            made = scene.createDiskSurface();
    } else if (isType(leaf, "iesLight"))
        made = scene.createPointSurface();
    else if (isType(leaf, "blobSystem")) {
        // No surface and nothing to say.
    } else {
        logWarning("Unsupported %s (geometry) node: %s", leaf.type().buf(), leaf.name().buf());
        ok = false;
    }

    if (made)
        scene.surfaceMap.set(leaf, made);
    return scene.surfaceMap.find(leaf);
}

// Copies the leaf's inputs into its surface. material comes in as the path's resolved material and
// may be replaced for lights, whose emission is a material of its own. A false result means there
// is no surface and so nothing to place; an unknown type still returns true and reports through
// ok.
bool updateSurface(EngineScene& scene, const sdk::Path& path, sdk::NodeVector& appended,
                   BuiltMeshes& builtMeshes, Material*& material, bool& ok)
{
    const sdk::Node leaf = path.leaf();
    Surface* surface = scene.surfaceMap.find(leaf);
    if (!surface) {
        // A sun and a blob system have no surface on purpose.
        if (!isSunLight(leaf) && !isType(leaf, "blobSystem"))
            logError("Intersector for node %s not found.", leaf.name().buf());
        return false;
    }
    surface->node = leaf;

    if (isMeshLike(leaf)) {
        auto* mesh = static_cast<Mesh*>(surface);
        if (builtMeshes.count(leaf.impl()) == 0) {
            // Entered before the build, so each mesh is built once per pass, valid or not: a mesh
            // under three transforms is built for the first path, and the other two only add
            // instances.
            builtMeshes.insert(leaf.impl());
            mesh->build(path, scene.interactive != 0);
            growGrass(scene, path, leaf, *mesh, appended);
        }
    } else if (isType(leaf, "spheres")) {
        buildHairs(*static_cast<Spheres*>(surface), leaf);
    } else if (isType(leaf, "disk")) {
        static_cast<DiskSurface*>(surface)->setRadius(realInput(leaf, "radius", 1.0));
    } else if (isType(leaf, "polygon")) {
        const sdk::Input sides = nodeInput(leaf, "sides");
        setPolygon(*static_cast<PolygonalSurface*>(surface), realInput(leaf, "radius", 1.0),
                   sides ? sides.asUInt() : 4);
    } else if (isType(leaf, "cylinder")) {
        static_cast<CylinderSurface*>(surface)->setSize(realInput(leaf, "radius", 1.0),
                                                        realInput(leaf, "height", 1.0));
    } else if (isType(leaf, "sphere")) {
        auto* sphere = static_cast<SphereSurface*>(surface);
        const float r = realInput(leaf, "radius", 1.0);
        const bool offCentre = sphere->centre.x != 0.0f || sphere->centre.y != 0.0f || sphere->centre.z != 0.0f;
        // The sphere is marked dirty only on a real change, so an unedited one is not flagged
        // again on every pass. Bounds are the cube around the origin: r = 2 gives -2 to 2 on each
        // axis.
        if (offCentre || sphere->radius != r) {
            sphere->centre = math::Vec3f(0.0f, 0.0f, 0.0f);
            sphere->radius = r;
            for (int k = 0; k < 3; ++k) {
                sphere->bounds[k] = -r;
                sphere->bounds[3 + k] = r;
            }
            sphere->dirty = true;
        }
    } else if (isType(leaf, "box")) {
        const math::Vec3f sizes(realInput(leaf, "sizeX", 1.0), realInput(leaf, "sizeY", 1.0),
                                realInput(leaf, "sizeZ", 1.0));
        static_cast<BevelBoxSurface*>(surface)->setParameters(sizes, realInput(leaf, "radius", 0.0),
                                                              textInput(leaf, "topFace"),
                                                              textInput(leaf, "rounding"));
    } else if (isType(leaf, "plane")) {
        static_cast<QuadSurface*>(surface)->setSize(std::max(realInput(leaf, "sizeX", 1.0), 0.001f),
                                                    std::max(realInput(leaf, "sizeY", 1.0), 0.001f));
    } else if (isType(leaf, "fractal")) {
        static_cast<FractalSurface*>(surface)->resetBounds();
    } else if (isType(leaf, "clipPlane")) {
        static_cast<ClipPlane*>(surface)->update(leaf);
    } else if (isType(leaf, "areaLight")) {
        const float sx = std::max(realInput(leaf, "sizeX", 1.0), 0.001f);
        const float sy = std::max(realInput(leaf, "sizeY", 1.0), 0.001f);
        // Disk and polygon fit into the shorter side: sizeX 2 and sizeY 1 give a radius of 0.5.
        const float radius = 0.5f * std::min(sx, sy);
        switch (areaShapeOf(leaf)) {
        case AreaShape::disk:
            static_cast<DiskSurface*>(surface)->setRadius(radius);
            break;
        case AreaShape::polygon: {
            const sdk::Input sides = nodeInput(leaf, "sides");
            setPolygon(*static_cast<PolygonalSurface*>(surface), radius, sides ? sides.asUInt() : 4);
            break;
        }
        case AreaShape::quad:
            static_cast<QuadSurface*>(surface)->setSize(sx, sy);
            break;
        }
        // The emission: the path's own emitter material, else the light's emitter node.
        if (!(material && isType(material->node, "emitter"))) {
            const sdk::Node emitter = areaEmitterNode(scene, leaf);
            if (emitter) {
                if (Material* m = MaterialFactory(scene, emitter)) {
                    material = m;
                    // Run straight away because areaEmitterNode has just written the emitter's
                    // inputs.
                    updateMaterial(scene, emitter);
                }
            }
        }
    } else if (isType(leaf, "pointLight") || isType(leaf, "iesLight")) {
        // The light node is its own material here; when no material can be made, the path's
        // material stays in place.
        if (Material* m = MaterialFactory(scene, leaf))
            material = m;
    } else if (isType(leaf, "spotLight")) {
        const double z = scene.sdkScene.scale().z;
        // The radius is divided by the scene's z scale: radius 0.05 at scale 0.01 becomes 5. A
        // radius or a scale of 0 ends at the floor of 1e-6, so the disk keeps some extent.
        const double s = z > 0.0 ? 1.0 / z : z;
        const double r = std::max(static_cast<double>(realInput(leaf, "radius", 0.0)) * s, 1e-6);
        static_cast<DiskSurface*>(surface)->setRadius(static_cast<float>(r));
        if (Material* m = MaterialFactory(scene, leaf))
            material = m;
    } else if (isType(leaf, "directionalLight")) {
        if (!isType(leaf, "sun")) {
            static_cast<DiskSurface*>(surface)->setRadius(1.0f);
            if (Material* m = MaterialFactory(scene, leaf))
                material = m;
        }
    } else if (isType(leaf, "blobSystem")) {
        // Nothing to read.
    } else {
        logError("Unknown procedural type: %s", leaf.type().buf());
        ok = false;
    }
    return true;
}

// ---- instances ------------------------------------------------------------------

bool createInstances(EngineScene& scene, const sdk::Path& path, const sdk::Node& instancer, Material* material,
                     const MaterialIndexMap& slotMap, bool materialFound, bool& ok)
{
    // The result is false only when the surface is missing or no material exists at all. True,
    // even for a leaf left out on purpose or of unknown type, lets updatePath clear the leaf's
    // dirty mark.
    const sdk::Node leaf = path.leaf();
    const sdk::Node parent = path.parent(0);
    const u64 h = path.hash();

    Surface* surface = scene.surfaceMap.find(leaf);
    if (!surface) {
        logError("Intersector for node %s not found.", leaf.name().buf());
        return false;
    }
    if (!material) {
        if (scene.materials.size() == 0) {
            logError("Cannot get material for %s as there are zero materials.", path.path().buf());
            return false;
        }
        material = scene.materials[0];
    }

    const bool meshLeaf = isType(leaf, "mesh");
    if (instancer) {
        const u64 n = instancerMatrixCount(instancer);
        for (u64 k = 0; k < n; ++k) {
            const u64 key = combineInstanceKey(h, k);
            // k selects both the matrix and the key, so a placement keeps its key as long as its
            // position in the buffer stays the same.
            const math::MatT<4, double> m = transposed(path.transform(0, k));
            if (meshLeaf)
                addGrassInstance(scene, parent, leaf, key, m, material);
            scene.addInstance(parent, key, surface, m, material, &slotMap, materialFound, false);
        }
        return true;
    }

    // p stays in the SDK's row-vector order because the box frame is multiplied on its left and
    // the light tests below read it; m is the column form that addInstance takes.
    const math::MatT<4, double> p = path.transform();
    math::MatT<4, double> m = transposed(p);
    if (isShape(leaf)) {
        if (meshLeaf) {
            auto* mesh = static_cast<Mesh*>(surface);
            // An analytic stand-in lives in the box frame of the mesh.
            if (!rendersOwnGeometry(*mesh))
                m = transposed(multiplied(mesh->options.boxFrame, p));
            addGrassInstance(scene, parent, leaf, h, m, material);
        }
        scene.addInstance(parent, h, surface, m, material, &slotMap, materialFound, false);
    } else if (isLight(leaf) || isType(leaf, "clipPlane")) {
        // A light placed by a matrix that is not finite, or out of reach, has
        // no position; one that collapses space leaves an area light no area
        // and a spot or directional light no direction. A point emits from
        // its position alone, whatever the axes, and a directional light
        // from its axes alone, wherever it stands.
        String why;
        const bool positionOnly = isType(leaf, "pointLight") || isType(leaf, "iesLight");
        const bool axesOnly = isType(leaf, "directionalLight");
        // The full test is the default, exchanged for a narrower one in the two cases above. The
        // same pointer goes to transformOwner, so the node named in the warning is judged by the
        // test that failed.
        bool (*placed)(const math::MatT<4, double>&, String*) = &usableTransform;
        if (positionOnly)
            placed = &placesPoint;
        else if (axesOnly)
            placed = &orientsLight;
        if (isLight(leaf) && !placed(p, &why)) {
            String node, input;
            transformOwner(path, placed, node, input);
            reportInput(LogType::Warning, node, input,
                        String::format("the transform of light '%s' %s; the light is left out.", leaf.name().buf(),
                                       why.buf()));
            // Left out counts as handled: ok stays as it was, so one badly placed light does not
            // fail the update.
            return true;
        }
        // Lights and clip planes take a single material, so the slot map is empty and the material
        // counts as found.
        const MaterialIndexMap none;
        scene.addInstance(parent, h, surface, m, material, &none, true, false);
    } else if (isType(leaf, "blobSystem")) {
        // Nothing placed.
    } else {
        logError("Unknown procedural type: %s", leaf.type().buf());
        ok = false;
    }
    return true;
}

// ---- the walk of one path -------------------------------------------------------

bool EngineScene::updatePath(const sdk::Path& path, BuiltMeshes& builtMeshes, sdk::NodeVector& appended,
                             bool worldDirty, bool& ok)
{
    // Each exit returns true, and trouble is reported through ok. Material, surface and instances
    // are handled in that order, because updateSurface may replace the material and
    // createInstances needs both.
    const sdk::Node leaf = path.leaf();
    if (leaf.name().isEmpty()) {
        logError("The scene contains an unnamed piece of geometry.");
        ok = false;
        return true;
    }

    // Found once: every step below needs it, and finding it walks the path.
    const sdk::Node instancer = pathInstancer(path);
    if (!worldDirty && !path.dirty()) {
        // Nothing to rebuild, but the instances must still be claimed. A change of the default or
        // override material goes on all the same, as it can alter what a clean path resolves to.
        forEachInstanceKey(path, instancer, [this](u64 key) { claimInstanceKey(*this, key); });
        if (!defaultMaterial.changed && !overrideMaterial.changed)
            return true;
    }

    // Existing instances get their claim and flags before the steps below can fail, so an error
    // there does not leave them unclaimed.
    if (!refreshPathInstances(*this, path, instancer))
        return true;

    const PathMaterial resolved = pathMaterial(*this, path);
    Material* material = resolved.material;
    MaterialIndexMap slotMap;
    buildMaterialIndexMap(*this, path, slotMap);

    // The returned pointer is not needed, as updateSurface and createInstances look the surface up
    // themselves; a null result is no reason to stop, since shared meshes give it too.
    GeometryFactory(*this, leaf, builtMeshes, ok);
    if (!updateSurface(*this, path, appended, builtMeshes, material, ok))
        return true;
    // leaf is const, so a copy of the handle clears the mark on the node. A failed path keeps its
    // mark and is tried again on the next update.
    if (createInstances(*this, path, instancer, material, slotMap, resolved.found, ok))
        sdk::Node(leaf).setDirty(false);
    return true;
}

} // namespace ox::tovra
