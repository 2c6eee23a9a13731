// Loading definitions: the built-in core document, procedures bound from a
// node library, documents of further libraries with their icons, and the
// failures of loadDefs.
//
// Procedures are looked up in the module that holds the SDK, which here is the
// test program: the libTest* functions below are what the small documents'
// types bind to.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/export.h>
#include <ox/os.h>
#include <ox/path.h>

#include <tovra_sdk/eval_ctx.h>

#include "attributes/attr_info.h"
#include "attributes/enum_item.h"
#include "attributes/input.h"
#include "attributes/layout.h"
#include "defs/lib_info.h"
#include "scene_test_support.h"
#include "defs/sdk_tables.h"

namespace ox::tovra_sdk::impl::resources {
extern const unsigned long long coreNodeDefsZInflatedSize;
}

namespace {

std::atomic<int> g_lampInits{0};

} // namespace

OX_C_API bool libTestLampInit(ox::tovra_sdk::interfaces::INode*, void** userData)
{
    ++g_lampInits;
    if (userData)
        *userData = nullptr;
    return true;
}

OX_C_API bool libTestLampEval(ox::tovra_sdk::EvalCtx*, void*)
{
    return true;
}

OX_C_API bool libTestLampFree(ox::tovra_sdk::interfaces::INode*, void**)
{
    return true;
}

OX_C_API void libTestLampChanged(ox::tovra_sdk::interfaces::IInput*) {}

namespace {

using namespace scene_test;
namespace sdk = ox::tovra_sdk;

std::vector<std::string> strings(const StringVector& list)
{
    std::vector<std::string> out;
    for (u64 i = 0; i < list.size(); ++i)
        out.emplace_back(list[i].buf());
    return out;
}

// A stand-in for the core document: the base type, a type whose procedures
// the test program exports, and one without any.
const char* const kSmallCore = R"({
  // the root of every type
  "node": {"bases": [], "abstract": true, "inputs": {"name": {"type": "string"}}},
  "libTestLamp": {"inputs": {"power": {"type": "real", "value": 2}}},
  "libTestBare": {}
})";

// Loads kSmallCore the way loadDefs("") loads the built-in document: under the
// built-in name, with the test program as the library's module.
bool loadSmallCore(Scene& scene)
{
    return implOf(scene)->loadDocument(sdk::impl::coreDefsName(), kSmallCore);
}

// The small core with a type of each kind the binding line tells apart: one
// with outputs and no procedures (a missing export) and one of plain data.
// Its own type names keep its line apart from the small core's.
const char* const kBindingCore = R"({
  "node": {"bases": [], "abstract": true, "inputs": {"name": {"type": "string"}}},
  "libTestLamp": {"inputs": {"power": {"type": "real", "value": 2}}},
  "libTestBare": {},
  "libTestSilent": {"outputs": {"outValue": {"type": "real"}}}
})";

std::vector<std::string> bindingLines(const std::vector<std::string>& messages)
{
    std::vector<std::string> lines;
    for (const std::string& m : messages)
        if (m.rfind("Node procedures of ", 0) == 0)
            lines.push_back(m);
    return lines;
}

impl::Input* defInput(Scene& scene, const char* type, const char* input)
{
    impl::Node* def = implOf(scene.findDef(type));
    return def ? def->findNamedInput(input, false) : nullptr;
}

// ---- the built-in document ------------------------------------------------------

TEST(CoreDefsTest, DataIsInflatedOnceAndStartsWithAComment)
{
    const ox::ds::Vector<unsigned char>& a = sdk::impl::coreNodeDefsData();
    const ox::ds::Vector<unsigned char>& b = sdk::impl::coreNodeDefsData();
    EXPECT_EQ(&a, &b);
    ASSERT_EQ(a.size(), sdk::impl::resources::coreNodeDefsZInflatedSize);
    ASSERT_GT(a.size(), 2u);
    EXPECT_EQ(a[0], '/');
    EXPECT_EQ(a[1], '/');
    EXPECT_EQ(sdk::impl::coreNodeDefs().len(), a.size());
    EXPECT_EQ(&sdk::impl::coreNodeDefs(), &sdk::impl::coreNodeDefs());
}

// One scene with the core types, shared by the read-only checks below.
class CoreDefs : public sdk_test::CoreSceneSuite {};

