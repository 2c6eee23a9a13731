#pragma once
// The host's state, shared by every part of the library.
#include "tovra_host/host.h"

#include <maya/MGlobal.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tovra_host::detail {

struct InjectedFailure {
    std::string function;
    std::string onlyForName;
    MStatus::MStatusCode code;
    int count;
    int skip;
};

struct HostState {
    std::mutex mutex;
    std::thread::id mainThread = std::this_thread::get_id();
    MGlobal::MMayaState mayaState = MGlobal::kBatch;
    std::vector<LogLine> log;
    std::vector<std::string> melHistory;
    std::vector<std::string> threadViolations;
    std::vector<LedgerEntry> ledger;
    std::vector<InjectedFailure> failures;
    std::vector<RenderViewFrame> frames;
    std::map<std::string, MelProcedure> melProcedures;
    std::atomic<bool> hashForced{false};
    std::atomic<unsigned int> forcedHash{0};
    std::atomic<unsigned int> nextSerial{1};
};

HostState& state();
void addLog(LogLine::Kind kind, const std::string& text);
// Records a call made off the main thread; the name is the API function.
void checkMainThread(const char* function);

} // namespace tovra_host::detail
