// Material translation: materials and emitters from their nodes, the
// materials step of an update, the default and override material records
// and the resolution of a path's material and slot assignments.

#include "engine/scene/material_translation.h"

#include <new>
#include <vector>

#include <ox/log.h>
#include <ox/string_vector.h>

#include "engine/geometry/evaluate_context.h"
#include "engine/lights/emitter_area.h"
#include "engine/lights/emitter_directional.h"
#include "engine/lights/emitter_ies.h"
#include "engine/lights/emitter_point.h"
#include "engine/materials/blend.h"
#include "engine/materials/lambert.h"
#include "engine/materials/material_layer.h"
#include "engine/materials/material_std.h"
#include "engine/materials/volumetric.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

// A smart node naming a smart node naming ... stops here; a cycle of smart
// nodes would otherwise never end.
constexpr int kSmartDepthLimit = 16;

const StringVector& layeredTypes()
{
    static const StringVector types{String("conductor"),   String("dielectric"),      String("orenNayar"),
                                    String("subsurface"),  String("sheet"),           String("complexMaterial"),
                                    String("complexSheet")};
    return types;
}

// Appends a new object to the material table (its position is its index) and
// maps it for node. Null (the object deleted) when the table cannot grow.
Material* enter(EngineScene& scene, const sdk::Node& node, Material* material)
{
    if (!material)
        return nullptr;
    scene.reserveSlots(); // ordinary materials start after the reserved slots
    material->index = static_cast<i32>(scene.materials.size());
    if (!scene.materials.append(material)) {
        delete material;
        return nullptr;
    }
    scene.materialMap.set(node, material);
    return material;
}

Material* createMaterial(EngineScene& scene, const sdk::Node& node, int depth)
{
    if (!node)
        return nullptr;
    const MaterialKind kind = materialKindOf(node, scene.orvane != 0);

    if (kind == MaterialKind::smart) {
        if (depth >= kSmartDepthLimit)
            return nullptr;
        const String name = node.output(String("outNode")).asString(nullptr);
        const sdk::Node target = name.isEmpty() ? sdk::Node() : scene.sdkScene.findNode(name);
        if (!target || target == node)
            return nullptr;
        Material* material = createMaterial(scene, target, depth + 1);
        if (!material)
            return nullptr;
        // The object keeps the node it is built from: its updates re-read
        // that node (a smart node is no material of a kind to parse).
        scene.materialMap.set(node, material);
        return material;
    }

    if (Material* existing = scene.materialMap.find(node))
        return existing;

    Material* created = nullptr;
    switch (kind) {
    case MaterialKind::standard:
        scene.needBsdfTables();
        created = new (std::nothrow) MaterialStd(node);
        break;
    case MaterialKind::layer:
        scene.needBsdfTables();
        created = new (std::nothrow) MaterialLayer(node);
        break;
    case MaterialKind::volumetric:
        created = new (std::nothrow) MaterialVolumetric(node);
        break;
    case MaterialKind::composition:
        // Empty until the update reads its list: the objects of its
        // sub-material nodes must exist first.
        created = new (std::nothrow) MaterialComposition(node);
        break;
    case MaterialKind::areaEmitter:
        created = new (std::nothrow) EmitterArea(node);
        break;
    case MaterialKind::pointEmitter:
        created = new (std::nothrow) EmitterPoint(node);
        break;
    case MaterialKind::coneEmitter:
        created = new (std::nothrow) EmitterCone(node);
        break;
    case MaterialKind::directionalEmitter:
        created = new (std::nothrow) EmitterDirectional(node);
        break;
    case MaterialKind::iesEmitter:
        created = new (std::nothrow) EmitterIES(node);
        break;
    case MaterialKind::unrecognised:
        logError("Unrecognized material type: %s", node.type().buf());
        created = new (std::nothrow) MaterialLambert(node);
        break;
    case MaterialKind::lambert:
    case MaterialKind::smart:
        created = new (std::nothrow) MaterialLambert(node);
        break;
    }
    return enter(scene, node, created);
}

// The object of node as the kind it must be; null when it has none (or one
// of another kind).
template <class Kind>
Kind* objectOf(const EngineScene& scene, const sdk::Node& node)
{
    return dynamic_cast<Kind*>(scene.materialMap.find(node));
}

void refreshRecord(EngineScene& scene, DefaultMaterialRecord& record, const sdk::Node& node,
                   sdk::Node& cachedNode)
{
    record.node = node;
    record.changed = record.node != cachedNode ? 1 : 0;
    record.materialIndex = materialIndexOf(scene, record.node);
    if (record.materialIndex == -1 && record.node) {
        MaterialFactory(scene, record.node);
        record.materialIndex = materialIndexOf(scene, record.node);
    }
    record.valid = record.materialIndex >= 0 ? 1 : 0;
    cachedNode = record.node;
}

