// Tangent-space generation: agreement with an independently computed
// reference (tests/data/tangents, made by the script there), orientation
// signs, welding of identical corners, skipped faces and failures.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scene/tangent_space.h"

namespace ox::tovra {
namespace {

// Feeds small in-memory meshes to the tangent generator through callbacks and compares what it
// hands back per face corner. A test fills a FaceMesh, and generate() wraps it in an interface and
// a context whose userData points back at the mesh. The generator then pulls positions, normals
// and UVs by face and corner, and pushes results into the mesh's out map. Results pile up in that
// map, so a mesh that is run again starts from a copy without results, or has out cleared first.
// Expected values come from a reference file in one test and from simple geometry in the others.
struct Vertex {
    std::array<float, 3> p{};
    std::array<float, 3> n{};
    std::array<float, 2> uv{};
};

// The sign starts at 0, which is neither orientation, and calls at 0, so a corner that was never
// delivered can be told from a real result.
struct Delivered {
    std::array<float, 3> tangent{};
    float sign = 0.0f;
    int calls = 0;
};

// A mesh of explicit faces with one result slot per corner.
struct FaceMesh {
    std::vector<Vertex> vertices;
    std::vector<std::vector<int>> faces;
    // Keyed by (face, corner), not by vertex index: two faces may use the same vertex and still
    // receive different tangents.
    std::map<std::pair<int, int>, Delivered> out;
    int fullCalls = 0;

    const Vertex& at(int f, int k) const { return vertices[faces[f][k]]; }
};

// The callbacks capture nothing, so userData is their only way to the mesh. It must point to a
// FaceMesh.
const FaceMesh& meshOf(const MikkTSpaceContext* c) { return *static_cast<const FaceMesh*>(c->userData); }

MikkTSpaceInterface faceMeshInterface(bool basic, bool full)
{
    MikkTSpaceInterface i;
    i.getNumFaces = [](const MikkTSpaceContext* c) { return static_cast<int>(meshOf(c).faces.size()); };
    i.getNumVerticesOfFace = [](const MikkTSpaceContext* c, int f) {
        return static_cast<int>(meshOf(c).faces[f].size());
    };
    i.getPosition = [](const MikkTSpaceContext* c, float p[3], int f, int k) {
        std::memcpy(p, meshOf(c).at(f, k).p.data(), sizeof(float) * 3);
    };
    i.getNormal = [](const MikkTSpaceContext* c, float n[3], int f, int k) {
        std::memcpy(n, meshOf(c).at(f, k).n.data(), sizeof(float) * 3);
    };
    i.getTexCoord = [](const MikkTSpaceContext* c, float uv[2], int f, int k) {
        std::memcpy(uv, meshOf(c).at(f, k).uv.data(), sizeof(float) * 2);
    };
    // A setter that is not asked for is left unassigned, which is how the case without delivery is
    // set up.
    if (basic) {
        i.setTSpaceBasic = [](const MikkTSpaceContext* c, const float t[3], float sign, int f, int k) {
            auto* m = static_cast<FaceMesh*>(c->userData);
            Delivered& d = m->out[{f, k}];
            d.tangent = {t[0], t[1], t[2]};
            d.sign = sign;
            // Counts instead of just overwriting, so that a corner delivered twice shows up as 2.
            ++d.calls;
        };
    }
    if (full) {
        i.setTSpace = [](const MikkTSpaceContext* c, const float*, const float*, float, float, bool, int, int) {
            ++static_cast<FaceMesh*>(c->userData)->fullCalls;
        };
    }
    return i;
}

// Looking up a corner that was not delivered inserts an empty entry and makes out larger, so check
// sizes and counts before calling this.
Delivered& at(FaceMesh& mesh, int face, int corner) { return mesh.out[{face, corner}]; }

// Returns the generator's own result, 1 for success and 0 for failure. The default threshold of
// 180 degrees is the widest angle, so by default no corners are split by angle.
int generate(FaceMesh& mesh, float threshold = 180.0f, detail::TangentSpaceOptions options = {},
             bool basic = true, bool full = false)
{
    MikkTSpaceInterface i = faceMeshInterface(basic, full);
    // The context holds plain pointers to the local interface and to the caller's mesh; both
    // outlive the call below.
    MikkTSpaceContext c{&i, &mesh};
    return detail::mikkTSpaceGenerateWith(&c, threshold, options);
}

struct Reference {
    FaceMesh mesh;
    // threshold -> delivered corners in order
    std::map<float, std::vector<std::pair<std::pair<int, int>, Delivered>>> results;
};

Reference loadReference()
{
    Reference ref;
    std::ifstream in(std::string(TOVRA_TEST_DATA_DIR) + "/tangents/mesh_reference.txt");
    EXPECT_TRUE(in.good());
    std::string line;
    float threshold = 0.0f;
    // The first word of a line selects its kind, and lines with another tag are passed over. An
    // "r" line sets the threshold for the "c" lines after it, so the order of lines matters.
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "v") {
            Vertex v;
            s >> v.p[0] >> v.p[1] >> v.p[2] >> v.n[0] >> v.n[1] >> v.n[2] >> v.uv[0] >> v.uv[1];
            ref.mesh.vertices.push_back(v);
        } else if (tag == "f") {
            int n = 0;
            s >> n;
            std::vector<int> face(n);
            for (int& i : face)
                s >> i;
            ref.mesh.faces.push_back(face);
        } else if (tag == "r") {
            s >> threshold;
        } else if (tag == "c") {
            int f = 0, k = 0;
            Delivered d;
            s >> f >> k >> d.tangent[0] >> d.tangent[1] >> d.tangent[2] >> d.sign;
            ref.results[threshold].push_back({{f, k}, d});
        }
    }
    return ref;
}

