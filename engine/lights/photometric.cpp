/*
 * Reads IES and EULUMDAT light distribution files into a table of intensities and answers lookups
 * by polar angle and azimuth. A file is loaded whole into memory under a size cap and walked by a
 * line cursor; the IES reader changes to a free-form number cursor after its TILT line, while the
 * EULUMDAT reader stays at one field per line. PhotometricTable::loadText picks the reader by the
 * path's ending, then stores the values, ranges, symmetry and index scales that intensity() relies
 * on. Messages pass through one process-wide map under a mutex, which keeps a single message per
 * path.
 */
#include "engine/lights/photometric.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <limits>
#include <mutex>
#include <string>

#include <ox/ds/hashmap.h>
#include <ox/fs.h>
#include <ox/log.h>
#include <tovra_sdk/handles.h>

namespace ox::tovra {

namespace {

// ---- reading helpers ---------------------------------------------------------

// Whole file into memory, capped: a photometric file is a few kilobytes.
bool readWholeFile(const String& path, std::string& out, String& error)
{
    // A FIFO or a device is refused without waiting in its open.
    String refusal;
    // An empty path never reaches the open call; it leaves refusal empty and so ends in the
    // general read error below.
    std::FILE* f = path.isEmpty() ? nullptr : fs::FopenRegular(path, &refusal);
    if (f == nullptr) {
        error = refusal.isEmpty() ? String("Failed reading file: ") + path : refusal;
        return false;
    }
    out.clear();
    char chunk[65536];
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof(chunk), f);
        if (n == 0)
            break;
        // The test comes before the append, so the buffer never grows past the cap; a file of
        // exactly the cap's size is still accepted.
        if (out.size() + n > kPhotometricMaxFileBytes) {
            error = String("File too large: ") + path;
            ok = false;
            break;
        }
        out.append(chunk, n);
    }
    // fread returns 0 both at the end of the file and on a read error, so ferror has to tell the
    // two apart; otherwise a cut-off file would be parsed as a complete one.
    if (ok && std::ferror(f)) {
        error = String("Failed reading file: ") + path;
        ok = false;
    }
    std::fclose(f);
    return ok;
}

// Line by line over text in memory; line ends are LF or CR LF. Like a stream's
// getline, text after the last line end is a line only when it is not empty.
class LineCursor {
public:
    LineCursor(const char* text, u64 size) : m_text(text), m_size(size) {}

    // Returns the next line without its line end and moves past it. With "a\r\nb" the first call
    // gives "a" and leaves the position at 3, the second gives "b", the third returns false.
    bool next(String& line)
    {
        if (m_pos >= m_size)
            return false;
        const char* start = m_text + m_pos;
        const void* nl = std::memchr(start, '\n', m_size - m_pos);
        u64 end = nl ? static_cast<u64>(static_cast<const char*>(nl) - m_text) : m_size;
        m_pos = nl ? end + 1 : m_size;
        // The comparison with the line's start keeps an empty line from looking at the byte before
        // it, which for the first line would lie in front of the buffer.
        if (end > static_cast<u64>(start - m_text) && m_text[end - 1] == '\r')
            --end;
        // Through std::string: the text is not zero-terminated, and String
        // reads a length of 0 as "up to the zero byte".
        line = String(std::string(start, end - static_cast<u64>(start - m_text)).c_str());
        return true;
    }
    // Offset of the first byte not yet consumed. readIesText uses it to hand the rest of the text
    // to a NumberCursor once the TILT line is found.
    u64 position() const { return m_pos; }

private:
    // Borrowed, not copied: the text must outlive the cursor.
    const char* m_text;
    u64 m_size;
    u64 m_pos = 0;
};

