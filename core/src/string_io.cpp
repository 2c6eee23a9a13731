#include <ox/string_io.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include <ox/compress.h>

#include <fmt/format.h>

#include "text_util.h"

namespace ox {

namespace {

bool inside(const char* p, const char* begin, u64 size)
{
    return p && begin && !std::less<const char*>()(p, begin) && std::less<const char*>()(p, begin + size);
}

u64 boundedLength(const char* text, u64 max)
{
    if (!text)
        return 0;
    if (max == 0)
        return std::strlen(text);
    const void* zero = std::memchr(text, 0, max);
    return zero ? static_cast<u64>(static_cast<const char*>(zero) - text) : max;
}

// One component of a BufRef element as text, written to buf (of
// impl::kRealTextSize bytes, not terminated); its length. The texts are those
// of String::format; Ptr (and anything without a number form) gives nothing.
u64 componentText(DataType scalar, const unsigned char* p, char* buf)
{
    const auto integer = [buf](auto v) { return static_cast<u64>(fmt::format_to(buf, "{}", v) - buf); };
    // Element memory may be unaligned (arbitrary offset and stride): copy out.
    auto read = [p](auto v) {
        std::memcpy(&v, p, sizeof(v));
        return v;
    };
    switch (scalar) {
    case DataType::Bool: {
        const char* t = *p != 0 ? "true" : "false";
        std::memcpy(buf, t, std::strlen(t));
        return std::strlen(t);
    }
    case DataType::Char: return integer(static_cast<int>(static_cast<signed char>(*p)));
    case DataType::Byte: return integer(static_cast<unsigned>(*p));
    case DataType::Int16: return integer(read(short()));
    case DataType::Int32: return integer(read(int()));
    case DataType::Int64: return integer(read((long long)0));
    case DataType::UInt16: return integer(read((unsigned short)0));
    case DataType::UInt32: return integer(read(0u));
    case DataType::UInt64: return integer(read(0ull));
    case DataType::Float: return impl::formatRealTo(buf, static_cast<double>(read(0.0f)), 6);
    case DataType::Double: return impl::formatRealTo(buf, read(0.0), 12);
    default: return 0;
    }
}

} // namespace

// ---- construction and assignment -------------------------------------------------------

StringIO::StringIO() = default;

StringIO::StringIO(const StringIO& other) : StringIO()
{
    setText(other.buf(), std::strlen(other.buf()));
}

StringIO::StringIO(const String& text) : StringIO()
{
    setText(text.buf(), text.len());
}

StringIO::StringIO(const char* text, u64 max) : StringIO()
{
    setText(text, boundedLength(text, max));
}

StringIO::StringIO(char c, u64 count) : StringIO()
{
    if (count == 0)
        return;
    std::unique_ptr<char[]> tmp(new char[count]);
    std::memset(tmp.get(), c, count);
    setText(tmp.get(), count);
}

StringIO::StringIO(char c) : StringIO()
{
    if (c != 0)
        setText(&c, 1);
}

StringIO::StringIO(unsigned char v) : StringIO(String::format(v)) {}
StringIO::StringIO(short v) : StringIO(String::format(v)) {}
StringIO::StringIO(unsigned short v) : StringIO(String::format(v)) {}
StringIO::StringIO(int v) : StringIO(String::format(v)) {}
StringIO::StringIO(unsigned int v) : StringIO(String::format(v)) {}
StringIO::StringIO(long v) : StringIO(String::format(static_cast<long long>(v))) {}
StringIO::StringIO(unsigned long v) : StringIO(String::format(static_cast<unsigned long long>(v))) {}
StringIO::StringIO(long long v) : StringIO(String::format(v)) {}
StringIO::StringIO(unsigned long long v) : StringIO(String::format(v)) {}
StringIO::StringIO(float v) : StringIO(String::format(v)) {}
StringIO::StringIO(double v) : StringIO(String::format(v)) {}
StringIO::StringIO(bool v) : StringIO(String::format(v)) {}

StringIO::StringIO(BufRef ref, bool compressed) : StringIO()
{
    if (!ref.isValid())
        return;
    const u64 size = ref.typeSize();
    const u64 step = ref.step();

    if (compressed && ref.typeElemSize() == 1) {
        const u64 total = ref.count * size;
        const unsigned char* bytes = ref.element(0);
        std::unique_ptr<unsigned char[]> packed;
        if (step != size) {
            packed.reset(new unsigned char[total]);
            for (u64 i = 0; i < ref.count; ++i)
                std::memcpy(packed.get() + i * size, ref.element(i), size);
            bytes = packed.get();
        }
        const String block = compressTextBlock(bytes, total);
        setText(block.buf(), block.len());
        return;
    }

    const DataType scalar = ref.typeElemType();
    const u64 compSize = ref.typeElemSize();
    const u64 comps = ref.typeElemCount();
    // Each number goes in with the blank before it, in one append.
    char text[impl::kRealTextSize + 1];
    for (u64 i = 0; i < ref.count; ++i) {
        const unsigned char* e = ref.element(i);
        for (u64 j = 0; j < comps; ++j) {
            const u64 blank = (i != 0 || j != 0) ? 1 : 0;
            text[0] = ' ';
            append(text + 1 - blank, blank + componentText(scalar, e + j * compSize, text + 1), false);
        }
    }
}

StringIO& StringIO::operator=(const StringIO& other)
{
    if (this != &other)
        setText(other.buf(), std::strlen(other.buf()));
    return *this;
}

StringIO& StringIO::operator=(char c)
{
    setText(&c, c != 0 ? 1 : 0);
    return *this;
}

StringIO& StringIO::operator=(const char* text)
{
    setText(text, boundedLength(text, 0));
    return *this;
}

StringIO& StringIO::operator=(const String& text)
{
    setText(text.buf(), text.len());
    return *this;
}

// ---- appending ------------------------------------------------------------------------------

StringIO& StringIO::write(const StringIO& data, bool newLine)
{
    append(data.buf(), data.m_len, newLine);
    return *this;
}

StringIO& StringIO::operator<<(const StringIO& v) { return write(v, false); }

StringIO& StringIO::operator<<(const char* text)
{
    append(text, boundedLength(text, 0), false);
    return *this;
}

StringIO& StringIO::operator<<(const String& text)
{
    append(text.buf(), text.len(), false);
    return *this;
}

StringIO& StringIO::operator<<(char c)
{
    if (c != 0)
        append(&c, 1, false);
    return *this;
}

StringIO& StringIO::operator<<(signed char v) { return *this << String::format(static_cast<int>(v)); }
StringIO& StringIO::operator<<(unsigned char v) { return *this << String::format(v); }
StringIO& StringIO::operator<<(short v) { return *this << String::format(v); }
StringIO& StringIO::operator<<(unsigned short v) { return *this << String::format(v); }
StringIO& StringIO::operator<<(int v) { return *this << String::format(v); }
StringIO& StringIO::operator<<(unsigned int v) { return *this << String::format(v); }
StringIO& StringIO::operator<<(long v) { return *this << String::format(static_cast<long long>(v)); }
StringIO& StringIO::operator<<(unsigned long v) { return *this << String::format(static_cast<unsigned long long>(v)); }
StringIO& StringIO::operator<<(long long v) { return *this << String::format(v); }
StringIO& StringIO::operator<<(unsigned long long v) { return *this << String::format(v); }
StringIO& StringIO::operator<<(float v) { return *this << String::format(v); }
StringIO& StringIO::operator<<(double v) { return *this << String::format(v); }
StringIO& StringIO::operator<<(bool v) { return *this << String::format(v); }
StringIO& StringIO::operator<<(const BufRef& ref) { return write(StringIO(ref, true)); }

StringIO& StringIO::print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const StringIO text = formatv(format, args);
    va_end(args);
    return write(text, false);
}

