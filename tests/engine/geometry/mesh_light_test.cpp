// Meshes as lights and their face geometry: solid-angle and area sampling
// against closed forms, uniformity of the area sampler, pdfs matching the
// samplers, degenerate faces, UV interpolation and flips, and hit frames.

#include <bit>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <ox/pcg_rng.h>

#include "engine/geometry/light_sample.h"
#include "engine/geometry/mesh_faces.h"
#include "tests/engine/chi_square.h"
#include "tests/engine/world_test_support.h"

namespace ox::tovra::test {
namespace {

using V3 = math::Vec3d;

// Solid angle of the triangle (a, b, c) seen from the origin (Van Oosterom
// and Strackee), in double.
double solidAngle(const V3& a, const V3& b, const V3& c)
{
    const double la = std::sqrt(math::dot(a, a)), lb = std::sqrt(math::dot(b, b)), lc = std::sqrt(math::dot(c, c));
    const double num = std::fabs(math::dot(a, math::cross(b, c)));
    const double den = la * lb * lc + math::dot(a, b) * lc + math::dot(a, c) * lb + math::dot(b, c) * la;
    return 2.0 * std::atan2(num, den);
}

SurfaceHit receiverAtOrigin()
{
    SurfaceHit r;
    r.geometricNormal = r.shadingNormal = math::Vec3f(0, 0, 1);
    return r;
}

// The triangle of the closed form, wound so its normal faces the origin.
const std::vector<math::Vec3f> kTriangle = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}};
constexpr double kTriangleSolidAngle = 0.3398369;

TEST(MeshLight, SolidAngleSamplingOfANearTriangle)
{
    MeshLight light(makeMesh(kTriangle, {}, {{0, 1, 2}}), math::MatT<4, double>::identity());
    const SurfaceHit receiver = receiverAtOrigin();
    // Sub-triangles (corner and middle) for the uniformity check.
    const V3 a(0, 0, 1), b(0, 1, 1), c(1, 0, 1);
    const V3 ab = (a + b) * 0.5, bc = (b + c) * 0.5, ca = (c + a) * 0.5;
    const V3 parts[4][3] = {{a, ab, ca}, {ab, b, bc}, {ca, bc, c}, {ab, bc, ca}};
    std::vector<double> probabilities;
    for (const auto& p : parts)
        probabilities.push_back(solidAngle(p[0], p[1], p[2]) / kTriangleSolidAngle);
    EXPECT_NEAR(solidAngle(a, b, c), kTriangleSolidAngle, 1e-7);

    PcgRng rng(1, 2);
    double sum = 0, sum2 = 0;
    int n = 0;
    const double p = chiSquareDiscrete(
        [&]() -> int {
            LightSample s;
            s.instance = light.instance.get();
            s.flags = LightSample::kAcceptFront;
            if (!light.mesh->sampleLight(s, receiver, rng.uniformFloat(), math::Vec2f(rng.uniformFloat(), rng.uniformFloat())))
                return -1;
            EXPECT_FALSE(s.flags & LightSample::kPerArea);
            const double estimate = 1.0 / s.pdf; // solid angle per sample
            sum += estimate;
            sum2 += estimate * estimate;
            ++n;
            // Which part does the direction cross?
            const V3 d(s.direction.x, s.direction.y, s.direction.z);
            const V3 hitPoint = d / d.z; // the plane z = 1
            const double x = hitPoint.x, y = hitPoint.y;
            if (x < 0.5 && y < 0.5 && x + y < 0.5)
                return 0;
            if (y >= 0.5)
                return 1;
            if (x >= 0.5)
                return 2;
            return 3;
        },
        probabilities, 200000);
    EXPECT_GT(p, 0.01);
    ASSERT_GT(n, 190000);
    const double mean = sum / n;
    const double sigma = std::sqrt(std::max(sum2 / n - mean * mean, 0.0) / n);
    EXPECT_LE(std::fabs(mean - kTriangleSolidAngle), 3 * sigma + 1e-6);

    // lightPdf gives the sampler's density.
    LightPdfQuery q;
    q.instance = light.instance.get();
    q.flags = LightSample::kAcceptFront | LightSample::kPerArea;
    q.primitive = 0;
    ASSERT_TRUE(light.mesh->lightPdf(q));
    EXPECT_NEAR(1.0 / q.pdf, kTriangleSolidAngle, 1e-5);
    EXPECT_FALSE(q.flags & LightSample::kPerArea);
}

