#pragma once
// ox::String: the immutable, reference-counted UTF-8 text of the whole system.
//
// A handle always refers to a text object (never null); the empty text is an
// object of length 0. The text never contains a zero byte and caches its
// ox::hash, so equality of texts with different hashes costs one comparison.
// Lengths, indices and comparisons count bytes unless a function names characters.

#include <cstdarg>
#include <type_traits>

#include <ox/hash.h>
#include <ox/math.h>
#include <ox/refcounted.h>

namespace ox {

class String;
class StringVector;

namespace impl {

class OX_API String final : public RefCounted {
public:
    String() = default;
    // Takes the bytes of text up to its first zero byte, at most maxLen when
    // maxLen is not 0; a null text leaves the object empty.
    String(const char* text, u64 maxLen);
    ~String() override;

    String(const String&) = delete;
    String& operator=(const String&) = delete;

    u64 length = 0;
    char* data = nullptr; // length + 1 bytes, zero-terminated; null when empty
    u64 hash = 0;         // ox::hash of the bytes; 0 for the empty text
};

} // namespace impl

class OX_API String : public RefersTo<IRefCounted> {
public:
    // Fixed type: any int is a valid Radix (a value other than Decimal is hex).
    enum Radix : int { Decimal = 0, Hexadecimal = 1 };
    class Utf16;
    class Utf32;

    // ---- construction and assignment -------------------------------------
    String();
    String(const char* text, u64 length = 0);
    String(char c);
    String(char c, u64 count);
    // Exactly bool: a pointer of another type must not silently become "true".
    template <class B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
    String(B b) : String(b ? "true" : "false", 0)
    {
    }
    String(signed char v);
    String(unsigned char v);
    String(short v);
    String(unsigned short v);
    String(int v);
    String(unsigned int v);
    String(long v);
    String(unsigned long v);
    String(long long v);
    String(unsigned long long v);
    String(float v);
    String(double v);
    String(const u16* text);
    String(const u32* text);
    String(const Utf16& text);
    String(const Utf32& text);
    String(const String& other) = default;
    String(String&& other) = default;
    ~String() override = default;

    String& operator=(const String& other) = default;
    String& operator=(String&& other) = default;
    String& operator=(char c);
    String& operator=(const char* text);

    // ---- access ----------------------------------------------------------
    // Zero-terminated text; never null (a static empty text for the empty string).
    const char* buf() const;
    u64 len() const { return str()->length; }
    u64 hash() const { return str()->hash; }
    bool isEmpty() const { return str()->length == 0; }
    explicit operator bool() const { return str()->length != 0; }
    // The byte at index, or the zero byte past the end.
    char operator[](u64 index) const { return index < str()->length ? str()->data[index] : '\0'; }
    String orElse(const String& other) const { return isEmpty() ? other : *this; }

    // 0 for a null or empty text, else ox::hash of the text up to its zero byte.
    static u64 hash(const char* text);

    // ---- concatenation and appending -------------------------------------
    String operator+(const String& other) const;
    String operator+(char c) const { return *this + String(c); }
    String operator+(const char* text) const { return *this + String(text); }

    String& operator+=(const String& other) { return *this = *this + other; }
    String& operator+=(char c) { return *this = *this + String(c); }
    String& operator+=(const char* text) { return *this = *this + String(text); }

    template <class T>
    String& operator<<(const T& v)
    {
        return *this = *this + String(v);
    }

    // ---- extraction: parse the whole text into v; the string is unchanged --
    const String& operator>>(signed char& v) const;
    const String& operator>>(char& v) const;
    const String& operator>>(unsigned char& v) const;
    const String& operator>>(short& v) const;
    const String& operator>>(unsigned short& v) const;
    const String& operator>>(int& v) const;
    const String& operator>>(unsigned int& v) const;
    const String& operator>>(long& v) const;
    const String& operator>>(unsigned long& v) const;
    const String& operator>>(long long& v) const;
    const String& operator>>(unsigned long long& v) const;
    const String& operator>>(float& v) const;
    const String& operator>>(double& v) const;
    const String& operator>>(bool& v) const;
    const String& operator>>(String& v) const
    {
        v = *this;
        return *this;
    }

