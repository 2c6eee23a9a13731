// Bump and normal maps evaluated as the engine does: through a context with
// sixteen UV channels, the tangent frame of the shading point, its local
// position and instance transform. Heights with a known slope give the
// analytic normal; normal colours decode along the frame's axes; broken
// inputs (zero resolutions, zero coverage, colours that decode to nothing)
// leave the normal finite or unperturbed.

#include "nodes_test_support.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>

#include "textures/bump_map.h"

namespace nodes_test {
namespace {

namespace fs = std::filesystem;
namespace n = ox::nodes;
using Vec2 = ox::math::VecT<2, double>;
using Vec3 = ox::math::VecT<3, double>;
using Mat3 = ox::math::MatT<3, double>;
using Mat4 = ox::math::MatT<4, double>;
using Pos3 = ox::math::PosT<3, double>;
using Uv = ox::math::VecT<2, float>;

constexpr double kPi = 3.14159265358979323846;

// The engine's view of a shading point, with every channel at one UV.
class ShadeCtx : public sdk::EvalCtx {
public:
    // channels changes only the count the context reports; all sixteen slots are filled either
    // way, so a test can claim one channel without shortening the array.
    ShadeCtx(const sdk::Output& output, Vec2 uv, const Mat3& frame, u64 channels = 16)
        : sdk::EvalCtx(output.impl()), m_frame(frame), m_channels(channels)
    {
        for (Uv& c : m_own)
            c = Uv(static_cast<float>(uv.x), static_cast<float>(uv.y));
    }
    u64 numUVs() const override { return m_channels; }
    const Uv* uvs() const override { return m_uvs; }
    // Stores the pointer without copying, so an array passed in must live as long as it is in use.
    // Code that swaps coordinates for extra samples has to put the old pointer back.
    void setUVs(const Uv* uvs) override { m_uvs = uvs; }
    Mat3 tangentFrame() const override { return m_frame; }
    Pos3 localPosition() const override { return m_position; }
    void setLocalPosition(Pos3 p) override { m_position = p; }
    Mat4 pathTransform() const override { return m_path; }

