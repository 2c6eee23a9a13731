// The example Cornell box as the render benchmarks read it: the scene file
// and the settings they all share.

#pragma once

#include <filesystem>
#include <string>

#include <ox/string.h>

#include <tovra_sdk/tovra_sdk.h>

namespace tovra_bench {

inline std::string cornellPath()
{
    return (std::filesystem::path(TOVRA_EXAMPLES_DIR) / "cornell.kfa").string();
}

// Reads the example Cornell box into `scene` and sets it up for a
// benchmark's render: `size` x `size` pixels on `threads` render workers, at
// most `samplesLimit` (thousands of samples per pixel), no denoising, on the
// CPU, nothing written next to the example scene and no resumed render.
// False when the scene cannot be read or a setting is refused.
inline bool readCornell(ox::tovra_sdk::Scene& scene, double samplesLimit, int size, int threads)
{
    using ox::String;
    if (!scene.loadDefs(String()) || !scene.read(String(cornellPath().c_str())))
        return false;
    ox::tovra_sdk::Node pass = scene.beautyPass();
    ox::tovra_sdk::Node settings = scene.settings(true);
    ox::tovra_sdk::Node camera = scene.camera();
    if (!pass || !settings || !camera)
        return false;
    bool ok = pass[String("samplesLimit")].set(samplesLimit);
    ok = pass[String("denoiseImage")].set(String("never")) && ok;
    ok = pass[String("saveImage")].set(ox::i64(-1)) && ok;
    ok = pass[String("saveKfi")].set(ox::i64(-1)) && ok;
    ok = pass[String("resume")].set(String("disabled")) && ok;
    ok = settings[String("threads")].set(ox::i64(threads)) && ok;
    ok = settings[String("useGpu")].set(false) && ok;
    ok = camera[String("resolution")].set(ox::math::VecT<2, double>(size, size)) && ok;
    return ok;
}

} // namespace tovra_bench
