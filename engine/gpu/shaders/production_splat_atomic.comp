#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_shader_atomic_float : require
// Production splat with float atomic addition.
#include "common.glsl"

#define FLOAT_WORD float
#define ADD_FLOAT(WORDS, INDEX, VALUE) atomicAdd(WORDS[INDEX], VALUE);
#include "production_splat.glsl"

struct KernelAddSamplesProductionParams {
    uvec2 sizeImage1x1;
    uint sizeSamples;
    uint pad;
};

layout(push_constant) uniform ConstantsBlock {
    KernelAddSamplesProductionParams params;
} ctes;

void main()
{
    splatProduction(ctes.params.sizeImage1x1, ctes.params.sizeSamples);
}
