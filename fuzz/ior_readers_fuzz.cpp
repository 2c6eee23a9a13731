// Fuzz target over the refractive-index data readers. Each input is read as
// text (two-column tables and the database's YAML) and as an XML document
// (absorption spectrum or coefficient tables). Every input must end in a true
// or false result with finite, ascending curves: no crash, no read past the
// text, no exception leaving a reader.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <ox/string.h>

#include "spectral/ior_readers.h"
#include "quiet_log.h"

namespace {

// What every reader promises of the curves it leaves behind.
void checkCurve(const ox::nodes::SpectrumSamples& samples)
{
    for (ox::u64 i = 0; i < samples.size(); ++i) {
        if (!std::isfinite(samples[i].x) || !std::isfinite(samples[i].y))
            std::abort();
        if (i > 0 && samples[i].x < samples[i - 1].x)
            std::abort();
    }
}

void checkTable(const ox::nodes::TabulatedData& table)
{
    if (!table.valid)
        return;
    for (ox::u64 i = 0; i < table.values.size(); ++i)
        if (!std::isfinite(table.values[i].wavelength) || !std::isfinite(table.values[i].value))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::quietLog();

    // Bounded by the size; an empty input must not be read as a C string.
    const ox::String text = size ? ox::String(reinterpret_cast<const char*>(data), size) : ox::String();

    ox::nodes::ComplexIorRecord record;
    if (ox::nodes::readIorText(text, record)) {
        checkCurve(record.iorN);
        checkCurve(record.iorK);
    }
    if (ox::nodes::readIorXml(text, record)) {
        checkCurve(record.iorN);
        checkCurve(record.iorK);
    }
    checkTable(record.externalReflection);
    checkTable(record.internalReflection);
    checkTable(record.transmission);
    return 0;
}
