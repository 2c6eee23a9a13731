// Fuzz target over scene archives read through the scene reader. Each input is
// written as an archive to a scratch file of this process and read as a scene
// into a fresh, empty scene (every type is then an ad hoc one, which keeps
// each run fast). Every input must end in a true or false result: no crash, no
// overrun, no leak and no unbounded time or memory; and reading must leave
// the archive's folder as it was: anything but the archive found there after
// the read is a finding. The private folder the archive was unpacked to goes
// with the scene (the run checks that no scratch file is left at its end).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <ox/string.h>

#include "graph/scene.h"
#include "quiet_log.h"
#include "scratch_file.h"

namespace {

// Aborts, naming it, when the folder holds anything but the archive.
void checkFolderHoldsOnly(const std::string& folder, const std::string& archive)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path() != archive) {
            std::fprintf(stderr, "fuzz: reading the archive wrote %s beside it\n", entry.path().c_str());
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::quietLog();

    const fuzz_support::ScratchInput input("input.kfz", data, size);
    if (!input.ok())
        return 0;

    using namespace ox::tovra_sdk;
    impl::Scene* scene = impl::scene_new();
    scene->incRef();
    scene->read(ox::String(input.path().c_str()), false);
    checkFolderHoldsOnly(fuzz_support::scratchFolder(), input.path());
    scene->decRef();
    return 0;
}
