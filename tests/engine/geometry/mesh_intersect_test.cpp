// Meshes traced through the world: every hit of 10^5 random rays against a
// mesh placed by rotated, non-uniformly scaled and mirrored instances agrees
// with a double-precision intersector written here; one rectangle as a quad
// and as two triangles gives the same hits; bad index buffers never reach the
// library.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include <ox/pcg_rng.h>

#include "tests/engine/world_test_support.h"

namespace ox::tovra::test {
namespace {

using V3 = math::Vec3d;

V3 toWorld(const math::MatT<4, double>& m, const math::Vec3f& p)
{
    return V3(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
              m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
              m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
}

// Möller-Trumbore in double: distance and the weights of b and c.
bool hitTriangle(const V3& o, const V3& d, const V3& a, const V3& b, const V3& c, double& t, double& wb, double& wc)
{
    const V3 e1 = b - a;
    const V3 e2 = c - a;
    const V3 p = math::cross(d, e2);
    const double det = math::dot(e1, p);
    if (std::fabs(det) < 1e-300)
        return false;
    const double inv = 1.0 / det;
    const V3 s = o - a;
    wb = math::dot(s, p) * inv;
    if (wb < 0.0 || wb > 1.0)
        return false;
    const V3 q = math::cross(s, e1);
    wc = math::dot(d, q) * inv;
    if (wc < 0.0 || wb + wc > 1.0)
        return false;
    t = math::dot(e2, q) * inv;
    return t > 0.0;
}

struct Reference {
    double t = std::numeric_limits<double>::infinity();
    u32 instance = kInvalidGeometryId;
    u32 primitive = kInvalidGeometryId;
    double u = 0, v = 0;
    bool front = false;      // the ray meets the side the polygon's normal points to
    double edge = 1.0;       // smallest weight of the hit: near 0 means near an edge
};

// The closest hit over every placed mesh, with the quad parametrisation of
// the library: half (a, b, d) gives (u, v) = (w_b, w_d), half (c, d, b) gives
// (1 - w_d, 1 - w_b).
Reference trace(const std::vector<std::pair<const Mesh*, const Instance*>>& placed, const V3& o, const V3& d)
{
    Reference best;
    for (const auto& [mesh, instance] : placed) {
        const u32 n = mesh->primitiveCount();
        for (u32 p = 0; p < n; ++p) {
            struct Half {
                u32 a, b, c;
                int kind; // 0 triangle, 1 first quad half, 2 second quad half
            } halves[2];
            int count = 0;
            if (!mesh->_vTriangles.empty()) {
                const math::Vec3u& t = mesh->_vTriangles[p];
                halves[count++] = {t.x, t.y, t.z, 0};
            } else {
                const math::Vec4u& q = mesh->_vQuads[p];
                halves[count++] = {q.x, q.y, q.w, 1};
                halves[count++] = {q.z, q.w, q.y, 2};
            }
            for (int h = 0; h < count; ++h) {
                const V3 a = toWorld(instance->xform, mesh->_vVertices[halves[h].a]);
                const V3 b = toWorld(instance->xform, mesh->_vVertices[halves[h].b]);
                const V3 c = toWorld(instance->xform, mesh->_vVertices[halves[h].c]);
                double t, wb, wc;
                if (!hitTriangle(o, d, a, b, c, t, wb, wc) || t >= best.t)
                    continue;
                best.t = t;
                best.instance = instance->index;
                best.primitive = p;
                best.edge = std::min({wb, wc, 1.0 - wb - wc});
                if (halves[h].kind == 2) {
                    best.u = 1.0 - wb;
                    best.v = 1.0 - wc;
                } else {
                    best.u = wb;
                    best.v = wc;
                }
                // Orientation of the hit half: its local normal cross(b - a, c - a)
                // taken to world space as normals go
                // (inverse transpose, so a mirror keeps the outside outside).
                const u32 ia = halves[h].a;
                const u32 ib = halves[h].b;
                const u32 ic = halves[h].c;
                const math::Vec3f& la = mesh->_vVertices[ia];
                const math::Vec3f ln = math::cross(mesh->_vVertices[ib] - la, mesh->_vVertices[ic] - la);
                const math::MatT<4, double>& mi = instance->inverseXform;
                const V3 n(mi[0][0] * ln.x + mi[1][0] * ln.y + mi[2][0] * ln.z,
                           mi[0][1] * ln.x + mi[1][1] * ln.y + mi[2][1] * ln.z,
                           mi[0][2] * ln.x + mi[1][2] * ln.y + mi[2][2] * ln.z);
                best.front = math::dot(n, d) < 0.0;
            }
        }
    }
    return best;
}

// A bumpy grid: nx x ny cells over [-1, 1]², heights from the random stream.
std::unique_ptr<Mesh> bumpyGrid(int nx, int ny, bool triangles, PcgRng& rng)
{
    std::vector<math::Vec3f> points;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            points.emplace_back(-1.0f + 2.0f * i / nx, -1.0f + 2.0f * j / ny, 0.3f * (rng.uniformFloat() - 0.5f));
    std::vector<math::Vec4u> quads;
    std::vector<math::Vec3u> tris;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const u32 a = j * (nx + 1) + i, b = a + 1, c = a + nx + 2, d = a + nx + 1;
            if (triangles) {
                tris.emplace_back(a, b, c);
                tris.emplace_back(a, c, d);
            } else if ((i + j) % 5 == 0) {
                quads.emplace_back(a, b, c, c); // a triangle stored as a polygon
            } else {
                quads.emplace_back(a, b, c, d);
            }
        }
    return makeMesh(points, quads, tris);
}

class MeshRandomRays : public ::testing::TestWithParam<bool> {};

TEST_P(MeshRandomRays, MatchDoublePrecisionReference)
{
    const bool triangles = GetParam();
    const u64 errorsBefore = embree::errorCount();
    PcgRng rng(7, 11);
    std::unique_ptr<Mesh> mesh = bumpyGrid(8, 6, triangles, rng);

    TestWorld w;
    w.surfaces.push_back(mesh.get());
    // Rotated and non-uniformly scaled; mirrored; rotated about two axes and
    // translated. Kept apart so no two placements overlap.
    std::vector<std::unique_ptr<Instance>> owned;
    owned.push_back(place(mesh.get(), translation(-3, 0, 0) * rotationZ(0.7) * scaling(1.0, 2.5, 0.5), 10));
    owned.push_back(place(mesh.get(), translation(3, 0, 0) * scaling(-1.5, 1.0, 1.0) * rotationX(0.4), 11));
    owned.push_back(place(mesh.get(), translation(0, 0, 3) * rotationX(1.1) * rotationZ(-0.3) * scaling(0.8, 1.3, -2.0), 12));
    std::vector<std::pair<const Mesh*, const Instance*>> placed;
    for (auto& i : owned) {
        w.instances.push_back(i.get());
        placed.emplace_back(mesh.get(), i.get());
    }
    w.commit();
    ASSERT_TRUE(w.world.committed());
    ASSERT_EQ(w.world.progress(), 1.0f);

    int hits = 0, nearEdges = 0, checked = 0;
    constexpr int kRays = 100000;
    for (int r = 0; r < kRays; ++r) {
        // Origins on a sphere around the placements, so no hit is closer
        // than the float rounding of the origin.
        const double z = 2.0 * rng.uniformDouble() - 1.0;
        const double phi = 6.283185307179586 * rng.uniformDouble();
        const double rho = std::sqrt(1.0 - z * z);
        const V3 o = V3(rho * std::cos(phi), rho * std::sin(phi), z) * 12.0;
        const V3 target(8.0 * (rng.uniformDouble() - 0.5), 5.0 * (rng.uniformDouble() - 0.5), 6.0 * (rng.uniformDouble() - 0.5) + 1.0);
        V3 d = target - o;
        d = d / std::sqrt(math::dot(d, d));
        // The reference sees the float ray the library sees.
        const V3 of(float(o.x), float(o.y), float(o.z));
        const V3 df(float(d.x), float(d.y), float(d.z));
        const Reference ref = trace(placed, of, df);

        RayHit hit;
        hit.t = 1e30;
        w.world.intersect(hit, Ray{o, d}, 0.0f, false);
        if (ref.instance == kInvalidGeometryId) {
            EXPECT_EQ(hit.primId, kInvalidGeometryId) << "ray " << r;
            continue;
        }
        if (ref.edge < 1e-4) { // a shared edge: either neighbour is right
            ++nearEdges;
            continue;
        }
        ++checked;
        ++hits;
        ASSERT_NE(hit.primId, kInvalidGeometryId) << "ray " << r;
        EXPECT_EQ(hit.instanceIndex, ref.instance) << "ray " << r;
        EXPECT_EQ(hit.primId, ref.primitive) << "ray " << r;
        EXPECT_NEAR(hit.t, ref.t, 1e-4 * ref.t) << "ray " << r;
        EXPECT_NEAR(hit.u, ref.u, 2e-3) << "ray " << r;
        EXPECT_NEAR(hit.v, ref.v, 2e-3) << "ray " << r;

        // The side, through the library's normal taken to world space.
        const Instance& inst = *owned[hit.instanceIndex - 10];
        math::Vec3f n;
        TraceRayHit e;
        e.ray.directionX = float(d.x);
        e.ray.directionY = float(d.y);
        e.ray.directionZ = float(d.z);
        e.hit.normalX = hit.ng.x;
        e.hit.normalY = hit.ng.y;
        e.hit.normalZ = hit.ng.z;
        e.hit.primitiveId = hit.primId;
        e.hit.u = hit.u;
        e.hit.v = hit.v;
        const bool front = mesh->hitNormalAndUvs(n, nullptr, e, inst, false);
        EXPECT_EQ(front, ref.front) << "ray " << r;
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(hits, kRays / 10);
    EXPECT_LT(nearEdges, kRays / 100);
    EXPECT_EQ(embree::errorCount(), errorsBefore);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MeshRandomRays, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Triangles" : "Quads"; });

TEST(MeshIntersect, RectangleAsQuadAndAsTwoTrianglesAgree)
{
    const std::vector<math::Vec3f> points = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
    std::unique_ptr<Mesh> quad = makeMesh(points, {{0, 1, 2, 3}});
    std::unique_ptr<Mesh> tris = makeMesh(points, {}, {{0, 1, 3}, {2, 3, 1}});
    TestWorld a, b;
    a.surfaces.push_back(quad.get());
    b.surfaces.push_back(tris.get());
    const math::MatT<4, double> m = rotationX(0.3) * scaling(1.0, 2.0, 1.0);
    auto ia = place(quad.get(), m, 10);
    auto ib = place(tris.get(), m, 10);
    a.instances.push_back(ia.get());
    b.instances.push_back(ib.get());
    a.commit();
    b.commit();
    PcgRng rng(3, 5);
    for (int r = 0; r < 2000; ++r) {
        const V3 o(2.4 * rng.uniformDouble() - 0.2, 2.4 * rng.uniformDouble() - 0.2, 3.0);
        const Ray ray{o, V3(0.05, -0.1, -1.0) / std::sqrt(0.0125 + 1.0)};
        RayHit ha, hb;
        ha.t = hb.t = 100.0;
        a.world.intersect(ha, ray, 0.0f, false);
        b.world.intersect(hb, ray, 0.0f, false);
        ASSERT_EQ(ha.primId == kInvalidGeometryId, hb.primId == kInvalidGeometryId) << r;
        if (ha.primId == kInvalidGeometryId)
            continue;
        EXPECT_NEAR(ha.t, hb.t, 1e-5 * ha.t);
        // The quad's (u, v) names the same point as the triangle pair's.
        const PrimitiveCorners ca = quad->cornersAt(ha.primId, ha.u, ha.v);
        const PrimitiveCorners cb = tris->cornersAt(hb.primId, hb.u, hb.v);
        const math::Vec3f pa = quad->pointAt(ca);
        const math::Vec3f pb = tris->pointAt(cb);
        EXPECT_NEAR(pa.x, pb.x, 1e-5f);
        EXPECT_NEAR(pa.y, pb.y, 1e-5f);
        // Embree's halves are the triangles (a, b, d) and (c, d, b).
        EXPECT_EQ(ha.u + ha.v <= 1.0f, hb.primId == 0);
    }
}

TEST(MeshIntersect, IndicesBeyondThePointsNeverReachTheLibrary)
{
    const u64 errorsBefore = embree::errorCount();
    std::unique_ptr<Mesh> mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2, 7}});
    mesh->commit(sharedDevice());
    EXPECT_EQ(mesh->scene, nullptr);
    EXPECT_EQ(mesh->geometryId, kInvalidGeometryId);
    EXPECT_FALSE(embree::indicesInRange(&mesh->_vQuads[0].x, 4, 3));
    EXPECT_TRUE(embree::indicesInRange(&mesh->_vQuads[0].x, 3, 3));
    EXPECT_EQ(embree::errorCount(), errorsBefore);
}

TEST(MeshIntersect, BorrowedPointsAreCopiedAndTraced)
{
    // Points that end exactly at the end of their storage: the library's
    // four-float loads must not read past them.
    std::vector<math::Vec3f> storage = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    auto mesh = std::make_unique<Mesh>();
    mesh->_vVertices.borrow(storage.data(), storage.size());
    const std::vector<math::Vec4u> quads = {{0, 1, 2, 3}};
    mesh->_vQuads.assign(quads.data(), quads.data() + 1);
    mesh->updateBounds();
    TestWorld w;
    w.surfaces.push_back(mesh.get());
    auto inst = place(mesh.get(), translation(0, 0, 1), 10);
    w.instances.push_back(inst.get());
    w.commit();
    storage[2] = math::Vec3f(50, 50, 50); // the library holds its own copy
    RayHit hit;
    hit.t = 10.0;
    w.world.intersect(hit, Ray{V3(0.9, 0.9, 5.0), V3(0, 0, -1)}, 0.0f, false);
    EXPECT_EQ(hit.primId, 0u);
    EXPECT_NEAR(hit.t, 4.0, 1e-6);
}

TEST(MeshIntersect, AnEmptyMeshGetsNoSceneAndStaysUnattached)
{
    auto mesh = std::make_unique<Mesh>();
    TestWorld w;
    w.surfaces.push_back(mesh.get());
    auto inst = place(mesh.get(), translation(0, 0, 0), 10);
    w.instances.push_back(inst.get());
    w.commit();
    EXPECT_EQ(mesh->scene, nullptr);
    EXPECT_EQ(inst->geometryId, kInvalidGeometryId);
    EXPECT_TRUE(w.world.committed());
}

} // namespace
} // namespace ox::tovra::test