    // Public so that a test can mirror the instance before evaluating.
    Mat4 m_path = Mat4::identity();
    // Points into this same object until setUVs replaces it, so a context has to stay where it was
    // built. Taking the address of m_own before that member is initialised is fine, as nothing is
    // read through it yet.
    const Uv* m_uvs = m_own;

private:
    Uv m_own[16];
    Mat3 m_frame;
    u64 m_channels;
    // An arbitrary point away from the origin, so a position that was changed and not restored is
    // noticed.
    Pos3 m_position{0.25, 0.5, 0.75};
};

// The vector must not be zero: there is no guard, and the division would give NaN.
Vec3 unit(const Vec3& v) { return v / std::sqrt(ox::math::dot(v, v)); }

void expectNear(const Vec3& got, const Vec3& want, double tol, const char* what)
{
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// An orthonormal frame turned away from the axes, rows tangent, bitangent,
// normal.
Mat3 tiltedFrame()
{
    // Both vectors already have length 1 and are perpendicular: -0.36 * 0.8 + 0.48 * 0.6 = 0.
    // Crossing normal with tangent gives (-0.48, 0.64, -0.6), which makes the frame right-handed.
    const Vec3 t = unit(Vec3(0.8, 0.6, 0.0));
    const Vec3 nrm = unit(Vec3(-0.36, 0.48, 0.8));
    const Vec3 b = ox::math::cross(nrm, t);
    Mat3 f;
    f[0] = t;
    f[1] = unit(b);
    f[2] = nrm;
    return f;
}

// The node definitions are loaded in the constructor, ahead of the first make(). The scene is a
// member, so a Graph has to stay alive while its nodes are used.
struct Graph {
    sdk::Scene scene;
    Graph() { EXPECT_TRUE(scene.loadDefs(String())); }
    sdk::Node make(const char* type, const char* name) { return scene.createNode(String(type), String(name)); }
};

// A failed ASSERT leaves only this function; the calling test records the failure and runs on with
// the input unconnected.
void link(sdk::Node to, const char* input, const sdk::Node& from, const char* output)
{
    ASSERT_TRUE(to.findInput(String(input)).connect(from.output(String(output)))) << input;
}

// Uses EXPECT because ASSERT needs a function that returns void; after a failed evaluation the
// returned vector means nothing.
Vec3 outNormal(const sdk::Node& map, ShadeCtx& ctx)
{
    Vec3 v;
    EXPECT_TRUE(map.output(String("outNormal")).impl()->asVec3(&v, &ctx));
    return v;
}

// ---- bump map ---------------------------------------------------------------------

struct PlaneCase {
    const char* name;
    // Height change per unit of U and of V, not per texel.
    double a, b; // the height is a u + b v
    double strength;
    bool mirrored;
};

// h = a u + b v through scalar nodes reading the surface UV.
sdk::Node tiltedPlane(Graph& g, double a, double b)
{
    // The surface U arrives on outR and V on outG. Each is scaled by its own multiply node and the
    // two products are added, so a = 40, b = 0 at u = 0.3125 gives a height of 12.5.
    sdk::Node uv = g.make("texture", "uv");
    sdk::Node au = g.make("scalarOp", "au");
    sdk::Node bv = g.make("scalarOp", "bv");
    sdk::Node sum = g.make("scalarOp", "sum");
    au.findInput(String("operation")).set("multiply");
    bv.findInput(String("operation")).set("multiply");
    sum.findInput(String("operation")).set("add");
    link(au, "valueA", uv, "outR");
    au.findInput(String("valueB")).set(a);
    link(bv, "valueA", uv, "outG");
    bv.findInput(String("valueB")).set(b);
    link(sum, "valueA", au, "outValue");
    link(sum, "valueB", bv, "outValue");
    // Prep runs once links and values are in place, in the order the data flows, from the UV
    // source to the sum.
    for (const sdk::Node& node : {uv, au, bv, sum})
        EXPECT_TRUE(node.nodePrep());
    return sum;
}

TEST(BumpMap, TiltedPlaneGivesItsAnalyticNormal)
{
    const PlaneCase cases[] = {
        {"slope along u", 40, 0, 1, false},
        {"slope along both", 25, -30, 1, false},
        {"half strength", 200, 100, 0.5, false},
        {"negative strength", 40, 20, -1, false},
        {"mirrored instance", 25, -30, 1, true},
    };
    const Mat3 f = tiltedFrame();
    // With no known resolution the map falls back to 2048 samples across, and this is the distance
    // between two height samples.
    const double step = 1.0 / 2048; // nothing upstream tells a resolution
    for (const PlaneCase& c : cases) {
        SCOPED_TRACE(c.name);
        Graph g;
        sdk::Node bump = g.make("bumpMap", "bump");
        link(bump, "map", tiltedPlane(g, c.a, c.b), "outValue");
        bump.findInput(String("strength")).set(c.strength);
        ASSERT_TRUE(bump.nodePrep());

        ShadeCtx ctx(bump.output(String("outNormal")), Vec2(0.3125, 0.625), f);
        // Negating the third row turns the determinant negative, which is what marks the instance
        // as mirrored.
        if (c.mirrored)
            ctx.m_path[2] = ox::math::VecT<4, double>(0, 0, -1, 0);
        const Vec3 got = outNormal(bump, ctx);

        // Strength enters as its cube. At 0.5, k is 10 * 0.125 = 1.25, so a = 200 leans by 200 /
        // 2048 * 1.25, about 0.122. At -1 the cube keeps its sign and the lean is reversed.
        const double k = 10 * c.strength * c.strength * c.strength;
        // The normal leans away from rising height, hence the minus sign: a = 40 at strength 1
        // gives -40 / 2048 * 10, about -0.195 along the tangent.
        const double du = -c.a * step * k;
        // Mirroring reverses only the bitangent part; the tangent part stays as it is.
        const double dv = -c.b * step * k * (c.mirrored ? -1 : 1);
        // The normal itself enters with weight 0.5, so these leans weigh twice as much as they
        // would against a unit normal.
        const Vec3 want = unit(f[0] * du + f[1] * dv + f[2] * 0.5);
        // The result is not of unit length, so both sides are normalised and only the direction is
        // compared.
        expectNear(unit(got), want, 1e-3, "normal");
        // The context is handed back as it came.
        EXPECT_EQ(ctx.m_uvs[0].x, 0.3125f);
        EXPECT_NEAR(ctx.localPosition().x, 0.25, 0);
    }
}

fs::path imageDir()
{
    // The static initialiser runs once per process, and the process id in the name keeps test
    // programs running at the same time apart.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("tovra_bump_" + std::to_string(::getpid()));
        fs::create_directories(d);
        // The handler rebuilds the path instead of reading dir. It is registered before dir is
        // finished, so at exit dir is destroyed first and would already be gone when the handler
        // runs.
        std::atexit([] {
            std::error_code ignored;
            // The overload with an error code reports a failed removal without throwing; an
            // exception leaving an exit handler would end the program through std::terminate.
            fs::remove_all(fs::temp_directory_path() / ("tovra_bump_" + std::to_string(::getpid())), ignored);
        });
        return d;
    }();
    return dir;
}

// A one-channel float image of width w and two equal rows.
fs::path heightImage(const char* name, int w, double (*height)(double u))
{
    // Heights are taken at texel centres, (x + 0.5) / w, so a lookup at a centre gets the stored
    // value back. Equal rows leave no slope along V.
    const fs::path path = imageDir() / name;
    std::vector<float> px(static_cast<std::size_t>(w) * 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<std::size_t>(y * w + x)] = static_cast<float>(height((x + 0.5) / w));
    OIIO::ImageSpec spec(w, 2, 1, OIIO::TypeDesc::FLOAT);
    // OpenImageIO picks the file format from the extension in the path.
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path.string());
    EXPECT_TRUE(out && out->open(path.string(), spec));
    EXPECT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, px.data()));
    out->close();
    return path;
}

