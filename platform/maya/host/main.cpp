// tovra-host: loads a plug-in module as the animation host does, runs MEL
// statements, pumps the event loop and unloads the module again.
//
//   tovra-host MODULE [--mel "STATEMENTS"]... [--pump N]
#include "tovra_host/testkit.h"

#include <maya/MGlobal.h>
#include <maya/MSceneMessage.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: tovra-host MODULE [--mel \"STATEMENTS\"]... [--pump N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]).rfind("--", 0) == 0)
        return usage();
    const std::string module = argv[1];
    std::vector<std::string> statements;
    long pumps = 1;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mel" && i + 1 < argc) {
            statements.push_back(argv[++i]);
        } else if (arg == "--pump" && i + 1 < argc) {
            char* end = nullptr;
            pumps = std::strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || pumps < 0 || pumps > 1000000)
                return usage();
        } else {
            return usage();
        }
    }

    tovra_host::resetHost();
    tovra_host::setMayaState(MGlobal::kBatch);
    std::string message;
    if (!tovra_host::loadModule(module, &message)) {
        std::fprintf(stderr, "tovra-host: %s\n", message.c_str());
        return 1;
    }
    int failures = 0;
    for (const std::string& statement : statements) {
        std::string result;
        if (!tovra_host::runMel(statement, &result)) {
            std::fprintf(stderr, "tovra-host: MEL failed: %s\n", statement.c_str());
            ++failures;
        } else if (!result.empty()) {
            std::printf("%s\n", result.c_str());
        }
    }
    for (long i = 0; i < pumps; ++i)
        tovra_host::pumpEvents(0.1);
    // The host says it is exiting before it lets go of anything.
    tovra_host::fireSceneMessage(MSceneMessage::kMayaExiting);
    // The scene goes first: the module's nodes cannot outlive its code.
    tovra_host::newScene();
    if (!tovra_host::unloadModule(module, &message)) {
        std::fprintf(stderr, "tovra-host: %s\n", message.c_str());
        return 1;
    }
    for (const tovra_host::LedgerEntry& entry : tovra_host::ledger())
        if (entry.kind != tovra_host::LedgerEntry::Kind::ExtensionAttribute) {
            std::fprintf(stderr, "tovra-host: still registered after unload: %s\n", entry.name.c_str());
            ++failures;
        }
    for (const std::string& call : tovra_host::threadViolations()) {
        std::fprintf(stderr, "tovra-host: called off the main thread: %s\n", call.c_str());
        ++failures;
    }
    return failures ? 1 : 0;
}
