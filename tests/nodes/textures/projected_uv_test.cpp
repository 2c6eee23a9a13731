// Pattern coordinates of 3D textures: the surface projection reads the
// surface UVs; any other projection installs the projected pair as every UV
// channel while uvCoord and the family's group are evaluated, and the
// context gets its own UV set back afterwards.

#include "nodes_test_support.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "textures/projected_uv.h"

namespace nodes_test {
namespace {

namespace n = ox::nodes;
using Vec2f = ox::math::VecT<2, float>;
using Vec2 = ox::math::VecT<2, double>;
using Pos3 = ox::math::PosT<3, double>;
using Mat3 = ox::math::MatT<3, double>;
using Mat4 = ox::math::MatT<4, double>;
using Rgba = ox::math::RgbaT<double>;

// A shading point with sixteen surface UV channels. It keeps the pointer it
// is given, as a render context may.
class UvCtx : public ox::tovra_sdk::EvalCtx {
public:
    // Channel i starts as (0.05 i, 0.5 + 0.02 i), so neighbouring channels differ and a read from
    // the wrong one shows up. Channels 0 and 3 then get binary fractions that a float holds
    // exactly, which lets the tests compare them with double literals.
    UvCtx()
    {
        for (int i = 0; i < 16; ++i)
            surface[i] = Vec2f(0.05f * static_cast<float>(i), 0.5f + 0.02f * static_cast<float>(i));
        surface[0] = Vec2f(0.25f, 0.75f);
        surface[3] = Vec2f(0.125f, 0.375f);
        // The pointer refers to this object's own array, so a copied UvCtx would still point into
        // the array of its source. Create contexts in place.
        current = surface;
    }
    ox::u64 numUVs() const override { return 16; }
    const Vec2f* uvs() const override { return current; }
    void setUVs(const Vec2f* uvs) override { current = uvs; }
    Mat4 pathTransform() const override { return path; }
    Mat3 tangentFrame() const override { return frame; }
    Pos3 localPosition() const override { return position; }

    // The comparison is against a newly built plain context, so no saved copy is needed and it
    // works for derived contexts too. Values are compared, not the pointer; tests look at current
    // separately.
    bool surfaceIntact() const
    {
        UvCtx fresh;
        return std::equal(surface, surface + 16, fresh.surface);
    }