TEST(MeshLight, AreaSamplingEstimatesTheSameSolidAngle)
{
    // The same triangle as a polygon (a, b, c, c): sampled by area.
    MeshLight light(makeMesh(kTriangle, {{0, 1, 2, 2}}), math::MatT<4, double>::identity());
    EXPECT_NEAR(light.record.totalArea, 0.5f, 1e-7f);
    const SurfaceHit receiver = receiverAtOrigin();
    PcgRng rng(4, 9);
    double sum = 0, sum2 = 0;
    const int n = 400000;
    for (int i = 0; i < n; ++i) {
        LightSample s;
        s.instance = light.instance.get();
        s.flags = LightSample::kAcceptFront;
        double estimate = 0;
        if (light.mesh->sampleLight(s, receiver, rng.uniformFloat(), math::Vec2f(rng.uniformFloat(), rng.uniformFloat()))) {
            EXPECT_TRUE(s.flags & LightSample::kPerArea);
            estimate = s.geometryFactor / s.pdf;
        }
        sum += estimate;
        sum2 += estimate * estimate;
    }
    const double mean = sum / n;
    const double sigma = std::sqrt((sum2 / n - mean * mean) / n);
    EXPECT_LE(std::fabs(mean - kTriangleSolidAngle), 3 * sigma) << mean << " ± " << sigma;
}

