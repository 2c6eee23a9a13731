// Unicode conversion and case mapping of ox::String.
//
// Nothing here fails on bad input: every unreadable byte or unpaired surrogate
// becomes U+FFFD, so text from the system or from files always converts.

#include <ox/string.h>

#include <utf8proc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "text_util.h"

namespace ox {

namespace impl {

template <class Unit>
UtfUnits<Unit>::UtfUnits(u64 zeroUnits)
{
    if (zeroUnits == 0)
        return;
    units = static_cast<Unit*>(std::calloc(zeroUnits, sizeof(Unit)));
    if (!units)
        throw std::bad_alloc();
    length = capacity = zeroUnits;
}

template <class Unit>
UtfUnits<Unit>::~UtfUnits()
{
    std::free(units);
}

template <class Unit>
void UtfUnits<Unit>::append(Unit u)
{
    if (length == capacity) {
        const u64 grown = capacity ? capacity * 2 : 2;
        auto* p = static_cast<Unit*>(std::realloc(units, grown * sizeof(Unit)));
        if (!p)
            throw std::bad_alloc();
        units = p;
        capacity = grown;
    }
    units[length++] = u;
}

template class UtfUnits<u16>;
template class UtfUnits<u32>;

} // namespace impl

namespace {

constexpr u32 kReplacement = 0xFFFD;

// Surrogate code points are encoded like any other BMP value: UTF-16 input may
// carry them and they must survive a round trip as bytes.
void appendUtf8(std::string& out, u32 cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp > 0x10FFFF) {
        out += "\xEF\xBF\xBD";
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Walks a text code point by code point; an invalid byte yields U+FFFD and
// the walk moves on by that one byte.
class CodePointWalk {
public:
    explicit CodePointWalk(const String& text)
        : m_bytes(reinterpret_cast<const utf8proc_uint8_t*>(text.buf())), m_length(text.len())
    {
    }

    bool next(u32& cp)
    {
        if (m_pos >= m_length)
            return false;
        utf8proc_int32_t decoded = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(m_bytes + m_pos, static_cast<utf8proc_ssize_t>(m_length - m_pos), &decoded);
        if (n <= 0) {
            cp = kReplacement;
            ++m_pos;
        } else {
            cp = static_cast<u32>(decoded);
            m_pos += static_cast<u64>(n);
        }
        return true;
    }

private:
    const utf8proc_uint8_t* m_bytes;
    u64 m_length;
    u64 m_pos = 0;
};

template <class Holder>
void fillUtf16(Holder& h, const String& text)
{
    CodePointWalk walk(text);
    u32 cp = 0;
    while (walk.next(cp)) {
        if (cp < 0x10000) {
            h.append(static_cast<u16>(cp));
        } else {
            h.append(static_cast<u16>(0xD800 + ((cp - 0x10000) >> 10)));
            h.append(static_cast<u16>(0xDC00 + (cp & 0x3FF)));
        }
    }
    h.append(0);
}

template <class Holder>
void fillUtf32(Holder& h, const String& text)
{
    CodePointWalk walk(text);
    u32 cp = 0;
    while (walk.next(cp))
        h.append(cp);
    h.append(0);
}

// Stops at the first zero unit, and after max units for a holder whose caller
// may have filled every unit without leaving a terminator.
std::string utf16ToUtf8(const u16* text, u64 max = ~u64(0))
{
    std::string out;
    if (!text)
        return out;
    const u16* const end = max == ~u64(0) ? nullptr : text + max;
    for (const u16* p = text; p != end && *p;) {
        const u32 unit = *p;
        u32 cp = unit;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            cp = kReplacement;
            ++p;
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            // The terminator at worst, never past it.
            const u32 low = p + 1 != end ? p[1] : 0;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((unit & 0x3FF) << 10) + (low & 0x3FF);
                p += 2;
            } else {
                cp = kReplacement;
                ++p;
            }
        } else {
            ++p;
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::string utf32ToUtf8(const u32* text, u64 max = ~u64(0))
{
    std::string out;
    if (!text)
        return out;
    const u32* const end = max == ~u64(0) ? nullptr : text + max;
    for (const u32* p = text; p != end && *p; ++p)
        appendUtf8(out, *p);
    return out;
}

// Maps the first code point (or every code point) through map, re-encoding
// all steps so invalid bytes become U+FFFD.
template <class Map>
std::string mapCodePoints(const String& text, bool firstOnly, Map map)
{
    std::string out;
    out.reserve(text.len());
    CodePointWalk walk(text);
    u32 cp = 0;
    bool first = true;
    while (walk.next(cp)) {
        appendUtf8(out, (first || !firstOnly) ? map(cp) : cp);
        first = false;
    }
    return out;
}

} // namespace

// ---- holders ----------------------------------------------------------------

String::Utf16::Utf16(const String& text) : RefersTo(nullptr)
{
    auto* h = new impl::Utf16();
    assign(h);
    fillUtf16(*h, text);
}

String::Utf16::Utf16(u64 n) : RefersTo(new impl::Utf16(n)) {}

String::Utf32::Utf32(const String& text) : RefersTo(nullptr)
{
    auto* h = new impl::Utf32();
    assign(h);
    fillUtf32(*h, text);
}

String::Utf32::Utf32(u64 n) : RefersTo(new impl::Utf32(n)) {}

// ---- conversions --------------------------------------------------------------

String::String(const u16* text) : RefersTo(nullptr)
{
    const std::string bytes = utf16ToUtf8(text);
    assign(new impl::String(bytes.c_str(), bytes.size()));
}

String::String(const Utf16& text) : RefersTo(nullptr)
{
    const std::string bytes = utf16ToUtf8(text.buf(), text.len());
    assign(new impl::String(bytes.c_str(), bytes.size()));
}

String::String(const u32* text) : RefersTo(nullptr)
{
    const std::string bytes = utf32ToUtf8(text);
    assign(new impl::String(bytes.c_str(), bytes.size()));
}

String::String(const Utf32& text) : RefersTo(nullptr)
{
    const std::string bytes = utf32ToUtf8(text.buf(), text.len());
    assign(new impl::String(bytes.c_str(), bytes.size()));
}

String::Utf16 String::toUtf16() const { return Utf16(*this); }

u64 String::toUtf16(u16* out) const
{
    const Utf16 units(*this);
    if (out)
        std::memcpy(out, units.buf(), units.len() * sizeof(u16));
    return units.len();
}

String::Utf32 String::toUtf32() const { return Utf32(*this); }

u64 String::toUtf32(u32* out) const
{
    const Utf32 units(*this);
    if (out)
        std::memcpy(out, units.buf(), units.len() * sizeof(u32));
    return units.len();
}

// ---- validation -----------------------------------------------------------------

bool String::isValidUtf8() const
{
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(buf());
    const u64 n = len();
    for (u64 pos = 0; pos < n;) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t step = utf8proc_iterate(bytes + pos, static_cast<utf8proc_ssize_t>(n - pos), &cp);
        if (step <= 0)
            return false;
        pos += static_cast<u64>(step);
    }
    return true;
}

String String::cleanUtf8() const
{
    if (isEmpty())
        return String();
    const std::string out = mapCodePoints(*this, false, [](u32 cp) { return cp; });
    return fromBytes(out.c_str(), out.size());
}

u64 String::ulen() const
{
    CodePointWalk walk(*this);
    u64 count = 0;
    u32 cp = 0;
    while (walk.next(cp))
        ++count;
    return count;
}

// ---- case mapping ---------------------------------------------------------------

char String::toLower(char c) { return impl::asciiLower(c); }
char String::toUpper(char c) { return impl::asciiUpper(c); }
u32 String::toLower(u32 codePoint) { return static_cast<u32>(utf8proc_tolower(static_cast<utf8proc_int32_t>(codePoint))); }
u32 String::toUpper(u32 codePoint) { return static_cast<u32>(utf8proc_toupper(static_cast<utf8proc_int32_t>(codePoint))); }
bool String::isLower(char c) { return c >= 'a' && c <= 'z'; }
bool String::isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool String::isLower(u32 codePoint) { return toLower(codePoint) == codePoint; }
bool String::isUpper(u32 codePoint) { return toUpper(codePoint) == codePoint; }

namespace {

template <class Map>
String mapAscii(const String& text, bool firstOnly, Map map)
{
    std::string out(text.buf(), text.len());
    for (char& c : out) {
        c = map(c);
        if (firstOnly)
            break;
    }
    return String(out.c_str(), out.size());
}

} // namespace

String String::toLower(bool asciiOnly) const
{
    if (asciiOnly)
        return mapAscii(*this, false, [](char c) { return toLower(c); });
    const std::string out = mapCodePoints(*this, false, [](u32 cp) { return toLower(cp); });
    return fromBytes(out.c_str(), out.size());
}

String String::toUpper(bool asciiOnly) const
{
    if (asciiOnly)
        return mapAscii(*this, false, [](char c) { return toUpper(c); });
    const std::string out = mapCodePoints(*this, false, [](u32 cp) { return toUpper(cp); });
    return fromBytes(out.c_str(), out.size());
}

String String::capitalized(bool asciiOnly) const
{
    if (asciiOnly)
        return mapAscii(*this, true, [](char c) { return toUpper(c); });
    const std::string out = mapCodePoints(*this, true, [](u32 cp) { return toUpper(cp); });
    return fromBytes(out.c_str(), out.size());
}

String String::uncapitalized(bool asciiOnly) const
{
    if (asciiOnly)
        return mapAscii(*this, true, [](char c) { return toLower(c); });
    const std::string out = mapCodePoints(*this, true, [](u32 cp) { return toLower(cp); });
    return fromBytes(out.c_str(), out.size());
}

} // namespace ox
