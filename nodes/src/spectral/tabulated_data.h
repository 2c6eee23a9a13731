#pragma once
// Measured optical data read from XML: a table of coefficients over a
// wavelength range (start, end, row and column counts and a block of
// numbers), and the small XML readers that material-data code shares.
//
// Rows of a table are lines, so documents must be parsed with white space
// kept (TiXmlBase::SetCondenseWhiteSpace(false)); condensed text reads as a
// single row.
//
// Bad content never throws: a reader returns false and, for a table, leaves
// the reason in its message; the caller logs it and treats the table as absent.

#include <string>
#include <utility>

#include <ox/ds/vector.h>
#include <ox/string.h>
#include <ox/types.h>

class TiXmlNode;
class TiXmlElement;

namespace ox::nodes {

// One stored sample: wavelength in nanometres, the coefficient.
struct TabulatedPair {
    double wavelength = 0;
    double value = 0;
};

struct TabulatedData {
    double startWavelength = 0; // metres, as in the document
    double endWavelength = 0;
    u64 numRows = 0;
    u64 numColumns = 0;
    String valuesText;
    // numColumns pairs per row, the rows in order; pairs of a row share one wavelength.
    ds::Vector<TabulatedPair> values;
    u8 hasStartWavelength = 0;
    u8 hasEndWavelength = 0;
    u8 hasNumRows = 0;
    u8 hasNumColumns = 0;
    u8 hasValues = 0;
    u8 valid = 0;
    String message; // the last reading error

    TabulatedData() = default;
    TabulatedData(const TabulatedData&) = delete;
    TabulatedData& operator=(const TabulatedData&) = delete;
    TabulatedData(TabulatedData&& other) noexcept { *this = std::move(other); }
    // Shares the source's texts, takes over its values (the source's array is
    // left empty) and releases the array this record held.
    TabulatedData& operator=(TabulatedData&& other) noexcept;

    // Reads the table from its element (which may be null): the counts and
    // wavelengths from the children "start_wavelength", "end_wavelength",
    // "num_rows" and "num_columns", the numbers from "values". False for an
    // absent element (record left empty) or when the values do not parse.
    bool readFrom(const TiXmlElement* element);

    // Parses valuesText into values; false with message set on failure, the
    // pairs parsed so far kept and valid left 0.
    bool parseValues();
};

// The element's text with tabs as blanks, carriage returns as line feeds,
// runs of line feeds collapsed to one, white space trimmed at both ends.
// False when the element is absent or has no text.
bool readCleanText(const TiXmlElement* element, String& out);

// The element's cleaned text as a number; false (out untouched) when the
// element is absent, empty or not a number.
bool xmlChildAsDouble(const TiXmlElement* element, double& out);
bool xmlChildAsUInt(const TiXmlElement* element, u64& out);

// The element reached from node along a dotted path ("scenedata.material"),
// one name at a time through the first child element of that name, empty
// names skipped; null when the path does not resolve.
const TiXmlElement* xmlPathElement(const TiXmlNode* node, const String& path);

// xmlChildAsDouble of the element at the dotted path below node.
bool xmlPathAsDouble(const TiXmlNode* node, const String& path, double& out);

// Parses a whole XML document and reads the table at the dotted element path.
// A document that does not parse (malformed, truncated) or lacks the element
// gives false with the reason in out.message.
bool readTabulatedDataXml(const String& xmlText, const String& elementPath, TabulatedData& out);

// The deepest element nesting the XML reader accepts; real documents of
// optical data are a handful of levels deep.
inline constexpr int kMaxXmlDepth = 256;

// False when the XML text nests elements deeper than maxDepth. The XML parser
// recurses once per level, so a deep enough document overflows the stack;
// run this on any untrusted document before parsing it.
bool xmlNestingWithinLimit(const std::string& text, int maxDepth);

} // namespace ox::nodes
