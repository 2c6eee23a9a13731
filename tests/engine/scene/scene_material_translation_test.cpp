// Material translation: which object each node type becomes, the materials
// step, the default and override material records, the resolution of a
// path's material and the slot assignments of a transform's "materials".

#include <cstdint>
#include <string>
#include <vector>

#include <tovra_sdk/tovra_sdk.h>

#include "scene_test_support.h"

#include "engine/bsdf/bsdf_tables.h"
#include "engine/lights/emitter.h"
#include "engine/lights/emitter_area.h"
#include "engine/lights/emitter_directional.h"
#include "engine/lights/emitter_ies.h"
#include "engine/lights/emitter_point.h"
#include "engine/materials/blend.h"
#include "engine/materials/material_layer.h"
#include "engine/materials/material_std.h"
#include "engine/materials/volumetric.h"
#include "engine/runtime/assertion.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/material_translation.h"

namespace scene_test {
namespace {

namespace sdk = ox::tovra_sdk;
using ox::BufRef;
using ox::DataType;
using ox::String;
using ox::i32;
using ox::tovra::EngineScene;
using ox::tovra::Material;
using ox::tovra::MaterialKind;
using ox::tovra::MaterialLambert;
using ox::tovra::MaterialComposition;
using ox::tovra::MaterialLayer;
using ox::tovra::MaterialStd;
using ox::tovra::MaterialVolumetric;
using ox::tovra::UpdateFlags;

// A render scene mirroring a scene with the built-in node types; the tests
// build their nodes in the mirrored scene itself.
struct Fixture {
    // The nodes are taken from s.sdkScene after setScene, because that is the scene the updates
    // under test walk. world and settings are declared after s, so they are destroyed before it.
    Fixture()
    {
        sdk::Scene base;
        EXPECT_TRUE(base.loadDefs(String()));
        s.setScene(base);
        world = s.sdkScene.world(true);
        settings = s.sdkScene.settings(true);
    }

    // Names are passed through unchanged, so tests that create nodes in a loop add a serial number
    // to keep them distinct.
    sdk::Node node(const char* type, const char* name) { return s.sdkScene.createNode(String(type), String(name)); }
    // Linking a null node clears the input again, which is how a test withdraws the override. The
    // link only changes the settings node: the cached default and override records follow once
    // their refresh function is called.
    void link(const char* input, const sdk::Node& n) { settings.input(String(input)).set(n); }
    static void child(sdk::Node parent, const sdk::Node& n) { parent.input(String("children")).appendElement().set(n); }

    // Runs one update with only the materials flag raised, so geometry and the other steps are not
    // requested. Nodes must exist before the call to get their objects from it, and a second call
    // is a re-read for those already mapped.
    bool updateMaterials()
    {
        UpdateFlags flags;
        flags.materials = 1;
        return s.update(flags, false);
    }

