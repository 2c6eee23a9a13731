// Apertures: the concentric disc map's fixed points, the polygon's corners,
// area and fan-triangle choice, containment on and off the boundary, the
// degenerate polygon, and chi-square tests that both kinds sample their area
// uniformly.

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "chi_square.h"
#include "engine/camera/diaphragm.h"
#include "engine/sampling/random_manager.h"

namespace {

using ox::math::Vec2d;
using ox::math::Vec2f;
using ox::tovra::CircularDiaphragm;
using ox::tovra::StraightPolygonalDiaphragm;

// The table covers the points of the unit square whose images on the disc are known exactly: its
// centre goes to the disc's centre, the midpoints of its sides to the four axis points on the rim,
// and its corners to the rim at 45 degrees. Both samplers, double and float, must agree with it.
TEST(CircularDiaphragm, ConcentricMapFixedPoints)
{
    const float r = 0.02f;
    CircularDiaphragm d(r);
    EXPECT_EQ(d.kind, 0);
    EXPECT_NEAR(d.area(), M_PI * r * r, 1e-10);
    // The tolerance is absolute and the value is large: for r = 0.02 the area is about 0.001257
    // and its inverse about 796, so 1e-2 is still only about one part in 80000.
    EXPECT_NEAR(d.inverseArea(), 1 / (M_PI * r * r), 1e-2);
    EXPECT_EQ(d.pdf(), d.inverseArea());
    struct Case {
        Vec2d sample;
        Vec2d point; // in units of the radius
    };
    // A corner of the square lands on the rim, not beyond it: (h, h) has length 1, since 0.5 + 0.5
    // = 1.
    const double h = std::sqrt(0.5);
    const Case cases[] = {
        {{0.5, 0.5}, {0, 0}},  {{1, 0.5}, {1, 0}},  {{0.5, 1}, {0, 1}}, {{0, 0.5}, {-1, 0}},
        {{0.5, 0}, {0, -1}},   {{1, 1}, {h, h}},    {{0, 1}, {-h, h}},  {{0, 0}, {-h, -h}},
        {{1, 0}, {h, -h}},
    };
    for (const Case& c : cases) {
        Vec2d out;
        // The returned density is the same for each sample, centre, rim or corner, because the
        // area is sampled uniformly.
        EXPECT_FLOAT_EQ(d.samplePoint(out, c.sample), d.inverseArea());
        EXPECT_NEAR(out.x, c.point.x * r, 1e-9) << c.sample.x << "," << c.sample.y;
        EXPECT_NEAR(out.y, c.point.y * r, 1e-9) << c.sample.x << "," << c.sample.y;
        Vec2f outF;
        // The table holds only 0, 0.5 and 1 as sample coordinates, which a float represents
        // exactly, so the casts add no error of their own.
        d.samplePointF(outF, Vec2f(static_cast<float>(c.sample.x), static_cast<float>(c.sample.y)));
        EXPECT_NEAR(outF.x, c.point.x * r, 1e-8);
        EXPECT_NEAR(outF.y, c.point.y * r, 1e-8);
    }
    // The rim itself is outside for the disc, whereas the polygon counts its boundary as inside.
    EXPECT_FALSE(d.contains(Vec2f(r, 0)));
    EXPECT_TRUE(d.contains(Vec2f(0.99f * r, 0)));
    // This point lies within the disc's bounding square but at 0.8 * sqrt(2) = 1.13 radii from the
    // centre, so a test of each coordinate alone would wrongly accept it.
    EXPECT_FALSE(d.contains(Vec2f(0.8f * r, 0.8f * r)));
}

// With radius zero, 1 / area would be infinite; the inverse area must read 0 instead, so that a
// caller sees a zero density.
TEST(CircularDiaphragm, ClosedApertureHasNoDensity)
{
    CircularDiaphragm d(0);
    EXPECT_EQ(d.area(), 0.0f);
    EXPECT_EQ(d.inverseArea(), 0.0f);
}

TEST(PolygonalDiaphragm, HexagonCornersAndArea)
{
    StraightPolygonalDiaphragm hex(1.0f, 6, 0.0f);
    EXPECT_EQ(hex.kind, 1);
    ASSERT_EQ(hex.vertices.size(), 6u);
    // Corner 0 sits at the rotation angle, so no rotation puts it on the positive x axis.
    EXPECT_FLOAT_EQ(hex.vertices[0].x, 1.0f);
    EXPECT_FLOAT_EQ(hex.vertices[0].y, 0.0f);
    EXPECT_NEAR(hex.area(), 2.5980762f, 1e-6);
    EXPECT_NEAR(hex.area(), 3 * std::sqrt(3.0) / 2, 1e-6);
    EXPECT_NEAR(hex.inverseArea(), 1 / 2.5980762, 1e-6);
    const float r = 0.015f;
    // The rotation is in radians. It moves corner 0 to r * (cos 0.5, sin 0.5) and must leave the
    // area unchanged.
    StraightPolygonalDiaphragm turned(r, 6, 0.5f);
    EXPECT_NEAR(turned.area(), 3 * std::sqrt(3.0) / 2 * r * r, 1e-9);
    EXPECT_NEAR(turned.vertices[0].x, r * std::cos(0.5), 1e-8);
    EXPECT_NEAR(turned.vertices[0].y, r * std::sin(0.5), 1e-8);
    for (unsigned n : {3u, 5u, 9u, 16u}) {
        StraightPolygonalDiaphragm p(1.0f, n, 0.3f);
        // The polygon is n triangles about the centre, each with two unit sides and the angle 2 pi
        // / n between them, hence the area n / 2 * sin(2 pi / n). For n = 3 that is 1.5 * 0.866 =
        // 1.299.
        EXPECT_NEAR(p.area(), 0.5 * n * std::sin(2 * M_PI / n), 1e-5) << n;
    }
}

TEST(PolygonalDiaphragm, FanTriangleChoice)
{
    // A square: triangle 0 is (v0, v1, v2), triangle 1 is (v0, v2, v3).
    StraightPolygonalDiaphragm square(1.0f, 4, 0.0f);
    const std::vector<Vec2f>& v = square.vertices;
    // The sign of this cross product tells the halves apart. With v0 = (1, 0) and v2 = (-1, 0) it
    // comes to -2 * p.y, so the upper triangle, which holds v1 = (0, 1), gives negative values.
    const auto side = [&](const Vec2d& p) {
        // Which side of the diagonal v0-v2 the point lies on.
        return (v[2].x - v[0].x) * (p.y - v[0].y) - (v[2].y - v[0].y) * (p.x - v[0].x);
    };
    Vec2d p;
    // The square with corners at distance 1 has area 2, hence the density 0.5. The first sample
    // coordinate picks the triangle: 0 must give the first one.
    EXPECT_FLOAT_EQ(square.samplePoint(p, Vec2d(0, 0.7)), 0.5f);
    EXPECT_LE(side(p), 1e-7); // first triangle
    // A value just below 1 must still pick the last triangle and not step past the end of the fan.
    EXPECT_FLOAT_EQ(square.samplePoint(p, Vec2d(0.9999999, 0.7)), 0.5f);
    EXPECT_GE(side(p), -1e-7); // last triangle
    // u1 = 0 gives corner 0; u1 = 1 the opposite edge.
    square.samplePoint(p, Vec2d(0.3, 0));
    EXPECT_NEAR(p.x, 1.0, 1e-7);
    EXPECT_NEAR(p.y, 0.0, 1e-7);
}

// When all corners coincide there is no area to sample: the density is 0 and the output point must
// keep what it held before.
TEST(PolygonalDiaphragm, DegeneratePolygonWritesNothing)
{
    StraightPolygonalDiaphragm dot(0.0f, 6, 0.0f);
    EXPECT_EQ(dot.area(), 0.0f);
    EXPECT_EQ(dot.inverseArea(), 0.0f);
    // The value 7 is far from what either polygon here could yield, so a write to the point would
    // show.
    Vec2d p(7, 7);
    EXPECT_EQ(dot.samplePoint(p, Vec2d(0.4, 0.4)), 0.0f);
    EXPECT_EQ(p.x, 7.0);
    EXPECT_EQ(p.y, 7.0);
    // Here the coinciding corners lie away from the origin, so the zero area has to come from the
    // corners' differences and not from their being zero.
    std::vector<Vec2f> same(5, Vec2f(0.3f, 0.3f));
    EXPECT_EQ(ox::tovra::samplePolygonFan(p, same, Vec2d(0.5, 0.5)), 0.0);
    EXPECT_EQ(p.x, 7.0);
}

TEST(PolygonalDiaphragm, ContainsBoundaryIncluded)
{
    StraightPolygonalDiaphragm square(1.0f, 4, 0.0f); // corners (1,0) (0,1) (-1,0) (0,-1)
    EXPECT_TRUE(square.contains(Vec2f(1, 0)));        // a corner
    EXPECT_TRUE(square.contains(Vec2f(0.5f, 0.5f)));  // on an edge
    // The edge is the line x + y = 1; this point has x + y = 1.02.
    EXPECT_FALSE(square.contains(Vec2f(0.51f, 0.51f)));
    EXPECT_TRUE(square.contains(Vec2f(0, 0)));
    // Without corners there are no edges to be outside of, so even a far point counts as inside.
    EXPECT_TRUE(ox::tovra::insideConvexPolygon(Vec2f(100, 100), {}));
    // Every sample lies inside, with density 1 / area.
    ox::u64 state = 0, inc = 0;
    // Fixed seeds make the sequence, and so the test's outcome, repeatable.
    ox::tovra::pcg32Seed(state, inc, 42, 7);
    StraightPolygonalDiaphragm hept(0.01f, 7, 1.0f);
    for (int i = 0; i < 2000; ++i) {
        // The two draws are separate statements because C++ does not fix the order in which
        // function arguments are evaluated; drawn inside the constructor call, they could change
        // places.
        const double u0 = ox::tovra::pcg32ToFloat(ox::tovra::pcg32Step(state, inc));
        const double u1 = ox::tovra::pcg32ToFloat(ox::tovra::pcg32Step(state, inc));
        Vec2d p;
        EXPECT_FLOAT_EQ(hept.samplePoint(p, Vec2d(u0, u1)), hept.inverseArea());
        // A hair inside the corners to absorb the single-precision rounding.
        EXPECT_TRUE(hept.contains(Vec2f(static_cast<float>(p.x * 0.9999), static_cast<float>(p.y * 0.9999))));
    }
}

// ---- uniformity ------------------------------------------------------------------

// The area of a convex polygon clipped to an axis-aligned cell.
double clippedArea(std::vector<Vec2d> poly, double x0, double y0, double x1, double y1)
{
    // One pass cuts the polygon by one half-plane: it walks the edges, keeps the corners inside
    // and adds a point wherever an edge crosses the line.
    const auto clip = [&](auto inside, auto cross) {
        std::vector<Vec2d> out;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            // The modulo closes the outline by joining the last corner to the first.
            const Vec2d a = poly[i], b = poly[(i + 1) % poly.size()];
            const bool ia = inside(a), ib = inside(b);
            if (ia)
                out.push_back(a);
            // A crossing is computed only when the ends lie on different sides, so their
            // coordinates differ and the divisions in atX and atY never divide by zero.
            if (ia != ib)
                out.push_back(cross(a, b));
        }
        // The result replaces the polygon only after the loop, which still reads the old corners.
        // The next pass then cuts what this one left.
        poly = out;
    };
    const auto atX = [](double x) {
        return [x](const Vec2d& a, const Vec2d& b) { return Vec2d(x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)); };
    };
    const auto atY = [](double y) {
        return [y](const Vec2d& a, const Vec2d& b) { return Vec2d(a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y); };
    };
    clip([&](const Vec2d& p) { return p.x >= x0; }, atX(x0));
    clip([&](const Vec2d& p) { return p.x <= x1; }, atX(x1));
    clip([&](const Vec2d& p) { return p.y >= y0; }, atY(y0));
    clip([&](const Vec2d& p) { return p.y <= y1; }, atY(y1));
    // This is the shoelace formula. A polygon clipped away entirely has no corners and gives 0,
    // and fabs makes the result independent of the winding.
    double area = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Vec2d a = poly[i], b = poly[(i + 1) % poly.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return std::fabs(area) * 0.5;
}

