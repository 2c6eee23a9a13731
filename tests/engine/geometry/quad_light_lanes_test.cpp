// The light samples of a one-quad light drawn eight receivers at a time equal
// those of Mesh::sampleQuadLight one at a time, to the bit, with the light
// stage's density and shading side tests: random receivers around a
// non-planar quad (surface points with and without a shading normal, points
// on no surface, points on the light itself, either or both sides accepted)
// under identity, moved and mirrored instances, in batches of every size up
// to a stage's; only a single quad with an area is taken in lanes, and a
// light that is not is still answered as one sample at a time.

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <ox/pcg_rng.h>

#include "engine/geometry/quad_light_lanes.h"
#include "tests/engine/world_test_support.h"

namespace ox::tovra::test {
namespace {

math::Vec3f randomDirection(PcgRng& rng)
{
    const float z = 2.0f * rng.uniformFloat() - 1.0f;
    const float phi = 6.2831853f * rng.uniformFloat();
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return math::Vec3f(r * std::cos(phi), r * std::sin(phi), z);
}

// A receiver somewhere around the light (now and then on the very point it
// samples, or on no surface), with the shading normal the side test takes.
struct Receiver {
    SurfaceHit hit;
    math::Vec3f frameNormal;
    math::Vec2f u;
    u32 accept = 0;
};

Receiver randomReceiver(PcgRng& rng, const MeshLight& light)
{
    Receiver r;
    const float edge = rng.uniformFloat();
    if (edge < 0.03f) {
        r.u = math::Vec2f(0.0f, 0.0f);
    } else if (edge < 0.06f) {
        const float x = rng.uniformFloat();
        r.u = math::Vec2f(x, 1.0f - x); // on the halves' shared edge
    } else {
        r.u = math::Vec2f(rng.uniformFloat(), rng.uniformFloat());
    }
    const math::Vec3f w(8.0f * rng.uniformFloat() - 4.0f, 8.0f * rng.uniformFloat() - 4.0f,
                        8.0f * rng.uniformFloat() - 4.0f);
    const math::Vec3f n = randomDirection(rng);
    r.hit.setOffsetPoints(w, n, 10.0f * rng.uniformFloat());
    r.hit.geometricNormal = n;
    const float kind = rng.uniformFloat();
    if (kind < 0.4f) {
        r.hit.flags = SurfaceHit::kShadingNormal;
        r.hit.shadingNormal = randomDirection(rng);
    } else if (kind < 0.45f) {
        r.hit.flags = SurfaceHit::kNoSurface;
    } else {
        r.hit.flags = SurfaceHit::kGeometricNormal;
        r.hit.shadingNormal = n;
    }
    if (rng.uniformFloat() < 0.05f) {
        // At the point its pair samples: no distance at all.
        LightSample s;
        s.instance = light.instance.get();
        s.flags = LightSample::kAcceptFront | LightSample::kAcceptBack;
        SurfaceHit far = r.hit;
        far.flags = SurfaceHit::kNoSurface;
        far.point = math::Vec3f(100.0f, 0.0f, 0.0f);
        light.mesh->sampleQuadLight(s, far, 0.0f, r.u);
        r.hit.point = r.hit.above = r.hit.below = s.position;
    }
    r.frameNormal = rng.uniformFloat() < 0.5f ? r.hit.shadingNormal : randomDirection(rng);
    const float sides = rng.uniformFloat();
    r.accept = sides < 0.4f   ? u32(LightSample::kAcceptFront)
               : sides < 0.7f ? u32(LightSample::kAcceptBack)
                              : u32(LightSample::kAcceptFront | LightSample::kAcceptBack);
    return r;
}

TEST(QuadLightLanes, SamplesMatchTheOneSampleFormToTheBit)
{
    // A non-planar quad, near the origin (left as it is under the identity)
    // and with a corner of x = -0.
    const std::vector<math::Vec3f> points = {{-0.0f, -1, 3}, {-1, -3, 3}, {-2, -1, 3.5f}, {-1, 1, 3}};
    struct Case {
        const char* name;
        math::MatT<4, double> xform;
        math::Vec4u quad;
    };
    const math::Vec4u quad(0, 1, 2, 3), triangle(0, 1, 2, 2);
    const Case cases[] = {
        {"identity", math::MatT<4, double>::identity(), quad},
        {"moved", rotationX(0.3) * translation(0, 0, 2) * scaling(1.0, 2.0, 1.0), quad},
        {"mirrored", rotationZ(1.1) * scaling(-1.5, 0.7, 1.2), quad},
        // Not taken in lanes: drawn one at a time all the same.
        {"a quad that is a triangle", rotationX(0.3), triangle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshLight light(makeMesh(points, {c.quad}), c.xform);
        ASSERT_EQ(quadLightLanesFit(*light.mesh, *light.instance), c.quad.z != c.quad.w);
        PcgRng rng(7, 3);
        for (u32 count = 1; count <= 32; ++count) {
            std::vector<Receiver> receivers;
            for (u32 k = 0; k < count; ++k)
                receivers.push_back(randomReceiver(rng, light));
            std::vector<LightSample> lanes(count), single(count);
            std::vector<QuadLightJob> jobs;
            for (u32 k = 0; k < count; ++k) {
                for (LightSample* s : {&lanes[k], &single[k]}) {
                    s->instance = light.instance.get();
                    s->flags = receivers[k].accept;
                }
                jobs.push_back(QuadLightJob{&receivers[k].hit, &receivers[k].u, &receivers[k].frameNormal, &lanes[k]});
            }
            bool drawn[32];
            sampleQuadLightLanes(*light.mesh, *light.instance, jobs.data(), count, drawn);
            for (u32 k = 0; k < count; ++k) {
                LightSample& s = single[k];
                const bool expected = light.mesh->sampleQuadLight(s, receivers[k].hit, 0.0f, receivers[k].u) &
                                      (s.pdf > 0.0f) & s.onShadingSide(receivers[k].frameNormal);
                EXPECT_EQ(drawn[k], expected) << "receiver " << k << " of " << count;
                EXPECT_EQ(std::memcmp(&lanes[k], &s, sizeof(LightSample)), 0) << "receiver " << k << " of " << count;
            }
        }
    }
}

TEST(QuadLightLanes, OnlyASingleQuadWithAnAreaIsTaken)
{
    const std::vector<math::Vec3f> points = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {2, 0, 1}, {2, 1, 1}};
    struct Case {
        const char* name;
        std::vector<math::Vec4u> quads;
        std::vector<math::Vec3u> triangles;
        bool taken;
    };
    const Case cases[] = {
        {"one quad", {{0, 1, 2, 3}}, {}, true},
        {"two quads", {{0, 1, 2, 3}, {1, 4, 5, 2}}, {}, false},
        {"a quad that is a triangle", {{0, 1, 2, 2}}, {}, false},
        {"a quad without area", {{0, 1, 1, 0}}, {}, false},
        {"triangles", {}, {{0, 1, 2}, {0, 2, 3}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshLight light(makeMesh(points, c.quads, c.triangles), math::MatT<4, double>::identity());
        EXPECT_EQ(quadLightLanesFit(*light.mesh, *light.instance), c.taken);
    }
}

} // namespace
} // namespace ox::tovra::test
