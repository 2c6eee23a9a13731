#pragma once
// Colour conversions of the camera, sensor, tonemapping, sky and false-colour
// code, in single precision. RGB is linear with the sRGB (Rec. 709) primaries
// and the D65 white point. Each function writes `out`, returns it, and reads
// `in` completely before writing (so out and in may be the same triple).

#include <ox/math.h>

namespace ox::tovra {

using Triple = math::Vec3f;

// Linear sRGB to CIE XYZ (seven-digit matrix); (1,1,1) gives the D65 white.
Triple& rgbToXyz(Triple& out, const Triple& rgb);
// CIE XYZ to linear sRGB; no clamping, negative components pass through.
// Inline: the development converts every sub-pixel cell of the image.
inline Triple& xyzToRgb(Triple& out, const Triple& c)
{
    const float x = c.x, y = c.y, z = c.z;
    out.x = 3.2404542f * x - 1.5371385f * y - 0.4985314f * z;
    out.y = -0.9692660f * x + 1.8760108f * y + 0.0415560f * z;
    out.z = 0.0556434f * x - 0.2040259f * y + 1.0572252f * z;
    return out;
}
// (x, y, Y) to XYZ; y of 0 or NaN gives (0, 0, 0).
Triple& xyYToXyz(Triple& out, const Triple& xyY);
// XYZ to (x, y, Y). A colour whose components add up to 0 (black) or whose
// sum is not a finite positive or negative number gives (0, 0, Y) instead of
// a division by zero, so black gives (0, 0, 0).
Triple& xyzToXyY(Triple& out, const Triple& xyz);
// (hue in degrees, saturation, value) to RGB. The hue is not wrapped: hues of
// 300 and above, negative hues and NaN fall in the last sector (C, 0, X).
Triple& hsvToRgb(Triple& out, const Triple& hsv);

} // namespace ox::tovra