    EngineScene s;
    sdk::Node world;
    sdk::Node settings;
};

TEST(SceneMaterialTranslation, NodeTypesTranslateInTheFactorysOrder)
{
    // One row per node type, with the kind expected for each value of materialKindOf's second
    // argument. That argument stands for the solver, so no render scene state has to be switched
    // here.
    struct Case {
        const char* type;
        MaterialKind legacy; // orvane off
        MaterialKind orvane;
    };
    // Only the first seven rows differ between the two columns: these are the layered types, which
    // become standard materials under orvane. Lights, lambert, volumes, blends and unknown types
    // have the same kind either way.
    const Case cases[] = {
        {"conductor", MaterialKind::layer, MaterialKind::standard},
        {"dielectric", MaterialKind::layer, MaterialKind::standard},
        {"orenNayar", MaterialKind::layer, MaterialKind::standard},
        {"subsurface", MaterialKind::layer, MaterialKind::standard},
        {"sheet", MaterialKind::layer, MaterialKind::standard},
        {"complexMaterial", MaterialKind::layer, MaterialKind::standard},
        {"complexSheet", MaterialKind::layer, MaterialKind::standard},
        {"emitter", MaterialKind::areaEmitter, MaterialKind::areaEmitter},
        {"areaLight", MaterialKind::areaEmitter, MaterialKind::areaEmitter},
        {"pointLight", MaterialKind::pointEmitter, MaterialKind::pointEmitter},
        {"spotLight", MaterialKind::coneEmitter, MaterialKind::coneEmitter},
        {"directionalLight", MaterialKind::directionalEmitter, MaterialKind::directionalEmitter},
        {"sun", MaterialKind::directionalEmitter, MaterialKind::directionalEmitter}, // derived types count
        {"iesLight", MaterialKind::iesEmitter, MaterialKind::iesEmitter},
        {"lambert", MaterialKind::lambert, MaterialKind::lambert},
        {"volumetricMaterial", MaterialKind::volumetric, MaterialKind::volumetric},
        {"blendMaterial", MaterialKind::composition, MaterialKind::composition},
        {"sensor", MaterialKind::unrecognised, MaterialKind::unrecognised},
    };
    Fixture f;
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const sdk::Node n = f.node(c.type, ("n" + std::to_string(serial++)).c_str());
        ASSERT_TRUE(n);
        EXPECT_EQ(ox::tovra::materialKindOf(n, false), c.legacy);
        EXPECT_EQ(ox::tovra::materialKindOf(n, true), c.orvane);
    }
    // A null node is classified too, as unrecognised, so callers can ask for the kind without
    // testing the node first.
    EXPECT_EQ(ox::tovra::materialKindOf(sdk::Node(), false), MaterialKind::unrecognised);
}

TEST(SceneMaterialTranslation, ExactTypeTestsLeaveDerivedLightTypesToTheLambert)
{
    Fixture f;
    // The derived type has to be defined before a node of it can be created. If the scene refuses
    // the definition the test is skipped, since there is then nothing to classify.
    if (!f.s.sdkScene.parseDefs(String(R"({"myPointLight": {"bases": ["pointLight"]}})")))
        GTEST_SKIP() << "the scene takes no extra definitions";
    const sdk::Node n = f.node("myPointLight", "derived");
    ASSERT_TRUE(n);
    // Establishes that the node does count as a pointLight by inheritance. The unrecognised kind
    // below therefore comes from an exact type comparison, unlike "sun", which the table above
    // accepts as a directional light through its base.
    ASSERT_TRUE(n.isTypeOf(String("pointLight")));
    EXPECT_EQ(ox::tovra::materialKindOf(n, false), MaterialKind::unrecognised);
    LogCapture log;
    // The fallback is a plain Lambert and not an emitter, so a light of a derived type goes on as
    // a surface material and a log message is the only notice.
    Material* m = ox::tovra::MaterialFactory(f.s, n);
    EXPECT_NE(dynamic_cast<MaterialLambert*>(m), nullptr);
    EXPECT_EQ(dynamic_cast<ox::tovra::Emitter*>(m), nullptr);
    EXPECT_TRUE(log.has("Unrecognized material type: myPointLight"));
}

TEST(SceneMaterialTranslation, MaterialsStepCreatesEachObjectOnceAndFillsSlotZero)
{
    Fixture f;
    const sdk::Node red = f.node("lambert", "red");
    red.input(String("reflectance")).set(ox::math::RgbaT<double>{0.8, 0.1, 0.1, 1.0});
    const sdk::Node metal = f.node("conductor", "metal");
    const sdk::Node bulb = f.node("pointLight", "bulb");
    const sdk::Node spot = f.node("spotLight", "spot");
    const sdk::Node glow = f.node("emitter", "glow");
    const sdk::Node ies = f.node("iesLight", "ies");
    const sdk::Node dir = f.node("directionalLight", "dir");
    const sdk::Node fog = f.node("volumetricMaterial", "fog");
    const sdk::Node mix = f.node("blendMaterial", "mix");
    const sdk::Node sun = f.node("sun", "sun");
    // The default is linked before the step runs, because the step reads it to fill slot 0.
    f.link("defaultMaterial", red);

    ASSERT_TRUE(f.updateMaterials());
    EngineScene& s = f.s;
    // dynamic_cast also succeeds for classes derived from the one asked for, so a non-null result
    // alone does not settle the exact class. The null checks on red and bulb rule out the
    // composition and IES classes.
    EXPECT_NE(dynamic_cast<MaterialLambert*>(s.materialMap.find(red)), nullptr);
    EXPECT_EQ(dynamic_cast<MaterialComposition*>(s.materialMap.find(red)), nullptr);
    EXPECT_NE(dynamic_cast<ox::tovra::EmitterPoint*>(s.materialMap.find(bulb)), nullptr);
    EXPECT_EQ(dynamic_cast<ox::tovra::EmitterIES*>(s.materialMap.find(bulb)), nullptr);
    EXPECT_NE(dynamic_cast<ox::tovra::EmitterCone*>(s.materialMap.find(spot)), nullptr);
    EXPECT_NE(dynamic_cast<ox::tovra::EmitterArea*>(s.materialMap.find(glow)), nullptr);
    EXPECT_NE(dynamic_cast<ox::tovra::EmitterIES*>(s.materialMap.find(ies)), nullptr);
    EXPECT_NE(dynamic_cast<ox::tovra::EmitterDirectional*>(s.materialMap.find(dir)), nullptr);
    EXPECT_EQ(s.materialMap.find(sun), nullptr) << "the sun belongs to the environment";
    for (const sdk::Node& light : {bulb, spot, glow, ies, dir})
        EXPECT_TRUE(s.materialMap.find(light)->flags & ox::tovra::kMaterialEmitter) << light.name().buf();

    EXPECT_NE(dynamic_cast<MaterialLayer*>(s.materialMap.find(metal)), nullptr) << "not for the orvane solver";
    EXPECT_NE(dynamic_cast<MaterialVolumetric*>(s.materialMap.find(fog)), nullptr);
    EXPECT_NE(dynamic_cast<MaterialComposition*>(s.materialMap.find(mix)), nullptr);

    // Every object sits in the table at its own index, after the reserved slots.
    const ox::u64 count = s.materials.size();
    // Ten reserved slots plus nine objects: ten nodes were created above, but the sun gets no
    // object in this step. The nine therefore occupy indices 10 to 18.
    EXPECT_EQ(count, 10u + 9u);
    for (const sdk::Node& n : {red, metal, bulb, spot, glow, ies, dir, fog, mix}) {
        Material* m = s.materialMap.find(n);
        ASSERT_NE(m, nullptr);
        EXPECT_GE(m->index, 10);
        EXPECT_EQ(s.materials[static_cast<ox::u64>(m->index)], m);
    }
    // Red is in the table twice, at its own index and in slot 0, with both entries pointing to one
    // object. Code that walks the table must not take each entry for a separate material.
    EXPECT_EQ(s.materials[0], s.materialMap.find(red)) << "the scene's default material fills slot 0";

    // A second step re-reads the same objects and creates nothing; the
    // layered kind chosen at creation stays, whatever the solver now.
    Material* metalBefore = s.materialMap.find(metal);
    // Switching the solver between two steps shows that the class is chosen at creation only. If
    // the update replaced metal's object, pointers and indices already held elsewhere would go
    // stale.
    s.orvane = 1;
    ASSERT_TRUE(f.updateMaterials());
    EXPECT_EQ(s.materials.size(), count);
    EXPECT_EQ(s.materialMap.find(metal), metalBefore);
    EXPECT_NE(dynamic_cast<MaterialLayer*>(metalBefore), nullptr);

    // A conductor made while the orvane solver renders is a standard material.
    const sdk::Node gold = f.node("conductor", "gold");
    ASSERT_TRUE(f.updateMaterials());
    // After this step both classes live side by side in one scene: metal is still a MaterialLayer
    // while gold is a MaterialStd. Code that handles layered materials cannot infer the class from
    // the current solver flag.
    EXPECT_NE(dynamic_cast<MaterialStd*>(s.materialMap.find(gold)), nullptr);
}

TEST(SceneMaterialTranslation, EachMaterialTypeBecomesItsKindAndReReadsInPlace)
{
    Fixture f;
    // The class to test for must be known at compile time for dynamic_cast, so each row carries
    // its own check. The lambdas capture nothing and therefore convert to plain function pointers.
    struct Case {
        const char* type;
        bool orvane;
        bool (*isKind)(Material*);
    };
    const Case cases[] = {
        {"conductor", true, [](Material* m) { return dynamic_cast<MaterialStd*>(m) != nullptr; }},
        {"orenNayar", false, [](Material* m) { return dynamic_cast<MaterialLayer*>(m) != nullptr; }},
        {"subsurface", true, [](Material* m) { return dynamic_cast<MaterialStd*>(m) != nullptr; }},
        {"dielectric", false, [](Material* m) { return dynamic_cast<MaterialLayer*>(m) != nullptr; }},
        {"volumetricMaterial", true, [](Material* m) { return dynamic_cast<MaterialVolumetric*>(m) != nullptr; }},
        {"blendMaterial", false, [](Material* m) { return dynamic_cast<MaterialComposition*>(m) != nullptr; }},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The flag has to be set before the factory call, since the factory reads it to choose
        // between MaterialStd and MaterialLayer. Setting it afterwards would leave the object of
        // the other class in place.
        f.s.orvane = c.orvane ? 1 : 0;
        const sdk::Node n = f.node(c.type, ("m" + std::to_string(serial++)).c_str());
        Material* m = ox::tovra::MaterialFactory(f.s, n);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(c.isKind(m));
        EXPECT_EQ(m->node, n);
        // updateMaterial needs the object the factory has just mapped. It returns true and keeps
        // the map entry, so the pointer m stays the node's object through both updates.
        EXPECT_TRUE(ox::tovra::updateMaterial(f.s, n));
        EXPECT_EQ(f.s.materialMap.find(n), m) << "re-read in place";
        // The other solver's update re-reads the same object.
        f.s.orvane = c.orvane ? 0 : 1;
        EXPECT_TRUE(ox::tovra::updateMaterial(f.s, n));
        EXPECT_EQ(f.s.materialMap.find(n), m);
    }
}

// Only the layered kinds read the BSDF tables: a scene made of Lambert
// surfaces, lights, volumes and blends of those never asks for them (its
// world build decodes nothing), while one layered material, also inside a
// blend, has them decoded by the time its update is done.
TEST(SceneMaterialTranslation, OnlyLayeredMaterialsAskForTheBsdfTables)
{
    struct Case {
        const char* type;
        const char* blendOf; // a blend of one sub-material of this type; null: the type itself
        bool orvane;
        bool readsTables;
    };
    const Case cases[] = {
        {"lambert", nullptr, true, false},
        {"emitter", nullptr, true, false},
        {"pointLight", nullptr, true, false},
        {"volumetricMaterial", nullptr, true, false},
        {"blendMaterial", "lambert", true, false},
        {"conductor", nullptr, true, true},
        {"dielectric", nullptr, false, true},
        {"sheet", nullptr, true, true},
        {"complexMaterial", nullptr, false, true},
        {"blendMaterial", "dielectric", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.blendOf ? std::string(" of ") + c.blendOf : std::string()));
        // Each row gets its own render scene, so readsBsdfTables starts false and only this row's
        // nodes can raise it. It also lets every row reuse the names "m" and "sub".
        Fixture f;
        f.s.orvane = c.orvane ? 1 : 0;
        const sdk::Node n = f.node(c.type, "m");
        ASSERT_TRUE(n);
        if (c.blendOf) {
            const sdk::Node sub = f.node(c.blendOf, "sub");
            ASSERT_TRUE(sub);
            // An element of a blend's "materials" is a group of inputs, not a material itself, so
            // the node is linked one level down, at "material".
            n.input(String("materials")).appendElement().input(String("material")).set(sub);
        }
        // Creating and linking nodes does not raise the flag; the update does, when it translates
        // them.
        EXPECT_FALSE(f.s.readsBsdfTables);
        EXPECT_TRUE(f.updateMaterials());
        // The flag is compared rather than the tables, because the tables are shared by the whole
        // process: an earlier row may already have had them decoded, so their sizes say nothing
        // about a row that should not need them.
        EXPECT_EQ(f.s.readsBsdfTables, c.readsTables);
        if (c.readsTables) {
            // Whatever started the decode, it is over (and succeeded) once
            // asked for again.
            EXPECT_TRUE(ox::tovra::initBsdfTables());
            // The plain table has one block of kBsdfTableCells entries, and the dielectric one has
            // such a block for each of the kBsdfIorSliceCount slices.
            EXPECT_EQ(ox::tovra::bsdfTableCos.size(), ox::tovra::kBsdfTableCells);
            EXPECT_EQ(ox::tovra::bsdfTableDielectricRarer.size(),
                      ox::tovra::kBsdfTableCells * ox::tovra::kBsdfIorSliceCount);
        }
    }
}