// Stays between 0 and 1; its derivative is pi * cos(2 pi u).
double sineHeight(double u) { return 0.5 + 0.5 * std::sin(2 * kPi * u); }

TEST(BumpMap, SineBumpFromItsOwnImageFollowsTheDerivative)
{
    constexpr int w = 8192;
    const fs::path path = heightImage("sine.tif", w, sineHeight);
    Graph g;
    sdk::Node bump = g.make("bumpMap", "bump");
    // The map takes the image path in three parts: folder, name without extension, and extension
    // with its dot.
    bump.findInput(String("dir")).set(path.parent_path().string().c_str());
    bump.findInput(String("file")).set(path.stem().string().c_str());
    bump.findInput(String("ext")).set(path.extension().string().c_str());
    bump.findInput(String("interpolation")).set("bilinear");
    // The slope over a single texel is tiny, at most pi / 8192. Cubed, a strength of 5 gives 125,
    // and times 10 that is k = 1250, so the steepest lean is about 0.48, close to the normal's own
    // weight of 0.5.
    bump.findInput(String("strength")).set(5.0);
    ASSERT_TRUE(bump.nodePrep());

    const Mat3 f = tiltedFrame();
    const double k = 10 * 125.0;
    // Covers the steepest rise near 0, the crest at 2048, the steepest fall at 4096 and the trough
    // at 6144. The others lie in between, with 8000 near the right edge.
    for (int texel : {0, 1000, 2048, 3000, 4096, 6144, 8000}) {
        SCOPED_TRACE(texel);
        const double u = (texel + 0.5) / w;
        ShadeCtx ctx(bump.output(String("outNormal")), Vec2(u, 0.25), f);
        const Vec3 got = outNormal(bump, ctx);
        // The slope of the height field itself, one texel wide.
        const double slope = 0.5 * 2 * kPi * std::cos(2 * kPi * u);
        // Divided by the width of the image and not by 2048: with its own file the map steps by
        // that file's resolution. There is no bitangent term because both rows are equal.
        const Vec3 want = unit(f[0] * (-k * slope / w) + f[2] * 0.5);
        expectNear(unit(got), want, 1e-3, "normal");
    }
}

