// Readers of refractive-index data: two-column text, the database's YAML and
// XML scene-data documents, into the curves and tables of a complexIor record.

#include "spectral/ior_readers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include <tinyxml.h>

#include <ox/file.h>
#include <ox/log.h>
#include <ox/string_vector.h>

namespace ox::nodes {

namespace {

// Counts in messages print from their low 32 bits.
int low32(u64 n) { return static_cast<int>(static_cast<u32>(n)); }

// The fields of a line: split at blanks, each trimmed, empty ones dropped.
// The line is trimmed first so a carriage return ending it makes no field.
StringVector fieldsOf(const String& line)
{
    StringVector out;
    const StringVector all = line.trim().split(' ', true);
    for (u64 i = 0; i < all.size(); ++i) {
        const String f = all[i].trim();
        if (!f.isEmpty())
            out.push_back(f);
    }
    return out;
}

bool parseAll(const StringVector& fields, double* out)
{
    for (u64 i = 0; i < fields.size(); ++i)
        if (!fields[i].parse(out[i]))
            return false;
    return true;
}

bool oversized(u64 bytes, const char* what)
{
    if (bytes <= kMaxIorDataBytes)
        return false;
    logError("%s is too large: %llu bytes (at most %llu are read).", what, static_cast<unsigned long long>(bytes),
             static_cast<unsigned long long>(kMaxIorDataBytes));
    return true;
}

// Appends (wavelength, value) when both are finite; a non-finite one ends the
// read: it is logged with its line and the caller drops what it read.
bool appendFinite(SpectrumSamples& target, double wavelength, double value, u64 line)
{
    if (!std::isfinite(wavelength) || !std::isfinite(value)) {
        logError("IOR data, line %d: non-finite wavelength or value; no spectrum is read.", low32(line + 1));
        return false;
    }
    target.push_back(Vec2(wavelength, value));
    return true;
}

// The curves read so far are dropped on a refused read: no half spectrum.
bool refuse(ComplexIorRecord& record)
{
    record.iorN.clear();
    record.iorK.clear();
    return false;
}

bool finishCurves(ComplexIorRecord& record)
{
    sortByWavelength(record.iorN);
    sortByWavelength(record.iorK);
    return !record.iorN.empty() || !record.iorK.empty();
}

// "wl n" / "wl k" tables; wavelengths in micrometres.
bool readTwoColumn(const StringVector& lines, ComplexIorRecord& record)
{
    SpectrumSamples* target = nullptr;
    for (u64 i = 0; i < lines.size(); ++i) {
        const StringVector f = fieldsOf(lines[i]);
        if (f.size() != 2)
            continue;
        if (f[0] == "wl" && f[1] == "n") {
            target = &record.iorN;
            continue;
        }
        if (f[0] == "wl" && f[1] == "k") {
            target = &record.iorK;
            continue;
        }
        if (!target)
            continue;
        double v[2] = {0, 0};
        if (!parseAll(f, v))
            continue;
        if (!appendFinite(*target, v[0] * 1000.0, v[1], i))
            return false;
    }
    return true;
}

// Index of the first line after the one holding "DATA:", or lines.size().
u64 afterDataKey(const StringVector& lines)
{
    for (u64 i = 0; i < lines.size(); ++i)
        if (lines[i].trim().contains(String("DATA:"), true))
            return i + 1;
    return lines.size();
}

// "tabulated nk": every row of three numbers after "DATA:" is (wl, n, k).
bool readTabulatedNk(const StringVector& lines, ComplexIorRecord& record)
{
    for (u64 i = afterDataKey(lines); i < lines.size(); ++i) {
        const StringVector f = fieldsOf(lines[i]);
        if (f.size() != 3)
            continue;
        double v[3] = {0, 0, 0};
        if (!parseAll(f, v))
            continue;
        const double wavelength = v[0] * 1000.0;
        if (!appendFinite(record.iorN, wavelength, v[1], i) || !appendFinite(record.iorK, wavelength, v[2], i))
            return false;
    }
    return true;
}

// "tabulated k" and "tabulated n" entries: rows of two numbers (wl, value)
// inside an entry of that type; rows of other entries (formulas and their
// coefficients) are passed over.
bool readTabulatedSingle(const StringVector& lines, ComplexIorRecord& record)
{
    SpectrumSamples* target = nullptr;
    for (u64 i = afterDataKey(lines); i < lines.size(); ++i) {
        const String line = lines[i].trim();
        if (line.contains(String("type:"), true)) {
            if (line.contains(String("tabulated k"), true))
                target = &record.iorK;
            else if (line.contains(String("tabulated n"), true))
                target = &record.iorN;
            else
                target = nullptr;
            continue;
        }
        if (!target)
            continue;
        const StringVector f = fieldsOf(line);
        if (f.size() != 2)
            continue;
        double v[2] = {0, 0};
        if (!parseAll(f, v))
            continue;
        if (!appendFinite(*target, v[0] * 1000.0, v[1], i))
            return false;
    }
    return true;
}

// Reads a whole regular file of at most kMaxIorDataBytes; false (logged when
// the file exists but cannot be used) otherwise.
bool readCappedFile(const Path& path, String& text)
{
    const Path queried(path.input(), true);
    if (!queried.isFile())
        return false;
    if (oversized(queried.size(), "IOR file"))
        return false;
    File file;
    if (!file.open(queried.canonical(), File::Read, File::Text)) {
        // A FIFO or a device is refused by the open, which says so.
        if (!file.error().isEmpty())
            logError("%s", file.error().buf());
        return false;
    }
    if (oversized(file.len(), "IOR file"))
        return false;
    // An empty file reads as false: nothing to read, and nothing to say.
    return file.read(text);
}

// Absorption form: a constant index and a regularly tabulated absorption
// coefficient spectrum (metres, converted to nanometres).
bool readAbsorption(const TiXmlDocument& doc, const TiXmlElement* table, ComplexIorRecord& record)
{
    resetComplexIorTables(record);
    double ior = 0;
    if (!xmlPathAsDouble(&doc, String("scenedata.medium.basic.ior"), ior)) {
        logError("Failed to find/parse ior.");
        return false;
    }
    double start = 0;
    if (!xmlChildAsDouble(table->FirstChildElement("start_wavelength"), start)) {
        logError("Failed to find/parse start_wavelength.");
        return false;
    }
    double end = 0;
    if (!xmlChildAsDouble(table->FirstChildElement("end_wavelength"), end)) {
        logError("Failed to find/parse end_wavelength.");
        return false;
    }
    if (!std::isfinite(ior) || !std::isfinite(start) || !std::isfinite(end)) {
        logError("Non-finite ior or wavelength range in absorption data; no spectrum is read.");
        return false;
    }
    const TiXmlElement* valuesElement = table->FirstChildElement("values");
    if (!valuesElement) {
        logError("Failed to find absorption values.");
        return false;
    }
    // An element without text reads as the empty text.
    String text;
    readCleanText(valuesElement, text);
    const StringVector tokens = fieldsOf(text.replace('\n', ' '));
    if (tokens.size() == 0) {
        logError("Failed to parse absorption values.");
        return false;
    }
    if (tokens.size() < 5) {
        logError("Need at least 5 absorption values (found %d)", low32(tokens.size()));
        return false;
    }
    u64 expected = 0;
    if (!xmlChildAsUInt(table->FirstChildElement("num_values"), expected))
        expected = tokens.size();
    if (expected != tokens.size()) {
        logError("Expected %d absorption values, found %d.", low32(expected), low32(tokens.size()));
        return false;
    }
    // expected equals the token count, at least 5: the step is well defined.
    const double step = (end - start) / double(expected - 1);
    for (u64 i = 0; i < tokens.size(); ++i) {
        const double wavelength = (start + double(i) * step) * 1e9;
        double v = 0;
        if (!tokens[i].parse(v)) {
            logError("Failed to parse absorption value %d: %s", low32(i), tokens[i].buf());
            return false;
        }
        if (!std::isfinite(wavelength) || !std::isfinite(v * 1e-7)) {
            logError("Absorption value %d: non-finite wavelength or value; no spectrum is read.", low32(i));
            return refuse(record);
        }
        record.iorN.push_back(Vec2(wavelength, ior));
        record.iorK.push_back(Vec2(wavelength, v * 1e-7));
    }
    return finishCurves(record);
}

} // namespace

void sortByWavelength(SpectrumSamples& samples)
{
    const auto byWavelength = [](const Vec2& a, const Vec2& b) { return a.x < b.x; };
    if (!std::is_sorted(samples.begin(), samples.end(), byWavelength))
        std::stable_sort(samples.begin(), samples.end(), byWavelength);
}

bool readIorText(const String& text, ComplexIorRecord& record)
{
    resetComplexIorTables(record);
    if (oversized(text.len(), "IOR data"))
        return false;
    const String blanked = text.replace('\t', ' ');
    const StringVector lines = blanked.split('\n', true);

    bool ok = true;
    if (blanked.contains(String("wl n"), true))
        ok = readTwoColumn(lines, record);
    else if (blanked.contains(String("tabulated nk"), true))
        ok = readTabulatedNk(lines, record);
    else if (blanked.contains(String("tabulated k"), true) || blanked.contains(String("tabulated n"), true))
        ok = readTabulatedSingle(lines, record);
    if (!ok)
        return refuse(record);
    return finishCurves(record);
}

bool readTabulatedData(const TiXmlElement* element, TabulatedData& table)
{
    if (!table.readFrom(element))
        return false;
    if (!std::isfinite(table.startWavelength) || !std::isfinite(table.endWavelength)) {
        table.values.clear();
        table.valid = 0;
        table.message = "Non-finite wavelength range in <values> data.";
        return false;
    }
    if (table.endWavelength < table.startWavelength) {
        table.values.clear();
        table.valid = 0;
        table.message = String::format("Descending wavelengths in <values> data: start %g, end %g.",
                                       table.startWavelength, table.endWavelength);
        return false;
    }
    for (u64 i = 0; i < table.values.size(); ++i) {
        if (!std::isfinite(table.values[i].wavelength) || !std::isfinite(table.values[i].value)) {
            table.message =
                String::format("Non-finite number in <values> data at element %d.", low32(i));
            table.values.clear();
            table.valid = 0;
            return false;
        }
    }
    return true;
}

bool readIorXml(const String& text, ComplexIorRecord& record)
{
    resetComplexIorTables(record);
    if (oversized(text.len(), "IOR data"))
        return false;
    if (text.trim().isEmpty())
        return false;
    // Rows are lines: the parser must keep line feeds in element text. This is
    // a process-wide parser setting that every reader of optical data wants.
    TiXmlBase::SetCondenseWhiteSpace(false);
    // The parser steps over a UTF-8 sequence by the length its lead byte
    // claims; zeros after the text stop a cut-off sequence at the end.
    std::string padded(text.buf(), text.len());
    padded.append(8, '\0');
    if (!xmlNestingWithinLimit(padded, kMaxXmlDepth)) {
        logWarning("IOR data is not a readable XML document: elements nested deeper than %d levels.", kMaxXmlDepth);
        return false;
    }
    TiXmlDocument doc;
    doc.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) {
        // A broken document gives nothing, not the part read before the break.
        // Text that does not even start like XML (the text reader's forms,
        // plain junk) is left to the caller's own message.
        if (!text.trim().startsWith(String("<")))
            return false;
        logWarning("IOR data is not a readable XML document: %s (line %d, column %d).", doc.ErrorDesc(),
                   doc.ErrorRow(), doc.ErrorCol());
        return false;
    }