// A blend reads its list through the map once every material node has its
// object, and is prepared after its sub-materials; the fixed boolean and
// shadow materials are prepared with the rest.
TEST(SceneMaterialTranslation, BlendsFindTheirSubMaterialsAndArePreparedLast)
{
    Fixture f;
    f.s.orvane = 1;
    // The blend is made before its parts, so the update's order matters.
    const sdk::Node mix = f.node("blendMaterial", "mix");
    const sdk::Node a = f.node("orenNayar", "a");
    const sdk::Node b = f.node("orenNayar", "b");
    mix.input(String("mixing")).set(String("unordered"));
    for (const sdk::Node& part : {a, b})
        mix.input(String("materials")).appendElement().input(String("material")).set(part);
    ASSERT_TRUE(f.updateMaterials());
    auto* blend = dynamic_cast<MaterialComposition*>(f.s.materialMap.find(mix));
    ASSERT_NE(blend, nullptr);
    ASSERT_EQ(blend->entryCount, 2u);
    // The entries keep the order of the list: a was appended first and is entry 0, b is entry 1.
    // They point to the objects in the map and do not own copies.
    EXPECT_EQ(blend->entries[0].material, f.s.materialMap.find(a));
    EXPECT_EQ(blend->entries[1].material, f.s.materialMap.find(b));

    // The assertion record is shared state that outlives a single test, so it is cleared right
    // before the call. The count read afterwards then belongs to prepareMaterials alone.
    ox::tovra::clearAssertions();
    f.s.prepareMaterials();
    EXPECT_EQ(ox::tovra::assertionRecord().failures, 0u) << "every part was prepared before the blend";
    EXPECT_TRUE(blend->prepared());
    EXPECT_FALSE(blend->dirty);
    EXPECT_FLOAT_EQ(blend->totalWeight, 1.0f);
    // The blend's state ends exactly where its last part's state ends. If b's state began at
    // offset 32 and took 24 bytes, the blend's size would be 56. This needs b's final stateSize,
    // one reason the parts must be prepared first.
    EXPECT_EQ(blend->stateSize, blend->entries[1].stateOffset + f.s.materialMap.find(b)->stateSize);
    EXPECT_TRUE(f.s.booleanMaterial.prepared());
    EXPECT_TRUE(f.s.shadowMaterial.prepared());
    EXPECT_TRUE(f.s.blackLambert.prepared());

    // A change of the list is read again by the update.
    sdk::Node editable = mix;
    sdk::Input list = editable.input(String("materials"));
    // Two elements were appended, so the last index is 2 - 1 = 1. The edit goes through a copied
    // handle, yet it reaches the node that updateMaterial reads through mix.
    sdk::Input last = list.input(list.inputCount() - 1); // b's element
    ASSERT_TRUE(last.input(String("opacity")).set(0.0));
    ASSERT_TRUE(ox::tovra::updateMaterial(f.s, mix));
    // An entry with zero opacity stays in the list with weight 0 and is not dropped, so entry
    // numbers still match the elements of the input.
    EXPECT_EQ(blend->entryCount, 2u);
    EXPECT_FLOAT_EQ(blend->entries[1].constantWeight, 0.0f);
}

