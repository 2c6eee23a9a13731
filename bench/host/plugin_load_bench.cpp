// The plug-in module loaded into the stand-in host and unloaded again, as the
// host does when the user loads it: dlopen, start-up (every released node type
// registered with its attribute definitions), shut-down, dlclose.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "tovra_host/host.h"
#include "tovra_host/testkit.h"

namespace {

void prepareHost(bool developer)
{
    tovra_host::resetHost();
    const std::string module = TOVRA_MODULE_PATH;
    setenv("TOVRA_DIR", module.substr(0, module.rfind('/')).c_str(), 1);
    if (developer)
        setenv("TOVRA_DEV", "1", 1);
    else
        unsetenv("TOVRA_DEV");
}

void BM_PluginLoadAndUnload(benchmark::State& state)
{
    prepareHost(state.range(0) != 0);
    for (auto _ : state) {
        if (!tovra_host::loadModule(TOVRA_MODULE_PATH) || !tovra_host::unloadModule(TOVRA_MODULE_PATH)) {
            state.SkipWithError("the module did not load and unload");
            break;
        }
        tovra_host::clearCapturedLog();
    }
    unsetenv("TOVRA_DEV");
}
// 0: the 108 released types; 1: all 134 (developer mode).
BENCHMARK(BM_PluginLoadAndUnload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