    const TiXmlElement* absorption =
        xmlPathElement(&doc, String("scenedata.medium.basic.absorption_coefficient_spectrum.regular_tabulated"));
    if (!absorption)
        absorption =
            xmlPathElement(&doc, String("scenedata.medium.basic.absorption_coefficient.constant.regular_tabulated"));
    if (absorption)
        return readAbsorption(doc, absorption, record);

    const TiXmlElement* specular = xmlPathElement(&doc, String("scenedata.material.specular"));
    if (!specular)
        return false;
    resetComplexIorTables(record);
    const bool erc = readTabulatedData(specular->FirstChildElement("tabulated_external_reflection_coefficient"),
                                       record.externalReflection);
    const bool irc = readTabulatedData(specular->FirstChildElement("tabulated_internal_reflection_coefficient"),
                                       record.internalReflection);
    const bool tc =
        readTabulatedData(specular->FirstChildElement("tabulated_transmission_coefficient"), record.transmission);
    return erc && irc && tc;
}

bool readIorTextFile(const Path& path, ComplexIorRecord& record)
{
    resetComplexIorTables(record);
    String text;
    if (!readCappedFile(path, text))
        return false;
    return readIorText(text, record);
}

bool readIorXmlFile(const Path& path, ComplexIorRecord& record)
{
    resetComplexIorTables(record);
    String text;
    if (!readCappedFile(path, text))
        return false;
    return readIorXml(text, record);
}

} // namespace ox::nodes
