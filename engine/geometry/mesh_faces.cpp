#include "engine/geometry/mesh_faces.h"

#include <algorithm>
#include <cmath>

#include <ox/log.h>

#include <tovra_sdk/obb.h>

namespace ox::tovra {

using namespace meshgeo;

math::Vec3f safeNormalize(const math::Vec3f& v)
{
    const float len2 = math::dot(v, v);
    if (len2 >= 1.17549435e-38f) // 2^-126
        return v / std::sqrt(len2);
    const float ax = std::fabs(v.x);
    const float ay = std::fabs(v.y);
    const float az = std::fabs(v.z);
    const auto sign = [](float c) { return std::signbit(c) && c != 0.0f ? -1.0f : 1.0f; };
    if (ax >= ay && ax >= az)
        return math::Vec3f(sign(v.x), 0.0f, 0.0f);
    if (ay >= az)
        return math::Vec3f(0.0f, sign(v.y), 0.0f);
    return math::Vec3f(0.0f, 0.0f, sign(v.z));
}

PrimitiveCorners Mesh::quadCorners(const math::Vec4u& q, float u, float v)
{
    const float w = 1.0f - u - v;
    if (w >= 0.0f)
        return PrimitiveCorners{{q.x, q.y, q.w}, {w, u, v}};
    return PrimitiveCorners{{q.z, q.w, q.y}, {u + v - 1.0f, 1.0f - u, 1.0f - v}};
}

PrimitiveCorners Mesh::triangleCorners(const math::Vec3u& t, float u, float v)
{
    return PrimitiveCorners{{t.x, t.y, t.z}, {1.0f - u - v, u, v}};
}

PrimitiveCorners Mesh::cornersAt(u32 primitive, float u, float v) const
{
    if (!_vTriangles.empty())
        return triangleCorners(_vTriangles[primitive], u, v);
    return quadCorners(_vQuads[primitive], u, v);
}

void Mesh::uvChannelsAt(math::Vec2f* out, const PrimitiveCorners& c) const
{
    const u64 channels = std::min<u64>(options.uvChannelCount, kHitUvChannels);
    const u64 stride = options.uvChannelCount;
    for (u64 k = 0; k < kHitUvChannels; ++k) {
        if (k >= channels || _vUVs.empty()) {
            out[k] = math::Vec2f(0.0f, 0.0f);
            continue;
        }
        math::Vec2f sum(0.0f, 0.0f);
        for (int i = 0; i < 3; ++i) {
            const u64 at = u64(c.index[i]) * stride + k;
            math::Vec2f uv = at < _vUVs.size() ? _vUVs[at] : math::Vec2f(0.0f, 0.0f);
            if (options.flipU)
                uv.x = 1.0f - uv.x;
            if (!options.flipV)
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

math::Vec3f Mesh::normalAt(const PrimitiveCorners& c) const
{
    if (_vNormals.empty())
        return math::Vec3f(0.0f, 0.0f, 1.0f);
    math::Vec3f n(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
        n += _vNormals[c.index[i]] * c.weight[i];
    return n;
}

math::Vec3f Mesh::normalAtQuad(const math::Vec4u& polygon, float u, float v) const
{
    return normalAt(quadCorners(polygon, u, v));
}

math::Vec3f Mesh::normalAtTriangle(const math::Vec3u& triangle, float u, float v) const
{
    return normalAt(triangleCorners(triangle, u, v));
}

math::Vec3f Mesh::pointAt(const PrimitiveCorners& c) const
{
    math::Vec3f p(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
        p += _vVertices[c.index[i]] * c.weight[i];
    return p;
}

bool Mesh::tangentAt(math::Vec4f& out, const PrimitiveCorners& c, u64 channel) const
{
    const u64 stride = options.uvChannelCount;
    if (_vTangents.empty() || channel >= stride)
        return false;
    math::Vec3f xyz(0.0f, 0.0f, 0.0f);
    float w = 1.0f;
    for (int i = 0; i < 3; ++i) {
        const u64 at = u64(c.index[i]) * stride + channel;
        if (at >= _vTangents.size())
            return false;
        const math::Vec4f& t = _vTangents[at];
        xyz += math::Vec3f(t.x, t.y, t.z) * c.weight[i];
        w *= t.w;
    }
    out = math::Vec4f(xyz.x, xyz.y, xyz.z, w);
    return true;
}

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
        const float r = std::sqrt(s.x);
        const float b1 = (1.0f - s.y) * r;
        const float b2 = s.y * r;
        point = a * (1.0f - b1 - b2) + b * b1 + c * b2;
        normal = unitOr(math::cross(b - a, c - a), up);
        uv = math::Vec2f(b1, b2);
        return;
    }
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
                bounds[k] = std::min(bounds[k], p[k]);
                bounds[3 + k] = std::max(bounds[3 + k], p[k]);
            }
        }
    }
}

} // namespace ox::tovra
