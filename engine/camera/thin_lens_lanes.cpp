// The thin lens's rays across eight lanes; see the header.

#include "engine/camera/thin_lens_lanes.h"

#include "engine/runtime/lane_dispatch.h"
#include "engine/runtime/lane_vectors.h"

namespace ox::tovra {

namespace {

using namespace lanes;

[[gnu::always_inline]] inline V3 splat3(const math::Vec3f& v) { return {F8{} + v.x, F8{} + v.y, F8{} + v.z}; }

// Rays first .. first + used - 1 (at most eight). Inline into each clone: the
// vectors are passed between helpers of one target only.
[[gnu::always_inline]] inline void raysEight(const ThinLensRayConstants& c, const math::Vec2f* raster,
                                             const math::Vec2f* ab, math::Vec3f* origin, math::Vec3f* direction,
                                             float* weight, float* density, u32 first, u32 used)
{
    // Spare lanes repeat the first ray.
    F8 rx, ry, ax{}, ay{};
    // Reading raster[first + j] for a spare lane could run past the caller's arrays. With first =
    // 8 and used = 3 the lanes load rays 8, 9, 10 and then 8 five times.
    for (u32 j = 0; j < kLanes; ++j) {
        const u32 i = first + (j < used ? j : 0);
        rx[j] = raster[i].x;
        ry[j] = raster[i].y;
    }
    const V3 position = splat3(c.position);
    const V3 right = splat3(c.right);
    const V3 up = splat3(c.up);
    V3 o = position;
    V3 d;
    // This branch and the next mirror CameraThinLens::primaryRay(); a change to the formulas there
    // has to be made here too, or batched and single rays drift apart.
    if (c.orthographic) {
        const float W = c.filmSize.x, H = c.filmSize.y;
        const float w = c.resolution.x, h = c.resolution.y;
        const F8 sx = W * (rx / w - 0.5f);
        const F8 sy = H * (0.5f - ry / h);
        o = add(o, add(mul(right, sx), mul(up, sy)));
        d = splat3(c.forward);
    } else {
        const F8 u = rx * c.focusStep.x + c.focusOrigin.x;
        const F8 v = ry * c.focusStep.y + c.focusOrigin.y;
        // The only place ab is read: the caller may leave it unfilled when aperture is off.
        if (c.aperture) {
            for (u32 j = 0; j < kLanes; ++j) {
                const u32 i = first + (j < used ? j : 0);
                ax[j] = ab[i].x;
                ay[j] = ab[i].y;
            }
            o = add(o, add(mul(right, ax), mul(up, ay)));
        }
        // normalize: each component over the length; a zero length keeps it.
        d = sub(add(add(splat3(c.target), mul(right, u)), mul(up, v)), o);
        const F8 length = sqrt8(dot(d, d));
        // The comparison yields one mask per lane. The divisions run in every lane, and the mask
        // then drops the quotient where the length is zero, so no NaN from 0 / 0 gets through.
        const I8 scale = length > 0.0f;
        d = V3{scale ? d.x / length : d.x, scale ? d.y / length : d.y, scale ? d.z / length : d.z};
    }
    const F8 cosine = dot(splat3(c.forward), d);
    const F8 c2 = cosine * cosine;
    const float k = c.naturalVignetting;
    // The weight and density are those of primaryRay(). Orthographic rays have cosine 1, which
    // makes the weight 1 for any k.
    const F8 w = (1 - k) / (c2 * c2) + k;
    const F8 r = c.focusDistance / cosine;
    const F8 p = r * r / (cosine * c.focusArea);
    // Results of the spare lanes are dropped, so nothing is written past the last requested ray.
    for (u32 j = 0; j < used; ++j) {
        const u32 i = first + j;
        origin[i] = math::Vec3f(o.x[j], o.y[j], o.z[j]);
        direction[i] = math::Vec3f(d.x[j], d.y[j], d.z[j]);
        weight[i] = w[j];
        density[i] = p[j];
    }
}

// Cuts the batch into groups of eight with a shorter last one: 19 rays go as 8, 8 and 3. The
// subtraction cannot wrap, because first < count holds inside the loop; a count of 0 does nothing.
[[gnu::always_inline]] inline void raysAll(const ThinLensRayConstants& lens, const math::Vec2f* raster,
                                           const math::Vec2f* aperturePoint, math::Vec3f* origin,
                                           math::Vec3f* direction, float* weight, float* density, u32 count)
{
    for (u32 first = 0; first < count; first += kLanes)
        raysEight(lens, raster, aperturePoint, origin, direction, weight, density, first,
                  count - first < kLanes ? count - first : kLanes);
}

// Forced inlining compiles the whole body again inside this function, with AVX2 instructions. It
// may be called only on a processor that has them. The target names avx2 without fma: fused
// multiply-adds round once instead of twice and could make the results differ from the portable
// ones.
[[gnu::target("avx2")]] void raysAvx2(const ThinLensRayConstants& lens, const math::Vec2f* raster,
                                      const math::Vec2f* aperturePoint, math::Vec3f* origin, math::Vec3f* direction,
                                      float* weight, float* density, u32 count)
{
    raysAll(lens, raster, aperturePoint, origin, direction, weight, density, count);
}

// The same body built for the default target, where the compiler splits the eight lanes over
// whatever vectors that target offers.
void raysPortable(const ThinLensRayConstants& lens, const math::Vec2f* raster, const math::Vec2f* aperturePoint,
                  math::Vec3f* origin, math::Vec3f* direction, float* weight, float* density, u32 count)
{
    raysAll(lens, raster, aperturePoint, origin, direction, weight, density, count);
}

} // namespace

// Wider vectors where the processor has them; the bits are the same either
// way.
void thinLensRays(const ThinLensRayConstants& lens, const math::Vec2f* raster, const math::Vec2f* aperturePoint,
                  math::Vec3f* origin, math::Vec3f* direction, float* weight, float* density, u32 count)
{
    // The choice is made once per batch, outside the loops, so the test costs nothing per ray.
    if (avx2Lanes())
        raysAvx2(lens, raster, aperturePoint, origin, direction, weight, density, count);
    else
        raysPortable(lens, raster, aperturePoint, origin, direction, weight, density, count);
}

} // namespace ox::tovra
