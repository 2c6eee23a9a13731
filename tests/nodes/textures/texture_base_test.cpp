// The texture base types: the sixteen colour outputs served from one colour,
// the plain texture's coordinate, and the 3D projections (planar, box,
// spherical, cylindrical, surface) in object, uniform and world space with
// the node's own transform.

#include "nodes_test_support.h"

#include <cmath>
#include <numbers>
#include <string>

#include "textures/projected_uv.h"
#include "textures/texture_base.h"

extern "C" bool textureEval(ox::tovra_sdk::EvalCtx* ctx, void* out);
extern "C" bool texture3dEval(ox::tovra_sdk::EvalCtx* ctx, void* out);

namespace nodes_test {
namespace {

namespace n = ox::nodes;
using Vec2f = ox::math::VecT<2, float>;
using Vec2 = ox::math::VecT<2, double>;
using Vec3 = ox::math::VecT<3, double>;
using Vec4 = ox::math::VecT<4, double>;
using Pos3 = ox::math::PosT<3, double>;
using Mat3 = ox::math::MatT<3, double>;
using Mat4 = ox::math::MatT<4, double>;
using Rgba = ox::math::RgbaT<double>;
using Aabb = ox::math::AabbT<double>;

// A shading point: surface UVs in every channel, a position, a normal (the
// frame's third row), an instance transform and a bounding box.
class ShadeCtx : public sdk::EvalCtx {
public:
    explicit ShadeCtx(const ox::tovra_sdk::interfaces::IOutput* output = nullptr) : EvalCtx(output)
    {
        setUv(Vec2f(0, 0));
    }
    void setUv(Vec2f uv)
    {
        for (Vec2f& c : channels)
            c = uv;
    }
    ox::u64 numUVs() const override { return withUvs ? 16 : 0; }
    const Vec2f* uvs() const override { return withUvs ? current : nullptr; }
    void setUVs(const Vec2f* uvs) override { current = uvs; }
    Mat4 pathTransform() const override { return path; }
    Mat3 tangentFrame() const override { return frame; }
    Pos3 localPosition() const override { return position; }
    Aabb bbox() const override { return box; }

    void setNormal(const Vec3& n) { frame[2] = n; }

