// The sun state an environment takes from the sun's disk instance
// (direction, elevation, azimuth, size, multiplier, horizon band) against
// hand-computed values, and the escaping-ray tests against the sun disk in
// double and single precision.

#include <cmath>

#include <gtest/gtest.h>

#include "engine/geometry/disk_surface.h"
#include "engine/geometry/render_instance.h"
#include "engine/lights/emitter_directional.h"
#include "engine/lights/environment.h"
#include "engine/lights/sun_horizon.h"
#include "material_test_support.h"

namespace {

using namespace ox::tovra;
using material_test::NodeScope;
using ox::math::Vec3d;
using ox::math::Vec3f;
using Mat4d = ox::math::MatT<4, double>;

// The smallest concrete environment the tests can build: radiance() clears its output and returns
// -1 without reading the wavelengths, direction, position or role. Its use is the inherited sun
// member, which the disk tests read through the environment pointer.
class PlainEnvironment : public Environment {
public:
    bool isAnalytic() const override { return true; }
    ox::i32 radiance(Lanes8& out, const WavelengthSet&, const Vec3f&, const ox::math::Vec2f&,
                     EnvironmentRole) const override
    {
        out = Lanes8{};
        return -1;
    }
};

// Divides by the length, so a zero vector gives non-finite components; callers pass non-zero
// vectors.
Vec3d unit(const Vec3d& v) { return v / std::sqrt(ox::math::dot(v, v)); }

// A placement whose local +z is the world direction -toSun (the disk faces
// the scene), scaled by k and moved to toSun · distance.
Mat4d sunPlacement(const Vec3d& toSun, double k, double distance, Vec3d* e1 = nullptr, Vec3d* e2 = nullptr)
{
    const Vec3d n = unit(toSun) * -1.0;
    // The helper must not be nearly parallel to n, or the cross product below shrinks towards zero
    // and cannot be normalised. For toSun (0, 0, 1), n.z is -1, so the x axis is chosen, giving a
    // = (0, 1, 0) and b = (1, 0, 0).
    const Vec3d helper = std::fabs(n.z) < 0.9 ? Vec3d(0, 0, 1) : Vec3d(1, 0, 0);
    const Vec3d a = unit(ox::math::cross(helper, n));
    const Vec3d b = ox::math::cross(n, a);
    Mat4d m = Mat4d::identity();
    const Vec3d t = unit(toSun) * distance;
    for (int r = 0; r < 3; ++r) {
        // Columns 0 to 2 are the axes a, b and n, each scaled by k; column 3 is the unscaled
        // translation. A local point (x, y, 0) therefore lands at t + a·kx + b·ky, the same sum
        // DiskWorld::rayTo() builds.
        m(r, 0) = (r == 0 ? a.x : r == 1 ? a.y : a.z) * k;
        m(r, 1) = (r == 0 ? b.x : r == 1 ? b.y : b.z) * k;
        m(r, 2) = (r == 0 ? n.x : r == 1 ? n.y : n.z) * k;
        m(r, 3) = r == 0 ? t.x : r == 1 ? t.y : t.z;
    }
    // The axes are handed back at unit length, without k, so callers must apply the scale
    // themselves.
    if (e1)
        *e1 = a;
    if (e2)
        *e2 = b;
    return m;
}

TEST(SunHorizon, DirectionElevationAndAzimuth)
{
    // Theta is measured from the zenith, so sinE is checked against cosTheta and cosE against
    // sinTheta. ay and ax are the direction's y and x divided by cosE: for (0.48, 0.64, 0.6) that
    // is 0.64 / 0.8 = 0.8 and 0.48 / 0.8 = 0.6. Overhead that would be 0 / 0, and the expected
    // pair is 1, 0. Below the horizon cosE is held at 1, so x = 0.6 stays 0.6.
    struct Case {
        Vec3d toSun;
        float sinE, cosE, ay, ax;
    };
    const Case cases[] = {
        {{0, 0, 1}, 1, 0, 1, 0},               // overhead
        {{0.48, 0.64, 0.6}, 0.6f, 0.8f, 0.8f, 0.6f},
        {{0, -0.6, 0.8}, 0.8f, 0.6f, -1, 0},
        {{1, 0, 0}, 0, 1, 0, 1},               // on the horizon
        {{0.6, 0, -0.8}, 0, 1, 0, 0.6f},       // below: elevation 0, azimuth the direction's x, y
        {{0, 0, -1}, 0, 1, 0, 0},
    };
    DiskSurface disk;
    disk.setRadius(1.0f);
    EmitterDirectional emitter;
    for (const Case& c : cases) {
        // The scale of 3 and distance of 100 must not show in the results: the expected direction
        // is the unit vector whatever the placement's size.
        const Instance instance(3, ox::tovra_sdk::Node(), 0, &disk, sunPlacement(c.toSun, 3.0, 100.0), &emitter,
                                nullptr, 0u);
        SunLight sun;
        sun.set(&instance);
        EXPECT_EQ(sun.intersector, &disk);
        EXPECT_EQ(sun.material, &emitter);
        EXPECT_EQ(sun.instance, &instance);
        const Vec3d s = unit(c.toSun);
        EXPECT_NEAR(sun.direction.x, s.x, 1e-6);
        EXPECT_NEAR(sun.direction.y, s.y, 1e-6);
        EXPECT_NEAR(sun.direction.z, s.z, 1e-6);
        EXPECT_NEAR(sun.cosTheta, c.sinE, 2e-6) << s.x << " " << s.y << " " << s.z;
        EXPECT_NEAR(sun.sinTheta, c.cosE, 2e-6);
        EXPECT_NEAR(sun.sinPhi, c.ay, 2e-6);
        EXPECT_NEAR(sun.cosPhi, c.ax, 2e-6);
        // An unbound emitter: the reference sun's size, multiplier 1, no band.
        EXPECT_NEAR(sun.sizeFactor, 1.0f, 1e-6f);
        EXPECT_EQ(sun.skyScale, 1.0f);
        EXPECT_EQ(sun.horizonTerm, 0.0f);
    }
}

// After set(nullptr) the direction and angles still describe the previous sun, so a reader has to
// check the pointers before trusting the numbers.
TEST(SunHorizon, NullInstanceClearsOnlyThePointers)
{
    DiskSurface disk;
    EmitterDirectional emitter;
    const Instance instance(3, ox::tovra_sdk::Node(), 0, &disk, sunPlacement({0, 0.6, 0.8}, 1, 10), &emitter,
                            nullptr, 0u);
    SunLight sun;
    sun.set(&instance);
    sun.set(nullptr);
    EXPECT_EQ(sun.intersector, nullptr);
    EXPECT_EQ(sun.material, nullptr);
    EXPECT_EQ(sun.instance, nullptr);
    EXPECT_NEAR(sun.cosTheta, 0.8f, 1e-6f);
    EXPECT_NEAR(sun.direction.y, 0.6f, 1e-6f);
}

TEST(SunHorizon, HorizonSizeAndMultiplierFromTheEmitter)
{
    // Size and horizon are in degrees. sizeFactor is the size over the reference size, so 1.0
    // gives about 1.877, and horizonTerm is cos(horizon) - 1, which is 0 without a band and
    // negative with one.
    struct Case {
        const char* type;
        double size, horizon, multiplier;
        float sizeFactor, horizonTerm;
    };
    // Also the expected value for the 60 degree row, where an unclamped angle would give cos(60°)
    // - 1 = -0.5.
    const float term45 = std::cos(45.0f * 0.017453292f) - 1.0f;
    const Case cases[] = {
        {"sun", 0.5327457906377089, 0, 1, 1.0f, 0.0f},
        {"sun", 0.5327457906377089, 10, 2.5, 1.0f, std::cos(10.0f * 0.017453292f) - 1.0f},
        {"sun", 1.0, 45, 1, float(1.0 / 0.5327457906377089), term45},
        {"sun", 0.5327457906377089, 60, 1, 1.0f, term45},  // held at 45°
        {"sun", 0.5327457906377089, -5, 1, 1.0f, 0.0f},    // nothing below 0
        {"directionalLight", 1.0, 0, 3, float(1.0 / 0.5327457906377089), 0.0f},
    };
    EXPECT_NEAR(term45, -0.29289f, 1e-5f);
    for (const Case& c : cases) {
        NodeScope node(c.type);
        node.in("size") = c.size;
        node.in("multiplier") = c.multiplier;
        // Rows with a horizon of 0 leave the input unset, so they cover an emitter node on which
        // the parameter was never given.
        if (c.horizon != 0)
            node.in("horizon") = c.horizon;
        EmitterDirectional emitter(node.node);
        // The node's inputs are filled in and the emitter prepared before set() below, because the
        // sun takes its size, band and multiplier from the emitter at that point.
        emitter.prepare();
        DiskSurface disk;
        const Instance instance(3, ox::tovra_sdk::Node(), 0, &disk, sunPlacement({0, 0, 1}, 1, 10), &emitter,
                                nullptr, 0u);
        SunLight sun;
        sun.set(&instance);
        EXPECT_NEAR(sun.sizeFactor, c.sizeFactor, 1e-5f) << c.type << " " << c.size;
        EXPECT_NEAR(sun.horizonTerm, c.horizonTerm, 1e-6f) << c.horizon;
        EXPECT_EQ(sun.skyScale, emitter.multiplier);
        EXPECT_FLOAT_EQ(sun.skyScale, float(c.multiplier));
    }
    // The two pinned figures: the reference sun is 1, one degree is ~1.877.
    EXPECT_NEAR(1.0 * 0.017453292519943295 * kSunSizePerRadian, 1.877, 1e-3);
}

// ---- escaping rays -----------------------------------------------------------------

struct DiskWorld {
    // The instance and environment.sun keep pointers to the sibling members, so a copied DiskWorld
    // would still refer to the original's disk and emitter. Use it in place.
    DiskSurface disk;
    EmitterDirectional emitter;
    PlainEnvironment environment;
    // Kept at unit length because rayTo() multiplies it by distance directly, while sunPlacement()
    // normalises its own copy.
    Vec3d toSun = unit({0.3, -0.4, 0.8});
    Vec3d e1, e2;
    // With the local radius of 0.5, a scale of 40 gives a disk of world radius 20, centred 1000
    // units from the origin.
    double k = 40.0, distance = 1000.0;
    Instance instance;

