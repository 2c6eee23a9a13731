// Every analytic surface kind under rotated, non-uniformly scaled and
// mirrored instances answers random rays like an independent double-precision
// intersector of its local shape: the same instance, primitive, side and
// (u, v), and t within 1e-4 relative. Also the pinned edge cases of the ray
// tests and of the hit bodies.

#include <cmath>
#include <memory>
#include <thread>

#include "geometry_test_support.h"

#include "engine/geometry/cylinder_surface.h"
#include "engine/geometry/disk_surface.h"
#include "engine/geometry/polygonal_surface.h"
#include "engine/geometry/quad_surface.h"
#include "engine/geometry/sphere_surface.h"

namespace geometry_test {
namespace {

using namespace ox::tovra;

// Checks ray hits in two ways. The reference functions solve a local ray against a shape in double
// precision and fill a RefHit, whose margin shrinks towards 0 as the ray nears a rim, an edge or a
// silhouette. The random-ray tests hand a surface to a TestWorld, place it under the test
// matrices, commit, and then give compareRandomRays the matching reference. The pinned tests call
// the intersectors or the world with hand-picked rays whose distances can be worked out on paper.
// The last two tests set a quad against two triangles and repeat one run of queries on eight
// threads.
RefHit sphereReference(const std::vector<Sphere>& spheres, const Vec3d& o, const Vec3d& d)
{
    RefHit best;
    for (u32 i = 0; i < spheres.size(); ++i) {
        const Vec3d c = widen(spheres[i].centre);
        const double r = spheres[i].radius;
        const Vec3d oc = o - c;
        const double a = ox::math::dot(d, d), b = 2 * ox::math::dot(oc, d), cc = ox::math::dot(oc, oc) - r * r;
        // |oc × d| / |d| is the distance from the centre to the ray's line. Taken before the
        // discriminant test, so near misses lower the margin as well: a line passing 1.29 from the
        // centre of a sphere of radius 1.3 gives about 0.008.
        best.margin = std::min(best.margin, std::fabs(len(ox::math::cross(oc, d)) / len(d) - r) / r);
        const double disc = b * b - 4 * a * cc;
        if (disc < 0)
            continue;
        const double t0 = (-b - std::sqrt(disc)) / (2 * a), t1 = (-b + std::sqrt(disc)) / (2 * a);
        // The near root counts when it lies in front of the origin, otherwise the far one. From
        // the centre of a unit sphere the roots are -1 and 1, and t becomes 1.
        const double t = t0 > 0 ? t0 : t1;
        // Written as !(t > 0) so that a NaN is rejected too. On equal distances the sphere with
        // the lower index stays.
        if (!(t > 0) || (best.hit && best.t <= t))
            continue;
        const Vec3d n = unitD(o + d * t - c);
        best.hit = true;
        best.t = t;
        best.primitive = i;
        best.normal = n;
        // Negating both arguments puts the seam on the +x side: a normal along +y gives u = 0.25,
        // one along -x gives 0.5.
        best.u = std::atan2(-n.y, -n.x) / (2 * kPi) + 0.5;
        // v is 0 at the +z pole, 0.5 on the equator and 1 at the -z pole.
        best.v = 0.5 - std::asin(n.z) / kPi;
        // Across the seam u jumps between 0 and 1, so two nearly equal hits there can differ by
        // almost 1 in u.
        best.wrapU = true;
        best.checkU = std::fabs(n.z) < 0.999; // u is ill-conditioned at the poles
    }
    return best;
}

// A ray against the plane z = 0: the crossing (x, y) at t > 0, or false.
bool planeCrossing(const Vec3d& o, const Vec3d& d, double& t, double& x, double& y, RefHit& out)
{
    // Compared with |d|, so the length of the direction does not matter. A ray this close to
    // parallel is reported as a miss with margin 0, the mark of a borderline ray.
    if (std::fabs(d.z) < 1e-9 * len(d)) {
        out.margin = 0;
        return false;
    }
    t = -o.z / d.z;
    // An origin on the plane gives t = 0 and is a miss. On a false return x and y stay unset, so
    // callers must leave before reading them.
    if (!(t > 0))
        return false;
    x = o.x + t * d.x;
    y = o.y + t * d.y;
    return true;
}

// Solves the plane crossing and compares its distance from the axis with r. The normal is +z from
// whichever side the ray comes.
RefHit diskReference(double r, const Vec3d& o, const Vec3d& d)
{
    RefHit h;
    double t, x, y;
    if (!planeCrossing(o, d, t, x, y, h))
        return h;
    const double rho = std::hypot(x, y);
    // Set before the rejection, so a ray passing just outside the rim gets a small margin as well.
    h.margin = std::fabs(rho - r) / r;
    if (rho > r)
        return h;
    h.hit = true;
    h.t = t;
    h.normal = Vec3d(0, 0, 1);
    // The (u, v) square is the disk's bounding square, with v running against y. For r = 1.7 the
    // point (0.85, 0) gives (0.75, 0.5), and y = r gives v = 0.
    h.u = x / (2 * r) + 0.5;
    h.v = 0.5 - y / (2 * r);
    return h;
}

// Walks the corners counter-clockwise from (r, 0) and takes a point as inside when it lies to the
// left of each edge, which holds because the polygon is convex.
RefHit polygonReference(double r, u32 sides, const Vec3d& o, const Vec3d& d)
{
    // Fewer than three sides stand for the full disk of radius r.
    if (sides < 3)
        return diskReference(r, o, d);
    RefHit h;
    double t, x, y;
    if (!planeCrossing(o, d, t, x, y, h))
        return h;
    bool inside = true;
    for (u32 j = 0; j < sides; ++j) {
        const double a0 = 2 * kPi * j / sides, a1 = 2 * kPi * (j + 1) / sides;
        const double ax = r * std::cos(a0), ay = r * std::sin(a0), bx = r * std::cos(a1), by = r * std::sin(a1);
        const double cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
        const double edge = std::hypot(bx - ax, by - ay);
        // cross / edge is the distance to the infinite line through the edge, so a point far
        // outside can also get a small margin. The centre of a square with r = 1 is 1 / √2 ≈ 0.707
        // from its edges.
        h.margin = std::min(h.margin, std::fabs(cross) / (edge * r));
        // Strict: a point exactly on an edge is outside, as the pinned square ray at (0.5, 0.5)
        // also expects.
        inside &= cross > 0;
    }
    if (!inside)
        return h;
    h.hit = true;
    h.t = t;
    h.normal = Vec3d(0, 0, 1);
    // The mapping uses the box of the circumscribed circle, as for the disk, and not the polygon's
    // own extent.
    h.u = x / (2 * r) + 0.5;
    h.v = 0.5 - y / (2 * r);
    return h;
}

// Rectangle centred on the origin, w along x and hgt along y. Unlike the polygon, its boundary
// counts as inside.
RefHit quadReference(double w, double hgt, const Vec3d& o, const Vec3d& d)
{
    RefHit h;
    double t, x, y;
    if (!planeCrossing(o, d, t, x, y, h))
        return h;
    h.margin = std::min(std::fabs(std::fabs(x) - w / 2) / w, std::fabs(std::fabs(y) - hgt / 2) / hgt);
    if (std::fabs(x) > w / 2 || std::fabs(y) > hgt / 2)
        return h;
    h.hit = true;
    h.t = t;
    h.normal = Vec3d(0, 0, 1);
    h.u = x / w + 0.5;
    // Here v grows with y, the reverse of the disk: for a height of 1.5, y = 0.75 gives v = 1.
    h.v = y / hgt + 0.5;
    return h;
}

// Closed cylinder around z, centred on the origin. Up to four crossings, two with the side and two
// with the caps, go through take, which keeps the nearest. u and v are not filled in.
RefHit cylinderReference(double r, double height, const Vec3d& o, const Vec3d& d)
{
    RefHit h;
    const double half = height / 2;
    // Keeps the smallest positive t, so the order in which side and caps are offered matters only
    // for exact ties, where the first stays.
    const auto take = [&](double t, const Vec3d& n) {
        if (t > 0 && (!h.hit || t < h.t)) {
            h.hit = true;
            h.t = t;
            h.normal = n;
        }
    };
    const double a = d.x * d.x + d.y * d.y, b = 2 * (o.x * d.x + o.y * d.y), c = o.x * o.x + o.y * o.y - r * r;
    // a is the squared length of the xy part of d, so this catches directions whose angle to the
    // axis has a sine below 1e-6. Leaving here also keeps the divisions by 2 * a away from zero.
    if (a < 1e-12 * ox::math::dot(d, d)) {
        h.margin = 0; // along the axis: such rays are refused by design
        return h;
    }
    const Vec3d oxy(o.x, o.y, 0), dxy(d.x, d.y, 0);
    h.margin = std::min(h.margin, std::fabs(len(ox::math::cross(oxy, dxy)) / len(dxy) - r) / r);
    const double disc = b * b - 4 * a * c;
    if (disc >= 0) {
        for (double t : {(-b - std::sqrt(disc)) / (2 * a), (-b + std::sqrt(disc)) / (2 * a)}) {
            const Vec3d p = o + d * t;
            // Measures how close the crossing is to the circle where side and cap meet. It is
            // taken even for a crossing behind the origin, which may lower the margin needlessly
            // but cannot raise it.
            h.margin = std::min(h.margin, std::fabs(std::fabs(p.z) - half) / height);
            if (std::fabs(p.z) <= half)
                take(t, unitD(Vec3d(p.x, p.y, 0)));
        }
    }
    // A ray at right angles to the axis cannot cross a cap, and the division by d.z below would
    // fail.
    if (std::fabs(d.z) > 1e-12) {
        for (double z : {-half, half}) {
            const double t = (z - o.z) / d.z;
            const Vec3d p = o + d * t;
            const double rho = std::hypot(p.x, p.y);
            h.margin = std::min(h.margin, std::fabs(rho - r) / r);
            // The cap normal points outwards even when the ray leaves from inside; the side normal
            // above does the same.
            if (rho <= r)
                take(t, Vec3d(0, 0, z > 0 ? 1 : -1));
        }
    }
    return h;
}

template <class Kind>
void placeEverywhere(TestWorld& world, Kind* surface)
{
    // One surface object serves all the placements, so its size has to be set before. The commit
    // comes after the last placement and before the first trace.
    for (const Mat4d& m : testPlacements())
        world.place(surface, m);
    world.commit();
}

TEST(GeometrySurfaceRays, Sphere)
{
    TestWorld world;
    auto sphere = std::make_unique<SphereSurface>();
    sphere->setRadius(1.3f);
    SphereSurface* s = world.adopt(std::move(sphere));
    placeEverywhere(world, s);
    // Copies the Sphere base of the surface, so the reference works from the same centre and
    // radius as the code under test.
    const std::vector<Sphere> shape = {*static_cast<Sphere*>(s)};
    compareRandomRays(world, [&](const Vec3d& o, const Vec3d& d) { return sphereReference(shape, o, d); }, 30000,
                      1e-3, 1);
}

TEST(GeometrySurfaceRays, SphereSet)
{
    TestWorld world;
    std::vector<Sphere> shape;
    for (int i = 0; i < 5; ++i) {
        Sphere sp;
        // The spheres stay apart: the closest pair, the last two, has centres about 0.877 apart
        // and radii adding up to 0.85. A ray can still cross several, which puts the choice of the
        // nearest primitive to the test.
        sp.centre = Vec3f(-1.6f + 0.8f * float(i), 0.3f * float(i % 2), -0.2f * float(i));
        sp.radius = 0.25f + 0.05f * float(i);
        shape.push_back(sp);
    }
    auto set = std::make_unique<Spheres>();
    ASSERT_TRUE(set->setSpheres(shape.data(), shape.size()));
    EXPECT_EQ(set->primitiveCount(), 5u);
    Spheres* s = world.adopt(std::move(set));
    placeEverywhere(world, s);
    compareRandomRays(world, [&](const Vec3d& o, const Vec3d& d) { return sphereReference(shape, o, d); }, 30000,
                      5e-3, 2, 5e-3, 3e-3);
}

TEST(GeometrySurfaceRays, Disk)
{
    TestWorld world;
    auto disk = std::make_unique<DiskSurface>();
    disk->setRadius(1.7f);
    DiskSurface* s = world.adopt(std::move(disk));
    placeEverywhere(world, s);
    // The 1.7 repeats the radius set above, so the two must change together. The polygon, quad and
    // cylinder tests repeat their sizes in the same way.
    compareRandomRays(world, [](const Vec3d& o, const Vec3d& d) { return diskReference(1.7, o, d); }, 30000, 2e-4, 3);
}

class GeometryPolygonRays : public ::testing::TestWithParam<u32> {};

TEST_P(GeometryPolygonRays, MatchesTheReference)
{
    TestWorld world;
    auto polygon = std::make_unique<PolygonalSurface>();
    polygon->setParameters(1.6f, GetParam());
    PolygonalSurface* s = world.adopt(std::move(polygon));
    placeEverywhere(world, s);
    compareRandomRays(world, [](const Vec3d& o, const Vec3d& d) { return polygonReference(1.6, GetParam(), o, d); },
                      20000, 2e-4, 4 + GetParam());
}

// 0 and 2 take the disk branch, the rest the edge test, with both even and odd side counts.
INSTANTIATE_TEST_SUITE_P(Sides, GeometryPolygonRays, ::testing::Values(0u, 2u, 3u, 4u, 5u, 6u, 11u));

TEST(GeometrySurfaceRays, Quad)
{
    TestWorld world;
    auto quad = std::make_unique<QuadSurface>();
    quad->setSize(2.5f, 1.5f);
    QuadSurface* s = world.adopt(std::move(quad));
    placeEverywhere(world, s);
    compareRandomRays(world, [](const Vec3d& o, const Vec3d& d) { return quadReference(2.5, 1.5, o, d); }, 30000, 2e-4,
                      5);
}

TEST(GeometrySurfaceRays, Cylinder)
{
    TestWorld world;
    auto cylinder = std::make_unique<CylinderSurface>();
    cylinder->setSize(0.9f, 2.2f);
    CylinderSurface* s = world.adopt(std::move(cylinder));
    placeEverywhere(world, s);
    compareRandomRays(world, [](const Vec3d& o, const Vec3d& d) { return cylinderReference(0.9, 2.2, o, d); }, 30000,
                      0.0, 6);
}

// ---- pinned cases of the ray tests ------------------------------------------------------

embree::UserRay userRay(const Vec3f& o, const Vec3f& d, float tnear = 0.0f, float tfar = 1e30f)
{
    // The direction is copied as given and not normalised. The default interval runs from 0 to
    // 1e30.
    embree::UserRay r;
    r.origin[0] = o.x;
    r.origin[1] = o.y;
    r.origin[2] = o.z;
    r.direction[0] = d.x;
    r.direction[1] = d.y;
    r.direction[2] = d.z;
    r.nearDistance = tnear;
    r.farDistance = tfar;
    return r;
}

TEST(GeometrySphereRay, InsideFarSideAndInterval)
{
    Sphere s;
    s.radius = 1.0f;
    embree::UserHit hit;
    ASSERT_TRUE(intersectSphereRay(s, userRay(Vec3f(0, 0, 0), Vec3f(1, 0, 0)), hit));
    EXPECT_FLOAT_EQ(hit.distance, 1.0f) << "from inside: the far side";
    // From x = -3 the unit sphere is crossed at distances 2 and 4, so an interval starting at 4.5
    // contains neither, and the one ending at 1.5 on the next line stops short of both.
    EXPECT_FALSE(intersectSphereRay(s, userRay(Vec3f(-3, 0, 0), Vec3f(1, 0, 0), 4.5f), hit)) << "tnear beyond both roots";
    EXPECT_FALSE(intersectSphereRay(s, userRay(Vec3f(-3, 0, 0), Vec3f(1, 0, 0), 0.0f, 1.5f), hit)) << "beyond tfar";
    ASSERT_TRUE(intersectSphereRay(s, userRay(Vec3f(0, 0, 3), Vec3f(0, 0, -1)), hit));
    EXPECT_FLOAT_EQ(hit.v, 0.0f) << "the +z pole";
    // The (u, v) of a sampled point is the (u, v) a ray reports there.
    const Vec3f n = ox::math::normalize(Vec3f(0.3f, -0.8f, 0.5f));
    // Starting at 3n and heading for the centre, the ray meets the sphere exactly at n, where
    // sphereUv(n) is the expected answer.
    ASSERT_TRUE(intersectSphereRay(s, userRay(n * 3.0f, n * -1.0f), hit));
    const Vec2f uv = sphereUv(n);
    EXPECT_NEAR(hit.u, uv.x, 1e-6f);
    EXPECT_NEAR(hit.v, uv.y, 1e-6f);
}

TEST(GeometrySphereRay, FromInsideFacesTheOrigin)
{
    TestWorld world;
    auto sphere = std::make_unique<SphereSurface>();
    sphere->setRadius(2.0f);
    SphereSurface* s = world.adopt(std::move(sphere));
    Instance& instance = world.place(s, Mat4d::identity());
    world.commit();
    const TraceRayHit rh = world.trace(Vec3f(0.5f, 0, 0), Vec3f(1, 0, 0));
    ASSERT_NE(rh.hit.geometryId, kInvalidGeometryId);
    // From x = 0.5 to the sphere at x = 2 is 1.5. The outward normal there would be +x, so the
    // expected -1 shows that it was turned.
    EXPECT_FLOAT_EQ(rh.ray.farDistance, 1.5f);
    Vec3f n;
    Vec2f uvs[kHitUvChannels];
    EXPECT_FALSE(s->hitNormalAndUvs(n, uvs, rh, instance, false));
    EXPECT_NEAR(n.x, -1.0f, 1e-6f) << "turned inwards, towards the origin";
    // At a pole the tangent is the world x axis whatever the rotation.
    RayHit pole;
    // The hit record is filled by hand, with the normal set to +z, so the pole is met exactly and
    // not through a traced ray that might land beside it.
    pole.ng = Vec3f(0, 0, 1);
    Vec4f t;
    s->uvTangent(t, pole, placement({1, 1, 1}, 1.0, {1, 1, 1}, {0, 0, 0}), 0);
    EXPECT_EQ(t.x, 1.0f);
    EXPECT_EQ(t.y, 0.0f);
    EXPECT_EQ(t.w, 1.0f);
}

TEST(GeometryDiskRay, RimIntervalAndLocalRay)
{
    DiskSurface disk;
    disk.setRadius(1.0f);
    EXPECT_TRUE(disk.coneFootprint);
    EXPECT_FALSE(disk.nonUniformScaleOk);
    EXPECT_EQ(disk.bounds[3], 1.0f);
    // Through the user callback of a committed world: from below, the rim,
    // and hits exactly at tnear or tfar.
    TestWorld world;
    auto owned = std::make_unique<DiskSurface>();
    owned->setRadius(1.0f);
    DiskSurface* s = world.adopt(std::move(owned));
    Instance& instance = world.place(s, Mat4d::identity());
    world.commit();
    TraceRayHit rh = world.trace(Vec3f(0.25f, 0.5f, -2), Vec3f(0, 0, 1));
    ASSERT_NE(rh.hit.geometryId, kInvalidGeometryId);
    Vec3f n;
    Vec2f uvs[kHitUvChannels];
    EXPECT_FALSE(s->hitNormalAndUvs(n, uvs, rh, instance, true));
    EXPECT_EQ(n.z, -1.0f);
    // From the hit at (0.25, 0.5): 0.25 / 2 + 0.5 = 0.625 and 0.5 - 0.5 / 2 = 0.25.
    EXPECT_FLOAT_EQ(uvs[7].x, 0.625f);
    EXPECT_FLOAT_EQ(uvs[7].y, 0.25f);
    rh = world.trace(Vec3f(1, 0, -2), Vec3f(0, 0, 1));
    EXPECT_NE(rh.hit.geometryId, kInvalidGeometryId) << "on the rim";
    rh = world.trace(Vec3f(1.001f, 0, -2), Vec3f(0, 0, 1));
    EXPECT_EQ(rh.hit.geometryId, kInvalidGeometryId);
    rh = world.trace(Vec3f(0, 0, 1), Vec3f(1, 0, 0));
    EXPECT_EQ(rh.hit.geometryId, kInvalidGeometryId) << "parallel";

    RayHit hit;
    // t is an input as well as an output: the distance found so far, which a new hit must beat. It
    // is therefore reset before each check that needs another limit.
    hit.t = 10;
    Ray local{Vec3d(0.5, 0, 2), Vec3d(0, 0, -1)};
    ASSERT_TRUE(disk.intersectLocalRay(hit, local, 0.0));
    EXPECT_EQ(hit.t, 2.0);
    EXPECT_EQ(hit.primId, 0u);
    EXPECT_FLOAT_EQ(hit.u, 0.75f);
    EXPECT_FLOAT_EQ(hit.v, 0.5f);
    hit.t = 2.0;
    EXPECT_FALSE(disk.intersectLocalRay(hit, local, 0.0)) << "not nearer than the record";
    hit.t = 10;
    EXPECT_FALSE(disk.intersectLocalRay(hit, local, 2.0)) << "not beyond tmin";
}

TEST(GeometryPolygonRay, SquarePinnedRays)
{
    PolygonalSurface square;
    square.setParameters(1.0f, 4);
    embree::UserHit hit;
    // c is about 0.636, so (c, c) lies 0.9 from the centre: within the circle of radius 1, but
    // beyond the square's edge x + y = 1. The same ray therefore misses the square and hits the
    // two-sided polygon below.
    const float c = 0.9f / std::sqrt(2.0f);
    EXPECT_FALSE(square.intersectPolygonRay(userRay(Vec3f(c, c, 1), Vec3f(0, 0, -1)), hit)) << "outside the edge";
    EXPECT_TRUE(square.intersectPolygonRay(userRay(Vec3f(0.4f, 0.4f, 1), Vec3f(0, 0, -1)), hit));
    EXPECT_FALSE(square.intersectPolygonRay(userRay(Vec3f(0.5f, 0.5f, 1), Vec3f(0, 0, -1)), hit)) << "on the edge";
    PolygonalSurface disk;
    disk.setParameters(1.0f, 2);
    EXPECT_TRUE(disk.intersectPolygonRay(userRay(Vec3f(c, c, 1), Vec3f(0, 0, -1)), hit)) << "two sides: a disk";
    // Three and four sides sample like every other polygon.
    for (u32 n : {3u, 4u}) {
        PolygonalSurface p;
        p.setParameters(1.0f, n);
        Instance instance;
        LightRecord light;
        // The light record is attached before prepareLightSampling and the point is drawn after
        // it, the order that Light keeps in the light tests.
        instance.lightEntry = &light;
        p.prepareLightSampling(instance);
        SurfaceSample sample;
        EXPECT_TRUE(p.samplePoint(sample, instance, 0.3f, Vec2f(0.5f, 0.5f))) << n;
        Vec3f normal;
        Vec3f geometric;
        p.shadingNormal(normal, geometric, Ray(), RayHit(), Mat4d::identity());
        EXPECT_EQ(normal.z, 1.0f) << "every declared output is written";
    }
}

TEST(GeometryCylinderRay, PinnedCases)
{
    Cylinder c;
    c.radius = 1.0f;
    c.height = 2.0f;
    double t;
    Vec3f n;
    EXPECT_FALSE(intersectCylinder(c, Vec3d(0, 0, 5), Vec3d(0, 0, -1), 0, 1e30, t, n)) << "along the axis";
    // Down from z = 5 the plane z = 1 is reached at t = 4, where x = 0.2 + 0.04 = 0.24 is well
    // within the radius.
    ASSERT_TRUE(intersectCylinder(c, Vec3d(0.2, 0, 5), Vec3d(0.01, 0, -1), 0, 1e30, t, n));
    EXPECT_NEAR(t, 4.0, 1e-12) << "through the top cap";
    EXPECT_EQ(n.z, 1.0f);
    ASSERT_TRUE(intersectCylinder(c, Vec3d(0, 0, 0), Vec3d(0.1, 0, 1), 0, 1e30, t, n));
    EXPECT_NEAR(t, 1.0, 1e-12) << "from inside through the exit cap";
    EXPECT_EQ(n.z, 1.0f);
    ASSERT_TRUE(intersectCylinder(c, Vec3d(-3, 0, 0.5), Vec3d(1, 0, 0), 0, 1e30, t, n));
    EXPECT_NEAR(t, 2.0, 1e-12);
    EXPECT_EQ(n.x, -1.0f);
    // x reaches 1 at t = 1, where z = 0.4 is still between the caps.
    ASSERT_TRUE(intersectCylinder(c, Vec3d(0, 0, 0.5), Vec3d(1, 0, -0.1), 0, 1e30, t, n));
    EXPECT_NEAR(t, 1.0, 1e-12) << "from inside through the side";
    EXPECT_FALSE(intersectCylinder(c, Vec3d(-3, 0, 0.5), Vec3d(1, 0, 0), 0, 1.5, t, n)) << "beyond tfar";
}

// One rectangle three ways: the quad surface, and the same rectangle as two
// triangles in its own scene, answer the same rays.
TEST(GeometrySurfaceRays, QuadAgreesWithTwoTriangles)
{
    TestWorld world;
    auto quad = std::make_unique<QuadSurface>();
    quad->setSize(2.0f, 1.0f);
    QuadSurface* q = world.adopt(std::move(quad));
    const Mat4d m = placement({1, 2, 3}, 0.7, {1.5, 0.6, 1.1}, {0.3, -0.2, 0.5});
    world.place(q, m);
    world.commit();

    EmbreeScene triangles = embree::newScene(world.device(), true);
    // Corners 0 and 3 are opposite, so the triangles share that diagonal and both run
    // counter-clockwise.
    const u32 indices[6] = {0, 1, 3, 0, 3, 2};
    float points[12];
    const Vec3d corners[4] = {{-1, -0.5, 0}, {1, -0.5, 0}, {-1, 0.5, 0}, {1, 0.5, 0}};
    for (int i = 0; i < 4; ++i) {
        // The triangle scene has no instance, so the corners are moved to world space here. The
        // arrays holding them live until after the scene is released.
        const Vec3d w = apply(m, corners[i], 1);
        points[3 * i] = float(w.x);
        points[3 * i + 1] = float(w.y);
        points[3 * i + 2] = float(w.z);
    }
    embree::MeshBuffers buffers;
    buffers.indices = indices;
    buffers.primitiveCount = 2;
    buffers.points = points;
    buffers.pointCount = 4;
    ASSERT_NE(embree::attachMesh(world.device(), triangles, buffers), kInvalidGeometryId);
    embree::commitScene(triangles);

    std::mt19937 rng(31);
    std::uniform_real_distribution<float> uni(-2.0f, 2.0f);
    int agreed = 0, hits = 0;
    for (int i = 0; i < 20000; ++i) {
        // Origins lie between z = 2 and z = 6 and aim at points in a cube of half size 1 around
        // the origin. Both scenes get the identical o and d.
        const Vec3f o(uni(rng), uni(rng), 4.0f + uni(rng));
        const Vec3f d = ox::math::normalize(Vec3f(uni(rng), uni(rng), uni(rng)) * 0.5f - o);
        const TraceRayHit a = world.trace(o, d);
        TraceRayHit b;
        b.ray.originX = o.x;
        b.ray.originY = o.y;
        b.ray.originZ = o.z;
        b.ray.directionX = d.x;
        b.ray.directionY = d.y;
        b.ray.directionZ = d.z;
        b.ray.farDistance = 1e30f;
        embree::intersect1(triangles, b, false, false);
        const bool ha = a.hit.geometryId != kInvalidGeometryId, hb = b.hit.geometryId != kInvalidGeometryId;
        hits += ha;
        if (ha == hb && (!ha || std::fabs(a.ray.farDistance - b.ray.farDistance) <= 1e-4f * b.ray.farDistance))
            ++agreed;
    }
    embree::releaseScene(triangles);
    // Two misses count as agreement, so without this floor the test could pass on rays that hit
    // nothing.
    EXPECT_GT(hits, 2000);
    EXPECT_GE(agreed, 20000 - 20) << "only rays grazing the rim may differ";
}

// Solver threads trace and shade at once: every query and hit body only reads.
TEST(GeometrySurfaceRays, ConcurrentQueriesAgreeWithASingleThread)
{
    TestWorld world;
    auto sphere = std::make_unique<SphereSurface>();
    sphere->setRadius(0.8f);
    auto disk = std::make_unique<DiskSurface>();
    disk->setRadius(1.0f);
    auto quad = std::make_unique<QuadSurface>();
    quad->setSize(1.0f, 2.0f);
    auto polygon = std::make_unique<PolygonalSurface>();
    polygon->setParameters(1.0f, 5);
    auto cylinder = std::make_unique<CylinderSurface>();
    cylinder->setSize(0.5f, 1.0f);
    const std::vector<Intersector*> surfaces = {world.adopt(std::move(sphere)), world.adopt(std::move(disk)),
                                               world.adopt(std::move(quad)), world.adopt(std::move(polygon)),
                                               world.adopt(std::move(cylinder))};
    // The surfaces sit one unit apart along x, from -2 to 2, with every second one raised by 0.5
    // in y and each turned further than the one before.
    for (std::size_t i = 0; i < surfaces.size(); ++i)
        world.place(surfaces[i], placement({1, double(i), 2}, 0.3 * double(i), {1, 1, 1},
                                           {-2.0 + double(i), 0.5 * double(i % 2), 0}));
    world.commit();

    // Each call has its own generator and output vector; the world is the only thing shared, and
    // it was committed before a thread starts.
    const auto run = [&](unsigned seed, std::vector<float>* out) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> uni(-3.0f, 3.0f);
        for (int i = 0; i < 3000; ++i) {
            const Vec3f o(uni(rng), uni(rng), 6.0f);
            const Vec3f d = ox::math::normalize(Vec3f(uni(rng), uni(rng), 0.0f) - o);
            const TraceRayHit rh = world.trace(o, d);
            float value = -1.0f;
            if (rh.hit.geometryId != kInvalidGeometryId) {
                const Instance& instance = world.instanceOfSlot(rh.hit.instanceId);
                Vec3f local;
                SurfaceHit hit;
                ShadingFrame frame;
                Vec2f uvs[kHitUvChannels];
                instance.intersector->hitDetails(local, hit, frame, uvs, rh, instance, nullptr);
                // Folds the distance, the hit point, the tangent and a uv channel into one float,
                // so a disturbance in one of them shows up in the comparison. Misses keep -1.
                value = rh.ray.farDistance + hit.point.x + frame.tangent.y + uvs[3].x;
            }
            out->push_back(value);
        }
    };
    std::vector<float> reference;
    run(99, &reference);
    std::vector<std::vector<float>> results(8);
    // Sized before the threads start, so the pointers to its elements stay valid and no two
    // threads write to the same vector.
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(run, 99u, &results[t]);
    for (std::thread& t : threads)
        t.join();
    // Exact equality is meant: the same seed gives the same rays, and the same code must give the
    // same bits on each thread.
    for (const std::vector<float>& r : results)
        EXPECT_EQ(r, reference);
}

} // namespace
} // namespace geometry_test