TEST(DiaphragmSampling, PolygonIsUniform)
{
    struct Case {
        unsigned blades;
        float rotation;
    };
    for (const Case c : {Case{3, 0.2f}, Case{5, 1.0f}, Case{6, 0.0f}, Case{9, 0.4f}}) {
        StraightPolygonalDiaphragm d(1.0f, c.blades, c.rotation);
        std::vector<Vec2d> poly;
        for (const Vec2f& v : d.vertices)
            poly.emplace_back(v.x, v.y);
        // The corners lie on the unit circle, so 12 x 12 cells of side 1/6 over [-1, 1] squared
        // cover the whole polygon.
        const int grid = 12;
        std::vector<double> expected(grid * grid), observed(grid * grid, 0.0);
        const int samples = 200000;
        // A cell's expected count is its share of the polygon's area times the samples. For the
        // hexagon, a cell wholly inside expects (1/36) / 2.598 * 200000, about 2138; a cell
        // outside expects 0.
        for (int j = 0; j < grid; ++j)
            for (int i = 0; i < grid; ++i)
                expected[j * grid + i] = clippedArea(poly, -1 + 2.0 * i / grid, -1 + 2.0 * j / grid,
                                                     -1 + 2.0 * (i + 1) / grid, -1 + 2.0 * (j + 1) / grid) /
                                         d.apertureArea * samples;
        ox::u64 state = 0, inc = 0;
        ox::tovra::pcg32Seed(state, inc, 1234 + c.blades, 3);
        for (int s = 0; s < samples; ++s) {
            const double u0 = ox::tovra::pcg32ToFloat(ox::tovra::pcg32Step(state, inc));
            const double u1 = ox::tovra::pcg32ToFloat(ox::tovra::pcg32Step(state, inc));
            Vec2d p;
            ASSERT_GT(d.samplePoint(p, Vec2d(u0, u1)), 0.0f);
            // For example, p.x = 0.25 gives 1.25 / 2 * 12 = 7.5, cell 7. The clamp keeps p.x = 1,
            // which would give 12, in the last cell.
            const int i = std::clamp(static_cast<int>((p.x + 1) / 2 * grid), 0, grid - 1);
            const int j = std::clamp(static_cast<int>((p.y + 1) / 2 * grid), 0, grid - 1);
            observed[j * grid + i] += 1;
        }
        // A uniform sampler would still fall below 0.01 for about one seed in a hundred, so
        // changing the seeds or the sample count can fail this without a fault in the sampler.
        EXPECT_GT(ox::tovra::test::chiSquarePValue(observed, expected), 0.01) << c.blades << " blades";
    }
}

