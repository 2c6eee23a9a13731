// The C interface as the scene uses it: every built-in type binds the
// procedures the library exports, Init and Prep bind each record without a
// complaint, and the generic steps behave and report as the conventions say.

#include "nodes_test_support.h"

#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <OpenImageIO/imagecache.h>

#include <ox/os.h>

#include "defs/lib_info.h"
#include "graph/node.h"
#include "framework/node_lib.h"
#include "framework/texture_records.h"

TOVRA_NODE_API bool numberInit(ox::nodes::INode* node, void** userData);
TOVRA_NODE_API bool numberPrep(ox::nodes::INode* node, void* userData);
TOVRA_NODE_API bool numberEval(ox::tovra_sdk::EvalCtx* ctx, void* out);
TOVRA_NODE_API bool numberFree(ox::nodes::INode* node, void** userData);
TOVRA_NODE_API bool libInit();
TOVRA_NODE_API bool libFree();

namespace nodes_test {
namespace {

namespace impl = ox::tovra_sdk::impl;
using sdk_test::implOf;

TEST(NodeLibrary, MarksItselfAsLinked)
{
    EXPECT_NE(ox::os::dlSym("tovraCoreNodesLinked", ox::os::dlOpen("")), nullptr);
}

// The procedures each type of the library ends up with, bound by name from
// the program (I init, P prep, E eval, M modify, F free, C changed). Types
// that export no complete set of their own take their first base's.
TEST(NodeLibrary, TypesBindTheirProcedureSets)
{
    const std::map<std::string, std::string> expected = {
        {"number", "IPEF"},        {"percent", "IPEF"},        {"string", "IPEF"},
        {"dir", "IPEF"},           {"path", "IPEF"},           {"color", "IPEF"},
        {"scalarOp", "IPEF"},      {"vectorOp", "IPEF"},       {"compare", "IPEF"},
        {"invert", "IPEF"},        {"scalarToVector", "IPEF"}, {"vectorToScalar", "IPEF"},
        {"randomColor", "IPEF"},   {"randomNumber", "IPEF"},   {"camera", "C"},
        {"location", "IPEFC"},     {"sun", "IPEFC"},           {"skyDome", "IPEFC"},
        {"decimalTime", "IPEF"},   {"impactInfo", "IPEF"},     {"defaultUVs", "IPEF"},
        {"namedUV", "IPEF"},       {"smoothNormals", "M"},
    };
    for (const auto& [type, procs] : expected) {
        impl::Node* def = implOf(coreScene().findDef(String(type.c_str())));
        ASSERT_NE(def, nullptr) << type;
        const impl::NodeProcs& p = def->m_procs;
        std::string got;
        got += p.init ? "I" : "";
        got += p.prep ? "P" : "";
        got += p.eval ? "E" : "";
        got += p.modify ? "M" : "";
        got += p.free ? "F" : "";
        got += p.changed ? "C" : "";
        EXPECT_EQ(got, procs) << type;
    }
}

// A type that brings an Init of its own must run it: were its set
// incomplete, the set of a base would bind instead and build the base's
// record for it.
TEST(NodeLibrary, TypesWithTheirOwnInitUseTheirOwnProcedures)
{
    void* program = ox::os::dlOpen("");
    sdk::NodeVector defs = coreScene().defs();
    for (u64 i = 0; i < defs.size(); ++i) {
        const std::string type = defs[i].type().buf();
        void* init = ox::os::dlSym(String((type + "Init").c_str()), program);
        if (!init)
            continue;
        const impl::NodeProcs& p = implOf(defs[i])->m_procs;
        EXPECT_EQ(reinterpret_cast<void*>(p.init), init) << type;
        EXPECT_EQ(reinterpret_cast<void*>(p.free), ox::os::dlSym(String((type + "Free").c_str()), program))
            << type;
    }
}

// Every concrete built-in type: a node of it comes into being with its record
// bound (no binding error) and prepares, with nothing to complain about. This
// is what keeps the records' binding names and types in step with the
// definitions.
TEST(NodeLibrary, EveryConcreteTypeBindsAndPrepares)
{
    unsetenv("OCIO");
    sdk::NodeVector defs = coreScene().defs();
    ASSERT_GT(defs.size(), 100u);
    for (u64 i = 0; i < defs.size(); ++i) {
        sdk::Node def = defs[i];
        if (def.isAbstract())
            continue;
        const std::string type = def.type().buf();
        LogCapture log;
        NodeScope node(type.c_str());
        ASSERT_TRUE(node.node) << type;
        EXPECT_TRUE(node.prep()) << type;
        EXPECT_TRUE(log.errors().empty()) << type << ": " << log.errors().front();
        if (implOf(def)->m_procs.init) {
            EXPECT_NE(implOf(node.node)->data(), nullptr) << type;
        }
    }
}

TEST(NodeLibrary, InitAgainKeepsTheRecordAndRebindsIt)
{
    NodeScope n("number");
    impl::Node* node = implOf(n.node);
    void* record = node->data();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(node->nodeInit());
    EXPECT_EQ(node->data(), record);
    n.in("value").setReal(0.5);
    EXPECT_TRUE(n.prep());
    EXPECT_DOUBLE_EQ(n.out("outValue").asReal(), 0.5);
}

TEST(NodeLibrary, MissingInputFailsInitAndThenPrep)
{
    NodeScope n("number");
    impl::Node* node = implOf(n.node);
    ASSERT_TRUE(n->removeInput("min"));
    LogCapture log;
    EXPECT_FALSE(node->nodeInit());
    const std::string missing = "Input 'min' not found on node '" + std::string(n->name().buf()) + "'.";
    EXPECT_TRUE(log.has(missing));
    EXPECT_TRUE(log.has("nodeInit() failed for min"));
    log.clear();
    EXPECT_FALSE(n.prep());
    EXPECT_TRUE(log.has("Cannot prep 'min' due to null input."));
    EXPECT_TRUE(log.has("nodePrep() failed for min"));
}

TEST(NodeLibrary, InputOfAnotherTypeFailsInit)
{
    NodeScope n("number");
    ASSERT_TRUE(n->removeInput("max"));
    ASSERT_TRUE(n->createInput("max", sdk::AttrType::String));
    LogCapture log;
    EXPECT_FALSE(implOf(n.node)->nodeInit());
    EXPECT_TRUE(log.mentions(".max' has type 'String', expected 'Real'."));
    EXPECT_TRUE(log.has("nodeInit() failed for max"));
}

TEST(NodeLibrary, NullArgumentsAreReported)
{
    LogCapture log;
    void* slot = nullptr;
    EXPECT_FALSE(numberInit(nullptr, &slot));
    EXPECT_TRUE(log.has("Null node passed to initNodeInfo."));
    NodeScope n("number");
    EXPECT_FALSE(numberPrep(nullptr, implOf(n.node)->data()));
    EXPECT_TRUE(log.has("Null node passed to getNodeInfo."));
    EXPECT_FALSE(numberPrep(n.node.impl(), nullptr));
    EXPECT_TRUE(log.has("Null data passed to getNodeInfo."));
    // Free of an empty slot succeeds and leaves it empty.
    EXPECT_TRUE(numberFree(n.node.impl(), &slot));
    EXPECT_EQ(slot, nullptr);
}

TEST(NodeLibrary, EvalNeedsARecordAndStorage)
{
    NodeScope n("number");
    ASSERT_TRUE(n.prep());
    sdk::EvalCtx bare;
    double out = 0;
    EXPECT_FALSE(numberEval(nullptr, &out));
    EXPECT_FALSE(numberEval(&bare, &out));
    sdk::EvalCtx ctx(n.out("outValue").impl());
    EXPECT_FALSE(numberEval(&ctx, nullptr));
    EXPECT_TRUE(numberEval(&ctx, &out));
}

// A connected input is evaluated; when that evaluation fails, the input's own
// value as read at the last Prep stands in.
TEST(NodeLibrary, ConnectedInputFallsBackToItsConstant)
{
    NodeScope source("number");
    NodeScope reader("number");
    source.in("value").setReal(0.25);
    reader.in("value").setReal(0.75);
    ASSERT_TRUE(source.out("outValue").connect(reader.in("value")));
    ASSERT_TRUE(source.prep());
    ASSERT_TRUE(reader.prep());
    EXPECT_DOUBLE_EQ(reader.out("outValue").asReal(), 0.25);

    // An output its node's type does not serve cannot be evaluated.
    NodeScope broken("number");
    sdk::Output unserved = broken->createOutput(String("outUnserved"), sdk::AttrType::Real);
    ASSERT_TRUE(unserved.connect(reader.in("value")));
    ASSERT_TRUE(reader.prep());
    EXPECT_DOUBLE_EQ(reader.out("outValue").asReal(), 0.75);
}

TEST(NodeLibrary, UvCoordIsNeverConstant)
{
    NodeScope tex("randomColor");
    ASSERT_TRUE(tex.prep());
    const auto* record = static_cast<const ox::nodes::TextureRecord*>(implOf(tex.node)->data());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->uvCoord.isUvCoord, 1);
    EXPECT_EQ(record->uvCoord.isConstant, 0);
    EXPECT_NE(record->uvCoord.input, nullptr);
}

TEST(NodeLibrary, LibInitSetsUpTheSharedImageCache)
{
    // The scene's loading of the built-in library has run libInit already.
    coreScene();
    OIIO::ImageCache* cache = OIIO::ImageCache::create(true);
    ASSERT_NE(cache, nullptr);
    float maxMemory = 0;
    int maxErrors = 0;
    EXPECT_TRUE(cache->getattribute("max_memory_MB", maxMemory));
    EXPECT_TRUE(cache->getattribute("max_errors_per_file", maxErrors));
    EXPECT_EQ(maxMemory, 4096.0f);
    EXPECT_EQ(maxErrors, 1);
}

// The built-in library holds the module's libInit and libFree with their own
// type (a call through another function type would be undefined), and calls
// through those pointers answer as the functions do.
TEST(NodeLibrary, BuiltInLibraryCallsLibInitThroughItsOwnType)
{
    auto* lib = new impl::LibInfo();
    ASSERT_TRUE(lib->open("tovra_nodes.knd"));
    const impl::LibInfo::LibProc init = lib->libInitProc();
    const impl::LibInfo::LibProc free = lib->libFreeProc();
    EXPECT_EQ(init, &libInit);
    EXPECT_EQ(free, &libFree);
    ASSERT_TRUE(init && free);
    EXPECT_TRUE(init());
    EXPECT_TRUE(free());
    lib->decRef();
}

// The scene offers the colour spaces of the configuration, through the
// library's list functions, as the choices of every colorSpace input.
TEST(NodeLibrary, ApplyingTheColourConfigurationRefreshesTheChoices)
{
    unsetenv("OCIO");
    LogCapture log;
    coreScene().applyOcioConfig();
    EXPECT_FALSE(log.mentions("Failed to find color space enum values function"));
    const ox::StringVector spaces = sdk::ColorConfig::colorSpaces();
    ASSERT_GT(spaces.size(), 0u);

    sdk::Input settings = coreScene().findDef("settings").findInput(String("colorSpace"));
    sdk::EnumItemVector items = settings.enumItems();
    ASSERT_EQ(items.size(), spaces.size());
    for (u64 i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].strValue(), spaces[i]);
        EXPECT_EQ(items[i].intValue(), static_cast<ox::i64>(i));
    }
    sdk::Input file = coreScene().findDef("fileTexture").findInput(String("colorSpace"));
    ASSERT_EQ(file.enumItemCount(), spaces.size() + 1);
    EXPECT_EQ(file.enumItem(0).strValue(), String("Auto"));
}

} // namespace
} // namespace nodes_test

