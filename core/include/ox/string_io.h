#pragma once
// ox::StringIO: the core's growable text writer. A mutable, zero-terminated
// byte buffer: texts shorter than 32 bytes live inside the object, longer ones
// in a character vector that grows geometrically. Copies are deep; one thread
// uses an object at a time. The write position is always the end.

#include <cstdarg>

#include <ox/data_type.h>
#include <ox/ds/typed_vectors.h>
#include <ox/export.h>
#include <ox/string.h>
#include <ox/types.h>

namespace ox {

class OX_API StringIO {
public:
    static constexpr u64 inlineSize = 32;

    StringIO();
    StringIO(const StringIO& other);
    StringIO(const String& text);
    // Up to the first zero byte, at most max bytes when max is not 0; null gives "".
    StringIO(const char* text, u64 max = 0);
    StringIO(char c, u64 count);
    // The character itself; the zero character gives the empty text.
    StringIO(char c);
    // Numbers in decimal, floating point as ox::String::format (precision 6 for
    // float, 12 for double), bool as "true" / "false".
    explicit StringIO(unsigned char v);
    explicit StringIO(short v);
    explicit StringIO(unsigned short v);
    explicit StringIO(int v);
    explicit StringIO(unsigned int v);
    explicit StringIO(long v);
    explicit StringIO(unsigned long v);
    explicit StringIO(long long v);
    explicit StringIO(unsigned long long v);
    explicit StringIO(float v);
    explicit StringIO(double v);
    explicit StringIO(bool v);
    // The described elements as text: with compressed and one-byte components a
    // compressed text block ".1.<bytes>.<hex chars>.<hex>"; otherwise every
    // component as a number, separated by single blanks. An unusable BufRef
    // (null, no elements, Null type ...) gives the empty text, silently.
    StringIO(BufRef ref, bool compressed);
    ~StringIO() = default;

    StringIO& operator=(const StringIO& other);
    StringIO& operator=(char c);
    StringIO& operator=(const char* text);
    StringIO& operator=(const String& text);

    // ---- appending ----------------------------------------------------------------
    // All len() bytes of data, then a line feed when newLine is set.
    StringIO& write(const StringIO& data, bool newLine = false);
    StringIO& writeLn(const StringIO& data) { return write(data, true); }

    StringIO& operator<<(const StringIO& v);
    StringIO& operator<<(const char* text);
    StringIO& operator<<(const String& text);
    StringIO& operator<<(char c);
    StringIO& operator<<(signed char v); // as a number
    StringIO& operator<<(unsigned char v);
    StringIO& operator<<(short v);
    StringIO& operator<<(unsigned short v);
    StringIO& operator<<(int v);
    StringIO& operator<<(unsigned int v);
    StringIO& operator<<(long v);
    StringIO& operator<<(unsigned long v);
    StringIO& operator<<(long long v);
    StringIO& operator<<(unsigned long long v);
    StringIO& operator<<(float v);
    StringIO& operator<<(double v);
    StringIO& operator<<(bool v);
    // The buffer's text with compressed set.
    StringIO& operator<<(const BufRef& ref);

    StringIO& operator+=(const StringIO& v) { return *this << v; }
    StringIO& operator+=(const char* text) { return *this << text; }
    StringIO& operator+=(const String& text) { return *this << text; }
    StringIO& operator+=(char c) { return *this << c; }

    StringIO& print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    StringIO& printLn(const char* format, ...) __attribute__((format(printf, 2, 3)));

    StringIO operator+(const StringIO& v) const;
    StringIO operator+(char c) const;
    StringIO operator+(const char* text) const;
    StringIO operator+(const String& text) const;

    // printf-style; a null or empty format, or a formatting error, gives "".
    static StringIO format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static StringIO formatv(const char* format, va_list args);

    // ---- access ------------------------------------------------------------------------
    const char* buf() const { return m_len < inlineSize ? m_inline : vecChars(); }
    String str() const { return String(buf()); }
    u64 len() const { return m_len; }
    u64 pos() const { return m_len; }
    bool isEmpty() const { return m_len == 0; }
    // The byte at i; 0 at or past the end.
    char operator[](u64 i) const { return i < m_len ? buf()[i] : '\0'; }
    bool startsWith(char c) const { return m_len != 0 && buf()[0] == c; }
    bool endsWith(char c) const { return m_len != 0 && buf()[m_len - 1] == c; }

    // Byte-wise, up to the first zero byte.
    bool operator==(const StringIO& other) const;
    bool operator==(char c) const;
    bool operator==(const char* text) const;
    bool operator!=(const StringIO& other) const { return !(*this == other); }
    bool operator!=(char c) const { return !(*this == c); }
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator<(const StringIO& other) const { return compare(other) < 0; }
    bool operator>(const StringIO& other) const { return compare(other) > 0; }

    // -1, 0 or 1 as ox::String::compare (signed bytes; noCase folds 'A'-'Z').
    int compare(const StringIO& other, bool noCase = false) const;
    static int compare(const char* a, const char* b, bool noCase = false);
    int compareNoCase(const StringIO& other) const { return compare(other, true); }
    static int compareNoCase(const char* a, const char* b) { return compare(a, b, true); }

    // ---- editing -----------------------------------------------------------------------
    // The empty text; the vector's array is released.
    void clear();
    // Cuts the text to its first p bytes when p is below len(); returns p.
    u64 seek(u64 p);
    // A backslash before every double quote and every backslash.
    void escape();
    // Drops the backslash of every \\ and \" pair; other backslashes stay.
    void unescape();

private:
    const char* vecChars() const { return reinterpret_cast<const char*>(m_vec.data()); }
    char* vecChars() { return reinterpret_cast<char*>(m_vec.data()); }
    char* chars() { return m_len < inlineSize ? m_inline : vecChars(); }
    // Replaces the text by n bytes (which may lie inside this object).
    void setText(const char* text, u64 n);
    // Appends n bytes (which may lie inside this object), then a line feed.
    void append(const char* text, u64 n, bool newLine);
    // Moves a text that has shrunk below the inline size back inside the object.
    void shrinkTo(u64 n);

    u64 m_len = 0;
    char m_inline[inlineSize] = {};
    ds::CharVector m_vec;
};

} // namespace ox