// A decimal number at p (sign, digits, fraction, exponent) as a finite f32.
// Hexadecimal, "inf" and "nan" are not numbers here. On success p moves past it.
bool scanDecimal(const char*& p, const char* end, float& out)
{
    const char* q = p;
    if (q < end && (*q == '+' || *q == '-'))
        ++q;
    int digits = 0;
    while (q < end && *q >= '0' && *q <= '9') {
        ++q;
        ++digits;
    }
    if (q < end && *q == '.') {
        ++q;
        while (q < end && *q >= '0' && *q <= '9') {
            ++q;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    // The exponent is taken only when at least one digit follows it. In "12e+" the number is 12
    // and p stops at the 'e', so the leftover characters are met by the next read.
    if (q < end && (*q == 'e' || *q == 'E')) {
        const char* e = q + 1;
        if (e < end && (*e == '+' || *e == '-'))
            ++e;
        if (e < end && *e >= '0' && *e <= '9') {
            while (e < end && *e >= '0' && *e <= '9')
                ++e;
            q = e;
        }
    }
    // strtof needs a terminated string and would by itself accept forms such as hexadecimal, so it
    // sees only the characters matched above: "0x10" yields 0 and leaves p at the 'x'.
    const std::string token(p, q);
    errno = 0;
    const float v = std::strtof(token.c_str(), nullptr);
    // A value too large for a float, such as 1e50, comes back as infinity and is refused; p and
    // out stay as they were.
    if (!std::isfinite(v))
        return false;
    out = v;
    p = q;
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The numbers after the IES header: blanks, commas and line ends separate them.
class NumberCursor {
public:
    NumberCursor(const char* p, const char* end) : m_p(p), m_end(end) {}

    // Skips any run of separators, then reads one number. At the end of the text, or at a
    // character that starts no number, it returns false and v is left alone.
    bool real(float& v)
    {
        while (m_p < m_end && (isBlank(*m_p) || *m_p == ','))
            ++m_p;
        return m_p < m_end && scanDecimal(m_p, m_end, v);
    }
    bool integer(i32& v)
    {
        float f = 0.0f;
        // Casting a float outside the i32 range is undefined behaviour, so the range is tested
        // first; 2147483648.0f is the first float above it. Integers travel through a float here,
        // so they are exact only up to 16777216 in magnitude, and a count written as "2.0" is
        // accepted.
        if (!real(f) || !(f > -2147483648.0f && f < 2147483648.0f))
            return false;
        v = static_cast<i32>(f); // truncation towards zero
        return true;
    }

private:
    const char* m_p;
    const char* m_end;
};

String propertyError(const char* name, const String& path)
{
    return String::format("Error reading <%s> property: ", name) + path;
}
String countError(const char* name, const String& path)
{
    return String::format("Invalid count in <%s> property: ", name) + path;
}
String valueError(const char* name, const String& path)
{
    return String::format("Invalid value in <%s> property: ", name) + path;
}

// ---- EULUMDAT line fields ------------------------------------------------------

// An integer at the start of the line (after white space); trailing text is
// ignored. False for no digits or a value outside i32.
bool lineInteger(const String& line, i32& v)
{
    const char* p = line.buf();
    while (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f')
        ++p;
    const char* q = p;
    if (*q == '+' || *q == '-')
        ++q;
    // strtoll returns 0 when it finds no digits, which would look like a real zero, so a digit is
    // required up front.
    if (!(*q >= '0' && *q <= '9'))
        return false;
    errno = 0;
    char* endp = nullptr;
    const long long x = std::strtoll(p, &endp, 10);
    if (errno == ERANGE || x < std::numeric_limits<i32>::min() || x > std::numeric_limits<i32>::max())
        return false;
    v = static_cast<i32>(x);
    return true;
}

// Real counterpart of lineInteger: leading white space is skipped, text after the number is
// ignored, and v is unchanged on failure.
bool lineReal(const String& line, float& v)
{
    const char* p = line.buf();
    const char* end = p + line.len();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f'))
        ++p;
    return scanDecimal(p, end, v);
}

// Reads one field per line, so the order of calls is the order of the file. A missing line is an
// error and returns false; a line that is there but holds no number only sets the warning. It
// keeps references to the caller's path, error and warning strings, which must outlive it.
class LdtReader {
public:
    LdtReader(const String& path, const char* text, u64 size, String& error, String& warning)
        : m_path(path), m_lines(text, size), m_error(error), m_warning(warning)
    {
    }

    bool text(const char* name, String& out)
    {
        if (!m_lines.next(out)) {
            m_error = propertyError(name, m_path);
            return false;
        }
        return true;
    }
    bool integer(const char* name, i32& out)
    {
        String line;
        if (!text(name, line))
            return false;
        // On an unreadable number out keeps the value the caller gave it and reading goes on,
        // since the line was consumed and the fields after it still line up.
        if (!lineInteger(line, out))
            m_warning = "Some values could not be read";
        return true;
    }
    bool real(const char* name, float& out)
    {
        String line;
        if (!text(name, line))
            return false;
        if (!lineReal(line, out))
            m_warning = "Some values could not be read";
        return true;
    }
    // A list of angles or intensities: negative values describe nothing.
    bool nonNegative(const char* name, float& out)
    {
        // An unreadable entry passes as the caller's initial value. The list loops in readLdtText
        // start from 0, so such an entry is stored as 0 and the list keeps its full length.
        if (!real(name, out))
            return false;
        if (out < 0.0f) {
            m_error = valueError(name, m_path);
            return false;
        }
        return true;
    }
    String& error() { return m_error; }

private:
    const String& m_path;
    LineCursor m_lines;
    String& m_error;
    String& m_warning;
};

// ---- message log ---------------------------------------------------------------

std::mutex& logMutex()
{
    // A local static is built on first use, in a thread-safe way, so logging works even when
    // called during the start-up of other static objects.
    static std::mutex m;
    return m;
}
// Message per file path. Touch it only while holding logMutex().
ox::ds::HashMap<String, String>& logMap()
{
    static ox::ds::HashMap<String, String> map;
    return map;
}

bool endsWithNoCase(const String& s, const char* suffix)
{
    const u64 n = std::strlen(suffix);
    // Without this test a string shorter than the suffix would make the pointer below start before
    // the buffer.
    if (s.len() < n)
        return false;
    return String::compareNoCase(s.buf() + s.len() - n, suffix) == 0;
}

} // namespace

// ---- small text helpers ----------------------------------------------------------

bool textAfter(const char* marker, const String& line, String& result)
{
    // The marker may stand anywhere in the line, and the result is all that follows it after
    // spaces: "IESNA" in "IESNA:LM-63-2002" gives ":LM-63-2002".
    const char* at = std::strstr(line.buf(), marker);
    if (at == nullptr)
        return false;
    const char* p = at + std::strlen(marker);
    while (*p == ' ')
        ++p;
    // A marker with nothing but spaces after it counts as not found, and result is left unchanged.
    if (*p == '\0')
        return false;
    result = String(p);
    return true;
}

bool parseIesKeyword(const String& line, std::map<String, String, StringLess>& map)
{
    const char* text = line.buf();
    // The key runs from the first '[' to the last ']' of the line: "[TEST] ABC" stores ABC under
    // TEST. A line without such a pair, or without text after it, adds nothing.
    const char* open = std::strchr(text, '[');
    const char* close = std::strrchr(text, ']');
    if (open == nullptr || close == nullptr || close < open + 1)
        return false;
    const String key(std::string(open + 1, close).c_str());
    String value;
    if (!textAfter((key + "]").buf(), line, value))
        return false;
    map.emplace(key, value); // the first occurrence wins
    return true;
}

// ---- readers ----------------------------------------------------------------------

bool readIesText(const String& path, const char* text, u64 size, String& error, String& warning, IesData& data)
{
    // Starting from a fresh object matters because the lists are filled with push_back; a reused
    // one would keep its old entries in front. After a failure data holds whatever was read up to
    // that point.
    data = IesData();
    LineCursor lines(text, size);
    String line;
    lines.next(line);
    if (!textAfter("IESNA", line, data.version))
        warning = String("First line did not start with IESNA ") + path;

    bool tilt = false;
    // Every line before TILT= is tried as a keyword line and the result is ignored, so free text
    // in the header does no harm. The loop must stop right at the TILT line because the numbers
    // begin on the next one.
    while (lines.next(line)) {
        if (textAfter("TILT=", line, data.tilt)) {
            tilt = true;
            break;
        }
        parseIesKeyword(line, data.keywords);
    }
    if (!tilt) {
        error = String("TILT propertie not found: ") + path;
        return false;
    }

    // From here on line ends mean nothing: all values come from this one cursor, so the reads
    // below must keep the order of the file, and leaving one out would shift every later field.
    NumberCursor nums(text + lines.position(), text + size);
    auto fail = [&](const char* name) {
        error = propertyError(name, path);
        return false;
    };
    // Only INCLUDE puts a tilt block into the file itself: geometry, count, all angles, then all
    // factors. It has to be consumed even by a caller that does not need it, or the lamp count
    // would be read from its numbers.
    if (data.tilt == "INCLUDE") {
        if (!nums.integer(data.lampToLuminaireGeometry))
            return fail("lamp to luminaire geometry");
        if (!nums.integer(data.numTiltAngles))
            return fail("#tilt angles");
        if (data.numTiltAngles < 0 || data.numTiltAngles > kPhotometricMaxAngles) {
            error = countError("#tilt angles", path);
            return false;
        }
        for (i32 k = 0; k < data.numTiltAngles; ++k) {
            float v = 0.0f;
            if (!nums.real(v))
                return fail("angles");
            data.tiltAngles.push_back(v);
        }
        for (i32 k = 0; k < data.numTiltAngles; ++k) {
            float v = 0.0f;
            if (!nums.real(v))
                return fail("angles");
            data.tiltFactors.push_back(v);
        }
    }
    if (!nums.integer(data.numLamps))
        return fail("#lamps");
    if (!nums.integer(data.lumensPerLamp))
        return fail("lumens/lamp");
    if (!nums.real(data.candelaMultiplier))
        return fail("multiplier");
    if (!nums.integer(data.numVerticalAngles))
        return fail("#vertical angles");
    if (data.numVerticalAngles < 0 || data.numVerticalAngles > kPhotometricMaxAngles) {
        error = countError("#vertical angles", path);
        return false;
    }
    if (!nums.integer(data.numHorizontalAngles))
        return fail("#horizontal angles");
    // The product is formed in 64 bits so that it cannot overflow before it is compared. It bounds
    // the number of candela values the loop at the end will store.
    if (data.numHorizontalAngles < 0 || data.numHorizontalAngles > kPhotometricMaxAngles ||
        i64(data.numVerticalAngles) * data.numHorizontalAngles > kPhotometricMaxValues) {
        error = countError("#horizontal angles", path);
        return false;
    }
    if (!nums.integer(data.photometricType))
        return fail("photometric type");
    if (!nums.integer(data.unitsType))
        return fail("units type");
    if (!nums.real(data.width))
        return fail("width");
    if (!nums.real(data.length))
        return fail("length");
    if (!nums.real(data.height))
        return fail("height");
    if (!nums.real(data.ballastFactor))
        return fail("ballast factor");
    if (!nums.real(data.futureUse))
        return fail("future use");
    if (!nums.real(data.inputWatts))
        return fail("input watts");

    // Angles are degrees of a sphere; outside [0, 360] the file is damaged.
    auto angles = [&](i32 count, std::vector<float>& list, float& lo, float& hi, const char* name) {
        // The start values are reversed on purpose, so the first angle replaces both. With a count
        // of 0 they stay at 360 and -360, and loadText then rejects the table because its minimum
        // is not 0.
        lo = 360.0f;
        hi = -360.0f;
        for (i32 k = 0; k < count; ++k) {
            float v = 0.0f;
            if (!nums.real(v))
                return fail(name);
            if (!(v >= 0.0f && v <= 360.0f)) {
                error = valueError(name, path);
                return false;
            }
            list.push_back(v);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        return true;
    };
    if (!angles(data.numVerticalAngles, data.verticalAngles, data.verticalMin, data.verticalMax, "vertical angles"))
        return false;
    if (!angles(data.numHorizontalAngles, data.horizontalAngles, data.horizontalMin, data.horizontalMax,
                "horizontal angles"))
        return false;
    data.candelaMax = 0.0f;
    const i64 count = i64(data.numVerticalAngles) * data.numHorizontalAngles;
    // Values come one horizontal angle after another, with the vertical angle running fastest.
    // They are stored in that order, which is the layout intensity() indexes.
    for (i64 k = 0; k < count; ++k) {
        float v = 0.0f;
        if (!nums.real(v))
            return fail("candela values");
        if (v < 0.0f) {
            error = valueError("candela values", path);
            return false;
        }
        data.candela.push_back(v);
        data.candelaMax = std::max(data.candelaMax, v);
    }
    return true;
}

bool readIes(const String& path, String& error, String& warning, IesData& data)
{
    std::string bytes;
    if (!readWholeFile(path, bytes, error))
        return false;
    return readIesText(path, bytes.data(), bytes.size(), error, warning, data);
}

bool readLdtText(const String& path, const char* text, u64 size, String& error, String& warning, LdtData& data)
{
    data = LdtData();
    LdtReader r(path, text, size, error, warning);
    // The || chains run left to right and stop at the first failure, so each call takes the line
    // its position stands for. Swapping two calls would swap their fields without any error.
    if (!r.text("Manufacturer", data.manufacturer) || !r.integer("Type", data.ityp) ||
        !r.integer("Symmetry", data.isym) || !r.integer("Mc", data.mc))
        return false;
    if (data.isym < 0 || data.isym > 4) {
        error = "Error reading light symmetry";
        return false;
    }
    if (data.mc < 0 || data.mc > kPhotometricMaxAngles) {
        error = countError("Mc", path);
        return false;
    }
    // Planes stored in the file, 1-based (Mc is checked, so no sum overflows).
    const i32 mc = data.mc;
    // Symmetry decides how many of the mc planes are stored. For mc = 24: case 0 gives planes 1 to
    // 24, case 1 only plane 1, case 2 planes 1 to 13, case 3 planes 19 to 31 and case 4 planes 1
    // to 7. Only the difference of the two ends is used later, so an end above mc is harmless.
    switch (data.isym) {
    case 0: data.mc1 = 1, data.mc2 = mc; break;
    case 1: data.mc1 = 1, data.mc2 = 1; break;
    case 2: data.mc1 = 1, data.mc2 = mc / 2 + 1; break;
    case 3: data.mc1 = 3 * mc / 4 + 1, data.mc2 = data.mc1 + mc / 2; break;
    default: data.mc1 = 1, data.mc2 = mc / 4 + 1; break;
    }
    if (!r.real("Dc", data.dc) || !r.integer("Ng", data.ng))
        return false;
    // With isym 0 and mc 0 the range is empty and the count is 0. The limit on planes * ng also
    // bounds the intensity loop at the end.
    const i64 planes = std::max<i64>(0, i64(data.mc2) - data.mc1 + 1);
    if (data.ng < 0 || data.ng > kPhotometricMaxAngles || planes * data.ng > kPhotometricMaxValues) {
        error = countError("Ng", path);
        return false;
    }
    if (!r.real("Dg", data.dg) || !r.text("Measurement report number", data.reportNumber) ||
        !r.text("Luminaire name", data.luminaireName) || !r.text("Luminaire number", data.luminaireNumber) ||
        !r.text("File name", data.fileName) || !r.text("Date/user", data.dateUser) ||
        !r.integer("Length/diameter of luminaire", data.luminaireLength) ||
        !r.integer("Width of luminaire", data.luminaireWidth) ||
        !r.integer("Height of luminaire", data.luminaireHeight) ||
        !r.integer("Length/diameter of luminous area", data.areaLength) ||
        !r.integer("Width of luminous area", data.areaWidth) ||
        !r.integer("Height of luminous area C0-plane", data.areaHeightC0) ||
        !r.integer("Height of luminous area C90-plane", data.areaHeightC90) ||
        !r.integer("Height of luminous area C180-plane", data.areaHeightC180) ||
        !r.integer("Height of luminous area C270-plane", data.areaHeightC270) ||
        !r.real("Downward flux fraction", data.downwardFluxFraction) ||
        !r.real("Light output ratio luminaire", data.lightOutputRatio) ||
        !r.real("Conversion factor for luminous intensities", data.conversionFactor) ||
        !r.integer("Tilt of luminaire during measurement", data.tilt) ||
        !r.integer("Number of standard sets of lamps", data.numLampSets))
        return false;
    // This check has to come before the cast to size_t, where a negative count would turn into a
    // huge size for resize.
    if (data.numLampSets < 0 || data.numLampSets > kPhotometricMaxLampSets) {
        error = countError("Number of standard sets of lamps", path);
        return false;
    }
    const size_t n = static_cast<size_t>(data.numLampSets);
    data.lampSets.resize(n);
    for (size_t k = 0; k < n; ++k)
        if (!r.integer("Number of lamps", data.lampSets[k].numLamps))
            return false;
    for (size_t k = 0; k < n; ++k)
        if (!r.text("Type of lamps", data.lampSets[k].type))
            return false;
    for (size_t k = 0; k < n; ++k)
        if (!r.integer("Total luminous flux", data.lampSets[k].totalFlux))
            return false;
    for (size_t k = 0; k < n; ++k)
        if (!r.integer("Color appearance", data.lampSets[k].colourAppearance))
            return false;
    for (size_t k = 0; k < n; ++k)
        if (!r.integer("Color rendering group", data.lampSets[k].colourRenderingGroup))
            return false;
    for (size_t k = 0; k < n; ++k)
        if (!r.real("Wattage including ballast", data.lampSets[k].wattage))
            return false;
    for (float& ratio : data.directRatios)
        if (!r.real("Direct ratios for room indices k = 0.6 ... 5", ratio))
            return false;
    // All mc angles are listed even when symmetry stores fewer planes. With mc = 24, isym = 4 and
    // ng = 37 the file holds 24 C angles, 37 gamma angles and 7 * 37 = 259 intensities.
    for (i32 k = 0; k < data.mc; ++k) {
        float v = 0.0f;
        if (!r.nonNegative("Angles C", v))
            return false;
        data.cAngles.push_back(v);
    }
    for (i32 k = 0; k < data.ng; ++k) {
        float v = 0.0f;
        if (!r.nonNegative("Angles G", v))
            return false;
        data.gammaAngles.push_back(v);
    }
    for (i64 k = 0; k < planes * data.ng; ++k) {
        float v = 0.0f;
        if (!r.nonNegative("Luminous intensity distribution", v))
            return false;
        data.intensities.push_back(v);
    }
    return true;
}

bool readLdt(const String& path, String& error, String& warning, LdtData& data)
{
    std::string bytes;
    if (!readWholeFile(path, bytes, error))
        return false;
    return readLdtText(path, bytes.data(), bytes.size(), error, warning, data);
}

// ---- message log -----------------------------------------------------------------

void logOncePerFile(const String& path, const String& message, bool warning)
{
    // The lock spans lookup, insertion and output, so two threads loading the same file cannot
    // both report it. The first message for a path stays; later ones are dropped even if their
    // text differs.
    std::lock_guard<std::mutex> lock(logMutex());
    if (logMap().contains(path))
        return;
    logMap().set(path, message);
    if (warning)
        ox::logWarning("%s", message.buf());
    else
        ox::logError("%s", message.buf());
}

String loggedPhotometricMessage(const String& path)
{
    // The message is copied while the lock is held, since the pointer from find refers into a map
    // that another thread may change afterwards. A path without a message gives an empty string.
    std::lock_guard<std::mutex> lock(logMutex());
    const String* m = logMap().find(path);
    return m ? *m : String();
}

// ---- path and table -------------------------------------------------------------

String iesFilePath(const tovra_sdk::Node& node)
{
    // An empty result stands for both an unresolved path and a file with any other extension, so
    // callers need to test only for that.
    const String path = node.scene().resolveInputPath(node, false);
    if (path.isEmpty())
        return String();
    if (endsWithNoCase(path, ".ies") || endsWithNoCase(path, ".ldt"))
        return path;
    return String();
}

// The largest float below n - 1, used to scale a position in [0, 1] to a sample index. Truncating
// the product gives at most n - 2, so index + 1 is always a valid neighbour. For n = 2 the result
// is 0.99999994.
float PhotometricTable::scaleBelow(u32 n)
{
    if (n < 2)
        return 0.0f;
    const float top = static_cast<float>(n - 1);
    u32 bits = 0;
    std::memcpy(&bits, &top, sizeof(bits));
    // For a positive float, lowering the bit pattern by one gives the next smaller float. The
    // early return for n < 2 keeps 0 out of this step, where the pattern would wrap round to a
    // NaN.
    --bits;
    float r = 0.0f;
    std::memcpy(&r, &bits, sizeof(r));
    return r;
}

bool PhotometricTable::setValues(const float* data, u32 count)
{
    return values.assign(data, data + count);
}

// Reads the file and passes its text on to loadText. A file that cannot be read is logged once and
// leaves the table as it was.
bool PhotometricTable::load(const String& path)
{
    const bool ldt = endsWithNoCase(path, "ldt");
    std::string bytes;
    String error;
    if (!readWholeFile(path, bytes, error)) {
        logOncePerFile(path, String::format(ldt ? "LDT loader: %s" : "IES loader: %s", error.buf()), false);
        return false;
    }
    return loadText(path, bytes.data(), bytes.size());
}

bool PhotometricTable::loadText(const String& path, const char* text, u64 size)
{
    // The ending alone selects the format; anything that does not end in "ldt" is read as IES.
    const bool ldt = endsWithNoCase(path, "ldt");
    const char* prefix = ldt ? "LDT loader: %s" : "IES loader: %s";
    String error, warning;
    IesData ies;
    LdtData eulumdat;
    const bool ok = ldt ? readLdtText(path, text, size, error, warning, eulumdat)
                        : readIesText(path, text, size, error, warning, ies);

    // The lookup interpolates along the polar axis, so it needs two samples;
    // a file without them cannot shape the light.
    i64 planes = 0;
    if (ok && error.isEmpty() && ldt) {
        planes = i64(eulumdat.mc2) - eulumdat.mc1 + 1;
        if (planes < 1)
            error = String("No C-planes of intensities stored: ") + path;
        else if (eulumdat.ng < 2)
            error = String("Fewer than two intensities per C-plane: ") + path;
    }
    // The error is logged before the warning because logOncePerFile keeps the first message for a
    // path, and the error is the one that explains the failure.
    if (!ok || !error.isEmpty()) {
        if (!error.isEmpty())
            logOncePerFile(path, String::format(prefix, error.buf()), false);
        if (!warning.isEmpty())
            logOncePerFile(path, String::format(prefix, warning.buf()), true);
        return false;
    }
    if (!warning.isEmpty())
        logOncePerFile(path, String::format(prefix, warning.buf()), true);

    if (ldt) {
        // The values are stored before the dimensions, and a failure here leaves the old
        // dimensions in place; intensity() compares the two before it reads.
        if (!setValues(eulumdat.intensities.data(), static_cast<u32>(eulumdat.intensities.size())))
            return false;
        numVertical = static_cast<u32>(eulumdat.ng);
        numHorizontal = static_cast<u32>(planes);
        verticalMin = 0.0f;
        verticalMax = 1.5707964f;
        horizontalMin = 0.0f;
        horizontalMax = 6.2831855f;
        symmetry = static_cast<i32>(planes == 1 ? PhotometricSymmetry::single : PhotometricSymmetry::full);
    } else {
        if (!setValues(ies.candela.data(), static_cast<u32>(ies.candela.size())))
            return false;
        numHorizontal = static_cast<u32>(ies.numHorizontalAngles);
        numVertical = static_cast<u32>(ies.numVerticalAngles);
        const float toRadians = 0.017453292f;
        horizontalMin = ies.horizontalMin * toRadians;
        horizontalMax = ies.horizontalMax * toRadians;
        verticalMin = ies.verticalMin * toRadians;
        verticalMax = ies.verticalMax * toRadians;
        // The horizontal range tells how much of the circle the file covers: 0 to 90 is mirrored
        // twice, 0 to 180 once, 0 to 360 is used as it is, and a single angle at 0 means the light
        // is the same all round. Exact comparison works since these whole degrees are exact as
        // floats.
        PhotometricSymmetry s = PhotometricSymmetry::unsupported;
        if (ies.horizontalMin == 0.0f) {
            if (ies.numHorizontalAngles == 1)
                s = PhotometricSymmetry::single;
            else if (ies.horizontalMax == 90.0f)
                s = PhotometricSymmetry::quadrant;
            else if (ies.horizontalMax == 180.0f)
                s = PhotometricSymmetry::bilateral;
            else if (ies.horizontalMax == 360.0f)
                s = PhotometricSymmetry::full;
        }
        // The polar range must start at straight 0 and end at 90 or 180. This also turns away
        // files with fewer than two vertical angles, whose minimum and maximum cannot meet both
        // conditions.
        if (ies.verticalMin != 0.0f || (ies.verticalMax != 90.0f && ies.verticalMax != 180.0f))
            s = PhotometricSymmetry::unsupported;
        symmetry = static_cast<i32>(s);
    }
    // The scales depend on the counts, so they must be recomputed whenever numHorizontal or
    // numVertical changes; intensity() trusts them to keep its indices in bounds.
    horizontalScale = scaleBelow(numHorizontal);
    verticalScale = scaleBelow(numVertical);
    // An unsupported layout returns false although the values are already stored; intensity()
    // answers 0 for it through its default case.
    return symmetry != static_cast<i32>(PhotometricSymmetry::unsupported);
}

float PhotometricTable::intensity(float polar, float azimuth) const
{
    // A table that does not hold the rows it declares is never read.
    if (numVertical < 2 || numHorizontal < 1 || values.size() < u64(numHorizontal) * numVertical)
        return 0.0f;
    // Position within the polar range, with samples taken as evenly spaced. The negated test also
    // catches NaN, including 0 / 0 from an empty range. Directions outside the range, and the
    // upper end itself, get no light.
    const float t = (polar - verticalMin) / (verticalMax - verticalMin);
    if (!(t >= 0.0f) || t >= 1.0f)
        return 0.0f;
    const float pi = 3.14159265358979323846f;
    float a = azimuth;
    float u = 0.0f;
    switch (static_cast<PhotometricSymmetry>(symmetry)) {
    // One plane serves all azimuths, so only the polar blend is needed. With 19 samples over 0 to
    // 90 degrees, 45 degrees gives t = 0.5 and s just under 9, so i = 8 and f is almost 1: in
    // effect sample 9.
    case PhotometricSymmetry::single: {
        const float s = t * verticalScale;
        const u32 i = static_cast<u32>(s);
        const float f = s - static_cast<float>(i);
        return (1.0f - f) * values[i] + f * values[i + 1];
    }
    case PhotometricSymmetry::quadrant:
        // Folds the circle onto the first quarter: 100 degrees becomes 80, 200 becomes 20 and 300
        // becomes 60. The factor 2/π then maps the quarter to [0, 1].
        if (a >= pi / 2 && a < pi)
            a = pi - a;
        else if (a >= pi && a < 3 * pi / 2)
            a = a - pi;
        else if (a >= 3 * pi / 2)
            a = 2 * pi - a;
        u = a * 0.6366198f;
        break;
    case PhotometricSymmetry::bilateral:
        // The second half mirrors the first: 270 degrees becomes 90, and the factor 1/π gives u =
        // 0.5.
        if (a >= pi)
            a = 2 * pi - a;
        u = a * 0.31830987f;
        break;
    case PhotometricSymmetry::full: u = a * 0.15915494f; break;
    default: return 0.0f;
    }
    // The azimuth is expected in [0, 2π]. Values outside it are clamped to an end of the table
    // rather than wrapped, and the negated test sends NaN to 0, so the casts below get a valid
    // number.
    if (!(u > 0.0f))
        u = 0.0f;
    if (u > 1.0f)
        u = 1.0f;
    const float s = t * verticalScale;
    const float r = u * horizontalScale;
    const u32 i = static_cast<u32>(s);
    const u32 j = static_cast<u32>(r);
    const float fs = s - static_cast<float>(i);
    const float fr = r - static_cast<float>(j);
    // Each horizontal angle owns a block of numVertical values, so stepping by numVertical moves
    // to the next plane at the same polar sample. The result blends along the polar axis in both
    // planes, then between the planes by fr.
    const u32 row = j * numVertical + i;
    const u32 next = numHorizontal > 1 ? row + numVertical : row; // one row: nothing to blend with
    return ((1.0f - fs) * values[row] + fs * values[row + 1]) * (1.0f - fr) +
           ((1.0f - fs) * values[next] + fs * values[next + 1]) * fr;
}

} // namespace ox::tovra
