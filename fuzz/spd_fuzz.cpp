// Fuzz target over the spectral power distribution readers of the spd node:
// the input read as inline spectral text and as a spectral file. Every input
// must end in a true or false result with a finite curve whose wavelengths
// strictly increase: no crash, no read past the text, no unbounded memory.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <ox/path.h>
#include <ox/string.h>

#include "quiet_log.h"
#include "scratch_file.h"
#include "spectral/spectral_nodes.h"

namespace {

// What the readers promise of a curve they accept.
void checkSpectrum(const ox::nodes::SpectrumSamples& spectrum)
{
    for (ox::u64 i = 0; i < spectrum.size(); ++i) {
        if (!std::isfinite(spectrum[i][0]) || !std::isfinite(spectrum[i][1]))
            std::abort();
        if (i > 0 && !(spectrum[i][0] > spectrum[i - 1][0]))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::quietLog();

    ox::nodes::SpectrumSamples spectrum;
    ox::String unit;
    ox::String problem;
    // Bounded by the size; an empty input must not be read as a C string.
    const ox::String text = size ? ox::String(reinterpret_cast<const char*>(data), size) : ox::String();
    if (ox::nodes::readSpdText(text, spectrum, unit, &problem))
        checkSpectrum(spectrum);

    const fuzz_support::ScratchInput input("input.spd", data, size);
    if (input.ok() && ox::nodes::readSpdFile(ox::Path(ox::String(input.path().c_str()), true), spectrum, unit, &problem))
        checkSpectrum(spectrum);
    return 0;
}