namespace nodes_test {
namespace {

// Render threads evaluate the same nodes at once: a chain of connected nodes
// gives every thread the same answers as one thread does.
TEST(NodeLibrary, ChainsEvaluateConcurrently)
{
    NodeScope a("number");
    NodeScope b("randomNumber");
    NodeScope sum("scalarOp");
    NodeScope text("number");
    a.in("value").setReal(0.5);
    b.in("seed").setInt(-1);
    b.in("mean").setReal(10);
    b.in("deviation").setReal(2);
    sum.in("operation").setString("add");
    ASSERT_TRUE(a.out("outValue").connect(sum.in("valueA")));
    ASSERT_TRUE(b.out("outValue").connect(sum.in("valueB")));
    ASSERT_TRUE(sum.out("outValue").connect(text.in("value")));
    text.in("max").setReal(100);
    for (NodeScope* n : {&a, &b, &sum, &text})
        ASSERT_TRUE(n->prep());

    constexpr int count = 500;
    std::vector<double> expected(count);
    std::vector<String> expectedText(count);
    for (int i = 0; i < count; ++i) {
        HashCtx ctx(static_cast<u64>(i));
        expected[i] = sum.out("outValue").asReal(&ctx);
        expectedText[i] = text.out("outString").asString(&ctx);
        ASSERT_GE(expected[i], 10.5 - 2);
        ASSERT_LE(expected[i], 10.5 + 2);
    }

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < count; ++i) {
                HashCtx ctx(static_cast<u64>(i));
                if (sum.out("outValue").asReal(&ctx) != expected[i] ||
                    text.out("outString").asString(&ctx) != expectedText[i])
                    mismatches.fetch_add(1);
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
} // namespace nodes_test
