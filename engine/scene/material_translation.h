#pragma once
// Material translation: the render scene keeps one material object per SDK
// material or light node. MaterialFactory creates it on first use (appending
// it to the material table, whose position is its index, and entering it in
// materialMap); updateMaterial re-reads a node into its existing object. The
// default and override materials of the scene's settings are cached in two
// records that decide which material a path or a slot assignment resolves to.
//
// Everything here runs on the thread that updates the render scene, while no
// solver reads it.

#include <ox/data_type.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/scene/engine_scene.h"

namespace ox::tovra {

// What a node translates to, by the factory's ordered tests.
enum class MaterialKind : u8 {
    smart,              // is "smart" and "material": the material of its "outNode"
    standard,           // a layered kind while the orvane solver renders
    layer,              // a layered kind for the other solvers
    areaEmitter,        // type "emitter" or "areaLight"
    pointEmitter,       // type "pointLight"
    coneEmitter,        // type "spotLight"
    directionalEmitter, // is "directionalLight"
    iesEmitter,         // type "iesLight"
    lambert,            // type "lambert"
    volumetric,         // type "volumetricMaterial"
    composition,        // type "blendMaterial"
    unrecognised,       // anything else: a Lambert, after an error
};

// The kind of a node (an empty node is unrecognised). The layered kinds are
// "conductor", "dielectric", "orenNayar", "subsurface", "sheet",
// "complexMaterial" and "complexSheet", derived types included; emitter,
// Lambert, volumetric and blend tests compare the node's own type exactly.
MaterialKind materialKindOf(const tovra_sdk::Node& node, bool orvane);

// The material object of a node, created on first use. A smart material is
// resolved again on every call (its "outNode" may name another node); the
// target's object is then mapped for the smart node too. Null
// for an empty node, a smart node without a usable target, or a failed
// allocation.
Material* MaterialFactory(EngineScene& scene, const tovra_sdk::Node& node);

// Re-reads a node into its existing object; false when the node has no
// object of its kind. Smart nodes have nothing to re-read (true). A layered
// node re-reads whichever layered object it has (the kind chosen when it was
// made stays until the render scene is rebuilt); a layered parse that fails
// leaves buildFailed set and still counts as re-read. A blend re-reads its
// list through materialMap, which holds every material node's object by then
// (the materials step makes all objects before it re-reads any).
bool updateMaterial(EngineScene& scene, const tovra_sdk::Node& node);

// False for nodes of the types "emitter", "dielectric" and "sheet"; true
// otherwise, also for an empty node.
bool acceptsOverrideMaterial(const tovra_sdk::Node& node);

// Table index of a node's material through materialMap; -1 when it has none.
i32 materialIndexOf(const EngineScene& scene, const tovra_sdk::Node& node);

// Refresh one record from the scene's default (override) material, creating
// that node's material when it has none yet; each caches the node in the
// render scene afterwards (defaultMaterialNode, overrideMaterialNode).
void refreshDefaultMaterial(EngineScene& scene, DefaultMaterialRecord& record);
void refreshOverrideMaterial(EngineScene& scene, DefaultMaterialRecord& record);

// Material index for a path's material node; `text` (the path as text) is
// used in messages. A material node gives the override (when valid and
// accepted) or its own index, 0 with an error when it has none; a node of
// another type gives -1 with a warning; no node gives the override, else 0
// when the default record is valid, else -1.
i32 resolveMaterialIndex(const EngineScene& scene, const tovra_sdk::Node& node, const String& text);

// A path's material: the resolved index, whether it was found (index != -1)
// and the table slot it names (slot 0 when not found).
struct PathMaterial {
    i32 index = -1;
    bool found = false;
    Material* material = nullptr;
};
PathMaterial pathMaterial(const EngineScene& scene, const tovra_sdk::Path& path);

// An "indices" buffer viewed as u32 elements: a UInt32 buffer unchanged, a
// buffer of 4-byte elements of 4-byte components keeps count, stride and
// offset, anything else is reinterpreted as 4-byte elements (whole elements
// only, so the view never reaches past the buffer's bytes).
BufRef primitiveIndexView(const BufRef& buffer);

// The slot assignments of a path: for each element of its first parent's
// "materials" array, the material of the element's "material" node (or the
// override) gets the element's primitive indices; a later element with the
// same material replaces the earlier list. Elements without a material node
// or indices are skipped; a node that is not a material is skipped with an
// error; a material without an object falls back to slot 0 with an error.
void buildMaterialIndexMap(const EngineScene& scene, const tovra_sdk::Path& path, MaterialIndexMap& map);

} // namespace ox::tovra
