#version 450
#extension GL_GOOGLE_include_directive : require
// Writes 0 into every element below the length.
#include "common.glsl"

layout(std430, set = 0, binding = 0) writeonly buffer BufferOut { uint v[]; } bufferOut;

layout(push_constant) uniform ConstantsBlock {
    uint lengthBuffer;
} ctes;

void main()
{
    const uint i = gl_GlobalInvocationID.x;
    if (i >= ctes.lengthBuffer)
        return;
    bufferOut.v[i] = 0u;
}
