// The small services around shading: the normal bend's rotation, light
// samples with their side tests, shadow rays and tabulated outputs as pairs.

#include <cmath>
#include <cstring>
#include <limits>

#include "material_test_support.h"

#include "engine/geometry/light_sample.h"
#include "engine/geometry/ray.h"
#include "engine/geometry/rotation.h"
#include "engine/materials/shading_services.h"

namespace material_test {
namespace {

using ox::BufRef;
using ox::DataType;
using ox::tovra::TraceRayHit;
using ox::tovra::LightSample;
using ox::tovra::SurfaceHit;

// The vector comes before the axis in the argument list: x turned a quarter turn about z lands on
// y, while swapping the two would give (0, -1, 0). The checks use a tolerance because half of pi
// is rounded to float.
TEST(Rotation, AboutAnAxis)
{
    Vec3f out;
    ox::math::rotateAxisAngle(out, Vec3f(1, 0, 0), Vec3f(0, 0, 1), float(std::acos(-1.0) / 2));
    EXPECT_NEAR(out.x, 0.0f, 1e-6f);
    EXPECT_NEAR(out.y, 1.0f, 1e-6f);
    // A vector lying along its own axis has to come back unchanged whatever the angle.
    ox::math::rotateAxisAngle(out, Vec3f(0, 0, 1), Vec3f(0, 0, 1), 1.0f);
    EXPECT_NEAR(out.z, 1.0f, 1e-6f);
}

// ---- light samples ----------------------------------------------------------------

SurfaceHit surfaceQuery()
{
    // The two normals point opposite ways on purpose, so a result reveals which of them decided
    // the side. The points above and below sit 0.001 off the surface along z, which lets later
    // tests read from a ray's origin or a light's position which of them was used.
    SurfaceHit q;
    q.point = Vec3f(0, 0, 0);
    q.above = Vec3f(0, 0, 0.001f);
    q.below = Vec3f(0, 0, -0.001f);
    q.geometricNormal = Vec3f(0, 0, 1);
    q.shadingNormal = Vec3f(0, 0, -1);
    q.flags = SurfaceHit::kGeometricNormal;
    return q;
}

TEST(LightSampleTest, SetFromPoint)
{
    SurfaceHit q = surfaceQuery();
    // With the offset gone the light at z = 2 is exactly 2 away, not 1.999, so the checks below
    // can use equality. The geometry factor is then cosine 1 over distance squared, 1 / 4 = 0.25.
    q.above = q.point; // exact numbers
    LightSample s;
    s.flags = LightSample::kAcceptFront;
    ASSERT_TRUE(s.setFromPoint(q, Vec3f(0, 0, 2), Vec3f(0, 0, -1), Vec2f(0.5f, 0.25f), 3.0f, 7));
    EXPECT_EQ(s.direction.z, 1.0f);
    EXPECT_EQ(s.distance, 2.0f);
    EXPECT_EQ(s.geometryFactor, 0.25f);
    EXPECT_EQ(s.pdf, 3.0f);
    EXPECT_EQ(s.primitive, 7u);
    EXPECT_EQ(s.uv.y, 0.25f);
    EXPECT_TRUE(s.flags & LightSample::kFront);

    // The same light that was just accepted is refused here, since it lies on the normal's side
    // and only the back is allowed.
    LightSample back;
    back.flags = LightSample::kAcceptBack;
    EXPECT_FALSE(back.setFromPoint(q, Vec3f(0, 0, 2), Vec3f(0, 0, -1), Vec2f(), 1.0f, 0));
    LightSample away;
    away.flags = LightSample::kAcceptFront;
    EXPECT_FALSE(away.setFromPoint(q, Vec3f(0, 0, 2), Vec3f(0, 0, 1), Vec2f(), 1.0f, 0)) << "emitter faces away";
    // Both sides are allowed, so a refusal can only come from the missing distance: the light lies
    // on the start point and there is no direction to normalise.
    LightSample same;
    same.flags = LightSample::kAcceptFront | LightSample::kAcceptBack;
    EXPECT_FALSE(same.setFromPoint(q, q.point, Vec3f(0, 0, -1), Vec2f(), 1.0f, 0)) << "zero distance";

    // The alternative normal decides the side for kind 1.
    q.flags = SurfaceHit::kShadingNormal;
    // The shading normal is (0, 0, -1), so the light at z = 2 now counts as behind the surface. It
    // passes with only the back accepted, and the front bit stays clear.
    LightSample alt;
    alt.flags = LightSample::kAcceptBack;
    EXPECT_TRUE(alt.setFromPoint(q, Vec3f(0, 0, 2), Vec3f(0, 0, -1), Vec2f(), 1.0f, 0));
    EXPECT_FALSE(alt.flags & LightSample::kFront);

    q.flags = SurfaceHit::kNoSurface;
    // No accepted side is set and the light is below the point, yet the sample succeeds: without a
    // surface there is no side to test. The sample carries the flag on, and makeShadowRay reads it
    // from there.
    LightSample noSurface;
    EXPECT_TRUE(noSurface.setFromPoint(q, Vec3f(0, 0, -2), Vec3f(0, 0, 1), Vec2f(), 1.0f, 0));
    EXPECT_TRUE(noSurface.flags & LightSample::kNoSurface);
}

// The folded setter answers as the branching one for every side, facing and
// distance case, and on success leaves the same record bit for bit.
TEST(LightSampleTest, FoldedSetterAgreesWithSetFromPoint)
{
    struct Case {
        ox::u32 kind;   // SurfaceHit flags
        ox::u32 sides;  // accepted sides
        Vec3f point;    // on the emitter
        Vec3f normal;   // the emitter's
    };
    const ox::u32 front = LightSample::kAcceptFront, back = LightSample::kAcceptBack;
    // The point marked as at the origin equals the query's point above the surface, giving zero
    // length from there. The one in the plane has that same height, 0.001, so its direction from
    // there is exactly horizontal.
    const Case cases[] = {
        {SurfaceHit::kGeometricNormal, front, Vec3f(0.3f, -0.2f, 2.0f), Vec3f(0, 0, -1)},        // lit
        {SurfaceHit::kGeometricNormal, front, Vec3f(0.3f, -0.2f, 2.0f), Vec3f(0, 0, 1)},         // faces away
        {SurfaceHit::kGeometricNormal, back, Vec3f(0.3f, -0.2f, 2.0f), Vec3f(0, 0, -1)},         // wrong side
        {SurfaceHit::kGeometricNormal, back, Vec3f(0.1f, 0.7f, -3.0f), Vec3f(0, 0.6f, 0.8f)},    // lit from below
        {SurfaceHit::kGeometricNormal, front | back, Vec3f(0.1f, 0.7f, -3.0f), Vec3f(0, 0, 1)},  // both sides
        {SurfaceHit::kGeometricNormal, front, Vec3f(5.0f, 0.0f, 1e-7f), Vec3f(-1, 0, 0)},        // grazing
        {SurfaceHit::kGeometricNormal, front, Vec3f(0, 0, 0.001f), Vec3f(0, 0, -1)},             // at the origin
        {SurfaceHit::kGeometricNormal, front, Vec3f(2.0f, 0.0f, 0.001f), Vec3f(-1, 0, 0)},       // in the plane
        {SurfaceHit::kShadingNormal, back, Vec3f(0.3f, -0.2f, 2.0f), Vec3f(0, 0, -1)},           // the other normal
        {SurfaceHit::kShadingNormal, front, Vec3f(0.3f, -0.2f, 2.0f), Vec3f(0, 0, -1)},
        {SurfaceHit::kNoSurface, front, Vec3f(0, 0, -2), Vec3f(0, 0, 1)},                        // a point
        {SurfaceHit::kNoSurface, back, Vec3f(1, 2, 3), Vec3f(0, 0, 1)},                          // a point, away
    };
    for (const Case& c : cases) {
        SurfaceHit q = surfaceQuery();
        q.flags = c.kind;
        LightSample branched;
        // The front bit is set beforehand, so a setter that fails to clear it for a light behind
        // the surface differs from one that does.
        branched.flags = c.sides | LightSample::kFront;
        // Copying the record before either call makes the fields that neither setter writes start
        // out equal, which the byte comparison below relies on.
        LightSample folded = branched;
        const bool a = branched.setFromPoint(q, c.point, c.normal, Vec2f(0.25f, 0.5f), 3.0f, 7);
        const bool b = folded.setFromPointFolded(q, c.point, c.normal, Vec2f(0.25f, 0.5f), 3.0f, 7);
        EXPECT_EQ(a, b) << c.kind << " " << c.sides << " " << c.point.z;
        // After a refusal the records are not compared, because only a successful call has to
        // leave matching contents.
        if (!a || !b)
            continue;
        EXPECT_EQ(std::memcmp(&branched, &folded, sizeof(LightSample)), 0) << c.kind << " " << c.sides;
    }
}

TEST(LightSampleTest, SetFromDirectionArea)
{
    const SurfaceHit q = surfaceQuery();
    // The direction is about 5e-7 off the tangent plane. It must be refused under every mask,
    // including the one that accepts both sides, so the refusal cannot be put down to the side
    // test.
    for (ox::u32 sides : {ox::u32(LightSample::kAcceptFront), ox::u32(LightSample::kAcceptBack),
                          ox::u32(LightSample::kAcceptFront | LightSample::kAcceptBack), ox::u32(0)}) {
        LightSample s;
        s.flags = sides;
        EXPECT_FALSE(s.setFromDirectionArea(q, unit(1, 0, 5e-7f), Vec3f(-1, 0, 0), Vec2f(), 2.0f, 1.0f, 0))
            << "nearly tangent, sides " << sides;
    }
    LightSample s;
    s.flags = LightSample::kAcceptFront | LightSample::kAcceptBack;
    // The direction points down, so the sample starts from the point below at z = -0.001 and
    // travels 4, ending at -4.001. The factor is cosine 1 over 4 squared, 1 / 16.
    ASSERT_TRUE(s.setFromDirectionArea(q, Vec3f(0, 0, -1), Vec3f(0, 0, 1), Vec2f(), 4.0f, 0.5f, 2));
    EXPECT_TRUE(s.flags & LightSample::kPerArea);
    EXPECT_FALSE(s.flags & LightSample::kFront);
    EXPECT_NEAR(s.position.z, -4.001f, 1e-6f);
    EXPECT_FLOAT_EQ(s.geometryFactor, 1.0f / 16.0f);
    LightSample tooClose;
    tooClose.flags = LightSample::kAcceptFront;
    // Direction, side and facing are all fine here, which leaves the zero distance as the reason
    // for refusal.
    EXPECT_FALSE(tooClose.setFromDirectionArea(q, Vec3f(0, 0, 1), Vec3f(0, 0, -1), Vec2f(), 0.0f, 1.0f, 0));
}

TEST(LightSampleTest, SetFromDirectionReaimsFromTheBack)
{
    const SurfaceHit q = surfaceQuery();
    LightSample s;
    // The per-area bit is set in advance to show that this setter clears it, unlike
    // setFromDirectionArea, which sets it.
    s.flags = LightSample::kAcceptFront | LightSample::kAcceptBack | LightSample::kPerArea;
    Vec3f dir = unit(1, 0, -1);
    // The call rewrites dir, so the incoming direction has to be kept for working out the target.
    const Vec3f original = dir;
    ASSERT_TRUE(s.setFromDirection(q, dir, Vec3f(0, 0, 1), Vec2f(), 10.0f, 0.2f, 0));
    EXPECT_FALSE(s.flags & LightSample::kPerArea);
    EXPECT_FALSE(s.flags & LightSample::kFront);
    // Aimed at frontPosition + original·10 from backPosition.
    const Vec3f target = q.above + original * 10.0f;
    EXPECT_NEAR(s.position.x, target.x, 1e-5f);
    EXPECT_NEAR(s.position.z, target.z, 1e-5f);
    // The target is about (7.071, 0, -7.0701). Seen from z = -0.001 the drop is 7.0691, not
    // 7.0711, so the direction becomes slightly flatter than the one passed in.
    EXPECT_NE(dir.z, original.z) << "the corrected direction is written back";
    EXPECT_EQ(s.direction.x, dir.x);

    LightSample front;
    front.flags = LightSample::kAcceptFront;
    Vec3f up = unit(0, 1, 1);
    ASSERT_TRUE(front.setFromDirection(q, up, Vec3f(0, 0, -1), Vec2f(), 3.0f, 1.0f, 0));
    EXPECT_TRUE(front.flags & LightSample::kFront);
    Vec3f down = unit(0, 1, -1);
    EXPECT_FALSE(front.setFromDirection(q, down, Vec3f(0, 0, 1), Vec2f(), 3.0f, 1.0f, 0)) << "back not accepted";
    // Comparisons with NaN are false, so a check of the form "reject if below a limit" would let
    // this through. With both sides accepted, the NaN itself has to cause the refusal.
    Vec3f nan(std::numeric_limits<float>::quiet_NaN(), 0, 0);
    LightSample both;
    both.flags = LightSample::kAcceptFront | LightSample::kAcceptBack;
    EXPECT_FALSE(both.setFromDirection(q, nan, Vec3f(0, 0, 1), Vec2f(), 3.0f, 1.0f, 0));
}

TEST(LightSampleTest, ShadowRays)
{
    const SurfaceHit q = surfaceQuery();
    LightSample s;
    s.direction = Vec3f(0, 0, 1);
    s.distance = 5.0f;
    s.position = Vec3f(0, 0, 0.005f);
    TraceRayHit ray;
    // A recognisable id shows that filling in the ray does not touch this field.
    ray.ray.id = 77;

    s.flags = LightSample::kNoSurface;
    // Without a surface the ray starts at the bare point with no offset. The sample's distance of
    // 5 is ignored for a far limit of 1e24, and the near limit is the smallest normal float.
    s.makeShadowRay(ray, q);
    EXPECT_EQ(ray.ray.originZ, 0.0f);
    EXPECT_EQ(ray.ray.farDistance, 1e24f);
    EXPECT_EQ(ray.ray.nearDistance, 1.17549435e-38f);
    EXPECT_EQ(ray.ray.time, 1.0f);
    EXPECT_EQ(ray.ray.mask, 1u);
    EXPECT_EQ(ray.ray.id, 77u) << "left as it was";
    EXPECT_EQ(ray.hit.geometryId, ox::tovra::kInvalidGeometryId);

    // No front bit means the back side, so the ray starts at the point below and ends at the
    // sample's distance.
    s.flags = 0;
    s.makeShadowRay(ray, q);
    EXPECT_EQ(ray.ray.originZ, -0.001f);
    EXPECT_EQ(ray.ray.farDistance, 5.0f);
    s.flags = LightSample::kFront | LightSample::kUnbounded;
    s.makeShadowRay(ray, q);
    EXPECT_EQ(ray.ray.originZ, 0.001f);
    EXPECT_EQ(ray.ray.farDistance, 1e24f);

    // This form works from the light's position, not from the stored direction and distance. The
    // light is 0.005 away, under 8 · 0.001 = 0.008, so the far limit drops to zero.
    s.makeShadowRayFrom(ray, Vec3f(0, 0, 0), Vec3f(0, 0, -1), 0.001f);
    EXPECT_EQ(ray.ray.farDistance, 0.0f) << "light closer than 8 epsilon";
    s.position = Vec3f(0, 0, 1);
    s.makeShadowRayFrom(ray, Vec3f(0, 0, 0), Vec3f(0, 0, -1), 0.001f);
    // At distance 1 the ray is shortened by one epsilon: 1 - 0.001 = 0.999.
    EXPECT_FLOAT_EQ(ray.ray.farDistance, 0.999f);
    EXPECT_FLOAT_EQ(ray.ray.directionZ, 1.0f);
    s.position = Vec3f(0, 0, 0.001f);
    s.makeShadowRayFrom(ray, Vec3f(0, 0, 0), Vec3f(0, 0, -1), 0.001f);
    EXPECT_TRUE(std::isfinite(ray.ray.directionZ)) << "zero-length ray keeps a finite direction";
}

TEST(OutputAsPairs, ViewsBuffersAsPairs)
{
    // Twelve doubles cover the largest case, three Vec4d.
    double data[12] = {};
    const struct {
        DataType type;
        ox::u64 count;
        // The expected count is the number of doubles over two: 10 doubles give 5 pairs, and 3
        // Vec4d hold 12 doubles, hence 6 pairs. Types that are already pairs keep their count.
        ox::u64 pairs;
    } cases[] = {{DataType::Double, 10, 5}, {DataType::Vec4d, 3, 6}, {DataType::Vec2d, 4, 4}, {DataType::Pos2d, 4, 4}};
    for (const auto& c : cases) {
        const BufRef pairs = ox::tovra::bufferAsPairs(BufRef(data, c.type, c.count));
        EXPECT_EQ(pairs.type, DataType::Vec2d);
        EXPECT_EQ(pairs.count, c.pairs);
        // The result is a view: it points at the same memory and only the type, count and step
        // change, the step being two doubles of 8 bytes.
        EXPECT_EQ(pairs.ptr, static_cast<void*>(data));
        EXPECT_EQ(pairs.step(), 16u);
    }
    // An output that yields no buffer gives none.
    NodeScope number("number");
    const BufRef none = ox::tovra::outputAsPairs(number.out("outValue"), nullptr);
    EXPECT_EQ(none.count, 0u);
}

} // namespace
} // namespace material_test
