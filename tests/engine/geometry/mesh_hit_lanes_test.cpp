// The hit frames of mesh hits taken eight at a time equal those of
// Mesh::hitDetails one hit at a time, to the bit: random hits on flat and
// smooth meshes of quads and triangles (with and without the smooth
// terminator, flipped normals, UV channels, faces without area) under
// rotated, non-uniformly scaled and mirrored instances, in batches of every
// size up to a stage's; and only plain meshes are taken in lanes.

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <ox/pcg_rng.h>

#include "engine/geometry/mesh_hit_lanes.h"
#include "engine/geometry/sphere_surface.h"
#include "tests/engine/world_test_support.h"

namespace ox::tovra::test {
namespace {

// One kind of mesh to build. The cases fill this by position, so a field added or moved here has
// to be matched in each brace list below.
struct MeshCase {
    const char* name;
    bool triangles;
    bool normals;        // vertex normals (smooth shading unless flat)
    // Non-zero asks for flat shading even when vertex normals are present, which the case
    // flatDespiteNormals relies on.
    u32 flatNormals;
    bool smoothTerminator;
    bool flipNormals;
    u64 uvChannels;
    bool degenerate;     // some faces without area
};

// A bumpy grid over [-1, 1]² with, on request, perturbed unit vertex normals,
// UVs and a few collapsed faces.
std::unique_ptr<Mesh> gridMesh(const MeshCase& c, PcgRng& rng)
{
    // Different cell counts along the two axes make mixed-up indices show. The grid has 7 · 6 = 42
    // vertices and 30 cells. Options that draw random numbers advance the caller's generator, so
    // changing a case also changes the hits drawn after it.
    constexpr int nx = 6, ny = 5;
    std::vector<math::Vec3f> points;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            points.emplace_back(-1.0f + 2.0f * i / nx, -1.0f + 2.0f * j / ny, 0.4f * (rng.uniformFloat() - 0.5f));
    std::vector<math::Vec4u> quads;
    std::vector<math::Vec3u> tris;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            // Rows are nx + 1 = 7 vertices long. For i = 2, j = 1 the corners are a = 9, b = 10,
            // cc = 17 and d = 16, going round the cell in order.
            u32 a = j * (nx + 1) + i, b = a + 1, cc = a + nx + 2, d = a + nx + 1;
            // This picks four of the 30 cells: (0, 0), (5, 1), (3, 2) and (1, 3). All corners
            // become one vertex, so both edges and their cross product are zero.
            if (c.degenerate && (i + 2 * j) % 7 == 0)
                b = cc = d = a; // no area at all
            if (c.triangles) {
                tris.emplace_back(a, b, cc);
                tris.emplace_back(a, cc, d);
            } else if ((i + j) % 4 == 0) {
                // A repeated last index marks the triangle, and randomHit recognises it by z == w.
                // Mixing these among true quads puts both forms into the same batch.
                quads.emplace_back(a, b, cc, cc); // a triangle stored as a polygon
            } else {
                quads.emplace_back(a, b, cc, d);
            }
        }
    std::unique_ptr<Mesh> mesh = makeMesh(points, quads, tris);
    if (c.normals) {
        // Before normalising, z is at least 0.6 and x and y stay within half a unit, so no normal
        // has zero length and none points downwards.
        std::vector<math::Vec3f> normals;
        for (std::size_t k = 0; k < points.size(); ++k)
            normals.push_back(math::normalize(
                math::Vec3f(rng.uniformFloat() - 0.5f, rng.uniformFloat() - 0.5f, rng.uniformFloat() * 0.5f + 0.6f)));
        mesh->_vNormals.assign(normals.data(), normals.data() + normals.size());
    }
    if (c.uvChannels > 0) {
        std::vector<math::Vec2f> uvs;
        // Each channel needs a UV for every vertex, so two channels take 84 entries.
        for (std::size_t k = 0; k < points.size() * c.uvChannels; ++k)
            uvs.emplace_back(rng.uniformFloat(), rng.uniformFloat());
        mesh->_vUVs.assign(uvs.data(), uvs.data() + uvs.size());
        mesh->options.uvChannelCount = c.uvChannels;
        // Flipping is switched on so that the lanes have to apply it as well.
        mesh->options.flipU = true;
    }
    mesh->options.flatNormals = c.flatNormals;
    mesh->options.smoothTerminator = c.smoothTerminator;
    mesh->options.flipNormals = c.flipNormals;
    return mesh;
}

math::Vec3f randomDirection(PcgRng& rng)
{
    // A uniform height combined with a uniform angle spreads directions evenly over the sphere.
    // The clamp keeps a negative value from reaching the square root.
    const float z = 2.0f * rng.uniformFloat() - 1.0f;
    const float phi = 6.2831853f * rng.uniformFloat();
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return math::Vec3f(r * std::cos(phi), r * std::sin(phi), z);
}

// A hit as the library reports it: the primitive, (u, v) inside it, the hit
// half's unnormalised normal (or now and then another vector, or none).
TraceRayHit randomHit(const Mesh& mesh, PcgRng& rng)
{
    TraceRayHit rh;
    // The clamp keeps the index valid if the float product rounds up to the primitive count.
    const u32 prim = std::min(u32(rng.uniformFloat() * float(mesh.primitiveCount())), mesh.primitiveCount() - 1);
    float u = rng.uniformFloat(), v = rng.uniformFloat();
    const bool triangle = !mesh._vTriangles.empty() || mesh._vQuads[prim].z == mesh._vQuads[prim].w;
    // Points in the far half of the unit square are mirrored into the triangle: (0.75, 0.5) sums
    // to 1.25 and becomes (0.25, 0.5). This keeps the spread even without drawing again.
    if (triangle && u + v > 1.0f) {
        u = 1.0f - u;
        v = 1.0f - v;
    }
    // A quad is hit in one of its two halves, so the corners for the normal must be looked up with
    // the final u and v, after the mirroring above.
    const PrimitiveCorners c = mesh.cornersAt(prim, u, v);
    const math::Vec3f& a = mesh._vVertices[c.index[0]];
    // The random factor, from 0.1 to 3.1, stops either form from passing by assuming a certain
    // length. On a collapsed face the product is zero whatever the factor.
    math::Vec3f ng =
        math::cross(mesh._vVertices[c.index[1]] - a, mesh._vVertices[c.index[2]] - a) * (0.1f + 3.0f * rng.uniformFloat());
    // About 5% of hits get a short vector unrelated to the face and another 2% a zero one, to
    // reach the handling of unusable normals.
    const float pick = rng.uniformFloat();
    if (pick < 0.05f)
        ng = randomDirection(rng) * 1e-3f;
    else if (pick < 0.07f)
        ng = math::Vec3f(0.0f, 0.0f, 0.0f);
    // The ray is not aimed at the chosen face. Both forms receive the same record, and the tests
    // check that they agree, not that the ray meets the mesh.
    const math::Vec3f d = randomDirection(rng);
    rh.ray.originX = rh.ray.originY = rh.ray.originZ = 0.0f;
    rh.ray.directionX = d.x;
    rh.ray.directionY = d.y;
    rh.ray.directionZ = d.z;
    rh.ray.farDistance = 0.01f + 50.0f * rng.uniformFloat();
    rh.hit.normalX = ng.x;
    rh.hit.normalY = ng.y;
    rh.hit.normalZ = ng.z;
    rh.hit.u = u;
    rh.hit.v = v;
    rh.hit.primitiveId = prim;
    rh.hit.geometryId = 0;
    rh.hit.instanceId = 0;
    return rh;
}

// Holds what one form gives for one hit, so that both can be compared field by field. The flag
// front is the return value of hitDetails, but the lanes write it through a pointer.
struct Answer {
    math::Vec3f localPoint;
    SurfaceHit hit;
    ShadingFrame frame;
    math::Vec2f uvs[kHitUvChannels];
    bool front = false;
};

void expectSameBits(const math::Vec3f& a, const math::Vec3f& b, const char* what, int hit)
{
    // Comparing bit patterns tells 0.0 from -0.0 and accepts identical NaNs. Float equality would
    // do the opposite in both cases.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::bit_cast<u32>(a[k]), std::bit_cast<u32>(b[k]))
            << what << "[" << k << "] of hit " << hit << ": " << a[k] << " against " << b[k];
}

void expectSame(const Answer& lanes, const Answer& one, int hit)
{
    expectSameBits(lanes.localPoint, one.localPoint, "local point", hit);
    expectSameBits(lanes.hit.point, one.hit.point, "point", hit);
    expectSameBits(lanes.hit.above, one.hit.above, "above", hit);
    expectSameBits(lanes.hit.below, one.hit.below, "below", hit);
    expectSameBits(lanes.hit.geometricNormal, one.hit.geometricNormal, "geometric normal", hit);
    expectSameBits(lanes.hit.shadingNormal, one.hit.shadingNormal, "shading normal", hit);
    expectSameBits(lanes.frame.normal, one.frame.normal, "frame normal", hit);
    expectSameBits(lanes.frame.tangent, one.frame.tangent, "frame tangent", hit);
    expectSameBits(lanes.frame.bitangent, one.frame.bitangent, "frame bitangent", hit);
    EXPECT_EQ(lanes.hit.flags, one.hit.flags) << "hit " << hit;
    EXPECT_EQ(lanes.front, one.front) << "hit " << hit;
    // The comparison covers all kHitUvChannels entries, including channels the mesh does not have.
    EXPECT_EQ(std::memcmp(lanes.uvs, one.uvs, sizeof lanes.uvs), 0) << "UVs of hit " << hit;
}

// The fixture has no state and only passes the mesh case to the test.
class MeshHitLanes : public ::testing::TestWithParam<MeshCase> {};

TEST_P(MeshHitLanes, EqualTheSingleHitFormToTheBit)
{
    const MeshCase& c = GetParam();
    // A fixed seed makes a failing hit come back on the next run.
    PcgRng rng(23, 5);
    std::unique_ptr<Mesh> mesh = gridMesh(c, rng);
    // The lanes may only be given meshes that laneMesh accepts, so the test stops here if this one
    // is refused.
    ASSERT_EQ(laneMesh(mesh.get(), Instance(), nullptr), mesh.get());
    std::vector<std::unique_ptr<Instance>> instances;
    instances.push_back(place(mesh.get(), math::MatT<4, double>::identity(), 0));
    instances.push_back(place(mesh.get(), translation(-3, 1, 0) * rotationZ(0.7) * scaling(1.0, 2.5, 0.5), 1));
    // The negative scale along one axis mirrors the mesh and reverses the turning sense of its
    // faces, so normals have to be oriented with that in mind. The fourth instance is mirrored
    // too, along z.
    instances.push_back(place(mesh.get(), translation(3, 0, 2) * scaling(-1.5, 1.0, 1.0) * rotationX(0.4), 2));
    instances.push_back(
        place(mesh.get(), translation(0, 0, 30) * rotationX(1.1) * rotationZ(-0.3) * scaling(0.8, 1.3, -2.0), 3));

    int checked = 0;
    // The count is checked between batches only, so the loop can end with up to 4031 hits.
    while (checked < 4000) {
        // Batches of every size up to a stage's, mixing the instances.
        const u32 count = 1 + u32(rng.uniformFloat() * 32.0f) % 32;
        std::vector<TraceRayHit> rays(count);
        std::vector<const Instance*> placed(count);
        // These vectors get their full size before any job is made. The jobs hold pointers into
        // them, and growing them later would leave those pointers dangling.
        std::vector<Answer> lanes(count), one(count);
        std::vector<MeshHitJob> jobs;
        for (u32 i = 0; i < count; ++i) {
            rays[i] = randomHit(*mesh, rng);
            placed[i] = instances[std::min<std::size_t>(std::size_t(rng.uniformFloat() * 4.0f), 3)].get();
            Answer& a = lanes[i];
            jobs.push_back(MeshHitJob{mesh.get(), placed[i], &rays[i], nullptr, &a.hit, a.uvs, &a.localPoint,
                                      &a.frame, &a.front});
        }
        hitDetailsLanes(jobs.data(), count);
        for (u32 i = 0; i < count; ++i) {
            Answer& a = one[i];
            // The single-hit form is the reference. It gets the same ray, instance and null last
            // argument as the job did.
            a.front = mesh->hitDetails(a.localPoint, a.hit, a.frame, a.uvs, rays[i], *placed[i], nullptr);
            expectSame(lanes[i], a, checked);
            ++checked;
        }
        // Stops after the first batch that fails, so one mistake does not print thousands of
        // messages.
        if (::testing::Test::HasFailure())
            break;
    }
}

// The last argument turns each case's name into the test's name. GoogleTest requires these to be
// unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(
    Meshes, MeshHitLanes,
    ::testing::Values(MeshCase{"flatQuads", false, false, 0, true, false, 0, false},
                      MeshCase{"flatTriangles", true, false, 0, true, false, 1, false},
                      MeshCase{"smoothQuadsTerminator", false, true, 0, true, false, 2, false},
                      MeshCase{"smoothTrianglesNoTerminator", true, true, 0, false, false, 1, false},
                      MeshCase{"smoothTrianglesFlipped", true, true, 0, true, true, 0, false},
                      MeshCase{"flatDespiteNormals", false, true, 1, true, true, 1, false},
                      MeshCase{"flatQuadsWithoutArea", false, false, 0, true, false, 0, true},
                      MeshCase{"smoothQuadsWithoutArea", false, true, 0, true, false, 1, true}),
    [](const ::testing::TestParamInfo<MeshCase>& info) { return std::string(info.param.name); });