    // ---- comparison --------------------------------------------------------
    // -1, 0 or 1; bytes compare as signed 8-bit values and noCase folds only 'A'-'Z'.
    int compare(const String& other, bool noCase = false) const;
    static int compare(const char* a, const char* b, bool noCase = false);
    static int compare(char a, char b, bool noCase = false);
    int compareNoCase(const String& other) const { return compare(other, true); }
    static int compareNoCase(const char* a, const char* b) { return compare(a, b, true); }

    bool operator==(const String& other) const;
    bool operator==(char c) const { return *this == String(c); }
    bool operator==(const char* text) const { return *this == String(text); }
    bool operator!=(const String& other) const { return !(*this == other); }
    bool operator!=(char c) const { return !(*this == c); }
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator<(const String& other) const { return compare(other, false) < 0; }
    bool operator>(const String& other) const { return compare(other, false) > 0; }

    // ---- searching, slicing and splitting ----------------------------------
    // @section search
    // Searches return a byte index, or -1 when nothing matches. noCase folds only 'A'-'Z'.
    // First byte at or after from that matches c.
    int find(char c, bool noCase = false, u64 from = 0) const;
    // First occurrence of needle starting at or after from; an empty needle is never found.
    int find(const String& needle, bool noCase = false, u64 from = 0) const;
    // Last matching byte at or before index len()-1-skip.
    int rfind(char c, bool noCase = false, u64 skip = 0) const;
    // Last occurrence of needle ending at or before index len()-1-skip.
    int rfind(const String& needle, bool noCase = false, u64 skip = 0) const;
    bool contains(char c, bool noCase = false) const;
    bool contains(const String& s, bool noCase = false) const;
    bool startsWith(const String& s, bool noCase = false) const;
    bool endsWith(const String& s, bool noCase = false) const;

    // Slices never fail: start and count are clamped, count ~0 means "to the end".
    String substring(u64 start, u64 count = ~0ull) const;
    String left(u64 n) const;
    String right(u64 n) const;
    // Cut at the first or last byte c (matched exactly); empty when c does not occur.
    String fromFirst(char c, bool include = false) const;
    String fromLast(char c, bool include = false) const;
    String toFirst(char c, bool include = false) const;
    String toLast(char c, bool include = false) const;

    // Removes tab, line feed, carriage return and space at the chosen ends.
    String trim(bool start = true, bool end = true) const;
    String trimStart() const;
    String trimEnd() const;
    // Removes bytes of startChars at the start and of endChars at the end;
    // an empty endChars means the same set as startChars.
    String trimChars(const String& startChars, const String& endChars) const;
    // trimChars(chars, ""): by the rule above this trims both ends.
    String trimCharsStart(const String& chars) const;
    String trimCharsEnd(const String& chars) const;

    // Pieces between separators, empty pieces dropped (whatever skipEmpty says);
    // the zero byte splits into single bytes; the empty text gives one empty element.
    StringVector split(char separator, bool skipEmpty = true, bool noCase = false) const;

    // ---- Unicode conversion and case mapping -------------------------------
    // @section unicode
    // UTF-16 / UTF-32 forms of the text, ending in one zero unit that len() counts.
    Utf16 toUtf16() const;
    // Copies all len() units (terminator included) to out when out is not null;
    // returns that count, so a first call with null sizes the caller's buffer.
    u64 toUtf16(u16* out) const;
    Utf32 toUtf32() const;
    u64 toUtf32(u32* out) const;

    bool isValidUtf8() const;
    // Every byte that does not start a valid sequence becomes U+FFFD.
    String cleanUtf8() const;
    // Code points; each invalid byte counts as one.
    u64 ulen() const;

    // asciiOnly maps only 'A'-'Z' / 'a'-'z' and keeps every other byte; otherwise
    // every code point is mapped through Unicode's simple case mapping and
    // invalid bytes come out as U+FFFD.
    String toLower(bool asciiOnly) const;
    String toUpper(bool asciiOnly) const;
    // Only the first character changes case.
    String capitalized(bool asciiOnly) const;
    String uncapitalized(bool asciiOnly) const;

    static char toLower(char c);
    static char toUpper(char c);
    static u32 toLower(u32 codePoint);
    static u32 toUpper(u32 codePoint);
    static bool isLower(char c);
    static bool isUpper(char c);
    // A code point without case (a digit, punctuation) is both lower and upper.
    static bool isLower(u32 codePoint);
    static bool isUpper(u32 codePoint);