TEST(BumpMap, FlatHeightStrengthZeroAndOneChannelGiveTheFrameNormal)
{
    const Mat3 f = tiltedFrame();
    Graph g;
    sdk::Node bump = g.make("bumpMap", "bump");
    link(bump, "map", tiltedPlane(g, 0, 0), "outValue");
    ASSERT_TRUE(bump.nodePrep());
    ShadeCtx flat(bump.output(String("outNormal")), Vec2(0.5, 0.5), f);
    // An evaluated bump returns the frame normal at half length even without a slope, so callers
    // cannot assume a unit vector.
    expectNear(outNormal(bump, flat), f[2] * 0.5, 1e-12, "flat height: half the normal");

    sdk::Node sloped = g.make("bumpMap", "sloped");
    link(sloped, "map", tiltedPlane(g, 40, 40), "outValue");
    // The plane is steep in both directions, so only the zero strength can be what flattens the
    // result.
    sloped.findInput(String("strength")).set(0.0);
    ASSERT_TRUE(sloped.nodePrep());
    ShadeCtx zero(sloped.output(String("outNormal")), Vec2(0.5, 0.5), f);
    expectNear(outNormal(sloped, zero), f[2] * 0.5, 1e-12, "strength 0");

    // Strength goes back to 1 and the node is prepared again, so the missing lean below must come
    // from the channel count.
    sloped.findInput(String("strength")).set(1.0);
    ASSERT_TRUE(sloped.nodePrep());
    ShadeCtx sampling(sloped.output(String("outNormal")), Vec2(0.5, 0.5), f, 1);
    // With a single channel the map does not sample heights at all and returns the full normal,
    // not half of it, hence the exact comparison.
    expectNear(outNormal(sloped, sampling), f[2], 0, "one UV channel");
}

TEST(BumpMap, ChainedMapsAddTheirNormals)
{
    const Mat3 f = tiltedFrame();
    Graph g;
    sdk::Node first = g.make("bumpMap", "first");
    sdk::Node second = g.make("bumpMap", "second");
    link(first, "map", tiltedPlane(g, 40, 0), "outValue");
    link(second, "map", tiltedPlane(g, 0, 0), "outValue");
    // The second map reads its starting normal from the first instead of from the shading point.
    link(second, "normal", first, "outNormal");
    first.findInput(String("strength")).set(1.0);
    ASSERT_TRUE(first.nodePrep());
    ASSERT_TRUE(second.nodePrep());
    ShadeCtx a(first.output(String("outNormal")), Vec2(0.5, 0.5), f);
    const Vec3 lower = outNormal(first, a);
    ShadeCtx b(second.output(String("outNormal")), Vec2(0.5, 0.5), f);
    // Normals are added without normalising. The flat second map contributes half the frame
    // normal, so a lower result of about -0.195 T + 0.5 N becomes -0.195 T + 1.0 N.
    expectNear(outNormal(second, b), lower + f[2] * 0.5, 1e-9, "sum");
}

// Zero coverage upstream, once an infinite slope: now that axis is left
// unstretched and the normal stays finite.
TEST(BumpMap, ZeroCoverageUpstreamKeepsTheNormalFinite)
{
    Graph g;
    sdk::Node bump = g.make("bumpMap", "bump");
    sdk::Node uv = g.make("texture", "uv");
    sdk::Node maya = g.make("mayaTexform", "maya");
    // Only U has zero coverage; V keeps a usable 0.5, so the two axes have to be handled
    // separately.
    maya.findInput(String("coverage")).set(Vec2(0, 0.5));
    link(uv, "uvCoord", maya, "outUV");
    link(bump, "map", uv, "outR");
    bump.findInput(String("strength")).set(1.0);
    ASSERT_TRUE(maya.nodePrep());
    ASSERT_TRUE(uv.nodePrep());
    ASSERT_TRUE(bump.nodePrep());
    const Mat3 f = tiltedFrame();
    ShadeCtx ctx(bump.output(String("outNormal")), Vec2(0.3, 0.3), f);
    const Vec3 got = outNormal(bump, ctx);
    // Only finiteness is required; the direction is left open.
    EXPECT_TRUE(std::isfinite(got.x) && std::isfinite(got.y) && std::isfinite(got.z));
}

