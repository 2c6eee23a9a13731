// RGB colour spaces from chromaticities and the small float matrices.

#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "engine/spectral/colour.h"
#include "engine/spectral/colour_space.h"

namespace {

using ox::math::Vec2f;
using ox::math::Vec4f;
using ox::tovra::Matrix3x3f;
using ox::tovra::Matrix4x4f;
using ox::tovra::RgbColorSpace;
using ox::tovra::Triple;

// The runtime_error message thrown by f, or "" when nothing is thrown.
template <class F>
std::string thrownMessage(F&& f)
{
    // Only std::runtime_error is turned into text. Any other exception type passes through and
    // fails the calling test, so a matching message also proves the exception type.
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

// The arguments are (x, y) chromaticities in the order red, green, blue, white. The tests below
// share this one definition of sRGB.
RgbColorSpace srgb()
{
    return RgbColorSpace(Vec2f(0.64f, 0.33f), Vec2f(0.30f, 0.60f), Vec2f(0.15f, 0.06f), Vec2f(0.3127f, 0.329f));
}

TEST(ColourSpace, SrgbPrimariesGiveTheSrgbMatrix)
{
    const RgbColorSpace space = srgb();
    // Row-major: the rows give X, Y and Z, the columns belong to red, green and blue. The middle
    // row sums to 1, the luminance of RGB white.
    const float expected[9] = {0.412391f, 0.357584f, 0.180481f, 0.212639f, 0.715169f,
                               0.072192f, 0.019331f, 0.119195f, 0.950532f};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(space.rgbToXyz[i], expected[i], 1e-6) << i;
    EXPECT_FLOAT_EQ(space.red[0], 0.64f);
    EXPECT_FLOAT_EQ(space.white[1], 0.329f);
}

TEST(ColourSpace, SrgbReproducesTheEngineConversions)
{
    const RgbColorSpace space = srgb();
    // White, the three primaries alone, a mixture, and a colour with a component above 1, which
    // would expose clamping. Each primary isolates one matrix column: {1, 0, 0} reads elements 0,
    // 3 and 6.
    const Triple colours[] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2f, 0.7f, 0.4f}, {3.0f, 0.1f, 0.5f}};
    for (const Triple& rgb : colours) {
        Triple viaFunction;
        ox::tovra::rgbToXyz(viaFunction, rgb);
        Triple recovered;
        for (int i = 0; i < 3; ++i) {
            // Row i of the matrix times the colour. The tolerance below grows with the component
            // sum, so {3.0, 0.1, 0.5} is allowed 3.6 · 3e-4 = 1.08e-3.
            const float xyz = space.rgbToXyz[3 * i] * rgb.x + space.rgbToXyz[3 * i + 1] * rgb.y +
                              space.rgbToXyz[3 * i + 2] * rgb.z;
            // The seven-digit published matrix and the one derived from the
            // four-digit chromaticities agree to about 2e-4.
            EXPECT_NEAR(xyz, viaFunction[i], 3e-4f * (rgb.x + rgb.y + rgb.z));
        }
        // And the inverse goes back.
        for (int i = 0; i < 3; ++i)
            recovered[i] = space.xyzToRgb[3 * i] * viaFunction.x + space.xyzToRgb[3 * i + 1] * viaFunction.y +
                           space.xyzToRgb[3 * i + 2] * viaFunction.z;
        // The inverse was applied to the engine function's XYZ, not to this space's own, so the
        // small disagreement between the two matrices is carried into the recovered colour.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(recovered[i], rgb[i], 4e-4f * (rgb.x + rgb.y + rgb.z));
    }
}

