// Searching, slicing, trimming and splitting of ox::String.
//
// Everything counts bytes. Case-insensitive matching folds only 'A'-'Z' on both
// sides, so it never depends on the locale and never changes UTF-8 sequences.

#include <ox/string.h>
#include <ox/string_vector.h>

#include <cstring>

#include "text_util.h"

namespace ox {

namespace {

using impl::asciiLower;

inline bool sameByte(char a, char b, bool noCase) { return noCase ? asciiLower(a) == asciiLower(b) : a == b; }

inline bool sameBytes(const char* a, const char* b, u64 n, bool noCase)
{
    if (!noCase)
        return std::memcmp(a, b, n) == 0;
    for (u64 i = 0; i < n; ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

inline bool inSet(const String& set, char c) { return std::memchr(set.buf(), c, set.len()) != nullptr; }

} // namespace

// ---- search -------------------------------------------------------------------

int String::find(char c, bool noCase, u64 from) const
{
    const u64 n = len();
    if (n == 0 || from >= n)
        return -1;
    const char* b = buf();
    if (!noCase) {
        const void* hit = std::memchr(b + from, c, n - from);
        return hit ? static_cast<int>(static_cast<const char*>(hit) - b) : -1;
    }
    for (u64 i = from; i < n; ++i)
        if (sameByte(b[i], c, true))
            return static_cast<int>(i);
    return -1;
}

int String::find(const String& needle, bool noCase, u64 from) const
{
    const u64 n = len(), m = needle.len();
    if (n == 0 || m == 0 || from >= n || m > n)
        return -1;
    const char* b = buf();
    const char* s = needle.buf();
    // A needle that would run past the end of the text cannot match.
    for (u64 p = from; p + m <= n; ++p)
        if (sameByte(b[p], s[0], noCase) && sameBytes(b + p, s, m, noCase))
            return static_cast<int>(p);
    return -1;
}

int String::rfind(char c, bool noCase, u64 skip) const
{
    const u64 n = len();
    if (n == 0 || skip >= n)
        return -1;
    const char* b = buf();
    for (u64 i = n - skip; i-- > 0;)
        if (sameByte(b[i], c, noCase))
            return static_cast<int>(i);
    return -1;
}

int String::rfind(const String& needle, bool noCase, u64 skip) const
{
    const u64 n = len(), m = needle.len();
    if (n == 0 || m == 0 || skip > n || m > n - skip)
        return -1;
    if (m == 1)
        return rfind(needle.buf()[0], noCase, skip);
    const char* b = buf();
    const char* s = needle.buf();
    for (u64 p = n - m - skip + 1; p-- > 0;) {
        // Compare from the needle's last byte, where a backward scan differs first.
        u64 k = m;
        while (k > 0 && sameByte(b[p + k - 1], s[k - 1], noCase))
            --k;
        if (k == 0)
            return static_cast<int>(p);
    }
    return -1;
}

bool String::contains(char c, bool noCase) const { return find(c, noCase, 0) != -1; }

bool String::contains(const String& s, bool noCase) const { return find(s, noCase, 0) != -1; }

bool String::startsWith(const String& s, bool noCase) const
{
    // Same answer as find(s) == 0, without scanning past the first position.
    const u64 m = s.len();
    return m != 0 && m <= len() && sameBytes(buf(), s.buf(), m, noCase);
}

bool String::endsWith(const String& s, bool noCase) const
{
    const u64 n = len(), m = s.len();
    if (m > n)
        return false;
    return rfind(s, noCase, 0) == static_cast<int>(n - m);
}

// ---- slicing ------------------------------------------------------------------

String String::substring(u64 start, u64 count) const
{
    const u64 n = len();
    if (start > n)
        start = n;
    if (count > n - start)
        count = n - start;
    // A length of 0 would mean "up to the zero byte" to the builder.
    if (count == 0)
        return String();
    return fromBytes(buf() + start, count);
}

String String::left(u64 n) const { return substring(0, n); }

String String::right(u64 n) const
{
    const u64 total = len();
    return n >= total ? substring(0, total) : substring(total - n, n);
}

String String::fromFirst(char c, bool include) const
{
    const int p = find(c, false, 0);
    if (p < 0)
        return String();
    return substring(include ? static_cast<u64>(p) : static_cast<u64>(p) + 1);
}

String String::fromLast(char c, bool include) const
{
    const int p = rfind(c, false, 0);
    if (p < 0)
        return String();
    return substring(include ? static_cast<u64>(p) : static_cast<u64>(p) + 1);
}

String String::toFirst(char c, bool include) const
{
    const int p = find(c, false, 0);
    if (p < 0)
        return String();
    return substring(0, include ? static_cast<u64>(p) + 1 : static_cast<u64>(p));
}

String String::toLast(char c, bool include) const
{
    const int p = rfind(c, false, 0);
    if (p < 0)
        return String();
    return substring(0, include ? static_cast<u64>(p) + 1 : static_cast<u64>(p));
}

// ---- trimming -----------------------------------------------------------------

String String::trim(bool start, bool end) const
{
    u64 i = 0, j = len();
    const char* b = buf();
    if (start)
        while (i < j && impl::isBlank(b[i]))
            ++i;
    if (end)
        while (j > i && impl::isBlank(b[j - 1]))
            --j;
    return substring(i, j - i);
}

String String::trimStart() const { return trim(true, false); }

String String::trimEnd() const { return trim(false, true); }

String String::trimChars(const String& startChars, const String& endChars) const
{
    u64 i = 0, j = len();
    const char* b = buf();
    while (i < j && inSet(startChars, b[i]))
        ++i;
    const String& endSet = endChars.isEmpty() ? startChars : endChars;
    while (j > i && inSet(endSet, b[j - 1]))
        --j;
    return substring(i, j - i);
}

// With an empty end set the start set applies at the end too, so this trims both
// ends; callers depend on that.
String String::trimCharsStart(const String& chars) const { return trimChars(chars, String()); }

String String::trimCharsEnd(const String& chars) const { return trimChars(String(), chars); }

// ---- splitting ----------------------------------------------------------------

StringVector String::split(char separator, bool /*skipEmpty*/, bool noCase) const
{
    StringVector out;
    const u64 n = len();
    if (n == 0) {
        out.push_back(*this);
        return out;
    }
    const char* b = buf();
    if (separator == '\0') {
        for (u64 i = 0; i < n; ++i)
            out.push_back(String(b[i]));
        return out;
    }
    // Empty pieces never reach the result, so the skipEmpty flag cannot change it.
    u64 from = 0;
    for (int p; (p = find(separator, noCase, from)) != -1; from = static_cast<u64>(p) + 1)
        if (static_cast<u64>(p) > from)
            out.push_back(fromBytes(b + from, static_cast<u64>(p) - from));
    if (from < n)
        out.push_back(fromBytes(b + from, n - from));
    return out;
}

} // namespace ox
