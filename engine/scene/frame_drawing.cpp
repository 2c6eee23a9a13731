// Normal and tangent-frame drawing: the cylinders that show one mesh's
// vertex normals or primitive tangent frames.

#include "engine/scene/frame_drawing.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/ray.h"
#include "engine/geometry/shading_frame.h"
#include "engine/materials/lambert.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/ground_plane.h"
#include "engine/scene/material_translation.h"

namespace ox::tovra {

namespace {

using math::Vec3d;
using Mat4 = math::MatT<4, double>;

Vec3d widen(const math::Vec3f& v) { return Vec3d(v.x, v.y, v.z); }

bool nearlyEqual(const Vec3d& a, const Vec3d& b, double eps)
{
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

// Half the diagonal of the mesh's local box: the scale of normal cylinders.
double halfDiagonal(const Mesh& mesh)
{
    // bounds holds the minimum corner in its first three entries and the maximum in the last
    // three: a 2 x 2 x 2 box gives 0.5 * 3.46 = 1.73.
    const Vec3d lo(mesh.bounds[0], mesh.bounds[1], mesh.bounds[2]);
    const Vec3d hi(mesh.bounds[3], mesh.bounds[4], mesh.bounds[5]);
    return 0.5 * math::length(hi - lo);
}

// Holds references only, so it must not outlive the vector and matrix of frameCylinders, where it
// is made. Axes and points come in mesh space, and xform is applied here, once.
struct Collector {
    std::vector<DrawnCylinder>& out;
    const Mat4& xform;

    void add(u64 hash, FrameColour colour, const Vec3d& X, const Vec3d& Y, const Vec3d& Z, const Vec3d& P,
             double s)
    {
        out.push_back(DrawnCylinder{hash, colour, cylinderTransform(X, Y, Z, P, s, xform)});
    }
};

void drawNormals(const Mesh& mesh, bool flip, u64 h, Collector& c)
{
    const double s = 0.1 * halfDiagonal(mesh);
    // The smaller of the two counts, so that an index below it is valid in both arrays.
    const u64 points = std::min(mesh._vVertices.size(), mesh._vNormals.size());
    auto corner = [&](u32 index, u64 hash, FrameColour colour) {
        // A skipped corner still uses up its hash, so the hashes of the others do not depend on
        // which indices are valid.
        if (index >= points)
            return;
        Vec3d d = math::normalize(widen(mesh._vNormals[index]));
        if (flip)
            d = -d;
        Vec3d X, Y;
        normalAxes(d, X, Y);
        c.add(hash, colour, X, Y, d, widen(mesh._vVertices[index]), s);
    };
    if (!mesh._vTriangles.empty()) {
        // Corners, not vertices, are drawn: a vertex shared by six triangles gets six cylinders
        // with different hashes. Corner 1 of triangle 2 has hash h + 3 * 2 + 1 + 1 = h + 8.
        for (u64 t = 0; t < mesh._vTriangles.size(); ++t)
            for (u32 k = 0; k < 3; ++k)
                corner(mesh._vTriangles[t][k], h + 3 * t + k + 1, static_cast<FrameColour>(k));
        return;
    }
    // Quads are drawn only for a mesh without triangles. Here k reaches 3, the yellow material.
    const u64 n = std::min<u64>(mesh.primitiveCount(), mesh._vQuads.size());
    for (u64 q = 0; q < n; ++q)
        for (u32 k = 0; k < 4; ++k)
            corner(mesh._vQuads[q][k], h + 4 * q + k + 1, static_cast<FrameColour>(k));
}

void drawTangentFrames(const Mesh& mesh, u64 h, Collector& c)
{
    const u64 points = mesh._vVertices.size();
    const bool triangles = !mesh._vTriangles.empty();
    const u64 n = triangles ? mesh._vTriangles.size() : std::min<u64>(mesh.primitiveCount(), mesh._vQuads.size());
    const Mat4 identity = Mat4::identity();

    for (u64 p = 0; p < n; ++p) {
        Vec3d P, normal;
        double s = 0.0;
        RayHit hit;
        hit.primId = static_cast<u32>(p);
        if (triangles) {
            const math::Vec3u& tri = mesh._vTriangles[p];
            if (tri.x >= points || tri.y >= points || tri.z >= points)
                continue;
            const Vec3d a = widen(mesh._vVertices[tri.x]);
            const Vec3d b = widen(mesh._vVertices[tri.y]);
            const Vec3d cc = widen(mesh._vVertices[tri.z]);
            // The triangle sampling map at (0.5, 0.5).
            const double r = std::sqrt(0.5);
            // With r = 0.707 the weights of a, b and cc are 0.293, 0.354 and 0.354; they sum to 1,
            // so P lies inside the triangle.
            P = (1.0 - r) * a + 0.5 * r * b + 0.5 * r * cc;
            const Vec3d g = math::cross(b - a, cc - a);
            // A triangle with almost no area has no direction to normalise, so local z stands in
            // for its normal.
            normal = math::length(g) < 1e-24 ? Vec3d(0, 0, 1) : math::normalize(g);
            s = 0.25 * std::max({math::length(b - a), math::length(cc - b), math::length(a - cc)});
            hit.u = hit.v = 0.25f;
        } else {
            const math::Vec4u& q = mesh._vQuads[p];
            if (q.x >= points || q.y >= points || q.z >= points || q.w >= points)
                continue;
            const PrimitiveCorners mid = Mesh::quadCorners(q, 0.5f, 0.5f);
            P = widen(mesh.pointAt(mid));
            normal = math::normalize(widen(mesh.normalAt(mid)));
            const Vec3d p00 = widen(mesh.pointAt(Mesh::quadCorners(q, 0.0f, 0.0f)));
            const Vec3d p10 = widen(mesh.pointAt(Mesh::quadCorners(q, 1.0f, 0.0f)));
            const Vec3d p01 = widen(mesh.pointAt(Mesh::quadCorners(q, 0.0f, 1.0f)));
            // p00, p10 and p01 form half of the quad, so the longest length can be its diagonal: a
            // unit square gives 0.25 * 1.414 = 0.354.
            s = 0.25 * std::max({math::length(p10 - p00), math::length(p01 - p10), math::length(p00 - p01)});
            hit.u = hit.v = 0.5f;
        }
        math::Vec4f t;
        // Identity keeps the tangent in mesh space like P and normal; Collector::add applies the
        // instance transform later, and it would count twice if it were used here too.
        mesh.uvTangent(t, hit, identity, 0);
        const ShadingFrame f = ShadingFrame::fromNormalTangentSign(
            math::Vec3f(float(normal.x), float(normal.y), float(normal.z)), t);
        const Vec3d N = widen(f.normal), T = widen(f.tangent), B = widen(f.bitangent);
        // The third axis argument is the one the cylinder runs along, so red shows T, green B and
        // blue N; the other two only complete the frame around it.
        c.add(h + 3 * p + 1, FrameColour::red, B, N, T, P, s);
        c.add(h + 3 * p + 2, FrameColour::green, N, T, B, P, s);
        c.add(h + 3 * p + 3, FrameColour::blue, T, B, N, P, s);
    }
}

} // namespace

FrameDrawMode frameDrawMode()
{
    if (isDrawNormals())
        return FrameDrawMode::normals;
    return isDrawNormalsOrTangentFrames() ? FrameDrawMode::tangentFrames : FrameDrawMode::none;
}

Mat4 cylinderTransform(const Vec3d& X, const Vec3d& Y, const Vec3d& Z, const Vec3d& P, double s, const Mat4& xform)
{
    // Column form of T(0, 0, 0.5) S(s) R T(P) in row-vector order: the local
    // axes become s X, s Y, s Z and the base (local z = -0.5) lands on P.
    Mat4 local = Mat4::identity();
    // The cylinder is centred on its local origin, so the centre goes half a length along Z: with
    // P = 0, Z = (0, 0, 1) and s = 2 it sits at z = 1 and the ends at 0 and 2.
    const Vec3d origin = P + 0.5 * s * Z;
    for (int r = 0; r < 3; ++r) {
        local(r, 0) = s * X[r];
        local(r, 1) = s * Y[r];
        local(r, 2) = s * Z[r];
        local(r, 3) = origin[r];
    }
    return xform * local;
}

void normalAxes(const Vec3d& d, Vec3d& X, Vec3d& Y)
{
    const Vec3d magnitude(std::fabs(d.x), std::fabs(d.y), std::fabs(d.z));
    // Crossing d with a parallel axis would give a zero vector that cannot be normalised, hence
    // the other axis for d along y. Y needs no normalising, as X and d are perpendicular unit
    // vectors. For d = (0, 0, 1), X is (-1, 0, 0) and Y is (0, 1, 0).
    const Vec3d U = nearlyEqual(magnitude, Vec3d(0, 1, 0), 1e-12) ? Vec3d(1, 0, 0) : Vec3d(0, 1, 0);
    X = math::normalize(math::cross(d, U));
    Y = math::cross(X, d);
}

bool canDrawFrames(const Mesh& mesh, FrameDrawMode mode)
{
    return mode == FrameDrawMode::tangentFrames || (mode == FrameDrawMode::normals && !mesh._vNormals.empty());
}

std::vector<DrawnCylinder> frameCylinders(const Mesh& mesh, FrameDrawMode mode, bool flip, u64 h, const Mat4& xform)
{
    std::vector<DrawnCylinder> out;
    if (mode == FrameDrawMode::none || mesh.primitiveCount() == 0)
        return out;
    Collector c{out, xform};
    if (mode == FrameDrawMode::normals)
        drawNormals(mesh, flip, h, c);
    else
        drawTangentFrames(mesh, h, c);
    return out;
}

void drawFrames(EngineScene& scene, FrameDrawMode mode)
{
    if (mode == FrameDrawMode::none || scene.intersectors.size() < kReservedIntersectorSlots)
        return;
    Intersector* cylinder = scene.intersectors[1];
    if (!cylinder)
        return;

    Instance* drawn = nullptr;
    const Mesh* mesh = nullptr;
    for (u64 i = kReservedInstanceSlots; i < scene.instances.size() && !drawn; ++i) {
        Instance* inst = scene.instances[i];
        if (!inst || !inst->intersector || !inst->intersector->node.isTypeOf(String("mesh")))
            continue;
        const auto* m = dynamic_cast<const Mesh*>(inst->intersector);
        if (m && canDrawFrames(*m, mode)) {
            drawn = inst;
            mesh = m;
        }
    }
    if (!drawn)
        return;

    Material* materials[4] = {};
    for (int k = 0; k < 4; ++k) {
        const String name(kFrameMaterialNames[k]);
        // Looked up by name first, so a later build reuses the node; a node found this way keeps
        // the reflectance it has.
        tovra_sdk::Node node = scene.sdkScene.findNode(name);
        if (!node) {
            node = scene.sdkScene.createNode(String("lambert"), name, String());
            const double* c = kFrameMaterialColours[k];
            if (node)
                node.input(String("reflectance")).set(math::RgbaT<double>{c[0], c[1], c[2], 1.0});
        }
        materials[k] = node ? MaterialFactory(scene, node) : nullptr;
    }

    const tovra_sdk::Input flipInput = nodeInput(mesh->node, "flipNormals");
    const bool flip = flipInput && flipInput.asBool(false, nullptr);
    // frameCylinders returns its own vector, complete before the first addInstance, so adding to
    // the scene cannot disturb the loop.
    for (const DrawnCylinder& c : frameCylinders(*mesh, mode, flip, drawn->pathHash, drawn->xform)) {
        const MaterialIndexMap none;
        scene.addInstance(drawn->node, c.pathHash, cylinder, c.xform, materials[static_cast<u32>(c.colour)], &none,
                          true, true);
    }
}

void EngineScene::drawNormalsAndTangentFrames() { drawFrames(*this, frameDrawMode()); }

} // namespace ox::tovra
