#pragma once
// The SDK's own version and build time, the path of the built-in
// material-preview scene, and the licence notices of the libraries the module
// uses.

#include <ox/ds/vector.h>
#include <ox/string.h>
#include <ox/types.h>
#include <ox/version.h>

namespace ox {

// The SDK's version, 24.6.0.0.
OX_API Version tovraSdkVersion();

} // namespace ox

// When the SDK was built: seconds since 1970-01-01 00:00 UTC.
extern "C" OX_API ox::u64 tovraSdkBuildDate();

namespace ox::tovra_sdk {

// The scene file of the material-preview scene in the user's "preview"
// folder, "preview-<version>.kfx". The first call of a process that finds no
// scene file unpacks it: the built-in archive is written as
// "preview-<version>.kfz" (unless that file is already there), expanded
// beside itself and its scene read. Empty, with an error logged, on failure. Not
// thread-safe: callers serialise it.
OX_API String previewPath();

// The licence notices of the third-party libraries the module links, as
// UTF-8 Markdown. Unpacked once per process; the same vector on every call.
OX_API const ds::Vector<unsigned char>& thirdPartyNotices();

} // namespace ox::tovra_sdk
