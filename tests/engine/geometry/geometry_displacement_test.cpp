// Mesh displacement: one evaluation per distinct position, so seams stay
// closed; the normal, UVs (with the mesh's flips), box and position handed to
// the evaluation context; per-point face normals for meshes without normals;
// the evaluation through a real node network; and the normal pass after.

#include <cmath>
#include <map>
#include <tuple>

#include "engine/geometry/displacement.h"
#include "tests/engine/geometry_meshgeo_support.h"
#include "tests/engine/material_test_support.h"

namespace meshgeo_test {
namespace {

using ox::tovra::DisplacementContext;
using ox::tovra::displace;
using ox::tovra::displaceWith;

using Key = std::tuple<float, float, float>;
// Positions are compared by their exact float values, with no tolerance, so only vertices at the
// very same place share a map entry.
Key key(const Vec3f& p) { return {p.x, p.y, p.z}; }

// The third vector of the context's tangent frame is the normal. It is brought back to float for
// comparison with mesh data.
Vec3f frameNormal(const DisplacementContext& context)
{
    const auto f = context.tangentFrame();
    return Vec3f(float(f.m[2].x), float(f.m[2].y), float(f.m[2].z));
}

TEST(Displacement, SeamsStayClosedAndMoveAlongTheSummedNormal)
{
    Mesh cube;
    makeCube24(cube, 1, false);
    cube.options.displace = true;
    // Displacement moves the vertices in place, so the starting positions are kept for the
    // comparison.
    const std::vector<Vec3f> before = toStd(cube._vVertices);
    int evaluations = 0;
    // Starts as true so that the false expected below shows the call writes the flag.
    bool recomputed = true;
    ASSERT_TRUE(displaceWith(cube, ox::tovra_sdk::Path(),
                             [&evaluations](DisplacementContext& context) {
                                 ++evaluations;
                                 return frameNormal(context) * 0.5f;
                             },
                             recomputed));
    EXPECT_FALSE(recomputed);
    // The cube stores each of its 8 corners three times, once per adjoining face, giving 24
    // vertices but 8 evaluations.
    EXPECT_EQ(evaluations, 8); // once per distinct position
    // Without mesh normals each point takes its face's normal; the three
    // faces of a corner sum to the corner's diagonal.
    for (size_t i = 0; i < before.size(); ++i) {
        const Vec3f p = before[i];
        // The unit diagonal at corner (1, 1, 1) is p / sqrt(3). Half of it adds about 0.289 to
        // each coordinate, so the corner ends near 1.289 on every axis.
        const Vec3f want = p + p * (0.5f / std::sqrt(3.0f));
        EXPECT_TRUE(near(cube._vVertices[i], want, 1e-6f)) << i;
        // Vertices that shared a position must still agree to the bit afterwards, since even a
        // tiny difference would open a crack along the edge.
        for (size_t j = 0; j < before.size(); ++j) {
            if (same(before[i], before[j])) {
                EXPECT_TRUE(same(cube._vVertices[i], cube._vVertices[j])) << i << " " << j;
            }
        }
    }
    EXPECT_TRUE(cube._vNormals.empty());
}

TEST(Displacement, ContextReceivesTheLastPointsUvsWithTheFlips)
{
    struct Case {
        bool flipU, flipV;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        Mesh cube;
        makeCube24(cube, 2, false);
        cube.options.displace = true;
        cube.options.flipU = c.flipU;
        cube.options.flipV = c.flipV;
        // The highest-numbered point of each position decides its UVs.
        std::map<Key, u64> last;
        // Later vertices overwrite earlier ones at the same position, which leaves the highest
        // number in the map.
        for (u64 i = 0; i < cube._vVertices.size(); ++i)
            last[key(cube._vVertices[i])] = i;
        std::map<Key, std::vector<Vec2f>> seen;
        bool recomputed = false;
        ASSERT_TRUE(displaceWith(cube, ox::tovra_sdk::Path(),
                                 [&seen](DisplacementContext& context) {
                                     EXPECT_EQ(context.numUVs(), 16u);
                                     const auto p = context.localPosition();
                                     // The UVs are copied so that they can be checked after the
                                     // evaluation has returned.
                                     std::vector<Vec2f> uvs(context.uvs(), context.uvs() + 16);
                                     seen[Key(float(p.x), float(p.y), float(p.z))] = uvs;
                                     return Vec3f(0, 0, 0);
                                 },
                                 recomputed));
        ASSERT_EQ(seen.size(), 8u);
        for (const auto& [position, uvs] : seen) {
            // The lookup throws if the context was given a position that is no vertex of the mesh.
            const u64 j = last.at(position);
            for (u64 ch = 0; ch < 2; ++ch) {
                // The two UV channels lie interleaved: those of vertex j sit at 2j and 2j + 1.
                const Vec2f stored = cube._vUVs[j * 2 + ch];
                EXPECT_EQ(uvs[ch].x, c.flipU ? 1.0f - stored.x : stored.x);
                // The context counts v from the opposite end, so v is turned over without the flag
                // and left as stored with it. A stored (0.25, 0.75) arrives as (0.25, 0.25) with
                // no flips and as (0.75, 0.75) with both.
                EXPECT_EQ(uvs[ch].y, c.flipV ? stored.y : 1.0f - stored.y);
            }
            // The context has 16 channels whatever the mesh provides, and those beyond the mesh's
            // two read as zero.
            for (u64 ch = 2; ch < 16; ++ch)
                EXPECT_TRUE(uvs[ch].x == 0.0f && uvs[ch].y == 0.0f);
        }
    }
}

TEST(Displacement, NormalsComeFromTheMeshAndFlipNormalsTurnsThemOnly)
{
    struct Case {
        bool flipNormals;
        float expectedZ;
    } cases[] = {{false, 1.0f}, {true, -1.0f}};
    for (const Case& c : cases) {
        Mesh cube;
        makeCube8(cube);
        // The normals have length 3 on purpose: the context must receive them at unit length while
        // the mesh keeps them as given.
        cube._vNormals = toVector(std::vector<Vec3f>(8, Vec3f(0, 0, 3)));
        cube.options.displace = true;
        // Flat shading leaves out the normal pass, which is why the flag is expected to be false
        // and the stored normals unchanged.
        cube.options.flatNormals = 1;
        cube.options.flipNormals = c.flipNormals;
        bool recomputed = true;
        ASSERT_TRUE(displaceWith(cube, ox::tovra_sdk::Path(),
                                 [&c](DisplacementContext& context) {
                                     EXPECT_TRUE(near(frameNormal(context), Vec3f(0, 0, c.expectedZ), 0));
                                     EXPECT_TRUE(context.isForNormal());
                                     // The box is that of the mesh before displacement, in every
                                     // evaluation. Including the moved points would raise its top
                                     // to 1.25.
                                     const auto box = context.bbox();
                                     EXPECT_EQ(box.min.x, -1.0);
                                     EXPECT_EQ(box.max.z, 1.0);
                                     return Vec3f(0, 0, 0.25f);
                                 },
                                 recomputed));
        EXPECT_FALSE(recomputed);
        // The vector is added as delivered, not turned with the normal.
        for (u64 i = 0; i < 8; ++i)
            EXPECT_TRUE(same(cube._vVertices[i], cubeCorners()[i] + Vec3f(0, 0, 0.25f)));
        // Flat-shaded: the normals stay as they were.
        EXPECT_TRUE(same(cube._vNormals[0], Vec3f(0, 0, 3)));
    }
}

TEST(Displacement, ANodeNetworkDrivesThePointsAndSmoothNormalsFollow)
{
    using material_test::NodeScope;
    // This node only lends its normal input as the place where the network is attached. The mesh's
    // displacement option then refers to that input.
    NodeScope holder("lambert");
    NodeScope vec("scalarToVector");
    vec.in("x").set(0.5);
    vec.in("y").set(-1.5);
    vec.in("z").set(2.0);
    ASSERT_TRUE(vec.prep());
    ASSERT_TRUE(vec.out("outVec3").connect(holder.in("normal")));

    Mesh cube;
    makeCube8(cube);
    cube._vNormals = toVector(std::vector<Vec3f>(8, Vec3f(0, 0, 1)));
    cube.options.displace = true;
    cube.options.displacementInput = holder.in("normal");
    // The edges of a cube are sharper than this angle, so the normal pass gives each face its own
    // corners: 6 faces times 4 make 24 vertices out of 8.
    cube.options.smoothAngle = 0.6982317f;
    bool recomputed = false;
    ASSERT_TRUE(displace(cube, ox::tovra_sdk::Path(), recomputed));
    EXPECT_TRUE(recomputed);
    // The normal pass split the corners (24 vertices), all moved.
    ASSERT_EQ(cube._vVertices.size(), 24u);
    ASSERT_EQ(cube._vNormals.size(), 24u);
    // The split renumbers the vertices, so each one is found through its face and compared with
    // the original corner of that face. All coordinates and offsets are exact in float, which
    // allows the bitwise comparison.
    for (u64 f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(same(cube._vVertices[cube._vQuads[f][k]],
                             cubeCorners()[cubeFaces()[f][k]] + Vec3f(0.5f, -1.5f, 2.0f)));
}

TEST(Displacement, TheContextDescribesTheInstancePath)
{
    using material_test::NodeScope;
    NodeScope top("xform"), mid("xform"), leaf("mesh");
    ASSERT_TRUE(mid.node.parentTo(top.node));
    ASSERT_TRUE(leaf.node.parentTo(mid.node));
    const ox::tovra_sdk::Path path = top.node.firstPathTo(leaf.node);
    ASSERT_TRUE(path);

    Mesh cube;
    makeCube8(cube);
    cube.options.displace = true;
    bool recomputed = false;
    // The checks inside the callback prove nothing if it never runs, so the calls are counted as
    // well.
    int calls = 0;
    ASSERT_TRUE(displaceWith(cube, path,
                             [&](DisplacementContext& context) {
                                 ++calls;
                                 EXPECT_TRUE(context.hasXform());
                                 EXPECT_EQ(context.xform(), mid.node.impl()); // the leaf's parent
                                 EXPECT_EQ(context.hash(), path.hash());
                                 EXPECT_TRUE(context.pathTransform() == path.transform(0.0));
                                 return Vec3f(0, 0, 0);
                             },
                             recomputed));
    EXPECT_EQ(calls, 8);
    // The links are taken apart from the leaf upwards while all three nodes still exist.
    EXPECT_TRUE(leaf.node.unparentFrom(mid.node));
    EXPECT_TRUE(mid.node.unparentFrom(top.node));
}

TEST(Displacement, SwitchedOffOrBrokenMeshesStayUnchanged)
{
    Mesh cube;
    makeCube8(cube);
    // Starts as true because a call that does nothing must still clear the flag.
    bool recomputed = true;
    EXPECT_FALSE(displace(cube, ox::tovra_sdk::Path(), recomputed));
    EXPECT_FALSE(recomputed);
    EXPECT_TRUE(same(cube._vVertices[6], Vec3f(1, 1, 1)));

    cube.options.displace = true;
    // Index 99 lies past the cube's 8 vertices. Corner 6, checked below, is not part of this face,
    // so it shows that the other faces' points are not moved either.
    cube._vQuads[0] = Vec4u(0, 1, 2, 99);
    EXPECT_FALSE(displace(cube, ox::tovra_sdk::Path(), recomputed));
    EXPECT_TRUE(same(cube._vVertices[6], Vec3f(1, 1, 1)));
}

} // namespace
} // namespace meshgeo_test
