// Reading tables of measured optical data out of XML documents.

#include "spectral/tabulated_data.h"

#include <string>

#include <tinyxml.h>

#include <ox/string_vector.h>

namespace ox::nodes {

namespace {

// Counts in messages print from their low 32 bits.
int low32(u64 n) { return static_cast<int>(static_cast<u32>(n)); }

// Non-empty pieces of text between separators. A piece that holds only
// blanks counts as empty, so rows separated by blank-looking lines read the
// same as tight rows.
StringVector pieces(const String& text, char separator)
{
    StringVector out;
    const StringVector all = text.split(separator, true);
    for (u64 i = 0; i < all.size(); ++i) {
        const String piece = all[i].trim();
        if (!piece.isEmpty())
            out.push_back(piece);
    }
    return out;
}

} // namespace

TabulatedData& TabulatedData::operator=(TabulatedData&& other) noexcept
{
    if (this == &other)
        return *this;
    startWavelength = other.startWavelength;
    endWavelength = other.endWavelength;
    numRows = other.numRows;
    numColumns = other.numColumns;
    valuesText = other.valuesText;
    // The array held before goes out with the temporary of the assignment.
    values = std::move(other.values);
    other.values.clear();
    hasStartWavelength = other.hasStartWavelength;
    hasEndWavelength = other.hasEndWavelength;
    hasNumRows = other.hasNumRows;
    hasNumColumns = other.hasNumColumns;
    hasValues = other.hasValues;
    valid = other.valid;
    message = other.message;
    return *this;
}

bool TabulatedData::readFrom(const TiXmlElement* element)
{
    *this = TabulatedData();
    if (!element)
        return false;
    hasStartWavelength = xmlChildAsDouble(element->FirstChildElement("start_wavelength"), startWavelength);
    hasEndWavelength = xmlChildAsDouble(element->FirstChildElement("end_wavelength"), endWavelength);
    hasNumRows = xmlChildAsUInt(element->FirstChildElement("num_rows"), numRows);
    hasNumColumns = xmlChildAsUInt(element->FirstChildElement("num_columns"), numColumns);
    hasValues = readCleanText(element->FirstChildElement("values"), valuesText);
    const bool parsed = parseValues();
    return hasValues && parsed;
}

bool TabulatedData::parseValues()
{
    valid = 0;
    if (!hasValues) {
        message = "invalid <values> data.";
        return false;
    }
    const StringVector rows = pieces(valuesText, '\n');
    if (rows.size() == 0) {
        message = "invalid <values> data.";
        return false;
    }
    if (hasNumRows) {
        if (numRows != rows.size()) {
            message = String::format("Mismatch between num_rows and <values> data: expected %d, found %d",
                                     low32(numRows), low32(rows.size()));
            return false;
        }
    } else {
        numRows = rows.size();
    }

    // Every row is split and checked before any number is read, so a short
    // row is reported rather than read past.
    ds::Vector<StringVector> fields;
    fields.reserve(rows.size());
    for (u64 i = 0; i < rows.size(); ++i) {
        StringVector row = pieces(rows[i], ' ');
        if (!hasNumColumns && i == 0)
            numColumns = row.size();
        if (row.size() != numColumns) {
            const char* format =
                hasNumColumns ? "Mismatch between num_columns and <values> data at row %d: expected %d, found %d"
                              : "Mismatch in column counts for <values> data at row %d: expected %d, found %d";
            message = String::format(format, low32(i), low32(numColumns), low32(row.size()));
            return false;
        }
        fields.push_back(std::move(row));
    }

    const double step = (endWavelength - startWavelength) / double(numRows);
    values.reserve(values.size() + numRows * numColumns);
    for (u64 i = 0; i < numRows; ++i) {
        const double wavelength = (startWavelength + double(i) * step) * 1e9;
        for (u64 j = 0; j < numColumns; ++j) {
            double v = 0;
            if (!fields[i][j].parse(v)) {
                message = String::format("Unable to parse <values> element %d,%d: %s", low32(j), low32(i),
                                         fields[i][j].buf());
                return false;
            }
            values.push_back({wavelength, v * 1e-7});
        }
    }
    valid = 1;
    return true;
}

bool readCleanText(const TiXmlElement* element, String& out)
{
    if (!element)
        return false;
    const char* text = element->GetText();
    if (!text)
        return false;
    out = String(text).replace('\t', ' ').replace('\r', '\n').replace(String("\n\n"), String("\n"), true).trim();
    return true;
}

bool xmlChildAsDouble(const TiXmlElement* element, double& out)
{
    String text;
    if (!readCleanText(element, text))
        return false;
    double v = 0;
    if (!text.parse(v))
        return false;
    out = v;
    return true;
}

bool xmlChildAsUInt(const TiXmlElement* element, u64& out)
{
    String text;
    if (!readCleanText(element, text))
        return false;
    unsigned long long v = 0;
    if (!text.parse(v))
        return false;
    out = v;
    return true;
}

const TiXmlElement* xmlPathElement(const TiXmlNode* node, const String& path)
{
    if (!node)
        return nullptr;
    const StringVector names = path.split('.', true);
    const TiXmlNode* at = node;
    const TiXmlElement* found = node->ToElement();
    for (u64 i = 0; i < names.size(); ++i) {
        if (names[i].isEmpty())
            continue;
        found = at->FirstChildElement(names[i].buf());
        if (!found)
            return nullptr;
        at = found;
    }
    return found;
}

bool xmlPathAsDouble(const TiXmlNode* node, const String& path, double& out)
{
    return xmlChildAsDouble(xmlPathElement(node, path), out);
}

// The parser descends one call per nested element, so a document nested
// deeply enough (a few hundred KiB of "<a>") overflows the stack. Documents of
// optical data are a handful of levels deep; this scan bounds the nesting
// before the parser sees the text. It follows the parser's rules for what
// opens an element (a letter, '_' or a non-ASCII byte after '<') and steps
// over comments, CDATA, declarations and quoted attribute values.
bool xmlNestingWithinLimit(const std::string& t, int maxDepth)
{
    const auto skipTo = [&](size_t from, const char* end) {
        const size_t at = t.find(end, from);
        return at == std::string::npos ? t.size() : at + std::char_traits<char>::length(end);
    };
    int depth = 0;
    size_t i = 0;
    while (i < t.size()) {
        if (t[i] != '<') {
            ++i;
            continue;
        }
        const unsigned char next = i + 1 < t.size() ? static_cast<unsigned char>(t[i + 1]) : 0;
        if (t.compare(i, 4, "<!--") == 0) {
            i = skipTo(i + 4, "-->");
        } else if (t.compare(i, 9, "<![CDATA[") == 0) {
            i = skipTo(i + 9, "]]>");
        } else if (next == '!' || next == '?') {
            i = skipTo(i + 2, ">");
        } else if (next == '/') {
            depth = depth > 0 ? depth - 1 : 0;
            i = skipTo(i + 2, ">");
        } else if (std::isalpha(next) || next == '_' || next >= 127) {
            // An element: find the end of its tag, quotes respected.
            size_t j = i + 1;
            char quote = 0;
            while (j < t.size() && (quote || t[j] != '>')) {
                if (quote && t[j] == quote)
                    quote = 0;
                else if (!quote && (t[j] == '"' || t[j] == '\''))
                    quote = t[j];
                ++j;
            }
            const bool selfClosing = j < t.size() && t[j - 1] == '/';
            if (!selfClosing && ++depth > maxDepth)
                return false;
            i = j + 1;
        } else {
            ++i;
        }
    }
    return true;
}

bool readTabulatedDataXml(const String& xmlText, const String& elementPath, TabulatedData& out)
{
    out = TabulatedData();
    // Rows are lines: the parser must keep line feeds in text. This is a
    // process-wide parser setting; every reader of optical data wants it.
    TiXmlBase::SetCondenseWhiteSpace(false);
    // The parser steps over a UTF-8 sequence by the length its lead byte
    // claims, so a sequence cut off by the end of the text steps past the
    // terminating zero; zeros after the text stop it there.
    std::string padded(xmlText.buf(), xmlText.len());
    padded.append(8, '\0');
    if (!xmlNestingWithinLimit(padded, kMaxXmlDepth)) {
        out.message = String::format("Invalid XML: elements nested deeper than %d levels.", kMaxXmlDepth);
        return false;
    }
    TiXmlDocument doc;
    doc.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) {
        out.message = String::format("Invalid XML: %s (line %d, column %d).", doc.ErrorDesc(), doc.ErrorRow(),
                                     doc.ErrorCol());
        return false;
    }
    const TiXmlElement* element = xmlPathElement(&doc, elementPath);
    if (!element) {
        out.message = String::format("Element '%s' not found.", elementPath.buf());
        return false;
    }
    return out.readFrom(element);
}

} // namespace ox::nodes
