#pragma once
// ox::String: the immutable, reference-counted UTF-8 text of the whole system.
//
// A handle always refers to a text object (never null); the empty text is an
// object of length 0. The text never contains a zero byte and caches its
// ox::hash, so equality of texts with different hashes costs one comparison.
// Lengths, indices and comparisons count bytes unless a function names characters.

#include <ox/hash.h>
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
    enum Radix { Decimal = 0, Hexadecimal = 1 };
    class Utf16;
    class Utf32;

    // ---- construction and assignment -------------------------------------
    String();
    String(const char* text, u64 length = 0);
    String(char c);
    String(char c, u64 count);
    String(bool b);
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

    // ---- Unicode conversion and case mapping -------------------------------
    // @section unicode

    // ---- rewriting and character classes -----------------------------------
    // @section rewrite

    // ---- number and value formatting ---------------------------------------
    // @section format

    // ---- text parsing ------------------------------------------------------
    // @section parse

    // ---- sequence numbers and natural order --------------------------------
    // @section natural

    const impl::String* str() const { return static_cast<const impl::String*>(m_impl); }

private:
    explicit String(impl::String* s) : RefersTo(s) {}
    static String fromBytes(const char* text, u64 length) { return String(new impl::String(text, length)); }
};

// @section nested

} // namespace ox