// Area samples of a non-planar quad (both halves), of a quad whose last two
// corners coincide and of the same shape as two far triangles carry exactly
// the point, world normal and pdf the per-sample expressions give, although
// normals, pdfs and shapes are stored at setup; under an identity transform
// the point is not transformed, yet -0 still comes out as +0.
TEST(MeshLight, AreaSamplesMatchThePerSampleTransformToTheBit)
{
    const std::vector<math::Vec3f> points = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0.5f}, {1, -1, 0}};
    // The first corner has x = -0, and every term of x at u = (0, 0) is -0.
    const std::vector<math::Vec3f> nearPoints = {{-0.0f, -1, 3}, {-1, -3, 3}, {-2, -1, 3.5f}, {-1, 1, 3}};
    const math::MatT<4, double> moved = rotationX(0.3) * translation(0, 0, 30) * scaling(1.0, 2.0, 1.0);
    const math::MatT<4, double> identity = math::MatT<4, double>::identity();
    const math::Vec3f up(0, 0, 1);
    enum Kind { kQuad, kQuadTriangle, kTriangles };
    struct Case {
        const char* name;
        Kind kind;
        bool untransformed;
        math::Vec2f u;
    };
    const Case cases[] = {
        {"quad, first half", kQuad, false, {0.2f, 0.3f}},
        {"quad, second half", kQuad, false, {0.7f, 0.6f}},
        {"quad, first half, untransformed", kQuad, true, {0.2f, 0.3f}},
        {"quad, second half, untransformed", kQuad, true, {0.7f, 0.6f}},
        {"quad, corner with -0, untransformed", kQuad, true, {0.0f, 0.0f}},
        {"quad as a triangle", kQuadTriangle, false, {0.4f, 0.3f}},
        {"triangles, first", kTriangles, false, {0.4f, 0.3f}},
        {"triangles, second", kTriangles, false, {0.9f, 0.1f}},
    };
    const auto bits = [](float v) { return std::bit_cast<u32>(v); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<math::Vec3f>& p = c.untransformed ? nearPoints : points;
        std::unique_ptr<Mesh> mesh = c.kind == kQuad           ? makeMesh(p, {{0, 1, 2, 3}})
                                     : c.kind == kQuadTriangle ? makeMesh(p, {{0, 1, 3, 3}})
                                                               : makeMesh(p, {}, {{0, 1, 3}, {1, 2, 3}});
        MeshLight light(std::move(mesh), c.untransformed ? identity : moved);
        LightSample s;
        s.instance = light.instance.get();
        s.flags = LightSample::kAcceptFront;
        const float x = c.u.x < 0.5f ? 0.25f : 0.75f; // the triangle case picks by x
        ASSERT_TRUE(light.mesh->sampleLight(s, receiverAtOrigin(), x, c.u));
        ASSERT_TRUE(s.flags & LightSample::kPerArea);
        math::Vec3f local, normal;
        if (c.kind == kQuad) {
            const math::Vec3f &a = p[0], &b = p[1], &cc = p[2], &d = p[3];
            const bool first = 1.0f - c.u.x - c.u.y >= 0.0f;
            local = first ? a * (1.0f - c.u.x - c.u.y) + b * c.u.x + d * c.u.y
                          : cc * (c.u.x + c.u.y - 1.0f) + d * (1.0f - c.u.x) + b * (1.0f - c.u.y);
            normal = first ? meshgeo::unitOr(math::cross(b - a, d - a), up)
                           : meshgeo::unitOr(math::cross(d - cc, b - cc), up);
        } else {
            const math::Vec3u t = c.kind == kQuadTriangle ? math::Vec3u(0, 1, 3) : light.mesh->_vTriangles[s.primitive];
            const math::Vec3f &a = p[t.x], &b = p[t.y], &cc = p[t.z];
            const float r = std::sqrt(c.u.x);
            const float b1 = (1.0f - c.u.y) * r, b2 = c.u.y * r;
            local = a * (1.0f - b1 - b2) + b * b1 + cc * b2;
            normal = meshgeo::unitOr(math::cross(b - a, cc - a), up);
        }
        const math::Vec3f position = meshgeo::affineTimes(light.instance->xformF, local);
        const math::Vec3f world = safeNormalize(meshgeo::transposeTimes(light.instance->inverseXformF, normal));
        EXPECT_EQ(bits(s.position.x), bits(position.x));
        EXPECT_EQ(bits(s.position.y), bits(position.y));
        EXPECT_EQ(bits(s.position.z), bits(position.z));
        EXPECT_EQ(bits(s.normal.x), bits(world.x));
        EXPECT_EQ(bits(s.normal.y), bits(world.y));
        EXPECT_EQ(bits(s.normal.z), bits(world.z));
        if (c.kind != kTriangles) {
            EXPECT_EQ(bits(s.pdf), bits(1.0f / light.record.areas[0]));
        }
        // The direct quad sampler of a plain quad mesh gives the same sample.
        ASSERT_EQ(light.mesh->samplesStoredQuads(), c.kind != kTriangles);
        if (c.kind == kTriangles)
            continue;
        LightSample direct;
        direct.instance = s.instance;
        direct.flags = LightSample::kAcceptFront;
        ASSERT_TRUE(light.mesh->sampleQuadLight(direct, receiverAtOrigin(), x, c.u));
        const float mine[] = {direct.position.x,  direct.position.y,  direct.position.z, direct.normal.x,
                              direct.normal.y,    direct.normal.z,    direct.direction.x, direct.direction.y,
                              direct.direction.z, direct.uv.x,        direct.uv.y,        direct.pdf,
                              direct.geometryFactor, direct.distance};
        const float theirs[] = {s.position.x,  s.position.y,  s.position.z,  s.normal.x,    s.normal.y,
                                s.normal.z,    s.direction.x, s.direction.y, s.direction.z, s.uv.x,
                                s.uv.y,        s.pdf,         s.geometryFactor, s.distance};
        for (u64 k = 0; k < std::size(mine); ++k)
            EXPECT_EQ(bits(mine[k]), bits(theirs[k])) << "field " << k;
        EXPECT_EQ(direct.primitive, s.primitive);
        EXPECT_EQ(direct.flags, s.flags);
    }
}

