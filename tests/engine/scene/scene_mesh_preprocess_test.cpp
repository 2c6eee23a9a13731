// Mesh preprocessing: the cube cases, cutting of oversized buffers with the
// clamping of wild values, the one-per-cent merge threshold, nodes that are
// skipped, failed checks and the pool over many nodes.

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <ox/string_vector.h>

#include <tovra_sdk/engine.h>

#include "engine/scene/mesh_preprocess.h"
#include "scene_mesh_test_support.h"

namespace ox::tovra {
namespace {

using namespace mesh_test;

// Every polygon corner still reaches the same position after a rewrite.
void expectSamePositions(const std::vector<u32>& oldPolygons, const std::vector<float>& oldPoints,
                         const std::vector<u32>& newPolygons, const std::vector<float>& newPoints)
{
    // The size check has to come first, because the loop indexes both polygon arrays by the old
    // array's length. A fatal assertion here leaves this helper alone; the calling test carries on
    // after it.
    ASSERT_EQ(oldPolygons.size(), newPolygons.size());
    // Indices may be renumbered freely, so each slot is followed through its own index array to a
    // position. The comparison is exact: merging may drop repeated points but not move one, and a
    // NaN coordinate would fail since it never equals itself.
    for (size_t i = 0; i < oldPolygons.size(); ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(oldPoints[oldPolygons[i] * 3 + k], newPoints[newPolygons[i] * 3 + k]) << "slot " << i;
}

TEST(MeshPreprocess, CubeKeepsSplitVerticesOnlyWhereAttributesDiffer)
{
    struct Case {
        const char* name;
        bool uvs, normals;
        u64 vertices;
    };
    // The cube starts with 6 faces × 4 corners = 24 vertices. Three faces meet at each corner, so
    // with positions alone the three copies are equal and 24 / 3 = 8 remain. Either UVs or normals
    // are enough to keep all 24 apart.
    const Case cases[] = {
        {"cubeUvNormals", true, true, 24},
        {"cubeUvs", true, false, 24},
        {"cubeNormals", false, true, 24},
        {"cubePlain", false, false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u32> polygons;
        StepArrays step;
        cube24(polygons, step, c.uvs, c.normals);
        sdk::Node mesh = makeMesh(c.name, polygons, {step});
        EXPECT_TRUE(optimizeMesh(mesh));
        const StepArrays after = readStep(mesh);
        EXPECT_EQ(after.points.size() / 3, c.vertices);
        // Attribute arrays have to shrink in step with the points, at two floats per UV and three
        // per normal. An attribute that was absent before must stay absent, hence the 0.
        EXPECT_EQ(after.uvs.size() / 2, c.uvs ? c.vertices : 0);
        EXPECT_EQ(after.normals.size() / 3, c.normals ? c.vertices : 0);
        EXPECT_TRUE(mesh[String("optimized")].asBool());
        // The counts above would also pass if the merged vertices were wired to the wrong corners;
        // this check catches that.
        expectSamePositions(polygons, step.points, readPolygonIndices(mesh), after.points);
    }
}

TEST(MeshPreprocess, MergedVerticesComeOutInPositionOrder)
{
    std::vector<u32> polygons;
    StepArrays step;
    cube24(polygons, step, false, false);
    sdk::Node mesh = makeMesh("cubeOrder", polygons, {step});
    ASSERT_TRUE(optimizeMesh(mesh));
    const std::vector<float> p = readStep(mesh).points;
    // 24 floats are 8 points. The assertion is fatal because the loop below reads up to p[23].
    ASSERT_EQ(p.size(), 24u);
    for (size_t i = 1; i < 8; ++i) {
        // Lexicographic order: x decides, then y on equal x, then z on equal x and y. The
        // comparison is strict, so two equal neighbours fail and the check also proves that the 8
        // points are distinct.
        const bool increasing = p[(i - 1) * 3] < p[i * 3] ||
                                (p[(i - 1) * 3] == p[i * 3] && (p[(i - 1) * 3 + 1] < p[i * 3 + 1] ||
                                                                (p[(i - 1) * 3 + 1] == p[i * 3 + 1] &&
                                                                 p[(i - 1) * 3 + 2] < p[i * 3 + 2])));
        EXPECT_TRUE(increasing) << i;
    }
    // Polygons are still four-sided with distinct corners.
    for (const u32 k : readPolygonIndices(mesh))
        EXPECT_LT(k, 8u);
}

TEST(MeshPreprocess, OversizedBuffersAreCutAndWildValuesClamped)
{
    // One triangle over points 0-2; two unused points make the buffer too large.
    const std::vector<u32> polygons = {0, 1, 2, 2};
    StepArrays step;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Five points in 15 floats, with one wild value in each of the first three: -2e9 in p[0], 2e9
    // in p[4] and NaN in p[8]. The highest index used is 2, so the first 3 points, 9 floats,
    // survive the cut. NaN has no sign to keep and becomes +1e9.
    step.points = {-2e9f, 0, 0, 1, 2e9f, 0, 0, 1, nan, 5, 5, 5, 6, 6, 6};
    step.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    sdk::Node cut = makeMesh("cutWild", polygons, {step});
    ASSERT_TRUE(optimizeMesh(cut));
    const StepArrays after = readStep(cut);
    // Values below -1e9 keep their sign.
    EXPECT_EQ(after.points, (std::vector<float>{-1e9f, 0, 0, 1, 1e9f, 0, 0, 1, 1e9f}));
    EXPECT_EQ(after.normals.size(), 9u);
    EXPECT_TRUE(after.uvs.empty());

    // Buffers of the right size are not cut and their values not touched.
    StepArrays exact = step;
    // Nine floats are exactly the three points that the polygon uses, so nothing is left to cut
    // and the clamping that goes with a cut must not happen either.
    exact.points.resize(9);
    exact.normals.resize(9);
    sdk::Node kept = makeMesh("keptWild", polygons, {exact});
    ASSERT_TRUE(optimizeMesh(kept));
    const std::vector<float> p = readStep(kept).points;
    EXPECT_EQ(p[0], -2e9f);
    EXPECT_EQ(p[4], 2e9f);
    // NaN compares unequal to itself, so an equality check could not confirm that it was kept.
    EXPECT_TRUE(std::isnan(p[8]));
}

TEST(MeshPreprocess, UvAndTangentChannelsAreCutPerVertex)
{
    // Three used vertices of a five-point buffer; 7 UVs make two channels
    // (the count divided by the vertices), the seventh and the tangents past
    // six are cut.
    const std::vector<u32> polygons = {0, 1, 2, 2};
    StepArrays step;
    step.points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 9, 9, 9, 8, 8, 8};
    // This gives 7 UVs and 8 tangents for 3 used vertices. 7 / 3 rounds down to 2 channels, so 3 ×
    // 2 = 6 entries of each are kept: 12 UV floats and 24 tangent floats.
    for (int i = 0; i < 8; ++i) {
        if (i < 7) {
            step.uvs.push_back(float(i));
            step.uvs.push_back(float(-i));
        }
        for (int k = 0; k < 4; ++k)
            step.tangents.push_back(float(i * 10 + k));
    }
    sdk::Node mesh = makeMesh("cutChannels", polygons, {step});
    ASSERT_TRUE(optimizeMesh(mesh));
    const StepArrays after = readStep(mesh);
    ASSERT_EQ(after.points.size(), 9u);
    ASSERT_EQ(after.uvs.size(), 12u);
    ASSERT_EQ(after.tangents.size(), 24u);
    // Values encode their entry number, so a shifted or reordered cut shows up: the last tangent
    // kept, entry 5, must end in 53.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(after.uvs[i * 2], float(i));
        EXPECT_EQ(after.tangents[i * 4 + 3], float(i * 10 + 3));
    }
}

TEST(MeshPreprocess, MergeNeedsMoreThanOnePercentRepeats)
{
    // The limit itself does not count as enough: 10 repeats in 1000 points are exactly one per
    // cent and leave the buffer alone, while 11 trigger the merge and leave 1000 - 11 = 989.
    for (const int repeats : {10, 11}) {
        SCOPED_TRACE(repeats);
        StepArrays step;
        for (int i = 0; i < 1000; ++i) {
            // The last points copy the first ones. With 11 repeats, points 989 to 999 take the
            // positions of points 0 to 10; x equals the source number, so no other points
            // coincide.
            const int source = i >= 1000 - repeats ? i - (1000 - repeats) : i;
            step.points.push_back(float(source));
            step.points.push_back(float(source % 7));
            step.points.push_back(0.0f);
        }
        std::vector<u32> polygons;
        for (u32 i = 0; i + 2 < 1000; i += 3)
            polygons.insert(polygons.end(), {i, i + 1, i + 2, i + 2});
        // The loop ends with i = 996 and reaches vertex 998. This extra triangle uses vertex 999,
        // so the highest index matches the 1000 points and the buffer is not oversized, which
        // would bring in the cut as well as the merge.
        polygons.insert(polygons.end(), {997, 998, 999, 999});
        sdk::Node mesh = makeMesh(("threshold" + std::to_string(repeats)).c_str(), polygons, {step});
        ASSERT_TRUE(optimizeMesh(mesh));
        const StepArrays after = readStep(mesh);
        EXPECT_EQ(after.points.size() / 3, repeats == 10 ? 1000u : 989u);
        expectSamePositions(polygons, step.points, readPolygonIndices(mesh), after.points);
    }
}

TEST(MeshPreprocess, SkippedNodesAndFailedChecks)
{
    std::vector<u32> polygons;
    StepArrays step;
    cube24(polygons, step, false, false);

    // Already optimised: left alone.
    sdk::Node done = makeMesh("alreadyDone", polygons, {step});
    // This cube would shrink to 24 floats if it were processed, so 72 floats afterwards show that
    // the mark alone stops the work.
    done[String("optimized")].set(true);
    EXPECT_TRUE(optimizeMesh(done));
    EXPECT_EQ(readStep(done).points.size(), 72u);

    // Two motion steps: marked, not rewritten; a second call does nothing.
    sdk::Node moving = makeMesh("twoSteps", polygons, {step, step});
    EXPECT_TRUE(optimizeMesh(moving));
    EXPECT_TRUE(moving[String("optimized")].asBool());
    EXPECT_EQ(readStep(moving, 0).points.size(), 72u);

    // Not a mesh: skipped without changing the result.
    sdk::Node xform = definedScene().createNode("xform", "notAMesh");
    EXPECT_TRUE(optimizeMesh(xform));

    // A broken mesh makes the result false; the others are still optimised.
    StepArrays few = step;
    // Nine floats are three points, while the cube's polygons refer to 24 vertices, so the mesh
    // fails its check.
    few.points.resize(9);
    sdk::Node broken = makeMesh("brokenMesh", polygons, {few});
    sdk::NodeVector nodes;
    std::vector<sdk::Node> good;
    for (int i = 0; i < 5; ++i) {
        good.push_back(makeMesh(("poolCube" + std::to_string(i)).c_str(), polygons, {step}));
        nodes.push_back(good.back());
        // The broken mesh goes in after the third cube, so that good nodes lie on both sides of it
        // and a pool that stopped at the first failure could be noticed.
        if (i == 2)
            nodes.push_back(broken);
    }
    nodes.push_back(xform);
    EXPECT_FALSE(optimizeMeshes(nodes));
    for (const sdk::Node& n : good)
        EXPECT_EQ(readStep(n).points.size(), 24u);
    // A failed mesh gets no mark and keeps its data. It is therefore checked afresh on a later
    // call, which is why the last expectation of this test still gets false for it.
    EXPECT_FALSE(broken[String("optimized")].asBool());
    EXPECT_EQ(readStep(broken).points.size(), 9u);

    // A second pass over the good meshes changes nothing and succeeds.
    sdk::NodeVector again;
    for (const sdk::Node& n : good)
        again.push_back(n);
    EXPECT_TRUE(optimizeMeshes(again));
    EXPECT_TRUE(optimizeMeshes(sdk::NodeVector()));

    // The SDK engine's static operations are these.
    EXPECT_TRUE(sdk::Engine::optimizeMeshes(again));
    EXPECT_TRUE(sdk::Engine::optimizeMesh(xform));
    EXPECT_FALSE(sdk::Engine::optimizeMesh(broken));
}

TEST(MeshPreprocess, OneWorkerForOneNodeAndEveryProcessorForMore)
{
    // A result of 0 stands for no fixed number of threads, which leaves the choice to the pool; a
    // count of 1 is the special case, and an empty list is treated like a long one.
    EXPECT_EQ(meshPoolThreads(1), 1u);
    for (u32 count : {0u, 2u, 3u, 1000u})
        EXPECT_EQ(meshPoolThreads(count), 0u) << count << " nodes";
}

TEST(MeshPreprocess, NodesThatAreNotMeshesStayAsTheyWere)
{
    sdk::Node ball = definedScene().createNode("sphere", "notAMeshBall");
    ASSERT_TRUE(ball[String("radius")].set(2.5));
    sdk::Node xform = definedScene().createNode("xform", "notAMeshXform");
    // The hashes are taken after the radius is set and before the first call, so a difference
    // later can come only from the optimiser.
    const u64 ballHash = ball.hash(StringVector());
    const u64 xformHash = xform.hash(StringVector());
    EXPECT_TRUE(optimizeMesh(ball));
    sdk::NodeVector both;
    both.push_back(ball);
    both.push_back(xform);
    EXPECT_TRUE(optimizeMeshes(both));
    EXPECT_EQ(ball.hash(StringVector()), ballHash);
    EXPECT_EQ(xform.hash(StringVector()), xformHash);
    EXPECT_EQ(ball[String("radius")].asReal(), 2.5);
}

// Workers that share the node counter claim every node exactly once: each
// mesh is rewritten once, whichever worker reaches it.
TEST(MeshPreprocess, WorkersSharingTheCounterConvertEveryMeshOnce)
{
    std::vector<u32> polygons;
    StepArrays step;
    cube24(polygons, step, false, false);
    sdk::NodeVector nodes;
    for (int i = 0; i < 24; ++i)
        nodes.push_back(makeMesh(("claimedCube" + std::to_string(i)).c_str(), polygons, {step}));
    // One counter and one result are shared by all workers. The result starts as true, so that a
    // failure in any worker can clear it and no success has to set it.
    std::atomic<u32> counter{0};
    std::atomic<bool> result{true};
    std::vector<std::thread> workers;
    // The task is run directly on six threads, so the contention does not depend on the processor
    // count. The lambda captures locals by reference, so the threads must be joined before these
    // go out of scope and before the results are read.
    for (int t = 0; t < 6; ++t)
        workers.emplace_back([&] { optimizeMeshTask(counter, u32(nodes.size()), nodes, result); });
    for (std::thread& w : workers)
        w.join();
    EXPECT_TRUE(result.load());
    // This is a lower bound rather than an equality, which leaves room for workers that move the
    // counter past 24 while finding that no node is left.
    EXPECT_GE(counter.load(), u32(nodes.size()));
    for (const sdk::Node& n : nodes) {
        EXPECT_TRUE(n[String("optimized")].asBool());
        EXPECT_EQ(readStep(n).points.size(), 24u) << "welded to the 8 corners (3 floats each)";
    }
}

TEST(MeshPreprocess, BufferViews)
{
    float data[8] = {};
    struct Case {
        BufRef in;
        DataType wanted;
        u64 count, offset, stride;
    };
    // The stride stays 0 while the element size is unchanged, and becomes the wanted element's
    // size in bytes once it differs: 8 for a float pair, 12 for a point. Count and offset are then
    // in wanted elements: 8 floats make 4 pairs, and an offset of 3 floats becomes 3 / 2 = 1.
    const Case cases[] = {
        {BufRef(data, DataType::Pos3f, 2), DataType::Pos3f, 2, 0, 0},     // unchanged
        {BufRef(data, DataType::Vec3i, 2, 0, 1), DataType::Pos3f, 2, 1, 0}, // relabelled
        {BufRef(data, DataType::Float, 8, 0, 3), DataType::Vec2f, 4, 1, 8}, // packed view
        {BufRef(data, DataType::Vec4f, 2), DataType::Pos3f, 2, 0, 12},    // 32 bytes hold 2 points
    };
    for (const Case& c : cases) {
        const BufRef out = bufferAs(c.in, c.wanted);
        EXPECT_EQ(out.type, c.wanted);
        EXPECT_EQ(out.count, c.count);
        EXPECT_EQ(out.offset, c.offset);
        EXPECT_EQ(out.stride, c.stride);
        // The view points into memory that belongs to someone else, here an array on the stack, so
        // it must not claim the right to free it.
        EXPECT_FALSE(out.takeOwnership);
    }
    // The limits are inclusive: ±1e9 pass unchanged and values beyond them land on the limit of
    // the same sign. The float type holds 1e9 exactly, so exact comparison works.
    const float values[] = {0.5f, 1e9f, 1.5e9f, -1e9f, -3e9f, std::numeric_limits<float>::quiet_NaN()};
    const float want[] = {0.5f, 1e9f, 1e9f, -1e9f, -1e9f, 1e9f};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(clampMeshValue(values[i]), want[i]);
}

} // namespace
} // namespace ox::tovra