    Vec2f channels[16];
    const Vec2f* current = channels;
    bool withUvs = true;
    Mat4 path = Mat4::identity();
    Mat3 frame = Mat3::identity();
    Pos3 position;
    Aabb box;
};

template <class R>
const R& recordOf(NodeScope& node)
{
    return *static_cast<const R*>(node.node.data());
}

Mat4 scaling(double s)
{
    Mat4 m = Mat4::identity();
    m[0][0] = m[1][1] = m[2][2] = s;
    return m;
}

// The sixteen outputs of the plain texture at a surface UV of (2.25, -0.25):
// the colour is the fractional coordinate (0.25, 0.75, 0, 1).
TEST(TextureBase, SixteenOutputsFromTheFractionalSurfaceUv)
{
    NodeScope node("checker");
    ASSERT_TRUE(node.prep());
    struct Real {
        const char* output;
        double value;
    } reals[] = {
        {"outAlpha", 1},   {"outAlphaInv", 0}, {"outAverage", 0.3333333333333333},
        {"outAverageInv", 0.6666666666666666},  {"outMin", 0},    {"outMax", 0.75},
        {"outR", 0.25},    {"outG", 0.75},     {"outB", 0},       {"outA", 1},
        {"outRInv", 0.75}, {"outGInv", 0.25},  {"outBInv", 1},    {"outAInv", 0},
    };
    for (const Real& c : reals) {
        ShadeCtx ctx(node.out(c.output).impl());
        ctx.setUv(Vec2f(2.25f, -0.25f));
        double v = -1;
        ASSERT_TRUE(textureEval(&ctx, &v)) << c.output;
        EXPECT_DOUBLE_EQ(v, c.value) << c.output;
    }
    ShadeCtx color(node.out("outColor").impl());
    color.setUv(Vec2f(2.25f, -0.25f));
    Rgba rgba;
    ASSERT_TRUE(textureEval(&color, &rgba));
    EXPECT_TRUE(rgba == Rgba(0.25, 0.75, 0, 1));
    ShadeCtx inverse(node.out("outColorInv").impl());
    inverse.setUv(Vec2f(2.25f, -0.25f));
    ASSERT_TRUE(textureEval(&inverse, &rgba));
    EXPECT_TRUE(rgba == Rgba(0.75, 0.25, 1, 0));
}

TEST(TextureBase, EvalRefusesWhatItCannotServe)
{
    NodeScope node("checker");
    ASSERT_TRUE(node.prep());
    double v = 0;
    EXPECT_FALSE(textureEval(nullptr, &v));
    ShadeCtx noData;
    EXPECT_FALSE(textureEval(&noData, &v));
    ShadeCtx ok(node.out("outR").impl());
    EXPECT_FALSE(textureEval(&ok, nullptr));
    EXPECT_FALSE(texture3dEval(&ok, nullptr));
    // An output the texture outputs do not include.
    NodeScope other("checker");
    ShadeCtx foreign(other.out("outR").impl());
    foreign.setData(node.node.data());
    EXPECT_FALSE(textureEval(&foreign, &v));
}

TEST(TextureBase, ProjectionAndSpaceTexts)
{
    struct Case {
        const char* projection;
        const char* space;
        ox::i32 projectionKind;
        ox::i32 spaceKind;
    } cases[] = {
        {"cUbIc", "world", n::ProjectionCubic, n::SpaceWorld},
        {"box", "WORLD", n::ProjectionSurface, n::SpaceWorld},
        {"Planar", "", n::ProjectionPlanar, n::SpaceUniform},
        {"SPHERICAL", "Object", n::ProjectionSpherical, n::SpaceObject},
        {"cylindrical", "screen", n::ProjectionCylindrical, n::SpaceUniform},
        {"", "uniform", n::ProjectionSurface, n::SpaceUniform},
    };
    NodeScope node("grid");
    for (const Case& c : cases) {
        node.in("projection").set(c.projection);
        node.in("space").set(c.space);
        ASSERT_TRUE(node.prep()) << c.projection;
        const auto& r = recordOf<n::Texture3dRecord>(node);
        EXPECT_EQ(r.projectionKind, c.projectionKind) << c.projection;
        EXPECT_EQ(r.spaceKind, c.spaceKind) << c.space;
    }
}

TEST(TextureBase, DominantAxisTiesGoToTheLaterAxis)
{
    struct Case {
        Vec3 normal;
        Mat4 m;
        int axis;
    } cases[] = {
        {{1, 0, 0}, Mat4::identity(), 0},
        {{1, 1, 0}, Mat4::identity(), 1},
        {{1, 1, 1}, Mat4::identity(), 2},
        {{0, -3, 1}, Mat4::identity(), 1},
        {{0.5, 0, 0.4}, Mat4::identity(), 0},
        // The transform turns the normal before the axis is chosen.
        {{1, 0, 0}, [] { Mat4 m = Mat4::identity(); m[0] = Vec4(0, 0, 1, 0); m[2] = Vec4(1, 0, 0, 0); return m; }(), 2},
    };
    for (const Case& c : cases) {
        const n::TextureProjection p = n::dominantNormalAxis(c.m, c.normal);
        EXPECT_EQ(p.axis, c.axis) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
        const double len = std::sqrt(p.weights.x * p.weights.x + p.weights.y * p.weights.y + p.weights.z * p.weights.z);
        EXPECT_NEAR(len, 1, 1e-12);
    }
    // A degenerate normal weighs nothing rather than NaN.
    const n::TextureProjection zero = n::dominantNormalAxis(Mat4::identity(), Vec3(0, 0, 0));
    EXPECT_EQ(zero.axis, 2);
    EXPECT_TRUE(zero.weights == Vec3(0, 0, 0));
}

struct ProjectionCase {
    const char* name;
    const char* projection;
    const char* space;
    Pos3 position;
    Vec3 normal;
    Mat4 path;
    Mat4 xform;
    Vec2 uv;
};

TEST(TextureBase, ProjectedCoordinates)
{
    Mat4 moved = Mat4::identity();
    moved[3] = Vec4(1, 2, 3, 1);
    const Mat4 id = Mat4::identity();
    const ProjectionCase cases[] = {
        {"planar origin", "planar", "object", {0, 0, 0}, {0, 0, 1}, id, id, {0.5, 0.5}},
        {"planar", "planar", "object", {1, 1, 0}, {0, 0, 1}, id, id, {1.5, -0.5}},
        {"xform scale 2 shows the texture twice as large", "planar", "object", {1, 1, 0}, {0, 0, 1}, id, scaling(2),
         {1, 0}},
        {"world space moves with the instance", "planar", "world", {0, 0, 0}, {0, 0, 1}, moved, id, {1.5, -1.5}},
        {"object space ignores the instance", "planar", "object", {0, 0, 0}, {0, 0, 1}, moved, id, {0.5, 0.5}},
        {"uniform space takes the instance's scale", "planar", "uniform", {1, 1, 0}, {0, 0, 1}, scaling(0.5), id,
         {1, 0}},
        {"spherical pole", "spherical", "object", {0, 0, 1}, {0, 0, 1}, id, id, {0.5, 0}},
        {"spherical equator", "spherical", "object", {-2, 0, 0}, {0, 0, 1}, id, id, {0.5, 0.5}},
        {"cylindrical", "cylindrical", "object", {0, 1, 3}, {0, 0, 1}, id, id, {0.25, -2.5}},
        {"cubic world x plane on a tie", "cubic", "world", {0.1, 0.2, 0.3}, {0.6, 0.6, 0.53}, id, id, {0.7, 0.2}},
        {"cubic world -z", "cubic", "world", {0.1, 0.2, 0.3}, {0, 0.1, -1}, id, id, {0.6, 0.7}},
    };
    NodeScope node("grid");
    for (const ProjectionCase& c : cases) {
        node.in("projection").set(c.projection);
        node.in("space").set(c.space);
        node.in("xform").set(c.xform);
        ASSERT_TRUE(node.prep()) << c.name;
        ShadeCtx ctx;
        ctx.position = c.position;
        ctx.setNormal(c.normal);
        ctx.path = c.path;
        const n::TextureProjection p = n::evalLocalFrame(&ctx, recordOf<n::Texture3dRecord>(node));
        EXPECT_NEAR(p.uv.x, c.uv.x, 1e-12) << c.name;
        EXPECT_NEAR(p.uv.y, c.uv.y, 1e-12) << c.name;
    }
}

// The node's placement takes a point into texture space by dividing it by the
// placement's scale per axis, then rotating and moving it as the placement
// does: p' = (p / s) R + t in row-vector form. Here world space, with the
// instance moved, so the point reaches the placement in world coordinates;
// the planar u and v read back x and y of p', the cylindrical v reads z.
TEST(TextureBase, PlacementDividesByScaleThenRotatesAndMoves)
{
    // A turn of 30 degrees about z followed by 60 degrees about x, as the
    // rows of a row-vector rotation matrix.
    const double c30 = std::cos(std::numbers::pi / 6), s30 = std::sin(std::numbers::pi / 6);
    const double c60 = std::cos(std::numbers::pi / 3), s60 = std::sin(std::numbers::pi / 3);
    const double rz[3][3] = {{c30, s30, 0}, {-s30, c30, 0}, {0, 0, 1}};
    const double rx[3][3] = {{1, 0, 0}, {0, c60, s60}, {0, -s60, c60}};
    double rot[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                rot[i][j] += rz[i][k] * rx[k][j];
    const Vec3 scale(2, 4, 0.5);
    const Vec3 move(0.25, -0.5, 1);

    // The placement matrix: scale, then rotate, then move.
    Mat4 xform = Mat4::identity();
    for (int i = 0; i < 3; ++i)
        xform[i] = Vec4(scale[i] * rot[i][0], scale[i] * rot[i][1], scale[i] * rot[i][2], 0);
    xform[3] = Vec4(move.x, move.y, move.z, 1);

    Mat4 instance = Mat4::identity();
    instance[3] = Vec4(1, 2, 3, 1);
    const Pos3 local(0.5, -1, 2);
    const Vec3 world(1.5, 1, 5);

    Vec3 want;
    for (int j = 0; j < 3; ++j)
        want[j] = world.x / scale.x * rot[0][j] + world.y / scale.y * rot[1][j] + world.z / scale.z * rot[2][j] +
                  move[j];

    NodeScope node("grid");
    node.in("space").set("world");
    node.in("xform").set(xform);
    ShadeCtx ctx;
    ctx.position = local;
    ctx.setNormal(Vec3(0, 0, 1));
    ctx.path = instance;

    node.in("projection").set("planar");
    ASSERT_TRUE(node.prep());
    const n::TextureProjection planar = n::evalLocalFrame(&ctx, recordOf<n::Texture3dRecord>(node));
    EXPECT_NEAR(planar.uv.x, want.x + 0.5, 1e-12);
    EXPECT_NEAR(planar.uv.y, 0.5 - want.y, 1e-12);

    node.in("projection").set("cylindrical");
    ASSERT_TRUE(node.prep());
    const n::TextureProjection cylinder = n::evalLocalFrame(&ctx, recordOf<n::Texture3dRecord>(node));
    EXPECT_NEAR(cylinder.uv.y, 0.5 - want.z, 1e-12);

    // The same by hand for a quarter turn about z (x to y): p / s is
    // (0.75, 0.25, 10), turned (-0.25, 0.75, 10), moved (0, 0.25, 11).
    Mat4 quarter = Mat4::identity();
    quarter[0] = Vec4(0, 2, 0, 0);
    quarter[1] = Vec4(-4, 0, 0, 0);
    quarter[2] = Vec4(0, 0, 0.5, 0);
    quarter[3] = Vec4(0.25, -0.5, 1, 1);
    node.in("xform").set(quarter);
    node.in("projection").set("planar");
    ASSERT_TRUE(node.prep());
    const n::TextureProjection byHand = n::evalLocalFrame(&ctx, recordOf<n::Texture3dRecord>(node));
    EXPECT_NEAR(byHand.uv.x, 0.5, 1e-12);
    EXPECT_NEAR(byHand.uv.y, 0.25, 1e-12);
    node.in("projection").set("cylindrical");
    ASSERT_TRUE(node.prep());
    EXPECT_NEAR(n::evalLocalFrame(&ctx, recordOf<n::Texture3dRecord>(node)).uv.y, -10.5, 1e-12);
}

// The box projection in object space picks the face of the normal's dominant
// axis and its side from the bounding box's centre.
TEST(TextureBase, CubicInObjectSpace)
{
    NodeScope node("grid");
    node.in("projection").set("cubic");
    node.in("space").set("object");
    ASSERT_TRUE(node.prep());
    struct Case {
        Pos3 position;
        Vec3 normal;
        int axis;
        Vec2 uv;
    } cases[] = {
        {{0.5, 0.2, 0.1}, {1, 0, 0}, 0, {0.7, 0.4}},
        {{-0.5, 0.2, 0.1}, {-1, 0, 0}, 0, {0.3, 0.4}},
        {{0.2, 0.5, 0.1}, {0, 1, 0}, 1, {0.3, 0.4}},
        {{0.2, -0.5, 0.1}, {0, -1, 0}, 1, {0.7, 0.4}},
        {{0.2, 0.1, 0.5}, {0, 0, 1}, 2, {0.7, 0.4}},
        {{0.2, 0.1, -0.5}, {0, 0, -1}, 2, {0.3, 0.4}},
    };
    for (const Case& c : cases) {
        ShadeCtx ctx;
        ctx.box = Aabb(Vec3(-0.5, -0.5, -0.5), Vec3(0.5, 0.5, 0.5));
        ctx.position = c.position;
        ctx.setNormal(c.normal);
        const n::TextureProjection p = n::evalLocalFrame(&ctx, recordOf<n::Texture3dRecord>(node));
        EXPECT_EQ(p.axis, c.axis);
        EXPECT_NEAR(p.uv.x, c.uv.x, 1e-12) << c.axis;
        EXPECT_NEAR(p.uv.y, c.uv.y, 1e-12) << c.axis;
    }
}

TEST(TextureBase, SurfaceProjectionUsesTheFirstChannel)
{
    NodeScope node("grid");
    ASSERT_TRUE(node.prep());
    ShadeCtx ctx;
    ctx.setUv(Vec2f(1.5f, -0.25f));
    ctx.position = Pos3(3, 4, 5);
    const n::TextureProjection p = n::evalLocalFrame(&ctx, recordOf<n::Texture3dRecord>(node));
    EXPECT_TRUE(p.uv == Vec2(1.5, -0.25));
    EXPECT_TRUE(p.uvX == p.uv && p.uvY == p.uv && p.uvZ == p.uv);
    ctx.withUvs = false;
    EXPECT_TRUE(n::evalLocalFrame(&ctx, recordOf<n::Texture3dRecord>(node)).uv == Vec2(0, 0));
}

// texture3d's own colour is the coordinate seen through the projection.
TEST(TextureBase, Texture3dEvalReadsTheProjectedCoordinate)
{
    NodeScope node("grid");
    node.in("projection").set("planar");
    node.in("space").set("object");
    ASSERT_TRUE(node.prep());
    ShadeCtx ctx(node.out("outColor").impl());
    ctx.setUv(Vec2f(0.9f, 0.9f));
    ctx.position = Pos3(-0.25, 0.25, 0);
    Rgba c;
    ASSERT_TRUE(texture3dEval(&ctx, &c));
    EXPECT_DOUBLE_EQ(c.r, 0.25);
    EXPECT_DOUBLE_EQ(c.g, 0.25);
    EXPECT_EQ(c.a, 1);
    EXPECT_EQ(ctx.current, ctx.channels);
}

} // namespace
} // namespace nodes_test
