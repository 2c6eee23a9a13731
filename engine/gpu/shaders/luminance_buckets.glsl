// The eight per-bucket luminance sums of the sub-pixels, bound from
// FIRST_BUCKET_BINDING on, and the per-pixel sample counts.
layout(std430, set = 0, binding = FIRST_BUCKET_BINDING + 0) readonly buffer Illuminances0 { float v[]; } bufIlluminances0;
layout(std430, set = 0, binding = FIRST_BUCKET_BINDING + 1) readonly buffer Illuminances1 { float v[]; } bufIlluminances1;
layout(std430, set = 0, binding = FIRST_BUCKET_BINDING + 2) readonly buffer Illuminances2 { float v[]; } bufIlluminances2;
layout(std430, set = 0, binding = FIRST_BUCKET_BINDING + 3) readonly buffer Illuminances3 { float v[]; } bufIlluminances3;
layout(std430, set = 0, binding = FIRST_BUCKET_BINDING + 4) readonly buffer Illuminances4 { float v[]; } bufIlluminances4;
layout(std430, set = 0, binding = FIRST_BUCKET_BINDING + 5) readonly buffer Illuminances5 { float v[]; } bufIlluminances5;
layout(std430, set = 0, binding = FIRST_BUCKET_BINDING + 6) readonly buffer Illuminances6 { float v[]; } bufIlluminances6;
layout(std430, set = 0, binding = FIRST_BUCKET_BINDING + 7) readonly buffer Illuminances7 { float v[]; } bufIlluminances7;
layout(std430, set = 0, binding = FIRST_BUCKET_BINDING + 8) readonly buffer NumSamplesDone { uint v[]; } bufNumSamplesDone1x1;

// The eight bucket sums of one sub-pixel, times f.
void readBuckets(uint o2, float f, out float v[8])
{
    v[0] = bufIlluminances0.v[o2] * f;
    v[1] = bufIlluminances1.v[o2] * f;
    v[2] = bufIlluminances2.v[o2] * f;
    v[3] = bufIlluminances3.v[o2] * f;
    v[4] = bufIlluminances4.v[o2] * f;
    v[5] = bufIlluminances5.v[o2] * f;
    v[6] = bufIlluminances6.v[o2] * f;
    v[7] = bufIlluminances7.v[o2] * f;
}

// 1 / n scaled by `scale`, 0 for a pixel without samples (its sums are 0 as
// well, so every bucket reads 0 instead of 0 / 0).
float perSampleFactor(uint n, float scale)
{
    return n > 0u ? scale / float(n) : 0.0;
}

// Sorts eight values ascending with a 19-exchange network.
void sort8(inout float v[8])
{
#define EXCHANGE(A, B)                 \
    {                                  \
        const float lo_ = min(v[A], v[B]); \
        v[B] = max(v[A], v[B]);        \
        v[A] = lo_;                    \
    }
    EXCHANGE(0, 1) EXCHANGE(2, 3) EXCHANGE(0, 2) EXCHANGE(1, 3) EXCHANGE(1, 2)
    EXCHANGE(4, 5) EXCHANGE(6, 7) EXCHANGE(4, 6) EXCHANGE(5, 7) EXCHANGE(5, 6)
    EXCHANGE(0, 4) EXCHANGE(1, 5) EXCHANGE(1, 4) EXCHANGE(2, 6) EXCHANGE(3, 7)
    EXCHANGE(3, 6) EXCHANGE(2, 4) EXCHANGE(3, 5) EXCHANGE(3, 4)
#undef EXCHANGE
}

// The sub-pixel's normalised bucket values and their mean: what the outlier
// measure writes as the merged luminance.
float mergedMean(uint o2, uint pixel, out float v[8])
{
    const float f = perSampleFactor(bufNumSamplesDone1x1.v[pixel], 32.0); // 8 buckets x 4 sub-pixels
    readBuckets(o2, f, v);
    return (v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7]) * 0.125;
}
