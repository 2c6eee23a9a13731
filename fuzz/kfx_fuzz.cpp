// Fuzz target over the binary scene reader. Each input is written to a
// scratch file of this process and read as a binary scene into a fresh, empty
// scene (every type is then an ad hoc one, which keeps each run fast). Every
// input must end in a true or false result: no crash, no overrun, no leak and
// no unbounded time or memory.

#include <cstddef>
#include <cstdint>

#include <ox/file.h>
#include <ox/string.h>

#include "files/kfx.h"
#include "graph/scene.h"
#include "quiet_log.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::quietLog();

    const fuzz_support::ScratchInput input("input.kfx", data, size);
    if (!input.ok())
        return 0;

    using namespace ox::tovra_sdk;
    impl::Scene* scene = impl::scene_new();
    scene->incRef();
    {
        ox::File file;
        if (file.openReadBinary(ox::String(input.path().c_str())) && impl::isKfxFile(file))
            impl::readKfx(scene, file);
    }
    scene->decRef();
    return 0;
}
