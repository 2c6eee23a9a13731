// The plug-in module loaded into the stand-in host as the host loads it:
// what start-up registers, what a failed start-up leaves behind (nothing),
// and that unloading takes everything away again.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <maya/MNodeClass.h>
#include <maya/MTypeId.h>

#include "module_fixture.h"
#include "tovra_host/host.h"
#include "tovra_host/testkit.h"

#include "tests/engine/sanitized_build.h"

namespace {

using tovra_host::LedgerEntry;

std::map<LedgerEntry::Kind, int> ledgerCounts()
{
    std::map<LedgerEntry::Kind, int> counts;
    for (const LedgerEntry& e : tovra_host::ledger())
        ++counts[e.kind];
    return counts;
}

bool ledgerHas(LedgerEntry::Kind kind, const std::string& name)
{
    for (const LedgerEntry& e : tovra_host::ledger())
        if (e.kind == kind && e.name == name)
            return true;
    return false;
}

bool logHas(const std::string& text) { return tovra_host::logText().find(text) != std::string::npos; }

class PluginLoad : public ::testing::Test {
protected:
    void SetUp() override { module_test::prepareHost(MGlobal::kInteractive); }
    void TearDown() override
    {
        tovra_host::unloadAllModules();
        tovra_host::clearInjectedFailures();
        unsetenv("TOVRA_DEV");
    }

