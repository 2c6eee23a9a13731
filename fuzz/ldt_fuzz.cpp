// Fuzz target over the EULUMDAT photometric reader and the table load. Each
// input is one file's contents. Every input must end in a true or false
// result with a table whose lookups stay inside its values: no crash, no
// overrun, and no allocation sized by an unchecked count.

#include <cstddef>
#include <cstdint>

#include "engine/lights/photometric.h"
#include "quiet_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::quietLog();

    using namespace ox::tovra;
    // One fixed path: the message log keeps one entry per path for the whole
    // process, so the fuzzer does not grow it.
    static const ox::String path("fuzz.ldt");
    PhotometricTable table;
    table.loadText(path, reinterpret_cast<const char*>(data), size);
    // Lookups over the whole sphere, inside and past the ranges.
    for (int p = -1; p <= 8; ++p)
        for (int a = -1; a <= 8; ++a)
            (void)table.intensity(p * 0.45f, a * 0.9f);
    return 0;
}