TEST(SceneMaterialTranslation, UnknownTypesBecomeLambertsAndMissingObjectsFailTheUpdate)
{
    Fixture f;
    const sdk::Node sensor = f.node("sensor", "notAMaterial");
    {
        LogCapture log;
        Material* m = ox::tovra::MaterialFactory(f.s, sensor);
        EXPECT_NE(dynamic_cast<MaterialLambert*>(m), nullptr);
        EXPECT_TRUE(log.has("Unrecognized material type: sensor"));
        // The second call finds the node in the map and returns the same object, so asking twice
        // does not add another Lambert for one node.
        EXPECT_EQ(ox::tovra::MaterialFactory(f.s, sensor), m) << "a mapped node keeps its object";
    }
    // An area light is made on demand (it is no material node of the step).
    const sdk::Node area = f.node("areaLight", "panel");
    EXPECT_NE(dynamic_cast<ox::tovra::EmitterArea*>(ox::tovra::MaterialFactory(f.s, area)), nullptr);
    // Works because the factory call above has put the panel's object in the map.
    EXPECT_TRUE(ox::tovra::updateMaterial(f.s, area));

    // Nodes without an object cannot be re-read.
    for (const char* type : {"lambert", "conductor", "pointLight", "emitter", "directionalLight"}) {
        const sdk::Node n = f.node(type, (std::string("lonely_") + type).c_str());
        EXPECT_FALSE(ox::tovra::updateMaterial(f.s, n)) << type;
    }
    // A null node gives no object at all, unlike a node of unknown type, which gets the Lambert.
    // Callers of the factory have to expect null here.
    EXPECT_EQ(ox::tovra::MaterialFactory(f.s, sdk::Node()), nullptr);
}

