// smoothNormals: a modifier that replaces the vertex normals of a mesh.
//
// Input mode (string): "flat" empties the normals of every time step, so the
// mesh shades with its face normals; "average", "angleWeighted",
// "areaWeighted" and "angleAndAreaWeighted" give every point the normalised
// sum of the face normals around it, weighted by nothing, by the corner's
// interior angle, by the face's area, or by both. Points that share a
// position exactly share a normal, so seams of duplicated vertices stay
// smooth. Only time steps with as many points as the first one are changed.
//
// The type has no record: the render engine calls smoothNormalsModify from a
// parallel loop over its meshes, and each call keeps its tables to itself.

#include "textures/smooth_normals.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "framework/node_lib.h"

namespace ox::nodes::smooth {

namespace {

using math::Vec3d;
using math::Vec3f;

// The smallest prime not less than 2^k, for k = 1 ... 31.
constexpr u64 hashPrimes[] = {2,         5,         11,        17,        37,         67,         131,
                              257,       521,       1031,      2053,      4099,       8209,       16411,
                              32771,     65537,     131101,    262147,    524309,     1048583,    2097169,
                              4194319,   8388617,   16777259,  33554467,  67108879,   134217757,  268435459,
                              536870923, 1073741827, 2147483659};

// Corner numbers 4f + k must fit 32 bits.
constexpr u64 maxTriangles = u64(1) << 30;

// Lengths below this count as zero.
constexpr double tiny = 1e-64;

enum Weighting : u32 {
    weightArea = 1,
    weightAngle = 2,
};

// A buffer seen as packed triples of 32-bit values: its bytes, whatever its
// element type, cut into twelve-byte elements.
struct TripleView {
    unsigned char* bytes = nullptr;
    u64 count = 0;
};

TripleView tripleView(const BufRef& b)
{
    if (!b.ptr)
        return {};
    return {static_cast<unsigned char*>(b.ptr) + b.offset, b.count * b.typeSize() / 12};
}

Vec3f readVec3f(const unsigned char* bytes)
{
    Vec3f v;
    std::memcpy(v.data(), bytes, 12);
    return v;
}

Vec3d widen(const Vec3f& v)
{
    return Vec3d(static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z));
}

bool samePosition(const Vec3f& a, const Vec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The triangle count of the index buffer, read as packed triples of 32-bit
// indices.
u64 triangleCount(const BufRef& b)
{
    if (!b.ptr)
        return 0;
    if (b.type == DataType::Vec3u)
        return b.count;
    if (b.typeSize() != 12 || b.typeElemSize() != 4)
        return b.count * b.typeSize() / 12;
    return b.count;
}

// Polygons are four 32-bit point indices (a, b, c, d); a triangle repeats its
// third index. A quad is split along its a-c diagonal.
u64 polygonCount(const BufRef& b) { return b.ptr ? b.count * b.typeSize() / 16 : 0; }

u32 polygonIndex(const BufRef& b, u64 polygon, int k)
{
    u32 v = 0;
    std::memcpy(&v, static_cast<const unsigned char*>(b.ptr) + b.offset + 16 * polygon + 4 * k, 4);
    return v;
}

u64 polygonTriangleCount(const BufRef& b)
{
    u64 n = 0;
    for (u64 p = 0; p < polygonCount(b); ++p)
        n += polygonIndex(b, p, 3) == polygonIndex(b, p, 2) ? 1 : 2;
    return n;
}

void polygonTriangles(const BufRef& b, std::vector<u32>& tris)
{
    tris.clear();
    for (u64 p = 0; p < polygonCount(b); ++p) {
        const u32 a = polygonIndex(b, p, 0), c = polygonIndex(b, p, 2), d = polygonIndex(b, p, 3);
        tris.insert(tris.end(), {a, polygonIndex(b, p, 1), c});
        if (d != c)
            tris.insert(tris.end(), {a, c, d});
    }
}

// A buffer input of the node or object `owner` ("points", "normals", ...);
// empty when there is none.
template <class Owner>
sdk::Input bufferInput(const Owner& owner, const char* name)
{
    if (!owner.hasInput(String(name), AttrType::Buffer))
        return sdk::Input();
    return owner.input(String(name));
}

// Per-face quantities of one time step.
struct Faces {
    std::vector<Vec3d> normal;
    std::vector<float> area;
    std::vector<double> angle; // three per face, by corner
};

double cornerAngle(const Vec3d& a, const Vec3d& b, double sign)
{
    return std::acos(std::clamp(sign * math::dot(a, b), -1.0, 1.0));
}

void computeFaces(const std::vector<Vec3f>& points, const std::vector<u32>& tris, Faces& faces)
{
    const u64 n = tris.size() / 3;
    faces.normal.resize(n);
    faces.area.resize(n);
    faces.angle.resize(n * 3);
    for (u64 f = 0; f < n; ++f) {
        const Vec3f& p0 = points[tris[3 * f]];
        const Vec3f& p1 = points[tris[3 * f + 1]];
        const Vec3f& p2 = points[tris[3 * f + 2]];

        const Vec3f cf = math::cross(p1 - p0, p2 - p0);
        faces.area[f] = 0.5f * std::sqrt(math::dot(cf, cf));

        const Vec3d d0 = widen(p0), d1 = widen(p1), d2 = widen(p2);
        const Vec3d c = math::cross(d1 - d0, d2 - d0);
        const double len = math::length(c);
        faces.normal[f] = len < tiny ? Vec3d(0, 0, 1) : c / len;

        Vec3d e01 = d1 - d0, e12 = d2 - d1, e02 = d2 - d0;
        const double l01 = math::length(e01), l12 = math::length(e12), l02 = math::length(e02);
        const bool short01 = l01 < tiny, short12 = l12 < tiny, short02 = l02 < tiny;
        if (!short01)
            e01 = e01 / l01;
        if (!short12)
            e12 = e12 / l12;
        if (!short02)
            e02 = e02 / l02;
        faces.angle[3 * f] = (short01 || short02) ? 0.0 : cornerAngle(e01, e02, 1.0);
        faces.angle[3 * f + 1] = (short12 || short01) ? 0.0 : cornerAngle(e12, e01, -1.0);
        faces.angle[3 * f + 2] = (short12 || short02) ? 0.0 : cornerAngle(e12, e02, 1.0);
    }
}

// The smoothed normal of every point of one time step.
std::vector<Vec3f> smoothStep(const std::vector<Vec3f>& points, const std::vector<u32>& tris, u32 weighting)
{
    const u64 pointCount = points.size();
    const u64 corners = tris.size();
    const u64 tableSize = hashTableSize(pointCount);

    Vec3f lo(FLT_MAX), hi(-FLT_MAX);
    for (const Vec3f& p : points) {
        for (int a = 0; a < 3; ++a) {
            if (p[a] < lo[a])
                lo[a] = p[a];
            if (p[a] > hi[a])
                hi[a] = p[a];
        }
    }
    const Vec3f extent = hi - lo;

    Faces faces;
    computeFaces(points, tris, faces);

    // The hash depends on the position alone, so each point's bucket is
    // computed once and shared by the corners that use the point.
    std::vector<u32> pointBucket(pointCount);
    for (u64 j = 0; j < pointCount; ++j)
        pointBucket[j] = static_cast<u32>(positionHash(points[j], lo, extent) % tableSize);

    // Buckets as one array of corner numbers with a start offset per bucket;
    // corners keep their triangle order inside a bucket, which fixes the order
    // of the sums below.
    std::vector<u32> bucketStart(tableSize + 1, 0);
    for (u64 c = 0; c < corners; ++c)
        ++bucketStart[pointBucket[tris[c]] + 1];
    for (u64 b = 0; b < tableSize; ++b)
        bucketStart[b + 1] += bucketStart[b];
    std::vector<u32> fill(bucketStart.begin(), bucketStart.end() - 1);
    std::vector<u32> cornerIds(corners);
    for (u64 c = 0; c < corners; ++c) {
        const u64 f = c / 3, k = c % 3;
        cornerIds[fill[pointBucket[tris[c]]]++] = static_cast<u32>(4 * f + k);
    }

    std::vector<Vec3f> result(pointCount);
    for (u64 j = 0; j < pointCount; ++j) {
        const u32 b = pointBucket[j];
        Vec3d sum(0, 0, 0);
        for (u32 i = bucketStart[b]; i < bucketStart[b + 1]; ++i) {
            const u32 f = cornerIds[i] / 4, k = cornerIds[i] % 4;
            if (!samePosition(points[tris[3 * u64(f) + k]], points[j]))
                continue;
            double w = 1.0;
            if (weighting & weightArea)
                w *= static_cast<double>(faces.area[f]);
            if (weighting & weightAngle)
                w *= faces.angle[3 * u64(f) + k];
            sum += faces.normal[f] * w;
        }
        const double len = math::length(sum);
        if (len > tiny)
            sum = sum / len;
        result[j] = Vec3f(static_cast<float>(sum.x), static_cast<float>(sum.y), static_cast<float>(sum.z));
    }
    return result;
}

// Smooths one time step of P points in place; false when nothing was written.
bool processStep(sdk::Input& step, u64 pointCount, const std::vector<u32>& tris, u32 weighting)
{
    const sdk::Input points = bufferInput(std::as_const(step), "points");
    const TripleView pv = tripleView(points.asBuffer());
    if (pv.count != pointCount)
        return false;

    sdk::Input normals = bufferInput(std::as_const(step), "normals");
    if (!normals) {
        // A step that holds something else under that name is not ours to change.
        if (std::as_const(step).hasInput(String("normals")))
            return false;
        normals = step.createInput(String("normals"), AttrType::Buffer);
        if (!normals)
            return false;
    }

    std::vector<Vec3f> positions(pointCount);
    for (u64 j = 0; j < pointCount; ++j)
        positions[j] = readVec3f(pv.bytes + 12 * j);
    const std::vector<Vec3f> smoothed = smoothStep(positions, tris, weighting);

    const TripleView nv = tripleView(normals.asBuffer());
    if (nv.count == pointCount) {
        if (pointCount > 0)
            std::memcpy(nv.bytes, smoothed.data(), 12 * pointCount);
        return true;
    }
    // Too short (or too long) for the points: a new buffer of the right
    // length, copied into storage the input owns.
    return normals.setBuffer(BufRef(smoothed.data(), DataType::Vec3f, pointCount, 12));
}

} // namespace

u64 hashTableSize(u64 points)
{
    for (u64 prime : hashPrimes)
        if (prime >= points)
            return prime;
    return hashPrimes[std::size(hashPrimes) - 1];
}

i64 truncateToI64(float v)
{
    // 2^63 is exact in float; the negated test also catches NaN.
    constexpr float limit = 9223372036854775808.0f;
    if (!(v >= -limit && v < limit))
        return std::numeric_limits<i64>::min();
    return static_cast<i64>(v);
}

u32 positionHash(const Vec3f& p, const Vec3f& minimum, const Vec3f& extent)
{
    constexpr float steps = 4294967296.0f; // 2^32
    const u64 qx = static_cast<u64>(truncateToI64((p.x - minimum.x) / extent.x * steps));
    const u64 qy = static_cast<u64>(truncateToI64((p.y - minimum.y) / extent.y * steps));
    const u64 qz = static_cast<u64>(truncateToI64((p.z - minimum.z) / extent.z * steps));
    return static_cast<u32>(qx * 73856093u) ^ static_cast<u32>(qy * 19349669u) ^ static_cast<u32>(qz * 83492791u);
}

} // namespace ox::nodes::smooth

