// Euler angles, quaternions and rotation matrices in the row-vector
// convention: the elementary rotations, the products of every order, the
// case choice of the matrix-to-quaternion conversion and the round trip; and
// the scope guards over one value.

#include <gtest/gtest.h>

#include <ox/math_routines.h>
#include <ox/scoped_restore.h>

#include <cmath>
#include <stdexcept>

namespace {

using ox::math::MatT;
using ox::math::QuatT;

constexpr double kPi = 3.14159265358979323846;

// Fills a matrix row by row from nested braces. i and j index m.m without a bound, so a caller may
// give at most three rows of three values.
MatT<3, double> rows(std::initializer_list<std::initializer_list<double>> r)
{
    MatT<3, double> m;
    int i = 0;
    for (const auto& row : r) {
        int j = 0;
        for (double v : row)
            m.m[i][j++] = v;
        ++i;
    }
    return m;
}

// With row vectors, v * (a * b) equals (v * a) * b, so the left factor acts first. The sums are
// written out so that the expected matrices do not rest on the library's own multiplication.
MatT<3, double> product(const MatT<3, double>& a, const MatT<3, double>& b)
{
    MatT<3, double> r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

// EXPECT rather than ASSERT lets one call report every element that differs. The absolute
// tolerance suits rotation entries, which lie in [-1, 1].
void expectNear(const MatT<3, double>& a, const MatT<3, double>& b, const char* what)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-12) << what << " [" << i << "][" << j << "]";
}

// Each row is the image of one axis: rz(pi / 2) has the first row (0, 1, 0), so x goes to y. These
// are the transposes of the column-vector forms.
MatT<3, double> rx(double a) { return rows({{1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}}); }
MatT<3, double> ry(double a) { return rows({{std::cos(a), 0, -std::sin(a)}, {0, 1, 0}, {std::sin(a), 0, std::cos(a)}}); }
MatT<3, double> rz(double a) { return rows({{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}}); }

TEST(EulerToMat3, EachOrderIsTheProductWithTheFirstLetterLeftmost)
{
    // Three unrelated angles keep the six products distinct, so a swapped order cannot pass by
    // chance.
    const double x = 0.3, y = -1.1, z = 2.2;
    const MatT<3, double> X = rx(x), Y = ry(y), Z = rz(z);
    struct Case {
        const char* order;
        MatT<3, double> expected;
    };
    const Case cases[] = {
        {"xyz", product(X, product(Y, Z))}, {"xzy", product(X, product(Z, Y))}, {"yxz", product(Y, product(X, Z))},
        {"yzx", product(Y, product(Z, X))}, {"zxy", product(Z, product(X, Y))}, {"zyx", product(Z, product(Y, X))},
        // Unknown orders, capitals and null all fall back to xyz.
        {"XYZ", product(X, product(Y, Z))}, {"ZYX", product(X, product(Y, Z))}, {"xy", product(X, product(Y, Z))},
        {"", product(X, product(Y, Z))},
    };
    for (const Case& c : cases)
        expectNear(ox::math::eulerToMat3(x, y, z, c.order), c.expected, c.order);
    // Null stays out of the table because the order is also streamed as the failure label, and a
    // null const char* must not be streamed.
    expectNear(ox::math::eulerToMat3(x, y, z, nullptr), product(X, product(Y, Z)), "null");
}

TEST(EulerToMat3, ARowVectorTurnsTheWayTheTableSays)
{
    // A quarter turn about z carries the x axis to y with row vectors.
    const MatT<3, double> m = ox::math::eulerToMat3(0, 0, kPi / 2, "xyz");
    // cos(kPi / 2) is about 6e-17 in double and not 0, hence a tolerance instead of equality.
    EXPECT_NEAR(m.m[0][0], 0.0, 1e-15);
    EXPECT_NEAR(m.m[0][1], 1.0, 1e-15);
    EXPECT_NEAR(m.m[1][0], -1.0, 1e-15);
}