// One batch may hold hits on meshes of every kind: each lane keeps its own
// shading (flat or smooth, quads or triangles, terminator, flipped normals).
// Jobs that leave out their UVs or local point find them untouched and the
// rest of their answers, and every other job's, unchanged.
TEST(MeshHitLanes, EqualTheSingleHitFormWithMeshKindsMixedInABatch)
{
    const MeshCase kinds[] = {{"flatQuads", false, false, 0, true, false, 0, false},
                              {"smoothTrianglesFlipped", true, true, 0, true, true, 1, false},
                              {"smoothQuadsTerminator", false, true, 0, true, false, 2, false},
                              {"flatTriangles", true, false, 0, true, false, 1, false},
                              {"smoothQuadsWithoutArea", false, true, 0, false, false, 1, true}};
    PcgRng rng(41, 9);
    // The marker values cannot be real answers: mesh points stay within [-1, 1] and UVs within [0,
    // 1]. Finding them after the call therefore shows that nothing was written.
    Answer sentinel;
    sentinel.localPoint = math::Vec3f(-7.0f, 13.0f, 0.5f);
    for (u32 k = 0; k < kHitUvChannels; ++k)
        sentinel.uvs[k] = math::Vec2f(-3.0f - float(k), 9.0f + float(k));
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::vector<std::unique_ptr<Instance>> instances;
    for (const MeshCase& c : kinds) {
        meshes.push_back(gridMesh(c, rng));
        // The mesh is added first because its instance points to it. Holding meshes by unique_ptr
        // keeps that address valid while the vector grows. Mesh and instance share an index, so a
        // single kind selects both.
        instances.push_back(place(meshes.back().get(),
                                  translation(0, 1, 2) * rotationZ(0.3 * double(instances.size())) * scaling(1.0, 1.5, -0.5),
                                  u32(instances.size())));
    }
    int checked = 0;
    while (checked < 4000) {
        // The remainder turns a product that rounds up to 32 into 0, so the count stays between 1
        // and 32. Counts that are not multiples of eight leave a last group partly filled.
        const u32 count = 1 + u32(rng.uniformFloat() * 32.0f) % 32;
        std::vector<TraceRayHit> rays(count);
        std::vector<u32> kind(count);
        std::vector<Answer> lanes(count), one(count);
        std::vector<char> noUvs(count), noPoint(count);
        std::vector<MeshHitJob> jobs;
        for (u32 i = 0; i < count; ++i) {
            kind[i] = std::min<u32>(u32(rng.uniformFloat() * float(meshes.size())), u32(meshes.size()) - 1);
            rays[i] = randomHit(*meshes[kind[i]], rng);
            Answer& a = lanes[i];
            // The two choices are drawn separately, so some jobs leave out one answer, some both
            // and some neither.
            noUvs[i] = rng.uniformFloat() < 0.3f;
            noPoint[i] = rng.uniformFloat() < 0.3f;
            // Only the lanes' answers start from the markers. Where UVs are asked for, the final
            // comparison therefore also demands that every channel is written, even for the mesh
            // that has no UVs.
            std::memcpy(a.uvs, sentinel.uvs, sizeof a.uvs);
            a.localPoint = sentinel.localPoint;
            jobs.push_back(MeshHitJob{meshes[kind[i]].get(), instances[kind[i]].get(), &rays[i], nullptr, &a.hit,
                                      noUvs[i] ? nullptr : a.uvs, noPoint[i] ? nullptr : &a.localPoint, &a.frame,
                                      &a.front});
        }
        hitDetailsLanes(jobs.data(), count);
        for (u32 i = 0; i < count; ++i) {
            Answer& a = one[i];
            a.front = meshes[kind[i]]->hitDetails(a.localPoint, a.hit, a.frame, a.uvs, rays[i], *instances[kind[i]],
                                                  nullptr);
            // The lanes' UVs are checked against the markers first. The reference always has UVs,
            // so the markers are then copied over them, which lets expectSame compare the whole
            // answer without a special case.
            if (noUvs[i]) {
                EXPECT_EQ(std::memcmp(lanes[i].uvs, sentinel.uvs, sizeof a.uvs), 0) << "UVs of hit " << checked;
                std::memcpy(a.uvs, sentinel.uvs, sizeof a.uvs);
            }
            if (noPoint[i]) {
                expectSameBits(lanes[i].localPoint, sentinel.localPoint, "unasked local point", checked);
                a.localPoint = sentinel.localPoint;
            }
            expectSame(lanes[i], a, checked);
            ++checked;
        }
        if (::testing::Test::HasFailure())
            break;
    }
}