TEST(ColourSpace, WhiteHasUnitLuminanceAndInverseRoundTrips)
{
    // sRGB, Rec. 2020 and Adobe RGB (D65), and one with an unusual white.
    const RgbColorSpace spaces[] = {
        srgb(),
        RgbColorSpace(Vec2f(0.708f, 0.292f), Vec2f(0.170f, 0.797f), Vec2f(0.131f, 0.046f), Vec2f(0.3127f, 0.329f)),
        RgbColorSpace(Vec2f(0.64f, 0.33f), Vec2f(0.21f, 0.71f), Vec2f(0.15f, 0.06f), Vec2f(0.3127f, 0.329f)),
        RgbColorSpace(Vec2f(0.7f, 0.3f), Vec2f(0.2f, 0.7f), Vec2f(0.1f, 0.1f), Vec2f(0.4f, 0.35f)),
    };
    for (const RgbColorSpace& s : spaces) {
        // Elements 3 to 5 are the Y row, so their sum is the luminance of RGB (1, 1, 1).
        EXPECT_NEAR(s.rgbToXyz[3] + s.rgbToXyz[4] + s.rgbToXyz[5], 1.0f, 1e-6f);
        // RGB white maps to the white's chromaticity.
        const float X = s.rgbToXyz[0] + s.rgbToXyz[1] + s.rgbToXyz[2];
        const float Z = s.rgbToXyz[6] + s.rgbToXyz[7] + s.rgbToXyz[8];
        // x = X / (X + Y + Z), with Y written as 1 because the check above has just established
        // it.
        EXPECT_NEAR(X / (X + 1.0f + Z), s.white[0], 1e-6f);
        const Matrix3x3f product = ox::tovra::mulMat3f(s.xyzToRgb, s.rgbToXyz);
        // i % 4 == 0 picks 0, 4 and 8, the diagonal of a 3x3 matrix.
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(product[i], i % 4 == 0 ? 1.0f : 0.0f, 1e-5f) << i;
    }
}

TEST(ColourSpace, DegenerateSpacesThrow)
{
    const std::string degenerate = "Color space is close to degenerate.";
    // All three primaries lie on the line x = y, so they span no triangle and their matrix cannot
    // be inverted.
    EXPECT_EQ(thrownMessage([] {
                  RgbColorSpace(Vec2f(0.2f, 0.2f), Vec2f(0.4f, 0.4f), Vec2f(0.6f, 0.6f), Vec2f(0.3127f, 0.329f));
              }),
              degenerate);
    // The primaries are sRGB's and valid; only the white is bad. Scaling it to unit luminance
    // needs x / y, which has no finite value at y = 0.
    EXPECT_EQ(thrownMessage([] {
                  RgbColorSpace(Vec2f(0.64f, 0.33f), Vec2f(0.3f, 0.6f), Vec2f(0.15f, 0.06f), Vec2f(0.3127f, 0.0f));
              }),
              degenerate);
    // Ordered comparisons with NaN are false, so a plain "determinant below a threshold" test
    // would let this through. NaN must be rejected with the same message.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(thrownMessage([nan] {
                  RgbColorSpace(Vec2f(nan, 0.33f), Vec2f(0.3f, 0.6f), Vec2f(0.15f, 0.06f), Vec2f(0.3127f, 0.329f));
              }),
              degenerate);
}

TEST(Matrix3, ProductAndInverse)
{
    // The last element is 10 because 9 would make the matrix singular.
    const Matrix3x3f a = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    const Matrix3x3f b = {2, 0, 1, 1, 3, 0, 0, 1, 4};
    // Row times column, written out.
    const Matrix3x3f ab = {4, 9, 13, 13, 21, 28, 22, 34, 47};
    // Small integers are exact in float, so exact equality is fair. Element (0, 0) is 1·2 + 2·1 +
    // 3·0 = 4; swapping the operands would give 9.
    EXPECT_EQ(ox::tovra::mulMat3f(a, b), ab);

    const Matrix3x3f identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(ox::tovra::inverseMat3f(identity), identity);
    const Matrix3x3f inverse = ox::tovra::inverseMat3f(a);
    const Matrix3x3f product = ox::tovra::mulMat3f(a, inverse);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(product[i], identity[i], 1e-5f) << i;
    // det(a) = -3; the (0, 0) element of the inverse is (5·10 - 6·8) / -3.
    EXPECT_FLOAT_EQ(inverse[0], 2.0f / -3.0f);
}