    Vec2f surface[16];
    // Points at surface outside a projection scope. During one it may point at channels owned by
    // the evaluating code, which is why the tests check that it comes back.
    const Vec2f* current = nullptr;
    Mat4 path = Mat4::identity();
    Mat3 frame = Mat3::identity();
    Pos3 position;
};

// One that copies the channels it is given into storage of its own.
class CopyingUvCtx : public UvCtx {
public:
    // The pointer uvs() returns stays on surface, while the values underneath are overwritten.
    // Whoever wants the old channels back must therefore have saved their values, not just the
    // pointer. Sixteen entries are read, so a shorter array would be overrun; null leaves the
    // channels as they are.
    void setUVs(const Vec2f* uvs) override
    {
        if (uvs)
            std::copy(uvs, uvs + 16, surface);
    }
};

// The projected pair as the channels hold it: in single precision.
Vec2 asChannel(double u, double v) { return Vec2(static_cast<float>(u), static_cast<float>(v)); }

// The comparison allows a few units in the last place of a double, far less than a rounding to
// float causes. Expected values that went through a channel must therefore pass through asChannel
// first: 0.8 as a float is already about 1e-8 off.
void expectVec2(const Vec2& got, const Vec2& want, const char* what)
{
    EXPECT_DOUBLE_EQ(got.x, want.x) << what;
    EXPECT_DOUBLE_EQ(got.y, want.y) << what;
}

template <class R>
const R& recordOf(NodeScope& node)
{
    // The cast is unchecked: R has to be the record type of the node held by the scope. The tests
    // call prep() before they read the record.
    return *static_cast<const R*>(node.node.data());
}

// A grid whose count reads UV channel 3 through a defaultUVs node.
struct GridFixture {
    // Both scopes below are constructed before this body runs, so uvs can be connected here. A
    // constructor cannot use ASSERT_TRUE, so a failed prep is recorded and the test carries on.
    GridFixture(const char* projection)
    {
        grid.in("projection").set(projection);
        grid.in("space").set("object");
        grid.in("count").connect(uvs.out("uv3"));
        EXPECT_TRUE(grid.prep());
    }
    NodeScope grid{"grid"};
    NodeScope uvs{"defaultUVs"};
};

TEST(ProjectedUv, SurfaceReadsTheSurfaceChannels)
{
    GridFixture f("surface");
    UvCtx ctx;
    // A planar projection of this point would give (0.8, -0.1), so a projection applied by mistake
    // cannot pass for channel 0.
    ctx.position = Pos3(0.3, 0.6, 0.9);
    n::GridUvGroup g;
    const Vec2 uv = n::evalUvCoord(&ctx, recordOf<n::GridRecord>(f.grid), g);
    expectVec2(uv, Vec2(0.25, 0.75), "uvCoord: channel 0");
    expectVec2(g.count, Vec2(0.125, 0.375), "count: channel 3 of the surface");
    // The fixture sets neither color nor thickness, so these two checks see the values a grid has
    // by default.
    EXPECT_TRUE(g.color == Rgba(0.8, 0.8, 0.8, 1));
    expectVec2(g.thickness, Vec2(0.1, 0.1), "thickness: constant");
    EXPECT_EQ(ctx.current, ctx.surface);
}

TEST(ProjectedUv, ProjectionFillsEveryChannelForTheScope)
{
    GridFixture f("planar");
    UvCtx ctx;
    // Planar maps x to x + 0.5 and y to 0.5 - y and ignores z: 0.3 becomes 0.8 and 0.1 becomes
    // 0.4.
    ctx.position = Pos3(0.3, 0.1, 0.9);
    n::GridUvGroup g;
    const Vec2 uv = n::evalUvCoord(&ctx, recordOf<n::GridRecord>(f.grid), g);
    expectVec2(uv, asChannel(0.8, 0.4), "uvCoord");
    // On the surface channel 3 holds (0.125, 0.375). Getting the projected pair here shows that
    // the group was evaluated while the replacement channels were still installed, and that
    // channel 0 is not the only one filled.
    expectVec2(g.count, asChannel(0.8, 0.4), "count reads channel 3");
    EXPECT_EQ(ctx.current, ctx.surface);
    EXPECT_TRUE(ctx.surfaceIntact());
}

TEST(ProjectedUv, ConnectedUvCoordSeesTheProjection)
{
    NodeScope noise("noise");
    NodeScope uvs("defaultUVs");
    noise.in("projection").set("planar");
    noise.in("space").set("object");
    noise.in("uvCoord").connect(uvs.out("uv3"));
    ASSERT_TRUE(noise.prep());
    UvCtx ctx;
    ctx.position = Pos3(0.4, 0.2, 0);
    // The point (0.4, 0.2) projects to (0.9, 0.3). The pair arrives through the connected
    // defaultUVs node, so the channels must be installed before the uvCoord input is evaluated.
    expectVec2(n::evalUvCoord(&ctx, recordOf<n::NoiseRecord>(noise)), asChannel(0.9, 0.3), "projected");
    EXPECT_EQ(ctx.current, ctx.surface);

    // The same node and context are used again after a change of projection, with another prep
    // before the record is read. Had the projected channels stayed behind, the surface lookup
    // would return the old pair.
    noise.in("projection").set("surface");
    ASSERT_TRUE(noise.prep());
    const Vec2 surface = n::evalUvCoord(&ctx, recordOf<n::NoiseRecord>(noise));
    EXPECT_FALSE(surface == asChannel(0.9, 0.3));
}

TEST(ProjectedUv, CopyingContextGetsItsChannelsBack)
{
    GridFixture f("cylindrical");
    CopyingUvCtx ctx;
    // The direction -y lies three quarters of a turn round from +x, giving u = 0.75, and the
    // height gives v = 0.5 - 0.2 = 0.3.
    ctx.position = Pos3(0, -1, 0.2);
    n::GridUvGroup g;
    const Vec2 uv = n::evalUvCoord(&ctx, recordOf<n::GridRecord>(f.grid), g);
    expectVec2(uv, asChannel(0.75, 0.3), "uvCoord");
    expectVec2(g.count, asChannel(0.75, 0.3), "count");
    // The pointer of this context never moves, so the restoration can be seen in the values alone.
    EXPECT_TRUE(ctx.surfaceIntact());
}

TEST(ProjectedUv, FailedGroupInputFallsBackAndStillRestores)
{
    GridFixture f("planar");
    // An output its node's type does not serve: evaluating it fails.
    NodeScope source("number");
    ox::tovra_sdk::Output unserved = source->createOutput(String("outUnserved"), ox::tovra_sdk::AttrType::Rgba);
    // The constant is set before the connection is made and stays with the input; it is what the
    // group must receive when the connected output cannot be evaluated.
    f.grid.in("color").set(Rgba(0.1, 0.2, 0.3, 1));
    ASSERT_TRUE(f.grid.in("color").connect(unserved));
    // The fixture has prepared the grid once already; the new constant and connection need another
    // prep, which succeeds even though the connected output will fail later.
    ASSERT_TRUE(f.grid.prep());
    for (bool copying : {false, true}) {
        UvCtx plain;
        CopyingUvCtx copy;
        // The reference has the base type, so setUVs is dispatched virtually and one body covers
        // the context that keeps pointers and the one that copies.
        UvCtx& ctx = copying ? copy : plain;
        ctx.position = Pos3(0.5, 0.25, 0);
        n::GridUvGroup g;
        n::evalUvCoord(&ctx, recordOf<n::GridRecord>(f.grid), g);
        EXPECT_TRUE(g.color == Rgba(0.1, 0.2, 0.3, 1));
        EXPECT_EQ(ctx.current, ctx.surface);
        EXPECT_TRUE(ctx.surfaceIntact());
    }
}

// A context without UVs (the plain one) is left without UVs.
TEST(ProjectedUv, ContextWithoutUvsStaysWithout)
{
    NodeScope noise("noise");
    noise.in("projection").set("planar");
    ASSERT_TRUE(noise.prep());
    // The base context is used directly, with no UV set to save. Putting things back must then
    // mean null again, not a pointer to channels that belonged to the finished evaluation.
    ox::tovra_sdk::EvalCtx ctx;
    n::evalUvCoord(&ctx, recordOf<n::NoiseRecord>(noise));
    EXPECT_EQ(ctx.uvs(), nullptr);
}

TEST(ProjectedUv, ProjectionsAndSpaces)
{
    const Mat4 identity = Mat4::identity();
    Mat4 moved = identity;
    // Row 3 holds the translation. In world space x = 1 becomes 11 and u is 11.5, while object
    // space ignores the path and gives 1.5.
    moved[3] = ox::math::VecT<4, double>(10, 0, 0, 1);
    Mat4 scaled = identity;
    scaled[0][0] = 2;
    scaled[1][1] = 3;
    scaled[2][2] = 4;
    // The uniform case expects the scale without this translation: x = 1 becomes 2, so u is 2.5,
    // where adding the 7 would give 9.5.
    scaled[3] = ox::math::VecT<4, double>(7, 7, 7, 1);
    Mat4 shift = identity;
    shift[3] = ox::math::VecT<4, double>(0.5, 0, 0, 1);
    Mat3 normalX = Mat3::identity();
    // Row 2 of the tangent frame serves as the normal. Its largest part here is negative x, so the
    // cubic case projects from y and z: (1, 2, 3) gives (0.5 - 2, 0.5 - 3).
    normalX[2] = ox::math::VecT<3, double>(-0.9, 0.1, 0.2);
    Mat3 normalY = Mat3::identity();
    normalY[2] = ox::math::VecT<3, double>(0, 1, 0);

    struct Case {
        const char* name;
        const char* projection;
        const char* space;
        Pos3 position;
        Mat4 path, xform;
        Mat3 frame;
        Vec2 uv;
    } cases[] = {
        {"planar object", "planar", "object", {1, 2, 3}, moved, identity, Mat3::identity(), {1.5, -1.5}},
        {"planar world", "planar", "world", {1, 2, 3}, moved, identity, Mat3::identity(), {11.5, -1.5}},
        {"planar uniform", "planar", "uniform", {1, 1, 1}, scaled, identity, Mat3::identity(), {2.5, -2.5}},
        {"node xform", "planar", "object", {1, 2, 3}, identity, shift, Mat3::identity(), {2, -1.5}},
        {"sphere equator", "spherical", "object", {-1, 0, 0}, identity, identity, Mat3::identity(), {0.5, 0.5}},
        {"sphere quarter", "spherical", "object", {0, 1, 0}, identity, identity, Mat3::identity(), {0.25, 0.5}},
        {"sphere pole", "spherical", "object", {0, 0, 2}, identity, identity, Mat3::identity(), {0.5, 0}},
        {"sphere centre", "spherical", "object", {0, 0, 0}, identity, identity, Mat3::identity(), {0.5, 0.5}},
        {"cylinder", "cylindrical", "object", {0, -1, 0.7}, identity, identity, Mat3::identity(), {0.75, -0.2}},
        // No bounding box: the faces are picked by the normal's signs.
        {"cube z", "cubic", "object", {1, 2, 3}, identity, identity, Mat3::identity(), {1.5, -1.5}},
        {"cube x", "cubic", "object", {1, 2, 3}, identity, identity, normalX, {-1.5, -2.5}},
        {"cube y", "cubic", "object", {1, 2, 3}, identity, identity, normalY, {-0.5, -2.5}},
    };
    // One node serves all cases, so each pass sets all three inputs and prepares again; nothing
    // carries over from the case before.
    NodeScope noise("noise");
    for (const Case& c : cases) {
        noise.in("projection").set(c.projection);
        noise.in("space").set(c.space);
        noise.in("xform").set(c.xform);
        ASSERT_TRUE(noise.prep()) << c.name;
        UvCtx ctx;
        ctx.position = c.position;
        ctx.path = c.path;
        ctx.frame = c.frame;
        // This result is in double precision and not wrapped into a tile, so 11.5 and -1.5 are
        // compared directly and tightly.
        const n::TextureProjection p = n::evalLocalFrame(&ctx, recordOf<n::NoiseRecord>(noise));
        EXPECT_NEAR(p.uv.x, c.uv.x, 1e-12) << c.name;
        EXPECT_NEAR(p.uv.y, c.uv.y, 1e-12) << c.name;
        // The channels carry the pair in single precision.
        const Vec2 uv = n::evalUvCoord(&ctx, recordOf<n::NoiseRecord>(noise));
        // Compared around the unit circle: a pair on a tile border may wrap.
        const auto cyclic = [](double got, double want) {
            // The expected value is reduced to its fraction: 11.5 and -1.5 both become 0.5. For an
            // expected 2 the fraction is 0, and a result of 0.9999999 gives d near 1, which the
            // next line turns into a distance of about 1e-7.
            const double d = std::fabs(got - (want - std::floor(want)));
            return std::min(d, 1 - d);
        };
        EXPECT_LT(cyclic(uv.x, c.uv.x), 1e-6) << c.name;
        EXPECT_LT(cyclic(uv.y, c.uv.y), 1e-6) << c.name;
    }
}

// Each family's group lands in its own destinations, projected or not.
TEST(ProjectedUv, GroupsOfEveryFamily)
{
    for (const char* projection : {"surface", "spherical"}) {
        // One context is shared by all the families below, so a family that failed to restore it
        // would also disturb those after it.
        UvCtx ctx;
        ctx.position = Pos3(0, 1, 0);
        // Both pairs have u = 0.25, so v tells the projections apart. The std::string makes this a
        // comparison of text rather than of pointers.
        const Vec2 want = std::string(projection) == "surface" ? Vec2(0.25, 0.75) : asChannel(0.25, 0.5);

        NodeScope flakes("flakes");
        flakes.in("projection").set(projection);
        // The inputs of a node get different numbers, so two destinations swapped in the group
        // would be noticed.
        flakes.in("size").set(1.0);
        flakes.in("density").set(2.0);
        flakes.in("variation").set(3.0);
        flakes.in("deviation").set(4.0);
        Mat3 frame = Mat3::identity();
        // An entry off the diagonal makes the matrix differ from both the identity and its own
        // transpose.
        frame[0][1] = 5;
        flakes.in("tangentFrame").set(frame);
        ASSERT_TRUE(flakes.prep());
        n::FlakesUvGroup fg;
        expectVec2(n::evalUvCoord(&ctx, recordOf<n::FlakesRecord>(flakes), fg), want, "flakes");
        EXPECT_EQ(fg.size, 1);
        EXPECT_EQ(fg.density, 2);
        EXPECT_EQ(fg.variation, 3);
        EXPECT_EQ(fg.deviation, 4);
        EXPECT_TRUE(fg.tangentFrame == frame);

        NodeScope thickness("thicknessMap");
        thickness.in("projection").set(projection);
        thickness.in("map").set(6.0);
        thickness.in("min").set(7.0);
        thickness.in("max").set(8.0);
        ASSERT_TRUE(thickness.prep());
        n::ThicknessMapUvGroup tg;
        expectVec2(n::evalUvCoord(&ctx, recordOf<n::ThicknessMapRecord>(thickness), tg), want, "thicknessMap");
        EXPECT_EQ(tg.map, 6);
        EXPECT_EQ(tg.min, 7);
        EXPECT_EQ(tg.max, 8);

        NodeScope file("fileTexture");
        file.in("projection").set(projection);
        file.in("borderColor").set(Rgba(0.1, 0.2, 0.3, 0.4));
        file.in("variation").set(0.5);
        ASSERT_TRUE(file.prep());
        n::FileTextureUvGroup xg;
        expectVec2(n::evalUvCoord(&ctx, recordOf<n::FileTextureRecord>(file), xg), want, "fileTexture");
        EXPECT_TRUE(xg.borderColor == Rgba(0.1, 0.2, 0.3, 0.4));
        EXPECT_EQ(xg.variation, 0.5);

        NodeScope checker("checker");
        checker.in("projection").set(projection);
        checker.in("color1").set(Rgba(1, 0, 0, 1));
        checker.in("color2").set(Rgba(0, 0, 1, 1));
        ASSERT_TRUE(checker.prep());
        n::CheckerUvGroup cg;
        expectVec2(n::evalUvCoord(&ctx, recordOf<n::CheckerRecord>(checker), cg), want, "checker");
        EXPECT_TRUE(cg.color1 == Rgba(1, 0, 0, 1));
        EXPECT_TRUE(cg.color2 == Rgba(0, 0, 1, 1));

        NodeScope scratches("scratches");
        scratches.in("projection").set(projection);
        scratches.in("scale").set(9.0);
        scratches.in("width").set(10.0);
        scratches.in("depth").set(11.0);
        scratches.in("anisotropy").set(12.0);
        scratches.in("rotation").set(13.0);
        ASSERT_TRUE(scratches.prep());
        n::ScratchesUvGroup sg;
        expectVec2(n::evalUvCoord(&ctx, recordOf<n::ScratchesRecord>(scratches), sg), want, "scratches");
        EXPECT_EQ(sg.scale, 9);
        EXPECT_EQ(sg.width, 10);
        EXPECT_EQ(sg.depth, 11);
        EXPECT_EQ(sg.anisotropy, 12);
        EXPECT_EQ(sg.rotation, 13);

        NodeScope grid("grid");
        grid.in("projection").set(projection);
        grid.in("color").set(Rgba(0.9, 0.8, 0.7, 1));
        grid.in("background").set(Rgba(0.1, 0.1, 0.2, 1));
        // Unequal components, here and in the thickness, would expose swapped axes.
        grid.in("count").set(Vec2(3, 5));
        grid.in("thickness").set(Vec2(0.2, 0.3));
        ASSERT_TRUE(grid.prep());
        n::GridUvGroup gg;
        expectVec2(n::evalUvCoord(&ctx, recordOf<n::GridRecord>(grid), gg), want, "grid");
        EXPECT_TRUE(gg.color == Rgba(0.9, 0.8, 0.7, 1));
        EXPECT_TRUE(gg.background == Rgba(0.1, 0.1, 0.2, 1));
        expectVec2(gg.count, Vec2(3, 5), "grid count");
        expectVec2(gg.thickness, Vec2(0.2, 0.3), "grid thickness");

        EXPECT_EQ(ctx.current, ctx.surface) << projection;
        EXPECT_TRUE(ctx.surfaceIntact()) << projection;
    }
}

} // namespace
} // namespace nodes_test
