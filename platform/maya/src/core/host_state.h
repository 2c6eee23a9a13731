#pragma once
// The host's state, shared by every part of the library.
#include "tovra_host/host.h"

#include <maya/MFnPlugin.h>
#include <maya/MGlobal.h>
#include <maya/MPlug.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace tovra_host::detail {

struct InjectedFailure {
    std::string function;
    std::string onlyForName;
    MStatus::MStatusCode code;
    int count;
    int skip;
};

// A command registered by a plug-in.
struct CommandRecord {
    std::string name;
    MCreatorFunction creator = nullptr;
    MCreateSyntaxFunction syntax = nullptr;
};

struct HostState {
    std::mutex mutex;
    std::thread::id mainThread = std::this_thread::get_id();
    MGlobal::MMayaState mayaState = MGlobal::kBatch;
    std::vector<LogLine> log;
    std::vector<std::string> melHistory;
    std::vector<std::string> threadViolations;
    // The ledger in the order of registration, and each entry's place by its
    // kind, name and id (a plug-in releasing thousands of callbacks must not
    // search the list for each).
    std::list<LedgerEntry> ledger;
    std::multimap<std::tuple<LedgerEntry::Kind, std::string, std::uint64_t>, std::list<LedgerEntry>::iterator>
        ledgerPlaces;
    std::vector<InjectedFailure> failures;
    std::vector<RenderViewFrame> frames;
    // The render view's region of the frame being drawn: left, right, bottom, top.
    bool frameOpen = false;
    unsigned int region[4] = {0, 0, 0, 0};
    std::map<std::string, MelProcedure> melProcedures;
    std::map<std::string, CommandRecord> commands;
    // Statements queued by MGlobal::executeCommandOnIdle, run by the event pump.
    std::deque<std::string> idleCommands;
    std::atomic<bool> hashForced{false};
    std::atomic<unsigned int> forcedHash{0};
    std::atomic<unsigned int> nextSerial{1};
};

HostState& state();
void addLog(LogLine::Kind kind, const std::string& text);
// Records a call made off the main thread; the name is the API function.
void checkMainThread(const char* function);

// The ownership ledger: what a plug-in registered and has not yet released.
// Both take the state's mutex.
void ledgerAdd(LedgerEntry::Kind kind, const std::string& name, std::uint64_t id = 0);
bool ledgerRemove(LedgerEntry::Kind kind, const std::string& name, std::uint64_t id = 0);

// The registered command of that name, if any (the MEL dispatcher's lookup).
std::optional<CommandRecord> findCommand(const std::string& name);
std::vector<std::string> commandNames();
// Queues a statement for the next event pump.
void queueIdleCommand(const std::string& statement);
// A node of the scene by name ("" or a DAG path "|a|b" of a unique node), and a
// plug by "node.attribute" with long or short names, element indices and
// compound children ("n.a[2].b"). Null when there is none.
MObject nodeByName(const std::string& name);
MPlug plugByName(const std::string& name, MStatus* status = nullptr);

} // namespace tovra_host::detail
