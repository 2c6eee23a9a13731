// The cosine lobe's continuation for eight paths at a time. Each job's pair
// and frames are gathered into one vector per quantity; then every step of the
// one-path form runs on the eight together in the same operation order (no
// fused multiply-adds, no reassociation, square roots and divisions correctly
// rounded in both), so each path gets the bits the one-path form gives it.
// The sine and cosine are ox::math::sinCosTurn's, step for step, with the
// quadrant placed on the bits of all eight lanes.

#include "engine/materials/lambert_lanes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#include <xmmintrin.h>

#include <ox/sin_cos.h>

#include "engine/materials/lambert.h"
#include "engine/runtime/lane_dispatch.h"
#include "engine/runtime/lane_vectors.h"

namespace ox::tovra {

namespace {

using namespace lanes;
constexpr float kInvPi = 0.31830987f;

// sinCosTurn on eight turns.
[[gnu::always_inline]] inline void sinCosTurn8(const F8& turns, F8& s, F8& c)
{
    const F8 big = turns * 4.0f + math::detail::kSinCosRound;
    const U8 q = __builtin_bit_cast(U8, big);
    const F8 quarters = big - math::detail::kSinCosRound;
    const F8 r = turns - quarters * 0.25f;
    const F8 t = r * r;
    const F8 ps =
        r * 6.28318548f + r * (-1.74845553e-07f + t * (-41.341671f + t * (81.5937653f + t * -75.4454803f)));
    const F8 pc = 1.0f + t * (-19.7392082f + t * (64.9393234f + t * (-85.4432373f + t * 59.2291412f)));
    // placeQuadrant: odd quadrants swap, 2 and 3 negate the sine, 1 and 2
    // the cosine.
    const U8 swap = 0u - (q & 1u);
    const U8 sb = __builtin_bit_cast(U8, ps);
    const U8 cb = __builtin_bit_cast(U8, pc);
    const U8 sinBits = (sb & ~swap) | (cb & swap);
    const U8 cosBits = (cb & ~swap) | (sb & swap);
    s = __builtin_bit_cast(F8, sinBits ^ ((q & 2u) << 30));
    c = __builtin_bit_cast(F8, cosBits ^ (((q + 1u) & 2u) << 30));
}

// Jobs first .. first + used - 1 (at most eight). Inline into each clone:
// the vectors are passed between helpers of one target only.
[[gnu::always_inline]] inline void cosineLobeEight(const CosineLobeJob* jobs, CosineLobeTurns& out, u32 first,
                                                   u32 used)
{
    // Each job's fields are read as rows of eight floats and turned into
    // vectors by shuffles: written a float at a time and read back a vector
    // at a time, they would wait for every store to reach the cache. The
    // eight jobs are indexed from their group's own pointer: as first + j,
    // each index would be formed again in 32 bits.
    const CosineLobeJob* group = jobs + first;
    auto jobAt = [&](u32 j) -> const CosineLobeJob& { // spare lanes repeat the first job
        return group[used == kLanes || j < used ? j : 0];
    };
    // The weights' sums first, on their own: their rows then do not stay in
    // the registers beside the frames' and spill.
    {
        F8 weightRows[kLanes], wt[8];
        for (u32 j = 0; j < kLanes; ++j)
            weightRows[j] = load8(&(*jobAt(j).weight)[0]);
        transpose8(weightRows, wt);
        // Lanes8::sum: from +0, the lanes in order.
        F8 sum = F8{} + wt[0];
        for (int k = 1; k < 8; ++k)
            sum = sum + wt[k];
        std::memcpy(out.weightSum + first, &sum, sizeof sum);
    }
    // The rest of a row: the job's last sixteen bytes, the weight's pointer
    // and the pair, in one load, then the geometric normal and the frame's
    // last float. A pair loaded on its own, and a low half built in
    // registers, are each moved once more before the halves are joined. The
    // pointer's two columns are never read.
    static_assert(offsetof(CosineLobeJob, u) == offsetof(CosineLobeJob, weight) + 8 &&
                  sizeof(CosineLobeJob) == offsetof(CosineLobeJob, u) + sizeof(math::Vec2f));
    F8 frameRows[kLanes], restRows[kLanes];
    for (u32 j = 0; j < kLanes; ++j) {
        const CosineLobeJob& job = jobAt(j);
        const float* f = job.frame->data(); // normal, tangent, bitangent
        frameRows[j] = load8(f);
        F4 lo;
        std::memcpy(&lo, reinterpret_cast<const char*>(&job) + offsetof(CosineLobeJob, weight), sizeof lo);
        F4 hi = row3(*job.geometricNormal);
        hi[3] = f[8];
        restRows[j] = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    F8 fr[8], rest[8];
    transpose8(frameRows, fr);
    transpose8(restRows, rest);
    const V3 n{fr[0], fr[1], fr[2]};
    const V3 t{fr[3], fr[4], fr[5]};
    const V3 b{fr[6], fr[7], rest[7]};
    const V3 g{rest[4], rest[5], rest[6]};
    const F8 ux = rest[2];
    const F8 uy = rest[3];
    // sampleCosineLobe.
    const F8 c = sqrt8(1.0f - ux);
    const I8 ok = c >= 1e-6f;
    const F8 s = sqrt8(ux);
    F8 sinPhi, cosPhi;
    sinCosTurn8(uy, sinPhi, cosPhi);
    const F8 lx = sinPhi * s;
    const F8 ly = cosPhi * s;
    const F8 pdf = ok ? c * kInvPi : F8{};
    // The frame's toWorld: tangent·x + bitangent·y, then + normal·z.
    V3 w{(t.x * lx + b.x * ly) + n.x * c, (t.y * lx + b.y * ly) + n.y * c, (t.z * lx + b.z * ly) + n.z * c};
    // worldUnit.
    const F8 length = sqrt8(dot(w, w));
    const F8 inverse = 1.0f / length;
    const I8 scale = length > 0.0f;
    w = V3{scale ? w.x * inverse : w.x, scale ? w.y * inverse : w.y, scale ? w.z * inverse : w.z};
    const F8 cosine = dot(w, g);
    // Each quantity's eight answers, spare lanes included, as one vector.
    const F8 zero{};
    const F8 x = ok ? w.x : zero, y = ok ? w.y : zero, z = ok ? w.z : zero, gc = ok ? cosine : zero;
    std::memcpy(out.directionX + first, &x, sizeof x);
    std::memcpy(out.directionY + first, &y, sizeof y);
    std::memcpy(out.directionZ + first, &z, sizeof z);
    std::memcpy(out.pdf + first, &pdf, sizeof pdf);
    std::memcpy(out.geometricCosine + first, &gc, sizeof gc);
}

} // namespace

const MaterialLambert* laneLambertByType(const Material* material)
{
    return typeid(*material) == typeid(MaterialLambert) ? static_cast<const MaterialLambert*>(material) : nullptr;
}

void sampleCosineLobeTurn(const CosineLobeJob& job, CosineLobeTurn& out)
{
    BsdfSample bs;
    ShadingRecord record;
    sampleCosineLobe(bs, job.u, *job.weight, record);
    out.pdf = bs.pdf;
    out.weightSum = job.weight->sum();
    if (!(bs.pdf > 0.0f)) {
        out.direction = math::Vec3f(0.0f, 0.0f, 0.0f);
        out.geometricCosine = 0.0f;
        return;
    }
    out.direction = worldUnit(*job.frame, bs.direction);
    out.geometricCosine = math::dot(out.direction, *job.geometricNormal);
}

namespace {

[[gnu::always_inline]] inline void cosineLobeAll(const CosineLobeJob* jobs, CosineLobeTurns& out, u32 count)
{
    // Full eights apart: their gather picks no spare lanes.
    u32 first = 0;
    for (; first + kLanes <= count; first += kLanes)
        cosineLobeEight(jobs, out, first, kLanes);
    if (first < count)
        cosineLobeEight(jobs, out, first, count - first);
}

[[gnu::target("avx2")]] void cosineLobeAvx2(const CosineLobeJob* jobs, CosineLobeTurns& out, u32 count)
{
    cosineLobeAll(jobs, out, count);
}

void cosineLobePortable(const CosineLobeJob* jobs, CosineLobeTurns& out, u32 count)
{
    cosineLobeAll(jobs, out, count);
}

} // namespace

// Wider vectors where the processor has them; the bits are the same either
// way.
void sampleCosineLobeLanes(const CosineLobeJob* jobs, CosineLobeTurns& out, u32 count)
{
    // Never past the arrays, whatever the count.
    if (count > CosineLobeTurns::kCapacity)
        count = CosineLobeTurns::kCapacity;
    if (avx2Lanes())
        cosineLobeAvx2(jobs, out, count);
    else
        cosineLobePortable(jobs, out, count);
}

} // namespace ox::tovra