// The override's index when it applies to a node of this type, else the
// node's own index.
i32 overriddenIndex(const EngineScene& scene, const sdk::Node& node)
{
    if (scene.overrideMaterial.valid && acceptsOverrideMaterial(node))
        return scene.overrideMaterial.materialIndex;
    return materialIndexOf(scene, node);
}

} // namespace

// ---- kinds and the factory ------------------------------------------------------

MaterialKind materialKindOf(const sdk::Node& node, bool orvane)
{
    if (!node)
        return MaterialKind::unrecognised;
    if (node.isTypeOf(String("smart")) && node.isTypeOf(String("material")))
        return MaterialKind::smart;
    if (node.isTypeOf(layeredTypes()))
        return orvane ? MaterialKind::standard : MaterialKind::layer;
    const String type = node.type();
    if (type == "emitter" || type == "areaLight")
        return MaterialKind::areaEmitter;
    if (type == "pointLight")
        return MaterialKind::pointEmitter;
    if (type == "spotLight")
        return MaterialKind::coneEmitter;
    if (node.isTypeOf(String("directionalLight")))
        return MaterialKind::directionalEmitter;
    if (type == "iesLight")
        return MaterialKind::iesEmitter;
    if (type == "lambert")
        return MaterialKind::lambert;
    if (type == "volumetricMaterial")
        return MaterialKind::volumetric;
    if (type == "blendMaterial")
        return MaterialKind::composition;
    return MaterialKind::unrecognised;
}

Material* MaterialFactory(EngineScene& scene, const sdk::Node& node)
{
    return createMaterial(scene, node, 0);
}

bool updateMaterial(EngineScene& scene, const sdk::Node& node)
{
    switch (materialKindOf(node, scene.orvane != 0)) {
    case MaterialKind::smart:
        return true;
    case MaterialKind::standard:
    case MaterialKind::layer: {
        // Whichever layered kind the node was made as; a failed build is
        // kept in buildFailed and the step goes on.
        if (MaterialStd* m = objectOf<MaterialStd>(scene, node)) {
            m->parse();
            return true;
        }
        if (MaterialLayer* m = objectOf<MaterialLayer>(scene, node)) {
            m->parse();
            return true;
        }
        return false;
    }
    case MaterialKind::volumetric: {
        MaterialVolumetric* m = objectOf<MaterialVolumetric>(scene, node);
        return m && m->parse();
    }
    case MaterialKind::composition: {
        MaterialComposition* m = objectOf<MaterialComposition>(scene, node);
        return m && m->parseNode(scene.materialMap);
    }
    case MaterialKind::areaEmitter: {
        EmitterArea* m = objectOf<EmitterArea>(scene, node);
        return m && m->parseNode(node);
    }
    case MaterialKind::pointEmitter: {
        EmitterPoint* m = objectOf<EmitterPoint>(scene, node);
        return m && m->parseNode(node);
    }
    case MaterialKind::coneEmitter: {
        EmitterCone* m = objectOf<EmitterCone>(scene, node);
        return m && m->parseNode(node);
    }
    case MaterialKind::directionalEmitter: {
        // Its re-read reports nothing that matters here: success.
        EmitterDirectional* m = objectOf<EmitterDirectional>(scene, node);
        if (!m)
            return false;
        m->parseNode(node);
        return true;
    }
    case MaterialKind::iesEmitter: {
        EmitterIES* m = objectOf<EmitterIES>(scene, node);
        return m && m->parseNode(node);
    }
    case MaterialKind::unrecognised:
        logError("Unrecognized material type: %s", node.type().buf());
        [[fallthrough]];
    case MaterialKind::lambert: {
        MaterialLambert* m = objectOf<MaterialLambert>(scene, node);
        return m && m->parseNode(math::Vec3f(0.0f, 0.0f, 0.0f));
    }
    }
    return false;
}

bool EngineScene::updateMaterials(const UpdateFlags&)
{
    const StringVector types{String("material"), String("spotLight"), String("pointLight"),
                             String("directionalLight"), String("iesLight")};
    const sdk::NodeVector nodes = sdkScene.nodes(types, true);

    sdk::NodeVector remembered;
    for (const sdk::Node& node : nodes) {
        if (node.isTypeOf(String("sun")))
            continue;
        if (!MaterialFactory(*this, node)) {
            logError("Failed to find/add material '%s'.", node.name().buf());
            return false;
        }
        if (!remembered.contains(node))
            remembered.push_back(node);
    }
    for (const sdk::Node& node : remembered) {
        if (!updateMaterial(*this, node)) {
            logError("Failed to update material '%s'.", node.name().buf());
            return false;
        }
    }

    // Slot 0 is every missing material's fallback: it only ever holds an object.
    if (const sdk::Node d = sdkScene.defaultMaterial())
        if (Material* m = materialMap.find(d))
            materials[0] = m;
    return true;
}