TEST(SceneMaterialTranslation, OverrideSkipsEmittersDielectricsAndSheets)
{
    struct Case {
        const char* type;
        bool accepts;
    };
    const Case cases[] = {{"emitter", false},  {"dielectric", false}, {"sheet", false},
                          {"lambert", true},   {"conductor", true},   {"pointLight", true}};
    Fixture f;
    int serial = 0;
    // The decision goes by particular node types and not by whether something emits light:
    // "emitter" refuses the override while "pointLight" accepts it.
    for (const Case& c : cases)
        EXPECT_EQ(ox::tovra::acceptsOverrideMaterial(f.node(c.type, ("a" + std::to_string(serial++)).c_str())),
                  c.accepts)
            << c.type;
    // A missing material accepts the override. That is what lets a path without any material take
    // the override's index in the next test.
    EXPECT_TRUE(ox::tovra::acceptsOverrideMaterial(sdk::Node()));
}

TEST(SceneMaterialTranslation, DefaultAndOverrideRecordsDecideAPathsMaterial)
{
    Fixture f;
    EngineScene& s = f.s;
    const sdk::Node grey = f.node("lambert", "grey");
    const sdk::Node gold = f.node("lambert", "gold");
    const sdk::Node glass = f.node("dielectric", "glass");
    const sdk::Node plain = f.node("lambert", "plain");
    const sdk::Node lonely = f.node("lambert", "lonely");
    const sdk::Node box = f.node("xform", "box");
    // The update comes first so that every lambert here, lonely included, has an object. Removing
    // one map entry afterwards leaves a valid material node that has no object to resolve to.
    ASSERT_TRUE(f.updateMaterials());
    // lonely's object goes away, as if it was never translated.
    s.materialMap.remove(lonely);

    // Without default or override: no node resolves to -1.
    ox::tovra::refreshDefaultMaterial(s, s.defaultMaterial);
    ox::tovra::refreshOverrideMaterial(s, s.overrideMaterial);
    EXPECT_FALSE(s.defaultMaterial.valid);
    EXPECT_FALSE(s.overrideMaterial.valid);
    EXPECT_EQ(ox::tovra::resolveMaterialIndex(s, sdk::Node(), String("/world/x")), -1);

    f.link("defaultMaterial", grey);
    f.link("overrideMaterial", gold);
    ox::tovra::refreshDefaultMaterial(s, s.defaultMaterial);
    ox::tovra::refreshOverrideMaterial(s, s.overrideMaterial);
    EXPECT_TRUE(s.defaultMaterial.valid);
    EXPECT_TRUE(s.defaultMaterial.changed);
    // The record holds grey's own table index. The fallbacks tested further down return slot 0
    // instead.
    EXPECT_EQ(s.defaultMaterial.materialIndex, s.materialMap.find(grey)->index);
    EXPECT_EQ(s.overrideMaterial.materialIndex, s.materialMap.find(gold)->index);
    EXPECT_EQ(s.defaultMaterialNode, grey);
    EXPECT_EQ(s.overrideMaterialNode, gold);
    // "changed" compares the linked node with the one cached by the previous refresh, so it is
    // true for one refresh only and must be read before the next.
    ox::tovra::refreshDefaultMaterial(s, s.defaultMaterial);
    EXPECT_FALSE(s.defaultMaterial.changed) << "the same node as cached before";

    const i32 goldIndex = s.materialMap.find(gold)->index;
    struct Case {
        sdk::Node node;
        i32 index;
        const char* message; // null: nothing logged
    };
    // The override is checked against the path's own node: plain gives way to gold, while glass
    // refuses it and keeps its index. A node that is no material, such as the xform, yields -1
    // even though both records are valid.
    const Case cases[] = {
        {plain, goldIndex, nullptr},
        {glass, s.materialMap.find(glass)->index, nullptr}, // keeps its own material
        {lonely, goldIndex, nullptr},                       // the override stands in
        {box, -1, "Expected material at /world/box, found 'xform' 'box', will use default material."},
        {sdk::Node(), goldIndex, nullptr},
    };
    for (const Case& c : cases) {
        // A new capture per case keeps the xform's message from being counted against the null
        // node that follows it.
        LogCapture log;
        EXPECT_EQ(ox::tovra::resolveMaterialIndex(s, c.node, String("/world/box")), c.index);
        // GoogleTest evaluates the streamed operand only when the expectation fails, so front() is
        // not called on an empty list.
        if (c.message)
            EXPECT_TRUE(log.has(c.message));
        else
            EXPECT_TRUE(log.messages.empty()) << log.messages.front();
    }

    // Without the override: own indices, slot 0 for a material without an
    // object, and slot 0 for a path without a material since the default exists.
    f.link("overrideMaterial", sdk::Node());
    ox::tovra::refreshOverrideMaterial(s, s.overrideMaterial);
    EXPECT_FALSE(s.overrideMaterial.valid);
    // Going from gold to no node counts as a change too, so whoever watches the flag learns that
    // the override was withdrawn.
    EXPECT_TRUE(s.overrideMaterial.changed);
    EXPECT_EQ(ox::tovra::resolveMaterialIndex(s, plain, String()), s.materialMap.find(plain)->index);
    {
        LogCapture log;
        EXPECT_EQ(ox::tovra::resolveMaterialIndex(s, lonely, String()), 0);
        EXPECT_TRUE(log.has("Material lonely not found, will use default material."));
    }
    EXPECT_EQ(ox::tovra::resolveMaterialIndex(s, sdk::Node(), String()), 0);
}

