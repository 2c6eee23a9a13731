#include "host_state.h"
#include "mel.h"

#include "detail.h"

#include <cstdio>

namespace tovra_host::detail {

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

void checkMainThread(const char* function)
{
    HostState& s = state();
    if (std::this_thread::get_id() == s.mainThread)
        return;
    std::lock_guard lock(s.mutex);
    s.threadViolations.push_back(function);
    std::fprintf(stderr, "host: %s called off the main thread\n", function);
}

void ledgerAdd(LedgerEntry::Kind kind, const std::string& name, std::uint64_t id)
{
    HostState& s = state();
    std::lock_guard lock(s.mutex);
    s.ledger.push_back({kind, name, id});
}

bool ledgerRemove(LedgerEntry::Kind kind, const std::string& name, std::uint64_t id)
{
    HostState& s = state();
    std::lock_guard lock(s.mutex);
    for (auto it = s.ledger.begin(); it != s.ledger.end(); ++it) {
        if (it->kind == kind && it->name == name && it->id == id) {
            s.ledger.erase(it);
            return true;
        }
    }
    return false;
}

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

void resetHost()
{
    detail::HostState& s = state();
    std::unique_lock lock(s.mutex);
    s.mainThread = std::this_thread::get_id();
    s.mayaState = MGlobal::kBatch;
    s.log.clear();
    s.melHistory.clear();
    s.threadViolations.clear();
    s.ledger.clear();
    s.failures.clear();
    s.frames.clear();
    s.melProcedures.clear();
    s.commands.clear();
    s.idleCommands.clear();
    s.hashForced = false;
    // The MEL side keeps its own state and lock: released above, taken there.
    lock.unlock();
    detail::resetMelState();
}

void newScene() {}

MObject createNode(const std::string&, const std::string&, const MObject&, MStatus* status)
{
    if (status)
        *status = MS::kNotImplemented;
    return MObject();
}

MStatus deleteNode(const MObject&) { return MS::kNotImplemented; }
MObject findNode(const std::string&) { return MObject(); }
MStatus connect(const std::string&, const std::string&) { return MS::kNotImplemented; }
MStatus disconnect(const std::string&, const std::string&) { return MS::kNotImplemented; }
MStatus rename(const MObject&, const std::string&) { return MS::kNotImplemented; }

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

void pumpEvents(double)
{
    detail::checkMainThread("tovra_host::pumpEvents");
    // Only the statements queued before this pump run now; those they queue wait
    // for the next one, as the host's idle queue does.
    std::deque<std::string> due;
    {
        std::lock_guard lock(state().mutex);
        due.swap(state().idleCommands);
    }
    for (const std::string& statement : due)
        MGlobal::executeCommand(MString(statement.c_str()));
}

std::vector<std::string> pendingIdleCommands()
{
    std::lock_guard lock(state().mutex);
    return {state().idleCommands.begin(), state().idleCommands.end()};
}
void fireSceneMessage(int) {}
void fireEvent(const std::string&) {}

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
    return state().ledger;
}

bool ledgerIsEmpty()
{
    std::lock_guard lock(state().mutex);
    for (const LedgerEntry& e : state().ledger)
        if (e.kind != LedgerEntry::Kind::ExtensionAttribute)
            return false;
    return true;
}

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

std::optional<MStatus> takeInjectedFailure(const std::string& function, const std::string& name)
{
    std::lock_guard lock(state().mutex);
    for (detail::InjectedFailure& f : state().failures) {
        if (f.function != function || f.count <= 0 || (!f.onlyForName.empty() && f.onlyForName != name))
            continue;
        if (f.skip > 0) {
            --f.skip;
            return std::nullopt;
        }
        --f.count;
        return MStatus(f.code);
    }
    return std::nullopt;
}

void forceHashCode(std::optional<unsigned int> value)
{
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
