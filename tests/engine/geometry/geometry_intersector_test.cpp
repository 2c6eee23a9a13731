// The Intersector and Surface bases: the state of a new surface, the base
// bodies (area pdf, scale notes, default tangents, sampling defaults), the
// tangent channel of a material, the shared offset rule of hit records, the
// light record's area rule and the clip plane's switch.

#include <cmath>

#include <gtest/gtest.h>

#include "material_test_support.h"

#include "engine/geometry/clip_plane.h"
#include "engine/geometry/embree_device.h"
#include "engine/geometry/intersector.h"
#include "engine/geometry/light_sample.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/sphere_surface.h"
#include "engine/materials/lambert.h"

namespace {

using ox::u32;
using ox::u64;
using ox::math::MatT;
using ox::math::Vec2f;
using ox::math::Vec3f;
using ox::math::Vec4f;
using namespace ox::tovra;

// The least concrete surface: every pure slot trivial.
class PlainSurface : public Surface {
public:
    u32 primitiveCount() const override { return 3; }
    void shadingNormal(Vec3f&, Vec3f&, const Ray&, const RayHit&, const MatT<4, double>&) const override {}
    // Reports a hit with a fixed normal and leaves the UVs alone, so a test can recognise this
    // answer when it comes back through a base method.
    bool hitNormalAndUvs(Vec3f& n, Vec2f*, const TraceRayHit&, const Instance&, bool) const override
    {
        n = Vec3f(0, 0, 1);
        return true;
    }
    bool hitDetails(Vec3f&, SurfaceHit&, ShadingFrame&, Vec2f*, const TraceRayHit&, const Instance&,
                    const Material*) const override
    {
        return true;
    }
    bool samplePoint(SurfaceSample& out, const Instance&, float x, const Vec2f& u) const override
    {
        // The random numbers come back as the position, so a base method that forwards to this one
        // can be checked for passing them on unchanged and in order.
        out.position = ox::math::Vec3d(x, u.x, u.y);
        return true;
    }
};

TEST(GeometryIntersector, NewSurfaceState)
{
    PlainSurface s;
    EXPECT_TRUE(s.valid);
    EXPECT_TRUE(s.dirty);
    EXPECT_FALSE(s.skipCommit);
    EXPECT_EQ(s.scene, nullptr);
    // A new surface belongs to no scene, so it holds the invalid id. It starts out dirty as well,
    // which marks it as still to be processed.
    EXPECT_EQ(s.geometryId, kInvalidGeometryId);
    EXPECT_EQ(s.scaleState, 0);
    for (float b : s.bounds)
        EXPECT_EQ(b, 0.0f);
    // Releasing without a scene does nothing, twice.
    s.releaseEmbree();
    s.releaseEmbree();
    EXPECT_EQ(s.scene, nullptr);
}

TEST(GeometryIntersector, ReleaseEmbreeAfterCommit)
{
    // The error counter is shared by the whole process, so the test compares it with its starting
    // value and does not expect zero.
    const u64 errors = embree::errorCount();
    EmbreeDevice device = embree::newDevice(false);
    ASSERT_NE(device, nullptr);
    {
        // The inner block makes the sphere's destructor run before the device is released; the
        // second commit relies on that order, as its scene is still held when the block ends.
        SphereSurface sphere;
        sphere.setRadius(1.0f);
        sphere.commit(device);
        EXPECT_NE(sphere.scene, nullptr);
        EXPECT_NE(sphere.geometryId, kInvalidGeometryId);
        sphere.releaseEmbree();
        EXPECT_EQ(sphere.scene, nullptr);
        EXPECT_EQ(sphere.geometryId, kInvalidGeometryId);
        // A second release must find nothing left to free. The commit after it shows that a
        // released surface can be used again.
        sphere.releaseEmbree();
        sphere.commit(device); // the destructor releases this one
    }
    embree::releaseDevice(device);
    EXPECT_EQ(embree::errorCount(), errors);
}

TEST(GeometryIntersector, AreaPdfOfTheLightRecord)
{
    PlainSurface s;
    Instance instance;
    LightRecord light;
    // The instance only points to the record, so both must stay alive during the calls below.
    instance.lightEntry = &light;
    ASSERT_TRUE(light.areas.create(5));
    // Areas from 1e-24 upwards give their reciprocal. Zero, negative and smaller areas give 1, so
    // no division by zero or huge density can result: 5e-25 gives 1, while 4 gives 0.25.
    const float areas[5] = {1e-24f, 0.0f, -2.0f, 5e-25f, 4.0f};
    for (int i = 0; i < 5; ++i)
        light.areas[i] = areas[i];
    // The area was stored as a float, so the expected value starts from the same rounded float.
    // Writing 1e-24 as a double would differ in the last digits.
    EXPECT_EQ(s.areaPdf(0, instance), 1.0 / double(1e-24f));
    EXPECT_EQ(s.areaPdf(1, instance), 1.0);
    EXPECT_EQ(s.areaPdf(2, instance), 1.0);
    EXPECT_EQ(s.areaPdf(3, instance), 1.0);
    EXPECT_EQ(s.areaPdf(4, instance), 0.25);
    // The footprint-free defaults follow the area pdf and samplePoint.
    EXPECT_EQ(s.pdfFromPoint(instance, 4, nullptr), 0.25);
    SurfaceSample a, b;
    // A null footprint is accepted here, as the base body just passes the other arguments on to
    // samplePoint.
    EXPECT_TRUE(s.sampleFromPoint(a, instance, nullptr, 0.25f, Vec2f(0.5f, 0.75f)));
    EXPECT_TRUE(s.samplePoint(b, instance, 0.25f, Vec2f(0.5f, 0.75f)));
    EXPECT_EQ(a.position.x, b.position.x);
    EXPECT_EQ(a.position.z, b.position.z);
}

TEST(GeometryIntersector, BaseAnswers)
{
    PlainSurface s;
    Instance instance;
    LightSample sample;
    SurfaceHit receiver;
    LightPdfQuery query;
    // The base offers no light sampling, but it answers true to the visibility questions below. A
    // surface without its own tests is therefore never ruled out by them.
    EXPECT_FALSE(s.sampleLight(sample, receiver, 0.5f, Vec2f(0.5f, 0.5f)));
    EXPECT_FALSE(s.lightPdf(query));
    EXPECT_FALSE(s.isPointLike());
    const Vec3f p(1, 2, 3), n(0, 0, 1);
    EXPECT_TRUE(s.inFrontOfPlane(p, n, instance, true, false));
    EXPECT_TRUE(s.isFacing(p, instance));
    EXPECT_TRUE(s.cornersInHalfSpace(p, n, instance, false));
    ConeFootprint footprint;
    EXPECT_TRUE(s.coneTest(footprint, p, 0.5f, instance));
    // The cone test says yes without filling the footprint, so a caller must look at its valid
    // field before using the rest.
    EXPECT_EQ(footprint.valid, 0) << "untouched";
    Vec3f normal;
    TraceRayHit rayHit;
    EXPECT_EQ(s.hitNormal(normal, rayHit, instance).z, 1.0f);
}

TEST(GeometryIntersector, NoteScale)
{
    // State 0 means no scale noted yet. A first scale above 0 gives 1, and 0 or less gives 2.
    // After 1, a negative scale or NaN changes the state to 2, while 0 leaves it. State 2 stays:
    // -1 followed by 2 is still 2.
    const struct {
        float first, second;
        int afterFirst, afterSecond;
    } cases[] = {
        {2.0f, -1.0f, 1, 2}, {0.0f, 3.0f, 2, 2}, {1.0f, 0.0f, 1, 1}, {-1.0f, 2.0f, 2, 2}, {3.0f, NAN, 1, 2},
    };
    for (const auto& c : cases) {
        PlainSurface s;
        s.noteScale(c.first);
        EXPECT_EQ(s.scaleState, c.afterFirst);
        s.noteScale(c.second);
        EXPECT_EQ(s.scaleState, c.afterSecond);
    }
}

TEST(GeometryIntersector, DefaultTangentIsTheFirstColumn)
{
    PlainSurface s;
    RayHit hit;
    Vec4f t;
    MatT<4, double> m = MatT<4, double>::identity();
    // This makes the first column all zeros, which cannot be normalised, so the tangent falls back
    // to the x axis with w = 1.
    m(0, 0) = 0.0;
    s.uvTangent(t, hit, m, 5);
    EXPECT_EQ(t.x, 1.0f);
    EXPECT_EQ(t.y, 0.0f);
    EXPECT_EQ(t.w, 1.0f);
    // The first column is now (0, 2, 0) and is scaled to unit length, giving the y axis.
    m(1, 0) = 2.0;
    m(0, 2) = 7.0; // other columns do not matter
    s.uvTangent(t, hit, m, 0);
    EXPECT_EQ(t.x, 0.0f);
    EXPECT_EQ(t.y, 1.0f);
    EXPECT_EQ(t.z, 0.0f);
    EXPECT_EQ(t.w, 1.0f);
    // The Intersector body answers zeros.
    const Intersector& base = s;
    // The qualified name turns off virtual dispatch; a plain call through the reference would run
    // the Surface body again.
    base.Intersector::uvTangent(t, hit, m, 0);
    EXPECT_EQ(t.x, 0.0f);
    EXPECT_EQ(t.y, 0.0f);
    EXPECT_EQ(t.w, 0.0f);
}

TEST(GeometryIntersector, TangentChannelOfTheMaterial)
{
    // Braces are needed: with parentheses the line would declare a function.
    MaterialLambert material{ox::tovra_sdk::Node()};
    Instance instance;
    // Channels 0 to 15 pass through. Anything outside, here 16 and -1, becomes channel 0, as does
    // a missing material below.
    const struct {
        ox::i64 stored;
        u32 channel;
    } cases[] = {{0, 0}, {5, 5}, {15, 15}, {16, 0}, {-1, 0}};
    for (const auto& c : cases) {
        material.uvChannel = c.stored;
        EXPECT_EQ(Intersector::tangentChannel(instance, &material), c.channel) << c.stored;
    }
    EXPECT_EQ(Intersector::tangentChannel(instance, nullptr), 0u);
}

TEST(GeometryIntersector, OffsetPointsOfAHit)
{
    SurfaceHit hit;
    hit.setOffsetPoints(Vec3f(1000.0f, -3.0f, 2.0f), Vec3f(0, 0, 1), 5.0f);
    // The offset is 3.8146879e-6 times the largest of the coordinates' magnitudes and the hit
    // distance. Here 1000 beats the distance of 5, so the points lie about 0.0038 on either side
    // along the normal, and the hit point itself does not move. Scaling it this way keeps the step
    // above float rounding far from the origin.
    const float eps = 1000.0f * 3.8146879e-6f;
    EXPECT_EQ(hit.point.x, 1000.0f);
    EXPECT_EQ(hit.above.z, 2.0f + eps);
    EXPECT_EQ(hit.below.z, 2.0f - eps);
    // With both the position and the distance at zero the product vanishes, and the lower limit
    // still keeps the two points apart.
    hit.setOffsetPoints(Vec3f(0, 0, 0), Vec3f(0, 1, 0), 0.0f);
    EXPECT_EQ(hit.above.y, 1e-12f) << "at least 1e-12";
    hit.setOffsetPoints(Vec3f(0, 0, 0), Vec3f(0, 1, 0), 100.0f);
    EXPECT_EQ(hit.above.y, 100.0f * 3.8146879e-6f) << "the distance counts too";
}

TEST(GeometryIntersector, SingleAreaRule)
{
    LightRecord light;
    light.setSingleArea(4.0f);
    ASSERT_EQ(light.areas.size(), 1u);
    EXPECT_EQ(light.areas[0], 4.0f);
    EXPECT_EQ(light.totalArea, 4.0f);
    // The record stores the reciprocal next to the area, and 0 there means that there is no usable
    // density. Both extremes give 0, unlike areaPdf, which answers 1 for tiny areas.
    EXPECT_EQ(light.inverseArea, 0.25f);
    light.setSingleArea(1e-30f);
    EXPECT_EQ(light.inverseArea, 0.0f);
    light.setSingleArea(1e30f);
    EXPECT_EQ(light.inverseArea, 0.0f) << "a reciprocal below 1e-24 is no pdf";
    light.clearAreas();
    EXPECT_TRUE(light.areas.empty());
    EXPECT_EQ(light.totalArea, 0.0f);
}

TEST(GeometryClipPlane, ReadsOpaqueWhenTheNodeChangesOrDiffers)
{
    material_test::NodeScope plane("clipPlane");
    // Two nodes are needed to tell a change in the plane's own node from an update with a
    // different one.
    material_test::NodeScope other("clipPlane");
    ASSERT_TRUE(plane.node);
    plane.in("opaque").set(true);
    ClipPlane clip(plane.node);
    EXPECT_EQ(clip.primitiveCount(), 1u);
    // Marking the node clean after the switch was set shows that neither the constructor nor this
    // update reads it; the value arrives only after the node is dirty again.
    plane.node.setDirty(false);
    EXPECT_TRUE(clip.update(plane.node)) << "own node, clean: answers valid";
    EXPECT_FALSE(clip.opaque) << "nothing read";
    plane.node.setDirty(true);
    EXPECT_TRUE(clip.update(plane.node));
    EXPECT_TRUE(clip.opaque);
    other.in("opaque").set(false);
    EXPECT_TRUE(clip.update(other.node));
    EXPECT_FALSE(clip.opaque);
    EXPECT_EQ(clip.node, plane.node) << "the plane's node is kept";
    // With a clean node of its own, update reads nothing and returns the stored valid flag, so
    // clearing the flag by hand must make it answer false.
    clip.valid = false;
    plane.node.setDirty(false);
    EXPECT_FALSE(clip.update(plane.node));
    // A clip plane is never hit.
    Vec3f n;
    Vec2f uvs[16];
    EXPECT_FALSE(clip.hitNormalAndUvs(n, uvs, TraceRayHit(), Instance(), true));
}

} // namespace
