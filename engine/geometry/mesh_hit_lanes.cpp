// Mesh::hitDetails for eight hits at a time. The few inputs of a hit (its
// normal, corners and weights, the instance's matrices, the ray) are gathered
// into one vector per quantity; then every step of the single-hit form runs
// on the eight together, in the same operation order (no fused multiply-adds,
// no reassociation, square roots and divisions correctly rounded in both), so
// each hit gets the bits the single-hit form gives it. The branches of that
// form become selects: flat and smooth shading, the face normal of a true
// quad, the lifted offset points of the smooth terminator, the frame's two
// builders. The rare cases that need more (a face without area, a normal too
// short to normalise) are answered again by the single-hit form. UVs are
// interpolated one hit at a time: they are loads and a few products each.

#include "engine/geometry/mesh_hit_lanes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <typeinfo>

#include <xmmintrin.h>

#include "engine/geometry/render_instance.h"
#include "engine/runtime/lane_dispatch.h"
#include "engine/runtime/lane_vectors.h"

namespace ox::tovra {

namespace {

using namespace lanes;
using U4 = std::uint32_t __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

// A 3 x 3 (or 3 x 4) block of a float matrix, one vector per element.
struct M34 {
    F8 m[3][4];
};
// Mᵀ·n (transposeTimes).
[[gnu::always_inline]] inline V3 transposeTimes(const M34& m, const V3& n)
{
    return {m.m[0][0] * n.x + m.m[1][0] * n.y + m.m[2][0] * n.z, m.m[0][1] * n.x + m.m[1][1] * n.y + m.m[2][1] * n.z,
            m.m[0][2] * n.x + m.m[1][2] * n.y + m.m[2][2] * n.z};
}
// M·p with translation (affineTimes).
[[gnu::always_inline]] inline V3 affineTimes(const M34& m, const V3& p)
{
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

// The inputs of eight hits: one row of eight floats per hit and group of
// quantities, turned into one vector per quantity where a step first needs
// it (fewer vectors are then live at once), and the matrices.
struct Gathered {
    // The hits' instances, whose inverse matrices are turned into one vector
    // per element once the rows are read, and whose matrices are read where
    // the point needs them.
    const Instance* instance[kLanes];
    // Direction and distance, normal; points 0-1, with x and y of vertex
    // normal 2 behind each; point 2, weights, flags; vertex normals 0-1, with
    // z of vertex normal 2 behind the first; quad points 0-1; quad points 2-3.
    // The third vertex normal fills free columns: a row of its own would cost
    // a transpose of its own.
    F8 rows[6][kLanes];
    bool anySmooth, anyFlatQuad, anyTerminator;
};

// Bits of the flag word each lane carries through the gather.
constexpr u32 kSmoothBit = 1, kTerminatorBit = 2, kFlatQuadBit = 4, kQuadBit = 8;

// The corners Mesh::cornersAt gives: the three indices (the fourth lane a
// copy of the third), with a quad's half chosen by masks (which half a hit
// lies in follows no pattern a branch could learn), and (1 - u - v, u, v, 0).
// Those are the weights of a triangle and of a quad's first half; the second
// half's are worked out across the lanes, or by weightsOf for the few hits
// that ask for their corners.
struct LaneCorners {
    U4 index;
    F4 uvw;
    u32 quad; // kQuadBit or 0
};
[[gnu::always_inline]] inline LaneCorners cornersOf(const Mesh& m, const TraceHit& h)
{
    // (0, u, v, 0) from one eight-byte load, the first lane put in after.
    static_assert(offsetof(TraceHit, v) == offsetof(TraceHit, u) + sizeof(float));
    const F4 uv = loadPair(&h.u);
    const float u = uv[0], v = uv[1];
    F4 uvw = __builtin_shufflevector(uv, uv, 2, 0, 1, 2);
    uvw[0] = 1.0f - u - v;
    if (!m._vTriangles.empty()) {
        const math::Vec3u& t = m._vTriangles[h.primitiveId];
        return {U4{t.x, t.y, t.z, t.z}, uvw, 0u};
    }
    const math::Vec4u& q = m._vQuads[h.primitiveId];
    U4 corners;
    static_assert(sizeof(math::Vec4u) == sizeof corners);
    std::memcpy(&corners, &q, sizeof corners);
    const float w = uvw[0];
    const I4 first = F4{w, w, w, w} >= 0.0f;
    // The first half (x, y, w), the second (z, w, y).
    const U4 index = first ? __builtin_shufflevector(corners, corners, 0, 1, 3, 3)
                           : __builtin_shufflevector(corners, corners, 2, 3, 1, 1);
    return {index, uvw, kQuadBit};
}
// A quad's second half weighs its corners (u + v - 1, 1 - u, 1 - v), each
// difference as the one-hit form rounds it.
[[gnu::always_inline]] inline F4 weightsOf(const LaneCorners& c)
{
    if (c.quad == 0 || c.uvw[0] >= 0.0f)
        return c.uvw;
    return F4{c.uvw[1] + c.uvw[2] - 1.0f, 1.0f - c.uvw[1], 1.0f - c.uvw[2], 0.0f};
}

// A row put in as its two halves: two 16-byte stores, where joining the
// halves in a register first costs a shuffle and two moves. The rows are
// read back whole only once every lane's gather is done.
[[gnu::always_inline]] inline void putRow(F8& row, const F4& lo, const F4& hi)
{
    std::memcpy(reinterpret_cast<char*>(&row), &lo, sizeof lo);
    std::memcpy(reinterpret_cast<char*>(&row) + sizeof lo, &hi, sizeof hi);
}
// Sixteen bytes from p: a 3-vector and the four bytes behind it, in a column
// that only shuffles move and nothing reads.
[[gnu::always_inline]] inline F4 load4(const void* p)
{
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// What a hit's normal and u are xor-ed with: nothing, or the normal's sign
// bits when the mesh's normals are flipped.
constexpr U4 kFlipMasks[2] = {U4{0u, 0u, 0u, 0u}, U4{0x80000000u, 0x80000000u, 0x80000000u, 0u}};

// g's rows from the group's jobs 0 .. used - 1, and the corners of
// each hit whose UVs are asked for (spare lanes repeat the first hit's rows
// and matrices, and zero quad rows). Each hit's values are written as rows
// of eight floats, half a row at a time, and turned into vectors by
// shuffles: written a float at a time and read back a vector at a time, they
// would wait for every store to reach the cache.
[[gnu::always_inline]] inline void gatherEight(Gathered& g, PrimitiveCorners (&corners)[kLanes],
                                               const MeshHitJob* group, u32 used)
{
    F8 (&rows)[6][kLanes] = g.rows;
    u32 anyFlags = 0;
    u32 flatQuadLanes = 0;
    // At least one lane is used.
    u32 j = 0;
    do {
        const MeshHitJob& job = group[j];
        const Mesh& m = *job.mesh;
        const TraceRayHit& rh = *job.rayHit;
        const TraceHit& h = rh.hit;
        const LaneCorners lane = cornersOf(m, h);
        const u32 index[3] = {lane.index[0], lane.index[1], lane.index[2]};
        // The corners as a record only for the hits whose UVs are asked for.
        if (job.uvs != nullptr) {
            PrimitiveCorners& c = corners[j];
            const F4 weights = weightsOf(lane);
            for (int k = 0; k < 3; ++k) {
                c.index[k] = index[k];
                c.weight[k] = weights[k];
            }
        }
        // The flipped normal is the negated one: its sign bits turned. The
        // normal is read as one group with u behind it, and the direction
        // with the time behind it, which the far distance then replaces.
        static_assert(offsetof(TraceHit, normalX) == 0 && offsetof(TraceHit, u) == 12 && alignof(TraceHit) >= 16);
        static_assert(offsetof(TraceRay, directionX) == 16 && offsetof(TraceRay, time) == 28 &&
                      alignof(TraceRay) >= 16);
        U4 normalBits;
        std::memcpy(&normalBits, &h.normalX, sizeof normalBits);
        const F4 ng = __builtin_bit_cast(F4, normalBits ^ kFlipMasks[m.options.flipNormals ? 1 : 0]);
        F4 dir = load4(&rh.ray.directionX);
        dir[3] = rh.ray.farDistance;
        putRow(rows[0][j], dir, ng);
        g.instance[j] = job.instance;
        const math::Vec3f* vertices = m._vVertices.data();
        const bool smooth = m.smoothNormals();
        F4 p0 = row3(vertices[index[0]]), p1 = row3(vertices[index[1]]);
        u32 flags = (smooth ? kSmoothBit : 0u) | lane.quad;
        if (smooth && m.options.smoothTerminator)
            flags |= kTerminatorBit;
        if (smooth) {
            const math::Vec3f* normals = m._vNormals.data();
            const math::Vec3f& n2 = normals[index[2]];
            p0[3] = n2.x;
            p1[3] = n2.y;
            F4 n0 = row3(normals[index[0]]);
            n0[3] = n2.z;
            putRow(rows[3][j], n0, row3(normals[index[1]]));
        } else {
            rows[3][j] = F8{};
        }
        putRow(rows[1][j], p0, p1);
        if (!smooth && m._vTriangles.empty()) {
            const math::Vec4u& q = m._vQuads[h.primitiveId];
            if (q.z != q.w) {
                flags |= kFlatQuadBit;
                putRow(rows[4][j], row3(vertices[q.x]), row3(vertices[q.y]));
                putRow(rows[5][j], row3(vertices[q.z]), row3(vertices[q.w]));
                flatQuadLanes |= 1u << j;
            }
        }
        anyFlags |= flags;
        F4 uvwFlags = lane.uvw;
        uvwFlags[3] = __builtin_bit_cast(float, flags);
        putRow(rows[2][j], row3(vertices[index[2]]), uvwFlags);
    } while (++j < used);
    for (; j < kLanes; ++j) {
        for (int k = 0; k < 4; ++k)
            rows[k][j] = rows[k][0];
        g.instance[j] = g.instance[0];
    }
    g.anySmooth = (anyFlags & kSmoothBit) != 0;
    g.anyTerminator = (anyFlags & kTerminatorBit) != 0;
    g.anyFlatQuad = flatQuadLanes != 0;
    if (flatQuadLanes != 0) {
        // The quad rows only of the lanes that wrote them; the others' are
        // zeros, as the lanes' selects expect.
        for (u32 k = 0; k < kLanes; ++k)
            if ((flatQuadLanes & (1u << k)) == 0)
                rows[4][k] = rows[5][k] = F8{};
    }
}

// Rows 0-2 of eight lanes' matrices as one vector per element: each row read
// whole, the eight rows of a row number turned into columns by shuffles.
[[gnu::always_inline]] inline void transposeRows(M34& out, const Instance* const (&instance)[kLanes],
                                                 math::MatT<4, float> Instance::*matrix)
{
    const math::MatT<4, float>* m[kLanes];
    for (u32 j = 0; j < kLanes; ++j)
        m[j] = &(instance[j]->*matrix);
    for (int r = 0; r < 3; ++r) {
        F8 A[4];
        for (int j = 0; j < 4; ++j) {
            F4 lo, hi;
            std::memcpy(&lo, &m[j]->m[r], sizeof lo);
            std::memcpy(&hi, &m[j + 4]->m[r], sizeof hi);
            A[j] = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
        }
        const F8 t0 = __builtin_shufflevector(A[0], A[1], 0, 8, 1, 9, 4, 12, 5, 13);
        const F8 t1 = __builtin_shufflevector(A[0], A[1], 2, 10, 3, 11, 6, 14, 7, 15);
        const F8 t2 = __builtin_shufflevector(A[2], A[3], 0, 8, 1, 9, 4, 12, 5, 13);
        const F8 t3 = __builtin_shufflevector(A[2], A[3], 2, 10, 3, 11, 6, 14, 7, 15);
        out.m[r][0] = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
        out.m[r][1] = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
        out.m[r][2] = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
        out.m[r][3] = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    }
}

// What eight hits answer.
struct Answers {
    V3 point, above, below, n, s, local;
    V3 tangent, bitangent; // of the frame, whose normal is s
    I8 front, shadingFlag;
    I8 redo; // lanes the single-hit form answers again
};

// The unit vector of v (safeNormalize) where its squared length reaches
// 2^-126; other lanes are marked in redo.
[[gnu::always_inline]] inline V3 normalizeOrRedo(const V3& v, I8& redo)
{
    const F8 len2 = dot(v, v);
    redo |= ~(len2 >= 1.17549435e-38f);
    return mul(v, 1.0f / sqrt8(len2));
}

// A transposed row holds two three-vectors of each hit: columns 0-2 and 4-6.
[[gnu::always_inline]] inline V3 firstOfRow(const F8 (&cols)[8]) { return V3{cols[0], cols[1], cols[2]}; }
[[gnu::always_inline]] inline V3 secondOfRow(const F8 (&cols)[8]) { return V3{cols[4], cols[5], cols[6]}; }

[[gnu::always_inline]] inline void hitFrames(Answers& a, const Gathered& g)
{
    a.redo = I8{};
    M34 mi;
    transposeRows(mi, g.instance, &Instance::inverseXformF);
    F8 cols[8];
    // 1. Geometric normal, facing the ray's origin.
    transpose8(g.rows[0], cols);
    const V3 dir{cols[0], cols[1], cols[2]};
    const F8 distance = cols[3];
    V3 n = transposeTimes(mi, secondOfRow(cols));
    a.redo |= ~(dot(n, n) > 0.0f); // a face without area
    n = normalizeOrRedo(n, a.redo);
    a.front = ~(dot(n, dir) > 0.0f);
    n = select(a.front, n, neg(n));

    // 2-3. Local and world point, offset points.
    V3 corner[3];
    F8 weight[3];
    transpose8(g.rows[1], cols);
    corner[0] = firstOfRow(cols);
    corner[1] = secondOfRow(cols);
    const F8 normal2x = cols[3], normal2y = cols[7];
    transpose8(g.rows[2], cols);
    corner[2] = firstOfRow(cols);
    // The lanes' flags, from the column behind (1 - u - v, u, v).
    const I8 flags = __builtin_bit_cast(I8, cols[7]);
    const I8 smooth = (flags & i32(kSmoothBit)) != 0;
    const I8 terminator = (flags & i32(kTerminatorBit)) != 0;
    const I8 flatQuad = (flags & i32(kFlatQuadBit)) != 0;
    {
        const F8 w = cols[4], u = cols[5], v = cols[6];
        const I8 second = ((flags & i32(kQuadBit)) != 0) & ~(w >= 0.0f);
        weight[0] = second ? u + v - 1.0f : w;
        weight[1] = second ? 1.0f - u : u;
        weight[2] = second ? 1.0f - v : v;
    }
    V3 p{F8{}, F8{}, F8{}};
    for (int k = 0; k < 3; ++k)
        p = add(p, mul(corner[k], weight[k]));
    a.local = p;
    M34 mf;
    transposeRows(mf, g.instance, &Instance::xformF);
    const V3 w = affineTimes(mf, p);
    const F8 m = max8(max8(abs8(w.x), abs8(w.y)), max8(abs8(w.z), distance));
    F8 eps = m * kRayOffsetScale;
    eps = eps >= kMinRayOffset ? eps : kMinRayOffset;
    a.point = w;
    a.above = add(w, mul(n, eps));
    a.below = sub(w, mul(n, eps));

    // 4. Flat: a true quad shades with its face normal.
    V3 s = n;
    if (g.anyFlatQuad) {
        V3 q[4];
        transpose8(g.rows[4], cols);
        q[0] = firstOfRow(cols);
        q[1] = secondOfRow(cols);
        transpose8(g.rows[5], cols);
        q[2] = firstOfRow(cols);
        q[3] = secondOfRow(cols);
        const V3 e1 = sub(q[1], q[0]);
        const V3 e2 = sub(q[2], q[0]);
        const V3 e3 = sub(q[3], q[0]);
        const V3 qn = transposeTimes(mi, add(cross(e1, e2), cross(e2, e3)));
        const F8 qn2 = dot(qn, qn);
        const F8 len = sqrt8(qn2);
        V3 f{qn.x / len, qn.y / len, qn.z / len};
        f = select(dot(f, n) < 0.0f, neg(f), f);
        s = select(flatQuad & (qn2 > 0.0f), f, s);
    }

    // 5. Smooth: the interpolated vertex normal in n's hemisphere.
    a.shadingFlag = terminator;
    if (g.anySmooth) {
        V3 vn[3];
        transpose8(g.rows[3], cols);
        vn[0] = firstOfRow(cols);
        vn[1] = secondOfRow(cols);
        vn[2] = V3{normal2x, normal2y, cols[3]};
        V3 sn{F8{}, F8{}, F8{}};
        for (int k = 0; k < 3; ++k)
            sn = add(sn, mul(vn[k], weight[k]));
        sn = transposeTimes(mi, sn);
        I8 tiny{};
        sn = normalizeOrRedo(sn, tiny);
        a.redo |= tiny & smooth;
        const I8 flip = dot(sn, n) < 0.0f;
        sn = select(flip, neg(sn), sn);
        s = select(smooth, sn, s);

        // 6. The offset points lifted towards the smooth surface the vertex
        // normals describe.
        if (g.anyTerminator) {
            const F8 orient = flip ? F8{} - 1.0f : F8{} + 1.0f;
            V3 pa{F8{}, F8{}, F8{}};
            V3 pb{F8{}, F8{}, F8{}};
            for (int k = 0; k < 3; ++k) {
                const V3 nk = mul(vn[k], orient);
                const F8 delta = dot(sub(p, corner[k]), nk);
                pa = add(pa, mul(sub(corner[k], mul(nk, min8(delta, F8{}))), weight[k]));
                pb = add(pb, mul(sub(corner[k], mul(nk, max8(delta, F8{}))), weight[k]));
            }
            const V3 lift = sub(a.above, w);
            const F8 e = sqrt8(dot(lift, lift));
            a.above = select(terminator, add(affineTimes(mf, pa), mul(n, e)), a.above);
            a.below = select(terminator, sub(affineTimes(mf, pb), mul(n, e)), a.below);
        }
    }

    // 9. Frame from s and the tangent (0, 0, 1) of sign 1 a mesh without
    // tangents gives: bitangent normalise(t x s), else the frame of s alone.
    const F8 zero{};
    const F8 one = zero + 1.0f;
    const V3 t{zero, zero, one};
    const V3 c = cross(t, s);
    const F8 len = sqrt8(c.x * c.x + c.y * c.y + c.z * c.z);
    const I8 given = len >= 1e-6f;
    const V3 bt = mul(c, 1.0f / len);
    const V3 tt = cross(s, bt);
    // The frame of s alone (buildFromNormal).
    const I8 leanX = abs8(s.x) >= abs8(s.y);
    const F8 k1 = 1.0f / sqrt8(s.x * s.x + s.z * s.z);
    const F8 k2 = sqrt8(s.y * s.y + s.z * s.z);
    const V3 ft{leanX ? s.z * k1 : zero, leanX ? zero : s.z / k2, leanX ? -s.x * k1 : -s.y / k2};
    const V3 fb{s.y * ft.z - s.z * ft.y, s.z * ft.x - s.x * ft.z, s.x * ft.y - s.y * ft.x};
    a.tangent = select(given, tt, ft);
    a.bitangent = select(given, bt, fb);
    a.n = n;
    a.s = s;
}

} // namespace

const Mesh* laneMesh(const Intersector* intersector, const Instance& instance, const Material* material)
{
    if (typeid(*intersector) != typeid(Mesh))
        return nullptr;
    const Mesh* mesh = static_cast<const Mesh*>(intersector);
    if (mesh->renderAsDelegate != nullptr)
        return nullptr;
    if (!mesh->_vTangents.empty() && Intersector::tangentChannel(instance, material) < mesh->options.uvChannelCount)
        return nullptr;
    return mesh;
}

namespace {

[[gnu::always_inline]] inline void hitDetailsAll(const MeshHitJob* jobs, u32 count)
{
    for (u32 first = 0; first < count; first += kLanes) {
        const u32 used = count - first < kLanes ? count - first : kLanes;
        // The eight jobs are indexed from their group's own pointer: as
        // first + j, each index would be formed again from values kept on
        // the stack.
        const MeshHitJob* const group = jobs + first;
        Gathered g;
        PrimitiveCorners corners[kLanes];
        gatherEight(g, corners, group, used);
        Answers a;
        hitFrames(a, g);
        // The answers turned back into one row per hit by shuffles, in the
        // field order of SurfaceHit and of the frame.
        const F8 flag = __builtin_bit_cast(F8, a.shadingFlag != 0 ? I8{} + i32(SurfaceHit::kShadingNormal)
                                                                  : I8{} + i32(SurfaceHit::kGeometricNormal));
        const F8 hitColumns[2][8] = {
            {a.point.x, a.point.y, a.point.z, a.above.x, a.above.y, a.above.z, a.below.x, a.below.y},
            {a.below.z, a.n.x, a.n.y, a.n.z, a.s.x, a.s.y, a.s.z, flag}};
        const F8 frameColumns[8] = {a.s.x,       a.s.y,       a.s.z,       a.tangent.x,
                                    a.tangent.y, a.tangent.z, a.bitangent.x, a.bitangent.y};
        // One array for the three: each hit's rows are then read at fixed
        // offsets from one place, where three arrays' places were kept on
        // the stack and read again for every hit.
        F8 rows[3][8];
        transpose8(hitColumns[0], rows[0]);
        transpose8(hitColumns[1], rows[1]);
        transpose8(frameColumns, rows[2]);
        // The frame's last word and the local point, which few hits ask
        // for, are read from their columns one lane at a time.
        const F8 bitangentZ = a.bitangent.z;
        const V3 local = a.local;
        static_assert(sizeof(SurfaceHit) == 16 * sizeof(float) && std::is_trivially_copyable_v<SurfaceHit>);
        static_assert(sizeof(ShadingFrame) == 9 * sizeof(float) && std::is_trivially_copyable_v<ShadingFrame>);
        // As a lane each, a hit's word is one compare with memory; as bits,
        // a load, a shift and a mask.
        const I8 front8 = a.front;
        for (u32 j = 0; j < used; ++j) {
            // The job's fields are read before the first store, which could
            // otherwise be taken to overwrite them.
            const MeshHitJob& job = group[j];
            char* const hit = reinterpret_cast<char*>(job.hit);
            ShadingFrame* const frame = job.frame;
            math::Vec3f* const localPoint = job.localPoint;
            math::Vec2f* const uvs = job.uvs;
            bool* const front = job.front;
            const Mesh* const mesh = job.mesh;
            // One unaligned store a row (the records are not 32-byte
            // aligned), each from a vector value: a copy from the row array
            // itself is made two 16-byte moves.
            const F8 hitRow0 = rows[0][j], hitRow1 = rows[1][j], frameRow = rows[2][j];
            std::memcpy(hit, &hitRow0, sizeof hitRow0);
            std::memcpy(hit + sizeof hitRow0, &hitRow1, sizeof hitRow1);
            std::memcpy(reinterpret_cast<char*>(frame), &frameRow, sizeof frameRow);
            frame->bitangent.z = bitangentZ[j];
            if (localPoint)
                *localPoint = math::Vec3f(local.x[j], local.y[j], local.z[j]);
            *front = front8[j] != 0;
            if (uvs)
                mesh->uvChannelsAt(uvs, corners[j]);
        }
        // The lanes the single-hit form answers again, over every answer the
        // lanes wrote for them: the unread ones go to scratch.
        for (u32 redo = laneBits(a.redo) & ((2u << (used - 1)) - 1u); redo != 0; redo &= redo - 1u) {
            const MeshHitJob& job = group[__builtin_ctz(redo)];
            math::Vec3f point;
            math::Vec2f uvs[kHitUvChannels];
            *job.front = job.mesh->Mesh::hitDetails(job.localPoint ? *job.localPoint : point, *job.hit, *job.frame,
                                                    job.uvs ? job.uvs : uvs, *job.rayHit, *job.instance,
                                                    job.material);
        }
    }
}

[[gnu::target("avx2")]] void hitDetailsAvx2(const MeshHitJob* jobs, u32 count) { hitDetailsAll(jobs, count); }

void hitDetailsPortable(const MeshHitJob* jobs, u32 count) { hitDetailsAll(jobs, count); }

} // namespace

// Wider vectors where the processor has them; the bits are the same either
// way.
void hitDetailsLanes(const MeshHitJob* jobs, u32 count)
{
    if (avx2Lanes())
        hitDetailsAvx2(jobs, count);
    else
        hitDetailsPortable(jobs, count);
}

} // namespace ox::tovra
