// The plug-in's entry points. Everything here runs on the host's main thread,
// except the log sink, which runs on whichever thread logs.
#include "src/plugin.h"

// The one unit that includes the plug-in function set: it also defines the
// data the host checks before calling the entry points.
#include <maya/MFnPlugin.h>

#include <maya/MDrawRegistry.h>
#include <maya/MGlobal.h>
#include <maya/MMessage.h>
#include <maya/MTimerMessage.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <ox/os.h>
#include <ox/path.h>
#include <tovra_sdk/engine.h>

#include "src/conversions.h"
#include "src/drag_and_drop.h"
#include "src/events.h"
#include "src/extensions.h"
#include "src/preview_renderer.h"
#include "src/renderer.h"
#include "src/status.h"
#include "src/tovracmd.h"
#include "src/tovrautilcmd.h"
#include "src/host_queries.h"

namespace ox::tovra_maya {
namespace {

constexpr const char* kSource = "plugin.cpp";

// Types whose low id byte is above this are developer-only.
constexpr unsigned int kLastReleasedTypeId = 119;

void report(const MStatus& status, int line) { reportFailure(status, kSource, line); }

// Calls visit with the record of every type the start-up filter keeps, in the
// registry's order.
template <class Visit>
void forEachKeptType(Visit visit)
{
    const bool developer = developerMode();
    const nodes::NodeTypeTable& table = nodes::nodeTypeTable();
    for (const MString& name : nodeTypeNames(table)) {
        const nodes::NodeTypeInfo& info = nodes::nodeTypeInfoOrEmpty(table, name);
        if (!skipNodeType(developer, info))
            visit(info);
    }
}

// The result of a run of registrations: the last status, and whether all succeeded.
struct Registrations {
    MStatus& status;
    bool ok = true;

