#version 450
#extension GL_GOOGLE_include_directive : require
// Per pixel: the eight bucket luminances of its four sub-pixels, normalised and
// sorted; the mean of the lower four, of the upper four, and of both.
#include "common.glsl"

layout(std430, set = 0, binding = 0) writeonly buffer IlluminacesR { float v[]; } bufIlluminacesR;
layout(std430, set = 0, binding = 1) writeonly buffer IlluminacesA { float v[]; } bufIlluminacesA;
layout(std430, set = 0, binding = 2) writeonly buffer IlluminacesB { float v[]; } bufIlluminacesB;
#define FIRST_BUCKET_BINDING 3
#include "luminance_buckets.glsl"

layout(push_constant) uniform ConstantsBlock {
    uvec2 sizeImage1x1;
    uvec2 sizeImage2x2;
} ctes;

void main()
{
    const uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= ctes.sizeImage1x1.x || p.y >= ctes.sizeImage1x1.y)
        return;
    const uint o = p.y * ctes.sizeImage1x1.x + p.x;
    const float f = perSampleFactor(bufNumSamplesDone1x1.v[o], 8.0);
    float v[8];
    for (int k = 0; k < 8; ++k)
        v[k] = 0.0;
    for (uint sy = 0u; sy < 2u; ++sy) {
        for (uint sx = 0u; sx < 2u; ++sx) {
            float s[8];
            readBuckets((2u * p.y + sy) * ctes.sizeImage2x2.x + 2u * p.x + sx, 1.0, s);
            for (int k = 0; k < 8; ++k)
                v[k] += s[k];
        }
    }
    for (int k = 0; k < 8; ++k)
        v[k] *= f;
    sort8(v);
    const float a = (v[0] + v[1] + v[2] + v[3]) * 0.25;
    const float b = (v[4] + v[5] + v[6] + v[7]) * 0.25;
    bufIlluminacesA.v[o] = a;
    bufIlluminacesB.v[o] = b;
    bufIlluminacesR.v[o] = (a + b) * 0.5;
}
