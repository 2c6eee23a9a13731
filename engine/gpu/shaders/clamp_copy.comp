#version 450
#extension GL_GOOGLE_include_directive : require
// Copies an RGB image, each channel clamped to [0, 1].
#include "common.glsl"

layout(std430, set = 0, binding = 0) writeonly buffer Rgb1x1 { float v[]; } bufRgb1x1;
layout(std430, set = 0, binding = 1) readonly buffer Rgb1x1In { float v[]; } bufRGB1x1_in;

layout(push_constant) uniform ConstantsBlock {
    uvec2 sizeImage1x1;
} ctes;

void main()
{
    const uint o = gl_GlobalInvocationID.x;
    if (o >= ctes.sizeImage1x1.x * ctes.sizeImage1x1.y)
        return;
    for (uint k = 0u; k < 3u; ++k)
        bufRgb1x1.v[3u * o + k] = unitClamp(bufRGB1x1_in.v[3u * o + k]);
}