TEST_F(CoreDefs, DefinesTheCoreTypesOnceOnly)
{
    EXPECT_EQ(scene->defCount(), 164u);
    EXPECT_EQ(scene->nodeTypes().size(), 164u);
    u64 abstract = 0, internal = 0;
    sdk::NodeVector defs = scene->defs();
    for (Node def = defs.first(); def; def = defs.next()) {
        abstract += def.isAbstract() ? 1 : 0;
        internal += def.isInternal() ? 1 : 0;
    }
    EXPECT_EQ(abstract, 23u);
    EXPECT_EQ(internal, 31u);
    // Lists no input of its own: only the name every type has.
    EXPECT_EQ(scene->findDef("defaultUVs").inputCount(), 1u);
    EXPECT_EQ(scene->findDef("defaultUVs").outputCount(), 16u);

    LogCapture log;
    EXPECT_FALSE(implOf(*scene)->loadDefs(String()));
    bool duplicate = false;
    for (const std::string& m : log.messages)
        duplicate = duplicate || (m.find("duplicate definition of type '") != std::string::npos &&
                                  m.find("' in scene") != std::string::npos);
    EXPECT_TRUE(duplicate);
    EXPECT_TRUE(log.has("Failed to parse node defs from tovra_nodes.knd."));
    EXPECT_EQ(scene->defCount(), 164u);
}

TEST_F(CoreDefs, BasesComeInDependencyOrder)
{
    struct Case {
        const char* type;
        std::vector<std::string> bases;
    };
    const Case cases[] = {
        {"sun", {"node", "maths", "solarContext", "geometry", "procedural", "light", "directionalLight"}},
        {"thinLens", {"node", "lens"}},
        {"aces", {"node", "tonemapping"}},
        // The root keeps the base list every definition starts with.
        {"node", {"node"}},
    };
    for (const Case& c : cases) {
        Node def = scene->findDef(c.type);
        ASSERT_TRUE(def) << c.type;
        EXPECT_EQ(strings(def.bases()), c.bases) << c.type;
    }
    EXPECT_TRUE(scene->findDef("node").isAbstract());
    EXPECT_TRUE(scene->findDef("global").isInternal());
    EXPECT_FALSE(scene->findDef("sun").isAbstract());
}

TEST_F(CoreDefs, TypesInheritTheInputsOfTheirBases)
{
    // thinLens lists no input of its own; aces neither.
    for (const char* name : {"name", "shift", "aperture", "vignetting", "filters", "steps"})
        EXPECT_TRUE(scene->findDef("thinLens").hasInput(name)) << name;
    Node aces = scene->findDef("aces");
    EXPECT_EQ(aces.inputCount(), 2u);
    EXPECT_TRUE(aces.hasInput("name", AttrType::String));
    EXPECT_TRUE(aces.hasInput("exposureBias"));
}