TEST(BumpMap, UnusableSizesAndHeightsNeverGiveInfiniteSlopes)
{
    // Each axis is judged alone: a zero, negative or NaN size becomes 2048, and the valid 512
    // beside it is kept.
    const Vec2 res = n::usableResolution(Vec2(0, 512));
    EXPECT_EQ(res.x, 2048);
    EXPECT_EQ(res.y, 512);
    EXPECT_EQ(n::usableResolution(Vec2(NAN, -4)).x, 2048);
    EXPECT_EQ(n::usableResolution(Vec2(NAN, -4)).y, 2048);

    // A repeat of (4, 4) stretches both axes, coverage (0.5, 0.5) as well;
    // a zero or non-finite axis keeps its scale.
    const Vec2 repeat = n::stretchUvScale(Vec2(1, 1), Vec2(4, -4), false);
    EXPECT_EQ(repeat.x, 4);
    EXPECT_EQ(repeat.y, 4);
    const Vec2 coverage = n::stretchUvScale(Vec2(1, 1), Vec2(0.5, 0.5), true);
    EXPECT_EQ(coverage.x, 2);
    EXPECT_EQ(coverage.y, 2);
    // Dividing by a zero coverage would give an infinite scale, so U stays at 1 while V still
    // becomes 2.
    const Vec2 half = n::stretchUvScale(Vec2(1, 1), Vec2(0, 0.5), true);
    EXPECT_EQ(half.x, 1);
    EXPECT_EQ(half.y, 2);
    EXPECT_EQ(n::stretchUvScale(Vec2(1, 1), Vec2(INFINITY, 2), false).x, 1);

    // Arguments are the height at the point, then one step along U and one along V. The slope is
    // point minus neighbour, over the scale, times 10: (0.5 - 0.25) / 4 * 10 = 0.625 for U and
    // -0.625 for V.
    const Vec2 s = n::bumpSlope(0.5, 0.25, 0.75, 1, Vec2(4, 4));
    EXPECT_DOUBLE_EQ(s.x, 0.25 / 4 * 10);
    EXPECT_DOUBLE_EQ(s.y, -0.25 / 4 * 10);
    // A NaN or infinite neighbour yields slope 0 on its axis, so one bad height cannot spoil the
    // normal.
    const Vec2 broken = n::bumpSlope(0.5, NAN, INFINITY, 1, Vec2(1, 1));
    EXPECT_EQ(broken.x, 0);
    EXPECT_EQ(broken.y, 0);
}

TEST(NormalFrames, RotationMirrorAndInverseTranspose)
{
    Mat4 m = Mat4::identity();
    // A quarter turn about Z with uneven scale 2, 3, 4. Dividing each row by its length must leave
    // only the turn.
    m[0] = ox::math::VecT<4, double>(0, 2, 0, 0);
    m[1] = ox::math::VecT<4, double>(-3, 0, 0, 0);
    m[2] = ox::math::VecT<4, double>(0, 0, 4, 0);
    const Mat3 r = n::rotationOf(m);
    expectNear(r[0], Vec3(0, 1, 0), 1e-15, "row 0");
    expectNear(r[1], Vec3(-1, 0, 0), 1e-15, "row 1");
    // The determinant is 2 * 3 * 4 = 24, positive, so the turn and the uneven scale do not count
    // as mirroring. Flipping the sign of the last entry makes it -24.
    EXPECT_FALSE(n::isMirrored(m));
    m[2][2] = -4;
    EXPECT_TRUE(n::isMirrored(m));
    Mat4 bad = Mat4::identity();
    bad[0][0] = NAN;
    // A matrix with a NaN entry is reported as mirrored, so a true answer does not prove that the
    // determinant is negative.
    EXPECT_TRUE(n::isMirrored(bad));
    Mat4 flat = Mat4::identity();
    flat[1][1] = 0;
    // A zero row has no direction to normalise, so dividing by its length would give NaN; the
    // identity row comes back instead.
    const Mat3 id = n::rotationOf(flat);
    expectNear(id[1], Vec3(0, 1, 0), 0, "degenerate: identity");

    const Mat3 f = tiltedFrame();
    // Transposing an orthonormal matrix inverts it, so doing both must return the same rows within
    // rounding.
    const Mat3 it = n::inverseTranspose(f);
    for (int i = 0; i < 3; ++i)
        expectNear(it[i], f[i], 1e-12, "orthonormal frames are their own inverse transpose");
}