TEST(MeshHitLanes, TakeOnlyPlainMeshes)
{
    PcgRng rng(3, 9);
    // This mesh is the control: it is accepted, so each refusal below comes from the one thing
    // that was added or changed.
    std::unique_ptr<Mesh> plain = gridMesh(MeshCase{"plain", false, false, 0, true, false, 1, false}, rng);
    const Instance instance;
    EXPECT_EQ(laneMesh(plain.get(), instance, nullptr), plain.get());

    // Tangents of the material's channel are left to the single-hit form.
    std::unique_ptr<Mesh> tangents = gridMesh(MeshCase{"tangents", false, false, 0, true, false, 1, false}, rng);
    // One tangent for each vertex.
    std::vector<math::Vec4f> t(tangents->_vVertices.size(), math::Vec4f(1.0f, 0.0f, 0.0f, 1.0f));
    tangents->_vTangents.assign(t.data(), t.data() + t.size());
    EXPECT_EQ(laneMesh(tangents.get(), instance, nullptr), nullptr);

    // So are meshes traced as another shape, and other surfaces.
    std::unique_ptr<Mesh> delegated = gridMesh(MeshCase{"delegated", false, false, 0, true, false, 0, false}, rng);
    // The delegate is handed over by move, so the mesh owns the sphere from here on.
    delegated->setDelegate(std::make_unique<SphereSurface>());
    EXPECT_EQ(laneMesh(delegated.get(), instance, nullptr), nullptr);
    SphereSurface sphere;
    // A surface that is not a mesh must give null, which tells the caller to use another path.
    EXPECT_EQ(laneMesh(&sphere, instance, nullptr), nullptr);
}

} // namespace
} // namespace ox::tovra::test
