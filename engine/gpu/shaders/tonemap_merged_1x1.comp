#version 450
#extension GL_GOOGLE_include_directive : require
// Per pixel of the whole image: the pixel's chromaticity with the mean merged
// luminance of its four sub-pixels, tone-mapped, as unclamped RGB (the
// denoiser's input).
#include "common.glsl"
#include "tonemap_head.glsl"

layout(std430, set = 0, binding = 0) writeonly buffer RGB1x1Out { float v[]; } bufRGB1x1_out;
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
    const uint s2 = 2u * p.y * w2 + 2u * p.x;
    const float l = 0.25 * (bufMerged2x2.v[s2] + bufMerged2x2.v[s2 + 1u] + bufMerged2x2.v[s2 + w2] +
                            bufMerged2x2.v[s2 + w2 + 1u]);
    const vec3 rgb = tonemapToRgb(replaceLuminance(xyz, l, ctes.factorImageMultiplier));
    bufRGB1x1_out.v[3u * o] = rgb.x;
    bufRGB1x1_out.v[3u * o + 1u] = rgb.y;
    bufRGB1x1_out.v[3u * o + 2u] = rgb.z;
}
