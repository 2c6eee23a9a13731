// The bevelled box against an independent model of the rounded box: the
// union of three slab boxes, twelve edge cylinders and eight corner spheres
// around the inner box (each part entered first gives the hit). Random rays
// through rotated, scaled and mirrored instances; pinned hits on faces, edges
// and corners; the top-face modes; the UV layout; areas and point sampling.

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "geometry_test_support.h"
#include "tests/engine/chi_square.h"

#include "engine/geometry/bevel_box.h"

namespace geometry_test {
namespace {

using namespace ox::tovra;
using ox::i32;

// The part numbering: face of (axis, sign), corner of (sx, sy, sz), edge of
// (axis, signs of the other two axes in increasing order).
u32 facePart(int axis, int sign)
{
    static const u32 pos[3] = {1, 2, 5}, neg[3] = {3, 0, 4};
    return sign > 0 ? pos[axis] : neg[axis];
}
u32 cornerPart(int sx, int sy, int sz)
{
    const int xy = sx < 0 ? (sy < 0 ? 0 : 3) : (sy < 0 ? 1 : 2);
    return (sz > 0 ? 6u : 10u) + u32(xy);
}
u32 edgePart(int axis, int s0, int s1)
{
    if (axis == 0) // (y, z): (-,+) (-,-) (+,+) (+,-)
        return 14 + (s0 < 0 ? (s1 > 0 ? 0 : 1) : (s1 > 0 ? 2 : 3));
    if (axis == 1) // (x, z): (+,+) (+,-) (-,+) (-,-)
        return 18 + (s0 > 0 ? (s1 > 0 ? 0 : 1) : (s1 > 0 ? 2 : 3));
    return 22 + (s0 < 0 ? (s1 < 0 ? 0 : 3) : (s1 < 0 ? 1 : 2)); // (x, y): (-,-) (+,-) (+,+) (-,+)
}

double comp(const Vec3d& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }
void setComp(Vec3d& v, int k, double x) { (k == 0 ? v.x : (k == 1 ? v.y : v.z)) = x; }

// Entry distance of a ray into an axis-aligned box (t > 0), or -1.
double boxEntry(const Vec3d& o, const Vec3d& d, const double lo[3], const double hi[3], int& axis)
{
    double t0 = -1e300, t1 = 1e300;
    axis = -1;
    for (int k = 0; k < 3; ++k) {
        const double ok = comp(o, k), dk = comp(d, k);
        if (dk == 0) {
            if (ok < lo[k] || ok > hi[k])
                return -1;
            continue;
        }
        double a = (lo[k] - ok) / dk, b = (hi[k] - ok) / dk;
        if (a > b)
            std::swap(a, b);
        if (a > t0) {
            t0 = a;
            axis = k;
        }
        t1 = std::min(t1, b);
    }
    return (t0 <= t1 && t0 > 0 && axis >= 0) ? t0 : -1;
}

// The rounded box of half sizes h and rounding r, seen by a ray from outside.
RefHit roundedBoxReference(const Vec3d& h, double r, const Vec3d& o, const Vec3d& d)
{
    const double inner[3] = {h.x - r, h.y - r, h.z - r};
    const double scale = std::max(h.x, std::max(h.y, h.z));
    RefHit best;
    best.t = 1e300;
    auto take = [&](double t, u32 part, const Vec3d& n, double margin) {
        if (t > 0 && t < best.t) {
            best.hit = true;
            best.t = t;
            best.primitive = part;
            best.normal = n;
            best.margin = margin;
        }
    };
    for (int k = 0; k < 3; ++k) { // slab boxes: the faces
        double lo[3], hi[3];
        for (int j = 0; j < 3; ++j) {
            lo[j] = -inner[j];
            hi[j] = inner[j];
        }
        lo[k] = -comp(h, k);
        hi[k] = comp(h, k);
        int axis;
        const double t = boxEntry(o, d, lo, hi, axis);
        if (t < 0 || axis != k)
            continue;
        const Vec3d p = o + d * t;
        const int sign = comp(p, k) > 0 ? 1 : -1;
        Vec3d n(0, 0, 0);
        setComp(n, k, sign);
        double m = 1e30;
        for (int j = 0; j < 3; ++j)
            if (j != k)
                m = std::min(m, (inner[j] - std::fabs(comp(p, j))) / scale);
        take(t, facePart(k, sign), n, m);
    }
    if (r <= 0)
        return best;
    for (int k = 0; k < 3; ++k) { // edge cylinders
        const int i = k == 0 ? 1 : 0, j = k == 2 ? 1 : 2;
        for (int si = -1; si <= 1; si += 2)
            for (int sj = -1; sj <= 1; sj += 2) {
                const double ci = si * inner[i], cj = sj * inner[j];
                const double oi = comp(o, i) - ci, oj = comp(o, j) - cj, di = comp(d, i), dj = comp(d, j);
                const double a = di * di + dj * dj, b = 2 * (oi * di + oj * dj), c = oi * oi + oj * oj - r * r;
                const double disc = b * b - 4 * a * c;
                if (a == 0 || disc < 0)
                    continue;
                const double t = (-b - std::sqrt(disc)) / (2 * a);
                const Vec3d p = o + d * t;
                // Only the quarter facing outwards (cylinders of a side with
                // no flat part coincide in pairs).
                if (std::fabs(comp(p, k)) > inner[k] || si * (comp(p, i) - ci) < 0 || sj * (comp(p, j) - cj) < 0)
                    continue;
                Vec3d n(0, 0, 0);
                setComp(n, i, (comp(p, i) - ci) / r);
                setComp(n, j, (comp(p, j) - cj) / r);
                const double m = std::min({(inner[k] - std::fabs(comp(p, k))) / scale,
                                           (std::fabs(comp(p, i)) - inner[i]) / scale,
                                           (std::fabs(comp(p, j)) - inner[j]) / scale});
                take(t, edgePart(k, si, sj), n, m);
            }
    }
    for (int sx = -1; sx <= 1; sx += 2) // corner spheres
        for (int sy = -1; sy <= 1; sy += 2)
            for (int sz = -1; sz <= 1; sz += 2) {
                const Vec3d c(sx * inner[0], sy * inner[1], sz * inner[2]);
                const Vec3d oc = o - c;
                const double a = ox::math::dot(d, d), b = 2 * ox::math::dot(oc, d),
                             cc = ox::math::dot(oc, oc) - r * r;
                const double disc = b * b - 4 * a * cc;
                if (disc < 0)
                    continue;
                const double t = (-b - std::sqrt(disc)) / (2 * a);
                const Vec3d p = o + d * t;
                if (sx * (p.x - c.x) < 0 || sy * (p.y - c.y) < 0 || sz * (p.z - c.z) < 0)
                    continue;
                const double m = std::min({sx * (p.x - c.x), sy * (p.y - c.y), sz * (p.z - c.z)}) / scale;
                take(t, cornerPart(sx, sy, sz), (p - c) / r, m);
            }
    best.checkU = false;
    return best;
}

std::unique_ptr<BevelBoxSurface> makeBox(Vec3f size, float radius, bool relative, i32 mode)
{
    auto box = std::make_unique<BevelBoxSurface>();
    box->setParameters(size, radius, relative, mode);
    return box;
}

// ---- parameters ------------------------------------------------------------------

TEST(BevelBox, RoundingRadiusFlatFractionsAndSingleFace)
{
    struct Case {
        Vec3f size;
        float radius;
        bool relative;
        float rho;
        Vec3f flat;
        i32 singleFace;
    };
    const Case cases[] = {
        {{2, 1, 4}, 0.25f, false, 0.25f, {0.75f, 0.5f, 0.875f}, -1},
        {{2, 1, 4}, 10.0f, false, 0.5f, {0.5f, 0.0f, 0.75f}, -1},  // capped at half the smallest size
        {{2, 1, 4}, 1.0f, true, 0.5f, {0.5f, 0.0f, 0.75f}, -1},    // relative 1: the smallest side has no flat part
        {{2, 1, 4}, 0.5f, true, 0.25f, {0.75f, 0.5f, 0.875f}, -1},
        {{2, 1, 4}, 3.0f, true, 0.5f, {0.5f, 0.0f, 0.75f}, -1},    // relative above 1 counts as 1
        {{2, 1, 4}, -1.0f, false, 0.0f, {1, 1, 1}, -1},            // negative radius: an exact box
        {{2, 1, 4}, NAN, true, 0.0f, {1, 1, 1}, -1},
        {{1, 0, 1}, 0.2f, false, 0.0f, {1, 1, 1}, 0},
        {{0, 1, 1}, 0.2f, false, 0.0f, {1, 1, 1}, 1},
        {{1, 1, 0}, 0.2f, false, 0.0f, {1, 1, 1}, 4},
        {{0, 0, 1}, 0.2f, false, 0.0f, {1, 1, 1}, 0},
    };
    for (const Case& c : cases) {
        BevelBox box;
        box.build(c.size, c.radius, c.relative, kBoxAllFaces);
        EXPECT_FLOAT_EQ(box.rho, c.rho) << c.size.x << " " << c.size.y << " " << c.radius;
        EXPECT_FLOAT_EQ(box.flat.x, c.flat.x);
        EXPECT_FLOAT_EQ(box.flat.y, c.flat.y);
        EXPECT_FLOAT_EQ(box.flat.z, c.flat.z);
        EXPECT_EQ(box.singleFace, c.singleFace);
    }
}

TEST(BevelBox, NodeTextsAndRebuildRule)
{
    EXPECT_EQ(boxTopFaceMode(ox::String("on")), kBoxAllFaces);
    EXPECT_EQ(boxTopFaceMode(ox::String("ROUNDINGONLY")), kBoxNoTopFace);
    EXPECT_EQ(boxTopFaceMode(ox::String("Off")), kBoxNoTopRounding);
    EXPECT_EQ(boxTopFaceMode(ox::String("anything")), kBoxAllFaces);
    EXPECT_TRUE(boxRelativeRounding(ox::String("Relative")));
    EXPECT_FALSE(boxRelativeRounding(ox::String("absolute")));

    BevelBoxSurface box;
    EXPECT_TRUE(box.setParameters(Vec3f(2, 4, 6), 0.25f, ox::String("on"), ox::String("absolute")));
    EXPECT_TRUE(box.dirty);
    const float expected[6] = {-1, -2, -3, 1, 2, 3};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(box.bounds[k], expected[k]);
    box.dirty = false;
    // The same absolute parameters change nothing.
    EXPECT_FALSE(box.setParameters(Vec3f(2, 4, 6), 0.25f, false, kBoxAllFaces));
    EXPECT_FALSE(box.dirty);
    EXPECT_TRUE(box.setParameters(Vec3f(2, 4, 6), 0.25f, false, kBoxNoTopFace));
    // A relative rounding compares the request with the ρ in use, so it
    // rebuilds again.
    EXPECT_TRUE(box.setParameters(Vec3f(1, 4, 6), 0.8f, true, kBoxNoTopFace));
    EXPECT_FLOAT_EQ(box.rho, 0.4f);
    EXPECT_TRUE(box.setParameters(Vec3f(1, 4, 6), 0.8f, true, kBoxNoTopFace));
    EXPECT_EQ(box.primitiveCount(), kBevelBoxParts);
}

// ---- ray tests -----------------------------------------------------------------------

struct RandomCase {
    Vec3f size;
    float radius;
    bool relative;
};

class BevelBoxRays : public ::testing::TestWithParam<RandomCase> {};

TEST_P(BevelBoxRays, MatchTheRoundedBoxUnderPlacements)
{
    const RandomCase c = GetParam();
    TestWorld world;
    BevelBoxSurface* box = world.adopt(makeBox(c.size, c.radius, c.relative, kBoxAllFaces));
    for (const Mat4d& m : testPlacements())
        world.place(box, m);
    world.commit();
    const Vec3d h(c.size.x * 0.5, c.size.y * 0.5, c.size.z * 0.5);
    const double r = box->rho;
    compareRandomRays(
        world, [&](const Vec3d& o, const Vec3d& d) { return roundedBoxReference(h, r, o, d); }, 3000, 10.0, 11);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BevelBoxRays,
                         ::testing::Values(RandomCase{{1.2f, 0.8f, 1.0f}, 0.0f, false},
                                           RandomCase{{1.2f, 0.8f, 1.0f}, 0.15f, false},
                                           RandomCase{{1.6f, 0.6f, 1.0f}, 1.0f, true},
                                           RandomCase{{1.6f, 1.6f, 1.6f}, 1.0f, true}));

// Straight rays in the box's own space: part, distance and normal.
struct PinnedRay {
    i32 mode;
    Vec3d origin, direction;
    i32 part;
    double t;
    Vec3d normal; // outward local normal of the part
};

TEST(BevelBox, PinnedHitsOnFacesEdgesCornersAndTopModes)
{
    // A 2 x 2 x 2 box with ρ = 0.25: the inner box ends at 0.75.
    const double r = 0.25;
    const double edgeZ = 0.75 + std::sqrt(r * r - 0.15 * 0.15);          // above x = 0.9
    const double cornerZ = 0.75 + std::sqrt(r * r - 2 * 0.15 * 0.15);    // above x = y = 0.9
    const double s = std::sqrt(0.5);
    const Vec3d down(0, 0, -1);
    const PinnedRay rays[] = {
        {0, {0.1, 0.2, 5}, down, 5, 4.0, {0, 0, 1}},
        {0, {0.1, 5, -0.3}, {0, -1, 0}, 2, 4.0, {0, 1, 0}},
        {0, {-5, 0.1, 0.2}, {1, 0, 0}, 3, 4.0, {-1, 0, 0}},
        {1, {0.1, 0.2, 5}, down, 4, 6.0, {0, 0, -1}},        // through the open top onto the floor
        {2, {0.1, 0.2, 5}, down, 4, 6.0, {0, 0, -1}},
        {0, {0.9, 0, 5}, down, 18, 5 - edgeZ, {0.6, 0, 0.8}},
        {1, {0.9, 0, 5}, down, 18, 5 - edgeZ, {0.6, 0, 0.8}},  // the cove keeps its top roundings
        {2, {0.9, 0, 5}, down, 19, 5 + edgeZ, {0.6, 0, -0.8}}, // mode 2 drops them: the bottom edge from inside
        {0, {0.9, 0.9, 5}, down, 8, 5 - cornerZ, {0.6, 0.6, (cornerZ - 0.75) / r}},
        {2, {0.9, 0.9, 5}, down, 12, 5 + cornerZ, {0.6, 0.6, -(cornerZ - 0.75) / r}},
        {0, {0, -0.9, 5}, down, 14, 5 - edgeZ, {0, -0.6, 0.8}},
        {0, {-0.9, 5, 0.1}, {0, -1, 0}, 25, 5 - edgeZ, {-0.6, 0.8, 0}},
        // Along the diagonal into a corner and an edge.
        {0, {-3, -3, -3}, Vec3d(1, 1, 1) / std::sqrt(3.0), 10, 3 * std::sqrt(3.0) - 0.75 * std::sqrt(3.0) - r,
         Vec3d(-1, -1, -1) / std::sqrt(3.0)},
        {0, {0.3, 3, 3}, {0, -s, -s}, 16, (3 - 0.75) * std::sqrt(2.0) - r, {0, s, s}},
        // Just inside the flat part the face takes the ray; just outside the edge.
        {0, {0.75 - 1e-4, 0, 5}, down, 5, 4.0, {0, 0, 1}},
        {0, {0.75 + 1e-4, 0, 5}, down, 18, 5 - (0.75 + std::sqrt(r * r - 1e-8)), {4e-4, 0, 1}},
        // A ray from the centre leaves through the top face.
        {0, {0, 0, 0}, {0, 0, 1}, 5, 1.0, {0, 0, 1}},
        {0, {3, 3, 5}, down, -1, 0, {}},
    };
    for (const PinnedRay& p : rays) {
        BevelBox box;
        box.build(Vec3f(2, 2, 2), float(r), false, p.mode);
        double t = 0;
        Vec3f n;
        ox::math::Vec2f uv;
        const i32 part = box.intersect(p.origin, unitD(p.direction), 0.0, 1e30, t, n, uv);
        ASSERT_EQ(part, p.part) << p.origin.x << " " << p.origin.y << " " << p.origin.z << " mode " << p.mode;
        if (part < 0)
            continue;
        EXPECT_NEAR(t, p.t, 1e-9);
        const Vec3d expected = unitD(p.normal);
        EXPECT_LT(len(widen(box.partNormal(u32(part), n)) - expected), 1e-6) << "part " << part;
    }
}

TEST(BevelBox, TopFaceModesThroughTheWorld)
{
    // The world path (float rays through the ray tracing layer) agrees with
    // the direct test, including hits from inside and the facing flip.
    TestWorld world;
    BevelBoxSurface* modes[3];
    for (i32 m = 0; m < 3; ++m) {
        modes[m] = world.adopt(makeBox(Vec3f(2, 2, 2), 0.25f, false, m));
        world.place(modes[m], placement({0, 0, 1}, 0, {1, 1, 1}, {10.0 * m, 0, 0}));
    }
    world.commit();
    const struct {
        i32 mode;
        float x;
        u32 part;
        bool front;
    } cases[] = {{0, 0.1f, 5, true}, {1, 0.1f, 4, false}, {2, 0.1f, 4, false},
                 {0, 0.9f, 18, true}, {1, 0.9f, 18, true}, {2, 0.9f, 19, false}};
    for (const auto& c : cases) {
        const TraceRayHit rh = world.trace(Vec3f(10.0f * c.mode + c.x, 0.05f, 5), Vec3f(0, 0, -1));
        ASSERT_NE(rh.hit.geometryId, kInvalidGeometryId);
        EXPECT_EQ(rh.hit.primitiveId, c.part) << "mode " << c.mode;
        const Instance& instance = world.instanceOfSlot(rh.hit.instanceId);
        Vec3f n;
        Vec2f uvs[kHitUvChannels];
        EXPECT_EQ(instance.intersector->hitNormalAndUvs(n, uvs, rh, instance, true), c.front);
        EXPECT_GT(n.z, 0.5f); // always facing the ray's origin above
        // The world query's UV channels agree with the solver's.
        Vec2f channels[kHitUvChannels];
        instance.intersector->hitUvChannels(channels, Vec3f(rh.hit.normalX, rh.hit.normalY, rh.hit.normalZ), Vec2f(rh.hit.u, rh.hit.v),
                                            rh.hit.primitiveId);
        EXPECT_EQ(channels[7], uvs[7]);
    }
}

TEST(BevelBox, FaceNormalsBeforeTheFlipAndEdgeWorldPoints)
{
    BevelBoxSurface box;
    box.setParameters(Vec3f(2, 2, 2), 0.25f, false, kBoxAllFaces);
    const Mat4d id = Mat4d::identity();
    Vec3f shading, geometric;
    RayHit hit;
    hit.ng = Vec3f(0.3f, 0.3f, 0.3f); // ignored for faces
    hit.primId = 4;
    box.shadingNormal(shading, geometric, Ray{}, hit, id);
    EXPECT_EQ(shading, Vec3f(0, 0, -1));
    EXPECT_EQ(geometric, Vec3f(0, 0, -1));
    hit.primId = 5;
    box.shadingNormal(shading, geometric, Ray{}, hit, id);
    EXPECT_EQ(shading, Vec3f(0, 0, 1));

    // An edge hit is put back onto its cylinder: the world point lies at ρ
    // from the edge's axis whatever the ray's rounding.
    Instance instance(10, ox::tovra_sdk::Node(), 10, &box, placement({0, 1, 0}, 0.3, {2, 2, 2}, {1, 2, 3}), nullptr,
                      nullptr, 0u);
    BevelBox local;
    local.build(Vec3f(2, 2, 2), 0.25f, false, kBoxAllFaces);
    double t;
    Vec3f n;
    ox::math::Vec2f uv;
    const Vec3d o(0.93, 0.37, 5), d(0, 0, -1);
    ASSERT_EQ(local.intersect(o, d, 0, 1e30, t, n, uv), 18);
    hit.primId = 18;
    hit.ng = n;
    hit.u = uv.x;
    hit.v = uv.y;
    hit.t = t;
    Vec3d w;
    box.localToWorld(w, hit, Ray{apply(instance.xform, o, 1), apply(instance.xform, d, 0)}, instance);
    const Vec3d back = apply(inverse(instance.xform), w, 1);
    EXPECT_NEAR(std::hypot(back.x - 0.75, back.z - 0.75), 0.25, 1e-6);
    EXPECT_NEAR(back.y, 0.37, 1e-6);
}

// ---- UV layout ---------------------------------------------------------------------

TEST(BevelBox, UvLayoutOfFacesEdgesAndCorners)
{
    const double r = 0.25, f = 0.75, q = kPi / 4;
    auto margin = [&](double angle) { return (1 + f) / 2 + (1 - f) / 2 * angle / q; };
    const double a22 = kPi / 8, a44 = 44 * kPi / 180;
    const double nz = std::sqrt(1 - 0.3 * 0.3 - 0.2 * 0.2);
    struct Case {
        float radius;
        Vec3d origin, direction;
        i32 part;
        double u, v;
    };
    const Case cases[] = {
        // An exact box: every face fills the whole square.
        {0.0f, {0.98, -0.98, 5}, {0, 0, -1}, 5, 0.99, 0.99},
        {0.0f, {5, 0.5, -0.5}, {-1, 0, 0}, 1, 0.75, 0.75},
        // The flat part fills the centre with the fraction f.
        {0.25f, {0, 0, 5}, {0, 0, -1}, 5, 0.5, 0.5},
        {0.25f, {0.75, -0.75, 5}, {0, 0, -1}, 5, (1 + f) / 2, (1 + f) / 2},
        // An edge continues the top face's mapping up to the bisector.
        {0.25f, {0.75 + r * std::sin(a22), 0, 5}, {0, 0, -1}, 18, margin(a22), 0.5},
        {0.25f, {0.75 + r * std::sin(a44), 0.375, 5}, {0, 0, -1}, 18, margin(a44), 0.5 - 0.375 / 2},
        // ... and the side face's beyond it (face 1: u along +y, v along -z).
        {0.25f, {5, 0.375, 0.75 + r * std::sin(a22)}, {-1, 0, 0}, 18, 0.5 + 0.375 / 2, 1 - margin(a22)},
        // A corner: the top face's piece runs with arcsin of the offsets.
        {0.25f, {0.75 + r * 0.3, 0.75 + r * 0.2, 5}, {0, 0, -1}, 8, margin(std::asin(0.3)),
         1 - margin(std::asin(0.2))},
        // A side face's piece runs with the azimuth and the elevation.
        {0.25f, {5, 0.75 + r * 0.3, 0.75 + r * 0.2}, {-1, 0, 0}, 8, margin(std::atan2(0.3, nz)),
         1 - margin(std::asin(0.2))},
    };
    for (const Case& c : cases) {
        BevelBox box;
        box.build(Vec3f(2, 2, 2), c.radius, false, kBoxAllFaces);
        double t;
        Vec3f n;
        ox::math::Vec2f uv;
        const i32 part = box.intersect(c.origin, unitD(c.direction), 0, 1e30, t, n, uv);
        ASSERT_EQ(part, c.part) << c.origin.x << " " << c.origin.y << " " << c.origin.z;
        const ox::math::Vec2f w = box.layoutUv(u32(part), uv, n);
        EXPECT_NEAR(w.x, c.u, 1e-5) << "part " << part;
        EXPECT_NEAR(w.y, c.v, 1e-5) << "part " << part;
    }
}

// ---- areas and sampling ----------------------------------------------------------

TEST(BevelBox, AreasPerPartAndModes)
{
    const double r = 0.25, s = 2.0;
    const double face = 1.5 * 1.5 * s * s, corner = kPi * r * r * s * s / 2, edge = kPi / 2 * r * 1.5 * s * s;
    for (i32 mode = 0; mode < 3; ++mode) {
        BevelBoxSurface box;
        box.setParameters(Vec3f(2, 2, 2), float(r), false, mode);
        Instance instance(10, ox::tovra_sdk::Node(), 10, &box, placement({1, 1, 0}, 0.5, {s, s, s}, {0, 0, 1}),
                          nullptr, nullptr, 0u);
        LightRecord light;
        instance.lightEntry = &light;
        box.prepareLightSampling(instance);
        ASSERT_EQ(light.areas.size(), kBevelBoxParts);
        double total = 0;
        for (u32 p = 0; p < kBevelBoxParts; ++p) {
            double expected = p < 6 ? face : (p < 14 ? corner : edge);
            // Parts the mode leaves out carry no area.
            if ((mode >= 1 && p == 5) ||
                (mode == 2 && ((p >= 6 && p <= 9) || p == 14 || p == 16 || p == 18 || p == 20)))
                expected = 0;
            EXPECT_NEAR(light.areas[p], expected, 1e-5 * (1 + expected)) << "mode " << mode << " part " << p;
            total += expected;
        }
        EXPECT_NEAR(light.totalArea, total, 1e-4);
        EXPECT_NEAR(light.inverseArea, 1 / total, 1e-6);
        instance.lightEntry = nullptr;
    }
    // A non-uniformly scaled instance has no area and no samples.
    BevelBoxSurface box;
    box.setParameters(Vec3f(2, 2, 2), 0.25f, false, 0);
    Instance mirrored(10, ox::tovra_sdk::Node(), 10, &box, placement({0, 0, 1}, 0, {1, 2, 1}, {0, 0, 0}), nullptr,
                      nullptr, 0u);
    ASSERT_LE(mirrored.uniformScale, 0.0f);
    LightRecord light;
    mirrored.lightEntry = &light;
    box.prepareLightSampling(mirrored);
    EXPECT_EQ(light.totalArea, 0.0f);
    EXPECT_EQ(light.inverseArea, 0.0f);
    EXPECT_TRUE(light.areas.empty());
    SurfaceSample sample;
    EXPECT_FALSE(box.samplePoint(sample, mirrored, 0.5f, Vec2f(0.5f, 0.5f)));
    mirrored.lightEntry = nullptr;
}

TEST(BevelBox, SamplesLieOnTheSurfaceWithAreaShares)
{
    const Vec3f size(2.0f, 1.2f, 1.6f);
    const float r = 0.3f;
    BevelBoxSurface box;
    box.setParameters(size, r, false, kBoxAllFaces);
    const Mat4d m = placement({1, 2, 3}, 0.4, {1.5, 1.5, 1.5}, {1, -1, 2});
    Instance instance(10, ox::tovra_sdk::Node(), 10, &box, m, nullptr, nullptr, 0u);
    const Mat4d inv = inverse(m);
    double areas[kBevelBoxParts];
    const double total = box.partAreas(areas, 1.5);
    std::vector<double> shares(kBevelBoxParts);
    for (u32 p = 0; p < kBevelBoxParts; ++p)
        shares[p] = areas[p] / total;

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> uni(0.0f, 1.0f);
    const double inner[3] = {size.x / 2.0 - r, size.y / 2.0 - r, size.z / 2.0 - r};
    std::vector<double> cornerHeights; // |n_z| of corner samples: uniform (Archimedes)
    int bad = 0;
    const double p = ox::tovra::test::chiSquareDiscrete(
        [&]() -> i32 {
            SurfaceSample s;
            if (!box.samplePoint(s, instance, uni(rng), Vec2f(uni(rng), uni(rng))))
                return -1;
            // On the rounded box: at distance ρ from the inner box, with the
            // normal pointing away from it.
            const Vec3d local = apply(inv, s.position, 1);
            Vec3d q = local;
            for (int k = 0; k < 3; ++k)
                setComp(q, k, std::clamp(comp(local, k), -inner[k], inner[k]));
            const Vec3d off = local - q;
            const Vec3d expectedNormal = unitD(applyNormal(inv, off));
            if (std::fabs(len(off) - r) > 1e-6 || len(widen(s.normal) - expectedNormal) > 1e-5 ||
                std::fabs(s.pdf - 1 / total) > 1e-12 / total)
                ++bad;
            if (s.primitive >= 6 && s.primitive < 14)
                cornerHeights.push_back(std::fabs(off.z) / r);
            return i32(s.primitive);
        },
        shares, 40000);
    EXPECT_GT(p, 0.01);
    EXPECT_EQ(bad, 0);
    const double q = ox::tovra::test::chiSquare1D(
        [&, i = std::size_t(0)]() mutable { return cornerHeights[i++ % cornerHeights.size()]; },
        [](double) { return 1.0; }, 0.0, 1.0, 8, int(cornerHeights.size()));
    EXPECT_GT(q, 0.01);
}

} // namespace
} // namespace geometry_test
