#include "engine/geometry/smooth_normals.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/repeated_points.h"
#include "engine/runtime/thread_services.h"

namespace ox::tovra {

namespace {

using ull = unsigned long long;

bool isTriangle(const math::Vec4u& q) { return q.z == q.w; }
u32 cornerCount(const math::Vec4u& q) { return isTriangle(q) ? 3u : 4u; }

bool sameVector(const math::Vec3f& a, const math::Vec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Set lists: the first n entries are per distinct position {first set, last
// set}; entry n + s is set s {first corner, next set}. Corners of a set are
// linked through `next`.
struct NormalSets {
    Vector<ListLink> lists;
    Vector<u32> next;
    u64 positions = 0;
    u32 setCount = 0;
};

// Whether two faces whose normals have the given cosine lie within an angle.
// The arc cosine is costly and nearly every pair of a finely subdivided mesh
// is far from the angle: a cosine clearly on one side of the angle's cosine
// decides at once, and only one near it (or not a number) takes the arc
// cosine, so the answer is always the arc cosine's.
struct AngleTest {
    float angle;
    float within;  // cosines above it are within the angle
    float outside; // cosines below it are not

    explicit AngleTest(float a) : angle(a)
    {
        // A margin far wider than the arc cosine's rounding.
        constexpr double kMargin = 1e-3;
        const double lower = double(a) - kMargin, upper = double(a) + kMargin;
        within = lower > 0.0 ? float(std::cos(lower)) : INFINITY;
        outside = upper < 3.141592653589793 ? float(std::cos(upper)) : -INFINITY;
    }

    bool operator()(float cosine) const
    {
        if (cosine > within)
            return true;
        if (cosine < outside)
            return false;
        // A not-a-number arc cosine counts as within the angle.
        return !(std::acos(cosine) > angle);
    }
};

// Puts a corner into the first set of its position that holds a corner whose
// face lies within the angle of the corner's face (linked right after that
// corner), or into a new set of its own.
void addCornerToNormalSet(NormalSets& sets, const Vector<u32>& uniqueOf, const Vector<math::Vec3f>& faceNormals,
                          const Mesh& mesh, u32 polygon, u32 corner, const AngleTest& withinAngle)
{
    const u32 id = polygon * 4 + corner;
    const u32 point = mesh._vQuads[polygon][int(corner)];
    const u32 u = uniqueOf[point];
    const math::Vec3f& ni = faceNormals[polygon];
    ListLink& head = sets.lists[u];
    for (u32 s = head.first; s != kNoEntry; s = sets.lists[sets.positions + s].second) {
        for (u32 c = sets.lists[sets.positions + s].first; c != kNoEntry; c = sets.next[c]) {
            if (withinAngle(math::dot(faceNormals[c / 4], ni))) {
                sets.next[id] = sets.next[c];
                sets.next[c] = id;
                return;
            }
        }
    }
    appendToList(sets.lists, sets.positions, head, sets.setCount++, id);
}

// One added vertex: the corner that moves to it, the point it copies and its
// normal.
struct Split {
    u32 corner;
    u32 source;
    math::Vec3f normal;
};

// Renumbers the positions of `uniqueOf` (n of them, in (x, y, z) order) in
// the order the mesh's polygons first name them, positions no polygon names
// last; sortedOf[new number] receives the old one. False when an array cannot
// be made.
bool renumberPositions(Vector<u32>& uniqueOf, Vector<u32>& sortedOf, const Mesh& mesh, u64 n)
{
    Vector<u32> renumbered;
    if (!renumbered.create(n) || !sortedOf.create(n))
        return false;
    std::fill(renumbered.begin(), renumbered.end(), kNoEntry);
    u32 next = 0;
    for (const math::Vec4u& q : mesh._vQuads) {
        const u32 corners = cornerCount(q);
        for (u32 k = 0; k < corners; ++k) {
            const u32 u = uniqueOf[q[int(k)]];
            if (renumbered[u] == kNoEntry) {
                sortedOf[next] = u;
                renumbered[u] = next++;
            }
        }
    }
    for (u64 u = 0; u < n; ++u) {
        if (renumbered[u] == kNoEntry) {
            sortedOf[next] = u32(u);
            renumbered[u] = next++;
        }
    }
    for (u32& u : uniqueOf)
        u = renumbered[u];
    return true;
}

} // namespace

float cornerAngle(const Mesh& mesh, u32 polygon, u32 corner)
{
    const math::Vec4u& q = mesh._vQuads[polygon];
    const Vector<math::Vec3f>& p = mesh._vVertices;
    u32 at, to0, to1;
    if (isTriangle(q)) {
        static const int kEdges[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
        at = q[kEdges[corner][0]];
        to0 = q[kEdges[corner][1]];
        to1 = q[kEdges[corner][2]];
    } else {
        static const int kEdges[4][3] = {{0, 1, 3}, {1, 2, 0}, {2, 3, 1}, {3, 0, 2}};
        at = q[kEdges[corner][0]];
        to0 = q[kEdges[corner][1]];
        to1 = q[kEdges[corner][2]];
    }
    const math::Vec3f e0 = safeNormalize(p[to0] - p[at]);
    const math::Vec3f e1 = safeNormalize(p[to1] - p[at]);
    // Rounding can carry the dot product of two unit vectors just past +-1;
    // the arc cosine would then be NaN and poison every normal of the set.
    const float d = std::clamp(math::dot(e0, e1), -1.0f, 1.0f);
    return std::acos(d);
}

bool updateSmoothNormals(Mesh& mesh, float angle)
{
    logDevInfo("---> Mesh::updateSmoothNormals");
    const u64 P = mesh._vVertices.size();
    const u64 F = mesh._vQuads.size();
    for (u64 i = 0; i < F; ++i) {
        const math::Vec4u& q = mesh._vQuads[i];
        if (q.x >= P || q.y >= P || q.z >= P || q.w >= P) {
            logDevError("Polygon %llu names a point past the %llu points of the mesh.", ull(i), ull(P));
            return false;
        }
    }
    // Corner ids (4 x polygon + corner) and added vertex indices must fit u32.
    if (F > u64(kNoEntry) / 4 - 1 || P + 4 * F >= u64(kNoEntry)) {
        logDevError("_vNormals.create(%llu) failed.", ull(P));
        return false;
    }

    if (!mesh._vNormals.create(P)) {
        logDevError("_vNormals.create(%llu) failed.", ull(P));
        return false;
    }
    if (mesh._vQuads.borrowed()) {
        Vector<math::Vec4u> vQuads;
        if (!vQuads.assign(mesh._vQuads.begin(), mesh._vQuads.end())) {
            logDevError("vQuads.create(%llu) failed.", ull(F));
            return false;
        }
        mesh._vQuads = std::move(vQuads);
    }

    Vector<u32> uniqueOf;
    Vector<math::Vec3f> uniquePoints;
    if (!Geometry::SearchRepeatedPoints(uniqueOf, uniquePoints, mesh._vVertices)) {
        logDevError("SearchRepeatedPoints failed");
        return false;
    }
    const u64 n = uniquePoints.size();
    // Positions renumbered in the order the polygons first name them: the
    // loops below walk each position's corners, which then lie close
    // together in memory instead of all over the mesh as the (x, y, z) order
    // left them. `sortedOf` keeps a position's (x, y, z) place, which orders
    // the added vertices.
    Vector<u32> sortedOf;
    if (!renumberPositions(uniqueOf, sortedOf, mesh, n)) {
        logDevError("sortedOf.create(%llu) failed.", ull(n));
        return false;
    }

    NormalSets sets;
    sets.positions = n;
    if (!sets.lists.create(n + 4 * F)) {
        logDevError("vNormalSetsPerUniqueVertex.create(%llu, %llu) failed.", ull(n), ull(4 * F));
        return false;
    }
    if (!sets.next.create(4 * F)) {
        logDevError("vNextCompatibleNormalVertices.create(%llu) failed.", ull(4 * F));
        return false;
    }
    std::fill(sets.next.begin(), sets.next.end(), kNoEntry);

    Vector<math::Vec3f> vFaceNormals;
    if (!mesh.computePerFaceNormals(vFaceNormals)) {
        logDevError("computePerFaceNormals failed.");
        return false;
    }
    Vector<float> vFaceAngles;
    if (!vFaceAngles.create(4 * F)) {
        logDevError("vFaceAngles.create(%llu) failed", ull(F));
        logDevError("computePerFaceAngles(%llu) failed.", ull(F));
        return false;
    }
    for (u64 i = 0; i < F; ++i) {
        const u32 corners = cornerCount(mesh._vQuads[i]);
        for (u32 k = 0; k < corners; ++k)
            vFaceAngles[4 * i + k] = cornerAngle(mesh, u32(i), k);
    }

    const AngleTest withinAngle(angle);
    for (u64 i = 0; i < F; ++i) {
        const u32 corners = cornerCount(mesh._vQuads[i]);
        for (u32 k = 0; k < corners; ++k)
            addCornerToNormalSet(sets, uniqueOf, vFaceNormals, mesh, u32(i), k, withinAngle);
    }

    // Normals per set; corners whose point already carries another set's
    // normal are noted for a vertex of their own. The polygons are re-pointed
    // only after the enlarged arrays exist, so a failed allocation leaves no
    // polygon pointing past the points.
    Vector<Split> splits;
    u64 splitCount = 0;
    for (u64 u = 0; u < n; ++u) {
        for (u32 s = sets.lists[u].first; s != kNoEntry; s = sets.lists[n + s].second) {
            math::Vec3f sum(0.0f, 0.0f, 0.0f);
            for (u32 c = sets.lists[n + s].first; c != kNoEntry; c = sets.next[c])
                sum = sum + vFaceNormals[c / 4] * vFaceAngles[c];
            const math::Vec3f setNormal = safeNormalize(sum);
            for (u32 c = sets.lists[n + s].first; c != kNoEntry; c = sets.next[c]) {
                const u32 v = mesh._vQuads[c / 4][int(c % 4)];
                math::Vec3f& normal = mesh._vNormals[v];
                if (sameVector(normal, math::Vec3f(0.0f, 0.0f, 0.0f)) || sameVector(normal, setNormal)) {
                    normal = setNormal;
                    continue;
                }
                if (splits.empty() && !splits.create(4 * F))
                    continue; // the corner keeps its point and that point's normal
                splits[splitCount++] = Split{c, v, setNormal};
            }
        }
    }
    if (splitCount == 0)
        return true;
    // In the (x, y, z) order of their positions, each position's in the
    // order found: the order the vertices were always added in.
    std::stable_sort(splits.begin(), splits.begin() + splitCount, [&](const Split& a, const Split& b) {
        return sortedOf[uniqueOf[a.source]] < sortedOf[uniqueOf[b.source]];
    });

    const u64 total = P + splitCount;
    const u64 uvStride = P ? mesh._vUVs.size() / P : 0;
    const u64 tangentStride = P ? mesh._vTangents.size() / P : 0;
    Vector<math::Vec3f> vVertices, vNormals;
    Vector<math::Vec2f> vUVs;
    Vector<math::Vec4f> vTangents;
    if (!vVertices.create(total)) {
        logDevError("vVertices.create(%llu) failed.", ull(total));
        return false;
    }
    if (!vNormals.create(total)) {
        logDevError("vNormals.create(%llu) failed.", ull(total));
        return false;
    }
    if (!vUVs.create(total * uvStride)) {
        logDevError("vUVs.create(%llu) failed.", ull(total * uvStride));
        return false;
    }
    if (!mesh._vTangents.empty() && !vTangents.create(total * tangentStride)) {
        logDevError("_vTangents.create(%llu) failed.", ull(total * tangentStride));
        return false;
    }
    std::copy(mesh._vVertices.begin(), mesh._vVertices.end(), vVertices.begin());
    std::copy(mesh._vNormals.begin(), mesh._vNormals.end(), vNormals.begin());
    std::copy(mesh._vUVs.begin(), mesh._vUVs.begin() + P * uvStride, vUVs.begin());
    if (!vTangents.empty())
        std::copy(mesh._vTangents.begin(), mesh._vTangents.begin() + P * tangentStride, vTangents.begin());
    for (u64 k = 0; k < splitCount; ++k) {
        const Split& split = splits[k];
        const u64 to = P + k;
        vVertices[to] = mesh._vVertices[split.source];
        vNormals[to] = split.normal;
        for (u64 c = 0; c < uvStride; ++c)
            vUVs[to * uvStride + c] = mesh._vUVs[split.source * uvStride + c];
        for (u64 c = 0; c < tangentStride && !vTangents.empty(); ++c)
            vTangents[to * tangentStride + c] = mesh._vTangents[split.source * tangentStride + c];
        math::Vec4u& q = mesh._vQuads[split.corner / 4];
        const u32 corner = split.corner % 4;
        const bool triangle = isTriangle(q);
        q[int(corner)] = u32(to);
        if (triangle && corner == 2)
            q.w = u32(to); // c stays equal to d
    }
    mesh._vVertices = std::move(vVertices);
    mesh._vNormals = std::move(vNormals);
    mesh._vUVs = std::move(vUVs);
    if (!mesh._vTangents.empty())
        mesh._vTangents = std::move(vTangents);
    return true;
}

} // namespace ox::tovra
