#pragma once
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <string>

// Host text: UTF-8 storage. Texts built from UTF-16 (or wide) units are
// converted on construction; unpaired surrogates become U+FFFD.
class TOVRA_HOST_API MString {
public:
    MString() = default;
    MString(const char* utf8);
    MString(const char* utf8, int byteLength);
    MString(const char16_t* utf16);
    MString(const char16_t* utf16, int unitLength);
    MString(const wchar_t* wide);
    MString(const wchar_t* wide, int unitLength);
    MString(const MString& other) = default;
    MString(MString&& other) noexcept = default;
    ~MString() = default;

    MString& operator=(const MString& other) = default;
    MString& operator=(MString&& other) noexcept = default;
    MString& operator=(const char* utf8);

    const char* asChar() const { return m_text.c_str(); }
    const char* asUTF8() const { return m_text.c_str(); }
    // Length in bytes of the UTF-8 text.
    unsigned int length() const { return static_cast<unsigned int>(m_text.size()); }
    // Number of characters (code points).
    int numChars() const;
    bool isEmpty() const { return m_text.empty(); }

    MString& operator+=(const MString& other);
    MString& operator+=(const char* utf8);
    MString& operator+=(char c);
    MString& operator+=(int value);
    MString& operator+=(unsigned int value);
    MString& operator+=(double value);

    bool operator==(const MString& other) const { return m_text == other.m_text; }
    bool operator!=(const MString& other) const { return m_text != other.m_text; }
    bool operator==(const char* other) const;
    bool operator!=(const char* other) const { return !(*this == other); }
    bool operator<(const MString& other) const { return m_text < other.m_text; }
    bool operator>(const MString& other) const { return m_text > other.m_text; }
    bool operator<=(const MString& other) const { return m_text <= other.m_text; }
    bool operator>=(const MString& other) const { return m_text >= other.m_text; }

    // Characters [start, end] inclusive, counted in characters.
    MString substring(int start, int end) const;
    // Byte index of the first/last occurrence, -1 when absent.
    int indexW(const MString& text) const;
    int rindexW(const MString& text) const;
    MString toLowerCase() const;
    MString toUpperCase() const;

    bool isInt() const;
    bool isDouble() const;
    int asInt() const;
    double asDouble() const;
    float asFloat() const;

    // "^1s".."^9s" replaced by the arguments.
    MStatus format(const MString& fmt, const MString& arg1 = MString(), const MString& arg2 = MString(),
        const MString& arg3 = MString(), const MString& arg4 = MString(), const MString& arg5 = MString(),
        const MString& arg6 = MString(), const MString& arg7 = MString(), const MString& arg8 = MString(),
        const MString& arg9 = MString());

private:
    std::string m_text;
};

TOVRA_HOST_API MString operator+(const MString& a, const MString& b);
TOVRA_HOST_API MString operator+(const MString& a, const char* b);
TOVRA_HOST_API MString operator+(const char* a, const MString& b);
TOVRA_HOST_API MString operator+(const MString& a, int value);
TOVRA_HOST_API MString operator+(const MString& a, unsigned int value);
TOVRA_HOST_API MString operator+(const MString& a, double value);
inline bool operator==(const char* a, const MString& b) { return b == a; }
inline bool operator!=(const char* a, const MString& b) { return b != a; }
