#version 450
#extension GL_GOOGLE_include_directive : require
// Per pixel: the 4 x 4 reconstruction kernel over the sub-pixels around it
// (rows 2y-1 .. 2y+2, columns 2x-1 .. 2x+2), each clamped to [0, 1]; a
// neighbour pixel outside the image lends the pixel's own sub-pixels.
#include "common.glsl"

layout(std430, set = 0, binding = 0) writeonly buffer Rgb1x1 { float v[]; } bufRgb1x1;
layout(std430, set = 0, binding = 1) readonly buffer RGB2x2 { float v[]; } bufRGB2x2;
layout(std140, set = 0, binding = 2) uniform Weights4x4 { vec4 rows[4]; } pWeights4x4;

layout(push_constant) uniform ConstantsBlock {
    uvec2 sizeImage1x1;
} ctes;

#include "subpixel_window.glsl"

void main()
{
    const uint o = gl_GlobalInvocationID.x;
    const uvec2 size = ctes.sizeImage1x1;
    if (o >= size.x * size.y)
        return;
    const ivec2 p = ivec2(o % size.x, o / size.x);
    vec3 sum = vec3(0.0);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const uint s2 = windowSubPixel(p, row, column, ivec2(0), ivec2(size), size.x);
            const vec3 rgb = vec3(bufRGB2x2.v[3u * s2], bufRGB2x2.v[3u * s2 + 1u], bufRGB2x2.v[3u * s2 + 2u]);
            sum += unitClamp(rgb) * pWeights4x4.rows[row][column];
        }
    }
    bufRgb1x1.v[3u * o] = sum.x;
    bufRgb1x1.v[3u * o + 1u] = sum.y;
    bufRgb1x1.v[3u * o + 2u] = sum.z;
}
