// Mesh tangent preparation: tangents for every step and UV channel, serial
// and threaded, regeneration only when forced or out of date, the per-vertex
// fallback, and the errors for nodes that cannot be prepared.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scene/mesh_tangents.h"
#include "scene_mesh_test_support.h"
#include "scene_test_support.h"

namespace ox::tovra {
namespace {

using namespace mesh_test;

// A flat 3 × 3 grid of points in the xy-plane (four quads, counter-clockwise
// from +z). Channel 0 maps (x, y) to (u, v); channel 1 swaps them, which
// mirrors the layout; channel 2, when asked, has one U value everywhere.
void grid(std::vector<u32>& polygons, StepArrays& step, int channels, bool normals, float z = 0.0f)
{
    polygons.clear();
    step = StepArrays();
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            step.points.insert(step.points.end(), {float(x), float(y), z});
            if (normals)
                step.normals.insert(step.normals.end(), {0.0f, 0.0f, 1.0f});
            const float uv[3][2] = {{0.5f * x, 0.5f * y}, {0.5f * y, 0.5f * x}, {0.25f, 0.3f * x + 0.2f * y}};
            for (int c = 0; c < channels; ++c)
                step.uvs.insert(step.uvs.end(), {uv[c][0], uv[c][1]});
        }
    }
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 2; ++x)
            polygons.insert(polygons.end(), {y * 3 + x, y * 3 + x + 1, (y + 1) * 3 + x + 1, (y + 1) * 3 + x});
}

void expectTangent(const std::vector<float>& t, u64 index, std::array<float, 4> want, float eps = 1e-6f)
{
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(t[index * 4 + k], want[k], eps) << "entry " << index << " component " << k;
}

TEST(MeshTangents, EveryStepAndChannelGetsTangents)
{
    for (const u32 threads : {1u, 0u, 3u}) {
        SCOPED_TRACE(threads);
        std::vector<u32> polygons;
        StepArrays step0, step1;
        grid(polygons, step0, 2, true);
        grid(polygons, step1, 2, false, 1.0f); // a second motion step, raised
        sdk::Node mesh =
            makeMesh(("twoChannels" + std::to_string(threads)).c_str(), polygons, {step0, step1});
        MeshTangentOptions options;
        options.maxThreads = threads;
        ASSERT_TRUE(preprocessMesh(mesh, false, options));
        for (u64 s = 0; s < 2; ++s) {
            const std::vector<float> t = readStep(mesh, s).tangents;
            ASSERT_EQ(t.size(), 9u * 2 * 4);
            for (u64 v = 0; v < 9; ++v) {
                expectTangent(t, v * 2, {1, 0, 0, 1});
                // The swapped layout runs U along y and is mirrored.
                expectTangent(t, v * 2 + 1, {0, 1, 0, -1});
            }
        }
    }
}

TEST(MeshTangents, UpToDateTangentsAreKeptUnlessForced)
{
    std::vector<u32> polygons;
    StepArrays step;
    grid(polygons, step, 1, true);
    step.tangents.assign(9 * 4, 0.5f);
    sdk::Node mesh = makeMesh("keptTangents", polygons, {step});
    ASSERT_TRUE(preprocessMesh(mesh, false));
    EXPECT_EQ(readStep(mesh).tangents, step.tangents);
    ASSERT_TRUE(preprocessMesh(mesh, true));
    const std::vector<float> t = readStep(mesh).tangents;
    ASSERT_EQ(t.size(), 36u);
    expectTangent(t, 4, {1, 0, 0, 1});
}

TEST(MeshTangents, FallbackFollowsTheUDirection)
{
    std::vector<u32> polygons;
    StepArrays step;
    grid(polygons, step, 3, true);
    sdk::Node mesh = makeMesh("fallbackTangents", polygons, {step});
    scene_test::LogCapture log;
    MeshTangentOptions options;
    options.forceFallback = true;
    ASSERT_TRUE(preprocessMesh(mesh, false, options));
    EXPECT_TRUE(log.has("MikkTSpace failed for UV channel 2 on mesh 'fallbackTangents'."));
    const std::vector<float> t = readStep(mesh).tangents;
    ASSERT_EQ(t.size(), 9u * 3 * 4);
    for (u64 v = 0; v < 9; ++v) {
        expectTangent(t, v * 3, {1, 0, 0, 1});
        expectTangent(t, v * 3 + 1, {0, 1, 0, 1});
        expectTangent(t, v * 3 + 2, {1, 0, 0, 1}); // no change of U anywhere
    }
}