// ---- normal map ------------------------------------------------------------------

struct ColourCase {
    const char* name;
    Vec3 colour;
    double strength;
    bool flipRed, flipGreen, fullBlue;
    Vec3 decoded; // in tangent space
};

TEST(NormalMap, ColoursDecodeAlongTheFrame)
{
    // Red decodes as 2r - 1, green as 1 - 2g, so low green points along +B, and blue as 2b - 1.
    // Each flip reverses its own channel. Strength 0.5 halves the lean along T but leaves the
    // normal part at 1. With full-range blue, a blue of 1 gives 0.5.
    const ColourCase cases[] = {
        {"flat", {0.5, 0.5, 1}, 1, false, false, false, {0, 0, 1}},
        {"red full", {1, 0.5, 1}, 1, false, false, false, {1, 0, 1}},
        {"red flipped", {1, 0.5, 1}, 1, true, false, false, {-1, 0, 1}},
        {"red half strength", {1, 0.5, 1}, 0.5, false, false, false, {0.5, 0, 1}},
        {"green low is +B", {0.5, 0, 1}, 1, false, false, false, {0, 1, 1}},
        {"green flipped", {0.5, 0, 1}, 1, false, true, false, {0, -1, 1}},
        {"full-range blue", {0.5, 0.5, 1}, 1, false, false, true, {0, 0, 0.5}},
        {"blue half", {0.5, 0.5, 0.5}, 1, false, false, false, {0, 0, 0}},
    };
    const Mat3 f = tiltedFrame();
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The decoder is checked alone first, then through the node, so a failure tells whether
        // the decoding or the frame is at fault.
        const Vec3 d = n::decodeNormalColor(ox::math::RgbaT<double>(c.colour.x, c.colour.y, c.colour.z, 1),
                                            c.strength, c.flipRed, c.flipGreen, c.fullBlue);
        expectNear(d, c.decoded, 1e-15, "decoded");

        Graph g;
        sdk::Node colour = g.make("scalarToVector", "colour");
        colour.findInput(String("x")).set(c.colour.x);
        colour.findInput(String("y")).set(c.colour.y);
        colour.findInput(String("z")).set(c.colour.z);
        ASSERT_TRUE(colour.nodePrep());
        sdk::Node map = g.make("normalMap", "nm");
        link(map, "map", colour, "outVec3");
        map.findInput(String("strength")).set(c.strength);
        map.findInput(String("flipRed")).set(c.flipRed);
        map.findInput(String("flipGreen")).set(c.flipGreen);
        map.findInput(String("fullRangeBlue")).set(c.fullBlue);
        ASSERT_TRUE(map.nodePrep());
        ShadeCtx ctx(map.output(String("outNormal")), Vec2(0.4, 0.6), f);
        // Tangent-space components weight the rows of the frame, and the sum is not normalised:
        // full red gives T + N, of length sqrt(2).
        const Vec3 want = f[0] * c.decoded.x + f[1] * c.decoded.y + f[2] * c.decoded.z;
        expectNear(outNormal(map, ctx), want, 1e-12, "world");
    }
}