// A scene update that moves a light mesh's points prepares its light sampling
// again before the next render: its samples then lie on the moved quad, not
// on the quad kept from before.
TEST(MeshLight, MovedPointsAreSampledOnceTheLightIsPreparedAgain)
{
    const std::vector<math::Vec3f> before = {{-1, -1, 3}, {-1, 1, 3}, {1, 1, 3}, {1, -1, 3}};
    const std::vector<math::Vec3f> after = {{-2, -1, 4}, {-1, 2, 4}, {2, 1, 4.5f}, {1, -2, 4}};
    const math::MatT<4, double> identity = math::MatT<4, double>::identity();
    const auto bits = [](float v) { return std::bit_cast<u32>(v); };
    MeshLight light(makeMesh(before, {{0, 1, 2, 3}}), identity);
    for (u32 i = 0; i < 4; ++i)
        light.mesh->_vVertices[i] = after[i];
    light.mesh->updateBounds();
    // As the world preparation does for every light before a render.
    light.mesh->setupSphericalRectangle(*light.instance);
    light.mesh->prepareLightSampling(*light.instance);
    const math::Vec2f us[] = {{0.2f, 0.3f}, {0.7f, 0.6f}};
    for (const math::Vec2f& u : us) {
        SCOPED_TRACE(testing::Message() << "u = " << u.x << ", " << u.y);
        LightSample s;
        s.instance = light.instance.get();
        s.flags = LightSample::kAcceptFront;
        ASSERT_TRUE(light.mesh->sampleLight(s, receiverAtOrigin(), 0.5f, u));
        const math::Vec3f &a = after[0], &b = after[1], &c = after[2], &d = after[3];
        const bool first = 1.0f - u.x - u.y >= 0.0f;
        const math::Vec3f p = first ? a * (1.0f - u.x - u.y) + b * u.x + d * u.y
                                    : c * (u.x + u.y - 1.0f) + d * (1.0f - u.x) + b * (1.0f - u.y);
        EXPECT_EQ(bits(s.position.x), bits(p.x));
        EXPECT_EQ(bits(s.position.y), bits(p.y));
        EXPECT_EQ(bits(s.position.z), bits(p.z));
        EXPECT_EQ(bits(s.pdf), bits(1.0f / light.record.areas[0]));
    }
}

TEST(MeshLight, AreaSamplerIsUniformOverTriangles)
{
    // Three triangles of different sizes, under a non-uniform scale.
    std::unique_ptr<Mesh> m = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 0, 0}, {3, 2, 0}, {-1, -1, 1}},
                                       {}, {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}});
    MeshLight light(std::move(m), rotationZ(0.3) * scaling(2.0, 0.5, 1.0));
    PcgRng rng(5, 6);
    std::vector<double> probabilities(12, 1.0 / 12.0);
    const double p = chiSquareDiscrete(
        [&]() -> int {
            SurfaceSample s;
            if (!light.mesh->samplePoint(s, *light.instance, rng.uniformFloat(), math::Vec2f(rng.uniformFloat(), rng.uniformFloat())))
                return -1;
            EXPECT_NEAR(s.pdf, light.mesh->areaPdf(s.primitive, *light.instance), 1e-6 * s.pdf);
            // Four equal-area parts of each triangle from the barycentrics.
            const float b1 = s.uv.x, b2 = s.uv.y, b0 = 1 - b1 - b2;
            const int part = b0 >= 0.5f ? 0 : b1 >= 0.5f ? 1 : b2 >= 0.5f ? 2 : 3;
            return int(s.primitive) * 4 + part;
        },
        probabilities, 120000);
    EXPECT_GT(p, 0.01);
}