TEST(Matrix3, SingularInverseThrows)
{
    const std::string message = "Matrix determinant is zero.";
    // The first two rows are equal, and the determinant is exactly 7 - 10 + 3 = 0.
    EXPECT_EQ(thrownMessage([] { ox::tovra::inverseMat3f({1, 2, 3, 1, 2, 3, 0, 1, 5}); }), message);
    EXPECT_EQ(thrownMessage([] { ox::tovra::inverseMat3f(Matrix3x3f{}); }), message);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN determinant does not compare equal to zero, yet it must be reported like a zero one.
    EXPECT_EQ(thrownMessage([nan] { ox::tovra::inverseMat3f({nan, 0, 0, 0, 1, 0, 0, 0, 1}); }), message);
}

TEST(Matrix4, ColumnMajorOperations)
{
    const Matrix4x4f identity = ox::tovra::identityMat4f();
    Matrix4x4f m;
    // Gives multiples of one half, exact in float and never zero: i = 3 gives 9 % 7 - 2.5 = -0.5.
    // The matrix is not symmetric, so a transposed result would show.
    for (int i = 0; i < 16; ++i)
        m[i] = float(i * i % 7) - 2.5f;
    EXPECT_EQ(ox::tovra::mulMat4f(identity, m), m);
    EXPECT_EQ(ox::tovra::mulMat4f(m, identity), m);

    // A translation (last column (tx, ty, tz, 1)) times the point as a
    // column: the point is the first column of a matrix.
    const Matrix4x4f translation =
        ox::tovra::mat4fFromColumns(Vec4f(1, 0, 0, 0), Vec4f(0, 1, 0, 0), Vec4f(0, 0, 1, 0), Vec4f(2, -3, 5, 1));
    // Column 3 starts at index 4·3 = 12. A row-major layout would put this value at index 3.
    EXPECT_EQ(translation[12], 2.0f);
    EXPECT_EQ(translation[14], 5.0f);
    const Matrix4x4f point =
        ox::tovra::mat4fFromColumns(Vec4f(1, 1, 1, 1), Vec4f(0, 0, 0, 0), Vec4f(0, 0, 0, 0), Vec4f(0, 0, 0, 0));
    // The point's fourth component is 1, so the translation applies in full: (1 + 2, 1 - 3, 1 + 5,
    // 1).
    const Matrix4x4f moved = ox::tovra::mulMat4f(translation, point);
    EXPECT_EQ(moved[0], 3.0f);
    EXPECT_EQ(moved[1], -2.0f);
    EXPECT_EQ(moved[2], 6.0f);
    EXPECT_EQ(moved[3], 1.0f);

    // Element (i, j) = Σk A(i, k) B(k, j) with (i, j) stored at 4 j + i.
    Matrix4x4f b;
    for (int i = 0; i < 16; ++i)
        b[i] = float((i * 5) % 11) - 4.0f;
    const Matrix4x4f ab = ox::tovra::mulMat4f(m, b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            // k steps through row i of m with a stride of 4 and through column j of b
            // contiguously.
            for (int k = 0; k < 4; ++k)
                sum += m[4 * k + i] * b[4 * j + k];
            EXPECT_FLOAT_EQ(ab[4 * j + i], sum);
        }

    // Starting from zeros, and with no zero in m, equality holds only if every element was copied.
    // The same nonzero values then make the zeroing check below meaningful.
    Matrix4x4f copy{};
    ox::tovra::copyMat4f(copy.data(), m.data());
    EXPECT_EQ(copy, m);
    ox::tovra::zeroMat4f(copy);
    EXPECT_EQ(copy, Matrix4x4f{});
}

} // namespace
