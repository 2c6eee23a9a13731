// Fuzz target over the host's ASCII scene files read by the stand-in host, as
// a user's scene reaches it: each input is written to a scratch file of this
// process and opened into a fresh host, then the scene it left is saved
// beside it and that file is opened again. Every input must end in a true or
// false result: no crash, no overrun, no leak and no unbounded time or
// memory; and neither opening nor saving may leave anything in the folder but
// the input and the one file saved.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <maya/MGlobal.h>

#include <tovra_host/host.h>

#include "scratch_file.h"

namespace {

void checkFolderHoldsOnly(const std::string& folder, const std::string& input, const std::string& saved)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path() != input && entry.path() != saved) {
            std::fprintf(stderr, "fuzz: the scene file wrote %s beside it\n", entry.path().c_str());
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        // The host's script editor lines would drown libFuzzer's own.
        if (!std::freopen("/dev/null", "w", stdout))
            std::abort();
        tovra_host::resetHost();
        tovra_host::setMayaState(MGlobal::kBatch);
        return true;
    }();
    (void)started;

    const fuzz_support::ScratchInput input("input.ma", data, size);
    if (!input.ok())
        return 0;
    const std::string saved = fuzz_support::scratchFolder() + "/saved.ma";
    if (tovra_host::openSceneFile(input.path())) {
        if (tovra_host::saveSceneFile(saved))
            tovra_host::openSceneFile(saved);
    }
    checkFolderHoldsOnly(fuzz_support::scratchFolder(), input.path(), saved);
    std::remove(saved.c_str());
    tovra_host::newScene();
    tovra_host::clearCapturedLog();
    return 0;
}
