#pragma once
// The colour configuration's operations for the engine and the exporters: the
// shared OpenImageIO configuration itself and conversions of plain pixel
// buffers. Private to the SDK build (it names OpenImageIO types).

#include <OpenImageIO/color.h>

#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra {

// Row-major pixels without row padding; the buffer does not own them.
struct FloatRgbBuffer {
    float* pixels = nullptr; // 3 floats a pixel
    u32 width = 0;
    u32 height = 0;
};

struct FloatRgbaBuffer {
    float* pixels = nullptr; // 4 floats a pixel
    u32 width = 0;
    u32 height = 0;
};

struct Rgba8Buffer {
    unsigned char* pixels = nullptr; // 4 bytes a pixel
    u32 width = 0;
    u32 height = 0;
};

// The process-wide configuration (created on first use; OpenColorIO's own
// logging silenced before).
OIIO::ColorConfig& sharedColorConfig();
// The configuration's default display, and the default view of that display;
// "" when there is none.
String defaultDisplayName();
String defaultViewName();

// The three conversions treat an empty space name as "sRGB" and return false
// without work when a size is zero or the two sizes differ.
bool linearImageToColorSpace(const FloatRgbBuffer& source, FloatRgbBuffer& destination, String space);
// A destination without pixels gets the source's size and pixels allocated
// with std::malloc (freed by the caller with std::free). Every alpha byte
// becomes 255, whatever the conversion's outcome.
bool linearImageToRgba8(const FloatRgbBuffer& source, Rgba8Buffer& destination, String space);
bool linearRgbaImageToColorSpace(FloatRgbaBuffer& image, String space);

} // namespace ox::tovra
