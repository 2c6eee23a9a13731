// Mesh::sampleQuadLight for eight receivers at a time. The light's quad, its
// normals, density and the instance's matrix are the same for every job and
// are spread over the lanes once; each receiver's offset points, normals and
// flags are read as two rows of eight floats and turned into vectors by
// shuffles. Every step of the one-sample form (the quad's half, the point on
// it, its transform, the side test, the distance and direction, the facing
// cosine) then runs on the eight together in the same operation order (no
// fused multiply-adds, square roots and divisions correctly rounded), and the
// answers go back as two rows of the sample record. A receiver on no surface
// or a point nearer than the least distance, which the one-sample form
// answers on other paths, is answered again by that form.

#include "engine/geometry/quad_light_lanes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/geometry/render_instance.h"
#include "engine/runtime/lane_dispatch.h"
#include "engine/runtime/lane_vectors.h"

namespace ox::tovra {

bool quadLightLanesFit(const Mesh& mesh, const Instance& instance)
{
    const LightRecord* L = instance.lightEntry;
    if (!mesh.samplesStoredQuads() || mesh._vQuads.size() != 1 || L == nullptr || L->areas.size() < 1)
        return false;
    return (L->geometry.quads[0].flags & (LightQuad::kNoArea | LightQuad::kTriangle)) == 0;
}

namespace {

using namespace lanes;

// v in every lane, its sign of zero kept (0 + v would make -0 +0). Spread
// from one lane by a shuffle: built lane by lane, the compiler inserts the
// lanes one at a time.
[[gnu::always_inline]] inline F8 splat(float v)
{
    const F4 one{v, 0.0f, 0.0f, 0.0f};
    return __builtin_shufflevector(one, one, 0, 0, 0, 0, 0, 0, 0, 0);
}
[[gnu::always_inline]] inline V3 splat3(const math::Vec3f& v) { return {splat(v.x), splat(v.y), splat(v.z)}; }
[[gnu::always_inline]] inline F8 join(const F4& lo, const F4& hi)
{
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}

// A sampler pair in one eight-byte load and the sample's flags behind it.
[[gnu::always_inline]] inline F4 pairAndFlags(const math::Vec2f& u, u32 flags)
{
    F4 r = loadPair(&u.x);
    r[2] = __builtin_bit_cast(float, flags);
    return r;
}

static_assert(sizeof(SurfaceHit) == 16 * sizeof(float) && std::is_trivially_copyable_v<SurfaceHit>);
static_assert(offsetof(SurfaceHit, above) == 3 * sizeof(float) && offsetof(SurfaceHit, flags) == 15 * sizeof(float));
// The sixteen words the sampler writes, from position to flags, in order.
static_assert(offsetof(LightSample, normal) == offsetof(LightSample, position) + 3 * sizeof(float) &&
              offsetof(LightSample, direction) == offsetof(LightSample, position) + 6 * sizeof(float) &&
              offsetof(LightSample, uv) == offsetof(LightSample, position) + 9 * sizeof(float) &&
              offsetof(LightSample, pdf) == offsetof(LightSample, position) + 11 * sizeof(float) &&
              offsetof(LightSample, geometryFactor) == offsetof(LightSample, position) + 12 * sizeof(float) &&
              offsetof(LightSample, distance) == offsetof(LightSample, position) + 13 * sizeof(float) &&
              offsetof(LightSample, primitive) == offsetof(LightSample, position) + 14 * sizeof(float) &&
              offsetof(LightSample, flags) == offsetof(LightSample, position) + 15 * sizeof(float) &&
              std::is_trivially_copyable_v<LightSample>);

// A job's answer from the one-sample form.
bool oneSample(const Mesh& mesh, const QuadLightJob& job)
{
    LightSample& sample = *job.sample;
    return mesh.sampleQuadLight(sample, *job.receiver, 0.0f, *job.u) & (sample.pdf > 0.0f) &
           sample.onShadingSide(*job.shadingNormal);
}

[[gnu::always_inline]] inline void sampleAll(const Mesh& mesh, const Instance& instance, const QuadLightJob* jobs,
                                             u32 count, bool* drawn)
{
    const LightQuad& q = instance.lightEntry->geometry.quads[0];
    const V3 a = splat3(q.a), b = splat3(q.b), c = splat3(q.c), d = splat3(q.d);
    const V3 firstNormal = splat3(q.firstNormal), secondNormal = splat3(q.secondNormal);
    const F8 pdf = splat(q.pdf);
    const bool untransformed = (q.flags & LightQuad::kUntransformed) != 0;
    // The instance's matrix, for a light its transform moves.
    const math::MatT<4, float>& xf = instance.xformF;
    F8 m[3][4] = {};
    if (!untransformed)
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k)
                m[r][k] = splat(xf[r][k]);
    const F8 one = splat(1.0f);
    for (u32 first = 0; first < count; first += kLanes) {
        const u32 used = count - first < kLanes ? count - first : kLanes;
        // Each receiver as two rows (its hit record) and a third of its
        // pair, sample flags and shading normal; spare lanes repeat the
        // first job.
        F8 rows[3][kLanes];
        for (u32 j = 0; j < kLanes; ++j) {
            const QuadLightJob& job = jobs[first + (j < used ? j : 0)];
            const char* hit = reinterpret_cast<const char*>(job.receiver);
            rows[0][j] = load8(reinterpret_cast<const float*>(hit));
            rows[1][j] = load8(reinterpret_cast<const float*>(hit + sizeof(F8)));
            rows[2][j] = join(pairAndFlags(*job.u, job.sample->flags), row3(*job.shadingNormal));
        }
        F8 cols[3][8];
        for (int h = 0; h < 3; ++h)
            transpose8(rows[h], cols[h]);
        const V3 above{cols[0][3], cols[0][4], cols[0][5]};
        const V3 below{cols[0][6], cols[0][7], cols[1][0]};
        const V3 geometric{cols[1][1], cols[1][2], cols[1][3]};
        const V3 shading{cols[1][4], cols[1][5], cols[1][6]};
        const I8 hitFlags = __builtin_bit_cast(I8, cols[1][7]);
        const F8 ux = cols[2][0], uy = cols[2][1];
        const I8 flags = __builtin_bit_cast(I8, cols[2][2]);
        const V3 frameNormal{cols[2][4], cols[2][5], cols[2][6]};

        // The point on the quad's half a-b-d (u.x + u.y <= 1) or c-d-b.
        const F8 w0 = one - ux - uy;
        const I8 firstHalf = w0 >= F8{};
        const F8 w1 = ux + uy - one, w2 = one - ux, w3 = one - uy;
        const V3 p1 = add(add(mul(a, w0), mul(b, ux)), mul(d, uy));
        const V3 p2 = add(add(mul(c, w1), mul(d, w2)), mul(b, w3));
        const V3 p = select(firstHalf, p1, p2);
        V3 point;
        if (untransformed) {
            point = add(p, V3{F8{}, F8{}, F8{}});
        } else {
            point = {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                     m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                     m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
        }
        // The folded side test from the accepted side's offset point.
        const I8 acceptFront = (flags & i32(LightSample::kAcceptFront)) != 0;
        const V3 offset = sub(point, select(acceptFront, above, below));
        const V3 side = select(hitFlags == i32(SurfaceHit::kShadingNormal), shading, geometric);
        const I8 front = dot(offset, side) > F8{};
        const I8 needs = front ? I8{} + i32(LightSample::kAcceptFront) : I8{} + i32(LightSample::kAcceptBack);
        const I8 sideAccepted = (flags & needs) != 0;
        const I8 outFlags = ((flags | i32(LightSample::kPerArea)) & ~i32(LightSample::kFront)) |
                            (front & i32(LightSample::kFront));
        const F8 distance = sqrt8(dot(offset, offset));
        const V3 direction = mul(offset, one / distance);
        const V3 normal = select(firstHalf, firstNormal, secondNormal);
        const F8 cosine = -dot(normal, direction);
        const F8 geometryFactor = cosine / (distance * distance);
        // The sampler's answer, the density's and the shading side's.
        const F8 shadingCosine = dot(frameNormal, direction);
        const I8 onSide = front ? shadingCosine >= splat(light_sample_detail::kMinCosine)
                                : shadingCosine < splat(-light_sample_detail::kMinCosine);
        const I8 answer = sideAccepted & (cosine >= splat(light_sample_detail::kMinCosine)) & (pdf > F8{}) & onSide;
        // The one-sample form answers a receiver on no surface and a point
        // nearer than the least distance on paths of their own.
        const I8 redo = (hitFlags == i32(SurfaceHit::kNoSurface)) |
                        ~(distance >= splat(light_sample_detail::kMinDistance));

        // Back to one row per sample, in the record's field order.
        const F8 outColumns[2][8] = {
            {point.x, point.y, point.z, normal.x, normal.y, normal.z, direction.x, direction.y},
            {direction.z, ux, uy, pdf, geometryFactor, distance, F8{}, __builtin_bit_cast(F8, outFlags)}};
        F8 outRows[2][8];
        transpose8(outColumns[0], outRows[0]);
        transpose8(outColumns[1], outRows[1]);
        const bool anyRedo = anySet(redo);
        for (u32 j = 0; j < used; ++j) {
            const QuadLightJob& job = jobs[first + j];
            if (anyRedo && redo[j] != 0) {
                drawn[first + j] = oneSample(mesh, job);
                continue;
            }
            // Each row copied from a vector value: a copy from the row array
            // itself is made two 16-byte moves.
            char* out = reinterpret_cast<char*>(&job.sample->position);
            const F8 row0 = outRows[0][j], row1 = outRows[1][j];
            std::memcpy(out, &row0, sizeof row0);
            std::memcpy(out + sizeof row0, &row1, sizeof row1);
            drawn[first + j] = answer[j] != 0;
        }
    }
}

[[gnu::target("avx2")]] void sampleAvx2(const Mesh& mesh, const Instance& instance, const QuadLightJob* jobs,
                                        u32 count, bool* drawn)
{
    sampleAll(mesh, instance, jobs, count, drawn);
}

void samplePortable(const Mesh& mesh, const Instance& instance, const QuadLightJob* jobs, u32 count, bool* drawn)
{
    sampleAll(mesh, instance, jobs, count, drawn);
}

} // namespace

// Wider vectors where the processor has them; the bits are the same either
// way.
void sampleQuadLightLanes(const Mesh& mesh, const Instance& instance, const QuadLightJob* jobs, u32 count,
                          bool* drawn)
{
    if (!quadLightLanesFit(mesh, instance)) {
        // A light that changed since its caller looked: one sample at a time.
        for (u32 k = 0; k < count; ++k)
            drawn[k] = oneSample(mesh, jobs[k]);
        return;
    }
    if (avx2Lanes())
        sampleAvx2(mesh, instance, jobs, count, drawn);
    else
        samplePortable(mesh, instance, jobs, count, drawn);
}

} // namespace ox::tovra
