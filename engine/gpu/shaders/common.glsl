// Shared by every compute shader: the work-group size comes from
// specialization constants 0 (x) and 1 (y), so one module serves any local
// size; the program sets them (128 x 1 for buffers, 16 x 16 for images).
layout(local_size_x_id = 0, local_size_y_id = 1, local_size_z = 1) in;

// Smallest normal float: sums below it count as empty.
const float kFloatMin = 1.1754944e-38;

// Linear sRGB (D65) <-> CIE XYZ. Each matrix is written row by row; GLSL
// takes them as columns, so it multiplies from the left (v * M = rows . v).
const mat3 kXyzToRgbRows = mat3(3.2404542, -1.5371385, -0.4985314,
                                      -0.9692660, 1.8760108, 0.0415560,
                                      0.0556434, -0.2040259, 1.0572252);
const mat3 kRgbToXyzRows = mat3(0.4124564, 0.3575761, 0.1804375,
                                      0.2126729, 0.7151522, 0.0721750,
                                      0.0193339, 0.1191920, 0.9503041);

vec3 xyzToRgb(vec3 xyz)
{
    return xyz * kXyzToRgbRows;
}

vec3 rgbToXyz(vec3 rgb)
{
    return rgb * kRgbToXyzRows;
}

// Each channel to [0, 1], a NaN to 0 (GLSL's clamp leaves a NaN undefined):
// a pixel without samples shows black, as on the processor.
vec3 unitClamp(vec3 v)
{
    return mix(vec3(0.0), min(v, vec3(1.0)), greaterThan(v, vec3(0.0)));
}

float unitClamp(float v)
{
    return v > 0.0 ? min(v, 1.0) : 0.0;
}
