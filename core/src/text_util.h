#pragma once
// Small text helpers shared by the core's sources: ASCII-only character
// classes that never consult the process locale, and printf-style formatting
// into a buffer that reports failure instead of throwing.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <ox/string.h>
#include <ox/types.h>

namespace ox::impl {

constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

constexpr char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Tab, line feed, carriage return and space: the blanks trimmed from texts.
constexpr bool isBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// s without blanks at either end.
constexpr std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The blanks above plus vertical tab and form feed (the C library's set).
constexpr bool isCBlank(char c) { return isBlank(c) || c == '\v' || c == '\f'; }

// Value of a hexadecimal digit of either case; -1 for any other character.
constexpr int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The printf-style text of format and args. Short texts stay in an inline
// buffer. Never throws: an empty or rejected format gives an empty text, and
// a failed allocation an empty text with outOfMemory() set, so each caller
// picks its own policy (the log must keep going, String throws).
class FormattedText {
public:
    FormattedText(const char* format, va_list args) noexcept
    {
        if (!format || !*format)
            return;
        // Each pass consumes its own copy of the arguments.
        va_list counting;
        va_copy(counting, args);
        const int n = std::vsnprintf(nullptr, 0, format, counting);
        va_end(counting);
        if (n <= 0)
            return; // nothing to write, or a format the C library rejects
        const u64 size = static_cast<u64>(n);
        if (size >= sizeof(m_small)) {
            m_buf = static_cast<char*>(std::malloc(size + 1));
            if (!m_buf) {
                m_buf = m_small;
                m_outOfMemory = true;
                return;
            }
        }
        va_list writing;
        va_copy(writing, args);
        const int written = std::vsnprintf(m_buf, size + 1, format, writing);
        va_end(writing);
        if (written == n)
            m_size = size;
    }
    ~FormattedText()
    {
        if (m_buf != m_small)
            std::free(m_buf);
    }
    FormattedText(const FormattedText&) = delete;
    FormattedText& operator=(const FormattedText&) = delete;

    const char* data() const noexcept { return m_buf; }
    u64 size() const noexcept { return m_size; }
    bool outOfMemory() const noexcept { return m_outOfMemory; }
    // The text as a String (a String built with length 0 would measure the buffer).
    ox::String text() const { return m_size ? ox::String(m_buf, m_size) : ox::String(); }

private:
    char m_small[512];
    char* m_buf = m_small;
    u64 m_size = 0;
    bool m_outOfMemory = false;
};

// Room for any text of formatRealTo: sign, 309 integer digits, point and
// 24 decimals, with room to spare.
constexpr u64 kRealTextSize = 500;

// The text String::format(double, precision) makes, written to buf (of
// kRealTextSize bytes, not terminated); its length. For writers of many
// numbers that need no String of each.
u64 formatRealTo(char* buf, double v, int precision);

} // namespace ox::impl