// A UV layout turned a quarter turn gives the mesh a frame turned with it
// (the tangent follows U); the same colour then leans the same way in UV,
// so a quarter turn about the normal in the world.
TEST(NormalMap, PerturbationTurnsWithTheTangentFrame)
{
    const Mat3 f = tiltedFrame();
    Mat3 turned;
    // New tangent = B and new bitangent = -T. Since B x (-T) is still N, the frame stays
    // right-handed and this is a turn, not a mirroring.
    turned[0] = f[1];
    turned[1] = f[0] * -1.0;
    turned[2] = f[2];

    Graph g;
    sdk::Node colour = g.make("scalarToVector", "colour");
    colour.findInput(String("x")).set(1.0);
    colour.findInput(String("y")).set(0.5);
    colour.findInput(String("z")).set(1.0);
    ASSERT_TRUE(colour.nodePrep());
    sdk::Node nm = g.make("normalMap", "nm");
    link(nm, "map", colour, "outVec3");
    sdk::Node bump = g.make("bumpMap", "bump");
    link(bump, "map", tiltedPlane(g, 40, 0), "outValue");
    bump.findInput(String("strength")).set(1.0);
    ASSERT_TRUE(nm.nodePrep());
    ASSERT_TRUE(bump.nodePrep());

    ShadeCtx a(nm.output(String("outNormal")), Vec2(0.5, 0.5), f);
    ShadeCtx b(nm.output(String("outNormal")), Vec2(0.5, 0.5), turned);
    // The colour (1, 0.5, 1) decodes to (1, 0, 1), one part tangent and one part normal, so the
    // result follows whichever tangent the context supplies.
    expectNear(outNormal(nm, a), f[0] + f[2], 1e-12, "along T");
    expectNear(outNormal(nm, b), f[1] + f[2], 1e-12, "along the turned T");

    ShadeCtx c(bump.output(String("outNormal")), Vec2(0.5, 0.5), f);
    ShadeCtx d(bump.output(String("outNormal")), Vec2(0.5, 0.5), turned);
    // Taking off the half normal leaves only the lean in the tangent plane.
    const Vec3 lean0 = outNormal(bump, c) - f[2] * 0.5;
    const Vec3 lean1 = outNormal(bump, d) - f[2] * 0.5;
    // Height rises along U, so the lean is against T. Asking for a clear negative amount keeps the
    // comparison below from passing on two zero leans.
    EXPECT_LT(ox::math::dot(lean0, f[0]), -1e-3);
    // The same amount that lay along T in the first frame must now lie along B, the tangent of the
    // turned one.
    expectNear(lean1, Vec3(0, 0, 0) + f[1] * ox::math::dot(lean0, f[0]), 1e-6, "bump turned with the frame");
}

// A texform upstream that turns its coordinates a quarter turn: the normal
// map measures the turn once at Prep and turns the decoded normal back, so
// its lean stays a quarter turn off the untextured one, in the tangent plane.
TEST(NormalMap, QuarterTurnUpstreamIsUndone)
{
    const Mat3 f = tiltedFrame();
    Graph g;
    sdk::Node colour = g.make("scalarToVector", "colour");
    colour.findInput(String("x")).set(1.0);
    colour.findInput(String("y")).set(0.5);
    colour.findInput(String("z")).set(1.0);
    ASSERT_TRUE(colour.nodePrep());
    // The colour reaches the map through a file texture that has no image
    // but whose uvCoord runs through the texform: only the coordinate chain
    // matters to the measured turn.
    sdk::Node tex = g.make("fileTexture", "tex");
    sdk::Node turn = g.make("texform", "turn");
    // In degrees, while the measured turn below is in radians.
    turn.findInput(String("rotate")).set(90.0);
    link(tex, "uvCoord", turn, "outUV");
    // The texform is prepared before the texture, and both before the map, whose Prep measures the
    // turn through this chain.
    ASSERT_TRUE(turn.nodePrep());
    ASSERT_TRUE(tex.nodePrep());

    sdk::Node plain = g.make("normalMap", "plain");
    link(plain, "map", colour, "outVec3");
    ASSERT_TRUE(plain.nodePrep());
    sdk::Node turned = g.make("normalMap", "turned");
    link(turned, "map", tex, "outVector");
    ASSERT_TRUE(turned.nodePrep());
    // The cast is unchecked, so it holds only for a normalMap node whose Prep has run; the null
    // check below covers a node without a record.
    const n::NormalMapRecord* record = static_cast<const n::NormalMapRecord*>(turned.data());
    ASSERT_NE(record, nullptr);
    // The sign is left open on purpose of the check: only the size of the turn, a quarter circle,
    // is required.
    EXPECT_NEAR(std::fabs(record->uvRotation), kPi / 2, 1e-4);

    // The turn is applied to whatever colour arrives: the decoded lean of the
    // colour (1, 0.5, 1) along T turns by the measured angle about N.
    const Vec3 t = n::decodeNormalColor(ox::math::RgbaT<double>(1, 0.5, 1, 1), 1, false, false, false);
    const double rot = record->uvRotation;
    // A plane rotation about N: x and y mix and z is kept. With an angle of 90 degrees either way,
    // (1, 0, 1) becomes (0, 1, 1) or (0, -1, 1), which is why y is compared by size.
    const Vec3 leaned(t.x * std::cos(rot) - t.y * std::sin(rot), t.x * std::sin(rot) + t.y * std::cos(rot), t.z);
    EXPECT_NEAR(std::fabs(leaned.y), 1, 1e-4);
    EXPECT_NEAR(leaned.x, 0, 1e-4);
    // Evaluates the map fed straight from the colour; with no coordinate chain to measure, T + N
    // must come out unturned.
    ShadeCtx ctx(plain.output(String("outNormal")), Vec2(0.5, 0.5), f);
    expectNear(outNormal(plain, ctx), f[0] + f[2], 1e-12, "no chain, no turn");
}

