#pragma once
// RGB colour spaces given by the chromaticities of their primaries and white
// point, and the small float matrix operations behind them (and behind the
// view and projection matrices of the compute camera).
//
// 3 × 3 matrices are nine f32 in row-major order, applied to column vectors.
// 4 × 4 matrices are sixteen f32 stored column by column: element (row i,
// column j) is value 4 j + i.

#include <array>

#include <ox/math.h>

namespace ox::tovra {

using Matrix3x3f = std::array<float, 9>;  // row-major
using Matrix4x4f = std::array<float, 16>; // column-major

// A linear RGB space: primaries and white as (x, y) chromaticities, and the
// matrices between it and CIE XYZ. The white maps from RGB (1, 1, 1) to a
// colour with Y = 1.
struct RgbColorSpace {
    float red[2];
    float green[2];
    float blue[2];
    float white[2];
    Matrix3x3f xyzToRgb; // (X, Y, Z) column to linear (R, G, B)
    Matrix3x3f rgbToXyz; // linear (R, G, B) column to (X, Y, Z)

    // Builds both matrices. Throws std::runtime_error("Color space is close to
    // degenerate.") when the primaries are (nearly) collinear, the white's y
    // is (nearly) 0, or the chromaticities give no number.
    RgbColorSpace(math::Vec2f redXy, math::Vec2f greenXy, math::Vec2f blueXy, math::Vec2f whiteXy);
};

// A · B, in float.
Matrix3x3f mulMat3f(const Matrix3x3f& a, const Matrix3x3f& b);
// M⁻¹ by the adjugate, in float. Throws std::runtime_error("Matrix
// determinant is zero.") when the determinant is 0 or not a number.
Matrix3x3f inverseMat3f(const Matrix3x3f& m);

// A · B: element (i, j) = Σk A(i, k) B(k, j), in float.
Matrix4x4f mulMat4f(const Matrix4x4f& a, const Matrix4x4f& b);
Matrix4x4f identityMat4f();
void zeroMat4f(Matrix4x4f& m);
// Copies sixteen values in ascending order; the two must not overlap.
void copyMat4f(float* destination, const float* source);
// The matrix whose columns are c0 … c3 (c0's values stored first).
Matrix4x4f mat4fFromColumns(const math::Vec4f& c0, const math::Vec4f& c1, const math::Vec4f& c2,
                            const math::Vec4f& c3);

} // namespace ox::tovra