    // ---- rewriting and character classes -----------------------------------
    // @section rewrite
    // Every matching byte becomes to, or is dropped when to is the zero byte.
    // repeat runs further passes while from is still present, unless to itself
    // matches from.
    String replace(char from, char to, bool repeat = false, bool noCase = false) const;
    // Every occurrence of from becomes to. repeat runs further passes until
    // none is left, unless to contains from (which would never end).
    String replace(const String& from, const String& to, bool repeat = false, bool noCase = false) const;
    String remove(char c, bool noCase = false) const;
    String remove(const String& s, bool repeat = false, bool noCase = false) const;
    // Drops every byte that occurs in chars.
    String removeAny(const String& chars, bool noCase = false) const;
    // Without the first (last) occurrence of s; this very object when there is none.
    String removeFirst(const String& s, bool noCase = false) const;
    String removeLast(const String& s, bool noCase = false) const;

    // bytes true reverses bytes; false reverses code points (invalid bytes
    // become U+FFFD), keeping each character's bytes in order.
    String reverse(bool bytes) const;
    // A backslash before every '"' and '\'; unescape() undoes exactly that and
    // keeps any other backslash with the byte after it.
    String escape() const;
    String unescape() const;
    // Line feed, carriage return, '"' and '\' (and, with nonPrintable, every
    // byte outside 32-126) become "\xHH" with upper-case digits.
    String escapeHex(bool nonPrintable, bool reserved = false) const;
    // "\xHH" back to its byte; a "\x" without two hex digits becomes "Xx". A
    // decoded zero byte ends the text.
    String unescapeHex() const;
    // Drops // and /* */ comments outside double-quoted sections.
    String stripComments() const;

    // The text followed by "s" unless count is exactly 1 (fractional counts
    // are rounded half away from zero first); the empty text stays empty.
    String pluralize(signed char count) const;
    String pluralize(unsigned char count) const;
    String pluralize(int count) const;
    String pluralize(unsigned int count) const;
    String pluralize(i64 count) const;
    String pluralize(u64 count) const;
    String pluralize(float count) const;
    String pluralize(double count) const;
    static String pluralize(const char* word, signed char count);
    static String pluralize(const char* word, unsigned char count);
    static String pluralize(const char* word, int count);
    static String pluralize(const char* word, unsigned int count);
    static String pluralize(const char* word, i64 count);
    static String pluralize(const char* word, u64 count);
    static String pluralize(const char* word, float count);
    static String pluralize(const char* word, double count);

    // "helloWorld" -> "Hello World": camel-case words split, runs of spaces
    // collapsed, words raised to upper case. sentenceCased raises only the
    // first letter. The flag is reserved.
    String titleCased(bool reserved = false) const;
    String sentenceCased(bool reserved = false) const;

    // Not empty, [A-Za-z_] first, [A-Za-z0-9_] after; null is not.
    bool isSimpleCID() const;
    static bool isSimpleCID(const char* text);
    // This very object when it already passes isSimpleCID; otherwise every
    // other byte becomes '_', with a '_' prefix when the first byte cannot
    // start an identifier. The empty text falls back to fallback, then "unnamed".
    String toSimpleCID(const String& fallback = String()) const;

    // One-byte ASCII classes.
    static bool isDigit(char c);
    static bool isHexDigit(char c);
    static bool isLetter(char c);
    static bool isPrintable(char c);
    static bool isSpace(char c);      // ' ' only
    static bool isWhitespace(char c); // tab, line feed, carriage return, space
    static bool isNull(char c);
    static bool isNull(const char* text);
    using RefersTo<IRefCounted>::isNull;
    static bool isNullOrEmpty(const char* text);
    static bool isEmpty(const char* text); // a null pointer is not empty
    // c - '0' for any byte, digit or not.
    static int toDigit(char c);
    // 0-15 for a hex digit of either case, 0 for any other byte.
    static int toHexDigit(char c);
    // Two lower-case hex digits, "00" to "ff".
    static String toHex(unsigned char c);

