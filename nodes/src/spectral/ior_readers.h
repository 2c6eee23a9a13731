#pragma once
// Readers of refractive-index data for the complexIor node: two-column text
// ("wl n" and "wl k" tables, wavelengths in micrometres), the refractive-index
// database's YAML ("tabulated nk", and the k-only and n-only tabulated kinds),
// and XML scene-data documents (a constant index with a tabulated absorption
// spectrum, or three tabulated coefficient tables).
//
// The data comes from users, so every reader is defensive: input larger than
// kMaxIorDataBytes is refused, a non-finite wavelength or value refuses the
// whole read with a message (no spectrum), and curves whose wavelengths do
// not ascend are sorted (stable, so equal wavelengths keep their order). A
// coefficient table is a regular grid of rows, so one whose wavelengths
// descend is refused instead of reordered. Wavelengths end up in nanometres.

#include <string>

#include <ox/path.h>
#include <ox/string.h>
#include <ox/types.h>

#include "framework/material_records.h"
#include "spectral/tabulated_data.h"

class TiXmlElement;

namespace ox::nodes {

// The largest text (file or inline data) the readers accept: 16 MiB, far
// above any measured data set (the database's largest files are a few
// hundred KiB) and small enough to keep a bad file from exhausting memory.
inline constexpr u64 kMaxIorDataBytes = u64(16) << 20;

// Resets the record and reads the two-column or YAML form. True when iorN or
// iorK holds a pair afterwards. Lines it cannot use are skipped silently;
// oversized text and non-finite numbers are logged and read nothing.
bool readIorText(const String& text, ComplexIorRecord& record);

// Resets the record and reads the XML form. True when a spectrum was read
// (absorption form) or when all three coefficient tables parsed.
bool readIorXml(const String& text, ComplexIorRecord& record);

// The same on a file's content. A path that names no regular file gives false
// without a message; an oversized or unreadable file is logged.
bool readIorTextFile(const Path& path, ComplexIorRecord& record);
bool readIorXmlFile(const Path& path, ComplexIorRecord& record);

// Reads one coefficient table from its element (null gives false) and checks
// that its wavelengths are finite and do not descend; a table that fails the
// check keeps no values and says why in its message.
bool readTabulatedData(const TiXmlElement* element, TabulatedData& table);

// Sorts the samples by wavelength when they are not already ascending.
void sortByWavelength(SpectrumSamples& samples);

} // namespace ox::nodes
