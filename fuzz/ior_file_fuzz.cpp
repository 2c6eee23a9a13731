// Fuzz target over the refractive-index readers as the complexIor node uses
// them: from a file, by path, in the text form (two-column tables and the
// database's YAML) and in the XML form. Every input must end in a true or
// false result with finite, ascending curves: no crash, no read past the
// file's text, no exception leaving a reader.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <ox/path.h>
#include <ox/string.h>

#include "spectral/ior_readers.h"
#include "quiet_log.h"
#include "scratch_file.h"

namespace {

// What every reader promises of the curves it leaves behind.
void checkRecord(const ox::nodes::ComplexIorRecord& record)
{
    for (const ox::nodes::SpectrumSamples* samples : {&record.iorN, &record.iorK})
        for (ox::u64 i = 0; i < samples->size(); ++i) {
            const auto& s = (*samples)[i];
            if (!std::isfinite(s.x) || !std::isfinite(s.y))
                std::abort();
            if (i > 0 && s.x < (*samples)[i - 1].x)
                std::abort();
        }
    for (const ox::nodes::TabulatedData* table :
         {&record.externalReflection, &record.internalReflection, &record.transmission}) {
        if (!table->valid)
            continue;
        for (ox::u64 i = 0; i < table->values.size(); ++i)
            if (!std::isfinite(table->values[i].wavelength) || !std::isfinite(table->values[i].value))
                std::abort();
    }
}

void readAs(const char* name, bool xml, const uint8_t* data, size_t size)
{
    const fuzz_support::ScratchInput input(name, data, size);
    if (!input.ok())
        return;
    const ox::Path path(ox::String(input.path().c_str()), true);
    ox::nodes::ComplexIorRecord record;
    if (xml ? ox::nodes::readIorXmlFile(path, record) : ox::nodes::readIorTextFile(path, record))
        checkRecord(record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::quietLog();
    readAs("input.txt", false, data, size);
    readAs("input.xml", true, data, size);
    return 0;
}
