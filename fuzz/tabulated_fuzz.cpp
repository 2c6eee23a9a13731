// Fuzz target over the reader of tabulated optical data. Each input is read
// twice: as a whole XML document with the table at its usual place, and as the
// bare text of a table's values. Every input must end in a true or false
// result: no crash, no read past a row, no exception leaving the reader.

#include <cstddef>
#include <cstdint>

#include <ox/string.h>

#include "spectral/tabulated_data.h"
#include "quiet_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::quietLog();

    // Bounded by the size; an empty input must not be read as a C string.
    const ox::String text = size ? ox::String(reinterpret_cast<const char*>(data), size) : ox::String();
    ox::nodes::TabulatedData table;
    ox::nodes::readTabulatedDataXml(text, ox::String("scenedata.material.specular.tabulated_external_reflection_coefficient"),
                                    table);

    ox::nodes::TabulatedData bare;
    bare.valuesText = text;
    bare.hasValues = 1;
    bare.parseValues();
    return 0;
}