TEST(TangentSpace, MatchesTheIndependentReference)
{
    const Reference ref = loadReference();
    // Also stops the test when the file could not be read: with no results the loops below would
    // run zero times and pass.
    ASSERT_EQ(ref.results.size(), 2u);
    struct Variant {
        const char* name;
        detail::TangentSpaceOptions options;
    };
    // The options select other ways of welding and of finding neighbours; they may change the work
    // done but not the result, so one reference serves the three variants.
    const Variant variants[] = {
        {"fast", {false, false}},
        {"quadratic weld", {true, false}},
        {"quadratic neighbours", {false, true}},
    };
    for (const auto& [threshold, expected] : ref.results) {
        for (const Variant& v : variants) {
            SCOPED_TRACE(std::string(v.name) + " at " + std::to_string(threshold));
            // A fresh copy for each variant, because call counts left from an earlier run would
            // break the check for exactly one call.
            FaceMesh mesh = ref.mesh;
            ASSERT_EQ(generate(mesh, threshold, v.options), 1);
            // Exactly the corners of 3- and 4-sided faces, once each.
            ASSERT_EQ(mesh.out.size(), expected.size());
            for (const auto& [corner, want] : expected) {
                // A missing corner would be inserted here with 0 calls and fail the next check.
                // Together with the equal sizes above, this proves that the two sets of corners
                // are the same.
                const Delivered& got = mesh.out[corner];
                SCOPED_TRACE("face " + std::to_string(corner.first) + " corner " + std::to_string(corner.second));
                EXPECT_EQ(got.calls, 1);
                EXPECT_EQ(got.sign, want.sign);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(got.tangent[c], want.tangent[c], 2e-6f);
            }
        }
    }
}

