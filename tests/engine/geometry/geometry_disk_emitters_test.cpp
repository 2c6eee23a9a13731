// Distant disks outside the ray tracing scene: a ray that left the world
// meets the disk of its environment and the hidden directional-light disks,
// the nearest one winning, with the disk's (u, v) and its instance index.

#include <cmath>

#include <gtest/gtest.h>
#include <ox/pcg_rng.h>

#include "engine/geometry/disk_emitters.h"
#include "engine/geometry/disk_surface.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/sphere_surface.h"

namespace {

using namespace ox::tovra;
using Mat4d = ox::math::MatT<4, double>;
using Vec3d = ox::math::Vec3d;

Vec3d unit(const Vec3d& v) { return v / std::sqrt(ox::math::dot(v, v)); }

// A disk of radius r standing at `distance` towards `toward`, facing the
// origin; e1, e2 are its local x and y axes.
struct FarDisk {
    FarDisk(ox::u32 slot, const Vec3d& toward, double distance, float r, double scale = 1.0)
        : direction(unit(toward)), distance(distance)
    {
        disk.setRadius(r);
        const Vec3d n = direction * -1.0;
        const Vec3d helper = std::fabs(n.z) < 0.9 ? Vec3d(0, 0, 1) : Vec3d(1, 0, 0);
        e1 = unit(ox::math::cross(helper, n));
        e2 = ox::math::cross(n, e1);
        Mat4d m = Mat4d::identity();
        for (int row = 0; row < 3; ++row) {
            m(row, 0) = e1[row] * scale;
            m(row, 1) = e2[row] * scale;
            m(row, 2) = n[row] * scale;
            m(row, 3) = direction[row] * distance;
        }
        instance.setup(slot, ox::tovra_sdk::Node(), 0, &disk, m, nullptr, nullptr, 0u);
    }
    // A ray from the origin to the disk point at local (x, y).
    TraceRayHit rayTo(double x, double y, float far = 1e24f) const
    {
        const Vec3d d = unit(direction * distance + e1 * x + e2 * y);
        TraceRayHit rh;
        rh.ray.originX = rh.ray.originY = rh.ray.originZ = 0.0f;
        rh.ray.directionX = float(d.x);
        rh.ray.directionY = float(d.y);
        rh.ray.directionZ = float(d.z);
        rh.ray.farDistance = far;
        return rh;
    }

