#pragma once
// Meshes shared by the mesh-processing tests (welding, smooth normals,
// subdivision, displacement): cubes with and without per-face points, a
// capped cylinder and a flat grid, filled straight into a Mesh's arrays.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/geometry/mesh.h"

namespace meshgeo_test {

using ox::u32;
using ox::u64;
using ox::math::Vec2f;
using ox::math::Vec3f;
using ox::math::Vec4f;
using ox::math::Vec4u;
using ox::tovra::Mesh;
using ox::tovra::Vector;

template <class T>
Vector<T> toVector(const std::vector<T>& items)
{
    Vector<T> v;
    EXPECT_TRUE(v.assign(items.data(), items.data() + items.size()));
    return v;
}

template <class T>
std::vector<T> toStd(const Vector<T>& v)
{
    return std::vector<T>(v.begin(), v.end());
}

inline bool same(const Vec3f& a, const Vec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool near(const Vec3f& a, const Vec3f& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

// The cube [-1, 1]^3: eight corners and six outward, counter-clockwise quads.
inline const std::vector<Vec3f>& cubeCorners()
{
    static const std::vector<Vec3f> c = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    return c;
}
inline const std::vector<Vec4u>& cubeFaces()
{
    static const std::vector<Vec4u> f = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                         {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    return f;
}
// Outward normal of cube face f.
inline Vec3f cubeFaceNormal(u64 f)
{
    static const Vec3f n[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    return n[f];
}

inline void makeCube8(Mesh& mesh)
{
    mesh._vVertices = toVector(cubeCorners());
    mesh._vQuads = toVector(cubeFaces());
}

// The cube with four points of its own per face (24 points), as exporters
// write it for per-face UVs: face f maps to the UV square [2f, 2f + 1] x
// [0, 1], so no two faces share a UV value. With tangents, every point gets
// (1, 0, 0, 1) in each channel.
inline void makeCube24(Mesh& mesh, u64 uvChannels, bool tangents)
{
    std::vector<Vec3f> points;
    std::vector<Vec4u> quads;
    std::vector<Vec2f> uvs;
    std::vector<Vec4f> tans;
    static const float cu[4] = {0, 1, 1, 0}, cv[4] = {0, 0, 1, 1};
    for (u32 f = 0; f < 6; ++f) {
        const Vec4u& q = cubeFaces()[f];
        for (int k = 0; k < 4; ++k) {
            points.push_back(cubeCorners()[q[k]]);
            for (u64 c = 0; c < uvChannels; ++c) {
                uvs.push_back(Vec2f(2.0f * float(f) + cu[k] + 20.0f * float(c), cv[k]));
                if (tangents)
                    tans.push_back(Vec4f(1, 0, 0, 1));
            }
        }
        quads.push_back(Vec4u(4 * f, 4 * f + 1, 4 * f + 2, 4 * f + 3));
    }
    mesh._vVertices = toVector(points);
    mesh._vQuads = toVector(quads);
    mesh._vUVs = toVector(uvs);
    mesh._vTangents = toVector(tans);
    mesh.options.uvChannelCount = uvChannels;
}

// An n-sided cylinder of radius 1 from z = 0 to z = 1: n side quads, then two
// caps as triangle fans about centre points. Points: bottom ring 0..n-1, top
// ring n..2n-1, bottom centre 2n, top centre 2n + 1.
inline void makeCylinder(Mesh& mesh, u32 n)
{
    std::vector<Vec3f> points;
    std::vector<Vec4u> quads;
    for (u32 ring = 0; ring < 2; ++ring)
        for (u32 i = 0; i < n; ++i) {
            const double a = 2.0 * 3.141592653589793 * double(i) / double(n);
            points.push_back(Vec3f(float(std::cos(a)), float(std::sin(a)), float(ring)));
        }
    points.push_back(Vec3f(0, 0, 0));
    points.push_back(Vec3f(0, 0, 1));
    for (u32 i = 0; i < n; ++i) {
        const u32 j = (i + 1) % n;
        quads.push_back(Vec4u(i, j, n + j, n + i));                // side, outward
        quads.push_back(Vec4u(2 * n, j, i, i));                    // bottom cap, facing -z
        quads.push_back(Vec4u(2 * n + 1, n + i, n + j, n + j));    // top cap, facing +z
    }
    mesh._vVertices = toVector(points);
    mesh._vQuads = toVector(quads);
}

// A flat (w + 1) x (h + 1) grid of points in the xy-plane with w x h
// counter-clockwise quads.
inline void makeGrid(Mesh& mesh, u32 w, u32 h)
{
    std::vector<Vec3f> points;
    std::vector<Vec4u> quads;
    for (u32 y = 0; y <= h; ++y)
        for (u32 x = 0; x <= w; ++x)
            points.push_back(Vec3f(float(x), float(y), 0));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const u32 i = x + y * (w + 1);
            quads.push_back(Vec4u(i, i + 1, i + w + 2, i + w + 1));
        }
    mesh._vVertices = toVector(points);
    mesh._vQuads = toVector(quads);
}

} // namespace meshgeo_test
