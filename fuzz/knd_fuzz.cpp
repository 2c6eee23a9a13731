// Fuzz target over the node-definition reader. Each input is read as one
// definition document into a fresh scene that defines no type yet. Every input
// must end in a true or false result: no crash, no exception leaving the
// reader, no overrun and no unbounded time or memory.

#include <cstddef>
#include <cstdint>

#include <ox/os.h>
#include <ox/string.h>

#include "defs/node_defs.h"
#include "graph/scene.h"
#include "quiet_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::quietLog();

    using namespace ox::tovra_sdk;
    impl::Scene* scene = impl::scene_new();
    scene->incRef();
    {
        // The module holding the SDK: enumerations that name a value function
        // are looked up there, as for the built-in document.
        const ox::String text = size ? ox::String(reinterpret_cast<const char*>(data), size) : ox::String();
        impl::DisableUndoAndEvents quietScene(scene);
        impl::parseNodeDefs(scene, text, ox::os::dlOpen(""));
    }
    scene->decRef();
    return 0;
}