    // ---- number and value formatting ---------------------------------------
    // @section format
    // Number and value text, independent of the process locale ("." as the
    // decimal point, no grouping); none of these fails.
    //
    // Integers: plain decimal with Decimal; with any other radix "0x" and the
    // hexadecimal digits without leading zeros, lower case with the "-" after
    // the "0x" for signed types (-1 gives 0x-1), upper case for unsigned ones.
    static String format(signed char v, Radix radix = Decimal);
    static String format(short v, Radix radix = Decimal);
    static String format(int v, Radix radix = Decimal);
    static String format(long v, Radix radix = Decimal); // as long long
    static String format(long long v, Radix radix = Decimal);
    static String format(unsigned char v, Radix radix = Decimal);
    static String format(unsigned short v, Radix radix = Decimal);
    static String format(unsigned int v, Radix radix = Decimal);
    static String format(unsigned long v, Radix radix = Decimal); // as unsigned long long
    static String format(unsigned long long v, Radix radix = Decimal);
    // The one byte; the zero character gives the empty text.
    static String format(char v);
    static String format(bool v); // "true" or "false"
    // Fixed notation with the precision clamped to 0..24, then trimmed: when the
    // digit before the last one is 0 the last digit goes, then trailing zeros,
    // then a bare point. Stored texts and their hashes depend on this exact form.
    static String format(float v, int precision = 6);
    static String format(double v, int precision = 12);
    // The packed value as an unsigned int in hexadecimal ("0xFF00FF00").
    static String format(math::Argb8 v);
    static String format(math::ColorRef v);
    static String format(String v) { return v; }
    // printf-style (C library conversions); a null or empty format gives "".
    static String format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static String formatv(const char* format, va_list args);
    // Durations ("1h 0m 5s", or "1:0:5" when compact).
    static String formatSeconds(unsigned long long seconds, bool compact = false);
    static String formatMilliSeconds(unsigned long long milliseconds, bool compact = false);
    static String formatMicroSeconds(unsigned long long microseconds, bool compact = false);
    // Local calendar time in the asctime layout ("Sun Dec 06 09:15:12 2026") of
    // seconds since 1970-01-01 UTC; 0 means now.
    static String formatTime(unsigned long long time = 0);

    // ---- text parsing ------------------------------------------------------
    // @section parse
    // Each returns true when the text was accepted; nothing is logged for a
    // rejected text. Integers never fail for size: the value is reduced to the
    // type's width, and a text with more digits than the type's largest value
    // logs "Narrowed %s to %s (%s).". After a failure an integer or colour
    // output is 0, a char, bool or floating-point output keeps its value.
    static bool parse(String text, signed char& out, Radix radix = Decimal);
    static bool parse(String text, unsigned char& out, Radix radix = Decimal);
    static bool parse(String text, short& out, Radix radix = Decimal);
    static bool parse(String text, unsigned short& out, Radix radix = Decimal);
    static bool parse(String text, int& out, Radix radix = Decimal);
    static bool parse(String text, unsigned int& out, Radix radix = Decimal);
    static bool parse(String text, long& out, Radix radix = Decimal); // as long long
    static bool parse(String text, unsigned long& out, Radix radix = Decimal); // as unsigned long long
    static bool parse(String text, long long& out, Radix radix = Decimal);
    static bool parse(String text, unsigned long long& out, Radix radix = Decimal);
    // Exactly one byte.
    static bool parse(String text, char& out);
    // true/yes/on/1 or false/no/off/0, any ASCII case, blanks around allowed.
    static bool parse(String text, bool& out);
    // Decimal text with "." only (also inf and nan); whatever follows the
    // longest number is ignored.
    static bool parse(String text, float& out);
    static bool parse(String text, double& out);
    // Hexadecimal, with or without "0x".
    static bool parse(String text, math::Argb8& out);
    static bool parse(String text, math::ColorRef& out);

