// Flakes and scratches: their rules at the edges of their settings, their
// determinism, the isotropy of their statistics over rotations of the plane
// and of the tilt they give, and their nodes' outputs.

#include "pattern_test_support.h"

#include <vector>

#include "patterns/flakes.h"
#include "patterns/scratches.h"

namespace nodes_test {
namespace {

namespace n = ox::nodes;
constexpr double kPi = 3.141592653589793;

// Second moments of 2D vectors: the variance along every direction is the
// same when the covariance is a multiple of the identity.
struct Moments {
    // The sums are taken about the origin, not about the mean, so a constant lean would count as
    // variance. That is why expectIsotropic checks the means mx and my as well.
    double xx = 0, yy = 0, xy = 0, mx = 0, my = 0;
    int count = 0;
    void add(double x, double y)
    {
        xx += x * x, yy += y * y, xy += x * y, mx += x, my += y;
        ++count;
    }
    // Expands the mean of (c x + s y)^2, so any direction can be asked for after the samples are
    // gone. For the single sample (1, 0) the result is 1 at angle 0 and 0 at 90 degrees. It needs
    // at least one sample, as it divides by count.
    double along(double angle) const
    {
        const double c = std::cos(angle), s = std::sin(angle);
        return (c * c * xx + 2 * c * s * xy + s * s * yy) / count;
    }
};

void expectIsotropic(const Moments& m, double tolerance, const char* what)
{
    // Keeps the divisions below away from an empty set and from one too small for the tolerances.
    // A failed ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_GT(m.count, 500) << what;
    const double ref = m.along(0);
    // Angles past 180 degrees would repeat these, since opposite directions have the same second
    // moment. 90 compares yy with xx, while 45 and 135 take xy with opposite signs and so expose a
    // correlation.
    for (double deg : {15.0, 30.0, 45.0, 60.0, 90.0, 135.0})
        EXPECT_NEAR(m.along(deg * kPi / 180) / ref, 1.0, tolerance) << what << " at " << deg;
    // The mean may be at most 5 percent of the root mean square along x, which catches tilts that
    // spread evenly but lean to one side.
    EXPECT_NEAR(m.mx / m.count, 0.0, 0.05 * std::sqrt(ref)) << what;
    EXPECT_NEAR(m.my / m.count, 0.0, 0.05 * std::sqrt(ref)) << what;
}

// ---- flakes -----------------------------------------------------------------

TEST(Flakes, EdgesOfTheSettings)
{
    TestRandom rnd(21);
    int covered = 0;
    for (int k = 0; k < 4000; ++k) {
        const float x = float(rnd.in(-100, 100)), y = float(rnd.in(-100, 100)), z = float(rnd.in(-100, 100));
        EXPECT_FALSE(n::flakes3D(x, y, z, 0.f, 0.5f, 0.1f).covered);
        EXPECT_FALSE(n::flakes2D(x, y, 0.f, 0.5f, 0.1f).covered);
        // With the last argument at 0 a covered point must give exactly (0, 0, 1), hence the
        // comparisons without tolerance.
        const n::FlakeHit flat = n::flakes3D(x, y, z, 0.5f, 0.5f, 0.f);
        if (flat.covered) {
            ++covered;
            EXPECT_EQ(flat.tx, 0.f);
            EXPECT_EQ(flat.ty, 0.f);
            EXPECT_EQ(flat.tz, 1.f);
        }
        // Deterministic, and full variation only shrinks the flakes.
        const n::FlakeHit a = n::flakes2D(x, y, 0.5f, 1.f, 0.3f);
        const n::FlakeHit b = n::flakes2D(x, y, 0.5f, 1.f, 0.3f);
        EXPECT_EQ(a.covered, b.covered);
        EXPECT_EQ(a.tx, b.tx);
        // The implication runs one way: a point covered with the fifth argument at 1 must stay
        // covered at 0, but a point covered at 0 may be lost at 1.
        if (a.covered) {
            EXPECT_TRUE(n::flakes2D(x, y, 0.5f, 0.f, 0.3f).covered);
        }
    }
    // Without enough hits the checks on the flat flakes would pass without having run.
    EXPECT_GT(covered, 100);
    // A negative size and NaN both fall to the floor of 0.0001: -1 gives 5000 / 0.0001 * 0.5,
    // about 25 million, instead of a negative frequency.
    EXPECT_EQ(n::flakesFrequency(-1, 0.5), 5000 / 0.0001 * 0.5);
    EXPECT_EQ(n::flakesFrequency(std::nan(""), 1), 5000 / 0.0001);
}

TEST(Flakes, StatisticsAreIsotropic)
{
    for (int dim : {2, 3}) {
        TestRandom rnd(22 + dim);
        Moments tilt;
        int inside = 0, insideRotated = 0;
        const double turn = 37 * kPi / 180;
        for (int k = 0; k < 60000; ++k) {
            // A disc of radius 200 cells, and the same points turned.
            const double r = 200 * std::sqrt(rnd.next()), a = 2 * kPi * rnd.next(), z = rnd.in(-50, 50);
            const double x = r * std::cos(a), y = r * std::sin(a);
            const double xr = r * std::cos(a + turn), yr = r * std::sin(a + turn);
            const n::FlakeHit h = dim == 3 ? n::flakes3D(float(x), float(y), float(z), 0.6f, 0.5f, 0.8f)
                                           : n::flakes2D(float(x), float(y), 0.6f, 0.5f, 0.8f);
            const n::FlakeHit hr = dim == 3 ? n::flakes3D(float(xr), float(yr), float(z), 0.6f, 0.5f, 0.8f)
                                            : n::flakes2D(float(xr), float(yr), 0.6f, 0.5f, 0.8f);
            // The flag adds 0 or 1, so inside ends as the number of covered points.
            inside += h.covered;
            insideRotated += hr.covered;
            if (h.covered)
                tilt.add(h.tx, h.ty);
        }
        // Coverage does not depend on the orientation of the sampled region.
        EXPECT_NEAR(double(insideRotated) / inside, 1.0, 0.03) << dim;
        expectIsotropic(tilt, 0.08, dim == 3 ? "flakes 3D" : "flakes 2D");
    }
}

TEST(FlakesNode, OutputsWithAndWithoutAFlake)
{
    NodeScope node("flakes");
    node.in("size").set(250.0); // f = 5000 / 250 * 0.5 = 10 cells per unit
    node.in("deviation").set(0.5);
    ASSERT_TRUE(node.prep());
    TestRandom rnd(24);
    int hits = 0, misses = 0;
    for (int k = 0; k < 300; ++k) {
        const Pos3d p(rnd.in(-2, 2), rnd.in(-2, 2), rnd.in(-2, 2));
        // The direct call must repeat what the node computes: the position times 10, narrowed to
        // float. Other rounding could move a point across a flake's edge and flip covered. The
        // dimension and the two settings before the deviation are not set on the node, so this
        // also pins their defaults.
        const n::FlakeHit h = n::flakes3D(float(10 * p.x), float(10 * p.y), float(10 * p.z), 0.5f, 0.5f, 0.5f);
        const double alpha = readAt<double>(node, "outAlpha", at(p.x, p.y, p.z));
        const Rgbad c = readAt<Rgbad>(node, "outColor", at(p.x, p.y, p.z));
        const Vec3d nrm = readAt<Vec3d>(node, "outNormal", at(p.x, p.y, p.z));
        if (h.covered) {
            ++hits;
            EXPECT_EQ(alpha, 1.0);
            EXPECT_FLOAT_EQ(float(c.r), h.tx);
            EXPECT_FLOAT_EQ(float(nrm.z), h.tz); // identity frame
            EXPECT_EQ(c.a, 1.0);
        } else {
            ++misses;
            EXPECT_EQ(alpha, 0.0);
            // This is the usual colour coding of the normal (0, 0, 1): each part is halved and 0.5
            // added, giving 0.5, 0.5 and 1.
            EXPECT_TRUE(c == Rgbad(0.5, 0.5, 1, 1));
            EXPECT_EQ(nrm.z, 1.0);
            // The single-value outputs do not follow the colour here: its mean would be about
            // 0.67, yet outAverage is 0, and outA is 1 where outAlpha is 0.
            EXPECT_EQ(readAt<double>(node, "outAverage", at(p.x, p.y, p.z)), 0.0);
            EXPECT_EQ(readAt<double>(node, "outA", at(p.x, p.y, p.z)), 1.0);
        }
    }
    EXPECT_GT(hits, 20);
    EXPECT_GT(misses, 20);
}

TEST(FlakesNode, HostileInputsGiveFiniteValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const char* dim : {"2D", "3D"})
        for (double size : {1e-11, 1e11, 0.0, -3.0, nan}) {
            NodeScope node("flakes");
            node.in("dimension").set(dim);
            node.in("size").set(size);
            ASSERT_TRUE(node.prep());
            // 1e30 still fits a float but lies far beyond any 64-bit integer, and converting such
            // a value, or NaN, to an integer is undefined in C++.
            for (const Pos3d& q : {Pos3d(0.3, 0.1, 0.2), Pos3d(nan, 1, 2), Pos3d(1e30, -1e30, 1e11)}) {
                // Sets both the position and the UV, so one setup serves the 2D and the 3D runs.
                const auto setup = [&](ShadingPoint& s) {
                    s.position = q;
                    s.setUv(float(q.x), float(q.y));
                };
                EXPECT_TRUE(finite(readAt<Rgbad>(node, "outColor", setup))) << dim << size;
                EXPECT_TRUE(finite(readAt<Vec3d>(node, "outNormal", setup))) << dim << size;
            }
        }
}

// ---- scratches ------------------------------------------------------------------

TEST(Scratches, DegenerateAndNegativeSettingsDrawNothing)
{
    TestRandom rnd(31);
    // Each row spoils one of the first three settings with a zero or a negative value. The other
    // two keep the values of {0.5, 0.25, 0.5, 0, 0}, with which DeterministicAndIsotropic does
    // find scratches.
    const n::ScratchSettings cases[] = {
        {0.5, 0.25, 0, 0, 0}, {0.5, 0, 0.5, 0, 0}, {0, 0.25, 0.5, 0, 0}, {0.5, 0.25, -0.5, 0, 0}, {0.5, -0.25, 0.5, 0, 0},
    };
    for (const n::ScratchSettings& s : cases)
        for (int k = 0; k < 3000; ++k)
            ASSERT_FALSE(n::scratchAt(rnd.in(-5, 5), rnd.in(-5, 5), s).present) << s.scale << s.width << s.depth;
}

TEST(Scratches, TiltAtTheEdgeIsTheDepthAndMirroringFlipsTheBitangent)
{
    n::ScratchHit h;
    h.present = true;
    h.depth = 0.4f;
    h.halfWidth = 0.01;
    // d equals halfWidth, which puts the point on the groove's edge. The tilt is then the full
    // depth of 0.4 against the direction (0.6, 0.8), giving (-0.24, -0.32), and z is 1 - 0.4 =
    // 0.6. The squared length is 0.52, so callers do not get a unit vector.
    h.d = 0.01f;
    h.cs = 0.6f;
    h.sn = 0.8f;
    double nx, ny, nz;
    n::scratchNormal(h, false, nx, ny, nz);
    EXPECT_NEAR(nx, -0.4 * 0.6, 1e-6);
    EXPECT_NEAR(ny, -0.4 * 0.8, 1e-6);
    EXPECT_NEAR(nz, 0.6, 1e-6);
    double mx, my, mz;
    n::scratchNormal(h, true, mx, my, mz);
    EXPECT_EQ(mx, nx);
    EXPECT_EQ(my, -ny);
    // In the middle of the groove the tilt vanishes, and z must be exactly 1.
    h.d = 0;
    n::scratchNormal(h, false, nx, ny, nz);
    EXPECT_EQ(nz, 1.0);
}

TEST(Scratches, AnisotropyAndRotationSetTheDirection)
{
    TestRandom rnd(32);
    // The fourth setting at 1 lines all scratches up, and the fifth counts in whole turns: 0.25 is
    // 90 degrees, so the direction is (0, 1).
    const n::ScratchSettings aligned{0.5, 0.25, 0.5, 1, 0.25};
    int hits = 0;
    for (int k = 0; k < 20000; ++k) {
        const n::ScratchHit h = n::scratchAt(rnd.in(-3, 3), rnd.in(-3, 3), aligned);
        if (!h.present)
            continue;
        ++hits;
        EXPECT_NEAR(h.cs, 0.f, 1e-6f);
        EXPECT_NEAR(h.sn, 1.f, 1e-6f);
    }
    EXPECT_GT(hits, 200);
}

TEST(Scratches, DeterministicAndIsotropic)
{
    const n::ScratchSettings s{0.5, 0.25, 0.5, 0, 0};
    TestRandom rnd(33);
    Moments direction, tilt;
    int inside = 0, insideRotated = 0;
    const double turn = 53 * kPi / 180;
    for (int k = 0; k < 200000; ++k) {
        // The square root spreads the points evenly over the disc's area: a draw of 0.25 gives r =
        // 1, half the radius, which encloses a quarter of the area. Without it they would crowd at
        // the centre.
        const double r = 2 * std::sqrt(rnd.next()), a = 2 * kPi * rnd.next();
        const double u = r * std::cos(a), v = r * std::sin(a);
        const n::ScratchHit h = n::scratchAt(u, v, s);
        const n::ScratchHit again = n::scratchAt(u, v, s);
        ASSERT_EQ(h.present, again.present);
        // d is compared for misses too, so scratchAt must give it a repeatable value other than
        // NaN even when nothing is present.
        ASSERT_EQ(h.d, again.d);
        inside += h.present;
        insideRotated += n::scratchAt(r * std::cos(a + turn), r * std::sin(a + turn), s).present;
        // The doubled angle makes both senses of a line equal: directions of 30 and 210 degrees
        // each add (0.5, 0.866).
        if (h.present) {
            // Grooves are lines: their direction counts modulo a half turn.
            direction.add(h.cs * h.cs - h.sn * h.sn, 2 * h.cs * h.sn);
            double nx, ny, nz;
            n::scratchNormal(h, false, nx, ny, nz);
            tilt.add(nx, ny);
        }
    }
    EXPECT_NEAR(double(insideRotated) / inside, 1.0, 0.05);
    expectIsotropic(direction, 0.1, "scratch directions");
    expectIsotropic(tilt, 0.1, "scratch tilt");
}

TEST(ScratchesNode, OutputsFollowTheGroove)
{
    NodeScope node("scratches");
    node.in("projection").set("surface");
    node.in("scale").set(0.5);
    ASSERT_TRUE(node.prep());
    const n::ScratchSettings s{0.5, 0.25, 0.5, 0, 0};
    TestRandom rnd(34);
    int hits = 0;
    for (int k = 0; k < 3000; ++k) {
        // Drawn as floats because the shading point stores the UV as floats. The direct call then
        // sees the very same numbers, which the close comparisons of the normal rely on.
        const float u = float(rnd.next()), v = float(rnd.next());
        const n::ScratchHit h = n::scratchAt(u, v, s);
        const double alpha = readAt<double>(node, "outAlpha", atUv(u, v));
        EXPECT_EQ(alpha, h.present ? 1.0 : 0.0);
        const Rgbad c = readAt<Rgbad>(node, "outColor", atUv(u, v));
        const Rgbad ci = readAt<Rgbad>(node, "outColorInv", atUv(u, v));
        // Holds with and without a scratch: the flat colour's red 0.5 pairs with 0.5, and its blue
        // 1 with 0.
        EXPECT_NEAR(c.r + ci.r, 1.0, 1e-12);
        EXPECT_NEAR(c.b + ci.b, 1.0, 1e-12);
        if (h.present) {
            ++hits;
            double nx, ny, nz;
            n::scratchNormal(h, false, nx, ny, nz);
            const Vec3d nrm = readAt<Vec3d>(node, "outNormal", atUv(u, v));
            EXPECT_DOUBLE_EQ(nrm.x, nx);
            EXPECT_DOUBLE_EQ(nrm.y, ny);
            EXPECT_DOUBLE_EQ(nrm.z, nz);
        } else {
            EXPECT_TRUE(c == Rgbad(0.5, 0.5, 1, 1));
        }
        // The other outputs give the coordinate.
        EXPECT_FLOAT_EQ(float(readAt<double>(node, "outR", atUv(u, v))), u);
    }
    EXPECT_GT(hits, 30);
}

TEST(ScratchesNode, HostileInputsGiveFiniteValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1e-200 is not zero as a double, but it becomes 0 when narrowed to float, and its square
    // underflows even in double.
    for (double scale : {1e-11, 1e11, 1e-200, nan}) {
        NodeScope node("scratches");
        node.in("scale").set(scale);
        ASSERT_TRUE(node.prep());
        for (const Pos3d& q : {Pos3d(0.3, 0.1, 0.2), Pos3d(nan, 1, 2), Pos3d(1e30, -1e30, 1e11)}) {
            const auto setup = [&](ShadingPoint& s) {
                s.position = q;
                s.setUv(float(q.x), float(q.y));
            };
            EXPECT_TRUE(finite(readAt<Rgbad>(node, "outColor", setup))) << scale;
            EXPECT_TRUE(finite(readAt<Vec3d>(node, "outNormal", setup))) << scale;
        }
    }
}

} // namespace
} // namespace nodes_test
