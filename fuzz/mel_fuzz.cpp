// Fuzz target over MEL run by the stand-in host, as the host program's --mel
// texts reach it: each line of an input is one text for the dispatcher (one
// --mel argument), run in a fresh host whose working and project folder is
// this process's scratch folder. Every text must end in a true or false
// result: no crash, no overrun, no leak and no unbounded time or memory. The
// host scene target runs without the plug-in module, and so does this one,
// with no plug-in loader (a `requires` loads nothing): the dispatcher, the
// built-in commands and the scene they edit are what is fuzzed, not the
// module's commands (whose renders would take each input seconds).
//
// File commands confined: a scene saves to its file name, which `file
// -rename` and `file -open` set from a word of the text. A name without a
// slash stays in the working folder, so the one way out is a slash; the
// harness does not run a line that holds both "file" and a slash (the
// dispatcher's words hold a slash only where the text has one: its escapes
// make no other character into one). As a second guard a save whose target
// lies outside the scratch folder stops the run before anything is written.
// Reads (`source`, `file -open`) are not confined: they change nothing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <maya/MFileIO.h>
#include <maya/MGlobal.h>
#include <maya/MSceneMessage.h>

#include <tovra_host/host.h>
#include <tovra_host/testkit.h>

#include "scratch_file.h"

namespace {

namespace fs = std::filesystem;

const fs::path& scratchPath()
{
    static const fs::path path = fs::weakly_canonical(fuzz_support::scratchFolder());
    return path;
}

// The second guard: a save outside the scratch folder is a hole in the
// filter above, reported before the scene file is written.
void checkSaveTarget(void*)
{
    const std::string target = MFileIO::currentFile().asChar();
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(fs::absolute(target, error).parent_path(), error);
    if (error || folder != scratchPath()) {
        std::fprintf(stderr, "fuzz: a statement saves the scene outside the scratch folder, to %s\n", target.c_str());
        std::abort();
    }
}

bool mayRun(const std::string& line)
{
    return line.find("file") == std::string::npos || line.find('/') == std::string::npos;
}

// Each input starts where the first did: a fresh host working in an empty
// scratch folder.
void freshHost()
{
    tovra_host::resetHost();
    tovra_host::setMayaState(MGlobal::kBatch);
    tovra_host::setProjectDirectory(scratchPath().string());
    MSceneMessage::addCallback(MSceneMessage::kBeforeSave, checkSaveTarget, nullptr);
}

void emptyScratchFolder()
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(scratchPath(), error))
        fs::remove_all(entry.path(), error);
}

// The paths libFuzzer is given, made absolute: the target works in its
// scratch folder, where a relative corpus would not be found and an artifact
// would go with the folder. Artifacts go to the starting folder unless told.
std::vector<std::string> absoluteArguments(int argc, char** argv)
{
    const std::string here = fs::current_path().string() + "/";
    std::vector<std::string> out;
    bool artifactPrefix = false;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (i > 0 && !arg.empty() && arg[0] != '-' && arg[0] != '/') {
            arg = here + arg;
        } else {
            for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="}) {
                const std::size_t n = std::strlen(flag);
                if (arg.compare(0, n, flag) == 0 && arg.size() > n && arg[n] != '/')
                    arg = flag + here + arg.substr(n);
            }
        }
        artifactPrefix = artifactPrefix || arg.rfind("-artifact_prefix=", 0) == 0;
        out.push_back(arg);
    }
    if (!artifactPrefix)
        out.push_back("-artifact_prefix=" + here);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::vector<std::string> arguments = absoluteArguments(*argc, *argv);
    static std::vector<char*> pointers;
    for (std::string& arg : arguments)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(arguments.size());
    *argv = pointers.data();
    // The host's script editor lines would drown libFuzzer's own.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    // Relative file names of the statements resolve in the scratch folder.
    if (::chdir(scratchPath().c_str()) != 0) {
        std::perror("fuzz: cannot work in the scratch folder");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    freshHost();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(begin, end - begin);
        if (mayRun(line)) {
            std::string result;
            tovra_host::runMel(line, &result);
        }
        begin = end + 1;
    }
    // The host lets go of the scene before the next input, as it does when
    // the program ends.
    tovra_host::newScene();
    tovra_host::clearCapturedLog();
    emptyScratchFolder();
    return 0;
}
