// Typed values read out of ox::String.
//
// Integer parsing never rejects a number for its size: scene files written by
// other tools carry values wider than the field that reads them, and the
// reduced value plus a warning serves them better than a failed read.

#include <ox/decimal.h>
#include <ox/log.h>
#include <ox/string.h>

#include <cerrno>
#include <string_view>
#include <type_traits>

#include "text_util.h"

namespace ox {

namespace {

// Name in warnings and the number of digits of the largest value, in base 10
// and base 16 (the latter is also the full width of the type).
struct IntegerInfo {
    const char* name;
    u64 decimalDigits;
    u64 hexDigits;
};

template <class T>
constexpr IntegerInfo integerInfo()
{
    if constexpr (std::is_same_v<T, signed char>)
        return {"Int8", 3, 2};
    else if constexpr (std::is_same_v<T, unsigned char>)
        return {"UInt8", 3, 2};
    else if constexpr (std::is_same_v<T, short>)
        return {"Int16", 5, 4};
    else if constexpr (std::is_same_v<T, unsigned short>)
        return {"UInt16", 5, 4};
    else if constexpr (std::is_same_v<T, int>)
        return {"Int32", 10, 8};
    else if constexpr (std::is_same_v<T, unsigned int>)
        return {"UInt32", 10, 8};
    else if constexpr (std::is_same_v<T, long long>)
        return {"Int64", 19, 16};
    else if constexpr (std::is_same_v<T, unsigned long long>)
        return {"UInt64", 20, 16};
}

bool isSuffix(char c) { return c == 'L' || c == 'U' || c == 'l' || c == 'u'; }

// The digits of a text after one optional "-" and without trailing suffix
// letters (10u, 10UL, 10ll).
std::string_view stripSignAndSuffix(std::string_view s, bool& negative)
{
    negative = !s.empty() && s.front() == '-';
    if (negative)
        s.remove_prefix(1);
    while (!s.empty() && isSuffix(s.back()))
        s.remove_suffix(1);
    return s;
}

// Stores v reduced to the width of T (arithmetic modulo 2^64 keeps every
// narrower reduction exact), negated modulo 2^N when asked.
template <class T>
T reduce(u64 v, bool negative)
{
    using U = std::make_unsigned_t<T>;
    if (negative)
        v = 0 - v;
    return static_cast<T>(static_cast<U>(v));
}

template <class T>
void warnNarrowed(const String& text, T value, String::Radix radix)
{
    logWarning("Narrowed %s to %s (%s).", text.buf(), integerInfo<T>().name,
               String::format(value, radix).buf());
}

// Hexadecimal digits with an optional "-" and "0x"; full is the text named in
// a warning.
template <class T>
bool parseHex(const String& full, std::string_view s, T& out)
{
    out = 0;
    if (s.empty())
        return false;
    bool negative;
    s = stripSignAndSuffix(s, negative);
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s.remove_prefix(2);
    u64 v = 0;
    for (char c : s) {
        const int d = impl::hexValue(c);
        if (d < 0)
            return false;
        v = (v << 4) | static_cast<u64>(d);
    }
    out = reduce<T>(v, negative);
    if (s.size() > integerInfo<T>().hexDigits)
        warnNarrowed(full, out, String::Hexadecimal);
    return true;
}

template <class T>
bool parseInteger(const String& text, T& out, String::Radix radix)
{
    const std::string_view all(text.buf(), text.len());
    if (radix != String::Decimal)
        return parseHex(text, all, out);

    out = 0;
    if (all.empty())
        return false;
    bool negative;
    const std::string_view s = stripSignAndSuffix(all, negative);

    // The full-width hexadecimal text of a value ("0x7f" for a signed char)
    // is accepted too, since that is how such values are written in hex.
    if (s.size() == integerInfo<T>().hexDigits + 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        if (!parseHex(text, s.substr(2), out))
            return false;
        if (negative)
            out = reduce<T>(static_cast<u64>(out), true);
        return true;
    }

    u64 v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<u64>(c - '0');
    }
    out = reduce<T>(v, negative);
    if (s.size() > integerInfo<T>().decimalDigits)
        warnNarrowed(text, out, String::Decimal);
    return true;
}

bool parseFloating(const String& text, double& out)
{
    if (text.isEmpty())
        return false;
    // Only what a decimal number, inf or nan can hold: this keeps hexadecimal
    // floats, "infinity", blanks and locale-style commas out.
    for (const char* p = text.buf(); *p; ++p) {
        const char c = *p;
        if (impl::isAsciiDigit(c) || c == '+' || c == '-' || c == '.')
            continue;
        switch (c) {
        case 'A': case 'E': case 'F': case 'I': case 'N':
        case 'a': case 'e': case 'f': case 'i': case 'n':
            continue;
        default:
            return false;
        }
    }
    // A range error is no failure here: the infinity or zero is the answer.
    const int savedErrno = errno;
    out = ox::strtod(text.buf(), nullptr);
    errno = savedErrno;
    return true;
}

} // namespace

