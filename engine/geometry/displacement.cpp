/*
 * Moves mesh points by a displacement evaluated once per distinct position, so points that
 * coincide stay together. One function supplies the context's own vector evaluation and forwards
 * to the other, which does the work in stages: check the polygon indices, group the points by
 * position, settle on normals, evaluate, swap in the moved points, then refresh the normals. The
 * grouping drives the evaluation loop, which walks one linked list per position and writes the
 * same result to each point in it.
 */
#include "engine/geometry/displacement.h"

#include <algorithm>

#include "engine/geometry/repeated_points.h"
#include "engine/geometry/smooth_normals.h"
#include "engine/runtime/thread_services.h"

namespace ox::tovra {

namespace {

using ull = unsigned long long;

} // namespace

bool displace(Mesh& mesh, const tovra_sdk::Path& path, bool& normalsRecomputed)
{
    return displaceWith(mesh, path, [](DisplacementContext& context) { return context.evalVec3(); },
                        normalsRecomputed);
}

bool displaceWith(Mesh& mesh, const tovra_sdk::Path& path, const DisplacementEvaluator& evaluate,
                  bool& normalsRecomputed)
{
    logDevInfo("---> Mesh::displace");
    // Cleared before the first return, so each early exit leaves the caller with false.
    normalsRecomputed = false;
    const MeshOptions& options = mesh.options;
    if (!options.displace)
        return false;

    const u64 P = mesh._vVertices.size();
    const u64 F = mesh._vQuads.size();
    // Later code indexes per-point arrays by these corners without checking again. With 8 points,
    // index 7 passes and 8 is rejected.
    for (u64 i = 0; i < F; ++i) {
        const math::Vec4u& q = mesh._vQuads[i];
        if (q.x >= P || q.y >= P || q.z >= P || q.w >= P) {
            logDevError("Polygon %llu names a point past the %llu points of the mesh.", ull(i), ull(P));
            return false;
        }
    }
    // The evaluation context receives this box below, so it must describe the points before they
    // move.
    mesh.updateBounds();

    Vector<u32> uniqueOf;
    Vector<math::Vec3f> uniquePoints;
    if (!Geometry::SearchRepeatedPoints(uniqueOf, uniquePoints, mesh._vVertices)) {
        logDevError("SearchRepeatedPoints failed");
        return false;
    }
    const u64 n = uniquePoints.size();
    // Heads {first node, last node} of every distinct position, then one node
    // {point, next node} per point, in ascending point order per list.
    Vector<ListLink> listRepeatedVertices;
    if (!listRepeatedVertices.create(n + P)) {
        logDevError("listRepeatedVertices.create(%llu, %llu)", ull(n), ull(P));
        return false;
    }
    // Example: 4 points with uniqueOf {0, 1, 0, 1} give n = 2 and nodes 2 to 5. Points 0 and 2
    // become nodes 2 and 4, so head 0 holds {2, 4}.
    for (u64 j = 0; j < P; ++j)
        appendToList(listRepeatedVertices, 0, listRepeatedVertices[uniqueOf[j]], u32(n + j), u32(j));

    Vector<math::Vec3f> vBuildVertices;
    if (!vBuildVertices.create(P)) {
        logDevError("vBuildVertices.create(%llu)", ull(P));
        return false;
    }

    // Per-point normals from the faces when the mesh has fewer normals than
    // points: each point takes the normal of the last polygon that uses it.
    // Points no polygon uses keep their own normal, or (0, 0, 1).
    Vector<math::Vec3f> pointNormals;
    if (mesh._vNormals.size() < P) {
        Vector<math::Vec3f> faceNormals;
        if (!mesh.computePerFaceNormals(faceNormals)) {
            logDevError("computePerFaceNormals failed.");
        } else if (pointNormals.create(P)) {
            for (u64 j = 0; j < P; ++j)
                pointNormals[j] = j < mesh._vNormals.size() ? mesh._vNormals[j] : math::Vec3f(0.0f, 0.0f, 1.0f);
            for (u64 i = 0; i < F; ++i) {
                const math::Vec4u& q = mesh._vQuads[i];
                pointNormals[q.x] = pointNormals[q.y] = pointNormals[q.z] = faceNormals[i];
                // When z equals w, the statement above has already written that point.
                if (q.z != q.w)
                    pointNormals[q.w] = faceNormals[i];
            }
        }
        // Without the table the mesh normal or (0, 0, 1) stands in below.
    }

    // UV sets are interleaved per point: 200 UVs over 100 points give a stride of 2, and set 1 of
    // point 7 sits at index 15. Fewer UVs than points give 0, leaving the slots at zero.
    const u64 uvStride = P ? mesh._vUVs.size() / P : 0;
    const u64 channels = std::min<u64>(uvStride, kUvChannelCount);
    math::Vec2f slots[kUvChannelCount];
    // The path is read once; each point then re-targets the UV slots (the
    // context points at them), the frame and the position.
    EvaluateContext context;
    context.initForDisplacement(path, options.displacementInput, slots, ShadingFrame(), mesh.bounds);
    for (u64 u = 0; u < n; ++u) {
        for (auto& s : slots)
            s = math::Vec2f(0.0f, 0.0f);
        math::Vec3f sum(0.0f, 0.0f, 0.0f);
        const u32 firstNode = listRepeatedVertices[u].first;
        for (u32 node = firstNode; node != kNoEntry; node = listRepeatedVertices[node].second) {
            const u32 l = listRepeatedVertices[node].first;
            for (u64 c = 0; c < channels; ++c) {
                math::Vec2f uv = mesh._vUVs[l * uvStride + c];
                if (options.flipU)
                    uv.x = 1.0f - uv.x;
                if (!options.flipV)
                    uv.y = 1.0f - uv.y;
                // Each point in the list overwrites the slot, so the last one's UVs win, while the
                // normals add up.
                slots[c] = uv;
            }
            if (!pointNormals.empty())
                sum = sum + pointNormals[l];
            else if (l < mesh._vNormals.size())
                sum = sum + mesh._vNormals[l];
            else
                sum = sum + math::Vec3f(0.0f, 0.0f, 1.0f);
        }
        if (options.flipNormals)
            sum = -sum;
        const ShadingFrame frame = ShadingFrame::fromNormal(safeNormalize(sum));
        // The list's first point supplies the base position for the whole group, so its members
        // end up exactly equal.
        const math::Vec3f p = mesh._vVertices[listRepeatedVertices[firstNode].first];
        context.setShadingFrame(frame);
        context.setLocalPosition(math::PosT<3, double>(p.x, p.y, p.z));
        const math::Vec3f d = evaluate(context);
        const math::Vec3f moved = p + d;
        for (u32 node = firstNode; node != kNoEntry; node = listRepeatedVertices[node].second)
            vBuildVertices[listRepeatedVertices[node].first] = moved;
    }
    // The loop reads the old positions throughout. Each point belongs to one list, so every entry
    // has been filled by now.
    mesh._vVertices = std::move(vBuildVertices);

    if (options.flatNormals != 0 || mesh._vNormals.empty())
        return true;
    // The points have already moved here, so a false result from this step does not mean an
    // unchanged mesh.
    normalsRecomputed = updateSmoothNormals(mesh, options.smoothAngle);
    return normalsRecomputed;
}

} // namespace ox::tovra
