/*
 * Derives the two matrices of an RGB space from its chromaticities and supplies the small matrix
 * routines around them. The constructor solves for the scale of each primary, fills rgbToXyz
 * column by column and inverts it with inverseMat3f for xyzToRgb, so the two members must stay a
 * matching pair. Degenerate input ends in an exception, not in a half-built space.
 */
#include "engine/spectral/colour_space.h"

#include <cmath>
#include <stdexcept>

namespace ox::tovra {

RgbColorSpace::RgbColorSpace(math::Vec2f redXy, math::Vec2f greenXy, math::Vec2f blueXy, math::Vec2f whiteXy)
    : red{redXy.x, redXy.y},
      green{greenXy.x, greenXy.y},
      blue{blueXy.x, blueXy.y},
      white{whiteXy.x, whiteXy.y},
      xyzToRgb{},
      rgbToXyz{}
{
    const float xr = redXy.x, yr = redXy.y;
    const float xg = greenXy.x, yg = greenXy.y;
    const float xb = blueXy.x, yb = blueXy.y;
    const float xw = whiteXy.x, yw = whiteXy.y;

    // D is twice the signed area of the primaries' triangle; q also vanishes
    // for a white on the line y = 0 (no luminance to normalise to).
    const float d = xr * (yg - yb) + xg * (yb - yr) + xb * (yr - yg);
    // The primaries (0.64, 0.33), (0.30, 0.60), (0.15, 0.06) with a white y of 0.329 give d =
    // 0.2241 and q of about 0.0737. The primaries may run in either direction around the triangle:
    // d changes sign, which the absolute value below accepts and the division by q cancels. The
    // negated comparison also catches NaN.
    const float q = d * yw;
    if (!(std::fabs(double(q)) >= 1e-4))
        throw std::runtime_error("Color space is close to degenerate.");
    const double l = 1.0 / double(q);

    // Luminance of each primary such that their sum is the white with Y = 1.
    const double sr = double((yb - yw) * xg + (yg - yb) * xw + (yw - yg) * xb) * l;
    const double sg = double((yr - yw) * xb + (yb - yr) * xw + (yw - yb) * xr) * l;
    const double sb = double((yg - yw) * xr + (yr - yg) * xw + (yw - yr) * xg) * l;

    rgbToXyz = {float(double(xr) * sr), float(double(xg) * sg), float(double(xb) * sb),
                float(double(yr) * sr), float(double(yg) * sg), float(double(yb) * sb),
                float(double(1.0f - xr - yr) * sr), float(double(1.0f - xg - yg) * sg),
                float(double(1.0f - xb - yb) * sb)};
    // Must follow the assignment of rgbToXyz, and can throw the determinant error of its own.
    xyzToRgb = inverseMat3f(rgbToXyz);
}

Matrix3x3f mulMat3f(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    return r;
}

Matrix3x3f inverseMat3f(const Matrix3x3f& m)
{
    const float m00 = m[0], m01 = m[1], m02 = m[2];
    const float m10 = m[3], m11 = m[4], m12 = m[5];
    const float m20 = m[6], m21 = m[7], m22 = m[8];
    // These three cofactors serve twice: they give the determinant by expansion along the first
    // row, and scaled by 1 / det they form the first column of the inverse.
    const float c00 = m11 * m22 - m12 * m21;
    const float c01 = m12 * m20 - m10 * m22;
    const float c02 = m10 * m21 - m11 * m20;
    const float det = m00 * c00 + m01 * c01 + m02 * c02;
    if (det == 0.0f || std::isnan(det))
        throw std::runtime_error("Matrix determinant is zero.");
    const float r = 1.0f / det;
    return {c00 * r,
            (m02 * m21 - m01 * m22) * r,
            (m01 * m12 - m02 * m11) * r,
            c01 * r,
            (m00 * m22 - m02 * m20) * r,
            (m02 * m10 - m00 * m12) * r,
            c02 * r,
            (m01 * m20 - m00 * m21) * r,
            (m00 * m11 - m01 * m10) * r};
}

Matrix4x4f mulMat4f(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // A separate result leaves both operands intact while it is filled, so a caller may assign the
    // product back to one of them. Row 1, column 2 of the result is at index 4 * 2 + 1 = 9.
    Matrix4x4f r;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            r[4 * j + i] = a[i] * b[4 * j] + a[4 + i] * b[4 * j + 1] + a[8 + i] * b[4 * j + 2] +
                           a[12 + i] * b[4 * j + 3];
    return r;
}

Matrix4x4f identityMat4f()
{
    Matrix4x4f m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

void zeroMat4f(Matrix4x4f& m)
{
    m.fill(0.0f);
}

void copyMat4f(float* destination, const float* source)
{
    for (int i = 0; i < 16; ++i)
        destination[i] = source[i];
}

Matrix4x4f mat4fFromColumns(const math::Vec4f& c0, const math::Vec4f& c1, const math::Vec4f& c2,
                            const math::Vec4f& c3)
{
    return {c0.x, c0.y, c0.z, c0.w, c1.x, c1.y, c1.z, c1.w, c2.x, c2.y, c2.z, c2.w, c3.x, c3.y, c3.z, c3.w};
}

} // namespace ox::tovra
