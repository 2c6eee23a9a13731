#version 450
#extension GL_GOOGLE_include_directive : require
// Adds each sample's XYZ into its pixel's three sums. Records whose packed
// coordinate is 0xFFFFFFFF are empty; a coordinate outside the image is
// dropped rather than written past the buffer.
#include "common.glsl"
#include "float_atomics.glsl"

// The sums are floats, added through their bits so that no float-atomic
// device feature is needed.
layout(std430, set = 0, binding = 0) buffer XYZ1x1 { uint v[]; } bufXYZ1x1;
layout(std430, set = 0, binding = 1) readonly buffer SampleXYZandCoords { vec4 v[]; } bufSampleXYZandCoords;

layout(push_constant) uniform ConstantsBlock {
    uvec2 sizeImage1x1;
    uint sizeSamples;
    uint pad;
} ctes;

void main()
{
    const uint i = gl_GlobalInvocationID.x;
    if (i >= ctes.sizeSamples)
        return;
    const vec4 record = bufSampleXYZandCoords.v[i];
    const uint c = floatBitsToUint(record.w);
    if (c == 0xFFFFFFFFu)
        return;
    const uint x = c & 0xFFFFu;
    const uint y = c >> 16u;
    if (x >= ctes.sizeImage1x1.x || y >= ctes.sizeImage1x1.y)
        return;
    const uint o = 3u * (y * ctes.sizeImage1x1.x + x);
    ATOMIC_ADD_FLOAT_BITS(bufXYZ1x1.v, o, record.x)
    ATOMIC_ADD_FLOAT_BITS(bufXYZ1x1.v, o + 1u, record.y)
    ATOMIC_ADD_FLOAT_BITS(bufXYZ1x1.v, o + 2u, record.z)
}
