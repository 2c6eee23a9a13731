// Render instances: scales, inverse and normal transforms under rotated,
// non-uniformly scaled and mirrored transforms, the per-primitive material
// table, render flags, world bounds and attachment to the world scene.

#include <cfloat>
#include <cmath>

#include "material_test_support.h"
#include "scene_test_support.h"

#include "engine/geometry/render_instance.h"

namespace scene_test {
namespace {

using ox::math::Vec3d;
using ox::math::Vec3f;
using ox::tovra::Instance;
using ox::tovra::MaterialIndexMap;
using ox::tovra::RenderFlag;

// Takes v as a column vector, so column k of m is the image of local axis k. Leaving out the
// translation in column 3 is right for directions and tangents, and wrong for points.
Vec3d apply(const Mat4& m, const Vec3d& v) // linear part only
{
    return Vec3d(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                 m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
}
// Swaps the indices of apply. Handed an inverse matrix it gives the inverse transpose, the
// transform for normals, without building that matrix.
Vec3d applyTransposed(const Mat4& m, const Vec3d& v)
{
    return Vec3d(m(0, 0) * v.x + m(1, 0) * v.y + m(2, 0) * v.z, m(0, 1) * v.x + m(1, 1) * v.y + m(2, 1) * v.z,
                 m(0, 2) * v.x + m(1, 2) * v.y + m(2, 2) * v.z);
}
double dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const Vec3d& a) { return std::sqrt(dot(a, a)); }

// A matrix with the values setTransform and signedAxisScales should derive from it. A mirror shows
// as one negative entry in signedScales: the full mirror expects (-1, 1, 1), not three minus
// signs.
struct ScaleCase {
    const char* name;
    Mat4 m;
    Vec3d signedScales;
    // The expected size is the mean of the absolute scales when they nearly agree, and the largest
    // of them, negated, when they do not: (1, 1, 2) gives -2, and (2, 2, 2.000001) gives 6.000001
    // / 3.
    double uniformScale; // negative: non-uniform
};

std::vector<ScaleCase> scaleCases()
{
    // In the rotated non-uniform case, 45 degrees mixes scales 1 and 2 equally into the first two
    // rows, so each has length sqrt(0.5 + 2) = sqrt(2.5), the same as the third. The columns keep
    // lengths 1, 2 and sqrt(2.5).
    return {
        {"identity", Mat4::identity(), Vec3d(1, 1, 1), 1.0},
        {"nearly uniform", diag(2, 2, 2.000001), Vec3d(2, 2, 2.000001), 6.000001 / 3.0},
        {"non-uniform", diag(1, 1, 2), Vec3d(1, 1, 2), -2.0},
        // Equal row lengths, unequal columns: rows would call this uniform.
        {"rotated non-uniform", translated(mul(rotation(0, 0, 1, 45), diag(1, 2, std::sqrt(2.5))), -3, -4, -5),
         Vec3d(1, 2, std::sqrt(2.5)), -2.0},
        {"rotated uniform, negative translation", translated(mul(rotation(1, 1, 1, 70), diag(2, 2, 2)), -1, -2, -3),
         Vec3d(2, 2, 2), 2.0},
        {"mirror in z", diag(1, 1, -1), Vec3d(1, 1, -1), 1.0},
        {"full mirror", diag(-1, -1, -1), Vec3d(-1, 1, 1), 1.0},
        {"rotated mirrored non-uniform", translated(mul(rotation(0, 0, 1, 30), diag(-1, 2, 3)), 7, 0, -1),
         Vec3d(-1, 2, 3), -3.0},
    };
}

TEST(SceneInstance, SignedScalesComeFromColumnsAndTheDeterminant)
{
    for (const ScaleCase& c : scaleCases()) {
        SCOPED_TRACE(c.name);
        const Vec3d s = ox::tovra::signedAxisScales(c.m);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(s[k], c.signedScales[k], 1e-12);

        Instance inst;
        inst.setTransform(c.m, true);
        // The tolerance grows with the expected value because the member is compared in single
        // precision. The sign is checked too: a non-uniform case that came out as uniform would be
        // positive and fail.
        EXPECT_NEAR(inst.uniformScale, float(c.uniformScale), 1e-6 * std::fabs(c.uniformScale));
        // axisScale holds magnitudes, so a mirrored axis of -1 is expected as 1 here. The mirror's
        // sign is checked through signedAxisScales above.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(inst.axisScale[k], float(std::fabs(c.signedScales[k])), 1e-6);
    }
}

TEST(SceneInstance, InverseAndNormalTransformsHoldUnderEveryCase)
{
    for (const ScaleCase& c : scaleCases()) {
        SCOPED_TRACE(c.name);
        Instance inst;
        inst.setTransform(c.m, true);
        const Mat4 p = mul(inst.xform, inst.inverseXform);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(p(i, j), i == j ? 1.0 : 0.0, 1e-12);
        // Exact equality: the float matrix must be the double inverse rounded entry by entry.
        // Inverting the float transform instead could differ in the last bits.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(inst.inverseXformF(i, j), float(inst.inverseXform(i, j)));

        // A local +Z normal stays perpendicular to the images of the local x
        // and y axes and on the side of the image of local z.
        const Vec3d nz(inst.localZNormal.x, inst.localZNormal.y, inst.localZNormal.z);
        EXPECT_NEAR(length(nz), 1.0, 1e-6);
        EXPECT_NEAR(dot(nz, apply(c.m, Vec3d(1, 0, 0))), 0.0, 1e-6);
        EXPECT_NEAR(dot(nz, apply(c.m, Vec3d(0, 1, 0))), 0.0, 1e-6);
        // This is what catches a wrong sign under a mirror. For diag(1, 1, -1) local z maps to (0,
        // 0, -1), while the cross product of the x and y images is (0, 0, 1): perpendicular to
        // both, yet on the wrong side.
        EXPECT_GT(dot(nz, apply(c.m, Vec3d(0, 0, 1))), 0.0);

        // Any normal through the inverse transpose stays perpendicular to
        // its surface's tangents.
        const Vec3d n(0.3, -0.5, 0.8);
        const Vec3d t(0.5, 0.3, 0.0); // n · t = 0
        // Worked with diag(-1, 2, 3), leaving out the rotation: t becomes (-0.5, 0.6, 0) and n
        // becomes (-0.3, -0.25, 0.267), so the dot product is 0.15 - 0.15 = 0. Sending n through
        // the matrix itself gives (-0.3, -1, 2.4) and a dot product of -0.45.
        const Vec3d worldN = applyTransposed(inst.inverseXform, n);
        const Vec3d worldT = apply(inst.xform, t);
        // Dividing by both lengths leaves the cosine of the angle, so one tolerance serves every
        // scale in the table.
        EXPECT_NEAR(dot(worldN, worldT) / (length(worldN) * length(worldT)), 0.0, 1e-12);
    }
}

// The second argument of setTransform decides whether the rest transform takes the new matrix. The
// current transform and its float copy follow either way.
TEST(SceneInstance, RestTransformFollowsOnlyWhenKept)
{
    Instance inst;
    inst.setTransform(diag(2, 2, 2), true);
    inst.setTransform(diag(3, 3, 3), false);
    EXPECT_EQ(inst.restXform()(0, 0), 2.0);
    EXPECT_EQ(inst.xform(0, 0), 3.0);
    EXPECT_FLOAT_EQ(inst.xformF(1, 1), 3.0f);
}

TEST(SceneInstance, TinyDiagonalEntriesAreRaisedBeforeAnythingIsDerived)
{
    Mat4 m = Mat4::identity();
    m(1, 1) = 0.0;
    Instance inst;
    inst.setTransform(m, true);
    EXPECT_EQ(inst.xform(1, 1), 1e-9);
    EXPECT_EQ(inst.restXform()(1, 1), 0.0);
    // The value shows the order of the steps: 1 / 1e-9 = 1e9 comes from the raised entry.
    // Inverting the matrix with its 0 still in place would meet the determinant floor of 1e-12 and
    // give 1e12.
    EXPECT_NEAR(inst.inverseXform(1, 1), 1e9, 1e-3);
    EXPECT_TRUE(std::isfinite(inst.localZNormal.x) && std::isfinite(inst.localZNormal.z));
}

TEST(SceneInstance, SingularMatrixInvertsWithTheDeterminantFloor)
{
    // The diagonal is all ones, so raising tiny diagonal entries would not help here; the floor
    // inside invertMatrix has to. The result is finite but no true inverse, since a singular
    // matrix has none.
    Mat4 m = Mat4::identity();
    m(0, 1) = 1.0;
    m(1, 0) = 1.0; // rows 0 and 1 equal: determinant 0
    const Mat4 inv = ox::tovra::invertMatrix(m);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_TRUE(std::isfinite(inv(i, j)));
    EXPECT_DOUBLE_EQ(inv(0, 0), 1e12); // cofactor 1 over the floor 1e-12
}

TEST(SceneInstance, NearlyEqualTable)
{
    // The pairs pin a tolerance of 1e-6 that is absolute for small values and relative for large
    // ones. At 0.5 a gap of 9e-7 passes, though it is 1.8e-6 of the value; at 1000 the limit lies
    // between 0.0009 and 0.0011.
    const struct {
        double a, b;
        bool equal;
    } cases[] = {
        {0.0, 0.0, true},           {DBL_MIN, 0.0, true},       {1.0, 1.0 + 1e-7, true},
        {1.0, 1.0 + 2e-6, false},   {1000.0, 1000.0009, true},  {1000.0, 1000.0011, false},
        {0.5, 0.5 + 9e-7, true},    {0.5, 0.5 + 1.1e-6, false}, {2.0, 2.000001, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ox::tovra::nearlyEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(SceneInstance, PrimitiveMaterialTableFromTheIndexMap)
{
    TestSurface surface;
    CountedMaterial fallback, a, b;
    const u32 onA[] = {0, 2};
    const u32 onB[] = {5};
    MaterialIndexMap map;
    // Asking for an unknown material creates its entry, already typed as 32-bit indices before any
    // buffer is assigned.
    EXPECT_EQ(map.entry(&a).type, ox::DataType::UInt32);
    map.entry(&a) = ox::BufRef(onA, ox::DataType::UInt32, 2, 4);
    map.entry(&b) = ox::BufRef(onB, ox::DataType::UInt32, 1, 4);

    Instance inst(10, ox::tovra_sdk::Node(), 77, &surface, Mat4::identity(), &fallback, &map, 0);
    // The table reaches to the highest index in the map, 5, hence six entries. Primitives 1, 3 and
    // 4 are in neither list and take the fallback.
    ASSERT_EQ(inst.primitiveMaterials.size(), 6u);
    ox::tovra::Material* expected[] = {&a, &fallback, &a, &fallback, &fallback, &b};
    for (u32 p = 0; p < 6; ++p)
        EXPECT_EQ(inst.materialOf(p), expected[p]) << p;
    // A primitive past the end of the table gets the fallback too, so the table need not cover the
    // whole surface.
    EXPECT_EQ(inst.materialOf(9), &fallback);
    EXPECT_EQ(surface.primitiveDataCalls, 1);
    EXPECT_EQ(surface.lastTableSize, 6u);
    EXPECT_EQ(inst.index, 10u);
    EXPECT_EQ(inst.pathHash, 77u);
    EXPECT_EQ(inst.geometryId, ox::tovra::kInvalidGeometryId);

    // An empty map (or none) leaves the table empty and the surface untold.
    MaterialIndexMap empty;
    // Binding again must clear the six entries left from the constructor, or primitives 0, 2 and 5
    // would keep their old materials.
    inst.bindMaterials(&surface, Mat4::identity(), &fallback, &empty, 0);
    EXPECT_TRUE(inst.primitiveMaterials.empty());
    inst.bindMaterials(&surface, Mat4::identity(), &fallback, nullptr, 0);
    EXPECT_TRUE(inst.primitiveMaterials.empty());
    EXPECT_EQ(surface.primitiveDataCalls, 1);
    EXPECT_EQ(inst.materialOf(0), &fallback);
}

TEST(SceneInstance, SetupResetsColourAndKeepsTheGeometryId)
{
    TestSurface surface;
    Instance inst(12, ox::tovra_sdk::Node(), 1, &surface, Mat4::identity(), nullptr, nullptr, 0);
    inst.color = ox::math::Vec4f(0.5f, 0.5f, 0.5f, 1.0f);
    // Set by hand, as if the instance were attached. The later setup moves index to 13 but must
    // leave this id at 12, so the two can differ.
    inst.geometryId = 12;
    inst.bindMaterials(&surface, diag(2, 2, 2), nullptr, nullptr, 0x40);
    EXPECT_EQ(inst.color.x, 0.5f) << "bindMaterials keeps the colour";
    EXPECT_EQ(inst.flags, 0x40u);
    inst.setup(13, ox::tovra_sdk::Node(), 2, &surface, Mat4::identity(), nullptr, nullptr, 0);
    EXPECT_EQ(inst.color.x, 0.0f);
    EXPECT_EQ(inst.color.w, 1.0f);
    EXPECT_EQ(inst.geometryId, 12u);
    EXPECT_EQ(inst.index, 13u);
}

TEST(SceneInstance, RenderFlagsFromTheRenderFlagsNode)
{
    using material_test::NodeScope;
    // Both calls share the base 0x7C. The first bool adds 0x100 and the second 0x2000, as the
    // 0x17C below confirms for the first alone.
    EXPECT_EQ(ox::tovra::instanceRenderFlags(ox::tovra_sdk::Node(), true, true), 0x217Cu);
    EXPECT_EQ(ox::tovra::instanceRenderFlags(ox::tovra_sdk::Node(), false, false), 0x7Cu);

    NodeScope xf("xform");
    NodeScope rf("renderFlags");
    ASSERT_TRUE(xf.node && rf.node);
    // Without a renderFlags node the defaults hold.
    EXPECT_EQ(ox::tovra::instanceRenderFlags(xf.node, true, false), 0x17Cu);

    xf.in("renderFlags") = rf.node;
    rf.in("castShadows") = false;
    rf.in("captureShadows") = true;
    rf.in("visibleToCamera") = false;
    const struct {
        const char* mode;
        u32 bits;
    } modes[] = {{"off", 0}, {"remove", RenderFlag::booleanRemove}, {"subtract", RenderFlag::booleanSubtract},
                 {"cut", RenderFlag::booleanCut}};
    for (const auto& m : modes) {
        rf.in("boolean") = m.mode;
        const u32 flags = ox::tovra::instanceRenderFlags(xf.node, true, false);
        // 0x38 is the default 0x7C without 0x44, the bits lost by turning off castShadows and
        // visibleToCamera. Comparing the whole value also shows that a boolean mode adds no bits
        // but its own.
        EXPECT_EQ(flags, u32(0x38 | RenderFlag::captureShadows | RenderFlag::visible | m.bits)) << m.mode;
    }
}

TEST(SceneInstance, WorldBoundsOfTheLocalBox)
{
    TestSurface surface;
    const float box[6] = {-1, -2, -3, 1, 2, 3};
    std::copy(box, box + 6, surface.bounds);
    Instance inst(10, ox::tovra_sdk::Node(), 1, &surface, translated(rotation(0, 0, 1, 90), 10, 0, 0), nullptr,
                  nullptr, 0);
    const ox::math::AabbT<float> w = inst.worldBounds();
    // A quarter turn about z sends (x, y) to (-y, x). The local y range of -2 to 2 becomes world
    // x, moved by 10 to 8 to 12, and the local x range becomes world y.
    EXPECT_NEAR(w.min.x, 8.0f, 1e-5);
    EXPECT_NEAR(w.max.x, 12.0f, 1e-5);
    EXPECT_NEAR(w.min.y, -1.0f, 1e-5);
    EXPECT_NEAR(w.max.y, 1.0f, 1e-5);
    EXPECT_NEAR(w.min.z, -3.0f, 1e-5);
    EXPECT_NEAR(w.max.z, 3.0f, 1e-5);

    // An empty local box comes back unchanged.
    const float emptyBox[6] = {1, 0, 0, -1, 0, 0};
    // Empty because min.x exceeds max.x. Transforming its corners would yield an ordered box at x
    // = 10 with y from -1 to 1, and the emptiness would be lost.
    std::copy(emptyBox, emptyBox + 6, surface.bounds);
    const ox::math::AabbT<float> e = inst.worldBounds();
    EXPECT_EQ(e.min.x, 1.0f);
    EXPECT_EQ(e.max.x, -1.0f);
}

// A ray from z = 5 straight down, so a hit on the plane z = 0 shortens farDistance from 100 to 5.
ox::tovra::TraceRayHit downRay(float x, float y)
{
    ox::tovra::TraceRayHit r;
    r.ray.originX = x;
    r.ray.originY = y;
    r.ray.originZ = 5.0f;
    r.ray.directionZ = -1.0f;
    r.ray.farDistance = 100.0f;
    return r;
}

TEST(SceneInstance, AttachAndDetachInTheWorldScene)
{
    namespace em = ox::tovra::embree;
    ox::tovra::EmbreeDevice device = em::newDevice(false);
    ASSERT_TRUE(device);
    {
        // The inner scope ends the lives of the surfaces and instances before the device is
        // released.
        TestSurface surface;
        surface.buildTriangle(device);
        ox::tovra::EmbreeScene world = em::newScene(device, true);

        // Mirrored and scaled by 2 in x: the triangle covers x in [-2, 0].
        Instance inst(11, ox::tovra_sdk::Node(), 1, &surface, diag(-2, 1, 1), nullptr, nullptr, 0);
        inst.detach(world); // unattached: nothing happens
        inst.attach(device, world);
        EXPECT_EQ(inst.geometryId, 11u);
        inst.attach(device, world); // detaches the old geometry first
        EXPECT_EQ(inst.geometryId, 11u);
        // Embree needs a commit after geometry is attached or detached before rays see the change,
        // hence another one after the detach below.
        em::commitScene(world);

        ox::tovra::TraceRayHit hit = downRay(-0.5f, 0.25f);
        em::intersect1(world, hit, false, true);
        EXPECT_EQ(hit.hit.instanceId, 11u);
        EXPECT_NEAR(hit.ray.farDistance, 5.0f, 1e-5);
        // World x = 0.5 is local x = -0.25, off the triangle. Had the mirror been lost, it would
        // be local 0.25 and hit, as -0.5 does above.
        ox::tovra::TraceRayHit miss = downRay(0.5f, 0.25f);
        em::intersect1(world, miss, false, true);
        EXPECT_EQ(miss.hit.geometryId, ox::tovra::kInvalidGeometryId);

        inst.detach(world);
        EXPECT_EQ(inst.geometryId, ox::tovra::kInvalidGeometryId);
        em::commitScene(world);
        ox::tovra::TraceRayHit gone = downRay(-0.5f, 0.25f);
        em::intersect1(world, gone, false, true);
        EXPECT_EQ(gone.hit.geometryId, ox::tovra::kInvalidGeometryId);

        // A surface without a scene of its own is left out of the world.
        TestSurface bare;
        Instance unplaced(12, ox::tovra_sdk::Node(), 2, &bare, Mat4::identity(), nullptr, nullptr, 0);
        unplaced.attach(device, world);
        EXPECT_EQ(unplaced.geometryId, ox::tovra::kInvalidGeometryId);
        em::releaseScene(world);
    }
    em::releaseDevice(device);
}

} // namespace
} // namespace scene_test
