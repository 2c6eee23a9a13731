// Fuzz target over the photometric readers as the IES emitter uses them: from
// a file, by path. Each input is read as an IES LM-63 file and as an EULUMDAT
// file (the reader goes by the extension), through the data readers and
// through the table load. Every input must end in a true or false result with
// a table whose lookups stay inside its values: no crash, no overrun, and no
// allocation sized by an unchecked count.

#include <cstddef>
#include <cstdint>

#include "engine/lights/photometric.h"
#include "quiet_log.h"
#include "scratch_file.h"

namespace {

void readAs(const char* name, const uint8_t* data, size_t size)
{
    using namespace ox::tovra;
    const fuzz_support::ScratchInput input(name, data, size);
    if (!input.ok())
        return;
    const ox::String path(input.path().c_str());
    ox::String error, warning;
    if (path.endsWith(ox::String("ldt"))) {
        LdtData eulumdat;
        (void)readLdt(path, error, warning, eulumdat);
    } else {
        IesData ies;
        (void)readIes(path, error, warning, ies);
    }
    PhotometricTable table;
    table.load(path);
    // Lookups over the whole sphere, inside and past the ranges.
    for (int p = -1; p <= 8; ++p)
        for (int a = -1; a <= 8; ++a)
            (void)table.intensity(p * 0.45f, a * 0.9f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::quietLog();
    readAs("input.ies", data, size);
    readAs("input.ldt", data, size);
    return 0;
}