    DiskSurface disk;
    Instance instance;
    Vec3d direction, e1, e2;
    double distance;
};

TEST(DiskEmitters, RayMeetsADiskAtItsPoint)
{
    FarDisk sun(5, {0.3, -0.4, 0.8}, 1e6, 4000.0f);
    struct Case {
        double x, y;
    };
    for (const Case& c : {Case{0, 0}, Case{1500, -2500}, Case{-3900, 300}}) {
        TraceRayHit rh = sun.rayTo(c.x, c.y);
        ASSERT_TRUE(intersectDiskEmitters(DiskEmitterList{}, rh, &sun.instance)) << c.x << ", " << c.y;
        EXPECT_EQ(rh.hit.primitiveId, 0u);
        EXPECT_EQ(rh.hit.geometryId, 0u);
        EXPECT_EQ(rh.hit.instanceId, 5u);
        const double exact = std::sqrt(sun.distance * sun.distance + c.x * c.x + c.y * c.y);
        EXPECT_NEAR(rh.ray.farDistance, exact, 1e-6 * exact);
        EXPECT_NEAR(rh.hit.u, 0.5 + c.x * 0.5 / 4000.0, 1e-4);
        EXPECT_NEAR(rh.hit.v, 0.5 - c.y * 0.5 / 4000.0, 1e-4);
    }
}

TEST(DiskEmitters, RaysThatMissLeaveTheRecordAlone)
{
    FarDisk sun(5, {0.3, -0.4, 0.8}, 1e6, 4000.0f);
    TraceRayHit beside = sun.rayTo(4100, 0);
    TraceRayHit beyondFar = sun.rayTo(0, 0, 5e5f);
    TraceRayHit away = sun.rayTo(0, 0);
    away.ray.directionX = -away.ray.directionX;
    away.ray.directionY = -away.ray.directionY;
    away.ray.directionZ = -away.ray.directionZ;
    for (TraceRayHit* rh : {&beside, &beyondFar, &away}) {
        const float far = rh->ray.farDistance;
        EXPECT_FALSE(intersectDiskEmitters(DiskEmitterList{}, *rh, &sun.instance));
        EXPECT_EQ(rh->ray.farDistance, far);
        EXPECT_EQ(rh->hit.instanceId, kInvalidGeometryId);
        EXPECT_EQ(rh->hit.geometryId, kInvalidGeometryId);
    }
    // No environment disk and an empty list; a disk of no radius.
    TraceRayHit straight = sun.rayTo(0, 0);
    EXPECT_FALSE(intersectDiskEmitters(DiskEmitterList{}, straight, nullptr));
    sun.disk.setRadius(0.0f);
    EXPECT_FALSE(intersectDiskEmitters(DiskEmitterList{}, straight, &sun.instance));
}

TEST(DiskEmitters, TheNearestDiskWins)
{
    FarDisk sun(5, {0, 0, 1}, 1e6, 8000.0f);
    FarDisk nearLight(12, {0, 0, 1}, 5e5, 100.0f);
    FarDisk farLight(13, {0, 0, 1}, 2e6, 100.0f);
    FarDisk aside(14, {1, 0, 0}, 5e5, 100.0f);
    // A list entry that is no disk is passed over.
    SphereSurface ball;
    Instance notADisk(15, ox::tovra_sdk::Node(), 0, &ball, Mat4d::identity(), nullptr, nullptr, 0u);
    const Instance* list[] = {&farLight.instance, &notADisk, &nearLight.instance, &aside.instance};
    const DiskEmitterList disks{list, 4};

    TraceRayHit rh = sun.rayTo(0, 0);
    ASSERT_TRUE(intersectDiskEmitters(disks, rh, &sun.instance));
    EXPECT_EQ(rh.hit.instanceId, 12u);
    EXPECT_NEAR(rh.ray.farDistance, 5e5, 1.0);

    // Beside the small lights only the sun is met.
    rh = sun.rayTo(1000, 0);
    ASSERT_TRUE(intersectDiskEmitters(disks, rh, &sun.instance));
    EXPECT_EQ(rh.hit.instanceId, 5u);

    // Without the environment's disk the list alone is tested.
    rh = sun.rayTo(0, 0);
    ASSERT_TRUE(intersectDiskEmitters(disks, rh, nullptr));
    EXPECT_EQ(rh.hit.instanceId, 12u);
    rh = aside.rayTo(0, 0);
    ASSERT_TRUE(intersectDiskEmitters(disks, rh, &sun.instance));
    EXPECT_EQ(rh.hit.instanceId, 14u);
}

TEST(DiskEmitters, AFoundDiskMeetsRaysAsItsInstanceDoes)
{
    FarDisk sun(5, {0.3, -0.4, 0.8}, 1e6, 4000.0f);
    SphereSurface ball;
    Instance notADisk(15, ox::tovra_sdk::Node(), 0, &ball, Mat4d::identity(), nullptr, nullptr, 0u);
    EXPECT_EQ(diskOf(notADisk), nullptr);
    ASSERT_EQ(diskOf(sun.instance), &sun.disk);
    // A hit, a ray beside the disk and one that ends before it: the same
    // record, to the bit, either way.
    for (const TraceRayHit& ray : {sun.rayTo(1500, -2500), sun.rayTo(4100, 0), sun.rayTo(0, 0, 5e5f)}) {
        TraceRayHit byInstance = ray;
        TraceRayHit byDisk = ray;
        EXPECT_EQ(intersectDiskInstance(byInstance, sun.instance),
                  intersectDisk(byDisk, sun.instance, *diskOf(sun.instance)));
        EXPECT_EQ(byDisk.ray.farDistance, byInstance.ray.farDistance);
        EXPECT_EQ(byDisk.hit.u, byInstance.hit.u);
        EXPECT_EQ(byDisk.hit.v, byInstance.hit.v);
        EXPECT_EQ(byDisk.hit.instanceId, byInstance.hit.instanceId);
        EXPECT_EQ(byDisk.hit.geometryId, byInstance.hit.geometryId);
    }
}

// Uniform in [-1, 1).
double signedUnit(ox::PcgRng& rng) { return 2.0 * double(rng.uniformFloat()) - 1.0; }

// A ray from `origin` through the world point `target`.
TraceRayHit rayThrough(const Vec3d& origin, const Vec3d& target)
{
    const Vec3d d = unit(target - origin);
    TraceRayHit rh;
    rh.ray.originX = float(origin.x);
    rh.ray.originY = float(origin.y);
    rh.ray.originZ = float(origin.z);
    rh.ray.directionX = float(d.x);
    rh.ray.directionY = float(d.y);
    rh.ray.directionZ = float(d.z);
    rh.ray.farDistance = 1e24f;
    return rh;
}

TEST(DiskEmitters, TheFarDiskConeTurnsAwayNoRayThatMeetsTheDisk)
{
    struct Case {
        Vec3d toward;
        double distance;
        float radius;
        double scale;
    };
    // A sun's size and distance, a wide disk, a scaled placement and one
    // straight up; the cone must pass every ray the exact test hits, from
    // any origin it takes, and still turn away the rays far from the disk.
    const Case cases[] = {{{0.3, -0.4, 0.8}, 1e6, 4000.0f, 1.0},
                          {{-0.7, 0.1, 0.2}, 1e5, 4000.0f, 1.0},
                          {{0.2, 0.9, -0.1}, 3e6, 500.0f, 7.5},
                          {{0.0, 0.0, 1.0}, 1e8, 4.6e5f, 1.0}};
    ox::PcgRng rng;
    for (const Case& c : cases) {
        FarDisk far(3, c.toward, c.distance, c.radius, c.scale);
        FarDiskCone cone;
        cone.prepare(far.instance, far.disk);
        ASSERT_GT(cone.originBound2, 0.0f) << c.distance;
        const double originBound = 1e-3 * c.distance;
        const double reach = double(c.radius) * c.scale;
        int hits = 0, turnedAway = 0;
        for (int i = 0; i < 20000; ++i) {
            // An origin anywhere in the ball the cone holds, often at its rim.
            Vec3d o(signedUnit(rng), signedUnit(rng), signedUnit(rng));
            const double len = std::sqrt(ox::math::dot(o, o));
            if (len == 0.0 || len > 1.0)
                continue;
            o = o * ((i % 4 == 0 ? 0.999 : len) * originBound / len);
            // A point on the disk out to just past its rim.
            const double x = 1.02 * signedUnit(rng), y = 1.02 * signedUnit(rng);
            const Vec3d target = far.direction * c.distance + (far.e1 * x + far.e2 * y) * reach;
            TraceRayHit rh = rayThrough(o, target);
            const bool passes = cone.mayHit(rh.ray);
            if (intersectDisk(rh, far.instance, far.disk)) {
                ++hits;
                EXPECT_TRUE(passes) << "origin " << o.x << " " << o.y << " " << o.z << ", disk point " << x << " "
                                    << y;
            }
            // The same origin looking well aside of the disk.
            const Vec3d aside = far.direction * c.distance + (far.e1 * (3.0 + x)) * reach * 30.0;
            turnedAway += cone.mayHit(rayThrough(o, aside).ray) ? 0 : 1;
        }
        EXPECT_GT(hits, 5000);
        EXPECT_GT(turnedAway, 5000);
    }
}

TEST(DiskEmitters, TheFarDiskConeLeavesNearDisksAndFarOriginsToTheExactTest)
{
    // A disk too near for its size: no quick test at all.
    FarDisk near(3, {0.3, -0.4, 0.8}, 100.0, 40.0f);
    FarDiskCone nearCone;
    nearCone.prepare(near.instance, near.disk);
    EXPECT_LT(nearCone.originBound2, 0.0f);
    TraceRayHit away = rayThrough(Vec3d(0, 0, 0), near.direction * -1.0);
    EXPECT_TRUE(nearCone.mayHit(away.ray));

    // A far disk, but a ray from outside the origins the cone holds.
    FarDisk sun(5, {0.3, -0.4, 0.8}, 1e6, 4000.0f);
    FarDiskCone cone;
    cone.prepare(sun.instance, sun.disk);
    EXPECT_FALSE(cone.mayHit(rayThrough(Vec3d(0, 0, 0), sun.direction * -1.0).ray));
    EXPECT_TRUE(cone.mayHit(rayThrough(Vec3d(2000, 0, 0), sun.direction * -1e6).ray));
}

} // namespace
