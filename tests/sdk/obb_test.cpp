// Oriented bounding boxes: containment, volume against the axis-aligned and
// principal-axes boxes, degenerate sets, input errors and strided buffers;
// and the geometry layer underneath (calipers, Jacobi eigen-solver).

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/log.h>

#include <tovra_sdk/obb.h>

#include "geometry/hull3.h"

namespace {

using namespace ox;
using ox::tovra_sdk::computeObb;
using Obb = math::ObbT<double>;
using V3 = std::array<float, 3>;

// Collects the error messages logged during its lifetime.
class ErrorCapture {
public:
    // Subscribing comes last, after the two calls that settle earlier output, so that only what
    // the test itself logs is collected.
    ErrorCapture()
    {
        logNewLine(); // so repeat suppression cannot hide a message
        flushStartupMessages();
        subscribeLog(this, &ErrorCapture::receive);
    }
    // The log holds this object's address as its context, so the subscription must end before the
    // object does. For the same reason copying is disabled: a copy would not be the subscribed
    // object.
    ~ErrorCapture() { unsubscribeLog(this); }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;
    std::vector<std::string> errors;

private:
    // The callback is static, so the object travels through the context pointer. Only non-empty
    // messages of type Error are kept, so an empty errors list does not rule out warnings.
    static void receive(void* context, LogType type, const char* text)
    {
        if (type == LogType::Error && text && text[0])
            static_cast<ErrorCapture*>(context)->errors.push_back(text);
    }
};

// Deterministic pseudo-random numbers in [lo, hi), the same on every machine.
class Lcg {
public:
    explicit Lcg(u64 seed) : state(seed) {}
    double next(double lo, double hi)
    {
        // The unsigned arithmetic wraps modulo 2^64, which is well defined and gives the same
        // sequence everywhere.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The shift keeps the top 53 bits, as many as a double holds exactly, and the factor is 1
        // / 2^53, giving a fraction from 0 to just below 1. A shifted value of 2^52 gives 0.5,
        // which for the range -1 to 1 returns 0.
        return lo + (hi - lo) * double(state >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    u64 state;
};

// Describes the points as tightly packed, with no stride or offset. Pos3f and Vec3f both fit this
// layout of three floats.
BufRef pointsRef(const std::vector<V3>& pts, DataType type = DataType::Pos3f)
{
    return BufRef(pts.data(), type, pts.size());
}

// Rows 0 to 2 of the matrix are the box's axes and row 3 is its centre, so the translation sits in
// the last row and not in the last column.
math::VecT<3, double> axis(const Obb& box, int k)
{
    return {box.xform(k, 0), box.xform(k, 1), box.xform(k, 2)};
}
math::VecT<3, double> centre(const Obb& box)
{
    return {box.xform(3, 0), box.xform(3, 1), box.xform(3, 2)};
}
double volume(const Obb& box)
{
    // Extents are half lengths, so the volume is 2x * 2y * 2z. Extents of 3, 2 and 1 give 48.
    return 8.0 * box.extents.x * box.extents.y * box.extents.z;
}

bool isDefaultBox(const Obb& box)
{
    // The comparison is exact: identity axes, centre at the origin and zero extents. This is the
    // value returned for refused input.
    return box.xform == math::MatT<4, double>::identity() && box.extents == math::VecT<3, double>();
}

// A unit right-handed frame in rows 0-2, (0, 0, 0, 1) in the last column,
// non-negative extents and every point inside within tol.
void expectValidBox(const Obb& box, const std::vector<V3>& pts, double tol)
{
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(box.xform(r, 3), 0.0);
        EXPECT_GE(box.extents[r], 0.0);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(math::dot(axis(box, r), axis(box, c)), r == c ? 1.0 : 0.0, 1e-9);
    }
    EXPECT_EQ(box.xform(3, 3), 1.0);
    // The dot products above would also accept a mirrored frame. The triple product tells them
    // apart: 1 for a right-handed frame, -1 for a mirrored one.
    EXPECT_NEAR(math::dot(math::cross(axis(box, 0), axis(box, 1)), axis(box, 2)), 1.0, 1e-9);
    for (const V3& p : pts) {
        // The offset from the centre is projected on each axis, and its absolute value may not
        // exceed the half length there. An assertion ends the helper at the first point outside,
        // so one bad box does not print a failure for every point.
        const math::VecT<3, double> d = math::VecT<3, double>(p[0], p[1], p[2]) - centre(box);
        for (int k = 0; k < 3; ++k)
            ASSERT_LE(std::fabs(math::dot(d, axis(box, k))), box.extents[k] + tol)
                << "point (" << p[0] << ", " << p[1] << ", " << p[2] << ") axis " << k;
    }
}

double aabbVolume(const std::vector<V3>& pts)
{
    // The bounds start from the first point, so the set must not be empty.
    V3 lo = pts[0], hi = pts[0];
    for (const V3& p : pts)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    return double(hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
}

// p rotated by Rz(a) Ry(b) Rx(c), then moved by t.
V3 place(const V3& p, double a, double b, double c, const V3& t)
{
    // The rotations apply in the order x, y, z: y1 and z1 are the point after the turn by c, x2
    // and z2 after b, x3 and y3 after a. With a at 90 degrees and b and c at 0, (1, 0, 0) goes to
    // (0, 1, 0) before the move. The result is rounded to float, so tests on placed points need a
    // tolerance.
    double x = p[0], y = p[1], z = p[2];
    double y1 = y * std::cos(c) - z * std::sin(c), z1 = y * std::sin(c) + z * std::cos(c);
    double x2 = x * std::cos(b) + z1 * std::sin(b), z2 = -x * std::sin(b) + z1 * std::cos(b);
    double x3 = x2 * std::cos(a) - y1 * std::sin(a), y3 = x2 * std::sin(a) + y1 * std::cos(a);
    return {float(x3 + t[0]), float(y3 + t[1]), float(z2 + t[2])};
}

std::vector<V3> boxCorners(double hx, double hy, double hz)
{
    std::vector<V3> out;
    // The three low bits of i choose the signs of x, y and z. For i = 5, binary 101, the corner is
    // (hx, -hy, hz).
    for (int i = 0; i < 8; ++i)
        out.push_back({float(i & 1 ? hx : -hx), float(i & 2 ? hy : -hy), float(i & 4 ? hz : -hz)});
    return out;
}

TEST(ObbTest, InputErrorsGiveDefaultBoxAndOneMessage)
{
    const std::vector<V3> pts = boxCorners(1, 1, 1);
    // Six doubles give the Vec3d and Pos3d cases real memory for the two elements they declare.
    const double doubles[6] = {0, 0, 0, 1, 1, 1};
    struct Case {
        const char* name;
        BufRef ref;
        const char* message;
    };
    const Case cases[] = {
        {"no points", BufRef(pts.data(), DataType::Pos3f, 0), "Empty buffer passed to computeObb."},
        {"null pointer", BufRef(nullptr, DataType::Pos3f, 8), "Empty buffer passed to computeObb."},
        {"Vec3d", BufRef(doubles, DataType::Vec3d, 2),
         "Incompatible buffer type (Vec3d) passed to computeObb."},
        {"Pos3d", BufRef(doubles, DataType::Pos3d, 2),
         "Incompatible buffer type (Pos3d) passed to computeObb."},
        {"Float", BufRef(doubles, DataType::Float, 3),
         "Incompatible buffer type (Float) passed to computeObb."},
        {"unknown code", BufRef(doubles, DataType(77), 1),
         "Incompatible buffer type (<unknown>) passed to computeObb."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case also starts a new log line, without which the second of the
        // two identical empty-buffer messages could be suppressed as a repeat.
        ErrorCapture log;
        EXPECT_TRUE(isDefaultBox(computeObb(c.ref, 128)));
        // Comparing the whole list requires exactly one error, not just that the expected one is
        // among them.
        EXPECT_EQ(log.errors, std::vector<std::string>{c.message});
    }
}

TEST(ObbTest, AxisAlignedCornersOnBothPaths)
{
    std::vector<V3> pts = boxCorners(1, 2, 3);
    for (V3& p : pts)
        p = {p[0] + 1, p[1] + 2, p[2] + 3};
    for (DataType type : {DataType::Pos3f, DataType::Vec3f}) {
        // There are 8 points, so a limit of 8 still takes the exact path, while 7 and -1 fall to
        // the principal-axes path.
        for (i64 maxExact : {8, 7, -1}) {
            SCOPED_TRACE(::testing::Message() << dataTypeName(type) << " maxExact " << maxExact);
            ErrorCapture log;
            const Obb box = computeObb(pointsRef(pts, type), maxExact);
            EXPECT_TRUE(log.errors.empty());
            expectValidBox(box, pts, 1e-6);
            EXPECT_NEAR(centre(box).x, 1.0, 1e-6);
            EXPECT_NEAR(centre(box).y, 2.0, 1e-6);
            EXPECT_NEAR(centre(box).z, 3.0, 1e-6);
            // Largest first on both paths (on the principal path: largest variance).
            EXPECT_NEAR(box.extents.x, 3.0, 1e-6);
            EXPECT_NEAR(box.extents.y, 2.0, 1e-6);
            EXPECT_NEAR(box.extents.z, 1.0, 1e-6);
        }
    }
}

TEST(ObbTest, ExactPathFindsRotatedBoxOfCornersAndSurfacePoints)
{
    // Corners plus points on the faces of a rotated, moved 1 x 3 x 5 box: the
    // true box is the minimum, and the search must recover its volume.
    Lcg rng(7);
    // These are half lengths, hence the 1 x 3 x 5 box.
    const double hx = 0.5, hy = 1.5, hz = 2.5;
    std::vector<V3> local = boxCorners(hx, hy, hz);
    for (int i = 0; i < 60; ++i) {
        V3 p{float(rng.next(-hx, hx)), float(rng.next(-hy, hy)), float(rng.next(-hz, hz))};
        // Each random point is pushed onto one face: face / 2 picks the coordinate and face % 2
        // the side. For i = 3 that is y at +1.5.
        const int face = i % 6;
        p[face / 2] = float(face % 2 ? (face / 2 == 0 ? hx : face / 2 == 1 ? hy : hz)
                                     : -(face / 2 == 0 ? hx : face / 2 == 1 ? hy : hz));
        local.push_back(p);
    }
    std::vector<V3> pts;
    for (const V3& p : local)
        pts.push_back(place(p, 0.7, -0.4, 1.1, {10, -20, 5}));

    // 8 corners and 60 surface points make 68, below the limit of 128, so the exact path runs.
    const Obb box = computeObb(pointsRef(pts), 128);
    expectValidBox(box, pts, 1e-5);
    // Extents come largest first, so they are compared with hz, hy and hx in that order.
    EXPECT_NEAR(box.extents.x, hz, 1e-4);
    EXPECT_NEAR(box.extents.y, hy, 1e-4);
    EXPECT_NEAR(box.extents.z, hx, 1e-4);
    EXPECT_NEAR(centre(box).x, 10.0, 1e-4);
    EXPECT_NEAR(centre(box).y, -20.0, 1e-4);
    EXPECT_NEAR(centre(box).z, 5.0, 1e-4);
}

TEST(ObbTest, ContainsEveryPointAndIsNoLargerThanSimplerBoxes)
{
    struct Cloud {
        const char* name;
        std::vector<V3> pts;
    };
    std::vector<Cloud> clouds;
    Lcg rng(42);
    {
        Cloud c{"uniform cube", {}};
        for (int i = 0; i < 100; ++i)
            c.pts.push_back({float(rng.next(-1, 1)), float(rng.next(-1, 1)), float(rng.next(-1, 1))});
        clouds.push_back(c);
    }
    {
        Cloud c{"tilted ellipsoid shell", {}};
        for (int i = 0; i < 120; ++i) {
            // Taking the arc cosine of a uniform value spreads the directions evenly over the
            // sphere; a uniform angle would crowd them at the poles. The unit vector is then
            // stretched to semi-axes of 4, 2 and 0.5.
            const double th = rng.next(0, 6.283185307), ph = std::acos(rng.next(-1, 1));
            c.pts.push_back(place({float(4 * std::sin(ph) * std::cos(th)),
                                   float(2 * std::sin(ph) * std::sin(th)), float(0.5 * std::cos(ph))},
                                  0.3, 0.9, -0.5, {100, 200, -300}));
        }
        clouds.push_back(c);
    }
    {
        Cloud c{"tilted slab with duplicates", {}};
        for (int i = 0; i < 50; ++i) {
            const V3 p = place({float(rng.next(-3, 3)), float(rng.next(-1, 1)), float(rng.next(-0.01, 0.01))},
                               -1.2, 0.2, 0.8, {0, 0, 0});
            // Each point is added twice, so the hull has to cope with coinciding points in a slab
            // only about 0.02 thick.
            c.pts.push_back(p);
            c.pts.push_back(p);
        }
        clouds.push_back(c);
    }
    {
        // Regular octahedron: no hull face is parallel to a coordinate plane.
        Cloud c{"octahedron", {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
        clouds.push_back(c);
    }

    for (const Cloud& c : clouds) {
        SCOPED_TRACE(c.name);
        // The largest cloud has 120 points, so 1000 selects the exact path for each of them.
        const Obb exact = computeObb(pointsRef(c.pts), 1000);
        const Obb principal = computeObb(pointsRef(c.pts), -1);
        // A limit one below the point count must already switch to the principal-axes path, and
        // the result has to be identical to that of a negative limit.
        const Obb limited = computeObb(pointsRef(c.pts), i64(c.pts.size()) - 1);
        expectValidBox(exact, c.pts, 1e-4);
        expectValidBox(principal, c.pts, 1e-4);
        EXPECT_EQ(limited, principal);
        // The slack grows with the size of the cloud, and the small constant keeps it above zero
        // if the volume vanishes.
        const double slack = 1e-6 * aabbVolume(c.pts) + 1e-12;
        EXPECT_LE(volume(exact), aabbVolume(c.pts) + slack);
        EXPECT_LE(volume(exact), volume(principal) + slack);
    }
}

TEST(ObbTest, DegenerateSets)
{
    struct Case {
        const char* name;
        std::vector<V3> pts;
        std::array<double, 3> extents;
        std::array<double, 3> centre;
        // Whether the principal-axes box is the smallest one too.
        bool principalIsSmallest;
    };
    // The collinear points run from (0, 0, 0) to (3, 6, 6), a length of sqrt(9 + 36 + 36) = 9.
    // That gives a half length of 4.5 and the centre (1.5, 3, 3).
    const Case cases[] = {
        {"one point", {{1.5f, -2, 3}}, {0, 0, 0}, {1.5, -2, 3}, true},
        {"one point repeated", {{4, 4, 4}, {4, 4, 4}, {4, 4, 4}}, {0, 0, 0}, {4, 4, 4}, true},
        {"collinear", {{0, 0, 0}, {1, 2, 2}, {2, 4, 4}, {0.5f, 1, 1}, {3, 6, 6}}, {4.5, 0, 0},
         {1.5, 3, 3}, true},
        // A 6 x 2 rectangle with three inner points, turned 30 degrees in its
        // plane, the plane tilted 45 degrees and lifted by 1.
        {"coplanar", {}, {3, 1, 0}, {0, 0, 1}, false},
    };
    for (const Case& c0 : cases) {
        SCOPED_TRACE(c0.name);
        std::vector<V3> pts = c0.pts;
        // An empty list marks the coplanar case, whose points are computed here. The angles are 30
        // and -45 degrees in radians. The inner points (1, 0.5) and (-2, -0.5) add 0.5 + 1 = 1.5
        // to the xy covariance, where the four corners cancel out, so the principal axes are
        // turned away from the rectangle's sides.
        if (pts.empty()) {
            for (const V3& q : {V3{-3, -1, 0}, V3{3, -1, 0}, V3{3, 1, 0}, V3{-3, 1, 0}, V3{0, 0, 0},
                                V3{1, 0.5f, 0}, V3{-2, -0.5f, 0}})
                pts.push_back(place(q, 0.5236, -0.7854, 0, {0, 0, 1}));
        }
        for (i64 maxExact : {i64(128), i64(-1)}) {
            SCOPED_TRACE(maxExact);
            ErrorCapture log;
            const Obb box = computeObb(pointsRef(pts), maxExact);
            EXPECT_TRUE(log.errors.empty());
            expectValidBox(box, pts, 1e-5);
            // With the largest extent first, a flat or thinner set always has its zero in the last
            // place, on either path.
            EXPECT_NEAR(box.extents[2], 0.0, 1e-5);
            // Here the principal-axes box is valid but larger than the listed one, so its extents
            // and centre are not compared.
            if (maxExact < 0 && !c0.principalIsSmallest)
                continue;
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(box.extents[k], c0.extents[k], 1e-5) << k;
                EXPECT_NEAR(centre(box)[k], c0.centre[k], 1e-5) << k;
            }
        }
    }
}

TEST(ObbTest, SinglePointKeepsIdentityAxes)
{
    const std::vector<V3> pts{{1, 2, 3}};
    const Obb box = computeObb(pointsRef(pts), 128);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(box.xform(r, c), r == c ? 1.0 : 0.0);
}

TEST(ObbTest, HonoursStrideOffsetAndTheFullLimit)
{
    // A square prism turned 45 degrees about z: its covariance is isotropic
    // across z, so the principal box is twice the minimum one (8 against 4).
    const std::vector<V3> pts{{1, 0, -1}, {-1, 0, -1}, {0, 1, -1}, {0, -1, -1},
                              {1, 0, 1},  {-1, 0, 1},  {0, 1, 1},  {0, -1, 1}};
    // The position lies between other fields filled with values far outside the prism. Reading
    // with a wrong stride or offset would pull -7, 9 or 1e30 into the box and spoil its volume.
    struct Vertex {
        float uv[2];
        float pos[3];
        float weight;
    };
    std::vector<Vertex> interleaved;
    for (const V3& p : pts)
        interleaved.push_back({{-7, 9}, {p[0], p[1], p[2]}, 1e30f});
    const BufRef strided(interleaved.data(), DataType::Vec3f, pts.size(), sizeof(Vertex),
                         offsetof(Vertex, pos));

    struct Case {
        i64 maxExact;
        double volume;
    };
    // The prism's square has diagonals of 2 and so an area of 2, which at height 2 gives 4; the
    // box around it along x and y gives 8. The last three limits show that all 64 bits count: cut
    // to 32 bits they would become 1, 0 and 8, and each would choose the other path.
    const Case cases[] = {
        {8, 4.0}, {7, 8.0}, {-1, 8.0}, {(i64(1) << 32) + 1, 4.0}, {i64(1) << 62, 4.0},
        {-(i64(1) << 32) + 8, 8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxExact);
        const Obb packed = computeObb(pointsRef(pts), c.maxExact);
        EXPECT_NEAR(volume(packed), c.volume, 1e-9);
        // Both buffers hold the same floats in the same order, so the boxes must be equal and not
        // merely close.
        EXPECT_EQ(computeObb(strided, c.maxExact), packed);
    }
}

TEST(ObbTest, SkipsPointsWithNonFiniteCoordinates)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    std::vector<V3> pts = boxCorners(1, 2, 3);
    const Obb clean = computeObb(pointsRef(pts), 128);
    // One bad coordinate is enough to drop a point. One such point goes among the good ones and
    // one at the end, and the box must still equal the one computed without them.
    pts.insert(pts.begin() + 3, V3{nan, 0, 0});
    pts.push_back(V3{0, inf, 0});
    EXPECT_EQ(computeObb(pointsRef(pts), 128), clean);
    const std::vector<V3> none{{nan, nan, nan}};
    // When every point is dropped, nothing is left to enclose and the default box is returned.
    EXPECT_TRUE(isDefaultBox(computeObb(pointsRef(none), 128)));
}

// ---- the geometry layer -------------------------------------------------------

TEST(ObbGeometryTest, CalipersMatchExhaustiveSearch)
{
    using ox::tovra_sdk::ext::Vec2d;
    Lcg rng(3);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<Vec2d> cloud;
        // The x range widens with the trial, from 5 to 10 to 15 either way, so the clouds differ
        // in how long they are.
        for (int i = 0; i < 40; ++i)
            cloud.emplace_back(rng.next(-5, 5) * (1 + trial % 3), rng.next(-1, 1));
        const std::vector<Vec2d> poly = ox::tovra_sdk::ext::convexHull2(cloud, 0.0);
        // Every cloud point is on or left of every counter-clockwise edge.
        for (size_t i = 0; i < poly.size(); ++i) {
            // The index wraps, so the edge from the last vertex back to the first is tested too.
            const Vec2d a = poly[i], b = poly[(i + 1) % poly.size()];
            for (const Vec2d& p : cloud)
                ASSERT_GE((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x), -1e-9);
        }
        // A smallest enclosing rectangle has one side along an edge of the convex hull, so trying
        // the direction of each edge finds the minimum without using the calipers.
        double brute = INFINITY;
        for (size_t i = 0; i < poly.size(); ++i) {
            // The edge is scaled to unit length so that the projections below are true distances.
            // v is u turned by 90 degrees, and the two spans multiplied give the rectangle's area.
            const Vec2d u = math::normalize(poly[(i + 1) % poly.size()] - poly[i]);
            const Vec2d v(-u.y, u.x);
            double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
            for (const Vec2d& p : poly) {
                lo[0] = std::min(lo[0], math::dot(p, u));
                hi[0] = std::max(hi[0], math::dot(p, u));
                lo[1] = std::min(lo[1], math::dot(p, v));
                hi[1] = std::max(hi[1], math::dot(p, v));
            }
            brute = std::min(brute, (hi[0] - lo[0]) * (hi[1] - lo[1]));
        }
        // The tolerance is relative to the area, since the clouds have different sizes.
        EXPECT_NEAR(ox::tovra_sdk::ext::minAreaRect(poly).area, brute, 1e-9 * brute) << trial;
    }
}

TEST(ObbGeometryTest, JacobiEigenpairs)
{
    using M = std::array<std::array<double, 3>, 3>;
    // The matrices cover a negative eigenvalue, a general matrix, the all-ones matrix with
    // eigenvalues 3, 0 and 0, very small entries, and a multiple of the identity. Where
    // eigenvalues repeat, the vectors are not unique, so the test checks their properties and not
    // fixed directions.
    const M cases[] = {
        {{{2, 0, 0}, {0, 5, 0}, {0, 0, -1}}},
        {{{4, 1, 2}, {1, 3, 0.5}, {2, 0.5, 6}}},
        {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
        {{{1e-8, 3e-9, 0}, {3e-9, 2e-8, 1e-9}, {0, 1e-9, 5e-9}}},
        {{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}},
    };
    for (const M& m : cases) {
        const auto eig = ox::tovra_sdk::ext::symmetricEigen3(m);
        // The largest absolute entry sets the tolerance. Without it the matrix with entries near
        // 1e-8 would pass the last check almost regardless of its result.
        double scale = 0;
        for (const auto& row : m)
            for (double x : row)
                scale = std::max(scale, std::fabs(x));
        for (int i = 0; i < 3; ++i) {
            const auto& v = eig.vectors[i];
            EXPECT_NEAR(math::length(v), 1.0, 1e-12);
            // Stepping to the next index modulo 3 covers the pairs 0-1, 1-2 and 2-0, which are all
            // there are.
            EXPECT_NEAR(math::dot(v, eig.vectors[(i + 1) % 3]), 0.0, 1e-12);
            // Row by row, the matrix times vector i must equal that vector times value i, so the
            // two arrays have to be in matching order.
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(m[r][0] * v.x + m[r][1] * v.y + m[r][2] * v.z, eig.values[i] * v[r],
                            1e-12 * scale);
        }
    }
}

} // namespace
