/*
 * Interpolates attributes at a point of a face and computes face normals, areas, sample points and
 * bounds. Positions are read from _vVertices through the indices in _vQuads, where a polygon whose
 * last two indices are equal is a triangle. The quad and triangle forms first turn (u, v) into
 * corner indices and weights, then share one interpolation. Only updateBounds changes the mesh;
 * the others hand results back through arguments or return values.
 */
#include "engine/geometry/mesh_faces.h"

#include <algorithm>
#include <cmath>

#include <ox/log.h>

#include <tovra_sdk/obb.h>

namespace ox::tovra {

using namespace meshgeo;

// out must have room for kHitUvChannels entries, since entries beyond the mesh's own channels are
// written as zero.
void Mesh::uvChannelsAt(math::Vec2f* out, const PrimitiveCorners& c) const
{
    // Most meshes carry one channel or none: all 16 are cleared by a few
    // whole-vector stores (a fill from a varying start is a loop of single
    // stores), then the channels there are interpolated over them.
    static_assert(sizeof(math::Vec2f) == 2 * sizeof(float) && kHitUvChannels % 2 == 0);
    for (u32 k = 0; k < kHitUvChannels; ++k)
        out[k] = math::Vec2f(0.0f, 0.0f);
    const u64 channels = _vUVs.empty() ? 0 : std::min<u64>(options.uvChannelCount, kHitUvChannels);
    // The stride is the full channel count, not the capped one, because channels are interleaved
    // per vertex: with 2 channels, channel 1 of vertex 5 is element 5 * 2 + 1 = 11.
    const u64 stride = options.uvChannelCount;
    const bool flipU = options.flipU;
    const bool flipV = options.flipV;
    for (u64 k = 0; k < channels; ++k) {
        math::Vec2f sum(0.0f, 0.0f);
        for (int i = 0; i < 3; ++i) {
            const u64 at = u64(c.index[i]) * stride + k;
            math::Vec2f uv = at < _vUVs.size() ? _vUVs[at] : math::Vec2f(0.0f, 0.0f);
            if (flipU)
                uv.x = 1.0f - uv.x;
            // The sense is inverted against U: v is mirrored when flipV is off and kept as stored
            // when it is on. A missing element goes through this too, so it counts as (0, 1) with
            // both flips off.
            if (!flipV)
                uv.y = 1.0f - uv.y;
            sum += uv * c.weight[i];
        }
        out[k] = sum;
    }
}

void Mesh::uvChannelsAtQuad(math::Vec2f* out, const math::Vec4u& polygon, float u, float v) const
{
    uvChannelsAt(out, quadCorners(polygon, u, v));
}

void Mesh::uvChannelsAtTriangle(math::Vec2f* out, const math::Vec3u& triangle, float u, float v) const
{
    uvChannelsAt(out, triangleCorners(triangle, u, v));
}

math::Vec3f Mesh::normalAtQuad(const math::Vec4u& polygon, float u, float v) const
{
    return normalAt(quadCorners(polygon, u, v));
}

math::Vec3f Mesh::normalAtTriangle(const math::Vec3u& triangle, float u, float v) const
{
    return normalAt(triangleCorners(triangle, u, v));
}

// The sum of the cross products of triangles a-b-c and a-c-d, not normalised. A unit square in the
// xy plane, wound counter-clockwise, gives (0, 0, 2), twice its area.
math::Vec3f Mesh::quadGeometricNormal(const math::Vec4u& q) const
{
    const math::Vec3f& a = _vVertices[q.x];
    const math::Vec3f& b = _vVertices[q.y];
    const math::Vec3f& c = _vVertices[q.z];
    const math::Vec3f& d = _vVertices[q.w];
    return math::cross(b - a, c - a) + math::cross(c - a, d - a);
}

bool Mesh::computePerFaceNormals(Vector<math::Vec3f>& vFaceNormals) const
{
    const u64 count = _vQuads.size();
    if (!vFaceNormals.create(count)) {
        logError("vFaceNormals.create(%llu) failed", static_cast<unsigned long long>(count));
        return false;
    }
    for (u64 i = 0; i < count; ++i) {
        const math::Vec4u& q = _vQuads[i];
        const math::Vec3f& a = _vVertices[q.x];
        const math::Vec3f& b = _vVertices[q.y];
        const math::Vec3f& c = _vVertices[q.z];
        const math::Vec3f n = q.z == q.w ? math::cross(b - a, c - a) : quadGeometricNormal(q);
        // A face without area has no direction of its own: +z, as the
        // sampling code answers for degenerate faces.
        vFaceNormals[i] = unitOr(n, math::Vec3f(0.0f, 0.0f, 1.0f));
    }
    return true;
}

// Entry i belongs to _vQuads[i], and the sum is returned. A result of 0 can mean no faces, a
// failed allocation or faces without area; with no faces, areas is left as it was.
float Mesh::computeFaceAreas(Vector<float>& areas) const
{
    const u64 count = _vQuads.size();
    if (count == 0 || !areas.create(count))
        return 0.0f;
    float total = 0.0f;
    for (u64 i = 0; i < count; ++i) {
        const math::Vec4u& q = _vQuads[i];
        const math::Vec3f& a = _vVertices[q.x];
        const math::Vec3f& b = _vVertices[q.y];
        const math::Vec3f& c = _vVertices[q.z];
        float area = 0.5f * math::length(math::cross(b - a, c - a));
        if (q.z != q.w)
            area += 0.5f * math::length(math::cross(c - a, _vVertices[q.w] - a));
        areas[i] = area;
        total += area;
    }
    return total;
}

void Mesh::samplePointOnFace(math::Vec3f& point, math::Vec3f& normal, math::Vec2f& uv, const math::Vec2f& s,
                             u32 polygon) const
{
    const math::Vec4u& q = _vQuads[polygon];
    const math::Vec3f& a = _vVertices[q.x];
    const math::Vec3f& b = _vVertices[q.y];
    const math::Vec3f& c = _vVertices[q.z];
    const math::Vec3f& d = _vVertices[q.w];
    const math::Vec3f up(0.0f, 0.0f, 1.0f);
    if (q.z == q.w) {
        // The square root spreads the samples evenly over the area; without it they would crowd
        // towards a. For s = (0.25, 0.5), r is 0.5 and a, b, c weigh 0.5, 0.25, 0.25.
        const float r = std::sqrt(s.x);
        const float b1 = (1.0f - s.y) * r;
        const float b2 = s.y * r;
        point = a * (1.0f - b1 - b2) + b * b1 + c * b2;
        normal = unitOr(math::cross(b - a, c - a), up);
        uv = math::Vec2f(b1, b2);
        return;
    }
    // The unit square of s is cut along the b-d diagonal, and the sign of w picks the half. For s
    // = (0.75, 0.5), w is -0.25, so c, d and b weigh 0.25, 0.25 and 0.5.
    const float w = 1.0f - s.x - s.y;
    if (w >= 0.0f) {
        point = a * w + b * s.x + d * s.y;
        normal = unitOr(math::cross(b - a, d - a), up);
    } else {
        point = c * (s.x + s.y - 1.0f) + d * (1.0f - s.x) + b * (1.0f - s.y);
        normal = unitOr(math::cross(d - c, b - c), up);
    }
    uv = s;
}

void Mesh::pointOnFace(math::Vec3f& point, math::Vec2f& uv, const math::Vec2f& sample, u32 polygon) const
{
    math::Vec3f normal;
    samplePointOnFace(point, normal, uv, sample, polygon);
}

void Mesh::computeObb(const BufRef& points, math::MatT<4, double>& xform, math::Vec3d& extents)
{
    const math::ObbT<double> box = tovra_sdk::computeObb(points, 128);
    xform = box.xform;
    extents = box.extents;
}

void Mesh::updateBounds()
{
    // The box starts inside out so that the first point sets both ends; it stays that way when no
    // face has a usable vertex. Vertices no face refers to don't count.
    for (int k = 0; k < 3; ++k) {
        bounds[k] = 3.402823466e38f;
        bounds[3 + k] = -3.402823466e38f;
    }
    for (const math::Vec4u& q : _vQuads) {
        for (int i = 0; i < 4; ++i) {
            const u32 index = q[i];
            if (index >= _vVertices.size())
                continue; // checked and reported when the mesh is committed
            const math::Vec3f& p = _vVertices[index];
            for (int k = 0; k < 3; ++k) {
                // The running bound comes first on purpose: a NaN coordinate compares false and
                // leaves it unchanged.
                bounds[k] = std::min(bounds[k], p[k]);
                bounds[3 + k] = std::max(bounds[3 + k], p[k]);
            }
        }
    }
}

} // namespace ox::tovra