TEST(SceneMaterialTranslation, RefreshCreatesTheDefaultMaterialsObject)
{
    Fixture f;
    const sdk::Node chalk = f.node("lambert", "chalk");
    f.link("defaultMaterial", chalk);
    // No materials step has run, so chalk has no object yet. The refresh creates it on demand and
    // it takes index 10, the first slot after the ten reserved ones.
    ASSERT_EQ(f.s.materialMap.find(chalk), nullptr);
    ox::tovra::refreshDefaultMaterial(f.s, f.s.defaultMaterial);
    ASSERT_NE(f.s.materialMap.find(chalk), nullptr);
    EXPECT_EQ(f.s.defaultMaterial.materialIndex, 10);
    EXPECT_TRUE(f.s.defaultMaterial.valid);
}

TEST(SceneMaterialTranslation, IndexBuffersAreViewedAsUInt32)
{
    // The view only reinterprets memory and copies nothing, so the contents do not matter. 64
    // bytes cover the widest case: offset 4, four strides of 8 and a last element of 4 bytes end
    // at byte 40.
    alignas(8) static const unsigned char bytes[64] = {};
    struct Case {
        DataType type;
        ox::u64 count, stride, offset;
        ox::u64 viewCount, viewStride, viewOffset;
    };
    // For elements that are not 4 bytes wide the count is total bytes / 4, rounded down, and the
    // stride becomes 4. Five Int16 make 10 bytes, so 2 indices, and the last 2 bytes are ignored.
    // A stride of 0 means tightly packed. Float bits are relabelled, not converted.
    const Case cases[] = {
        {DataType::UInt32, 5, 0, 0, 5, 0, 0},   // unchanged
        {DataType::Int32, 5, 8, 4, 5, 8, 4},    // 4-byte elements keep count, stride and offset
        {DataType::Float, 3, 0, 0, 3, 0, 0},
        {DataType::Int16, 6, 0, 2, 3, 4, 2},    // 12 bytes: 3 elements; the byte offset stays
        {DataType::Int16, 3, 4, 0, 0, 4, 0},    // gaps between the elements: nothing to read
        {DataType::Int16, 5, 0, 0, 2, 4, 0},    // 10 bytes: 2 whole elements
        {DataType::Byte, 3, 0, 0, 0, 4, 0},     // less than one element
        {DataType::Vec2u, 2, 0, 0, 4, 4, 0},    // 8-byte elements: two each
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ox::dataTypeName(c.type));
        const BufRef v = ox::tovra::primitiveIndexView(BufRef(bytes, c.type, c.count, c.stride, c.offset));
        EXPECT_EQ(v.type, DataType::UInt32);
        EXPECT_EQ(v.count, c.viewCount);
        EXPECT_EQ(v.stride, c.viewStride);
        EXPECT_EQ(v.offset, c.viewOffset);
        EXPECT_EQ(v.ptr, bytes);
    }
}

