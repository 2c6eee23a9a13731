// Representation, construction, concatenation and comparison of ox::String.

#include <ox/string.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "text_util.h"

namespace ox {

namespace impl {

String::String(const char* text, u64 maxLen)
{
    if (!text)
        return;
    const u64 count = maxLen ? ::strnlen(text, maxLen) : std::strlen(text);
    if (count == 0)
        return;
    data = static_cast<char*>(std::malloc(count + 1));
    if (!data)
        throw std::bad_alloc();
    std::memcpy(data, text, count);
    data[count] = '\0';
    length = count;
    hash = ox::hash(data, count);
}

String::~String() { std::free(data); }

} // namespace impl

namespace {
const char kEmpty[1] = {'\0'};
}

String::String() : RefersTo(new impl::String()) {}
String::String(const char* text, u64 length) : RefersTo(new impl::String(text, length)) {}
String::String(char c) : RefersTo(new impl::String(&c, 1)) {}

String::String(char c, u64 count) : RefersTo(nullptr)
{
    if (count == 0 || c == '\0') {
        assign(new impl::String());
        return;
    }
    char small[16];
    char* tmp = count <= sizeof(small) ? small : static_cast<char*>(std::malloc(count));
    if (!tmp)
        throw std::bad_alloc();
    std::memset(tmp, c, count);
    assign(new impl::String(tmp, count));
    if (tmp != small)
        std::free(tmp);
}

String& String::operator=(char c) { return *this = String(c); }
String& String::operator=(const char* text) { return *this = String(text); }

const char* String::buf() const
{
    const char* d = str()->data;
    return d ? d : kEmpty;
}

u64 String::hash(const char* text)
{
    if (!text || !*text)
        return 0;
    return ox::hash(text, std::strlen(text));
}

String String::operator+(const String& other) const
{
    if (other.isEmpty())
        return *this;
    if (isEmpty())
        return other;
    const u64 a = len(), b = other.len();
    char* tmp = static_cast<char*>(std::malloc(a + b + 1));
    if (!tmp)
        throw std::bad_alloc();
    std::memcpy(tmp, buf(), a);
    std::memcpy(tmp + a, other.buf(), b);
    tmp[a + b] = '\0';
    String result = fromBytes(tmp, a + b);
    std::free(tmp);
    return result;
}

int String::compare(char a, char b, bool noCase)
{
    auto fold = [noCase](char c) { return static_cast<signed char>(noCase ? impl::asciiLower(c) : c); };
    const signed char x = fold(a), y = fold(b);
    return x == y ? 0 : (x < y ? -1 : 1);
}

int String::compare(const char* a, const char* b, bool noCase)
{
    if (!a)
        a = kEmpty;
    if (!b)
        b = kEmpty;
    if (a == b)
        return 0;
    for (;; ++a, ++b) {
        if (*a == '\0')
            return *b == '\0' ? 0 : -1;
        if (*b == '\0')
            return 1;
        const int c = compare(*a, *b, noCase);
        if (c != 0)
            return c;
    }
}

int String::compare(const String& other, bool noCase) const
{
    if (str() == other.str() || (isEmpty() && other.isEmpty()))
        return 0;
    if (hash() == other.hash() && len() == other.len() && std::memcmp(buf(), other.buf(), len()) == 0)
        return 0;
    return compare(buf(), other.buf(), noCase);
}

bool String::operator==(const String& other) const
{
    if (str() == other.str() || (isEmpty() && other.isEmpty()))
        return true;
    if (hash() != other.hash() || len() != other.len())
        return false;
    return std::memcmp(buf(), other.buf(), len()) == 0;
}

} // namespace ox
