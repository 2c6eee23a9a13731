// The triplanar projection: on the normals of a rounded box the plane weights
// sum to 1 and the faces pick one plane; blend 0 shows the dominant plane;
// each axis texture is read at its own plane's coordinate, with xAxis serving
// the planes whose input is not connected; hostile points stay finite.

#include "color/color_ops_test_support.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "textures/triplanar.h"

namespace nodes_test {
namespace {

namespace n = ox::nodes;

const Rgba kX(0.2122, 0.0452, 0.0452, 1);
const Rgba kY(0.0452, 0.2122, 0.0452, 1);
const Rgba kZ(0.0452, 0.0452, 0.2122, 1);

// Normals of a rounded box (half size 1, edge radius 0.25) seen from a grid
// over each face of its bounding cube: flat faces, quarter-round edges and
// corner octants.
std::vector<Vec3> roundedBoxNormals()
{
    std::vector<Vec3> normals;
    const double inner = 0.75;
    for (int axis = 0; axis < 3; ++axis)
        for (const double side : {-1.0, 1.0})
            for (int i = 0; i <= 16; ++i)
                for (int j = 0; j <= 16; ++j) {
                    double q[3];
                    q[axis] = side;
                    q[(axis + 1) % 3] = -1 + i / 8.0;
                    q[(axis + 2) % 3] = -1 + j / 8.0;
                    double d[3], len2 = 0;
                    for (int k = 0; k < 3; ++k) {
                        d[k] = q[k] - std::clamp(q[k], -inner, inner);
                        len2 += d[k] * d[k];
                    }
                    const double len = std::sqrt(len2);
                    normals.emplace_back(d[0] / len, d[1] / len, d[2] / len);
                }
    return normals;
}

Rgba colourAt(NodeScope& node, const Vec3& normal, const Pos3& position = Pos3(), Vec2f uv = Vec2f(0, 0))
{
    ShadeCtx ctx(node.out("outColor"), uv);
    ctx.normal = normal;
    ctx.position = position;
    return rgbaOf(node.out("outColor"), ctx);
}

bool isAxisAligned(const Vec3& v)
{
    int ones = 0;
    for (const double c : {v.x, v.y, v.z})
        ones += std::fabs(c) == 1 ? 1 : 0;
    return ones == 1;
}

TEST(Triplanar, WeightsOnARoundedBox)
{
    NodeScope node("triplanar");
    node.in("blend").set(1.0);
    ASSERT_TRUE(node.prep());
    NodeScope grey("triplanar");
    const Rgba k(0.3, 0.5, 0.7, 0.9);
    grey.in("xAxis").set(k);
    grey.in("yAxis").set(k);
    grey.in("zAxis").set(k);
    grey.in("blend").set(1.0);
    ASSERT_TRUE(grey.prep());

    int faces = 0;
    for (const Vec3& nrm : roundedBoxNormals()) {
        n::TextureProjection p = n::dominantNormalAxis(Mat4::identity(), nrm);
        const Vec3 w = n::triplanarWeights(p);
        EXPECT_NEAR(w.x + w.y + w.z, 1, 1e-12);
        EXPECT_GE(std::min({w.x, w.y, w.z}), 0);
        // Three equal planes blend to their colour, edges and corners too.
        expectRgba(colourAt(grey, nrm), k, 1e-12, "equal planes");
        const Rgba c = colourAt(node, nrm);
        if (isAxisAligned(nrm)) {
            ++faces;
            const Rgba& want = nrm.x != 0 ? kX : nrm.y != 0 ? kY : kZ;
            expectRgba(c, want, 0, "face");
        } else {
            expectRgba(c,
                       Rgba(w.x * kX.r + w.y * kY.r + w.z * kZ.r, w.x * kX.g + w.y * kY.g + w.z * kZ.g,
                            w.x * kX.b + w.y * kY.b + w.z * kZ.b, 1),
                       1e-12, "edge or corner");
        }
    }
    EXPECT_GT(faces, 100);
}

TEST(Triplanar, BlendZeroShowsTheDominantPlane)
{
    NodeScope node("triplanar");
    ASSERT_TRUE(node.prep());
    expectRgba(colourAt(node, Vec3(0.8, 0.6, 0)), kX, 0, "x dominant");
    expectRgba(colourAt(node, Vec3(0.1, -0.9, 0.3)), kY, 0, "y dominant");
    expectRgba(colourAt(node, Vec3(0.6, 0, -0.8)), kZ, 0, "z dominant");
    // A face whose normal is z gives Cz whatever the blend.
    for (const double b : {0.0, 0.3, 1.0}) {
        node.in("blend").set(b);
        ASSERT_TRUE(node.prep());
        expectRgba(colourAt(node, Vec3(0, 0, 1)), kZ, 0, "z face");
    }
}

TEST(Triplanar, DiagonalMixesTwoPlanesEvenly)
{
    NodeScope node("triplanar");
    node.in("blend").set(1.0);
    ASSERT_TRUE(node.prep());
    const double h = std::sqrt(0.5);
    const Rgba c = colourAt(node, Vec3(h, h, 0));
    expectRgba(c, Rgba((kX.r + kY.r) / 2, (kX.g + kY.g) / 2, (kX.b + kY.b) / 2, 1), 1e-12, "diagonal");
    ShadeCtx ctx(node.out("outVector"));
    ctx.normal = Vec3(h, h, 0);
    expectVec3(vec3Of(node.out("outVector"), ctx), Vec3(c.r, c.g, c.b), 1e-15, "vector");
    ShadeCtx inv(node.out("outVectorInv"));
    inv.normal = Vec3(h, h, 0);
    expectVec3(vec3Of(node.out("outVectorInv"), inv), Vec3(1 - c.r, 1 - c.g, 1 - c.b), 1e-15, "vector inverse");
    // Half the blend: halfway between the mix and the dominant plane (ties go to the later axis).
    node.in("blend").set(0.5);
    ASSERT_TRUE(node.prep());
    const Rgba half = colourAt(node, Vec3(h, h, 0));
    EXPECT_NEAR(half.r, 0.5 * c.r + 0.5 * kY.r, 1e-12);
}

// The colour a plain texture shows at a plane coordinate: the fractional part
// of the float UV.
Rgba plainAt(const Vec2& uv)
{
    const float u = static_cast<float>(uv.x), v = static_cast<float>(uv.y);
    return Rgba(u - std::floor(u), v - std::floor(v), 0, 1);
}

TEST(Triplanar, EachPlaneReadsItsOwnCoordinate)
{
    NodeScope node("triplanar");
    NodeScope plain("texture");
    NodeScope flat("color");
    node.in("projection").set("cubic");
    node.in("space").set("world");
    node.in("blend").set(1.0);
    ASSERT_TRUE(node.in("xAxis").connect(plain.out("outColor")));
    ASSERT_TRUE(node.prep());

    const Vec3 nrm(0.6, 0.48, 0.64);
    const Pos3 p(0.1, 0.2, 0.3);
    ShadeCtx probe(node.out("outColor"));
    probe.normal = nrm;
    probe.position = p;
    const auto* record = static_cast<const n::TriplanarRecord*>(node.node.data());
    const n::TextureProjection proj = n::evalLocalFrame(&probe, *record);
    const Vec3 w = n::triplanarWeights(proj);
    const Rgba cx = plainAt(proj.uvX), cy = plainAt(proj.uvY), cz = plainAt(proj.uvZ);
    // The planes differ here, so a plane read at another's coordinate shows.
    ASSERT_FALSE(cx == cy);
    ASSERT_FALSE(cy == cz);
    const auto mixed = [&](const Rgba& a, const Rgba& b, const Rgba& c) {
        return Rgba(w.x * a.r + w.y * b.r + w.z * c.r, w.x * a.g + w.y * b.g + w.z * c.g,
                    w.x * a.b + w.y * b.b + w.z * c.b, w.x * a.a + w.y * b.a + w.z * c.a);
    };
    expectRgba(colourAt(node, nrm, p), mixed(cx, cy, cz), 1e-12, "xAxis on all planes");

    // A plain colour on yAxis replaces the Y plane only.
    const Rgba k(0.9, 0.1, 0.5, 1);
    flat.in("color").set(k);
    ASSERT_TRUE(flat.prep());
    ASSERT_TRUE(node.in("yAxis").connect(flat.out("outColor")));
    ASSERT_TRUE(node.prep());
    expectRgba(colourAt(node, nrm, p), mixed(cx, k, cz), 1e-12, "yAxis connected");
}

TEST(Triplanar, SurfaceProjectionUsesTheSurfaceUvOnEveryPlane)
{
    NodeScope node("triplanar");
    NodeScope plain("texture");
    node.in("blend").set(1.0);
    ASSERT_TRUE(node.in("xAxis").connect(plain.out("outColor")));
    ASSERT_TRUE(node.prep());
    for (const Vec3& nrm : {Vec3(0.6, 0.48, 0.64), Vec3(0, 0, 1), Vec3(-0.8, 0.6, 0)})
        expectRgba(colourAt(node, nrm, Pos3(3, -2, 7), Vec2f(0.25f, 0.625f)), Rgba(0.25, 0.625, 0, 1), 1e-12,
                   "surface");
}

TEST(Triplanar, HostilePointsStayFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    NodeScope node("triplanar");
    NodeScope plain("texture");
    node.in("projection").set("cubic");
    node.in("blend").set(1.0);
    ASSERT_TRUE(node.in("xAxis").connect(plain.out("outColor")));
    ASSERT_TRUE(node.prep());
    for (const Vec3& nrm : {Vec3(nan, 0, 1), Vec3(0, 0, 0), Vec3(inf, 1, 0), Vec3(1e-300, 0, 0)})
        for (const Pos3& p : {Pos3(nan, nan, nan), Pos3(1e300, -1e300, 0), Pos3(0.1, 0.2, 0.3)}) {
            const Rgba c = colourAt(node, nrm, p);
            EXPECT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a))
                << nrm.x << " " << p.x << ": " << c.r << " " << c.g << " " << c.b << " " << c.a;
        }
}

} // namespace
} // namespace nodes_test
