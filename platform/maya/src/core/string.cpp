/*
 * Stores text as UTF-8 and converts it from and to UTF-16 and wide characters. The constructors
 * bring other encodings in through appendUtf8, and decodeUtf8 walks the bytes again wherever whole
 * characters matter, as in numChars, substring and toUtf16. Malformed input becomes U+FFFD during
 * conversion instead of raising an error. Appending, searching, comparing and formatting work on
 * the stored bytes directly.
 */
#include "tovra_host/host.h"

#include <maya/MString.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t cp)
{
    // Surrogates and values past the Unicode range have no valid UTF-8 form. Replacing them here
    // lets callers pass lone surrogates straight through.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 units to UTF-8; a surrogate without its partner becomes U+FFFD.
std::string fromUtf16(const char16_t* units, std::size_t n)
{
    std::string out;
    // One byte per unit is exact for ASCII text only; other text makes the string grow.
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Each half of the pair carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600, which is written as F0 9F 98 80.
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

// Decodes one code point at text[i], advancing i; malformed bytes give U+FFFD.
char32_t decodeUtf8(const std::string& text, std::size_t& i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    int extra = 0;
    char32_t cp = 0;
    // The smallest code point that needs this many bytes, used below to reject overlong forms.
    char32_t minimum = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1; cp = b0 & 0x1F; minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2; cp = b0 & 0x0F; minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3; cp = b0 & 0x07; minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    std::size_t k = i + 1;
    for (int e = 0; e < extra; ++e, ++k) {
        if (k >= text.size() || (byte(k) & 0xC0) != 0x80) {
            // Stops on the byte that broke the sequence without consuming it, so it is decoded
            // afresh. E2 82 41 gives U+FFFD and then the letter A.
            i = k;
            return kReplacement;
        }
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    i = k;
    // C0 80 decodes to 0, below the two-byte minimum of 0x80, so it yields U+FFFD with both bytes
    // consumed.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacement;
    return cp;
}

std::string numberText(double value)
{
    char buffer[64];
    // Seventeen significant digits let a double be read back exactly, at the price of longer text:
    // 0.1 becomes 0.10000000000000001, while 0.5 stays 0.5.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

} // namespace

MString::MString(const char* utf8) : m_text(utf8 ? utf8 : "") {}

MString::MString(const char* utf8, int byteLength)
{
    // A null pointer or a length of zero or less leaves the text empty. The length decides the
    // end, so embedded null bytes are kept.
    if (utf8 && byteLength > 0)
        m_text.assign(utf8, static_cast<std::size_t>(byteLength));
}

MString::MString(const char16_t* utf16)
{
    if (utf16)
        m_text = fromUtf16(utf16, std::char_traits<char16_t>::length(utf16));
}

MString::MString(const char16_t* utf16, int unitLength)
{
    if (utf16 && unitLength > 0)
        m_text = fromUtf16(utf16, static_cast<std::size_t>(unitLength));
}

MString::MString(const wchar_t* wide) : MString(wide, wide ? static_cast<int>(std::wcslen(wide)) : 0) {}

MString::MString(const wchar_t* wide, int unitLength)
{
    if (!wide || unitLength <= 0)
        return;
    // The width of wchar_t depends on the platform. Two-byte units may form surrogate pairs and
    // need the UTF-16 path; wider ones hold a whole code point each.
    if constexpr (sizeof(wchar_t) == 2) {
        std::u16string units(wide, wide + unitLength);
        m_text = fromUtf16(units.data(), units.size());
    } else {
        for (int i = 0; i < unitLength; ++i)
            appendUtf8(m_text, static_cast<char32_t>(wide[i]));
    }
}

MString& MString::operator=(const char* utf8)
{
    m_text = utf8 ? utf8 : "";
    return *this;
}

int MString::numChars() const
{
    // Counts code points, not bytes: a two-byte letter adds one, and so does each U+FFFD that a
    // malformed sequence decodes to.
    int count = 0;
    for (std::size_t i = 0; i < m_text.size();) {
        decodeUtf8(m_text, i);
        ++count;
    }
    return count;
}

MString& MString::operator+=(const MString& other) { m_text += other.m_text; return *this; }
MString& MString::operator+=(const char* utf8) { if (utf8) m_text += utf8; return *this; }
MString& MString::operator+=(char c) { m_text += c; return *this; }
MString& MString::operator+=(int value) { m_text += std::to_string(value); return *this; }
MString& MString::operator+=(unsigned int value) { m_text += std::to_string(value); return *this; }
MString& MString::operator+=(double value) { m_text += numberText(value); return *this; }

// A null pointer compares equal to the empty string.
bool MString::operator==(const char* other) const { return m_text == (other ? other : ""); }

// Both positions count code points and end is included. For the text "aéb", substring(1, 1) skips
// one byte and copies the two bytes of é. An end before start gives an empty string.
MString MString::substring(int start, int end) const
{
    if (start < 0)
        start = 0;
    std::string out;
    int index = 0;
    for (std::size_t i = 0; i < m_text.size() && index <= end; ++index) {
        const std::size_t from = i;
        decodeUtf8(m_text, i);
        // The original bytes are copied, not the decoded value, so malformed sequences pass
        // through unchanged.
        if (index >= start)
            out.append(m_text, from, i - from);
    }
    return MString(out.c_str(), static_cast<int>(out.size()));
}

int MString::indexW(const MString& text) const
{
    const auto at = m_text.find(text.m_text);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int MString::rindexW(const MString& text) const
{
    const auto at = m_text.rfind(text.m_text);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

MString MString::toLowerCase() const
{
    MString out(*this);
    // Only ASCII letters change. The bytes of a multi-byte character lie outside this range, so
    // they are never altered.
    for (char& c : out.m_text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

MString MString::toUpperCase() const
{
    MString out(*this);
    for (char& c : out.m_text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool MString::isInt() const
{
    // strtol would stop at the terminator of an empty string and make it look like a complete
    // number.
    if (m_text.empty())
        return false;
    char* end = nullptr;
    std::strtol(m_text.c_str(), &end, 10);
    // The whole text must be used up: "12" passes and "12a" does not. Leading blanks and a sign
    // are accepted by strtol.
    return end && *end == '\0';
}

bool MString::isDouble() const
{
    if (m_text.empty())
        return false;
    char* end = nullptr;
    std::strtod(m_text.c_str(), &end);
    return end && *end == '\0';
}

// Reads the leading number and ignores what follows, so "12a" gives 12 and "abc" gives 0. Call
// isInt first to tell that from a real zero.
int MString::asInt() const { return static_cast<int>(std::strtol(m_text.c_str(), nullptr, 10)); }
double MString::asDouble() const { return std::strtod(m_text.c_str(), nullptr); }
float MString::asFloat() const { return static_cast<float>(asDouble()); }

MStatus MString::format(const MString& fmt, const MString& arg1, const MString& arg2, const MString& arg3,
    const MString& arg4, const MString& arg5, const MString& arg6, const MString& arg7, const MString& arg8,
    const MString& arg9)
{
    const MString* args[9] = {&arg1, &arg2, &arg3, &arg4, &arg5, &arg6, &arg7, &arg8, &arg9};
    std::string out;
    const std::string& f = fmt.m_text;
    for (std::size_t i = 0; i < f.size(); ++i) {
        // Placeholders run from ^1s to ^9s; anything else, such as ^0s or a final ^, is copied as
        // it stands. With "a" and "b" as arguments, "^2s-^1s" gives "b-a". Inserted text is not
        // scanned again.
        if (f[i] == '^' && i + 2 < f.size() && f[i + 1] >= '1' && f[i + 1] <= '9' && f[i + 2] == 's') {
            out += args[f[i + 1] - '1']->m_text;
            i += 2;
        } else {
            out += f[i];
        }
    }
    // The result replaces m_text only after the loop, so the format or an argument may be this
    // same string.
    m_text = std::move(out);
    return MS::kSuccess;
}

MString operator+(const MString& a, const MString& b) { MString r(a); r += b; return r; }
MString operator+(const MString& a, const char* b) { MString r(a); r += b; return r; }
MString operator+(const char* a, const MString& b) { MString r(a); r += b; return r; }
MString operator+(const MString& a, int value) { MString r(a); r += value; return r; }
MString operator+(const MString& a, unsigned int value) { MString r(a); r += value; return r; }
MString operator+(const MString& a, double value) { MString r(a); r += value; return r; }

std::u16string tovra_host::toUtf16(const MString& text)
{
    const std::string utf8(text.asUTF8(), text.length());
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = decodeUtf8(utf8, i);
        if (cp >= 0x10000) {
            // Splits the code point into two ten-bit halves: 0x1F600 less 0x10000 is 0xF600,
            // giving D83D and DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            // One unit is enough here, and it cannot be a lone surrogate because decodeUtf8
            // replaces those.
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}