    MStatus load(std::string* message = nullptr) { return tovra_host::loadModule(TOVRA_MODULE_PATH, message); }
    MStatus unload() { return tovra_host::unloadModule(TOVRA_MODULE_PATH); }
};

TEST_F(PluginLoad, StartUpRegistersTheReleasedTypesCommandsAndRenderers)
{
    std::string message;
    ASSERT_TRUE(load(&message)) << message << tovra_host::logText();
    auto counts = ledgerCounts();
    EXPECT_EQ(counts[LedgerEntry::Kind::NodeType], 108);
    EXPECT_GT(counts[LedgerEntry::Kind::DrawOverride], 0);
    EXPECT_TRUE(ledgerHas(LedgerEntry::Kind::Command, "tovra"));
    EXPECT_TRUE(ledgerHas(LedgerEntry::Kind::Command, "tovraUtil"));
    EXPECT_TRUE(ledgerHas(LedgerEntry::Kind::Behavior, "tovraNodeBehavior"));
    EXPECT_TRUE(ledgerHas(LedgerEntry::Kind::Renderer, "Tovra"));
    EXPECT_TRUE(ledgerHas(LedgerEntry::Kind::NodeType, "tovraPbr"));
    EXPECT_FALSE(ledgerHas(LedgerEntry::Kind::NodeType, "tovraComplexLayer"));
    EXPECT_TRUE(logHas("Loading Tovra 24.6.0.0"));
    EXPECT_TRUE(logHas("Finished loading Tovra."));
    EXPECT_NE(std::getenv("TOVRA_DIR"), nullptr);
    ASSERT_NE(std::getenv("TOVRA_NODES_DIR"), nullptr);
    EXPECT_EQ(std::string(std::getenv("TOVRA_NODES_DIR")), std::string(std::getenv("TOVRA_DIR")) + "/nodes");

    // The start-up MEL in its order.
    std::vector<std::string> wanted = {"registerTovraMaya()", "registerTovraCommand()", "tovraBuildShelf()"};
    size_t next = 0;
    for (const std::string& statement : tovra_host::melHistory())
        if (next < wanted.size() && statement.find(wanted[next]) != std::string::npos)
            ++next;
    EXPECT_EQ(next, wanted.size());

    ASSERT_TRUE(unload()) << tovra_host::logText();
    EXPECT_TRUE(tovra_host::ledgerIsEmpty());
}

// A scene of an older layout opened while the plug-in is loaded is upgraded
// through the plug-in's own callbacks; after a new scene, unloading leaves
// none of them (nor any per-node one) registered.
TEST_F(PluginLoad, AnUpgradedSceneLeavesNothingRegisteredAfterUnload)
{
    ASSERT_TRUE(load()) << tovra_host::logText();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tovra_plugin_load_" + std::to_string(::getpid()) + ".ma");
    std::ofstream(file) << "//Maya ASCII 2025 scene\nrequires maya \"2025\";\nrequires \"Tovra\" \"1.0\";\n"
                           "createNode tovraConductor -n \"metal\";\ncreateNode tovraLayer -n \"coat\";\n"
                           "connectAttr \"coat.msg\" \"metal.layers[0]\";\n";
    std::string error;
    EXPECT_TRUE(tovra_host::openSceneFile(file.string(), &error)) << error;
    std::filesystem::remove(file);
    MStatus status;
    tovra_host::findPlug("metal.layers", &status);
    EXPECT_FALSE(status) << "the old array is gone";
    tovra_host::pumpEvents(1.0);  // the plug-in's log reaches the host on its timer
    EXPECT_TRUE(logHas("Upgrading metal from using old layers array."));
    tovra_host::newScene();
    ASSERT_TRUE(unload()) << tovra_host::logText();
    EXPECT_TRUE(tovra_host::ledgerIsEmpty());
}

// The host here has no photometric light of another renderer: extending that
// class is skipped with a note, as a host without that renderer shows it, and
// a start-up shows no error at all.
TEST_F(PluginLoad, AnAbsentHostClassIsSkippedWithANoteNotAnError)
{
    ASSERT_TRUE(load()) << tovra_host::logText();
    bool noted = false;
    for (const tovra_host::LogLine& line : tovra_host::capturedLog()) {
        EXPECT_NE(line.kind, tovra_host::LogLine::Kind::Error) << line.text;
        if (line.kind == tovra_host::LogLine::Kind::Info
            && line.text.find("Cannot extend class 'aiPhotometricLight'") != std::string::npos)
            noted = true;
    }
    EXPECT_TRUE(noted) << tovra_host::logText();
    ASSERT_TRUE(unload());
}

// Scene files store type ids: each type keeps its low byte in the plug-in's
// one block of ids.
TEST_F(PluginLoad, NodeTypesCarryTheirStoredTypeIds)
{
    struct Row {
        const char* typeName;
        unsigned int lowByte;
    };
    const Row rows[] = {{"tovraBeautyPass", 1}, {"tovraThinFilm", 5}, {"tovraLayer", 21}, {"tovraMayaTexform", 23},
        {"tovraRgbXform", 32}, {"tovraScattering", 35}, {"tovraSettings", 37}, {"tovraTexform", 40},
        {"tovraThicknessMap", 42}, {"tovraThinLens", 43}, {"tovraPbr", 84}, {"tovraPrincipled", 85},
        {"tovraUber", 87}, {"tovraSpd", 90}, {"tovraTemperature", 91}, {"tovraBevel", 109}, {"tovraTriplanar", 111},
        {"tovraVoronoi", 112}, {"tovraScratches", 117}};
    ASSERT_TRUE(load()) << tovra_host::logText();
    const unsigned int prefix = MNodeClass(MString(rows[0].typeName)).typeId().id() >> 8;
    EXPECT_NE(prefix, 0u);
    for (const Row& row : rows)
        EXPECT_EQ(MNodeClass(MString(row.typeName)).typeId(), MTypeId(prefix, row.lowByte)) << row.typeName;
    ASSERT_TRUE(unload());
}

TEST_F(PluginLoad, DeveloperModeRegistersEveryType)
{
    setenv("TOVRA_DEV", " 1 ", 1);
    ASSERT_TRUE(load()) << tovra_host::logText();
    EXPECT_EQ(ledgerCounts()[LedgerEntry::Kind::NodeType], 134);
    ASSERT_TRUE(unload());
    EXPECT_TRUE(tovra_host::ledgerIsEmpty());
}

TEST_F(PluginLoad, BatchHostShowsNothingAndBuildsNoShelf)
{
    tovra_host::setMayaState(MGlobal::kBatch);
    ASSERT_TRUE(load());
    EXPECT_FALSE(logHas("Finished loading Tovra."));
    for (const std::string& statement : tovra_host::melHistory())
        EXPECT_EQ(statement.find("tovraBuildShelf"), std::string::npos);
    ASSERT_TRUE(unload());
}

// A failed start-up leaves nothing registered: the host unloads such a module
// without calling uninitializePlugin.
TEST_F(PluginLoad, FailedStartUpsRollBackEverything)
{
    struct Case {
        const char* function;
        const char* name;
        int skip;
        const char* message;
    };
    const Case cases[] = {
        {"MFnPlugin::registerCommand", "tovraUtil", 0, "Failed to register internals."},
        {"MFnPlugin::registerNode", "", 0, "Failed to load tovra_sdk nodes."},
        {"MFnPlugin::registerNode", "", 57, "Failed to load tovra_sdk nodes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " after " + std::to_string(c.skip));
        tovra_host::resetHost();
        tovra_host::setMayaState(MGlobal::kInteractive);
        tovra_host::injectFailure(c.function, MStatus::kFailure, 1, c.skip, c.name);
        EXPECT_FALSE(load());
        EXPECT_TRUE(logHas(c.message)) << tovra_host::logText();
        EXPECT_FALSE(tovra_host::isModuleLoaded(TOVRA_MODULE_PATH));
        EXPECT_TRUE(tovra_host::ledgerIsEmpty());
        tovra_host::clearInjectedFailures();
    }
}

// A failure after the renderer has started (the last MEL command decides
// the start-up's result: the shelf in an interactive host) stops and
// joins the renderer before the host unloads the module.
TEST_F(PluginLoad, AFailedMelScriptStopsTheRendererItStarted)
{
    tovra_host::injectFailure("MGlobal::executeCommand", MStatus::kFailure, 1, 0, "tovraBuildShelf");
    EXPECT_FALSE(load());
    EXPECT_TRUE(logHas("Failed to run the Tovra MEL scripts.")) << tovra_host::logText();
    EXPECT_FALSE(tovra_host::isModuleLoaded(TOVRA_MODULE_PATH));
    EXPECT_TRUE(tovra_host::ledgerIsEmpty());
    tovra_host::clearInjectedFailures();
    ASSERT_TRUE(load()) << tovra_host::logText();
    EXPECT_TRUE(unload());
}

// Failures that start-up only reports.
TEST_F(PluginLoad, ABehaviourOrTovraCommandFailureIsOnlyReported)
{
    for (const char* function : {"MFnPlugin::registerDragAndDropBehavior", "MFnPlugin::registerCommand"}) {
        SCOPED_TRACE(function);
        tovra_host::resetHost();
        tovra_host::setMayaState(MGlobal::kInteractive);
        tovra_host::injectFailure(function, MStatus::kFailure, 1, 0,
            std::string(function).find("Command") != std::string::npos ? "tovra" : "");
        ASSERT_TRUE(load()) << tovra_host::logText();
        EXPECT_EQ(ledgerCounts()[LedgerEntry::Kind::NodeType], 108);
        EXPECT_TRUE(logHas("Finished loading Tovra."));
        EXPECT_TRUE(unload());
        EXPECT_TRUE(tovra_host::ledgerIsEmpty());
    }
}

// The host's display calls are made on its main thread only: a message logged
// on a render thread waits until the main thread's event loop runs.
TEST_F(PluginLoad, MessagesFromOtherThreadsReachTheHostOnItsMainThread)
{
    ASSERT_TRUE(load());
    void* module = dlopen(TOVRA_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    using LogInfo = void (*)(const char*, ...);
    auto logInfo = reinterpret_cast<LogInfo>(dlsym(module, "_ZN2ox7logInfoEPKcz"));
    ASSERT_NE(logInfo, nullptr);
    std::thread([&] { logInfo("%s", "a message from a render thread"); }).join();
    EXPECT_FALSE(logHas("a message from a render thread"));
    tovra_host::pumpEvents(0.5);
    EXPECT_TRUE(logHas("a message from a render thread"));
    EXPECT_TRUE(tovra_host::threadViolations().empty());
    dlclose(module);
}

// Every scene the plug-in makes (at start-up, and again when unloading resets
// the exporter) binds the same node library: how it bound is information,
// told once per load, and names no type that renders.
TEST_F(PluginLoad, TheNodeProceduresLineIsInformationToldOncePerLoad)
{
    ASSERT_TRUE(load()) << tovra_host::logText();
    ASSERT_TRUE(unload());
    const std::string log = tovra_host::logText();
    const std::string line = "Node procedures of tovra_nodes.knd:";
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
        ++count;
        // Information lines carry no "// Warning: " or "// Error: " in front.
        EXPECT_TRUE(at == 0 || log[at - 1] == '\n') << log.substr(at);
        const std::string whole = log.substr(at, log.find('\n', at) - at);
        EXPECT_EQ(whole.find("dielectric"), std::string::npos) << whole;
    }
    EXPECT_EQ(count, 1u) << log;
}

TEST_F(PluginLoad, LoadUnloadAndReloadLeaveNothingBehind)
{
    // Each round starts and joins the renderer's engine: the sanitizer trees
    // run fewer of them to stay within the suite's time.
    const int rounds = kSanitizedBuild ? 20 : 100;
    for (int i = 0; i < rounds; ++i) {
        ASSERT_TRUE(load()) << "round " << i << '\n' << tovra_host::logText();
        ASSERT_EQ(ledgerCounts()[LedgerEntry::Kind::NodeType], 108) << "round " << i;
        ASSERT_TRUE(unload()) << "round " << i;
        ASSERT_TRUE(tovra_host::ledgerIsEmpty()) << "round " << i;
        tovra_host::clearCapturedLog();
    }
}

} // namespace
