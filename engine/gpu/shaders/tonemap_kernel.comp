#version 450
#extension GL_GOOGLE_include_directive : require
// Per region pixel: every sub-pixel the 4 x 4 reconstruction kernel covers
// takes its own merged luminance with its pixel's chromaticity, is tone-mapped
// and clamped to [0, 1], and the kernel sums them. A neighbour pixel outside
// the region lends the pixel's own sub-pixels.
#include "common.glsl"
#include "tonemap_head.glsl"

layout(std430, set = 0, binding = 0) writeonly buffer Rgb1x1 { float v[]; } bufRgb1x1;
layout(std430, set = 0, binding = 1) readonly buffer XYZ1x1 { float v[]; } bufXYZ1x1;
layout(std430, set = 0, binding = 2) readonly buffer Merged2x2 { float v[]; } bufMerged2x2;
layout(std140, set = 0, binding = 3) uniform Weights4x4 { vec4 rows[4]; } pWeights4x4;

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
#include "subpixel_window.glsl"

void main()
{
    ivec2 p;
    uint o;
    if (!regionPixel(p, o))
        return;
    const ivec2 lo = ivec2(ctes.beginRegion);
    const ivec2 hi = ivec2(min(ctes.endRegion, ctes.sizeImage));
    vec3 sum = vec3(0.0);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const ivec2 q = windowPixel(p, row, column, lo, hi);
            const uint s2 = windowSubPixel(p, row, column, lo, hi, ctes.sizeImage.x);
            const vec3 xyz = replaceLuminance(readXyz(uint(q.y) * ctes.sizeImage.x + uint(q.x)), bufMerged2x2.v[s2],
                                              ctes.factor);
            sum += unitClamp(tonemapToRgb(xyz)) * pWeights4x4.rows[row][column];
        }
    }
    writeRgb(o, sum);
}
