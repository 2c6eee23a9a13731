/*
 * Drives a simulated Maya host: it resets the host, edits its scene, runs queued idle work and
 * timers, and reports what was logged, registered or called off the main thread. The shared record
 * sits in one HostState behind a mutex, while the scene has a mutex of its own. Statements enter
 * through queueIdleCommand and leave in pumpEvents; planned failures enter through injectFailure
 * and are used up by takeInjectedFailure. Queries hand back copies made under the lock, so callers
 * can read them while other threads go on writing. resetHost returns to the default scene and
 * makes its caller the main thread.
 */
#include "core/host_state.h"
#include "mel/mel.h"
#include "tovra_host/mel.h"

#include "core/detail.h"
#include "scene/scene.h"

#include <maya/MDGModifier.h>
#include <maya/MSceneMessage.h>

#include <cstdio>

namespace tovra_host::detail {

// The first call builds the state, and the language makes that happen once even if several threads
// arrive together.
HostState& state()
{
    // Never destroyed: plug-in modules may report during their own unload.
    static HostState* s = new HostState;
    return *s;
}

void addLog(LogLine::Kind kind, const std::string& text)
{
    HostState& s = state();
    std::lock_guard lock(s.mutex);
    s.log.push_back({kind, text});
}

// Records the call and lets it go on: callers get no result and carry out their work on the wrong
// thread too. It takes the state's lock itself, so it is called before that lock is taken, as the
// functions below do.
void checkMainThread(const char* function)
{
    HostState& s = state();
    if (std::this_thread::get_id() == s.mainThread)
        return;
    std::lock_guard lock(s.mutex);
    s.threadViolations.push_back(function);
    std::fprintf(stderr, "host: %s called off the main thread\n", function);
}

// Each entry is stored twice, in the ledger for registration order and in ledgerPlaces for lookup
// by key. Both change under one lock, because ledgerRemove trusts every stored iterator to point
// at a live entry.
void ledgerAdd(LedgerEntry::Kind kind, const std::string& name, std::uint64_t id)
{
    HostState& s = state();
    std::lock_guard lock(s.mutex);
    s.ledger.push_back({kind, name, id});
    // Equal keys keep their order: the first registered is released first.
    s.ledgerPlaces.emplace(std::tuple{kind, name, id}, std::prev(s.ledger.end()));
}

// Returns false when nothing matches kind, name and id together, which lets the caller notice a
// release without a registration. With two equal entries, one call removes one and a second call
// removes the other.
bool ledgerRemove(LedgerEntry::Kind kind, const std::string& name, std::uint64_t id)
{
    HostState& s = state();
    std::lock_guard lock(s.mutex);
    const std::tuple key{kind, name, id};
    const auto place = s.ledgerPlaces.lower_bound(key);
    // lower_bound gives the first key not less than the wanted one, which may be a different key,
    // so being short of the end is not yet a match.
    if (place == s.ledgerPlaces.end() || place->first != key)
        return false;
    // The ledger entry goes first because its iterator is read out of the index entry, which the
    // next line destroys.
    s.ledger.erase(place->second);
    s.ledgerPlaces.erase(place);
    return true;
}

// Returns a copy, so the record stays usable after the lock is gone, even if the command is
// removed meanwhile.
std::optional<CommandRecord> findCommand(const std::string& name)
{
    HostState& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.commands.find(name);
    if (it == s.commands.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::string> commandNames()
{
    HostState& s = state();
    std::lock_guard lock(s.mutex);
    std::vector<std::string> names;
    for (const auto& [name, record] : s.commands)
        names.push_back(name);
    return names;
}

void queueIdleCommand(const std::string& statement)
{
    HostState& s = state();
    std::lock_guard lock(s.mutex);
    s.idleCommands.push_back(statement);
}

} // namespace tovra_host::detail

namespace tovra_host {

using detail::state;

// Takes the scene's lock and the state's lock one after the other, not nested, so this function
// sets no order between the two. The calling thread becomes the main thread that later checks
// compare against.
void resetHost()
{
    {
        detail::Scene& sc = detail::scene();
        std::lock_guard lock(sc.mutex);
        // Callbacks go first: a reset tells nobody.
        sc.callbacks.clear();
        sc.callbacksByKind.clear();
        sc.callbacksByNode.clear();
        // Runs with the scene's mutex held here but without it in newScene, so clearScene and
        // buildDefaultScene have to work both ways.
        detail::clearScene();
        sc.types.clear();
        sc.surfaceOverrides.clear();
        sc.shadingOverrides.clear();
        sc.behaviors.clear();
        sc.renderers.clear();
        sc.clock = 0.0;
        sc.initializing.reset();
        sc.projectDirectory.clear();
        sc.selection.clear();
        sc.openingFile = false;
        detail::buildDefaultScene();
    }
    detail::HostState& s = state();
    std::unique_lock lock(s.mutex);
    s.mainThread = std::this_thread::get_id();
    s.mayaState = MGlobal::kBatch;
    s.log.clear();
    s.melHistory.clear();
    s.threadViolations.clear();
    s.ledger.clear();
    s.ledgerPlaces.clear();
    s.failures.clear();
    s.frames.clear();
    s.frameOpen = false;
    s.melProcedures.clear();
    s.commands.clear();
    s.idleCommands.clear();
    s.hashForced = false;
    // The MEL side keeps its own state and lock: released above, taken there.
    lock.unlock();
    detail::resetMelState();
}

// Callbacks for kBeforeNew still see the old scene, and those for kAfterNew see the finished
// default one. Unlike resetHost, this leaves the mutex to the functions it calls, so no lock is
// taken here around the callbacks.
void newScene()
{
    detail::checkMainThread("tovra_host::newScene");
    detail::fireSceneCallbacks(MSceneMessage::kBeforeNew);
    detail::clearScene();
    detail::buildDefaultScene();
    detail::fireSceneCallbacks(MSceneMessage::kAfterNew);
}

MObject createNode(const std::string& typeName, const std::string& name, const MObject& parent, MStatus* status)
{
    detail::checkMainThread("tovra_host::createNode");
    return detail::createNodeOfType(typeName, name, parent, status);
}

MStatus deleteNode(const MObject& node)
{
    detail::checkMainThread("tovra_host::deleteNode");
    return detail::removeNode(node);
}

MObject findNode(const std::string& name) { return detail::nodeByName(name); }

MPlug findPlug(const std::string& name, MStatus* status) { return detail::plugByName(name, status); }

// Both names are looked up before either result is tested, and a failure of either gives
// kInvalidParameter whatever code the lookup set.
MStatus connect(const std::string& sourcePlug, const std::string& destinationPlug)
{
    MStatus a, b;
    const MPlug source = detail::plugByName(sourcePlug, &a);
    const MPlug destination = detail::plugByName(destinationPlug, &b);
    if (!a || !b)
        return MS::kInvalidParameter;
    return detail::connectPlugs(source, destination);
}

MStatus disconnect(const std::string& sourcePlug, const std::string& destinationPlug)
{
    MStatus a, b;
    const MPlug source = detail::plugByName(sourcePlug, &a);
    const MPlug destination = detail::plugByName(destinationPlug, &b);
    if (!a || !b)
        return MS::kInvalidParameter;
    return detail::disconnectPlugs(source, destination);
}

MStatus rename(const MObject& node, const std::string& newName) { return detail::setNodeName(node, newName); }

MStatus addInstance(const MObject& node, const MObject& parent)
{
    detail::checkMainThread("tovra_host::addInstance");
    detail::NodeData* child = detail::nodeData(node);
    detail::NodeData* above = detail::nodeData(parent);
    // The null tests come first because child->type is read in the same condition.
    if (!child || !above || !child->type->dag || !parent.hasFn(MFn::kTransform))
        return MS::kInvalidParameter;
    // A node under itself would make its paths endless.
    if (detail::isDagAncestor(node, parent))
        return MS::kInvalidParameter;
    // Being under this parent already is kFailure, which sets a repeated request apart from the
    // kInvalidParameter of unusable arguments.
    if (detail::isDagParent(parent, node))
        return MS::kFailure;
    // Past the DAG's bounds: kInsufficientMemory, the reason in the scene's dagRefusal.
    return detail::linkDag(parent, node);
}

void setOpeningFile(bool opening)
{
    std::lock_guard lock(detail::scene().mutex);
    detail::scene().openingFile = opening;
}

MObject pluginObject(const std::string& name, const std::string& loadPath)
{
    MObject object = detail::Access::makeObject(MFn::kPlugin, {}, "kPlugin");
    detail::Access::record(object)->name = name;
    detail::Access::record(object)->pluginPath = loadPath;
    // A module's MEL scripts sit beside it: `source` finds them there.
    if (!loadPath.empty())
        addMelScriptFolder(loadPath);
    return object;
}

void setMayaState(MGlobal::MMayaState mayaState)
{
    std::lock_guard lock(state().mutex);
    state().mayaState = mayaState;
}

void setMainThread(std::thread::id id)
{
    std::lock_guard lock(state().mutex);
    state().mainThread = id;
}

// Asks the same question as checkMainThread but records no violation when the answer is no.
bool isMainThread()
{
    std::lock_guard lock(state().mutex);
    return std::this_thread::get_id() == state().mainThread;
}

std::vector<std::string> threadViolations()
{
    std::lock_guard lock(state().mutex);
    return state().threadViolations;
}

// Order within one pump: queued statements, then idle callbacks, then timers, so a callback sees
// what the statements did. The result of a statement is not looked at, and one that fails does not
// hold back the rest.
void pumpEvents(double advanceSeconds)
{
    detail::checkMainThread("tovra_host::pumpEvents");
    // Only the statements queued before this pump run now; those they queue wait
    // for the next one, as the host's idle queue does.
    std::deque<std::string> due;
    {
        // Swapping empties the queue in one step and frees the lock before anything runs; a
        // statement that calls queueIdleCommand needs that same lock.
        std::lock_guard lock(state().mutex);
        due.swap(state().idleCommands);
    }
    for (const std::string& statement : due)
        MGlobal::executeCommand(MString(statement.c_str()));
    detail::fireEventCallbacks("idle");
    detail::advanceTimers(advanceSeconds);
}

std::vector<std::string> pendingIdleCommands()
{
    std::lock_guard lock(state().mutex);
    return {state().idleCommands.begin(), state().idleCommands.end()};
}
void fireSceneMessage(int sceneMessage)
{
    detail::checkMainThread("tovra_host::fireSceneMessage");
    detail::fireSceneCallbacks(sceneMessage);
}

void fireEvent(const std::string& eventName)
{
    detail::checkMainThread("tovra_host::fireEvent");
    detail::fireEventCallbacks(eventName);
}

std::vector<std::string> melHistory()
{
    std::lock_guard lock(state().mutex);
    return state().melHistory;
}

void bindMelProcedure(const std::string& name, MelProcedure procedure)
{
    std::lock_guard lock(state().mutex);
    state().melProcedures[name] = std::move(procedure);
}

std::vector<LedgerEntry> ledger()
{
    std::lock_guard lock(state().mutex);
    return std::vector<LedgerEntry>(state().ledger.begin(), state().ledger.end());
}

// Extension attributes do not count, so this can be true while ledger() still returns entries: two
// ExtensionAttribute entries alone give true, and one entry of another kind gives false.
bool ledgerIsEmpty()
{
    std::lock_guard lock(state().mutex);
    for (const LedgerEntry& e : state().ledger)
        if (e.kind != LedgerEntry::Kind::ExtensionAttribute)
            return false;
    return true;
}

// An empty onlyForName matches every name, and a count of zero or less makes an entry that does
// not fire. Entries are added, not merged, and are tried in the order they were injected.
void injectFailure(const std::string& function, MStatus::MStatusCode code, int count, int skip,
    const std::string& onlyForName)
{
    std::lock_guard lock(state().mutex);
    state().failures.push_back({function, onlyForName, code, count, skip});
}

void clearInjectedFailures()
{
    std::lock_guard lock(state().mutex);
    state().failures.clear();
}

// With skip 1 and count 2, the first matching call passes, the second and third get the code, and
// later ones pass again. Spent entries stay in the list with count 0 and are stepped over.
std::optional<MStatus> takeInjectedFailure(const std::string& function, const std::string& name)
{
    std::lock_guard lock(state().mutex);
    for (detail::InjectedFailure& f : state().failures) {
        if (f.function != function || f.count <= 0 || (!f.onlyForName.empty() && f.onlyForName != name))
            continue;
        if (f.skip > 0) {
            --f.skip;
            // A skipped call ends the search, so a later entry for the same function is neither
            // used nor counted down by it.
            return std::nullopt;
        }
        --f.count;
        return MStatus(f.code);
    }
    return std::nullopt;
}

void forceHashCode(std::optional<unsigned int> value)
{
    // The value is written before the flag, so forcing does not switch on over an old value. A
    // forced hash of 0 differs from nullopt only by the flag.
    state().forcedHash = value.value_or(0);
    state().hashForced = value.has_value();
}

std::vector<RenderViewFrame> renderViewFrames()
{
    std::lock_guard lock(state().mutex);
    return state().frames;
}

std::vector<LogLine> capturedLog()
{
    std::lock_guard lock(state().mutex);
    return state().log;
}

void clearCapturedLog()
{
    std::lock_guard lock(state().mutex);
    state().log.clear();
}

} // namespace tovra_host
