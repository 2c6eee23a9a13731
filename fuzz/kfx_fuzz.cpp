// Fuzz target over the binary scene reader. Each input is written to a file of
// this process and read as a binary scene into a fresh, empty scene (every
// type is then an ad hoc one, which keeps each run fast). Every input must end
// in a true or false result: no crash, no overrun, no leak and no unbounded
// time or memory.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include <ox/file.h>
#include <ox/string.h>

#include "files/kfx.h"
#include "graph/scene.h"
#include "quiet_log.h"

namespace {

const std::string& inputPath()
{
    static const std::string path = "/tmp/kfx_fuzz_" + std::to_string(::getpid()) + ".kfx";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::quietLog();

    std::FILE* out = std::fopen(inputPath().c_str(), "wb");
    if (!out)
        return 0;
    if (size)
        std::fwrite(data, 1, size, out);
    std::fclose(out);

    using namespace ox::tovra_sdk;
    impl::Scene* scene = impl::scene_new();
    scene->incRef();
    {
        ox::File file;
        if (file.openReadBinary(ox::String(inputPath().c_str())) && impl::isKfxFile(file))
            impl::readKfx(scene, file);
    }
    scene->decRef();
    return 0;
}