    bool note(const MStatus& s, int line)
    {
        status = s;
        ok = ok && s;
        report(s, line);
        return bool(s);
    }
};

// --- Log sink ----------------------------------------------------------------

char g_logSinkKey;

// The host's main thread: initializePlugin runs on it.
std::thread::id g_mainThread;

// Messages logged on other threads, waiting for the main thread to show them.
std::mutex g_pendingMutex;
std::vector<std::pair<LogType, std::string>> g_pendingMessages;
MCallbackId g_logTimer = 0;

void showInHost(LogType type, const char* text)
{
    const MString message = toMString(String(text));
    switch (type) {
    case LogType::Warning: MGlobal::displayWarning(message); break;
    case LogType::Error: MGlobal::displayError(message); break;
    default: MGlobal::displayInfo(message); break;
    }
}

void showPendingMessages()
{
    std::vector<std::pair<LogType, std::string>> pending;
    {
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        pending.swap(g_pendingMessages);
    }
    for (const auto& [type, text] : pending)
        showInHost(type, text.c_str());
}

void onLogTimer(float, float, void*) { showPendingMessages(); }

// The core log no longer reaches the host: the sink and its timer go, and
// what other threads left waiting is shown now, before the module can unload.
void detachLogSink()
{
    unsubscribeLog(logSinkContext());
    if (g_logTimer != 0) {
        report(MMessage::removeCallback(g_logTimer), __LINE__);
        g_logTimer = 0;
    }
    showPendingMessages();
}

// --- What a start-up has registered, so that a failed one can be undone -------

// The host may unload a module whose start-up failed without calling
// uninitializePlugin: everything it registered must go again before then.
struct StartupRecord {
    bool logSubscribed = false;
    bool eventCallbacks = false;
    bool behavior = false;
    bool tovraCommand = false;
    bool tovraUtilCommand = false;
    // The renderer subscribed and registered: undone by a whole shut-down.
    bool renderer = false;
    struct Override {
        MString drawClassification;
        MString registrantId;
        bool surface = false;
    };
    std::vector<MTypeId> nodeTypes;
    std::vector<Override> overrides;
};
StartupRecord g_startup;

void rollBackStartup(MFnPlugin& plugin)
{
    StartupRecord& r = g_startup;
    for (auto it = r.overrides.rbegin(); it != r.overrides.rend(); ++it) {
        const MStatus s = it->surface
            ? MHWRender::MDrawRegistry::deregisterSurfaceShadingNodeOverrideCreator(it->drawClassification,
                  it->registrantId)
            : MHWRender::MDrawRegistry::deregisterShadingNodeOverrideCreator(it->drawClassification,
                  it->registrantId);
        report(s, __LINE__);
    }
    for (auto it = r.nodeTypes.rbegin(); it != r.nodeTypes.rend(); ++it)
        report(plugin.deregisterNode(*it), __LINE__);
    if (r.tovraUtilCommand)
        deregisterTovraUtilCommand(plugin);
    if (r.tovraCommand)
        deregisterTovraCommand(plugin);
    if (r.behavior)
        report(plugin.deregisterDragAndDropBehavior("tovraNodeBehavior"), __LINE__);
    if (r.eventCallbacks)
        removeEventCallbacks();
    if (r.logSubscribed) {
        detachLogSink();
    }
    r = StartupRecord();
}

MStatus runMel(const char* command)
{
    const MStatus status = MGlobal::executeCommand(command, false, false);
    report(status, __LINE__);
    return status;
}

} // namespace

Version pluginVersion() { return Version(24, 6, 0, 0); }

void* logSinkContext() { return &g_logSinkKey; }

void logSink(void*, LogType type, const char* text)
{
    const char* format = nullptr;
    switch (type) {
    case LogType::Info: format = "[TOVRA][INFO] %s\n"; break;
    case LogType::Warning: format = "[TOVRA][WARN] %s\n"; break;
    case LogType::Error: format = "[TOVRA][ERROR] %s\n"; break;
    case LogType::Custom: format = "[TOVRA] %s\n"; break;
    }
    if (!format)
        return;
    std::printf(format, text);
    if (!isInteractive())
        return;
    if (std::this_thread::get_id() == g_mainThread) {
        showPendingMessages();
        showInHost(type, text);
    } else {
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        g_pendingMessages.emplace_back(type, text);
    }
}

const StringVector& alwaysRegisteredTypes()
{
    static const StringVector types{"tovraSun", "tovraGroundPlane"};
    return types;
}

const StringVector& neverRegisteredTypes()
{
    static const StringVector types{"tovraComplexLayer", "tovraComplexSheet"};
    return types;
}

bool developerMode() { return os::getEnv("TOVRA_DEV").trim(true, true) == "1"; }

bool skipNodeType(bool developer, const nodes::NodeTypeInfo& info)
{
    if (developer)
        return false;
    if (info.typeId.id() > MTypeId(nodes::kTypeIdPrefix, kLastReleasedTypeId).id())
        return true;
    const String name(info.mayaTypeName.asUTF8());
    if (alwaysRegisteredTypes().contains(name, false))
        return false;
    if (neverRegisteredTypes().contains(name, false))
        return true;
    auto hasBase = [&](const char* base) {
        for (const MString& b : info.baseTypes)
            if (b == base)
                return true;
        return false;
    };
    if (name != "tovraIesLight" && hasBase("tovraGeometry"))
        return true;
    if (name != "tovraGrass" && hasBase("tovraModifier"))
        return true;
    return false;
}

ds::Vector<MString> nodeTypeNames(const nodes::NodeTypeTable& table)
{
    ds::Vector<MString> names;
    for (const auto& entry : table)
        names.push_back(entry.key);
    return names;
}

bool registerNodeTypes(MFnPlugin& plugin, MStatus& status)
{
    status = MStatus::kSuccess;
    Registrations r{status};
    forEachKeptType([&](const nodes::NodeTypeInfo& info) {
        const MString classification = info.classification;
        if (r.note(plugin.registerNode(info.mayaTypeName, info.typeId, info.creator, info.initializer,
                       static_cast<MPxNode::Type>(info.nodeType), &classification),
                __LINE__))
            g_startup.nodeTypes.push_back(info.typeId);
        if (info.surfaceOverrideCreator
            && r.note(MHWRender::MDrawRegistry::registerSurfaceShadingNodeOverrideCreator(info.drawClassification,
                          info.registrantId, info.surfaceOverrideCreator),
                __LINE__))
            g_startup.overrides.push_back({info.drawClassification, info.registrantId, true});
        if (info.shadingOverrideCreator
            && r.note(MHWRender::MDrawRegistry::registerShadingNodeOverrideCreator(info.drawClassification,
                          info.registrantId, info.shadingOverrideCreator),
                __LINE__))
            g_startup.overrides.push_back({info.drawClassification, info.registrantId, false});
    });
    MGlobal::sourceFile("tovra_sdk.mel");
    return r.ok;
}

bool deregisterNodeTypes(MFnPlugin& plugin, MStatus& status)
{
    status = MStatus::kSuccess;
    Registrations r{status};
    forEachKeptType([&](const nodes::NodeTypeInfo& info) {
        r.note(plugin.deregisterNode(info.typeId), __LINE__);
        if (info.surfaceOverrideCreator)
            r.note(MHWRender::MDrawRegistry::deregisterSurfaceShadingNodeOverrideCreator(info.drawClassification,
                       info.registrantId),
                __LINE__);
        if (info.shadingOverrideCreator)
            r.note(MHWRender::MDrawRegistry::deregisterShadingNodeOverrideCreator(info.drawClassification,
                       info.registrantId),
                __LINE__);
    });
    return r.ok;
}

// Everything a loaded module has started and registered goes again, the
// renderer's threads first joined.
MStatus shutDownPlugin(MFnPlugin& plugin)
{
    MStatus result = runMel("unregisterTovraCommand();");
    result = runMel("unregisterTovraMaya();");
    plugin.deregisterRenderer("Tovra");
    shutdownRenderer();
    removeRendererCallbacks();
    // Joins the engine's threads: none may outlive the module's code.
    releaseRenderer();
    result = plugin.deregisterDragAndDropBehavior("tovraNodeBehavior");
    report(result, __LINE__);
    result = deregisterTovraCommand(plugin);
    report(result, __LINE__);
    result = deregisterTovraUtilCommand(plugin);
    report(result, __LINE__);
    deregisterNodeTypes(plugin, result);
    detachLogSink();
    removeEventCallbacks();
    return result;
}

MStatus startUpPlugin(MObject object);

// A start-up that threw (a thread or memory the system refused) is undone as
// a failed one is: the host keeps running and the module can be unloaded.
void undoThrownStartUp(MObject object) noexcept
{
    // Each step is tried on its own: one that throws again must not leave
    // the later ones undone.
    const auto attempt = [](auto&& step) {
        try {
            step();
        } catch (...) {
        }
    };
    attempt([&] {
        MFnPlugin plugin(object, "Unknown", "Unknown", "Any");
        // Past the renderer's start (the record is emptied once the scripts
        // ran) everything is registered: a whole shut-down undoes it.
        if (g_startup.renderer || (!g_startup.logSubscribed && rendererMade())) {
            g_startup = StartupRecord();
            shutDownPlugin(plugin);
            return;
        }
        attempt(removeRendererCallbacks);
        // A renderer half made goes, its engine's threads joined.
        attempt([] {
            if (rendererMade())
                shutdownRenderer();
        });
        attempt(releaseRenderer);
        rollBackStartup(plugin);
    });
}

} // namespace ox::tovra_maya