TEST(NormalMap, MissingImageAndDirectionlessColoursLeaveTheNormal)
{
    const Mat3 f = tiltedFrame();
    Graph g;
    sdk::Node lone = g.make("normalMap", "lone");
    lone.findInput(String("dir")).set(imageDir().string().c_str());
    lone.findInput(String("file")).set("nowhere");
    lone.findInput(String("ext")).set(".tif");
    // A missing file does not make Prep fail; the map then hands back the frame normal exactly, at
    // full length.
    ASSERT_TRUE(lone.nodePrep());
    ShadeCtx a(lone.output(String("outNormal")), Vec2(0.5, 0.5), f);
    expectNear(outNormal(lone, a), f[2], 0, "missing image");

    // (0.5, 0.5, 0.5) decodes to nothing; under a cubic projection that
    // vector would have been normalised into NaN.
    sdk::Node colour = g.make("scalarToVector", "colour");
    colour.findInput(String("all")).set(0.5);
    ASSERT_TRUE(colour.nodePrep());
    for (const char* projection : {"cubic", "planar"}) {
        SCOPED_TRACE(projection);
        sdk::Node nm = g.make("normalMap", (std::string("nm_") + projection).c_str());
        link(nm, "map", colour, "outVec3");
        // Set before Prep, with one node per projection, so neither case can inherit the other's
        // state.
        nm.findInput(String("projection")).set(projection);
        ASSERT_TRUE(nm.nodePrep());
        ShadeCtx ctx(nm.output(String("outNormal")), Vec2(0.5, 0.5), f);
        expectNear(outNormal(nm, ctx), f[2], 0, "unperturbed");
    }
    // The sevens are a marker: a refused projection returns false and must not write to out.
    Vec3 out(7, 7, 7);
    EXPECT_FALSE(n::projectedNormalResult(Vec3(0, 0, 0), f[2], 0, -1, 2, Mat4::identity(), out));
    EXPECT_EQ(out.x, 7);
}

TEST(NormalMap, CubicFaceAlongMinusX)
{
    // Nf = (-1, 0, 0) and v = (-t.z, -t.x, -t.y); in world space the result
    // is v / |v| + N - Nf.
    const Vec3 t(0.2, 0.3, 0.9);
    // The shading normal equals the normal of the face, so N - Nf cancels and only the normalised
    // v remains.
    const Vec3 nrm(-1, 0, 0);
    Vec3 out;
    // The identity transform makes local and world axes the same, so the mapping of components can
    // be checked without any rotation mixed in.
    ASSERT_TRUE(n::projectedNormalResult(t, nrm, 0, -1, 2, Mat4::identity(), out));
    // From t = (0.2, 0.3, 0.9), v is (-0.9, -0.2, -0.3) with length sqrt(0.94), about 0.97, so the
    // result is near (-0.93, -0.21, -0.31).
    const Vec3 v = unit(Vec3(-0.9, -0.2, -0.3));
    expectNear(out, v + nrm - Vec3(-1, 0, 0), 1e-12, "face -x");
}

} // namespace
} // namespace nodes_test