TOVRA_NODE_API bool smoothNormalsModify(ox::nodes::INode* modifier, ox::nodes::INode* target)
{
    using namespace ox::nodes;
    using namespace ox::nodes::smooth;
    using ox::u32;
    using ox::u64;

    if (!modifier || !target)
        return false;
    const sdk::Node mod(modifier);
    const sdk::Node mesh(target);
    if (!mesh.isTypeOf(ox::String("mesh")))
        return false;

    ox::String mode;
    if (mod.hasInput(ox::String("mode"), AttrType::String))
        mode = mod.input(ox::String("mode")).asString(true, nullptr);

    const bool hasSteps = mesh.hasInput(ox::String("steps"), AttrType::Array);
    sdk::Input steps = hasSteps ? mesh.input(ox::String("steps")) : sdk::Input();
    const u64 stepCount = hasSteps ? steps.inputCount() : 0;

    if (mode == "flat") {
        for (u64 s = 0; s < stepCount; ++s) {
            sdk::Input normals = bufferInput(std::as_const(steps).input(s), "normals");
            if (normals)
                normals.setBuffer(ox::BufRef(nullptr, ox::DataType::Vec3f, 0, 12));
        }
        return true;
    }

    u32 weighting = 0;
    if (mode == "areaWeighted")
        weighting = weightArea;
    else if (mode == "angleWeighted")
        weighting = weightAngle;
    else if (mode == "angleAndAreaWeighted")
        weighting = weightArea | weightAngle;
    else if (!(mode == "average"))
        return false;

    // Meshes keep their faces as polygons; a triangles buffer, when a mesh
    // still has one, is read as it stands.
    const bool fromPolygons = !mesh.hasInput(ox::String("triangles"), AttrType::Buffer);
    const ox::BufRef triBuf = bufferInput(mesh, fromPolygons ? "polygons" : "triangles").asBuffer();
    const u64 n = fromPolygons ? polygonTriangleCount(triBuf) : triangleCount(triBuf);
    if (n == 0 || n >= maxTriangles)
        return false;

    if (stepCount == 0)
        return true;
    const u64 pointCount =
        tripleView(bufferInput(std::as_const(steps).input(u64(0)), "points").asBuffer()).count;

    try {
        std::vector<u32> tris;
        if (fromPolygons) {
            polygonTriangles(triBuf, tris);
        } else {
            tris.resize(3 * n);
            std::memcpy(tris.data(), static_cast<const unsigned char*>(triBuf.ptr) + triBuf.offset, 12 * n);
        }
        // An index past the points would read outside them: such a mesh is
        // broken as a whole, so it is left exactly as it is.
        for (u64 c = 0; c < tris.size(); ++c) {
            if (tris[c] >= pointCount) {
                ox::logWarning("Triangle %llu of mesh '%s' uses point %u of %llu; normals not smoothed.",
                               static_cast<unsigned long long>(c / 3), mesh.name().buf(), tris[c],
                               static_cast<unsigned long long>(pointCount));
                return false;
            }
        }

        for (u64 s = 0; s < stepCount; ++s) {
            sdk::Input step = std::as_const(steps).input(s);
            processStep(step, pointCount, tris, weighting);
        }
    } catch (const std::exception& e) {
        ox::logError("Smoothing the normals of mesh '%s' failed: %s", mesh.name().buf(), e.what());
        return false;
    }
    return true;
}
