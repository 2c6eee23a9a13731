// Fuzz target over the reader of tabulated optical data. Each input is read
// twice: as a whole XML document with the table at its usual place, and as the
// bare text of a table's values. Every input must end in a true or false
// result: no crash, no read past a row, no exception leaving the reader.

#include <cstddef>
#include <cstdint>
#include <string>

#include <ox/log.h>
#include <ox/string.h>

#include "tabulated_data.h"

namespace {

void dropMessage(void*, ox::LogType, const char*) {}

int quietLog()
{
    static int context = 0;
    ox::flushStartupMessages();
    ox::subscribeLog(&context, &dropMessage);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int quiet = quietLog();
    (void)quiet;

    // A copy with a terminating zero: an empty input must not be read as a C
    // string past its end.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const ox::String text = size ? ox::String(bytes.c_str(), size) : ox::String();
    ox::nodes::TabulatedData table;
    ox::nodes::readTabulatedDataXml(text, ox::String("scenedata.material.specular.tabulated_external_reflection_coefficient"),
                                    table);

    ox::nodes::TabulatedData bare;
    bare.valuesText = text;
    bare.hasValues = 1;
    bare.parseValues();
    return 0;
}