TEST(ToQuat, KnownRotationsGiveKnownQuaternions)
{
    struct Case {
        const char* what;
        MatT<3, double> m;
        QuatT<double> q;
    };
    const double h = std::sqrt(0.5);
    // q and -q are the same rotation, so the table also fixes a sign. In the tied row 4xy =
    // m[0][1] + m[1][0] = -2; with y = +h this gives x = -h.
    const Case cases[] = {
        {"identity", MatT<3, double>::identity(), {0, 0, 0, 1}},
        {"half turn about x", rows({{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}), {1, 0, 0, 0}},
        {"half turn about y", rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}), {0, 1, 0, 0}},
        {"half turn about z", rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}), {0, 0, 1, 0}},
        {"quarter turn about z", rz(kPi / 2), {0, 0, h, h}},
        {"quarter turn about x", rx(kPi / 2), {h, 0, 0, h}},
        // x and y diagonals tie: the later (y) case decides the sign.
        {"half turn about (1, -1, 0)", rows({{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}), {-h, h, 0, 0}},
    };
    for (const Case& c : cases) {
        const QuatT<double> q = ox::math::toQuat(c.m);
        EXPECT_NEAR(q.x, c.q.x, 1e-12) << c.what;
        EXPECT_NEAR(q.y, c.q.y, 1e-12) << c.what;
        EXPECT_NEAR(q.z, c.q.z, 1e-12) << c.what;
        EXPECT_NEAR(q.w, c.q.w, 1e-12) << c.what;
    }
}

// The trace of rz(t), 1 + 2 cos t, reaches 0 at 120 degrees. These angles stay just inside that,
// so w = cos(t / 2) is above 0.5 and z takes the sign of t.
TEST(ToQuat, ThirdsOfATurnAboutZKeepTheSignConvention)
{
    for (double degrees : {-119.0, -60.0, 10.0, 60.0, 119.0}) {
        const double t = degrees * kPi / 180.0;
        const QuatT<double> q = ox::math::toQuat(rz(t));
        EXPECT_NEAR(q.z, std::sin(t / 2), 1e-12) << degrees;
        EXPECT_NEAR(q.w, std::cos(t / 2), 1e-12) << degrees;
    }
}

TEST(ToMat3, RoundTripsEveryRotationAndNormalisesItsInput)
{
    for (const char* order : {"xyz", "xzy", "yxz", "yzx", "zxy", "zyx"})
        for (double a : {0.0, 0.5, 1.7, 3.0, -2.5}) {
            const MatT<3, double> m = ox::math::eulerToMat3(a, 0.7 - a, 2 * a + 0.1, order);
            // Matrices are compared, not quaternions, because either sign of a quaternion gives
            // the same matrix.
            expectNear(ox::math::toMat3(ox::math::toQuat(m)), m, order);
        }
    // A scaled quaternion gives the same rotation.
    const QuatT<double> q{0.0, 0.0, 2.0, 2.0};
    // (0, 0, 2, 2) divided by its length sqrt(8) is (0, 0, h, h), the quarter turn about z. The
    // zero quaternion has no direction to normalise and must give the identity.
    expectNear(ox::math::toMat3(q), rz(kPi / 2), "scaled");
    expectNear(ox::math::toMat3(QuatT<double>{0, 0, 0, 0}), MatT<3, double>::identity(), "zero");
}

TEST(ScopedRestore, PutsTheOldValueBackAlsoWhenAnExceptionUnwinds)
{
    bool flag = false;
    {
        ox::ScopedRestore<bool> guard(flag);
        flag = true;
    }
    EXPECT_FALSE(flag);
    flag = true;
    try {
        // The guard now holds true, so one that merely wrote false would fail here. Unwinding
        // destroys it before the handler is entered.
        ox::ScopedRestore<bool> guard(flag);
        flag = false;
        throw std::runtime_error("unwind");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(flag);
}

TEST(ScopedClear, LeavesTheFlagDownWhateverItWasSetTo)
{
    bool flag = true;
    try {
        // Unlike ScopedRestore, the guard does not bring back the value it found: the flag was
        // true before it and must end false.
        ox::ScopedClear<bool> guard(flag);
        flag = true;
        throw std::runtime_error("unwind");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(flag);
}

} // namespace
