// The frame shared by the image-difference shaders: one invocation per pixel of
// two RGB images; the difference, or its maximum with the previous one once the
// error image holds values, goes to the error image. The including shader
// declares `ctes` with sizeImage and isErrorInitialized and defines
// float pixelError(vec3 rgbA, vec3 rgbB).

layout(std430, set = 0, binding = 0) buffer Error { float v[]; } bufError;
layout(std430, set = 0, binding = 1) readonly buffer ImageRgbA { float v[]; } bufImageRgbA;
layout(std430, set = 0, binding = 2) readonly buffer ImageRgbB { float v[]; } bufImageRgbB;

float pixelError(vec3 rgbA, vec3 rgbB);

void main()
{
    const uint o = gl_GlobalInvocationID.x;
    if (o >= ctes.sizeImage.x * ctes.sizeImage.y)
        return;
    const vec3 a = vec3(bufImageRgbA.v[3u * o], bufImageRgbA.v[3u * o + 1u], bufImageRgbA.v[3u * o + 2u]);
    const vec3 b = vec3(bufImageRgbB.v[3u * o], bufImageRgbB.v[3u * o + 1u], bufImageRgbB.v[3u * o + 2u]);
    float error = pixelError(a, b);
    if (ctes.isErrorInitialized != 0u)
        error = max(error, bufError.v[o]);
    bufError.v[o] = error;
}
