#version 450
#extension GL_GOOGLE_include_directive : require
// Per pixel of the whole image: each of its four sub-pixels takes its own
// merged luminance with the pixel's chromaticity, tone-mapped, as unclamped
// RGB at sub-pixel resolution (the denoiser's input).
#include "common.glsl"
#include "tonemap_head.glsl"

layout(std430, set = 0, binding = 0) writeonly buffer RGB2x2 { float v[]; } bufRGB2x2;
layout(std430, set = 0, binding = 1) readonly buffer XYZ1x1 { float v[]; } bufXYZ1x1;
layout(std430, set = 0, binding = 2) readonly buffer Merged2x2 { float v[]; } bufMerged2x2;

layout(push_constant) uniform ConstantsBlock {
    TONEMAP_HEAD_MEMBERS
    uvec2 sizeImage1x1;
    float factorImageMultiplier;
} ctes;

#include "tonemap.glsl"

void main()
{
    const uint o = gl_GlobalInvocationID.x;
    const uvec2 size = ctes.sizeImage1x1;
    if (o >= size.x * size.y)
        return;
    const uvec2 p = uvec2(o % size.x, o / size.x);
    const vec3 xyz = vec3(bufXYZ1x1.v[3u * o], bufXYZ1x1.v[3u * o + 1u], bufXYZ1x1.v[3u * o + 2u]);
    const uint w2 = 2u * size.x;
    for (uint sy = 0u; sy < 2u; ++sy) {
        for (uint sx = 0u; sx < 2u; ++sx) {
            const uint s2 = (2u * p.y + sy) * w2 + 2u * p.x + sx;
            const vec3 rgb = tonemapToRgb(replaceLuminance(xyz, bufMerged2x2.v[s2], ctes.factorImageMultiplier));
            bufRGB2x2.v[3u * s2] = rgb.x;
            bufRGB2x2.v[3u * s2 + 1u] = rgb.y;
            bufRGB2x2.v[3u * s2 + 2u] = rgb.z;
        }
    }
}
