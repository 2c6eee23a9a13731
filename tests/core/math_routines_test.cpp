#include <ox/math_routines.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace ox::math;

namespace {

constexpr double kPi = 3.141592653589793;

Mat3d rows3(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    Mat3d m;
    m.m[0] = {a, b, c};
    m.m[1] = {d, e, f};
    m.m[2] = {g, h, i};
    return m;
}

// Row-vector rotation about z: x maps towards +y.
Mat3d rotZ(double a)
{
    return rows3(std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1);
}
Mat3d rotX(double a)
{
    return rows3(1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a));
}
Mat3d rotY(double a)
{
    return rows3(std::cos(a), 0, -std::sin(a), 0, 1, 0, std::sin(a), 0, std::cos(a));
}

Mat4d trs(const Vec3d& t, const Mat3d& r, const Vec3d& s)
{
    Mat4d m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = r.m[i][j] * s[i];
    m.m[3] = {t.x, t.y, t.z, 1};
    return m;
}

void expectNear(const Vec3d& a, const Vec3d& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace

TEST(MathRoutinesTest, HueOfPrimariesMagentaAndGrey)
{
    struct Case {
        Rgbd c;
        double hue;
    } cases[] = {
        {{1, 0, 0}, 0},   {{0, 1, 0}, 120},       {{0, 0, 1}, 240},        {{1, 0, 1}, 300},
        {{1, 1, 0}, 60},  {{0, 1, 1}, 180},       {{0.3, 0.3, 0.3}, 0},    {{0, 0, 0}, 0},
        {{1, 0.5, 0}, 30}, {{0.5, 0.25, 0.25}, 0}, {{-1, -1, -1}, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(rgbToHue(c.c), c.hue, 1e-12) << c.c.r << "," << c.c.g << "," << c.c.b;
}

TEST(MathRoutinesTest, HsvOfColours)
{
    const Hsvd orange = rgbToHsv({1, 0.5, 0});
    EXPECT_NEAR(orange.h, 30, 1e-12);
    EXPECT_NEAR(orange.s, 1, 1e-12);
    EXPECT_NEAR(orange.v, 1, 1e-12);

    const Hsvd grey = rgbToHsv({0.4, 0.4, 0.4});
    EXPECT_EQ(grey.h, 0);
    EXPECT_EQ(grey.s, 0);
    EXPECT_NEAR(grey.v, 0.4, 1e-12);

    // Black: no division by a zero maximum.
    const Hsvd black = rgbToHsv({0, 0, 0});
    EXPECT_EQ(black.s, 0);
    EXPECT_EQ(black.v, 0);
}

TEST(MathRoutinesTest, HsvToRgbaBySector)
{
    struct Case {
        Hsvd hsv;
        Rgbad rgba;
    } cases[] = {
        {{120, 1, 1}, {0, 1, 0, 1}},       {{0, 0, 0.5}, {0.5, 0.5, 0.5, 1}}, {{0, 1, 1}, {1, 0, 0, 1}},
        {{60, 1, 1}, {1, 1, 0, 1}},        {{180, 1, 1}, {0, 1, 1, 1}},       {{240, 1, 1}, {0, 0, 1, 1}},
        {{300, 1, 1}, {1, 0, 1, 1}},       {{30, 1, 1}, {1, 0.5, 0, 1}},      {{90, 0.5, 0.8}, {0.6, 0.8, 0.4, 1}},
        // 360 and beyond stay in the last sector instead of wrapping.
        {{360, 1, 1}, {1, 0, 0, 1}},       {{420, 1, 1}, {1, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        const Rgbad got = hsvToRgba(c.hsv);
        EXPECT_TRUE(got == c.rgba) << c.hsv.h << " -> " << got.r << "," << got.g << "," << got.b << "," << got.a;
    }
}

TEST(MathRoutinesTest, HsvRoundTrip)
{
    const Rgbd colours[] = {{0.2, 0.4, 0.9}, {0.9, 0.1, 0.3}, {0.5, 0.7, 0.1}, {0.05, 0.05, 0.06}};
    for (const auto& c : colours) {
        const Rgbad back = hsvToRgba(rgbToHsv(c));
        EXPECT_NEAR(back.r, c.r, 1e-12);
        EXPECT_NEAR(back.g, c.g, 1e-12);
        EXPECT_NEAR(back.b, c.b, 1e-12);
        EXPECT_EQ(back.a, 1);
    }
}

TEST(MathRoutinesTest, InverseOfRegularMatrix)
{
    const Mat3d m = rows3(2, 1, 0, 0, 3, 1, 1, 0, 4);
    const Mat3d p = m * inverse(m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(p.m[i][j], i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;

    // A negative determinant keeps its sign.
    const Mat3d flip = rows3(0, 1, 0, 1, 0, 0, 0, 0, 2);
    const Mat3d fi = inverse(flip);
    EXPECT_TRUE(fi == rows3(0, 1, 0, 1, 0, 0, 0, 0, 0.5));
}

TEST(MathRoutinesTest, InverseOfSingularMatrixIsScaledAdjugate)
{
    // Rank 1: every 2x2 minor is zero, so the adjugate is the zero matrix.
    const Mat3d rank1 = rows3(1, 2, 3, 2, 4, 6, 3, 6, 9);
    const Mat3d r1 = inverse(rank1);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(r1.data()[i], 0.0);

    // Rank 2, with a non-zero adjugate: the result is adj * 1e12, with the
    // positive substitute determinant whatever the matrix.
    const Mat3d rank2 = rows3(1, 0, 0, 0, 1, 0, 0, 0, 0);
    const Mat3d r2 = inverse(rank2);
    EXPECT_NEAR(r2.m[2][2], 1e12, 1.0);
    EXPECT_EQ(r2.m[0][0], 0.0);
    EXPECT_EQ(r2.m[1][1], 0.0);

    const Mat3d neg = rows3(-1, 0, 0, 0, 1, 0, 0, 0, 0);
    EXPECT_NEAR(inverse(neg).m[2][2], -1e12, 1.0);
    EXPECT_TRUE(std::isfinite(inverse(Mat3d()).m[0][0]));
}

TEST(MathRoutinesTest, ScaleOfSigns)
{
    // Fourth column (0, 0, 0, 1): every sign product is 0, lengths positive.
    Mat4d m = trs({1, 2, 3}, rotZ(0.3) * rotX(-2.0), {2, 3, 4});
    expectNear(scaleOf(m), {2, 3, 4});
    m.m[0] = {-2, 0, 0, 0};
    expectNear(scaleOf(m), {2, 3, 4});

    // A row whose four elements multiply to a negative number is negated.
    Mat4d n = Mat4d::identity();
    n.m[0] = {-1, 2, 2, 1};
    n.m[1] = {1, 1, 1, 1};
    n.m[2] = {0, 0, 5, 0};
    expectNear(scaleOf(n), {-3, std::sqrt(3.0), 5});

    // Element [3][3] multiplies all three.
    n.m[3][3] = 2;
    expectNear(scaleOf(n), {-6, 2 * std::sqrt(3.0), 10});
}

TEST(MathRoutinesTest, ToQuatOfRotations)
{
    const Quatd q = toQuat(rotZ(kPi / 2));
    EXPECT_NEAR(q.x, 0, 1e-12);
    EXPECT_NEAR(q.y, 0, 1e-12);
    EXPECT_NEAR(q.z, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(q.w, std::sqrt(0.5), 1e-12);

    EXPECT_TRUE(toQuat(Mat3d::identity()) == Quatd::identity());
    // No rotation at all still gives a finite unit quaternion.
    const Quatd z = toQuat(Mat3d());
    EXPECT_NEAR(z.x * z.x + z.y * z.y + z.z * z.z + z.w * z.w, 1, 1e-12);

    // Half turns have a zero trace or less: each diagonal branch.
    const Mat3d halfTurns[] = {rotX(kPi), rotY(kPi), rotZ(kPi), rotX(kPi) * rotY(0.4)};
    for (const auto& r : halfTurns) {
        const Quatd h = toQuat(r);
        EXPECT_NEAR(h.x * h.x + h.y * h.y + h.z * h.z + h.w * h.w, 1, 1e-12);
        const Vec3d v{0.3, -0.7, 1.1};
        expectNear(rotate(h, v), v * r);
    }
}

TEST(MathRoutinesTest, RotateMatchesMatrixRotation)
{
    const Mat3d rotations[] = {rotZ(0.7), rotX(-1.2), rotY(2.5), rotZ(0.3) * rotX(1.1) * rotY(-0.4),
                               rotX(3.0) * rotZ(3.1)};
    const Vec3d vectors[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5, -2, 3}};
    for (const auto& r : rotations)
        for (const auto& v : vectors)
            expectNear(rotate(toQuat(r), v), v * r);
}

TEST(MathRoutinesTest, ToXformRoundTripsComposedTrs)
{
    const Vec3d t{1.5, -2, 7};
    const Mat3d r = rotZ(0.6) * rotX(-0.9) * rotY(1.3);
    const Vec3d s{2, 0.5, 3};
    const Mat4d m = trs(t, r, s);

    const Xformd xf = toXform(m);
    expectNear(xf.translation, t);
    expectNear(xf.scale, s);
    const Quatd q = xf.rotation;
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1, 1e-12);

    const Pos3d points[] = {{0, 0, 0}, {1, 2, 3}, {-4, 0.5, 9}};
    for (const auto& p : points) {
        const Pos3d a = transformPoint(xf, p);
        const Pos3d b = transformPoint(m, p);
        expectNear(a.vec(), b.vec());
    }
}

TEST(MathRoutinesTest, ToXformWithZeroScaleKeepsIdentityRotation)
{
    Mat4d m = trs({1, 2, 3}, rotZ(1.0), {1, 0, 1});
    const Xformd xf = toXform(m);
    EXPECT_TRUE(xf.rotation == Quatd::identity());
    EXPECT_NEAR(xf.scale.y, 0, 1e-15);
    expectNear(xf.translation, {1, 2, 3});
}

TEST(MathRoutinesTest, TransformPointNormalisesQuaternion)
{
    Xformd xf;
    xf.translation = {1, 0, 0};
    xf.scale = {2, 2, 2};
    // Twice the unit quaternion of a quarter turn about z.
    xf.rotation = {0, 0, 2 * std::sqrt(0.5), 2 * std::sqrt(0.5)};
    expectNear(transformPoint(xf, Pos3d{1, 0, 0}).vec(), {1, 2, 0});

    // A default-built transform (zero quaternion, zero scale) gives no NaN.
    const Pos3d p = transformPoint(Xformd(), Pos3d{1, 2, 3});
    expectNear(p.vec(), {0, 0, 0});
}
