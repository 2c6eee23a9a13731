// Fuzz target over the render-state file reader: the header with its
// acceptance rules and the data section behind it. Each input is one file's
// contents, read once with the scene hash it names (forced, so the data is
// always reached) and once through the resume check. Every input must end in
// a true or false result: no crash, no overrun, and no allocation sized by a
// count the file cannot back.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render_state/kfi_file.h"
#include "quiet_log.h"
#include "scratch_file.h"

namespace {

// Plain arrays sized for whatever header reached the prepare step.
struct Arrays {
    std::vector<ox::u64> hostIds, hostSeconds;
    std::vector<unsigned char> a, b, color, aux, doubleRes[2];
    std::vector<ox::u32> counts;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::quietLog();
    const fuzz_support::ScratchInput input("input.kfi", data, size);
    if (!input.ok())
        return 0;

    using namespace ox::tovra;
    const ox::String path(input.path().c_str());

    KfiHeader probe;
    if (probe.readFile(path))
        (void)probe.canResume(ox::tovra_sdk::Node(), probe.sceneHash);

    std::unique_ptr<Arrays> arrays;
    const KfiPrepare prepare = [&arrays](const KfiHeader& h, KfiData& d) {
        const KfiLayout l = KfiLayout::of(h.xRes, h.yRes);
        arrays = std::make_unique<Arrays>();
        arrays->a.resize(l.accumulationA);
        arrays->b.resize(l.accumulationB);
        arrays->color.resize(l.colorCells);
        arrays->aux.resize(l.auxCells);
        arrays->counts.resize(ox::u64(h.xRes) * h.yRes);
        if (h.flags & KfiHeader::flagDoubleResRgb8)
            for (auto& image : arrays->doubleRes)
                image.resize(l.doubleRes);
        d.hostIds = &arrays->hostIds;
        d.hostSeconds = &arrays->hostSeconds;
        d.accumulationA = {arrays->a.data(), arrays->a.size()};
        d.accumulationB = {arrays->b.data(), arrays->b.size()};
        d.colorCells = {arrays->color.data(), arrays->color.size()};
        d.auxCells = {arrays->aux.data(), arrays->aux.size()};
        if (!arrays->counts.empty()) {
            d.sampleCounts = arrays->counts.data();
            d.countsWidth = h.xRes;
            d.countsHeight = h.yRes;
        }
        for (int i = 0; i < 2; ++i)
            d.doubleRes[i] = {arrays->doubleRes[i].data(), arrays->doubleRes[i].size()};
        return true;
    };
    KfiHeader header;
    ox::String error;
    (void)loadKfiFile(path, header, probe.sceneHash, true, prepare, &error);
    return 0;
}
