// Decimal-to-double conversion.
//
// The syntax (and so the end position) is scanned here, because it differs in
// small ways from the C library's; the correctly rounded conversion of the
// digits themselves is left to std::from_chars, which is locale-free, keeps
// no shared state and rounds exactly for inputs of any length.

#include <ox/decimal.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>

#include "text_util.h"

namespace ox {

namespace {

using impl::asciiLower;
using impl::hexValue;
using impl::isAsciiDigit;

// True when the letters of word (lower case) follow at s, in any case.
bool matchNoCase(const char* s, const char* word)
{
    for (; *word; ++s, ++word)
        if (asciiLower(*s) != *word)
            return false;
    return true;
}

// An exponent far outside the range of doubles; larger ones are clamped so
// that exponent arithmetic cannot overflow.
constexpr long kExponentLimit = 19999;

// Reads an optional exponent at s: marker, optional sign, at least one
// decimal digit. Returns the position after it, or s when there is none.
const char* readExponent(const char* s, char lowerMarker, long& exponent)
{
    exponent = 0;
    if (asciiLower(*s) != lowerMarker)
        return s;
    const char* p = s + 1;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!isAsciiDigit(*p))
        return s;
    long value = 0;
    for (; isAsciiDigit(*p); ++p)
        if (value <= kExponentLimit)
            value = value * 10 + (*p - '0');
    if (value > kExponentLimit)
        value = kExponentLimit;
    exponent = negative ? -value : value;
    return p;
}

// from_chars reports overflow and underflow without a value; the rough
// magnitude of the number (in the radix of its exponent) tells which of the
// two happened, since out-of-range results lie far from 1.
double outOfRange(long magnitude, bool negative)
{
    errno = ERANGE;
    const double v = magnitude >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -v : v;
}

// The value of the scanned text from digits to end (exponent included);
// magnitude is its rough exponent in the radix of the exponent marker.
double convert(const char* digits, const char* end, std::chars_format format, long magnitude, bool negative)
{
    double value = 0.0;
    const auto r = std::from_chars(digits, end, value, format);
    if (r.ec == std::errc::result_out_of_range)
        return outOfRange(magnitude, negative);
    return negative ? -value : value;
}

} // namespace

double strtod(const char* text, char** end)
{
    auto setEnd = [end](const char* p) {
        if (end)
            *end = const_cast<char*>(p);
    };
    setEnd(text);
    if (!text)
        return 0.0;

    const char* s = text;
    while (impl::isCBlank(*s))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    const auto sign = [negative](double v) { return negative ? -v : v; };

    // Hexadecimal form.
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        const char* p = s + 2;
        const char* digits = p;
        long leadingBits = 0; // binary magnitude of a first non-zero digit after the point
        bool seenNonZero = false, seenPoint = false, anyDigit = false;
        long intDigits = 0, zeroFractionDigits = 0;
        for (;; ++p) {
            if (*p == '.' && !seenPoint) {
                seenPoint = true;
                continue;
            }
            const int h = hexValue(*p);
            if (h < 0)
                break;
            anyDigit = true;
            if (!seenPoint && (seenNonZero || h != 0))
                ++intDigits;
            if (h != 0 && !seenNonZero) {
                seenNonZero = true;
                leadingBits = seenPoint ? -4 * (zeroFractionDigits + 1) : 0;
            }
            if (seenPoint && !seenNonZero)
                ++zeroFractionDigits;
        }
        if (!anyDigit) {
            // Only the "0" before the x belongs to the number.
            setEnd(s + 1);
            return sign(0.0);
        }
        long exponent = 0;
        p = readExponent(p, 'p', exponent);
        setEnd(p);
        if (!seenNonZero)
            return sign(0.0);
        const long magnitude = leadingBits != 0 ? leadingBits : 4 * intDigits;
        return convert(digits, p, std::chars_format::hex, magnitude + exponent, negative);
    }

    // Decimal form.
    const char* digits = s;
    const char* p = s;
    bool seenPoint = false, anyDigit = false, seenNonZero = false;
    long intDigits = 0, zeroFractionDigits = 0;
    for (;; ++p) {
        if (*p == '.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (!isAsciiDigit(*p))
            break;
        anyDigit = true;
        if (!seenPoint && (seenNonZero || *p != '0'))
            ++intDigits;
        if (*p != '0' && !seenNonZero)
            seenNonZero = true;
        if (seenPoint && !seenNonZero)
            ++zeroFractionDigits;
    }
    if (!anyDigit) {
        if (!seenPoint) {
            if (matchNoCase(s, "inf")) {
                const char* q = s + 3;
                if (matchNoCase(q, "inity"))
                    q += 5;
                setEnd(q);
                return sign(std::numeric_limits<double>::infinity());
            }
            if (matchNoCase(s, "nan")) {
                const char* q = s + 3;
                std::uint64_t bits = 0x7FF8000000000000ull;
                if (*q == '(' && hexValue(q[1]) >= 0) {
                    const char* h = q + 1;
                    std::uint64_t payload = 0;
                    for (; hexValue(*h) >= 0; ++h)
                        payload = (payload << 4) | std::uint64_t(hexValue(*h));
                    if (*h == ')') {
                        // The quiet bit stays set, so a payload never turns it into an infinity.
                        bits |= payload & 0x000FFFFFFFFFFFFFull;
                        q = h + 1;
                    }
                }
                setEnd(q);
                return sign(std::bit_cast<double>(bits));
            }
        }
        return 0.0; // no number: +0, end at the start
    }
    // Decimal exponent of the first non-zero digit, before the exponent.
    const long magnitude = intDigits > 0 ? intDigits - 1 : -(zeroFractionDigits + 1);
    long exponent = 0;
    p = readExponent(p, 'e', exponent);
    setEnd(p);
    if (!seenNonZero)
        return sign(0.0);
    return convert(digits, p, std::chars_format::general, magnitude + exponent, negative);
}

} // namespace ox
