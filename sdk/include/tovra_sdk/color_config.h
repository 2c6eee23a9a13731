#pragma once
// Colour spaces: the one place that knows their names and converts between them.
//
// All operations work on one process-wide colour configuration. It starts as
// the built-in spaces ("linear", "sRGB", "Rec709") and changes only through
// loadOcioConfig, which callers run while no other thread converts colours or
// reads the list. Conversions may run on several threads at once. Names
// compare without ASCII case unless stated otherwise. Nothing here throws.

#include <ox/export.h>
#include <ox/math.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <tovra_sdk/image.h>

namespace ox::tovra_sdk {

class OX_API ColorConfig {
public:
    ColorConfig() = delete;

    // "linear", "sRGB", "Rec709", then the configuration's own spaces in its
    // order, without names already listed (case ignored) and without the
    // placeholders "default", "rgb" and "RGB". Computed once per configuration.
    static StringVector colorSpaces();

    // A colour-space name found inside text (a file name, typically) as a
    // whole word: bounded by the ends of the text or by characters other than
    // letters and digits ("wood_sRGB.png", not "drawing.png" for "raw"). Of
    // several, the one ending last, then the longest. When none is found and
    // useExtension is set, png/jpg/tga/bmp files give "sRGB" and everything
    // else "linear"; otherwise "".
    static String parseColorSpace(String text, bool useExtension);

    // The space an image written to path is converted into from linear: the
    // requested one unless it is empty or "Auto"; otherwise a space the file
    // name gives (parseColorSpace, without the extension guess) that linear
    // colours convert to. "" when neither gives one, the writer's own default
    // applying then; a requested space linear colours cannot be converted to
    // gives "" and the reason in problem.
    static String outputColorSpace(String path, String requested, String* problem = nullptr);

    // The entry of colorSpaces() equal to name once both are trimmed (case
    // ignored), as listed; "" when there is none.
    static String findColorSpace(String name);

    // The colour converted between two spaces; alpha is never touched. A pair
    // that cannot be converted gives the colour back unchanged.
    static math::RgbaT<double> transform(math::RgbaT<double> color, String from, String to);
    static math::RgbaT<double> linearToColorSpace(math::RgbaT<double> color, String space);
    static math::RgbaT<double> colorSpaceToLinear(math::RgbaT<double> color, String space);

    // Converts width x height 8-bit RGBA pixels in place; an empty name means
    // "sRGB". False (logged) when the pixels are missing or the pair cannot be
    // converted.
    static bool transformRgba8(unsigned char* pixels, u64 width, u64 height, String from, String to);

    // The image's 8-bit RGBA pixels converted in place, as transformRgba8 does.
    // False for an invalid image; equal names (case kept) succeed untouched.
    static bool transform(Image image, String from, String to);
    static bool linearToColorSpace(Image image, String space);
    static bool colorSpaceToLinear(Image image, String space);

    // The current configuration's default display, the default view of that
    // display, and the colour space a display/view pair stands for; "" when
    // there is none.
    static String defaultDisplay();
    static String defaultView();
    static String displayViewColorSpace(String display, String view);

    // Finds an OpenColorIO configuration and makes it the current one. Tried in
    // order: the file path; path read as the name of an environment variable
    // ("$NAME" and "%NAME%" accepted); the file named inside "ocio.txt" of the
    // user folder; the OCIO variable. Without any, the built-in spaces come back.
    // Returns a one-line report of what was used or of the last failure met.
    static String loadOcioConfig(String path);
};

} // namespace ox::tovra_sdk