StringIO& StringIO::printLn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const StringIO text = formatv(format, args);
    va_end(args);
    return write(text, true);
}

StringIO StringIO::operator+(const StringIO& v) const
{
    StringIO r(*this);
    r.write(v, false);
    return r;
}

StringIO StringIO::operator+(char c) const
{
    StringIO r(*this);
    r << c;
    return r;
}

StringIO StringIO::operator+(const char* text) const
{
    StringIO r(*this);
    r << text;
    return r;
}

StringIO StringIO::operator+(const String& text) const
{
    StringIO r(*this);
    r << text;
    return r;
}

StringIO StringIO::format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    StringIO r = formatv(format, args);
    va_end(args);
    return r;
}

StringIO StringIO::formatv(const char* format, va_list args)
{
    StringIO r;
    const impl::FormattedText text(format, args);
    if (text.outOfMemory())
        throw std::bad_alloc();
    if (text.size())
        r.setText(text.data(), text.size());
    return r;
}

// ---- comparison -------------------------------------------------------------------------------

bool StringIO::operator==(const StringIO& other) const
{
    return std::strcmp(buf(), other.buf()) == 0;
}

bool StringIO::operator==(char c) const
{
    const char text[2] = {c, 0};
    return std::strcmp(buf(), text) == 0;
}

