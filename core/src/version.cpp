// Reading, writing and ordering of ox::Version.

#include <ox/version.h>

#include <ox/string_vector.h>

namespace ox {

Version::Version(const String& text) { *this = text; }

// Missing pieces stay 0 and pieces past the fourth are ignored: "2.5" becomes 2.5.0.0.
Version& Version::operator=(const String& text)
{
    major = minor = patch = build = 0;
    const StringVector pieces = text.split('.', true, false);
    u64* const fields[4] = {&major, &minor, &patch, &build};
    const u64 n = pieces.size() < 4 ? pieces.size() : 4;
    for (u64 i = 0; i < n; ++i) {
        // A piece that does not read as a number leaves the 0 the parser stores.
        unsigned long long value = 0;
        String::parse(pieces[i].trim(true, true), value, String::Decimal);
        *fields[i] = value;
    }
    return *this;
}

bool Version::operator==(const Version& other) const
{
    return major == other.major && minor == other.minor && patch == other.patch && build == other.build;
}

bool Version::operator<(const Version& other) const
{
    if (major != other.major)
        return major < other.major;
    if (minor != other.minor)
        return minor < other.minor;
    if (patch != other.patch)
        return patch < other.patch;
    return build < other.build;
}

bool Version::operator>(const Version& other) const { return other < *this; }

// Without all, the build is dropped, so versions that operator== tells apart can print the same
// text.
String Version::toString(bool all) const
{
    using ull = unsigned long long;
    // %llu needs exactly unsigned long long, which u64 need not be; the braces reject a narrowing
    // conversion.
    if (all)
        return String::format("%llu.%llu.%llu.%llu", ull{major}, ull{minor}, ull{patch}, ull{build});
    return String::format("%llu.%llu.%llu", ull{major}, ull{minor}, ull{patch});
}

} // namespace ox
