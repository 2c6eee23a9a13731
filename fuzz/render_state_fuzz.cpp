// Fuzz target over the engine's load of a render-state file, as a resumed
// render does it: the header check, then the file's data into a render-state
// record sized for the render (the file's own resolution when it is small,
// and a fixed one that the file may not match). Every input must end in a
// loaded record or a clean failure: no crash, no overrun, and no allocation
// sized by a count the file cannot back.

#include <cstddef>
#include <cstdint>

#include "engine/render_state/kfi_file.h"
#include "engine/render_state/tile_render_state.h"
#include "quiet_log.h"
#include "scratch_file.h"

namespace {

void loadInto(ox::u32 width, ox::u32 height, const ox::String& path, ox::u64 sceneHash)
{
    using namespace ox::tovra;
    TileRenderState record;
    if (!record.init(width, height, 50.0f, nullptr))
        return;
    KfiHeader header;
    ox::String error;
    if (loadKfiRecord(record, header, path, sceneHash, true, &error)) {
        (void)record.totalSamples();
        ox::u64 own = 0;
        (void)record.hostSeconds(&own);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::quietLog();
    const fuzz_support::ScratchInput input("state.kfi", data, size);
    if (!input.ok())
        return 0;

    using namespace ox::tovra;
    const ox::String path(input.path().c_str());
    KfiHeader probe;
    if (!probe.readFile(path))
        return 0;
    (void)canResumeKfiFile(path, ox::tovra_sdk::Node(), probe.sceneHash);
    // The render a file of a small size was written by; larger ones only get
    // the fixed size, which keeps each run fast.
    if (probe.xRes >= 1 && probe.xRes <= 64 && probe.yRes >= 1 && probe.yRes <= 64)
        loadInto(probe.xRes, probe.yRes, path, probe.sceneHash);
    loadInto(4, 3, path, probe.sceneHash);
    return 0;
}
