// The production splat, shared by its two variants. The including shader
// defines FLOAT_WORD (the element type of the float sums: float or uint) and
// ADD_FLOAT(WORDS, INDEX, VALUE).
//
// Per sample: its bucket byte (8 or more: skipped), its sub-pixel from the
// packed coordinate; the XYZ goes to the pixel's sums, 1 to the pixel's sample
// count and Y to the sub-pixel in the bucket's luminance buffer. A coordinate
// outside the doubled image is dropped rather than written past the buffers.

layout(std430, set = 0, binding = 0) buffer Luminances0 { FLOAT_WORD v[]; } bufLuminances0;
layout(std430, set = 0, binding = 1) buffer Luminances1 { FLOAT_WORD v[]; } bufLuminances1;
layout(std430, set = 0, binding = 2) buffer Luminances2 { FLOAT_WORD v[]; } bufLuminances2;
layout(std430, set = 0, binding = 3) buffer Luminances3 { FLOAT_WORD v[]; } bufLuminances3;
layout(std430, set = 0, binding = 4) buffer Luminances4 { FLOAT_WORD v[]; } bufLuminances4;
layout(std430, set = 0, binding = 5) buffer Luminances5 { FLOAT_WORD v[]; } bufLuminances5;
layout(std430, set = 0, binding = 6) buffer Luminances6 { FLOAT_WORD v[]; } bufLuminances6;
layout(std430, set = 0, binding = 7) buffer Luminances7 { FLOAT_WORD v[]; } bufLuminances7;
layout(std430, set = 0, binding = 8) buffer NumSamplesDone1x1 { uint v[]; } bufNumSamplesDone1x1;
layout(std430, set = 0, binding = 9) buffer XYZ1x1 { FLOAT_WORD v[]; } bufXYZ1x1;
layout(std430, set = 0, binding = 10) readonly buffer SampleXYZandCoords { vec4 v[]; } bufSampleXYZandCoords;
layout(std430, set = 0, binding = 11) readonly buffer IndexesLuminance { uint v[]; } indexesLuminance;

void splatProduction(uvec2 sizeImage1x1, uint sizeSamples)
{
    const uint i = gl_GlobalInvocationID.x;
    if (i >= sizeSamples)
        return;
    const uint bucket = (indexesLuminance.v[i / 4u] >> (8u * (i % 4u))) & 255u;
    if (bucket >= 8u)
        return;
    const vec4 record = bufSampleXYZandCoords.v[i];
    const uint c = floatBitsToUint(record.w);
    const uint x2 = c & 0xFFFFu;
    const uint y2 = c >> 16u;
    const uint w2 = 2u * sizeImage1x1.x;
    if (x2 >= w2 || y2 >= 2u * sizeImage1x1.y)
        return;
    const uint o2 = y2 * w2 + x2;
    const uint o = (y2 / 2u) * sizeImage1x1.x + x2 / 2u;
    ADD_FLOAT(bufXYZ1x1.v, 3u * o, record.x)
    ADD_FLOAT(bufXYZ1x1.v, 3u * o + 1u, record.y)
    ADD_FLOAT(bufXYZ1x1.v, 3u * o + 2u, record.z)
    atomicAdd(bufNumSamplesDone1x1.v[o], 1u);
    switch (bucket) {
    case 0u: ADD_FLOAT(bufLuminances0.v, o2, record.y) break;
    case 1u: ADD_FLOAT(bufLuminances1.v, o2, record.y) break;
    case 2u: ADD_FLOAT(bufLuminances2.v, o2, record.y) break;
    case 3u: ADD_FLOAT(bufLuminances3.v, o2, record.y) break;
    case 4u: ADD_FLOAT(bufLuminances4.v, o2, record.y) break;
    case 5u: ADD_FLOAT(bufLuminances5.v, o2, record.y) break;
    case 6u: ADD_FLOAT(bufLuminances6.v, o2, record.y) break;
    default: ADD_FLOAT(bufLuminances7.v, o2, record.y) break;
    }
}