TEST_F(CoreDefs, InputsCarryDefaultsLimitsAndEnumerations)
{
    impl::Input* saveKfi = defInput(*scene, "beautyPass", "saveKfi");
    ASSERT_NE(saveKfi, nullptr);
    EXPECT_EQ(saveKfi->type(), AttrType::Int);
    ASSERT_NE(saveKfi->info(), nullptr);
    i64 value = 99;
    EXPECT_TRUE(saveKfi->info()->defaultInt(&value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(saveKfi->info()->minInt(&value));
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(saveKfi->info()->maxInt(&value));
    EXPECT_EQ(value, 100);
    ASSERT_EQ(saveKfi->info()->enumItemCount(), 22u);
    EXPECT_EQ(saveKfi->info()->enumItem(0)->intValue(), -1);
    EXPECT_EQ(saveKfi->info()->enumItem(0)->label("en"), String("Never"));
    EXPECT_EQ(saveKfi->info()->enumItem(21)->intValue(), 20);
    EXPECT_EQ(saveKfi->info()->enumItem(21)->label("en"), String("From level 20"));

    impl::Input* ext = defInput(*scene, "path", "ext");
    ASSERT_NE(ext, nullptr);
    String text;
    EXPECT_TRUE(ext->info()->defaultString(&text));
    EXPECT_EQ(text, String(".kfa"));
    ASSERT_EQ(ext->info()->enumItemCount(), 21u);
    EXPECT_EQ(ext->info()->enumItem(20)->strValue(), String("*"));

    impl::Input* solver = defInput(*scene, "beautyPass", "solver");
    ASSERT_NE(solver, nullptr);
    EXPECT_TRUE(solver->info()->defaultString(&text));
    EXPECT_EQ(text, String("orvane"));
    // Every solver a pass can name is listed, each with its help text.
    ASSERT_EQ(solver->info()->enumItemCount(), 3u);
    EXPECT_EQ(solver->info()->enumItem(1)->strValue(), String("quorin"));
    EXPECT_EQ(solver->info()->enumItem(2)->strValue(), String("tessimar"));
    for (ox::u64 i = 0; i < 3; ++i)
        EXPECT_FALSE(solver->info()->enumItem(i)->help("en").isEmpty()) << i;

    // An exclusive minimum of 0 keeps radii strictly positive.
    impl::Input* radius = defInput(*scene, "sphere", "radius");
    ASSERT_NE(radius, nullptr);
    double real = -1;
    EXPECT_TRUE(radius->info()->minReal(&real));
    EXPECT_GT(real, 0.0);
    EXPECT_TRUE(radius->info()->defaultReal(&real));
    EXPECT_DOUBLE_EQ(real, 0.5);

    // Inherited inputs carry their metadata too.
    impl::Input* derived = defInput(*scene, "beautyPassDev2", "saveKfi");
    ASSERT_NE(derived, nullptr);
    ASSERT_NE(derived->info(), nullptr);
    EXPECT_EQ(derived->info()->enumItemCount(), 22u);
}

TEST_F(CoreDefs, TypesWithALayoutListTheirInputs)
{
    impl::Node* def = implOf(scene->findDef("string"));
    ASSERT_NE(def, nullptr);
    impl::Layout* layout = def->layout();
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(layout->isLayout());
    bool hasValue = false;
    for (u64 i = 0; i < layout->layoutCount(); ++i) {
        interfaces::ILayout* item = layout->layout(i);
        hasValue = hasValue || (item->isInput() && item->name() == String("value"));
    }
    EXPECT_TRUE(hasValue);
}

TEST_F(CoreDefs, CoreTypesBelongToTheBuiltInLibrary)
{
    impl::Node* sun = implOf(scene->findDef("sun"));
    ASSERT_NE(sun, nullptr);
    ASSERT_TRUE(sun->m_library);
    EXPECT_EQ(sun->m_library->defPath(), String("tovra_nodes.knd"));
}

// Nodes of one type share its label and help texts; a node given a text of
// its own gets its own copy and leaves the others alone.
TEST_F(CoreDefs, NodesShareTheTextsOfTheirType)
{
    Node a = scene->createNode("number");
    Node b = scene->createNode("number");
    impl::Node* def = implOf(scene->findDef("number"));
    ASSERT_TRUE(a && b && def);
    EXPECT_EQ(&implOf(a)->m_labels.map(), &def->m_labels.map());
    EXPECT_EQ(&implOf(b)->m_helps.map(), &def->m_helps.map());

    implOf(a)->m_labels.set("fr", "Nombre");
    EXPECT_NE(&implOf(a)->m_labels.map(), &def->m_labels.map());
    EXPECT_EQ(a.label("fr"), String("Nombre"));
    EXPECT_EQ(implOf(b)->m_labels.find("fr"), nullptr);
    EXPECT_EQ(def->m_labels.find("fr"), nullptr);
    EXPECT_EQ(b.label("en"), a.label("en"));
    scene->removeNode(a);
    scene->removeNode(b);
}

TEST(CoreDefsQuietTest, LoadingRecordsNoUndoAndCallsNoObserver)
{
    Scene scene;
    scene.enableUndo();
    Recorder recorder;
    scene.subscribe(&recorder);
    ASSERT_TRUE(loadSmallCore(scene));
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_FALSE(scene.canUndo());
    EXPECT_TRUE(scene.undoEnabled());
    EXPECT_TRUE(scene.eventsEnabled());
    scene.unsubscribe(&recorder);
}

// ---- procedures ------------------------------------------------------------------

TEST(CoreDefsProcsTest, TypesBindTheProceduresTheModuleExports)
{
    Scene scene;
    const int initsBefore = g_lampInits.load();
    ASSERT_TRUE(loadSmallCore(scene));

    impl::Node* lamp = implOf(scene.findDef("libTestLamp"));
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->m_procs.init, &libTestLampInit);
    EXPECT_EQ(lamp->m_procs.eval, &libTestLampEval);
    EXPECT_EQ(lamp->m_procs.free, &libTestLampFree);
    EXPECT_EQ(lamp->m_procs.changed, &libTestLampChanged);
    EXPECT_EQ(lamp->m_procs.prep, nullptr);
    EXPECT_EQ(lamp->m_procs.modify, nullptr);
    // The definition itself is initialised once, when it is bound.
    EXPECT_EQ(g_lampInits.load(), initsBefore + 1);

    impl::Node* bare = implOf(scene.findDef("libTestBare"));
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->hasNodeInit());
    EXPECT_FALSE(bare->hasNodeEval());

    // Nodes of the type share the procedures.
    Node node = scene.createNode("libTestLamp", "lamp");
    ASSERT_TRUE(node);
    EXPECT_EQ(implOf(node)->m_procs.eval, &libTestLampEval);
}