using namespace ox;
using namespace ox::tovra_maya;

PLUGIN_EXPORT MStatus initializePlugin(MObject object)
{
    bool threw = true;
    const MStatus status = failureOnException("Loading Tovra", [&] {
        const MStatus started = startUpPlugin(object);
        threw = false;
        return started;
    });
    if (threw)
        undoThrownStartUp(object);
    return status;
}

PLUGIN_EXPORT MStatus uninitializePlugin(MObject object)
{
    return failureOnException("Unloading Tovra", [&] {
        MFnPlugin plugin(object, "Unknown", "Unknown", "Any");
        return shutDownPlugin(plugin);
    });
}

MStatus ox::tovra_maya::startUpPlugin(MObject object)
{
    g_mainThread = std::this_thread::get_id();
    g_startup = StartupRecord();

    // Installation folders, published for the MEL scripts and the node library.
    os::setEnv("TOVRA_DIR", Path::canonical(tovraDir().input()), true);
    os::setEnv("TOVRA_NODES_DIR", Path::canonical(nodesDir().input()), true);

    // The core log reaches the host from now on.
    subscribeLog(logSinkContext(), logSink);
    g_startup.logSubscribed = true;
    MStatus status;
    g_logTimer = MTimerMessage::addTimerCallback(0.1f, onLogTimer, nullptr, &status);
    report(status, __LINE__);
    flushStartupMessages();

    // The plug-in record.
    const String version = pluginVersion().toString(true);
    MFnPlugin plugin(object, "Ostrane", version.buf(), "Any", &status);
    report(status, __LINE__);
    logInfo("Loading Tovra %s [%s][%s]", version.buf(),
        String::formatTime(tovra_sdk::Engine::buildDate()).trim(true, true).buf(), plugin.loadPath().asUTF8());
    report(plugin.setName("Tovra", false), __LINE__);

    // Host event callbacks.
    report(installEventCallbacks(), __LINE__);
    g_startup.eventCallbacks = true;

    // Internals: only the tovraUtil command is vital.
    status = plugin.registerDragAndDropBehavior("tovraNodeBehavior", NodeBehavior::creator);
    report(status, __LINE__);
    g_startup.behavior = bool(status);
    status = registerTovraCommand(plugin);
    report(status, __LINE__);
    g_startup.tovraCommand = bool(status);
    status = registerTovraUtilCommand(plugin);
    report(status, __LINE__);
    if (!status) {
        logError("Failed to register internals.");
        report(status, __LINE__);
        rollBackStartup(plugin);
        return status;
    }
    g_startup.tovraUtilCommand = true;

    // Node types.
    if (!registerNodeTypes(plugin, status)) {
        logError("Failed to load tovra_sdk nodes.");
        report(status, __LINE__);
        rollBackStartup(plugin);
        return MStatus::kFailure;
    }

    // Extension attributes on the host's own node types.
    status = extendMayaNodes();
    if (!status) {
        logError("Failed to extend one or more Maya nodes.");
        report(status, __LINE__);
    }

    // The renderer and the material preview.
    subscribeRenderer();
    plugin.registerRenderer("Tovra", PreviewRenderer::creator);
    g_startup.renderer = true;

    // The plug-in's MEL scripts.
    report(MGlobal::sourceFile("tovra_maya.mel"), __LINE__);
    runMel("registerTovraMaya();");
    status = runMel("registerTovraCommand();");
    if (isInteractive())
        status = runMel("tovraBuildShelf();");

    g_startup = StartupRecord();
    if (!status) {
        // The renderer's threads run by now: a module the host unloads after
        // a failed start-up must not leave them behind.
        logError("Failed to run the Tovra MEL scripts.");
        shutDownPlugin(plugin);
        return status;
    }
    logInfo("Finished loading Tovra.");
    return status;
}