TEST(TangentSpace, OneTriangleTakesTheSignOfItsUvWinding)
{
    // The sign follows the signed UV area, uv1.x * uv2.y - uv1.y * uv2.x: 1*1 - 0*0 = 1 in the
    // first case and 0*0 - 1*1 = -1 in the second, where u grows towards the vertex at +y.
    struct Case {
        std::array<float, 2> uv1, uv2;
        float sign;
        std::array<float, 3> tangent;
    };
    // u along x (counter-clockwise UVs), and u along y with v along x (mirrored).
    const Case cases[] = {
        {{1, 0}, {0, 1}, 1.0f, {1, 0, 0}},
        {{0, 1}, {1, 0}, -1.0f, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        FaceMesh mesh;
        mesh.vertices = std::vector<Vertex>{{{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{1, 0, 0}, {0, 0, 1}, c.uv1}, {{0, 1, 0}, {0, 0, 1}, c.uv2}};
        mesh.faces = std::vector<std::vector<int>>{{0, 1, 2}};
        ASSERT_EQ(generate(mesh), 1);
        ASSERT_EQ(mesh.out.size(), 3u);
        for (const auto& [corner, d] : mesh.out) {
            EXPECT_EQ(d.sign, c.sign);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(d.tangent[k], c.tangent[k], 1e-6f);
        }
    }
}

// Two triangles folded along their shared edge, each with its own tangent
// direction: welded corners average them, split corners keep their own.
TEST(TangentSpace, IdenticalCornersAreWeldedAndOneBitSplitsThem)
{
    const Vertex a{{0, 0, 0}, {0, 0, 1}, {0, 0}};
    const Vertex b{{1, 0, 0}, {0, 0, 1}, {1, 0}};
    const Vertex c{{0, 1, 0}, {0, 0, 1}, {0.2f, 1}};
    const Vertex d{{1, 1, 0}, {0, 0, 1}, {1.3f, 0.7f}};
    FaceMesh welded;
    welded.vertices = std::vector<Vertex>{a, b, c, d, b, c}; // 4 and 5 repeat b and c exactly
    // The faces are a, b, c and b, d, c, with b-c as the common edge. Corner 1 of face 0 meets
    // corner 0 of face 1 at b, and both corners 2 meet at c.
    welded.faces = std::vector<std::vector<int>>{{0, 1, 2}, {4, 3, 5}};
    ASSERT_EQ(generate(welded), 1);
    // The shared corners get one space on both faces.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(at(welded, 0, 1).tangent[k], at(welded, 1, 0).tangent[k]);
        EXPECT_EQ(at(welded, 0, 2).tangent[k], at(welded, 1, 2).tangent[k]);
    }
    // The unshared corners keep their own face's space.
    EXPECT_NE(at(welded, 0, 0).tangent[1], at(welded, 1, 1).tangent[1]);

    FaceMesh split = welded;
    split.out.clear();
    float& nz = split.vertices[4].n[2];
    std::uint32_t bits;
    std::memcpy(&bits, &nz, sizeof bits);
    // Flips the lowest bit of 1.0f, the smallest change that makes the normal differ. Only face 1
    // uses vertex 4, so face 0 keeps its b.
    bits ^= 1u;
    std::memcpy(&nz, &bits, sizeof bits);
    ASSERT_EQ(generate(split), 1);
    // b is no longer shared, so the faces are no longer edge neighbours: every
    // corner holds its own face's tangent.
    bool differs = false;
    for (int k = 0; k < 3; ++k)
        differs = differs || at(split, 0, 1).tangent[k] != at(split, 1, 0).tangent[k];
    EXPECT_TRUE(differs);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(at(split, 0, 1).tangent[k], at(split, 0, 0).tangent[k]);
        EXPECT_EQ(at(split, 0, 2).tangent[k], at(split, 0, 0).tangent[k]);
        // Corner 0 of face 1 carries the altered normal and is left out of this exact comparison.
        EXPECT_EQ(at(split, 1, 2).tangent[k], at(split, 1, 1).tangent[k]);
    }
}

