// Rewriting members of ox::String (replacement, escaping, comment stripping,
// casing of labels, identifiers) and the one-byte character classes.
//
// Each member collects its output in a byte buffer and builds the result text
// once; case folding is ASCII-only, like the comparisons of the text core.

#include <ox/string.h>

#include <cmath>
#include <cstring>
#include <string>

#include "text_util.h"

namespace ox {

namespace {

char fold(char c, bool noCase) { return noCase ? impl::asciiLower(c) : c; }

bool sameByte(char a, char b, bool noCase) { return fold(a, noCase) == fold(b, noCase); }

String fromBuffer(const std::string& bytes) { return String(bytes.c_str(), bytes.size()); }

bool isCidChar(char c) { return String::isLetter(c) || String::isDigit(c) || c == '_'; }

// One pass of the byte replacement; a zero to drops the byte.
std::string replaceBytes(const char* text, u64 n, char from, char to, bool noCase)
{
    std::string out;
    out.reserve(n);
    for (u64 i = 0; i < n; ++i) {
        if (!sameByte(text[i], from, noCase))
            out += text[i];
        else if (to != '\0')
            out += to;
    }
    return out;
}

String pluralOf(const char* word, bool singular)
{
    if (String::isNullOrEmpty(word))
        return String();
    return singular ? String(word) : String(word) + "s";
}

// Halves away from zero, like the integer conversion the counts go through;
// non-finite counts are plural rather than an undefined conversion.
bool isSingular(double count) { return std::isfinite(count) && std::round(count) == 1.0; }

// First byte of a UTF-8 sequence's length in valid text.
u64 sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

String cased(const String& text, bool raiseWords)
{
    const char* t = text.buf();
    const u64 n = text.len();
    std::string out;
    out.reserve(n + n / 4);
    for (u64 i = 0; i < n; ++i) {
        const char b = t[i];
        const char next = t[i + 1]; // the terminator after the last byte
        if (i == 0) {
            out += (String::isLower(b) && String::isLower(next)) ? String::toUpper(b) : b;
            continue;
        }
        const char prev = t[i - 1];
        if (prev == ' ') {
            if (b == ' ')
                continue; // a run of spaces becomes one
            out += (raiseWords && String::isLetter(b)) ? String::toUpper(b) : b;
            continue;
        }
        // Split camelCase words, but keep acronyms such as "HDRImage" whole.
        if (String::isLower(prev) && String::isUpper(b) && String::isLower(next))
            out += ' ';
        out += b;
    }
    return fromBuffer(out);
}

} // namespace

// ---- removal and replacement ----------------------------------------------------

String String::replace(char from, char to, bool repeat, bool noCase) const
{
    std::string out = replaceBytes(buf(), len(), from, to, noCase);
    // When to itself matches from, another pass could only repeat this one.
    if (repeat && !sameByte(from, to, noCase)) {
        while (out.find(from) != std::string::npos)
            out = replaceBytes(out.data(), out.size(), from, to, noCase);
    }
    return fromBuffer(out);
}

String String::replace(const String& from, const String& to, bool repeat, bool noCase) const
{
    if (isEmpty())
        return String();
    if (from.isEmpty() || len() < from.len() || from == to)
        return *this;
    // A replacement holding the searched text would make every pass find it again.
    const bool again = repeat && !to.contains(from, noCase);
    String current = *this;
    for (;;) {
        int found = current.find(from, noCase, 0);
        if (found < 0)
            return current;
        std::string out;
        u64 pos = 0;
        while (found >= 0) {
            const u64 at = static_cast<u64>(found);
            out.append(current.buf() + pos, at - pos);
            out.append(to.buf(), to.len());
            pos = at + from.len();
            found = current.find(from, noCase, pos);
        }
        out.append(current.buf() + pos, current.len() - pos);
        current = fromBuffer(out);
        if (!again)
            return current;
    }
}

String String::remove(char c, bool noCase) const { return replace(c, '\0', false, noCase); }

String String::remove(const String& s, bool repeat, bool noCase) const { return replace(s, String(), repeat, noCase); }

String String::removeAny(const String& chars, bool noCase) const
{
    std::string out;
    out.reserve(len());
    for (u64 i = 0; i < len(); ++i)
        if (chars.find(buf()[i], noCase, 0) == -1)
            out += buf()[i];
    return fromBuffer(out);
}

String String::removeFirst(const String& s, bool noCase) const
{
    const int at = find(s, noCase, 0);
    if (at < 0)
        return *this;
    std::string out(buf(), static_cast<u64>(at));
    out.append(buf() + at + s.len(), len() - static_cast<u64>(at) - s.len());
    return fromBuffer(out);
}

String String::removeLast(const String& s, bool noCase) const
{
    const int at = rfind(s, noCase, 0);
    if (at < 0)
        return *this;
    std::string out(buf(), static_cast<u64>(at));
    out.append(buf() + at + s.len(), len() - static_cast<u64>(at) - s.len());
    return fromBuffer(out);
}

// ---- other rewriting -------------------------------------------------------------

String String::reverse(bool bytes) const
{
    if (isEmpty())
        return String();
    if (bytes) {
        const std::string out(buf(), len());
        return fromBuffer(std::string(out.rbegin(), out.rend()));
    }
    // The cleaned text is valid UTF-8, so lead bytes alone give each character's length.
    const String clean = cleanUtf8();
    const char* t = clean.buf();
    std::string out(clean.len(), '\0');
    u64 end = clean.len();
    for (u64 i = 0; i < clean.len();) {
        const u64 n = sequenceLength(static_cast<unsigned char>(t[i]));
        end -= n;
        std::memcpy(&out[end], t + i, n);
        i += n;
    }
    return fromBuffer(out);
}

String String::escape() const
{
    std::string out;
    out.reserve(len() + 8);
    for (u64 i = 0; i < len(); ++i) {
        const char c = buf()[i];
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return fromBuffer(out);
}

String String::unescape() const
{
    const char* t = buf();
    const u64 n = len();
    std::string out;
    out.reserve(n);
    for (u64 i = 0; i < n; ++i) {
        if (t[i] != '\\') {
            out += t[i];
            continue;
        }
        if (i + 1 >= n) {
            out += '\\'; // a trailing backslash has nothing to escape
            break;
        }
        const char next = t[++i];
        if (next != '\\' && next != '"')
            out += '\\';
        out += next;
    }
    return fromBuffer(out);
}

String String::escapeHex(bool nonPrintable, bool) const
{
    static const char kDigits[] = "0123456789ABCDEF";
    if (isEmpty())
        return String();
    std::string out;
    out.reserve(len() + 8);
    for (u64 i = 0; i < len(); ++i) {
        const auto c = static_cast<unsigned char>(buf()[i]);
        const bool always = c == '\n' || c == '\r' || c == '"' || c == '\\';
        if (always || (nonPrintable && (c < 32 || c > 126))) {
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return fromBuffer(out);
}

String String::unescapeHex() const
{
    const char* t = buf();
    const u64 n = len();
    std::string out;
    out.reserve(n);
    for (u64 i = 0; i < n;) {
        if (t[i] == '\\' && t[i + 1] == 'x') {
            // t is zero-terminated, so looking two bytes on never reads past it.
            if (isHexDigit(t[i + 2]) && isHexDigit(t[i + 3])) {
                out += static_cast<char>(toHexDigit(t[i + 2]) * 16 + toHexDigit(t[i + 3]));
                i += 4;
            } else {
                out += 'X';
                i += 1;
            }
            continue;
        }
        out += t[i++];
    }
    // A decoded zero byte ends the text: the text type holds no zero byte.
    return String(out.c_str());
}

String String::stripComments() const
{
    const char* t = buf();
    const u64 n = len();
    std::string out;
    out.reserve(n);
    u64 i = 0;
    while (i < n) {
        const char c = t[i];
        if (c == '"') {
            // Quoted sections have no escapes: they end at the next quote.
            const char* close = static_cast<const char*>(std::memchr(t + i + 1, '"', n - i - 1));
            const u64 end = close ? static_cast<u64>(close - t) + 1 : n;
            out.append(t + i, end - i);
            i = end;
        } else if (c == '/' && t[i + 1] == '/') {
            i += 2;
            while (i < n && t[i] != '\n' && t[i] != '\r')
                ++i; // the line end itself is kept
        } else if (c == '/' && t[i + 1] == '*') {
            // The closing search starts at the opening '*', so "/*/" is a whole comment.
            u64 j = i + 1;
            while (j + 1 < n && !(t[j] == '*' && t[j + 1] == '/'))
                ++j;
            i = (j + 1 < n) ? j + 2 : n;
        } else {
            // Plain text up to the next quote or slash goes over in one piece
            // (a definitions file is some 270 KB).
            u64 j = i + 1;
            while (j < n && t[j] != '"' && t[j] != '/')
                ++j;
            out.append(t + i, j - i);
            i = j;
        }
    }
    return fromBuffer(out);
}

// ---- plural forms ------------------------------------------------------------------

String String::pluralize(signed char count) const { return pluralize(static_cast<i64>(count)); }
String String::pluralize(unsigned char count) const { return pluralize(static_cast<i64>(count)); }
String String::pluralize(int count) const { return pluralize(static_cast<i64>(count)); }
String String::pluralize(unsigned int count) const { return pluralize(static_cast<i64>(count)); }
String String::pluralize(u64 count) const { return pluralize(static_cast<i64>(count)); }
String String::pluralize(float count) const { return pluralize(static_cast<double>(count)); }

String String::pluralize(i64 count) const
{
    if (isEmpty())
        return String();
    return count == 1 ? *this : *this + "s";
}

String String::pluralize(double count) const
{
    if (isEmpty())
        return String();
    return isSingular(count) ? *this : *this + "s";
}

String String::pluralize(const char* word, signed char count) { return pluralOf(word, count == 1); }
String String::pluralize(const char* word, unsigned char count) { return pluralOf(word, count == 1); }
String String::pluralize(const char* word, int count) { return pluralOf(word, count == 1); }
String String::pluralize(const char* word, unsigned int count) { return pluralOf(word, count == 1); }
String String::pluralize(const char* word, i64 count) { return pluralOf(word, count == 1); }
String String::pluralize(const char* word, u64 count) { return pluralOf(word, static_cast<i64>(count) == 1); }
String String::pluralize(const char* word, float count) { return pluralOf(word, isSingular(count)); }
String String::pluralize(const char* word, double count) { return pluralOf(word, isSingular(count)); }

// ---- label casing ---------------------------------------------------------------------

String String::titleCased(bool) const { return cased(*this, true); }

String String::sentenceCased(bool) const { return cased(*this, false); }

// ---- identifiers -------------------------------------------------------------------------

bool String::isSimpleCID() const { return isSimpleCID(buf()); }

bool String::isSimpleCID(const char* text)
{
    if (isNullOrEmpty(text) || !(isLetter(*text) || *text == '_'))
        return false;
    for (const char* p = text + 1; *p; ++p)
        if (!isCidChar(*p))
            return false;
    return true;
}

String String::toSimpleCID(const String& fallback) const
{
    if (isEmpty())
        return fallback.isEmpty() ? String("unnamed") : fallback.toSimpleCID(String("unnamed"));
    if (isSimpleCID())
        return *this;
    std::string out;
    out.reserve(len() + 1);
    if (!(isLetter(buf()[0]) || buf()[0] == '_'))
        out += '_';
    for (u64 i = 0; i < len(); ++i)
        out += isCidChar(buf()[i]) ? buf()[i] : '_';
    return fromBuffer(out);
}

// ---- character classes ----------------------------------------------------------------------

bool String::isDigit(char c) { return impl::isAsciiDigit(c); }
bool String::isHexDigit(char c) { return impl::hexValue(c) >= 0; }
bool String::isLetter(char c) { return impl::isAsciiLetter(c); }
bool String::isPrintable(char c) { return c >= 32 && c <= 126; }
bool String::isSpace(char c) { return c == ' '; }
bool String::isWhitespace(char c) { return impl::isBlank(c); }
bool String::isNull(char c) { return c == '\0'; }
bool String::isNull(const char* text) { return text == nullptr; }
bool String::isNullOrEmpty(const char* text) { return !text || !*text; }
bool String::isEmpty(const char* text) { return text && !*text; }
int String::toDigit(char c) { return c - '0'; }

int String::toHexDigit(char c)
{
    const int v = impl::hexValue(c);
    return v < 0 ? 0 : v;
}

String String::toHex(unsigned char c)
{
    static const char kDigits[] = "0123456789abcdef";
    const char text[3] = {kDigits[c >> 4], kDigits[c & 0xF], '\0'};
    return String(text);
}

} // namespace ox
