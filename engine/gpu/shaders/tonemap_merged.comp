#version 450
#extension GL_GOOGLE_include_directive : require
// Per region pixel: the pixel's chromaticity with the mean merged luminance of
// its four sub-pixels, tone-mapped, as RGB clamped to [0, 1].
#include "common.glsl"
#include "tonemap_head.glsl"

layout(std430, set = 0, binding = 0) writeonly buffer Rgb1x1 { float v[]; } bufRgb1x1;
layout(std430, set = 0, binding = 1) readonly buffer XYZ1x1 { float v[]; } bufXYZ1x1;
layout(std430, set = 0, binding = 2) readonly buffer Merged2x2 { float v[]; } bufMerged2x2;

layout(push_constant) uniform ConstantsBlock {
    TONEMAP_HEAD_MEMBERS
    uvec2 sizeImage;
    uvec2 sizeRegion;
    uvec2 beginRegion;
    uvec2 endRegion;
    float factor;
} ctes;

#include "tonemap.glsl"
#include "region_pixel.glsl"

void main()
{
    ivec2 p;
    uint o;
    if (!regionPixel(p, o))
        return;
    const uint w2 = 2u * ctes.sizeImage.x;
    const uint s2 = uint(2 * p.y) * w2 + uint(2 * p.x);
    const float l = 0.25 * (bufMerged2x2.v[s2] + bufMerged2x2.v[s2 + 1u] + bufMerged2x2.v[s2 + w2] +
                            bufMerged2x2.v[s2 + w2 + 1u]);
    writeRgb(o, unitClamp(tonemapToRgb(replaceLuminance(readXyz(o), l, ctes.factor))));
}