TEST(SceneMaterialTranslation, SlotAssignmentsMapMaterialsToPrimitiveIndices)
{
    Fixture f;
    EngineScene& s = f.s;
    const sdk::Node red = f.node("lambert", "red");
    const sdk::Node blue = f.node("lambert", "blue");
    const sdk::Node glass = f.node("dielectric", "glass");
    const sdk::Node lonely = f.node("lambert", "lonely");
    const sdk::Node stray = f.node("xform", "stray");
    const sdk::Node object = f.node("xform", "object");
    const sdk::Node ball = f.node("sphere", "ball");
    // The chain world, object, ball has to exist before a path to the ball can be looked up. The
    // "materials" array sits on the transform, not on the sphere.
    Fixture::child(f.world, object);
    Fixture::child(object, ball);
    ASSERT_TRUE(f.updateMaterials());
    s.materialMap.remove(lonely);

    // No index value occurs in two lists, so a result shows which slot it came from. The 6 belongs
    // to the two skipped slots and must not turn up in the map.
    const std::vector<ox::u32> first = {0, 1}, second = {2, 3, 4}, third = {5}, fourth = {6}, fifth = {7};
    struct Slot {
        sdk::Node material;
        const std::vector<ox::u32>* indices;
    };
    const Slot slots[] = {
        {red, &first},           // replaced by the later red entry
        {blue, &second},         //
        {red, &third},           //
        {sdk::Node(), &fourth},  // no material: skipped
        {stray, &fourth},        // not a material: skipped with an error
        {glass, nullptr},        // no indices: skipped
        {lonely, &fifth},        // no object: slot 0
    };
    sdk::Input array = object.input(String("materials"));
    for (const Slot& slot : slots) {
        sdk::Input e = array.appendElement();
        // Inputs are set only when the row has a value, so a missing material or index list is an
        // input left unset rather than one set to something empty.
        if (slot.material)
            e.input(String("material")).set(slot.material);
        if (slot.indices)
            e.input(String("indices")).set(BufRef(slot.indices->data(), DataType::UInt32, slot.indices->size()));
    }
    const sdk::Path path = s.sdkScene.firstPathTo(ball, false);
    ASSERT_TRUE(path);
    ASSERT_EQ(path.parent(0), object);

    // Reads through element(i), which takes the view's stride and offset into account. A material
    // missing from the map also gives an empty result, so glass is checked with find() instead.
    auto indicesOf = [](const ox::tovra::MaterialIndexMap& map, Material* m) {
        std::vector<ox::u32> out;
        const BufRef* view = map.find(m);
        if (view)
            for (ox::u64 i = 0; i < view->count; ++i)
                out.push_back(*reinterpret_cast<const ox::u32*>(view->element(i)));
        return out;
    };

    {
        LogCapture log;
        ox::tovra::MaterialIndexMap map;
        ox::tovra::buildMaterialIndexMap(s, path, map);
        // Red's second list replaces the first and is not merged with it: the result is {5}, not
        // {0, 1, 5}.
        EXPECT_EQ(indicesOf(map, s.materialMap.find(red)), third);
        EXPECT_EQ(indicesOf(map, s.materialMap.find(blue)), second);
        EXPECT_EQ(map.find(s.materialMap.find(glass)), nullptr);
        EXPECT_EQ(indicesOf(map, s.materials[0]), fifth);
        // Red, blue and whatever materials[0] holds, which takes lonely's list because lonely
        // resolves to index 0.
        EXPECT_EQ(map.size(), 3u);
        EXPECT_TRUE(log.any("Expected material node at "));
        EXPECT_TRUE(log.has("Material lonely not found, will use default material."));
    }

    // An override takes every slot whose material accepts it.
    const sdk::Node gold = f.node("lambert", "gold");
    f.link("overrideMaterial", gold);
    ox::tovra::refreshOverrideMaterial(s, s.overrideMaterial);
    ASSERT_TRUE(s.overrideMaterial.valid);
    ox::tovra::MaterialIndexMap overridden;
    ox::tovra::buildMaterialIndexMap(s, path, overridden);
    EXPECT_EQ(overridden.size(), 1u) << "red, blue and lonely all become gold; the last list wins";
    // The map is keyed by the resolved material, so lists that meet on gold overwrite each other
    // in slot order: {0, 1}, {2, 3, 4}, {5} and finally lonely's {7}, which remains.
    EXPECT_EQ(indicesOf(overridden, s.materialMap.find(gold)), fifth);

    // The path's own material.
    const ox::tovra::PathMaterial pm = ox::tovra::pathMaterial(s, path);
    // Neither the sphere nor the transform was given a material of its own, so this result comes
    // from the override alone.
    EXPECT_TRUE(pm.found);
    EXPECT_EQ(pm.material, s.materialMap.find(gold));
}

} // namespace
} // namespace scene_test
