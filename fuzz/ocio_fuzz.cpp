// Fuzz target over the OpenColorIO configuration load. Each input is a
// configuration file; it is loaded as the process's configuration, its spaces
// are listed and looked up, and colours and a few pixels are converted between
// the first spaces it lists, as the file textures and the image output do.
// Every input must end in a loaded configuration or the built-in spaces with a
// message: no crash, no exception leaving the colour code.

#include <cstddef>
#include <cstdint>

#include <ox/string.h>
#include <ox/string_vector.h>

#include <tovra_sdk/color_config.h>

#include "colour/color_config_internal.h"
#include "quiet_log.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::quietLog();
    const fuzz_support::ScratchInput input("config.ocio", data, size);
    if (!input.ok())
        return 0;

    using ox::tovra_sdk::ColorConfig;
    (void)ColorConfig::loadOcioConfig(ox::String(input.path().c_str()));
    const ox::StringVector spaces = ColorConfig::colorSpaces();
    (void)ox::tovra::defaultViewName();

    // The built-in three come first; the file's own follow.
    const ox::u64 used = spaces.size() < 6 ? spaces.size() : 6;
    unsigned char pixels[2 * 2 * 4] = {0, 64, 128, 255, 255, 0, 12, 200, 3, 250, 90, 0, 40, 40, 40, 40};
    for (ox::u64 i = 0; i < used; ++i) {
        (void)ColorConfig::findColorSpace(spaces[i]);
        const ox::math::RgbaT<double> colour(0.25, 0.5, 0.75, 1.0);
        (void)ColorConfig::linearToColorSpace(colour, spaces[i]);
        (void)ColorConfig::colorSpaceToLinear(colour, spaces[i]);
        (void)ColorConfig::transformRgba8(pixels, 2, 2, spaces[i], ox::String("linear"));
    }
    (void)ColorConfig::parseColorSpace(ox::String("wall_sRGB.png"), true);
    return 0;
}