TEST(MeshLight, DegenerateAndEdgeOnFacesNeverSucceed)
{
    // A zero-area triangle: no sample, pdf 0.
    MeshLight flat(makeMesh({{0, 0, 1}, {1, 0, 1}, {2, 0, 1}}, {{0, 1, 2, 2}}), math::MatT<4, double>::identity());
    EXPECT_EQ(flat.mesh->areaPdf(0, *flat.instance), 0.0);
    SurfaceSample ss;
    EXPECT_FALSE(flat.mesh->samplePoint(ss, *flat.instance, 0.5f, math::Vec2f(0.3f, 0.3f)));
    LightSample s;
    s.instance = flat.instance.get();
    s.flags = LightSample::kAcceptFront;
    EXPECT_FALSE(flat.mesh->sampleLight(s, receiverAtOrigin(), 0.2f, math::Vec2f(0.5f, 0.5f)));

    // A receiver in the plane of a near triangle: nothing to sample.
    MeshLight edgeOn(makeMesh({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {}, {{0, 1, 2}}), math::MatT<4, double>::identity());
    SurfaceHit receiver = receiverAtOrigin();
    receiver.point = receiver.above = receiver.below = math::Vec3f(-0.5f, 0.2f, 0.0f);
    PcgRng rng(8, 8);
    for (int i = 0; i < 1000; ++i) {
        LightSample e;
        e.instance = edgeOn.instance.get();
        e.flags = LightSample::kAcceptFront | LightSample::kAcceptBack;
        const bool ok = edgeOn.mesh->sampleLight(e, receiver, rng.uniformFloat(), math::Vec2f(rng.uniformFloat(), rng.uniformFloat()));
        EXPECT_TRUE(!ok || (e.pdf > 0 && std::isfinite(e.distance) && e.distance > 0));
    }
}

// The hit's 16 UV pairs are written in full whatever the buffer held before:
// the mesh's channels interpolated, every pair past them (all of them
// without UVs) zero, and no more than 16 read from a mesh with more.
TEST(MeshFaces, UvChannelsOverwriteAllSixteenPairs)
{
    struct Case {
        u64 channels;
        bool withUvs;
        u64 interpolated;
    };
    const Case cases[] = {{0, false, 0}, {1, false, 0}, {1, true, 1}, {3, true, 3}, {16, true, 16}, {20, true, 16}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.channels);
        std::unique_ptr<Mesh> m = makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
        m->options.uvChannelCount = cs.channels;
        if (cs.withUvs) {
            // Channel k of every point holds (k / 32, 0.25): v reads 0.75 after the default turn.
            std::vector<math::Vec2f> uvs;
            for (u64 p = 0; p < 4; ++p)
                for (u64 k = 0; k < cs.channels; ++k)
                    uvs.push_back(math::Vec2f(float(k) / 32.0f, 0.25f));
            m->_vUVs.assign(uvs.data(), uvs.data() + uvs.size());
        }
        math::Vec2f out[kHitUvChannels];
        for (math::Vec2f& uv : out)
            uv = math::Vec2f(7.0f, -7.0f);
        m->uvChannelsAtQuad(out, m->_vQuads[0], 0.25f, 0.5f);
        for (u64 k = 0; k < kHitUvChannels; ++k) {
            if (k < cs.interpolated) {
                EXPECT_NEAR(out[k].x, float(k) / 32.0f, 1e-6f) << k;
                EXPECT_NEAR(out[k].y, 0.75f, 1e-6f) << k;
            } else {
                EXPECT_EQ(out[k].x, 0.0f) << k;
                EXPECT_EQ(out[k].y, 0.0f) << k;
            }
        }
    }
}

