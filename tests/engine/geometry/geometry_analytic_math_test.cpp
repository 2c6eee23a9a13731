// The numeric helpers of the analytic surfaces: the real roots of quadratics
// in both precisions (root order, the linear fallback below the threshold,
// no roots for a negative discriminant) and the local point of a rectangle
// sample.

#include <cmath>

#include <gtest/gtest.h>

#include "engine/geometry/analytic_math.h"

namespace ox::tovra {
namespace {

struct QuadraticCase {
    const char* what;
    double c, b, a;
    int count;
    double roots[2];
};

// Exact in both precisions: the roots come out in the order given.
const QuadraticCase kCases[] = {
    {"t^2 - 3t + 2", 2, -3, 1, 2, {2, 1}},
    {"-t^2 + 3t - 2 keeps the same formula order", -2, 3, -1, 2, {1, 2}},
    {"a double root is given twice", 1, -2, 1, 2, {1, 1}},
    {"a = 0: linear", 4, 2, 0, 1, {-2, 0}},
    {"a below either threshold: linear", 4, 2, 1e-80, 1, {-2, 0}},
    {"negative discriminant", 2, 1, 1, 0, {0, 0}},
    {"a = b = 0: none", 3, 0, 0, 0, {0, 0}},
};

TEST(AnalyticMath, QuadraticRootsInSingleAndDoublePrecision)
{
    for (const QuadraticCase& q : kCases) {
        SCOPED_TRACE(q.what);
        float rf[2] = {-99.0f, -99.0f};
        const float cf[3] = {float(q.c), float(q.b), float(q.a)};
        ASSERT_EQ(solveQuadratic(rf, cf), q.count);
        double rd[2] = {-99.0, -99.0};
        const double cd[3] = {q.c, q.b, q.a};
        ASSERT_EQ(solveQuadraticD(rd, cd), q.count);
        for (int i = 0; i < q.count; ++i) {
            EXPECT_EQ(rf[i], float(q.roots[i])) << "root " << i;
            EXPECT_EQ(rd[i], q.roots[i]) << "root " << i;
        }
        for (int i = q.count; i < 2; ++i) {
            EXPECT_EQ(rf[i], -99.0f) << "only the roots found are written";
            EXPECT_EQ(rd[i], -99.0);
        }
    }
}

TEST(AnalyticMath, ThresholdsDifferBetweenThePrecisions)
{
    // a = 1e-30 is below the single-precision threshold (1e-24) but far above
    // the double one (1e-75): linear in floats, quadratic in doubles.
    float rf[2];
    const float cf[3] = {4.0f, 2.0f, 1e-30f};
    ASSERT_EQ(solveQuadratic(rf, cf), 1);
    EXPECT_EQ(rf[0], -2.0f);

    double rd[2];
    const double cd[3] = {4.0, 2.0, 1e-30};
    ASSERT_EQ(solveQuadraticD(rd, cd), 2);
    const double s = std::sqrt(2.0 * 2.0 - 1e-30 * 4.0 * 4.0);
    EXPECT_EQ(rd[0], (s - 2.0) * (0.5 / 1e-30));
    EXPECT_EQ(rd[1], (0.5 / 1e-30) * (-2.0 - s));
    EXPECT_NEAR(rd[1], -2e30, 1e16);

    // A negative discriminant with a tiny but valid a gives no roots; the
    // linear root is not tried instead.
    const double negative[3] = {4.0, 0.0, 1e-70};
    EXPECT_EQ(solveQuadraticD(rd, negative), 0);
}

TEST(AnalyticMath, QuadLocalPointCentresTheRectangle)
{
    struct Case {
        float size[2];
        double uv[2];
    };
    const Case cases[] = {{{2.0f, 4.0f}, {0.25, 0.75}}, {{0.1f, 3.3f}, {0.3, 0.9999999}}, {{5.0f, 1.0f}, {0.0, 1.0}}};
    for (const Case& c : cases) {
        double p[3] = {-1, -1, -1};
        float uv[2] = {-1, -1};
        quadLocalPoint(c.size, p, uv, c.uv);
        // The half size in single precision, the rest in double.
        EXPECT_EQ(p[0], double(c.size[0]) * c.uv[0] + double(c.size[0] * -0.5f));
        EXPECT_EQ(p[1], double(c.size[1]) * c.uv[1] + double(c.size[1] * -0.5f));
        EXPECT_EQ(p[2], 0.0);
        EXPECT_EQ(uv[0], float(c.uv[0]));
        EXPECT_EQ(uv[1], float(c.uv[1]));
    }
    double p[3];
    float uv[2];
    const float size[2] = {2.0f, 4.0f};
    const double centre[2] = {0.5, 0.5};
    quadLocalPoint(size, p, uv, centre);
    EXPECT_EQ(p[0], 0.0);
    EXPECT_EQ(p[1], 0.0);
    const double corner[2] = {0.0, 1.0};
    quadLocalPoint(size, p, uv, corner);
    EXPECT_EQ(p[0], -1.0);
    EXPECT_EQ(p[1], 2.0);
}

} // namespace
} // namespace ox::tovra
