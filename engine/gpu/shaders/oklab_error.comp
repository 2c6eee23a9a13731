#version 450
#extension GL_GOOGLE_include_directive : require
// Per pixel: 3.5 x the Oklab distance of two linear sRGB images (Ottosson's
// Oklab).
#include "common.glsl"

layout(push_constant) uniform ConstantsBlock {
    uvec2 sizeImage;
    uint isErrorInitialized;
} ctes;

#include "error_frame.glsl"

// Cube root from a bit-level first guess and two Halley steps. 0 is its own
// root: the steps would divide 0 by 0 there.
float fastCbrt(float x)
{
    if (x == 0.0)
        return 0.0;
    float y = sign(x) * uintBitsToFloat(floatBitsToUint(abs(x)) / 3u + 709967975u);
    for (int i = 0; i < 2; ++i) {
        const float y3 = y * y * y;
        y = y * (y3 + 2.0 * x) / (2.0 * y3 + x);
    }
    return y;
}

vec3 oklab(vec3 rgb)
{
    const float l = 0.4122214708 * rgb.r + 0.5363325363 * rgb.g + 0.0514459929 * rgb.b;
    const float m = 0.2119034982 * rgb.r + 0.6806995451 * rgb.g + 0.1073969566 * rgb.b;
    const float s = 0.0883024619 * rgb.r + 0.2817188376 * rgb.g + 0.6299787005 * rgb.b;
    const float l3 = fastCbrt(l);
    const float m3 = fastCbrt(m);
    const float s3 = fastCbrt(s);
    return vec3(0.2104542553 * l3 + 0.7936177850 * m3 - 0.0040720468 * s3,
                1.9779984951 * l3 - 2.4285922050 * m3 + 0.4505937099 * s3,
                0.0259040371 * l3 + 0.7827717662 * m3 - 0.8086757660 * s3);
}

float pixelError(vec3 rgbA, vec3 rgbB)
{
    return 3.5 * length(oklab(rgbA) - oklab(rgbB));
}