// ---- default and override materials ------------------------------------------------

bool acceptsOverrideMaterial(const sdk::Node& node)
{
    static const StringVector refused{String("emitter"), String("dielectric"), String("sheet")};
    return !node || !node.isTypeOf(refused);
}

i32 materialIndexOf(const EngineScene& scene, const sdk::Node& node)
{
    const Material* m = scene.materialMap.find(node);
    return m ? m->index : -1;
}

void refreshDefaultMaterial(EngineScene& scene, DefaultMaterialRecord& record)
{
    refreshRecord(scene, record, scene.sdkScene.defaultMaterial(), scene.defaultMaterialNode);
}

void refreshOverrideMaterial(EngineScene& scene, DefaultMaterialRecord& record)
{
    refreshRecord(scene, record, scene.sdkScene.overrideMaterial(), scene.overrideMaterialNode);
}

void EngineScene::refreshDefaultMaterials()
{
    refreshDefaultMaterial(*this, defaultMaterial);
    refreshOverrideMaterial(*this, overrideMaterial);
}

i32 resolveMaterialIndex(const EngineScene& scene, const sdk::Node& node, const String& text)
{
    if (node && node.isTypeOf(String("material"))) {
        const i32 index = overriddenIndex(scene, node);
        if (index == -1) {
            logError("Material %s not found, will use default material.", node.name().buf());
            return 0;
        }
        return index;
    }
    if (node) {
        logWarning("Expected material at %s, found '%s' '%s', will use default material.", text.buf(),
                   node.type().buf(), node.name().buf());
        return -1;
    }
    if (scene.overrideMaterial.valid)
        return scene.overrideMaterial.materialIndex;
    return scene.defaultMaterial.valid ? 0 : -1;
}

PathMaterial pathMaterial(const EngineScene& scene, const sdk::Path& path)
{
    PathMaterial out;
    // The path's text is made only for the warning about a node that is no
    // material: most placements never need it.
    const sdk::Node assigned = path.material();
    const bool misplaced = assigned && !assigned.isTypeOf(String("material"));
    out.index = resolveMaterialIndex(scene, assigned, misplaced ? path.path() : String());
    out.found = out.index != -1;
    const u64 slot = out.found ? static_cast<u64>(out.index) : 0;
    out.material = slot < scene.materials.size() ? scene.materials[slot] : nullptr;
    return out;
}

// ---- slot assignments ------------------------------------------------------------------

BufRef primitiveIndexView(const BufRef& buffer)
{
    if (buffer.type == DataType::UInt32)
        return buffer;
    const u64 size = buffer.typeSize();
    if (size == 4 && buffer.typeElemSize() == 4) {
        BufRef view = buffer;
        view.type = DataType::UInt32;
        return view;
    }
    // Reinterpreted as 4-byte elements; a trailing part of an element is left
    // out rather than read past the buffer. The offset is in bytes and stays;
    // elements with gaps between them cannot be reinterpreted.
    BufRef view = buffer;
    view.type = DataType::UInt32;
    if (buffer.stride != 0 && buffer.stride != size) {
        view.count = 0;
        return view;
    }
    view.count = buffer.count * size / 4;
    view.stride = 4;
    return view;
}

void buildMaterialIndexMap(const EngineScene& scene, const sdk::Path& path, MaterialIndexMap& map)
{
    const sdk::Node parent = path.parent(0);
    if (!parent)
        return;
    const sdk::Input slots = nodeInput(parent, "materials");
    const u64 count = slots.inputCount();
    for (u64 i = 0; i < count; ++i) {
        const sdk::Input element = slots.input(i);
        const sdk::Node m = element.input(String("material")).asNode(true, nullptr);
        if (!m)
            continue;
        if (!m.isTypeOf(String("material"))) {
            logError("Expected material node at %s, found '%s' '%s', skipping assignment.", element.path().buf(),
                     m.type().buf(), m.name().buf());
            continue;
        }
        const BufRef indices = primitiveIndexView(element.input(String("indices")).asBuffer(true, nullptr));
        if (!indices.ptr || indices.count == 0)
            continue;
        i32 index = overriddenIndex(scene, m);
        if (index == -1) {
            logError("Material %s not found, will use default material.", m.name().buf());
            index = 0;
        }
        if (static_cast<u64>(index) >= scene.materials.size())
            continue;
        map.entry(scene.materials[static_cast<u64>(index)]) = indices;
    }
}

} // namespace ox::tovra
