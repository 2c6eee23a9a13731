#pragma once
// ox::Version: the four-part version number (major.minor.patch.build) that the
// module, the SDK and the engine report. A plain value read from and written to
// dotted text.

#include <ox/string.h>
#include <ox/types.h>

namespace ox {

struct OX_API Version {
    u64 major = 0;
    u64 minor = 0;
    u64 patch = 0;
    u64 build = 0;

    Version(u64 major = 0, u64 minor = 0, u64 patch = 0, u64 build = 0)
        // Braces, not parentheses: <sys/sysmacros.h> defines major() and minor() macros.
        : major{major}, minor{minor}, patch{patch}, build{build}
    {
    }
    // Reads "a.b.c.d": empty pieces are dropped, each piece is trimmed, a piece that
    // is not a number reads as 0, missing pieces stay 0 and extra pieces are ignored.
    Version(const String& text);
    Version& operator=(const String& text);

    Version(const Version&) = default;
    Version(Version&&) = default;
    Version& operator=(const Version&) = default;
    Version& operator=(Version&&) = default;

    bool operator==(const Version& other) const;
    bool operator!=(const Version& other) const { return !(*this == other); }
    // Lexicographic on (major, minor, patch, build); both false for equal versions.
    bool operator<(const Version& other) const;
    bool operator>(const Version& other) const;

    // "major.minor.patch.build" when all, else "major.minor.patch".
    String toString(bool all = true) const;
};

} // namespace ox