TEST(MeshTangents, FaceNormalsStandInForMissingNormals)
{
    // A tilted sheet: with face normals the tangents equal those made with
    // the same normals given per vertex.
    std::vector<u32> polygons;
    StepArrays with, without;
    grid(polygons, with, 1, false);
    for (u64 i = 0; i < 9; ++i)
        with.points[i * 3 + 2] = 0.5f * with.points[i * 3];
    without = with;
    const float len = std::sqrt(1.25f);
    for (u64 i = 0; i < 9; ++i)
        with.normals.insert(with.normals.end(), {-0.5f / len, 0.0f, 1.0f / len});
    sdk::Node a = makeMesh("sheetNormals", polygons, {with});
    sdk::Node b = makeMesh("sheetFaceNormals", polygons, {without});
    ASSERT_TRUE(preprocessMesh(a, false));
    ASSERT_TRUE(preprocessMesh(b, false));
    const std::vector<float> ta = readStep(a).tangents;
    const std::vector<float> tb = readStep(b).tangents;
    ASSERT_EQ(ta.size(), tb.size());
    for (size_t i = 0; i < ta.size(); ++i)
        EXPECT_NEAR(ta[i], tb[i], 1e-6f);
    expectTangent(tb, 4, {1.0f / len, 0, 0.5f / len, 1});
}

// A mesh shared by several targets is prepared by several callers at once:
// each waits for the node, the result is that of one preparation.
TEST(MeshTangents, SharedNodeFromSeveralCallers)
{
    std::vector<u32> polygons;
    StepArrays step;
    grid(polygons, step, 2, true);
    // Repeat the whole grid so that optimisation has points to merge.
    const u64 points = step.points.size() / 3;
    StepArrays doubled = step;
    doubled.points.insert(doubled.points.end(), step.points.begin(), step.points.end());
    doubled.normals.insert(doubled.normals.end(), step.normals.begin(), step.normals.end());
    doubled.uvs.insert(doubled.uvs.end(), step.uvs.begin(), step.uvs.end());
    std::vector<u32> both = polygons;
    for (const u32 k : polygons)
        both.push_back(k + static_cast<u32>(points));
    sdk::Node mesh = makeMesh("sharedMesh", both, {doubled});
    std::atomic<int> succeeded{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 6; ++i)
        callers.emplace_back([&, i] {
            MeshTangentOptions options;
            options.maxThreads = 1 + i % 2;
            succeeded += preprocessMesh(mesh, i % 3 == 0, options) ? 1 : 0;
        });
    for (std::thread& t : callers)
        t.join();
    EXPECT_EQ(succeeded.load(), 6);
    const StepArrays after = readStep(mesh);
    ASSERT_EQ(after.points.size() / 3, points);
    ASSERT_EQ(after.tangents.size(), points * 2 * 4);
    for (u64 v = 0; v < points; ++v) {
        expectTangent(after.tangents, v * 2, {1, 0, 0, 1});
        expectTangent(after.tangents, v * 2 + 1, {0, 1, 0, -1});
    }
}

TEST(MeshTangents, NodesThatCannotBePrepared)
{
    scene_test::LogCapture log;
    sdk::Node camera = definedScene().createNode("camera", "tangentCamera");
    EXPECT_FALSE(preprocessMesh(camera, false));
    EXPECT_TRUE(log.has("Node 'tangentCamera': cannot preprocess camera as mesh."));

    std::vector<u32> polygons;
    StepArrays step;
    grid(polygons, step, 1, true);
    step.points.resize(12);
    sdk::Node broken = makeMesh("tangentBroken", polygons, {step});
    EXPECT_FALSE(preprocessMesh(broken, false));
    EXPECT_TRUE(log.has(std::string(broken.checkMesh().buf())));

    // No UVs: an empty tangent buffer.
    grid(polygons, step, 0, true);
    sdk::Node plain = makeMesh("tangentNoUvs", polygons, {step});
    EXPECT_TRUE(preprocessMesh(plain, false));
    EXPECT_TRUE(readStep(plain).tangents.empty());
}

} // namespace
} // namespace ox::tovra
