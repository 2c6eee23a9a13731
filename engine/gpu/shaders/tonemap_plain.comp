#version 450
#extension GL_GOOGLE_include_directive : require
// Per region pixel: its XYZ sum times the factor, tone-mapped, as RGB clamped
// to [0, 1].
#include "common.glsl"
#include "tonemap_head.glsl"

layout(std430, set = 0, binding = 0) writeonly buffer Rgb1x1 { float v[]; } bufRgb1x1;
layout(std430, set = 0, binding = 1) readonly buffer XYZ1x1 { float v[]; } bufXYZ1x1;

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
    writeRgb(o, unitClamp(tonemapToRgb(readXyz(o) * ctes.factor)));
}