// Only a type with outputs to compute misses its procedures; one without
// outputs is counted apart, not named.
TEST(CoreDefsProcsTest, TheBindingLineNamesOnlyTypesWithOutputsAndIsInformationOncePerProcess)
{
    LogCapture log;
    Scene first;
    ASSERT_TRUE(implOf(first)->loadDocument(sdk::impl::coreDefsName(), kBindingCore));
    // A second scene of the process binds the same library the same way.
    Scene second;
    ASSERT_TRUE(implOf(second)->loadDocument(sdk::impl::coreDefsName(), kBindingCore));

    const std::vector<std::string> expected = {"Node procedures of tovra_nodes.knd: 1 of 4 types bound, 1 without "
                                               "outputs need none; without procedures: libTestSilent."};
    EXPECT_EQ(bindingLines(log.messages), expected);
    // At information level: nothing here is a fault.
    EXPECT_EQ(bindingLines(log.infos()), expected);
}

// ---- further libraries ----------------------------------------------------------

class CoreDefsFiles : public sdk_test::TempFolderTest {
protected:
    CoreDefsFiles() : TempFolderTest("tovra_core_defs_") {}
};

TEST_F(CoreDefsFiles, SecondLibraryBindsOnlyItsOwnTypes)
{
    Scene scene;
    ASSERT_TRUE(loadSmallCore(scene));
    const String doc = write("extra.knd", R"({"libTestExtra": {"bases": ["libTestLamp"]}})");
    write("extra/libTestExtra.svg", "<svg>extra</svg>");
    // An icon named after a type of another document restyles that type too.
    write("extra/libTestLamp.svg", "<svg>the lamp's</svg>");

    ASSERT_TRUE(implOf(scene)->loadDefs(doc));

    impl::Node* extra = implOf(scene.findDef("libTestExtra"));
    ASSERT_NE(extra, nullptr);
    ASSERT_TRUE(extra->m_library);
    EXPECT_EQ(extra->m_library->defPath(), ox::Path::canonical(doc));
    // No module beside the document: no procedures.
    EXPECT_FALSE(extra->hasNodeEval());
    EXPECT_EQ(extra->m_icon, String("<svg>extra</svg>"));

    impl::Node* lamp = implOf(scene.findDef("libTestLamp"));
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->m_library->defPath(), String("tovra_nodes.knd"));
    EXPECT_EQ(lamp->m_procs.eval, &libTestLampEval);
    EXPECT_EQ(lamp->m_procs.init, &libTestLampInit);
    EXPECT_EQ(lamp->m_icon, String("<svg>the lamp's</svg>"));
}

TEST_F(CoreDefsFiles, LoadFailuresAreLogged)
{
    const String missing = String(dir.string().c_str()) + "/missing.knd";
    const String noIcons = write("noicons.knd", R"({"libTestNoIcons": {}})");
    const String broken = write("broken.knd", "{\"libTestBroken\": ");
    write("broken/readme.txt", "icons would go here");

    {
        Scene fresh;
        LogCapture log;
        EXPECT_FALSE(implOf(fresh)->loadDefs(noIcons));
        EXPECT_TRUE(log.has(std::string("You must load default nodes before attempting to load '") +
                            noIcons.buf() + "'."));
        EXPECT_EQ(fresh.defCount(), 0u);
    }

    Scene scene;
    ASSERT_TRUE(loadSmallCore(scene));
    struct Case {
        String path;
        std::string message;
        const char* definedType; // still defined after the failure, or null
    };
    const Case cases[] = {
        {missing, std::string("Node def file not found: ") + missing.buf() + ".", nullptr},
        {broken, std::string("Failed to parse node defs from ") + ox::Path::canonical(broken).buf() + ".", nullptr},
        {noIcons, std::string("Failed to load node icons for ") + ox::Path::canonical(noIcons).buf() + ".",
         "libTestNoIcons"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(implOf(scene)->loadDefs(c.path)) << c.path.buf();
        EXPECT_TRUE(log.has(c.message)) << c.message << "\n" << ::testing::PrintToString(log.messages);
        if (c.definedType) {
            EXPECT_TRUE(scene.findDef(c.definedType)) << c.definedType;
        }
    }
}

} // namespace
