#version 450
#extension GL_GOOGLE_include_directive : require
// Production splat for devices without float atomics: the float sums are
// viewed as u32 words and added by compare-exchange.
#include "common.glsl"
#include "float_atomics.glsl"

#define FLOAT_WORD uint
#define ADD_FLOAT(WORDS, INDEX, VALUE) ATOMIC_ADD_FLOAT_BITS(WORDS, INDEX, VALUE)
#include "production_splat.glsl"

layout(push_constant) uniform ConstantsBlock {
    uvec2 sizeImage1x1;
    uint sizeSamples;
    uint pad;
} ctes;

void main()
{
    splatProduction(ctes.sizeImage1x1, ctes.sizeSamples);
}