TEST(DiaphragmSampling, DiscIsUniform)
{
    CircularDiaphragm d(0.5f);
    // Rings of equal r² steps and equal angular sectors hold equal shares.
    const int rings = 8, sectors = 16, samples = 200000;
    std::vector<double> observed(rings * sectors, 0.0), observedF(rings * sectors, 0.0);
    // Each of the 128 bins expects 200000 / 128 = 1562.5 samples.
    const std::vector<double> expected(rings * sectors, double(samples) / (rings * sectors));
    ox::u64 state = 0, inc = 0;
    ox::tovra::pcg32Seed(state, inc, 99, 5);
    const auto bin = [&](double x, double y) {
        // Dividing by 0.25, the squared radius, brings r2 to [0, 1]. A point at half the radius
        // has r2 = 0.25 and falls in ring 2 of 8.
        const double r2 = (x * x + y * y) / 0.25;
        double phi = std::atan2(y, x);
        // atan2 returns angles from -pi to pi; the lower half is moved up so that the sector index
        // is not negative.
        if (phi < 0)
            phi += 2 * M_PI;
        // The limits on ring and sector catch points on the rim and angles that round up to a full
        // turn, which would index one past the end.
        const int ring = std::min(rings - 1, static_cast<int>(r2 * rings));
        const int sector = std::min(sectors - 1, static_cast<int>(phi / (2 * M_PI) * sectors));
        return ring * sectors + sector;
    };
    for (int s = 0; s < samples; ++s) {
        // The draws stay in float so that both samplers are given the same sample and are judged
        // on the same sequence.
        const float u0 = ox::tovra::pcg32ToFloat(ox::tovra::pcg32Step(state, inc));
        const float u1 = ox::tovra::pcg32ToFloat(ox::tovra::pcg32Step(state, inc));
        Vec2d p;
        d.samplePoint(p, Vec2d(u0, u1));
        observed[bin(p.x, p.y)] += 1;
        Vec2f q;
        d.samplePointF(q, Vec2f(u0, u1));
        observedF[bin(q.x, q.y)] += 1;
    }
    EXPECT_GT(ox::tovra::test::chiSquarePValue(observed, expected), 0.01);
    EXPECT_GT(ox::tovra::test::chiSquarePValue(observedF, expected), 0.01);
}

} // namespace
