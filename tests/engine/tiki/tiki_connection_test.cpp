// The Tiki's connection set-ups, the lobe lists of their ends and the shadow
// segment through pass-through surfaces and media.

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "../camera_test_support.h"
#include "../scene_test_support.h"
#include "../world_test_support.h"
#include "engine/camera/thin_lens.h"
#include "engine/geometry/light_sample.h"
#include "engine/geometry/render_instance.h"
#include "engine/materials/material.h"
#include "engine/tiki/tiki_connection.h"
#include "engine/tiki/tiki_ray_offset.h"
#include "engine/tiki/tiki_steps.h"

namespace ox::tovra {
namespace {

using math::Vec3d;
using math::Vec3f;

// A material whose evaluation returns a fixed list and remembers what it was
// asked for.
class ListMaterial : public Material {
public:
    // The sides go straight into lobeSides, the mask the side rule reads. A test can therefore
    // choose which side of the surface may connect, and can change the mask later.
    explicit ListMaterial(u8 sides) : Material(tovra_sdk::Node()) { lobeSides = sides; }
    // Appends copies of the entries in their stored order, whatever the directions are. Only the
    // first direction and the record's address are kept, and each call overwrites them, so a test
    // with two ends must check them between the two evaluations.
    void evaluateD(EvaluationListD& list, const Vec3d& wi, const Vec3d&, ShadingRecord& record) override
    {
        ++calls;
        lastWi = wi;
        lastRecord = &record;
        for (const EvaluationEntryD& e : entries)
            list.append(e);
    }
    std::vector<EvaluationEntryD> entries;
    int calls = 0;
    Vec3d lastWi{0.0, 0.0, 0.0};
    const ShadingRecord* lastRecord = nullptr;
};

// Builds one lobe with the same value in all eight lanes. The reverse pdf is half the forward one,
// so a pdf of 0.5 gives 0.25 backward and a mix-up of the two directions shows.
EvaluationEntryD entry(double pdf, float value, float reverse, float specularity)
{
    EvaluationEntryD e{};
    e.pdf = pdf;
    e.reversePdf = pdf * 0.5;
    e.weight = Lanes8::splat(value);
    e.reverseWeight = Lanes8::splat(reverse);
    e.specularity = specularity;
    return e;
}

// A surface vertex together with the records it points to. The pointers lead into the object
// itself, so a copy would still refer to the original's records; build it in place and do not copy
// it.
struct Vertex {
    explicit Vertex(const Material* m, Vec3d position, Vec3f normal)
    {
        v.kind = TikiVertexKind::Surface;
        v.material = m;
        v.position = position;
        // Both normals start out equal, so the vertex is seen from its front until a test turns
        // facingNormal.
        v.normal = normal;
        v.facingNormal = normal;
        v.distance = 1.0;
        bsdf.shading = &record;
        v.bsdf = &bsdf;
    }
    ShadingRecord record;
    TikiBsdfRecord bsdf;
    TikiVertex v;
};

// Sets position and normal only. A test that needs the light to belong to an object fills in the
// instance itself.
LightSample lightAt(Vec3f position, Vec3f normal)
{
    LightSample s;
    s.position = position;
    s.normal = normal;
    return s;
}

float bitsBelow(float f, u32 n) { return std::bit_cast<float>(std::bit_cast<u32>(f) - n); }

// ---- setupConnection ----------------------------------------------------------------

TEST(TikiConnection, GeometryOfAPlainConnection)
{
    TikiConnection c;
    const Vec3d near(1.0, 2.0, 3.0);
    const Vec3d far(1.0, 2.0, 7.0);
    ASSERT_TRUE(setupConnection(c, near, Vec3f(0, 0, 1), 1.0, far, Vec3f(0, 0, -1), true));
    EXPECT_DOUBLE_EQ(c.distance, 4.0);
    EXPECT_DOUBLE_EQ(c.inverseDistance2, 1.0 / 16.0);
    EXPECT_DOUBLE_EQ(c.direction.z, 1.0);
    // The start is the smallest positive normal float, not zero, so a query that excludes its
    // start does not report a hit at the origin itself.
    EXPECT_DOUBLE_EQ(c.segmentStart, std::ldexp(1.0, -126));
    // Both ends moved off their surfaces toward each other.
    const Vec3d movedNear = offsetRayOrigin(near, Vec3f(0, 0, 1));
    // The expected end is measured between the two moved points, not between the original ones 4
    // apart. It is then narrowed to float, lowered by 64 steps and widened again, so the
    // comparison can be exact.
    const Vec3d movedFar = offsetRayOrigin(far, Vec3f(0, 0, -1));
    EXPECT_EQ(c.segmentOrigin.z, movedNear.z);
    const double length = movedFar.z - movedNear.z;
    EXPECT_EQ(c.segmentEnd, double(bitsBelow(float(length), 64)));
    EXPECT_LT(c.segmentEnd, length);
    EXPECT_DOUBLE_EQ(c.segmentDirection.z, 1.0);
}

TEST(TikiConnection, NearNormalIsTurnedToTheFarSideAndNoOffsetKeepsThePoint)
{
    TikiConnection c;
    const Vec3d near(0.5, 0.5, 0.5);
    // The far point lies 3.5 below the near one while the near normal points up. An offset along
    // the unturned normal would start the segment on the wrong side of the surface.
    const Vec3d far(0.5, 0.5, -3.0);
    // The near normal points away from the far point: the offset goes the other way.
    ASSERT_TRUE(setupConnection(c, near, Vec3f(0, 0, 1), 1.0, far, Vec3f(0, 0, 1), false));
    EXPECT_LT(c.segmentOrigin.z, near.z);
    // The fourth argument scales the near offset. At 0.0 the origin must equal the point exactly,
    // which the lens connections rely on.
    ASSERT_TRUE(setupConnection(c, near, Vec3f(0, 0, 1), 0.0, far, Vec3f(0, 0, 1), false));
    EXPECT_EQ(c.segmentOrigin.z, near.z);
}

TEST(TikiConnection, DegenerateConnectionsFail)
{
    // The first two cases leave the face check off, so only the distance can reject them. The last
    // two are 2 apart and turn it on, so only the far normal can: its cosine toward the near point
    // is -1 in one and 0 in the other.
    struct Case {
        const char* what;
        Vec3d far;
        Vec3f farNormal;
        bool faceCheck;
    };
    const Case cases[] = {
        {"closer than 1e-24", Vec3d(1e-25, 0.0, 0.0), Vec3f(-1, 0, 0), false},
        {"the same point", Vec3d(0.0, 0.0, 0.0), Vec3f(-1, 0, 0), false},
        {"far normal faces away", Vec3d(0.0, 0.0, 2.0), Vec3f(0, 0, 1), true},
        {"far normal edge-on", Vec3d(0.0, 0.0, 2.0), Vec3f(1, 0, 0), true},
    };
    for (const Case& k : cases) {
        TikiConnection c;
        EXPECT_FALSE(setupConnection(c, Vec3d(0.0, 0.0, 0.0), Vec3f(0, 0, 1), 0.0, k.far, k.farNormal, k.faceCheck))
            << k.what;
    }
}

TEST(TikiConnection, ShortenedEndThatIsNotPositiveGivesNoSegment)
{
    // Fewer than 65 units in the last place leave nothing.
    EXPECT_EQ(tikiShortenedEnd(double(std::bit_cast<float>(u32(64)))), 0.0);
    // The bit pattern 10 is smaller than the 64 steps to be taken off, so a plain subtraction
    // would go below zero; the result must be clamped to 0. A pattern of 65 leaves exactly one
    // step, the smallest positive float.
    EXPECT_EQ(tikiShortenedEnd(double(std::bit_cast<float>(u32(10)))), 0.0);
    EXPECT_EQ(tikiShortenedEnd(0.0), 0.0);
    EXPECT_GT(tikiShortenedEnd(double(std::bit_cast<float>(u32(65)))), 0.0);
    EXPECT_EQ(tikiShortenedEnd(1.0), double(bitsBelow(1.0f, 64)));
}

// ---- the side rule ----------------------------------------------------------------

TEST(TikiConnection, SideRule)
{
    ListMaterial reflect(kReflectSide), transmit(kTransmitSide), both(kReflectSide | kTransmitSide);
    struct Case {
        const Material* m;
        double cosine;
        bool allowed;
    };
    // The sign of the cosine picks the side and its size must reach 1e-6. With both sides allowed,
    // 1e-6 passes and 9e-7 fails in either direction. A null material refuses even a cosine of
    // 0.5.
    const Case cases[] = {
        {&reflect, 0.5, true},   {&reflect, -0.5, false}, {&transmit, 0.5, false}, {&transmit, -0.5, true},
        {&both, 1e-6, true},     {&both, -1e-6, true},    {&both, 9e-7, false},    {&both, -9e-7, false},
        {&both, 0.0, false},     {nullptr, 0.5, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(tikiSideAllowed(k.m, k.cosine), k.allowed) << k.cosine;
}

// ---- light-sample connections ----------------------------------------------------

TEST(TikiConnection, LightConnectionFillsTheRecord)
{
    ListMaterial m(kReflectSide);
    Vertex cam(&m, Vec3d(0.0, 0.0, 0.0), Vec3f(0, 0, 1));
    // A 3-4-5 triangle: the light is 5 away and 4 of that lies along z. Both normals are parallel
    // to z, so each cosine is 4/5 = 0.8.
    const LightSample light = lightAt(Vec3f(0, 3, 4), Vec3f(0, 0, -1));
    TikiConnection c;
    ASSERT_TRUE(setupLightConnection(c, cam.v, light));
    EXPECT_EQ(c.kind, TikiConnectionKind::LightSample);
    EXPECT_NEAR(c.distance, 5.0, 1e-6);
    EXPECT_NEAR(c.nearCosine, 0.8, 1e-6);
    EXPECT_NEAR(c.farCosine, 0.8, 1e-6);
    EXPECT_EQ(c.nearVertex, &cam.v);
    EXPECT_EQ(c.farVertex, nullptr);
    // The connection holds the address of the caller's sample, not a copy of it.
    EXPECT_EQ(c.lightSample, &light);
    EXPECT_LT(c.segmentEnd, 5.0);
}

TEST(TikiConnection, LightFacingAwayOrEdgeOnGivesNoConnection)
{
    // Both sides are allowed here, so a refusal cannot come from the vertex's side mask.
    ListMaterial m(kReflectSide | kTransmitSide);
    Vertex cam(&m, Vec3d(0.0, 0.0, 0.0), Vec3f(0, 0, 1));
    TikiConnection c;
    EXPECT_FALSE(setupLightConnection(c, cam.v, lightAt(Vec3f(0, 0, 4), Vec3f(0, 0, 1)))) << "faces away";
    // Seen exactly edge-on from the vertex.
    EXPECT_FALSE(setupLightConnection(c, cam.v, lightAt(Vec3f(4, 0, 0), Vec3f(-1, 0, 0)))) << "edge-on vertex";
    // This light is straight ahead and faces the vertex, so the vertex's kind is the only thing
    // left that can refuse the connection.
    cam.v.kind = TikiVertexKind::Medium;
    EXPECT_FALSE(setupLightConnection(c, cam.v, lightAt(Vec3f(0, 0, 4), Vec3f(0, 0, -1)))) << "medium vertex";
}

TEST(TikiConnection, LightBehindTheVertexNeedsTheTransmitSide)
{
    // The light sits at z = -4, so the near cosine is -1 and the light is reached through the
    // surface. That needs the transmit side. A record without a far-side index blocks it again,
    // unless kTikiTransmitConnects is set too; that flag does nothing without the transmit side.
    struct Case {
        u8 sides;
        bool noFarSide; // the record was shaded without a far-side index
        bool connects;
    };
    const Case cases[] = {
        {kReflectSide, false, false},
        {kReflectSide | kTransmitSide, false, true},
        {kReflectSide | kTransmitSide, true, false},
        {u8(kReflectSide | kTransmitSide | kTikiTransmitConnects), true, true},
        {u8(kReflectSide | kTikiTransmitConnects), false, false},
    };
    for (const Case& k : cases) {
        ListMaterial m(k.sides);
        Vertex cam(&m, Vec3d(0.0, 0.0, 0.0), Vec3f(0, 0, 1));
        cam.record.recordFlags = k.noFarSide ? kRecordNoFarSideIndex : 0u;
        TikiConnection c;
        EXPECT_EQ(setupLightConnection(c, cam.v, lightAt(Vec3f(0, 0, -4), Vec3f(0, 0, 1))), k.connects)
            << int(k.sides) << " " << k.noFarSide;
        if (k.connects) {
            EXPECT_LT(c.nearCosine, 0.0);
        }
    }
}

TEST(TikiConnection, LightAtInfinityRunsTheSegmentTo1e24)
{
    ListMaterial m(kReflectSide);
    Vertex cam(&m, Vec3d(0.0, 0.0, 0.0), Vec3f(0, 0, 1));
    scene_test::TestSurface surface;
    // The set-up finds out whether the light is at infinity through the sample's instance and its
    // intersector, so the light has to be given an object first.
    Instance object;
    object.intersector = &surface;
    LightSample light = lightAt(Vec3f(0, 0, 100), Vec3f(0, 0, -1));
    light.instance = &object;
    TikiConnection c;
    ASSERT_TRUE(setupLightConnection(c, cam.v, light));
    EXPECT_LT(c.segmentEnd, 100.0);
    // Only the surface changes, and the same sample is set up again. The end is decided during
    // set-up, and for a light at infinity it no longer depends on the sampled point 100 away.
    surface.atInfinity = true;
    ASSERT_TRUE(setupLightConnection(c, cam.v, light));
    EXPECT_EQ(c.segmentEnd, 1e24);
}

// ---- vertex connections ----------------------------------------------------------

TEST(TikiConnection, VertexConnectionSides)
{
    ListMaterial reflect(kReflectSide), both(kReflectSide | kTransmitSide);
    // The camera vertex reflects only and faces +z, so these cases mostly vary the light vertex.
    // With its normal at +z its cosine toward the camera is -1, which only a transmit side
    // accepts. An edge-on end has cosine 0 and fails even with both sides allowed.
    struct Case {
        const char* what;
        const Material* lightMaterial;
        Vec3f lightNormal;
        Vec3d lightPosition;
        bool connects;
    };
    const Case cases[] = {
        {"faces each other", &reflect, Vec3f(0, 0, -1), Vec3d(0.0, 0.0, 2.0), true},
        {"light vertex seen from behind, reflect only", &reflect, Vec3f(0, 0, 1), Vec3d(0.0, 0.0, 2.0), false},
        {"light vertex seen from behind, transmit side", &both, Vec3f(0, 0, 1), Vec3d(0.0, 0.0, 2.0), true},
        {"light vertex edge-on", &both, Vec3f(1, 0, 0), Vec3d(0.0, 0.0, 2.0), false},
        {"camera vertex edge-on", &both, Vec3f(-1, 0, 0), Vec3d(2.0, 0.0, 0.0), false},
    };
    for (const Case& k : cases) {
        Vertex cam(&reflect, Vec3d(0.0, 0.0, 0.0), Vec3f(0, 0, 1));
        Vertex lit(k.lightMaterial, k.lightPosition, k.lightNormal);
        TikiConnection c;
        const bool ok = setupVertexConnection(c, cam.v, lit.v);
        EXPECT_EQ(ok, k.connects) << k.what;
        if (ok) {
            EXPECT_EQ(c.kind, TikiConnectionKind::Vertex);
            EXPECT_EQ(c.nearVertex, &cam.v);
            EXPECT_EQ(c.farVertex, &lit.v);
            // In every case that connects, the light vertex is straight along the camera vertex's
            // normal, so the near cosine is 1. The far cosine keeps its sign and is -1 when the
            // vertex is seen from behind, hence the absolute value below.
            EXPECT_NEAR(c.nearCosine, 1.0, 1e-12);
            EXPECT_NEAR(std::fabs(c.farCosine), 1.0, 1e-12);
        }
    }
    Vertex cam(&reflect, Vec3d(0.0, 0.0, 0.0), Vec3f(0, 0, 1));
    // The two vertices face each other and would connect as surfaces. Only the change of kind
    // makes this fail.
    Vertex lit(&reflect, Vec3d(0.0, 0.0, 2.0), Vec3f(0, 0, -1));
    lit.v.kind = TikiVertexKind::Medium;
    TikiConnection c;
    EXPECT_FALSE(setupVertexConnection(c, cam.v, lit.v)) << "medium vertex";
}

// ---- lens connections --------------------------------------------------------------

class LensConnection : public ::testing::Test {
protected:
    LensConnection() : scene(camera_test::CameraSettings()) { lens.update(scene.path, false, false); }
    // The lens gives its position in floats while the connection set-up takes doubles. Both the
    // eye and the points placed relative to it start from this one value.
    Vec3d widenPosition() const
    {
        const Vec3f p = lens.position();
        return Vec3d(p.x, p.y, p.z);
    }
    camera_test::CameraScene scene;
    CameraThinLens lens;
};

TEST_F(LensConnection, PointInFrontProjectsOntoTheFilm)
{
    ListMaterial m(kReflectSide);
    const Vec3d eye = widenPosition();
    // The point is 5 ahead of the lens along its axis and faces back to it, so both cosines are 1
    // and the projection lands on the raster position checked below.
    Vertex lit(&m, Vec3d(eye.x, eye.y, eye.z + 5.0), Vec3f(0, 0, -1));
    TikiConnection c;
    ASSERT_TRUE(setupCameraConnection(c, lens, lit.v, eye));
    EXPECT_EQ(c.kind, TikiConnectionKind::Lens);
    EXPECT_EQ(c.nearVertex, nullptr);
    EXPECT_EQ(c.farVertex, &lit.v);
    EXPECT_NEAR(c.nearCosine, 1.0, 1e-6);
    EXPECT_NEAR(c.farCosine, 1.0, 1e-6);
    EXPECT_NEAR(c.raster.x, 320.0f, 0.01f);
    EXPECT_NEAR(c.raster.y, 240.0f, 0.01f);
    // The lens point is not moved.
    EXPECT_EQ(c.segmentOrigin.z, eye.z);
}

TEST_F(LensConnection, OutsideTheFilmBehindTheLensOrFromTheWrongSideFails)
{
    ListMaterial m(kReflectSide);
    const Vec3d eye = widenPosition();
    // Each case breaks one condition. An offset of 50 at a depth of 5 is far too steep for the
    // film. The point behind the lens still faces it, so its own side rule cannot be the cause.
    // The last one is on the axis but turned away with a reflect-only material.
    struct Case {
        const char* what;
        Vec3d offset;
        Vec3f normal;
    };
    const Case cases[] = {
        {"outside the film", Vec3d(50.0, 0.0, 5.0), Vec3f(0, 0, -1)},
        {"behind the lens", Vec3d(0.0, 0.0, -5.0), Vec3f(0, 0, 1)},
        {"seen from its back, reflect only", Vec3d(0.0, 0.0, 5.0), Vec3f(0, 0, 1)},
    };
    for (const Case& k : cases) {
        Vertex lit(&m, eye + k.offset, k.normal);
        TikiConnection c;
        EXPECT_FALSE(setupCameraConnection(c, lens, lit.v, eye)) << k.what;
    }
}

// ---- lobes ------------------------------------------------------------------------

TEST(TikiConnectionLobes, BothEndsEvaluatedAndEmptyLobesPruned)
{
    ListMaterial m(kReflectSide);
    // The second lobe carries nothing forward and the third nothing backward, so each loses its
    // pdf. The fourth is empty both ways, but its pdf of 1e-7 is under the floor and must come
    // back unchanged.
    m.entries = {entry(0.5, 0.2f, 0.1f, 0.3f), entry(0.25, 0.0f, 0.1f, 0.3f), entry(0.25, 0.1f, 0.0f, 0.3f),
                 entry(1e-7, 0.0f, 0.0f, 0.3f)};
    Vertex cam(&m, Vec3d(0.0, 0.0, 0.0), Vec3f(0, 0, 1));
    Vertex lit(&m, Vec3d(0.0, 0.0, 2.0), Vec3f(0, 0, -1));
    TikiConnection c;
    ASSERT_TRUE(setupVertexConnection(c, cam.v, lit.v));
    // The connection must be set up first, because the evaluation takes its directions and
    // vertices from it. The two sides are evaluated one at a time so that the record and direction
    // of each can be checked before the next call replaces them.
    evaluateCameraSideLobes(c);
    EXPECT_EQ(m.lastRecord, &cam.record);
    EXPECT_DOUBLE_EQ(m.lastWi.z, 1.0) << "the near end looks toward the far end";
    evaluateLightSideLobes(c);
    EXPECT_EQ(m.lastRecord, &lit.record);
    EXPECT_DOUBLE_EQ(m.lastWi.z, -1.0) << "the far end looks back";
    for (const TikiConnectionLobes* list : {&c.nearLobes, &c.farLobes}) {
        EXPECT_EQ(list->evaluated, 1);
        // Pruned lobes stay in the list with a pdf of 0. The count remains 4 and each index still
        // matches the material's entry.
        ASSERT_EQ(list->count, 4u);
        EXPECT_EQ(list->lobes[0].pdf, 0.5);
        EXPECT_EQ(list->lobes[0].reversePdf, 0.25);
        EXPECT_FLOAT_EQ(list->lobes[0].value[7], 0.2f);
        EXPECT_FLOAT_EQ(list->lobes[0].reverseValue[0], 0.1f);
        EXPECT_EQ(list->lobes[1].pdf, 0.0) << "nothing forward";
        EXPECT_EQ(list->lobes[2].pdf, 0.0) << "nothing backward";
        EXPECT_EQ(list->lobes[3].pdf, 1e-7) << "below the pdf floor it is left alone";
    }
    EXPECT_EQ(m.calls, 2);
    // Lobes that are already evaluated are not reused: both ends ask the material again, which
    // takes the calls from 2 to 4.
    evaluateConnectionLobes(c);
    EXPECT_EQ(m.calls, 4);
}

TEST(TikiConnectionLobes, NearMirrorAndTheMediumParentRule)
{
    ListMaterial m(kReflectSide);
    // The lobe's own specularity of 0.95 stays the same throughout, so the near-mirror result
    // below can only follow the vertex's specularity.
    m.entries = {entry(0.5, 0.2f, 0.1f, 0.95f)};
    Vertex cam(&m, Vec3d(0.0, 0.0, 0.0), Vec3f(0, 0, 1));
    Vertex lit(&m, Vec3d(0.0, 0.0, 2.0), Vec3f(0, 0, -1));
    TikiConnection c;
    ASSERT_TRUE(setupVertexConnection(c, cam.v, lit.v));
    // A negative specularity can still count as a near mirror: -0.93 does, while 0.92 just below
    // does not. The limit lies between the two in size.
    cam.v.specularity = -0.93f;
    evaluateCameraSideLobes(c);
    EXPECT_EQ(c.nearLobes.nearMirror, 1);
    EXPECT_EQ(c.nearLobes.count, 1u);
    cam.v.specularity = 0.92f;
    evaluateCameraSideLobes(c);
    EXPECT_EQ(c.nearLobes.nearMirror, 0);

    TikiVertex parent;
    parent.kind = TikiVertexKind::Medium;
    cam.v.parent = &parent;
    evaluateCameraSideLobes(c);
    // The list is marked as evaluated although it is empty, so an empty result can be told apart
    // from a list that was not worked out yet.
    EXPECT_EQ(c.nearLobes.evaluated, 1);
    EXPECT_EQ(c.nearLobes.count, 0u) << "behind a grey medium event";
    cam.v.arrivingFlags = kTikiStateMediumLanes;
    evaluateCameraSideLobes(c);
    EXPECT_EQ(c.nearLobes.count, 1u) << "behind a medium whose lanes differ";
}

TEST(TikiConnectionLobes, LightSampleHasNoFarLobes)
{
    ListMaterial m(kReflectSide);
    m.entries = {entry(0.5, 0.2f, 0.1f, 0.3f)};
    Vertex cam(&m, Vec3d(0.0, 0.0, 0.0), Vec3f(0, 0, 1));
    TikiConnection c;
    // The connection is reused from one segment to the next, so a stale count must not survive. A
    // light sample has no far vertex, and its far list must end up evaluated and empty.
    c.farLobes.count = 9; // left from an earlier connection
    ASSERT_TRUE(setupLightConnection(c, cam.v, lightAt(Vec3f(0, 0, 3), Vec3f(0, 0, -1))));
    evaluateConnectionLobes(c);
    EXPECT_EQ(c.nearLobes.count, 1u);
    EXPECT_EQ(c.farLobes.count, 0u);
    EXPECT_EQ(c.farLobes.evaluated, 1);
}

// ---- shadow segments ----------------------------------------------------------------

// Planes z = const, each an instance with a material.
class PlaneScene : public TikiShadowScene {
public:
    // The instance and the material are held by pointer, so their addresses stay put when the
    // vector of planes grows. The instance's material pointer and the table depend on that.
    struct Plane {
        double z;
        std::unique_ptr<Instance> object;
        std::unique_ptr<Material> material;
    };

    // Opacity is the part that is held back: 0.25 lets 0.75 through. The returned material lives
    // as long as the scene, but the pointer from materials() may change with the next call,
    // because the table is rebuilt.
    Material& add(double z, u32 flags, bool passes, float opacity = 0.0f)
    {
        Plane p;
        p.z = z;
        p.material = std::make_unique<Material>(tovra_sdk::Node());
        p.material->flags = passes ? u8(kMaterialTranslucent) : u8(0);
        p.material->constantOpacity = opacity;
        // Taken before the plane is pushed, so the first material gets 0 and the index equals its
        // slot in the table.
        p.material->index = i32(planes.size());
        p.object = std::make_unique<Instance>();
        p.object->flags = flags;
        p.object->material = p.material.get();
        planes.push_back(std::move(p));
        table.clear();
        for (const Plane& q : planes)
            table.push_back(q.material.get());
        return *planes.back().material;
    }

    // Finds the nearest plane after tnear and up to tfar inclusive. Leaving out tnear itself lets
    // a segment go on from a crossing without meeting the same plane again. Instance flags are
    // ignored here; deciding which objects count is left to the tracer. On a miss the hit is not
    // touched.
    bool intersect(RayHit& hit, const Ray& ray, double tnear, double tfar) const override
    {
        ++queries;
        double best = tfar;
        u32 found = kTikiNone;
        for (u32 i = 0; i < planes.size(); ++i) {
            // A ray parallel to the planes would divide by zero.
            if (ray.direction.z == 0.0)
                continue;
            const double t = (planes[i].z - ray.origin.z) / ray.direction.z;
            if (t > tnear && t <= best) {
                best = t;
                found = i;
            }
        }
        if (found == kTikiNone)
            return false;
        hit.t = best;
        hit.ng = Vec3f(0, 0, 1);
        hit.primId = 0;
        hit.instanceIndex = found;
        return true;
    }
    const Instance* instance(u32 slot) const override
    {
        return slot < planes.size() ? planes[slot].object.get() : nullptr;
    }
    const Material* const* materials() const override { return table.data(); }
    u32 materialCount() const override { return u32(table.size()); }

    std::vector<Plane> planes;
    std::vector<const Material*> table;
    mutable int queries = 0;
};

// The flags with which an object counts for both light and lens segments. Tests take one away or
// add one to see which kind of segment stops noticing the object.
constexpr u32 kCounts = RenderFlag::visible | RenderFlag::visibleToCamera | RenderFlag::visibleToIndirect;

// The camera vertex is at the origin facing +z and the light vertex at z = 10 facing back, so a
// plane with z between 0 and 10 lies across the segment. The material is declared before the
// vertices that point to it.
class ShadowSegment : public ::testing::Test {
protected:
    ShadowSegment()
        : cam(&m, Vec3d(0.0, 0.0, 0.0), Vec3f(0, 0, 1)), lit(&m, Vec3d(0.0, 0.0, 10.0), Vec3f(0, 0, -1)),
          cameraScene(camera_test::CameraSettings())
    {
        lens.update(cameraScene.path, false, false);
        // EXPECT is used because the fatal ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(shadow.create());
        EXPECT_TRUE(path.create(true));
        EXPECT_TRUE(path.resize(8, 1.0f));
        // The output borrows the path's lens, so this has to come after path.create.
        shadow.lens = path.lens.get();
    }

    // Sets up and traces a fresh light segment, and returns true when nothing blocks it. Tests can
    // add planes and call it again. The sample is kept in the fixture because the connection
    // stores its address.
    bool lightSegment(Vec3f lightPoint = Vec3f(0, 0, 10))
    {
        light = lightAt(lightPoint, Vec3f(0, 0, -1));
        EXPECT_TRUE(setupLightConnection(c, cam.v, light));
        return traceShadowSegment(c, shadow, nullptr, scene, path, nullptr);
    }

    ListMaterial m{kReflectSide};
    Vertex cam;
    Vertex lit;
    LightSample light;
    TikiConnection c;
    TikiShadowOutput shadow;
    TikiPath path;
    PlaneScene scene;
    camera_test::CameraScene cameraScene;
    CameraThinLens lens;
    const Camera& lensStandIn() const { return lens; }
};

void expectLanes(const Lanes8& t, double expected, const char* what)
{
    for (int i = 0; i < kLaneCount; ++i)
        EXPECT_NEAR(t[i], expected, 1e-6) << what << " lane " << i;
}

TEST_F(ShadowSegment, CrossingNothingIsUnblockedWithTransmittanceOne)
{
    // A leftover value must not leak into the result: tracing starts again from 1 rather than
    // multiplying onto what is there.
    shadow.transmittance = Lanes8::splat(0.25f); // from an earlier segment
    EXPECT_TRUE(lightSegment());
    expectLanes(shadow.transmittance, 1.0, "empty scene");
    EXPECT_EQ(shadow.entryCount, 0u);
}

TEST_F(ShadowSegment, OpaqueBlockerBlocks)
{
    scene.add(5.0, kCounts, false);
    EXPECT_FALSE(lightSegment());
}

TEST_F(ShadowSegment, BlockerBeyondTheEndsIsNotMet)
{
    // Both planes are opaque and count for shadows, so either would block if it were met. One lies
    // behind the vertex and the other past the light at 10.
    scene.add(20.0, kCounts, false);
    scene.add(-1.0, kCounts, false);
    EXPECT_TRUE(lightSegment());
}

TEST_F(ShadowSegment, PassThroughPanesMultiplyTheirFilters)
{
    scene.add(3.0, kCounts, true, 0.25f);
    EXPECT_TRUE(lightSegment());
    expectLanes(shadow.transmittance, 0.75, "one pane");
    EXPECT_EQ(shadow.entryCount, 1u);
    // The second pane lets half through, so the total is 0.75 * 0.5 = 0.375. The pane at 3 is
    // crossed before the one at 6, and the entries are in that order.
    scene.add(6.0, kCounts, true, 0.5f);
    EXPECT_TRUE(lightSegment());
    expectLanes(shadow.transmittance, 0.375, "two panes");
    EXPECT_EQ(shadow.entryCount, 2u) << "the count starts again with every segment";
    EXPECT_EQ(shadow.entries[0].record.material, scene.table[0]);
    EXPECT_EQ(shadow.entries[1].record.material, scene.table[1]);
}

TEST_F(ShadowSegment, FullyOpaqueTranslucentMaterialBlocks)
{
    // The translucent flag alone is not enough to pass: at opacity 1 the filter is 0 and the
    // surface acts as a blocker.
    scene.add(3.0, kCounts, true, 1.0f);
    EXPECT_FALSE(lightSegment());
}

TEST_F(ShadowSegment, ObjectsThatDoNotCountAreIgnored)
{
    // Visibility is needed for both kinds of segment and captureShadows takes the object out of
    // both. Beyond that, light segments look at visibleToIndirect and lens segments at
    // visibleToCamera, so the same object can block one and not the other.
    struct Case {
        const char* what;
        u32 flags;
        bool blocksLight;
        bool blocksLens;
    };
    const Case cases[] = {
        {"counts for both", kCounts, true, true},
        {"not visible", kCounts & ~u32(RenderFlag::visible), false, false},
        {"captures shadows", kCounts | RenderFlag::captureShadows, false, false},
        {"camera only", RenderFlag::visible | RenderFlag::visibleToCamera, false, true},
        {"indirect only", RenderFlag::visible | RenderFlag::visibleToIndirect, true, false},
    };
    for (const Case& k : cases) {
        PlaneScene local;
        local.add(5.0, k.flags, false);
        light = lightAt(Vec3f(0, 0, 10), Vec3f(0, 0, -1));
        ASSERT_TRUE(setupLightConnection(c, cam.v, light));
        EXPECT_EQ(!traceShadowSegment(c, shadow, nullptr, local, path, nullptr), k.blocksLight) << k.what;
        ASSERT_TRUE(setupCameraConnection(c, lensStandIn(), lit.v, Vec3d(0.0, 0.0, 0.0)));
        EXPECT_EQ(!traceShadowSegment(c, shadow, nullptr, local, path, nullptr), k.blocksLens) << k.what;
    }
}

TEST_F(ShadowSegment, LightAtInfinityIsBlockedFarAway)
{
    // The plane lies between the finite light's end near 10 and the 1e24 at which a segment to a
    // light at infinity ends.
    scene.add(1e20, kCounts, false);
    EXPECT_TRUE(lightSegment()) << "a finite light ends before the plane";
    scene_test::TestSurface surface;
    surface.atInfinity = true;
    Instance object;
    object.intersector = &surface;
    // The segment is set up by hand here because lightSegment would replace the sample with one
    // that has no instance.
    light = lightAt(Vec3f(0, 0, 10), Vec3f(0, 0, -1));
    light.instance = &object;
    ASSERT_TRUE(setupLightConnection(c, cam.v, light));
    EXPECT_FALSE(traceShadowSegment(c, shadow, nullptr, scene, path, nullptr));
}

TEST_F(ShadowSegment, MediumBetweenTheEndsAttenuatesByItsExtinction)
{
    MediumRecord fog;
    fog.kind = kMediumRecordVolume | kMediumRecordExtinction;
    // Each lane gets its own extinction, from 0.05 to 0.4, so lanes that are mixed up show. Over a
    // length of 10 the first keeps about 0.607 and the last about 0.018.
    for (int i = 0; i < kLaneCount; ++i)
        fog.extinction[i] = 0.05f * float(i + 1);
    cam.v.medium = &fog;
    // A surface that does not count for shadows splits the segment: each
    // piece is counted once.
    scene.add(4.0, 0, false);
    EXPECT_TRUE(lightSegment());
    // The pieces before and after z = 4 multiply to one exponential over the whole length. A piece
    // left out or counted twice would change the exponent. The length is the shortened segmentEnd,
    // not the full distance.
    for (int i = 0; i < kLaneCount; ++i)
        EXPECT_NEAR(shadow.transmittance[i], std::exp(-double(fog.extinction[i]) * c.segmentEnd), 1e-6) << i;

    // Leaving on the vertex's far side starts in no medium.
    cam.v.facingNormal = Vec3f(0, 0, -1);
    // With the facing normal turned, the light is at a cosine of -1, and the reflect-only mask
    // would refuse the connection before anything is traced.
    m.lobeSides = kReflectSide | kTransmitSide;
    EXPECT_TRUE(lightSegment());
    expectLanes(shadow.transmittance, 1.0, "from the transmit side");
}

TEST_F(ShadowSegment, PaneInsideAMediumEndsTheMediumThere)
{
    MediumRecord fog;
    fog.kind = kMediumRecordVolume | kMediumRecordExtinction;
    fog.extinction = Lanes8::splat(0.1f);
    cam.v.medium = &fog;
    // The pane counts as a real crossing, unlike a surface that is ignored for shadows, so the
    // medium stops at z = 4. The expected value is 0.5 * exp(-0.4), about 0.335; fog along the
    // whole segment would give about 0.184.
    scene.add(4.0, kCounts, true, 0.5f);
    EXPECT_TRUE(lightSegment());
    // The fog up to the pane, the pane's filter, no medium beyond it.
    expectLanes(shadow.transmittance, 0.5 * std::exp(-0.1 * 4.0), "fog then pane");
}

TEST_F(ShadowSegment, VertexConnectionGathersOnlyTheSurfaces)
{
    MediumRecord fog;
    fog.kind = kMediumRecordVolume | kMediumRecordExtinction;
    fog.extinction = Lanes8::splat(0.1f);
    cam.v.medium = &fog;
    scene.add(4.0, kCounts, true, 0.5f);
    // The fog and the pane are the same as for the light sample above. Only the kind of connection
    // differs, and with it the fog drops out of the transmittance.
    ASSERT_TRUE(setupVertexConnection(c, cam.v, lit.v));
    EXPECT_TRUE(traceShadowSegment(c, shadow, nullptr, scene, path, nullptr));
    expectLanes(shadow.transmittance, 0.5, "its caller counts the medium");
}

TEST_F(ShadowSegment, MoreThan512PassThroughSurfacesCountAsBlocked)
{
    // The 512 panes run from 0.5 to 5.61, all before the light at 10. They are fully clear, so
    // only their number can block the segment. Exactly 512 still pass, and the extra pane at 9
    // goes over the limit.
    for (u32 i = 0; i < kTikiShadowCrossings; ++i)
        scene.add(0.5 + 0.01 * i, kCounts, true, 0.0f);
    EXPECT_TRUE(lightSegment());
    EXPECT_EQ(shadow.entryCount, kTikiShadowCrossings);
    scene.add(9.0, kCounts, true, 0.0f);
    EXPECT_FALSE(lightSegment());
}

TEST_F(ShadowSegment, TheFirstCrossingCopiesThePathsInsideList)
{
    ListMaterial outer(kReflectSide);
    path.inside.append(&outer, &outer);
    // The pane is there to cause a crossing, since that is when the list is copied. The crossing
    // may add to the copy, so its count is checked only from below, while the path's list must
    // still hold one entry.
    scene.add(3.0, kCounts, true, 0.0f);
    EXPECT_TRUE(lightSegment());
    ASSERT_GE(shadow.inside.count, 1u);
    EXPECT_EQ(shadow.inside.entries[0].material, &outer);
    EXPECT_EQ(path.inside.count, 1u) << "the path's own list is left alone";
}

// The same segments through the ray tracing layer: quads across the segment
// placed in a committed world.
TEST(TikiShadowWorld, PanesAndBlockersInACommittedWorld)
{
    using namespace ox::tovra::test;
    // A 2 by 2 quad around the origin. The segment goes through its centre, where the diagonals
    // meet, so a pane that is hit twice there would show in the entry count.
    std::unique_ptr<Mesh> quad = makeMesh({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 1, 2, 3}});
    Material glass{tovra_sdk::Node()};
    glass.flags = kMaterialTranslucent;
    glass.constantOpacity = 0.4f;
    // The indices must match the slots in the table below: glass 0, stone 1.
    glass.index = 0;
    Material stone{tovra_sdk::Node()};
    stone.index = 1;
    const Material* table[] = {&glass, &stone};

    TestWorld w;
    w.surfaces.push_back(quad.get());
    std::vector<std::unique_ptr<Instance>> owned;
    owned.push_back(place(quad.get(), translation(0, 0, 3), 10));
    owned.push_back(place(quad.get(), translation(0, 0, 6), 11));
    owned.push_back(place(quad.get(), translation(5, 0, 6), 12)); // off the segment
    for (auto& i : owned) {
        i->flags = kCounts;
        i->material = &glass;
        w.instances.push_back(i.get());
    }
    // The quad off the segment spans x from 4 to 6 at the same depth as the second pane. Being
    // opaque, it would block the segment if it were met by mistake.
    owned[2]->material = &stone;
    // The surfaces and instances have to be in place before the commit. The world holds plain
    // pointers, so the quad and the owned instances must outlive the tracing.
    w.commit();
    ASSERT_TRUE(w.world.committed());
    const TikiWorldShadowScene scene(w.world, w.instances.data(), w.instances.size(), table, 2);

    TikiShadowOutput shadow;
    ASSERT_TRUE(shadow.create());
    TikiPath path;
    ListMaterial m(kReflectSide);
    Vertex cam(&m, Vec3d(0.0, 0.0, 0.0), Vec3f(0, 0, 1));
    const LightSample light = lightAt(Vec3f(0, 0, 10), Vec3f(0, 0, -1));
    TikiConnection c;
    ASSERT_TRUE(setupLightConnection(c, cam.v, light));
    EXPECT_TRUE(traceShadowSegment(c, shadow, nullptr, scene, path, nullptr));
    EXPECT_EQ(shadow.entryCount, 2u) << "each pane is crossed once";
    expectLanes(shadow.transmittance, 0.36, "two panes of 0.6");

    // Changing a material needs no new commit, because it is read through the instance while
    // tracing and the geometry stays the same.
    owned[1]->material = &stone;
    EXPECT_FALSE(traceShadowSegment(c, shadow, nullptr, scene, path, nullptr));
    // The segment ends before the light's own surface and starts past the vertex's.
    owned[1]->material = &glass;
    // This light lies exactly on the second pane. The shortened end stops just before it, so only
    // the pane at 3 is crossed and 0.6 remains.
    const LightSample onPane = lightAt(Vec3f(0, 0, 6), Vec3f(0, 0, -1));
    ASSERT_TRUE(setupLightConnection(c, cam.v, onPane));
    EXPECT_TRUE(traceShadowSegment(c, shadow, nullptr, scene, path, nullptr));
    EXPECT_EQ(shadow.entryCount, 1u);
    expectLanes(shadow.transmittance, 0.6, "one pane before the light");
}

TEST(TikiShadowOutput, WithoutItsArraysEverySurfaceBlocks)
{
    TikiShadowOutput shadow; // never created
    PlaneScene scene;
    // The pane is fully clear and would pass in a created output, so the missing arrays are what
    // makes it block: a crossing that cannot be recorded counts as blocked.
    scene.add(3.0, kCounts, true, 0.0f);
    ListMaterial m(kReflectSide);
    Vertex cam(&m, Vec3d(0.0, 0.0, 0.0), Vec3f(0, 0, 1));
    LightSample light = lightAt(Vec3f(0, 0, 10), Vec3f(0, 0, -1));
    TikiConnection c;
    ASSERT_TRUE(setupLightConnection(c, cam.v, light));
    TikiPath path;
    EXPECT_FALSE(traceShadowSegment(c, shadow, nullptr, scene, path, nullptr));
}

} // namespace
} // namespace ox::tovra
