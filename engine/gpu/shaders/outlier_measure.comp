#version 450
#extension GL_GOOGLE_include_directive : require
// Per sub-pixel: the mean of its eight normalised bucket luminances becomes the
// merged luminance; with a positive factor, the Gini measure of the eight
// values (negated when a bucket is empty) becomes its outlier measure.
#include "common.glsl"

layout(std430, set = 0, binding = 0) writeonly buffer IlluminancesMerged { float v[]; } bufIlluminancesMerged;
layout(std430, set = 0, binding = 1) writeonly buffer OutliersMeasure { float v[]; } bufOutliersMeasure;
#define FIRST_BUCKET_BINDING 2
#include "luminance_buckets.glsl"

layout(push_constant) uniform ConstantsBlock {
    uvec2 sizeImage2x2;
    float monGiniFactor;
} ctes;

// Gini coefficient of eight values, faded out for small peaks: 0 for an empty
// or flat set, at most 0.875 (one value holding everything).
float gini8(float v[8], float e)
{
    sort8(v);
    const float s = v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7];
    const float m = v[7];
    if (s < kFloatMin || m < 0.75)
        return 0.0;
    if (m < 1.5) {
        const float ramp = (m - 0.75) / 0.75;
        e *= ramp * ramp;
    }
    const float energy = min(m * e, 1.0);
    const float weighted = 1.0 * v[0] + 2.0 * v[1] + 3.0 * v[2] + 4.0 * v[3] + 5.0 * v[4] + 6.0 * v[5] +
                           7.0 * v[6] + 8.0 * v[7];
    const float g = (2.0 * weighted) / (8.0 * s) - 1.125;
    return clamp(g * energy, 0.0, 1.0);
}

void main()
{
    const uvec2 p2 = gl_GlobalInvocationID.xy;
    if (p2.x >= ctes.sizeImage2x2.x || p2.y >= ctes.sizeImage2x2.y)
        return;
    const uint o2 = p2.y * ctes.sizeImage2x2.x + p2.x;
    const uint pixel = (p2.y / 2u) * (ctes.sizeImage2x2.x / 2u) + p2.x / 2u;
    float v[8];
    bufIlluminancesMerged.v[o2] = mergedMean(o2, pixel, v);
    if (ctes.monGiniFactor > 0.0) {
        bool anyEmpty = false;
        for (int k = 0; k < 8; ++k)
            anyEmpty = anyEmpty || v[k] == 0.0;
        const float g = gini8(v, 1.0);
        bufOutliersMeasure.v[o2] = anyEmpty ? -g : g;
    }
}