    DiskWorld()
    {
        disk.setRadius(0.5f);
        // This must come before environment.sun.set(), which derives the sun state from the
        // placement; it also fills e1 and e2 for rayTo().
        instance.setup(5, ox::tovra_sdk::Node(), 0, &disk, sunPlacement(toSun, k, distance, &e1, &e2), &emitter,
                       nullptr, 0u);
        environment.sun.set(&instance);
    }

    // A world ray from `origin` to the disk point at local (x, y).
    Ray rayTo(const Vec3d& origin, double x, double y) const
    {
        const Vec3d target = toSun * distance + e1 * (k * x) + e2 * (k * y);
        // The direction is normalised, so a hit's t is a world distance that can be compared with
        // the length of target - origin.
        return Ray{origin, unit(target - origin)};
    }
};

TraceRayHit floatRay(const Ray& ray, float far = 1e30f)
{
    TraceRayHit rh;
    rh.ray.originX = float(ray.origin.x);
    rh.ray.originY = float(ray.origin.y);
    rh.ray.originZ = float(ray.origin.z);
    rh.ray.directionX = float(ray.direction.x);
    rh.ray.directionY = float(ray.direction.y);
    rh.ray.directionZ = float(ray.direction.z);
    rh.ray.farDistance = far;
    return rh;
}

TEST(SunHorizon, EscapingRaysMeetTheSunDiskInBothPrecisions)
{
    DiskWorld w;
    // The points lie inside the local radius of 0.5; the last is about 0.461 from the centre.
    // Origins away from zero make the test depend on the ray's position as well as its direction.
    const struct {
        Vec3d origin;
        double x, y;
    } cases[] = {{{0, 0, 0}, 0, 0}, {{1, 2, -3}, 0.3, -0.2}, {{-5, 4, 2}, -0.45, 0.1}};
    for (const auto& c : cases) {
        const Ray ray = w.rayTo(c.origin, c.x, c.y);
        const Vec3d target = w.toSun * w.distance + w.e1 * (w.k * c.x) + w.e2 * (w.k * c.y);
        const double exact = std::sqrt(ox::math::dot(target - c.origin, target - c.origin));
        RayHit hit;
        // A stale value, so the check for 0 below shows that the hit wrote the field.
        hit.primId = 7;
        ASSERT_TRUE(intersectDiskLights(hit, ray, &w.environment));
        EXPECT_EQ(hit.primId, 0u);
        EXPECT_EQ(hit.instanceIndex, 5u);
        EXPECT_NEAR(hit.t, exact, 1e-9 * exact);
        // With radius 0.5 the disk spans one unit, so u = 0.5 + x and v = 0.5 - y, v running
        // against local y. The point (0.3, -0.2) gives (0.8, 0.7).
        EXPECT_NEAR(hit.u, 0.5 + c.x, 1e-6);
        EXPECT_NEAR(hit.v, 0.5 - c.y, 1e-6);

        TraceRayHit rh = floatRay(ray);
        ASSERT_TRUE(intersectDiskLightsFloat(rh, &w.environment));
        EXPECT_EQ(rh.hit.primitiveId, 0u);
        EXPECT_EQ(rh.hit.geometryId, 0u);
        EXPECT_EQ(rh.hit.instanceId, 5u);
        // The same distance and point as the double test.
        EXPECT_NEAR(rh.ray.farDistance, hit.t, 1e-5 * hit.t);
        EXPECT_NEAR(rh.hit.u, hit.u, 1e-4);
        EXPECT_NEAR(rh.hit.v, hit.v, 1e-4);
    }
}

TEST(SunHorizon, RaysThatMissTheSun)
{
    DiskWorld w;
    // Beside the disk, away from it, parallel to it, and beyond tfar.
    const Ray beside = w.rayTo({0, 0, 0}, 0.6, 0.0);
    const Ray away{{0, 0, 0}, w.toSun * -1.0};
    // e1 lies in the disk's plane, so the ray's dot product with the normal is zero up to
    // rounding.
    const Ray parallel{{0, 0, 0}, w.e1};
    for (const Ray& ray : {beside, away, parallel}) {
        RayHit hit;
        hit.primId = 3;
        EXPECT_FALSE(intersectDiskLights(hit, ray, &w.environment));
        // A miss in double precision must overwrite the stale primId, whereas the float version
        // below must leave farDistance as it was.
        EXPECT_EQ(hit.primId, kInvalidGeometryId);
        EXPECT_EQ(hit.t, double(1e24f));
        TraceRayHit rh = floatRay(ray);
        EXPECT_FALSE(intersectDiskLightsFloat(rh, &w.environment));
        EXPECT_EQ(rh.ray.farDistance, 1e30f);
    }
    // Aimed at the centre, but the ray ends at 500 and the disk is 1000 away.
    TraceRayHit near = floatRay(w.rayTo({0, 0, 0}, 0, 0), 500.0f);
    EXPECT_FALSE(intersectDiskLightsFloat(near, &w.environment));

    // A role without a sun emitter (or without an environment) sees nothing.
    const Ray straight = w.rayTo({0, 0, 0}, 0, 0);
    // Only the material is cleared; the intersector and instance remain set, so this pointer alone
    // must be enough to switch the sun off.
    w.environment.sun.material = nullptr;
    RayHit hit;
    EXPECT_FALSE(intersectDiskLights(hit, straight, &w.environment));
    EXPECT_EQ(hit.primId, kInvalidGeometryId);
    TraceRayHit rh = floatRay(straight);
    EXPECT_FALSE(intersectDiskLightsFloat(rh, &w.environment));
    EXPECT_FALSE(intersectDiskLights(hit, straight, nullptr));
    EXPECT_FALSE(intersectDiskLightsFloat(rh, nullptr));

    // A sun disk of no radius is met by no ray.
    w.environment.sun.set(&w.instance);
    // The set() call above restores the material, so the miss comes from the radius alone. The
    // radius changes after set(), so the test depends on the disk's current value, and the ray
    // through the exact centre is the hardest case for a zero radius.
    w.disk.setRadius(0.0f);
    rh = floatRay(straight);
    EXPECT_FALSE(intersectDiskLightsFloat(rh, &w.environment));
}

} // namespace
