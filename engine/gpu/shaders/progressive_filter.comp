#version 450
#extension GL_GOOGLE_include_directive : require
// Refines the region's pixels that have run more iterations than the current
// one with a cubic B-spline mean of the neighbours that have not; the window
// narrows from 13 x 13 at iteration 0 to 5 x 5 from iteration 3 on. It writes
// only pixels above the iteration and reads only pixels at or below it, so the
// run reads nothing it writes.
#include "common.glsl"

layout(std430, set = 0, binding = 0) buffer Rgb1x1 { float v[]; } vRgb1x1;
layout(std430, set = 0, binding = 1) readonly buffer Iterations1x1 { uint v[]; } vIterations1x1;

layout(push_constant) uniform ConstantsBlock {
    uvec2 sizeImage;
    uvec2 sizeRegion;
    uvec2 beginRegion;
    uvec2 outRegion;
    uint iIteration;
} ctes;

float bspline(float t)
{
    const float a = abs(t);
    if (a < 1.0)
        return 2.0 / 3.0 + t * t * (a * 0.5 - 1.0);
    if (a < 2.0) {
        const float u = 2.0 - a;
        return u * u * u / 6.0;
    }
    return 0.0;
}

void main()
{
    const uvec2 g = gl_GlobalInvocationID.xy;
    if (g.x >= ctes.sizeRegion.x || g.y >= ctes.sizeRegion.y)
        return;
    const uvec2 p = ctes.beginRegion + g;
    if (p.x >= ctes.sizeImage.x || p.y >= ctes.sizeImage.y)
        return;
    const uint w = ctes.sizeImage.x;
    const uint o = p.y * w + p.x;
    const uint iteration = ctes.iIteration;
    if (vIterations1x1.v[o] <= iteration)
        return;
    const int r = iteration < 3u ? 6 - int(iteration) : 2;
    const float q = 2.0 / float(r + 1);
    const ivec2 lo = ivec2(ctes.beginRegion);
    const ivec2 hi = ivec2(min(ctes.outRegion, ctes.sizeImage));
    vec3 sum = vec3(0.0);
    float weights = 0.0;
    for (int dy = -r; dy <= r; ++dy) {
        const int ny = int(p.y) + dy;
        if (ny < lo.y || ny >= hi.y)
            continue;
        const float wy = bspline(q * float(dy));
        for (int dx = -r; dx <= r; ++dx) {
            const int nx = int(p.x) + dx;
            if (nx < lo.x || nx >= hi.x)
                continue;
            const uint n = uint(ny) * w + uint(nx);
            if (vIterations1x1.v[n] > iteration)
                continue;
            const vec3 rgb = vec3(vRgb1x1.v[3u * n], vRgb1x1.v[3u * n + 1u], vRgb1x1.v[3u * n + 2u]);
            float weight = wy * bspline(q * float(dx));
            // A black neighbour may simply have no samples yet.
            if (rgb == vec3(0.0))
                weight *= 0.5;
            sum += weight * rgb;
            weights += weight;
        }
    }
    if (weights > 0.0) {
        const vec3 mean = sum / weights;
        vRgb1x1.v[3u * o] = mean.x;
        vRgb1x1.v[3u * o + 1u] = mean.y;
        vRgb1x1.v[3u * o + 2u] = mean.z;
    }
}