bool StringIO::operator==(const char* text) const
{
    return std::strcmp(buf(), text ? text : "") == 0;
}

int StringIO::compare(const StringIO& other, bool noCase) const
{
    return String::compare(buf(), other.buf(), noCase);
}

int StringIO::compare(const char* a, const char* b, bool noCase)
{
    return String::compare(a, b, noCase);
}

// ---- editing ------------------------------------------------------------------------------------

void StringIO::clear()
{
    m_len = 0;
    std::memset(m_inline, 0, sizeof(m_inline));
    m_vec.clear();
}

u64 StringIO::seek(u64 p)
{
    if (p < m_len)
        shrinkTo(p);
    return p;
}

void StringIO::escape()
{
    if (m_len == 0)
        return;
    const char* src = buf();
    std::unique_ptr<char[]> tmp(new char[m_len * 2]);
    u64 n = 0;
    for (u64 i = 0; i < m_len; ++i) {
        if (src[i] == '"' || src[i] == '\\')
            tmp[n++] = '\\';
        tmp[n++] = src[i];
    }
    setText(tmp.get(), n);
}

void StringIO::unescape()
{
    char* s = chars();
    u64 out = 0;
    for (u64 i = 0; i < m_len; ++i) {
        if (s[i] == '\\' && i + 1 < m_len && (s[i + 1] == '\\' || s[i + 1] == '"'))
            ++i; // keep the escaped character, which is not examined again
        s[out++] = s[i];
    }
    shrinkTo(out);
}

// ---- storage ----------------------------------------------------------------------------------

void StringIO::setText(const char* text, u64 n)
{
    if (!text)
        n = 0;
    if (n < inlineSize) {
        char tmp[inlineSize] = {};
        if (n != 0)
            std::memcpy(tmp, text, n);
        std::memcpy(m_inline, tmp, sizeof(m_inline));
        m_len = n;
        return;
    }
    // A fresh array even when the old one is large enough: the source may lie in it.
    ds::CharVector grown(2 * n + 1, true, 0);
    std::memcpy(grown.data(), text, n);
    m_vec = grown;
    std::memset(m_inline, 0, sizeof(m_inline));
    m_len = n;
}

void StringIO::append(const char* text, u64 n, bool newLine)
{
    if (!text)
        n = 0;
    const u64 total = m_len + n + (newLine ? 1 : 0);
    if (total == m_len)
        return;

    // Appending this object's own text: secure it before storage moves.
    std::unique_ptr<char[]> copy;
    if (n != 0 && (inside(text, m_inline, sizeof(m_inline)) || inside(text, vecChars(), m_vec.size()))) {
        copy.reset(new char[n]);
        std::memcpy(copy.get(), text, n);
        text = copy.get();
    }

    if (total < inlineSize) {
        std::memcpy(m_inline + m_len, text, n);
    } else {
        if (m_vec.size() < total + 1) {
            const u64 grown = m_vec.capacity() == 0 ? total + 1 : 2 * total + 1;
            m_vec.resize(grown, true, 0);
        }
        char* v = vecChars();
        if (m_len < inlineSize) {
            std::memcpy(v, m_inline, m_len);
            std::memset(m_inline, 0, sizeof(m_inline));
        }
        if (n != 0)
            std::memcpy(v + m_len, text, n);
    }
    m_len = total;
    char* s = chars();
    if (newLine)
        s[total - 1] = '\n';
    s[total] = 0;
}

void StringIO::shrinkTo(u64 n)
{
    if (n >= m_len)
        return;
    if (m_len >= inlineSize && n < inlineSize) {
        std::memcpy(m_inline, vecChars(), n);
        std::memset(m_inline + n, 0, sizeof(m_inline) - n);
    }
    m_len = n;
    chars()[n] = 0;
}

} // namespace ox