TEST(TangentSpace, DegenerateTriangleTakesItsWeldedNeighboursSpaces)
{
    FaceMesh mesh;
    mesh.vertices = std::vector<Vertex>{{{0, 0, 0}, {0, 0, 1}, {0, 0}},
                     {{1, 0, 0}, {0, 0, 1}, {0.8f, 0.3f}},
                     {{0, 1, 0}, {0, 0, 1}, {0.1f, 1}}};
    // The face without area comes first, so its spaces have to be taken from a face listed after
    // it.
    mesh.faces = std::vector<std::vector<int>>{{0, 1, 1}, {0, 1, 2}};
    ASSERT_EQ(generate(mesh), 1);
    for (int corner = 0; corner < 3; ++corner) {
        const int from = corner == 0 ? 0 : 1; // corners 1 and 2 of the degenerate face are vertex 1
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(at(mesh, 0, corner).tangent[k], at(mesh, 1, from).tangent[k]);
        EXPECT_EQ(at(mesh, 0, corner).sign, 1.0f);
    }
}

TEST(TangentSpace, FailuresAndSkippedFaces)
{
    const Vertex v0{{0, 0, 0}, {0, 0, 1}, {0, 0}};
    const Vertex v1{{1, 0, 0}, {0, 0, 1}, {1, 0}};
    const Vertex v2{{1, 1, 0}, {0, 0, 1}, {1, 1}};
    const Vertex v3{{0, 1, 0}, {0, 0, 1}, {0, 1}};
    const Vertex v4{{-1, 0.5f, 0}, {0, 0, 1}, {-1, 0.5f}};

    FaceMesh pentagons;
    pentagons.vertices = std::vector<Vertex>{v0, v1, v2, v3, v4};
    pentagons.faces = std::vector<std::vector<int>>{{0, 1, 2, 3, 4}};
    // With no triangle or quad to work on the generator reports failure, just as for a mesh
    // without faces.
    EXPECT_EQ(generate(pentagons), 0);
    EXPECT_TRUE(pentagons.out.empty());

    FaceMesh empty;
    EXPECT_EQ(generate(empty), 0);

    // A pentagon among quads is skipped; the quad is delivered.
    FaceMesh mixed;
    mixed.vertices = std::vector<Vertex>{v0, v1, v2, v3, v4};
    mixed.faces = std::vector<std::vector<int>>{{0, 1, 2, 3, 4}, {0, 1, 2, 3}};
    EXPECT_EQ(generate(mixed), 1);
    EXPECT_EQ(mixed.out.size(), 4u);
    EXPECT_EQ(mixed.out.count(std::make_pair(0, 0)), 0u);
    // The UVs of this quad equal its x and y, so u grows along +x and the tangent is (1, 0, 0).
    EXPECT_NEAR(at(mixed, 1, 2).tangent[0], 1.0f, 1e-6f);

    // No setter: everything is computed, nothing delivered.
    FaceMesh quiet = mixed;
    quiet.out.clear();
    EXPECT_EQ(generate(quiet, 180.0f, {}, false, false), 1);
    EXPECT_TRUE(quiet.out.empty());

    // Both setters are called once per corner.
    FaceMesh both = mixed;
    both.out.clear();
    EXPECT_EQ(generate(both, 180.0f, {}, true, true), 1);
    // out.clear() does not reset fullCalls; it is still 0 before this run because mixed was
    // generated without the full setter.
    EXPECT_EQ(both.fullCalls, 4);
    EXPECT_EQ(both.out.size(), 4u);

    // A missing required operation.
    MikkTSpaceInterface i = faceMeshInterface(true, false);
    // Only the normal callback is removed, so the failure comes from that gap and not from the
    // mesh, which succeeded above.
    i.getNormal = nullptr;
    MikkTSpaceContext c{&i, &mixed};
    EXPECT_EQ(mikkTSpaceGenerateDefault(&c), 0);
    EXPECT_EQ(mikkTSpaceGenerateDefault(nullptr), 0);
}

} // namespace
} // namespace ox::tovra
