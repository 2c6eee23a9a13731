#include <ox/math.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace ox::math;

// Files and buffers treat arrays of these records as flat component arrays.
static_assert(sizeof(Vec2f) == 2 * sizeof(float));
static_assert(sizeof(Vec3d) == 3 * sizeof(double));
static_assert(sizeof(Vec4u) == 4 * sizeof(unsigned int));
static_assert(sizeof(Pos3i) == 3 * sizeof(int));
static_assert(sizeof(Quatd) == 4 * sizeof(double));
static_assert(sizeof(Rgb8) == 3);
static_assert(sizeof(Rgba8) == 4);
static_assert(sizeof(Hsld) == 3 * sizeof(double));
static_assert(sizeof(Mat3f) == 9 * sizeof(float));
static_assert(sizeof(Mat4d) == 16 * sizeof(double));
static_assert(sizeof(Xformf) == 10 * sizeof(float));
static_assert(sizeof(Aabbi) == 6 * sizeof(int));
static_assert(sizeof(Obbd) == 19 * sizeof(double));
static_assert(sizeof(Argb8) == 4 && sizeof(ColorRef) == 4);
static_assert(sizeof(Regioni) == 4 * sizeof(int));
static_assert(std::is_trivially_copyable_v<Obbd> && std::is_standard_layout_v<Obbd>);

// Named constants are built at compile time by the layers above.
static_assert(Mat3d::identity()(2, 2) == 1.0 && Mat3d::identity()(1, 2) == 0.0);
static_assert(Vec3i(1, 2, 3)[2] == 3);
static_assert(ox::bitWidth(256) == 9);

TEST(MathTest, DefaultValuesAreZero)
{
    Obbd obb;
    const double* c = obb.data();
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(c[i], 0.0) << i;
    Rgba8 rgba;
    EXPECT_EQ(rgba.r + rgba.g + rgba.b + rgba.a, 0);
    EXPECT_EQ(Argb8().value, 0u);
    EXPECT_EQ(Regioni(), (Regioni{0, 0, 0, 0}));
}

TEST(MathTest, ComponentsLieInMemoryOrder)
{
    Xformd x;
    x.translation = {1, 2, 3};
    x.rotation = {4, 5, 6, 7};
    x.scale = {8, 9, 10};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(x.data()[i], i + 1.0);

    Aabbf box({1, 2, 3}, {4, 5, 6});
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(box.data()[i], i + 1.0f);

    Mat3i m;
    m[1][2] = 7; // row 1, column 2
    EXPECT_EQ(m.data()[5], 7);
}

TEST(MathTest, FloatEqualityTolerance)
{
    const Vec3f a(1, 2, 3);
    EXPECT_TRUE(a == Vec3f(1, 2, 3.000005f));
    EXPECT_FALSE(a == Vec3f(1, 2, 3.00002f));
    EXPECT_TRUE(Rgbaf(0, 0, 0, 1) == Rgbaf(0, 5e-6f, 0, 1));
}

TEST(MathTest, DoubleEqualityTolerance)
{
    const Vec3d a(0.5, 0.25, 1);
    EXPECT_TRUE(a == Vec3d(0.5 + 1e-13, 0.25, 1));
    EXPECT_FALSE(a == Vec3d(0.5 + 1e-11, 0.25, 1));
    EXPECT_FALSE(Quatd(0, 0, 0, 1) == Quatd(0, 0, 0, 1 + 1e-11));
}

TEST(MathTest, IntegerEqualityIsExact)
{
    EXPECT_TRUE(Vec2i(1, 2) == Vec2i(1, 2));
    EXPECT_FALSE(Vec4u(1, 2, 3, 4) == Vec4u(1, 2, 3, 5));
    EXPECT_FALSE(Rgb8(1, 2, 3) == Rgb8(1, 2, 4));
}

TEST(MathTest, CompositeEqualityTestsEveryPart)
{
    EXPECT_FALSE(Aabbf({0, 0, 0}, {1, 1, 1}) == Aabbf({0, 0, 0}, {1, 1, 2}));
    EXPECT_TRUE(Aabbf({0, 0, 0}, {1, 1, 1}) == Aabbf({0, 0, 0}, {1, 1, 1.000001f}));

    Obbd a, b;
    a.xform = b.xform = Mat4d::identity();
    EXPECT_TRUE(a == b);
    b.extents.z = 1;
    EXPECT_FALSE(a == b);

    Xformf xa, xb;
    xb.rotation.w = 1;
    EXPECT_FALSE(xa == xb);

    Mat4d ma = Mat4d::identity(), mb = Mat4d::identity();
    mb(3, 0) = 1e-13; // within the double tolerance
    EXPECT_TRUE(ma == mb);
    mb(3, 0) = 1e-6;
    EXPECT_FALSE(ma == mb);
}

TEST(MathTest, RowVectorConvention)
{
    // Translation sits in row 3; a point picks it up, a direction does not.
    Mat4d t = Mat4d::identity();
    t(3, 0) = 10;
    t(3, 1) = 20;
    t(3, 2) = 30;
    EXPECT_EQ(transformPoint(t, Pos3d(1, 2, 3)), Pos3d(11, 22, 33));
    EXPECT_EQ(transformVector(t, Vec3d(1, 2, 3)), Vec3d(1, 2, 3));

    // a * b applies a first: scale by 2, then translate.
    Mat4d s = Mat4d::identity();
    s(0, 0) = s(1, 1) = s(2, 2) = 2;
    EXPECT_EQ(transformPoint(s * t, Pos3d(1, 1, 1)), Pos3d(12, 22, 32));
    EXPECT_EQ(Vec3d(1, 0, 0) * transpose(Mat3d::identity()), Vec3d(1, 0, 0));
}

TEST(MathTest, VectorArithmetic)
{
    const Vec3d x(1, 0, 0), y(0, 1, 0);
    EXPECT_EQ(cross(x, y), Vec3d(0, 0, 1));
    EXPECT_EQ(dot(Vec3d(1, 2, 3), Vec3d(4, 5, 6)), 32.0);
    EXPECT_EQ(normalize(Vec3d(3, 0, 4)), Vec3d(0.6, 0, 0.8));
    EXPECT_EQ(normalize(Vec3d()), Vec3d()); // no division by zero
    EXPECT_EQ(Pos3d(1, 1, 1) - Pos3d(0, 1, 2), Vec3d(1, 0, -1));
    EXPECT_EQ(2.0 * x - y / 2.0, Vec3d(2, -0.5, 0));
}

TEST(MathTest, PackedColours)
{
    const Argb8 c(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(c.value, 0x11223344u);
    EXPECT_EQ(c.a(), 0x11);
    EXPECT_EQ(c.b(), 0x44);
    const ColorRef w(0x10, 0x20, 0x30);
    EXPECT_EQ(w.value, 0x302010u);
    EXPECT_EQ(w.r(), 0x10);
}

TEST(MathTest, BitWidth)
{
    const struct {
        ox::u32 x, bits;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {255, 8}, {256, 9},
                 {0x80000000u, 32}, {4294967295u, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(ox::bitWidth(c.x), c.bits) << c.x;

    // Growable storage: 2^bitWidth(n - 1) is the smallest power of two >= n.
    for (ox::u32 n : {17u, 32u, 33u, 1000u, 1024u, 1025u}) {
        const ox::u64 cap = ox::u64(1) << ox::bitWidth(n - 1);
        EXPECT_GE(cap, n);
        EXPECT_LT(cap / 2, n);
    }
}