    bool parse(signed char& out, Radix radix = Decimal) const { return parse(*this, out, radix); }
    bool parse(unsigned char& out, Radix radix = Decimal) const { return parse(*this, out, radix); }
    bool parse(short& out, Radix radix = Decimal) const { return parse(*this, out, radix); }
    bool parse(unsigned short& out, Radix radix = Decimal) const { return parse(*this, out, radix); }
    bool parse(int& out, Radix radix = Decimal) const { return parse(*this, out, radix); }
    bool parse(unsigned int& out, Radix radix = Decimal) const { return parse(*this, out, radix); }
    bool parse(long& out, Radix radix = Decimal) const { return parse(*this, out, radix); }
    bool parse(unsigned long& out, Radix radix = Decimal) const { return parse(*this, out, radix); }
    bool parse(long long& out, Radix radix = Decimal) const { return parse(*this, out, radix); }
    bool parse(unsigned long long& out, Radix radix = Decimal) const { return parse(*this, out, radix); }
    bool parse(char& out) const { return parse(*this, out); }
    bool parse(bool& out) const { return parse(*this, out); }
    bool parse(float& out) const { return parse(*this, out); }
    bool parse(double& out) const { return parse(*this, out); }
    bool parse(math::Argb8& out) const { return parse(*this, out); }
    bool parse(math::ColorRef& out) const { return parse(*this, out); }

    // ---- sequence numbers and natural order --------------------------------
    // @section natural
    // Splits a trailing decimal number off the text: "frame12" gives "frame"
    // and 12. Without trailing digits returns false, base is the whole text and
    // seq has all bits set.
    bool splitSeq(String& base, u64& seq) const;
    // The base of splitSeq, or the whole text when it has no number.
    String seqBase() const;
    // The number of splitSeq, or all bits set when the text has none.
    u64 seqValue() const;
    // -1, 0 or 1, ranking texts that differ only by their trailing number by
    // that number ("file9" before "file10") and a text before its numbered
    // forms; everything else compares case-insensitively, after trimming blanks.
    int compareNatural(const String& other) const;
    // A null pointer counts as the empty text.
    static int compareNatural(const char* a, const char* b);

    const impl::String* str() const { return static_cast<const impl::String*>(m_impl); }

private:
    explicit String(impl::String* s) : RefersTo(s) {}
    static String fromBytes(const char* text, u64 length) { return String(new impl::String(text, length)); }
};

// @section nested
namespace impl {

// Code units of a UTF-16 or UTF-32 holder; the array grows by doubling from 2.
template <class Unit>
class OX_API UtfUnits : public RefCounted {
public:
    UtfUnits() = default;
    explicit UtfUnits(u64 zeroUnits);
    ~UtfUnits() override;

    UtfUnits(const UtfUnits&) = delete;
    UtfUnits& operator=(const UtfUnits&) = delete;

    void append(Unit u);

    Unit* units = nullptr; // null while nothing is allocated
    u64 length = 0;        // units in use
    u64 capacity = 0;      // units allocated
};

class OX_API Utf16 final : public UtfUnits<u16> {
public:
    using UtfUnits::UtfUnits;
};

class OX_API Utf32 final : public UtfUnits<u32> {
public:
    using UtfUnits::UtfUnits;
};

} // namespace impl

// A shared UTF-16 form of a text, as wide-character system interfaces take it.
// Copies refer to the same units.
class OX_API String::Utf16 : public RefersTo<IRefCounted> {
public:
    // The text's units followed by one zero unit (counted in len()).
    explicit Utf16(const String& text);
    // n zero units, for a caller to fill; n = 0 gives no array at all.
    explicit Utf16(u64 n);

    u16* buf() { return units()->units; }
    const u16* buf() const { return units()->units; }
    u64 len() const { return units()->length; }
    // The index must be below len(); it is not tested.
    u16 operator[](u64 index) const { return units()->units[index]; }

private:
    impl::Utf16* units() { return static_cast<impl::Utf16*>(m_impl); }
    const impl::Utf16* units() const { return static_cast<const impl::Utf16*>(m_impl); }
};

// The UTF-32 counterpart of String::Utf16: one unit per code point.
class OX_API String::Utf32 : public RefersTo<IRefCounted> {
public:
    explicit Utf32(const String& text);
    explicit Utf32(u64 n);

    u32* buf() { return units()->units; }
    const u32* buf() const { return units()->units; }
    u64 len() const { return units()->length; }
    u32 operator[](u64 index) const { return units()->units[index]; }

private:
    impl::Utf32* units() { return static_cast<impl::Utf32*>(m_impl); }
    const impl::Utf32* units() const { return static_cast<const impl::Utf32*>(m_impl); }
};

} // namespace ox