TEST(MeshFaces, InterpolationFlipsAndSampling)
{
    std::unique_ptr<Mesh> m = makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    // (0.5, 0.5) lies on the diagonal b-d and uses the half (a, b, d).
    const PrimitiveCorners c = m->cornersAt(0, 0.5f, 0.5f);
    EXPECT_EQ(c.index[0], 0u);
    EXPECT_EQ(c.index[1], 1u);
    EXPECT_EQ(c.index[2], 3u);
    // Two UV channels, (0.2, 0.3) everywhere: v turned over by default.
    m->options.uvChannelCount = 2;
    std::vector<math::Vec2f> uvs(8, math::Vec2f(0.2f, 0.3f));
    m->_vUVs.assign(uvs.data(), uvs.data() + uvs.size());
    math::Vec2f out[kHitUvChannels];
    m->uvChannelsAtQuad(out, m->_vQuads[0], 0.3f, 0.6f);
    EXPECT_NEAR(out[1].x, 0.2f, 1e-6f);
    EXPECT_NEAR(out[1].y, 0.7f, 1e-6f);
    for (u32 k = 2; k < kHitUvChannels; ++k)
        EXPECT_EQ(out[k].x + out[k].y, 0.0f);
    m->options.flipU = m->options.flipV = true;
    m->uvChannelsAtQuad(out, m->_vQuads[0], 0.3f, 0.6f);
    EXPECT_NEAR(out[0].x, 0.8f, 1e-6f);
    EXPECT_NEAR(out[0].y, 0.3f, 1e-6f);
    // No normals: +z.
    EXPECT_EQ(m->normalAtQuad(m->_vQuads[0], 0.2f, 0.2f).z, 1.0f);

    // Triangle sampling corners.
    std::unique_ptr<Mesh> t = makeMesh({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}, {{0, 1, 2, 2}});
    math::Vec3f p, n;
    math::Vec2f uv;
    t->samplePointOnFace(p, n, uv, math::Vec2f(1, 0), 0);
    EXPECT_EQ(p.x, 2.0f);
    t->samplePointOnFace(p, n, uv, math::Vec2f(1, 1), 0);
    EXPECT_EQ(p.y, 3.0f);
    t->samplePointOnFace(p, n, uv, math::Vec2f(0, 0.7f), 0);
    EXPECT_EQ(p.x + p.y, 0.0f);
    EXPECT_EQ(n.z, 1.0f);
    Vector<float> areas;
    EXPECT_FLOAT_EQ(m->computeFaceAreas(areas) + t->computeFaceAreas(areas), 4.0f);

    // Degenerate faces: +z normals, no NaN.
    std::unique_ptr<Mesh> d = makeMesh({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {{0, 1, 2, 2}});
    d->samplePointOnFace(p, n, uv, math::Vec2f(0.3f, 0.4f), 0);
    EXPECT_EQ(n.z, 1.0f);
    Vector<math::Vec3f> normals;
    ASSERT_TRUE(d->computePerFaceNormals(normals));
    EXPECT_EQ(normals[0].z, 1.0f);

    EXPECT_EQ(safeNormalize(math::Vec3f(0, 0, 0)).x, 1.0f);
    EXPECT_EQ(safeNormalize(math::Vec3f(0, -1e-30f, 0)).y, -1.0f);
    EXPECT_EQ(safeNormalize(math::Vec3f(0, 3, 4)).z, 0.8f);
}

TEST(MeshHits, FramesFaceTheRayAndFlatQuadsShadeWithTheirFaceNormal)
{
    // A non-planar quad: the hit half's normal differs from the face normal.
    std::unique_ptr<Mesh> m = makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5f}, {0, 1, 0}}, {{0, 1, 2, 3}});
    auto inst = place(m.get(), scaling(1, 1, -1), 10); // mirrored
    TraceRayHit e;
    e.ray.directionZ = 1.0f;
    e.ray.farDistance = 2.0f;
    const math::Vec3f half = math::cross(math::Vec3f(1, 0, 0), math::Vec3f(0, 1, 0));
    e.hit.normalX = half.x;
    e.hit.normalY = half.y;
    e.hit.normalZ = half.z;
    e.hit.primitiveId = 0;
    e.hit.u = 0.2f;
    e.hit.v = 0.2f;
    math::Vec3f local;
    SurfaceHit hit;
    ShadingFrame frame;
    math::Vec2f uvs[kHitUvChannels];
    m->hitDetails(local, hit, frame, uvs, e, *inst, nullptr);
    EXPECT_LT(hit.geometricNormal.z, 0.0f); // faces the ray's origin
    EXPECT_GE(math::dot(hit.shadingNormal, hit.geometricNormal), 0.0f);
    EXPECT_NE(hit.shadingNormal.x, hit.geometricNormal.x); // the face normal of the whole quad
    EXPECT_EQ(hit.flags, 0u);

    // Smooth normals with the smooth terminator lift the offset points.
    std::vector<math::Vec3f> normals(4, math::Vec3f(0, 0, 1));
    normals[0] = math::Vec3f(-0.5f, -0.5f, 1.0f);
    m->_vNormals.assign(normals.data(), normals.data() + 4);
    m->hitDetails(local, hit, frame, uvs, e, *inst, nullptr);
    EXPECT_EQ(hit.flags, 1u);
    EXPECT_GE(math::dot(hit.shadingNormal, hit.geometricNormal), 0.0f);
    EXPECT_NEAR(math::length(frame.normal), 1.0f, 1e-5f);

    // A zero normal from the library (a face without area) still gives a unit normal.
    e.hit.normalX = e.hit.normalY = e.hit.normalZ = 0.0f;
    math::Vec3f n;
    m->hitNormalAndUvs(n, uvs, e, *inst, true);
    EXPECT_NEAR(math::length(n), 1.0f, 1e-5f);
}

} // namespace
} // namespace ox::tovra::test
