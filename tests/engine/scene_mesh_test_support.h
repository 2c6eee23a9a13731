/*
 * Carries plain vectors into mesh nodes and back, so a test can compare arrays before and after
 * preparation. The cube helper fills vectors, makeMesh writes them to a new node through
 * setFloats, and the read functions copy a node's buffers into fresh vectors. Writing and reading
 * repeat the same component counts for each attribute, so the two sides have to change together.
 * The nodes live in one scene that is not reset between tests.
 */
#pragma once
// Mesh nodes for the mesh preparation tests: a scene with the node
// definitions, meshes built from plain arrays and read back as arrays.

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <ox/data_type.h>
#include <ox/string.h>

#include <tovra_sdk/tovra_sdk.h>

namespace mesh_test {

using ox::u32;
using ox::u64;
namespace sdk = ox::tovra_sdk;

struct StepArrays {
    std::vector<float> points, normals, uvs, tangents; // 3, 3, 2, 4 floats per element
};

inline sdk::Scene& definedScene()
{
    // The initializer runs once, at the first call, so a failed load is reported in whichever test
    // calls first. The scene is never deleted, so no destructor runs at exit.
    static sdk::Scene* scene = [] {
        auto* s = new sdk::Scene();
        EXPECT_TRUE(s->loadDefs(ox::String()));
        return s;
    }();
    return *scene;
}

inline void setFloats(sdk::Input step, const char* name, const std::vector<float>& data, ox::DataType type,
                      u32 components)
{
    sdk::Input input = step[ox::String(name)];
    // Counts whole elements: 7 floats at 3 components give 2, and the last float is left out.
    const u64 count = data.size() / components;
    // Missing data still sets the input, to an empty buffer of the attribute's type.
    EXPECT_TRUE(input.setBuffer(count ? ox::BufRef(data.data(), type, count) : ox::BufRef(nullptr, type, 0)));
}

// A mesh node with the given polygons (four indices each) and steps.
inline sdk::Node makeMesh(const char* name, const std::vector<u32>& polygons, const std::vector<StepArrays>& steps)
{
    sdk::Node mesh = definedScene().createNode("mesh", name);
    EXPECT_FALSE(mesh.isNull());
    EXPECT_TRUE(mesh[ox::String("polygons")].setBuffer(
        ox::BufRef(polygons.data(), ox::DataType::Vec4u, polygons.size() / 4)));
    sdk::Input stepsInput = mesh[ox::String("steps")];
    // Elements the node starts with would shift the indices; without them, step i of the node is
    // entry i of `steps`.
    while (stepsInput.inputCount() > 0)
        stepsInput.removeLastInput();
    for (const StepArrays& s : steps) {
        sdk::Input step = stepsInput.appendElement();
        setFloats(step, "points", s.points, ox::DataType::Pos3f, 3);
        setFloats(step, "normals", s.normals, ox::DataType::Vec3f, 3);
        setFloats(step, "uvs", s.uvs, ox::DataType::Vec2f, 2);
        setFloats(step, "tangents", s.tangents, ox::DataType::Vec4f, 4);
    }
    return mesh;
}

inline std::vector<float> readFloats(const sdk::Input& input, u32 components)
{
    const ox::BufRef b = input.asBuffer();
    // A null buffer gives an empty vector, which also makes the loop run zero times.
    std::vector<float> out(b.ptr ? b.count * components : 0);
    for (u64 i = 0; i < out.size() / components; ++i)
        std::memcpy(&out[i * components], b.element(i), sizeof(float) * components);
    return out;
}

inline StepArrays readStep(const sdk::Node& mesh, u64 index = 0)
{
    const sdk::Input step = mesh[ox::String("steps")][index];
    StepArrays s;
    s.points = readFloats(step[ox::String("points")], 3);
    s.normals = readFloats(step[ox::String("normals")], 3);
    s.uvs = readFloats(step[ox::String("uvs")], 2);
    s.tangents = readFloats(step[ox::String("tangents")], 4);
    return s;
}

inline std::vector<u32> readPolygonIndices(const sdk::Node& mesh)
{
    const ox::BufRef b = mesh[ox::String("polygons")].asBuffer();
    std::vector<u32> out(b.ptr ? b.count * 4 : 0);
    // One block copy, so the indices must lie packed from the offset on; readFloats instead asks
    // for each element's address.
    if (!out.empty())
        std::memcpy(out.data(), static_cast<const unsigned char*>(b.ptr) + b.offset, out.size() * sizeof(u32));
    return out;
}

// A unit cube of 24 points, four per face (counter-clockwise seen from
// outside), with face normals and, when asked, one UV channel whose values
// differ from face to face.
inline void cube24(std::vector<u32>& polygons, StepArrays& step, bool withUvs, bool withNormals)
{
    const float corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                 {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Row order must match `normals`. Row 0 runs (0,0,0), (0,1,0), (1,1,0); its edges (0,1,0) and
    // (1,0,0) cross to (0,0,-1).
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    polygons.clear();
    step = StepArrays();
    for (int f = 0; f < 6; ++f) {
        for (int k = 0; k < 4; ++k) {
            const float* p = corners[faces[f][k]];
            step.points.insert(step.points.end(), p, p + 3);
            if (withNormals)
                step.normals.insert(step.normals.end(), normals[f], normals[f] + 3);
            if (withUvs) {
                // Face 2 spans u from 0.2 to 0.25 and face 3 starts at 0.3, so faces never share a
                // u.
                step.uvs.push_back(0.1f * float(f) + 0.05f * uv[k][0]);
                step.uvs.push_back(uv[k][1]);
            }
            // Faces share no points: face 2 owns indices 8 to 11.
            polygons.push_back(static_cast<u32>(f * 4 + k));
        }
    }
}

} // namespace mesh_test
