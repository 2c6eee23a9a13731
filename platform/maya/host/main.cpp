// tovra-host: loads a plug-in module as the animation host does, opens a
// scene file, runs MEL statements, saves the scene, pumps the event loop and
// unloads the module again.
//
//   tovra-host MODULE [--open SCENE.ma] [--run-scene-commands] [--mel "STATEMENTS"]... [--save OUT.ma]
//              [--pump N]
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
    std::fprintf(stderr,
        "usage: tovra-host MODULE [--open SCENE.ma] [--run-scene-commands] [--mel \"STATEMENTS\"]...\n"
        "                  [--save OUT.ma] [--pump N]\n"
        "  The module is loaded first (so that the scene's requirement of its plug-in is met), then the\n"
        "  scene opens, the statements run in order, the scene is saved, and the events are pumped.\n"
        "  A scene file runs only the statements the host writes into one; --run-scene-commands lets\n"
        "  its other commands (a plug-in's, such as \"tovra -r\") run as well.\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]).rfind("--", 0) == 0)
        return usage();
    const std::string module = argv[1];
    std::vector<std::string> statements;
    std::string openPath;
    std::string savePath;
    long pumps = 1;
    bool runSceneCommands = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--open" && i + 1 < argc && openPath.empty()) {
            openPath = argv[++i];
        } else if (arg == "--save" && i + 1 < argc && savePath.empty()) {
            savePath = argv[++i];
        } else if (arg == "--run-scene-commands") {
            runSceneCommands = true;
        } else if (arg == "--mel" && i + 1 < argc) {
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
    tovra_host::allowSceneFileCommands(runSceneCommands);
    std::string message;
    if (!tovra_host::loadModule(module, &message)) {
        std::fprintf(stderr, "tovra-host: %s\n", message.c_str());
        return 1;
    }
    // A scene's requirement of a plug-in that is not loaded loads it from the plug-in path.
    tovra_host::setPluginLoader(tovra_host::loadPluginFromPath);
    int failures = 0;
    bool opened = true;
    if (!openPath.empty()) {
        std::string error;
        if (!tovra_host::openSceneFile(openPath, &error)) {
            std::fprintf(stderr, "tovra-host: cannot open %s: %s\n", openPath.c_str(), error.c_str());
            ++failures;
            opened = false;
        }
    }
    // The statements are for the scene opened: without it they would edit another.
    for (const std::string& statement : opened ? statements : std::vector<std::string>()) {
        std::string result;
        const std::size_t logged = tovra_host::capturedLog().size();
        if (!tovra_host::runMel(statement, &result)) {
            std::fprintf(stderr, "tovra-host: MEL failed: %s\n", statement.c_str());
            // The host's reasons, where the user looks for failures.
            const std::vector<tovra_host::LogLine> log = tovra_host::capturedLog();
            for (std::size_t i = logged; i < log.size(); ++i)
                if (log[i].kind == tovra_host::LogLine::Kind::Error)
                    std::fprintf(stderr, "tovra-host: %s\n", log[i].text.c_str());
            ++failures;
        } else if (!result.empty()) {
            std::printf("%s\n", result.c_str());
        }
    }
    // Only a scene that opened and took every statement is saved.
    if (!savePath.empty() && !failures) {
        std::string error;
        if (!tovra_host::saveSceneFile(savePath, &error)) {
            std::fprintf(stderr, "tovra-host: cannot save %s: %s\n", savePath.c_str(), error.c_str());
            ++failures;
        }
    }
    for (long i = 0; i < pumps; ++i)
        tovra_host::pumpEvents(0.1);
    // The host says it is exiting before it lets go of anything.
    tovra_host::fireSceneMessage(MSceneMessage::kMayaExiting);
    // The scene goes first: the module's nodes cannot outlive its code.
    tovra_host::newScene();
    // Newest first: the modules scene files loaded, then the one given.
    std::vector<std::string> modules = tovra_host::loadedModules();
    for (auto it = modules.rbegin(); it != modules.rend(); ++it)
        if (!tovra_host::unloadModule(*it, &message)) {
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