bool String::parse(String text, signed char& out, Radix radix) { return parseInteger(text, out, radix); }
bool String::parse(String text, unsigned char& out, Radix radix) { return parseInteger(text, out, radix); }
bool String::parse(String text, short& out, Radix radix) { return parseInteger(text, out, radix); }
bool String::parse(String text, unsigned short& out, Radix radix) { return parseInteger(text, out, radix); }
bool String::parse(String text, int& out, Radix radix) { return parseInteger(text, out, radix); }
bool String::parse(String text, unsigned int& out, Radix radix) { return parseInteger(text, out, radix); }
bool String::parse(String text, long long& out, Radix radix) { return parseInteger(text, out, radix); }
bool String::parse(String text, unsigned long long& out, Radix radix) { return parseInteger(text, out, radix); }

bool String::parse(String text, long& out, Radix radix)
{
    long long v = 0;
    const bool ok = parseInteger(text, v, radix);
    out = static_cast<long>(v);
    return ok;
}

bool String::parse(String text, unsigned long& out, Radix radix)
{
    unsigned long long v = 0;
    const bool ok = parseInteger(text, v, radix);
    out = static_cast<unsigned long>(v);
    return ok;
}

bool String::parse(String text, char& out)
{
    if (text.len() != 1)
        return false;
    out = text.buf()[0];
    return true;
}

bool String::parse(String text, bool& out)
{
    const std::string_view s = impl::trimBlanks(std::string_view(text.buf(), text.len()));
    if (s.size() > 5)
        return false;
    char word[6] = {};
    for (u64 i = 0; i < s.size(); ++i)
        word[i] = impl::asciiLower(s[i]);
    const std::string_view w(word, s.size());
    if (w == "true" || w == "yes" || w == "on" || w == "1") {
        out = true;
        return true;
    }
    if (w == "false" || w == "no" || w == "off" || w == "0") {
        out = false;
        return true;
    }
    return false;
}

bool String::parse(String text, double& out)
{
    double v;
    if (!parseFloating(text, v))
        return false;
    out = v;
    return true;
}

bool String::parse(String text, float& out)
{
    double v;
    if (!parseFloating(text, v))
        return false;
    out = static_cast<float>(v);
    return true;
}

bool String::parse(String text, math::Argb8& out)
{
    unsigned int v = 0;
    const bool ok = parseInteger(text, v, Hexadecimal);
    out.value = v;
    return ok;
}

bool String::parse(String text, math::ColorRef& out)
{
    unsigned int v = 0;
    const bool ok = parseInteger(text, v, Hexadecimal);
    out.value = v;
    return ok;
}

// ---- extraction: the success flag is dropped so that reads can be chained ----

const String& String::operator>>(signed char& v) const { parse(*this, v, Decimal); return *this; }
const String& String::operator>>(char& v) const { parse(*this, v); return *this; }
const String& String::operator>>(unsigned char& v) const { parse(*this, v, Decimal); return *this; }
const String& String::operator>>(short& v) const { parse(*this, v, Decimal); return *this; }
const String& String::operator>>(unsigned short& v) const { parse(*this, v, Decimal); return *this; }
const String& String::operator>>(int& v) const { parse(*this, v, Decimal); return *this; }
const String& String::operator>>(unsigned int& v) const { parse(*this, v, Decimal); return *this; }
const String& String::operator>>(long& v) const { parse(*this, v, Decimal); return *this; }
const String& String::operator>>(unsigned long& v) const { parse(*this, v, Decimal); return *this; }
const String& String::operator>>(long long& v) const { parse(*this, v, Decimal); return *this; }
const String& String::operator>>(unsigned long long& v) const { parse(*this, v, Decimal); return *this; }
const String& String::operator>>(float& v) const { parse(*this, v); return *this; }
const String& String::operator>>(double& v) const { parse(*this, v); return *this; }
const String& String::operator>>(bool& v) const { parse(*this, v); return *this; }

} // namespace ox
