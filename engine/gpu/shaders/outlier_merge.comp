#version 450
#extension GL_GOOGLE_include_directive : require
// Per sub-pixel judged an outlier by its measure: the merged luminance becomes
// a trimmed mean of its sorted bucket values.
//
// The neighbourhood is read as it was before the run: a neighbour's merged
// value is recomputed from the bucket sums exactly as the outlier measure
// wrote it (the merge always follows a measure), never read from the buffer
// this run rewrites, so no invocation sees another's replacement.
#include "common.glsl"

layout(std430, set = 0, binding = 0) buffer IlluminancesMerged { float v[]; } bufIlluminancesMerged;
layout(std430, set = 0, binding = 1) readonly buffer OutliersMeasure { float v[]; } bufOutliersMeasure;
#define FIRST_BUCKET_BINDING 2
#include "luminance_buckets.glsl"

layout(push_constant) uniform ConstantsBlock {
    uvec2 sizeImage2x2;
    float nProductionIterationsExcludingBasic;
} ctes;

const int kMaxNeighbours = 21;

void main()
{
    const uvec2 p2 = gl_GlobalInvocationID.xy;
    const uint w2 = ctes.sizeImage2x2.x;
    const uint h2 = ctes.sizeImage2x2.y;
    if (p2.x >= w2 || p2.y >= h2)
        return;
    const uint o2 = p2.y * w2 + p2.x;
    float r = bufOutliersMeasure.v[o2];
    if (!(abs(r) > 0.25))
        return;

    // The disc of radius sqrt(8) around the sub-pixel: 21 positions.
    float list[kMaxNeighbours];
    int count = 0;
    int zeros = 0;
    float centre = 0.0;
    float scratch[8];
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            if (dx * dx + dy * dy >= 8)
                continue;
            const int nx = int(p2.x) + dx;
            const int ny = int(p2.y) + dy;
            if (nx < 0 || ny < 0 || nx >= int(w2) || ny >= int(h2))
                continue;
            const uint n2 = uint(ny) * w2 + uint(nx);
            const uint pixel = uint(ny / 2) * (w2 / 2u) + uint(nx / 2);
            const float value = mergedMean(n2, pixel, scratch);
            if (dx == 0 && dy == 0)
                centre = value;
            if (value == 0.0)
                ++zeros;
            list[count++] = value;
        }
    }

    bool outlier = false;
    if (r < 0.0) {
        // A bucket of the centre was empty: an outlier only where most of the
        // neighbourhood has samples.
        r = -r;
        const float p = max(0.25, 0.9 - 0.025 * ctes.nProductionIterationsExcludingBasic);
        outlier = float(zeros) > float(count) * p;
    } else {
        for (int i = 1; i < count; ++i) {
            const float key = list[i];
            int j = i - 1;
            while (j >= 0 && list[j] > key) {
                list[j + 1] = list[j];
                --j;
            }
            list[j + 1] = key;
        }
        float sum = 0.0;
        float weighted = 0.0;
        for (int k = 0; k < count; ++k) {
            sum += list[k];
            weighted += float(k + 1) * list[k];
        }
        float gini = 0.0;
        if (sum >= kFloatMin)
            gini = clamp(2.0 * weighted / (float(count) * sum) - float(count + 1) / float(count), 0.0, 1.0);
        if (gini > 0.25) {
            const int c = int(floor(gini * float(count / 2)));
            outlier = centre >= list[count - 1 - c];
        }
    }
    if (!outlier)
        return;

    float v[8];
    mergedMean(o2, (p2.y / 2u) * (w2 / 2u) + p2.x / 2u, v);
    sort8(v);
    // The measure is at most 0.875, so at least two values stay; the bound
    // keeps a corrupted measure from emptying the mean.
    const int c = min(int(floor(r * 4.0)), 3);
    float kept = 0.0;
    for (int k = c; k <= 7 - c; ++k)
        kept += v[k];
    bufIlluminancesMerged.v[o2] = kept / float(8 - 2 * c);
}
