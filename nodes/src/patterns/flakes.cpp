// The flakes node and its cell search.

#include "patterns/flakes.h"

#include <cmath>

#include "patterns/pattern_space.h"
#include "textures/projected_uv.h"

namespace ox::nodes {
namespace {

// Turns a shading point into the tilt of the flake that covers it, or into a fixed result where
// none does. The node entry point reads the settings, scales the position or UV coordinate by the
// flake frequency and hands it to the 3D or 2D search. The search visits the cells around the
// point, regenerates each cell's flake from a hash of its cell number, and seeds a second stream
// from the winning cell for the tilt. No flake is stored between calls, so the hashes, the salts
// and the order of the draws fix the pattern.
constexpr u32 kTiltSalt3D = 132776891u;

// Normalises a drawn direction and blends it with straight up by the deviation. The blend is not
// normalised again: deviation 0.5 with direction (0.6, 0, 0.8) gives (0.3, 0, 0.9).
FlakeHit tilt(u32 seed, float deviation)
{
    u32 s = voronoiStreamStart(seed);
    const float u1 = voronoiDraw(s);
    const float u2 = voronoiDraw(s);
    const float u3 = voronoiDraw(s);
    const float vx = 2.f * u3 - 1.f, vy = 2.f * u2 - 1.f, vz = u1;
    const float len = std::sqrt(vx * vx + vy * vy + vz * vz);
    // A drawn vector of length zero has no direction, so it counts as straight up instead of being
    // divided by zero.
    float nx = 0.f, ny = 0.f, nz = 1.f;
    if (len > 0.f) {
        nx = vx / len;
        ny = vy / len;
        nz = vz / len;
    }
    FlakeHit h;
    h.covered = true;
    h.tx = deviation * nx;
    h.ty = deviation * ny;
    h.tz = deviation * nz + 1.f - deviation;
    return h;
}

} // namespace

// Density cancels out of the largest flake radius: the searches allow density lattice units, which
// is size / 5000 before scaling. A higher density therefore packs the cells closer without growing
// the flakes. Size 10 and density 0.5 give 250.
double flakesFrequency(double size, double density)
{
    return 5000.0 / std::fmax(size, 0.0001) * density;
}

FlakeHit flakes3D(float x, float y, float z, float density, float variation, float deviation)
{
    const VoronoiAxis ax = voronoiCellAxis(x), ay = voronoiCellAxis(y), az = voronoiCellAxis(z);
    // While the radius is at most one lattice unit, a flake centred beyond the adjacent cells
    // cannot reach the point, so 27 cells are enough.
    const float d2max = density * density;
    float best = 1.f;
    bool found = false;
    u32 cx = 0, cy = 0, cz = 0;
    for (int oz = -1; oz <= 1; ++oz)
        for (int oy = -1; oy <= 1; ++oy)
            for (int ox = -1; ox <= 1; ++ox) {
                // Adding u32(-1) wraps to the cell below, so the neighbour before cell 0 is
                // 0xffffffff.
                const u32 X = ax.cell + u32(ox), Y = ay.cell + u32(oy), Z = az.cell + u32(oz);
                u32 s = voronoiStreamStart(voronoiSeed3D(X, Y, Z));
                const float priority = voronoiDraw(s);
                // Every cell has its own stream, so leaving early skips its remaining draws
                // without disturbing other cells. On equal priorities the cell visited first
                // stays.
                if (!(priority < best))
                    continue;
                const float u2 = voronoiDraw(s);
                const float u3 = voronoiDraw(s);
                const float u4 = voronoiDraw(s);
                const float u5 = voronoiDraw(s);
                // Relative to the point's own cell, so that cells far from
                // the origin lose no precision.
                const float dx = float(ox) + u4 - ax.fraction;
                const float dy = float(oy) + u3 - ay.fraction;
                const float dz = float(oz) + u2 - az.fraction;
                // With density 0.5, variation 0.5 and a draw of 0.8 the squared radius is 0.6 *
                // 0.25 = 0.15.
                if (dx * dx + dy * dy + dz * dz < (1.f - u5 * variation) * d2max) {
                    best = priority;
                    found = true;
                    cx = X, cy = Y, cz = Z;
                }
            }
    if (!found)
        return {};
    return tilt((cx * kVoronoiPrimeX) ^ (cy * kVoronoiPrimeY + cz) ^ kTiltSalt3D, deviation);
}

FlakeHit flakes2D(float x, float y, float density, float variation, float deviation)
{
    const VoronoiAxis ax = voronoiCellAxis(x), ay = voronoiCellAxis(y);
    const float d2max = density * density;
    float best = 1.f;
    bool found = false;
    u32 cx = 0, cy = 0;
    for (int oy = -1; oy <= 1; ++oy)
        for (int ox = -1; ox <= 1; ++ox) {
            const u32 X = ax.cell + u32(ox), Y = ay.cell + u32(oy);
            u32 s = voronoiStreamStart(voronoiSeed2D(X, Y));
            const float u1 = voronoiDraw(s);
            const float u2 = voronoiDraw(s);
            // The centre is drawn before the priority here, the reverse of the 3D order, so even a
            // rejected cell has to spend those two draws first.
            const float priority = voronoiDraw(s);
            if (!(priority < best))
                continue;
            const float u4 = voronoiDraw(s);
            const float dx = float(ox) + u1 - ax.fraction;
            const float dy = float(oy) + u2 - ay.fraction;
            if (dx * dx + dy * dy < (1.f - u4 * variation) * d2max) {
                best = priority;
                found = true;
                cx = X, cy = Y;
            }
        }
    if (!found)
        return {};
    return tilt((cx * kVoronoiPrimeX) ^ (cy * kVoronoiPrimeY + 1u) ^ kVoronoiSalt3D, deviation);
}

} // namespace ox::nodes

using namespace ox::nodes;

TOVRA_NODE_API bool flakesEval(EvalCtx* ctx, void* out)
{
    const FlakesRecord* r = evalRecord<FlakesRecord>(ctx);
    if (!r || !out)
        return false;
    FlakesUvGroup g;
    FlakeHit hit;
    if (r->is3d) {
        g.size = r->size.value(ctx);
        g.density = r->density.value(ctx);
        g.variation = r->variation.value(ctx);
        g.deviation = r->deviation.value(ctx);
        g.tangentFrame = r->tangentFrame.value(ctx);
        const double f = flakesFrequency(g.size, g.density);
        const Pos3 p = patternPosition(ctx, *r);
        hit = flakes3D(static_cast<float>(f * p.x), static_cast<float>(f * p.y), static_cast<float>(f * p.z),
                       static_cast<float>(g.density), static_cast<float>(g.variation),
                       static_cast<float>(g.deviation));
    } else {
        // evalUvCoord has to run before g is read, because this branch sets none of the group's
        // fields itself.
        const Vec2 uv = evalUvCoord(ctx, *r, g);
        const double f = flakesFrequency(g.size, g.density);
        hit = flakes2D(static_cast<float>(f * uv.x), static_cast<float>(f * uv.y), static_cast<float>(g.density),
                       static_cast<float>(g.variation), static_cast<float>(g.deviation));
    }
    const Mat3& T = g.tangentFrame;
    if (hit.covered) {
        const double tx = hit.tx, ty = hit.ty, tz = hit.tz;
        if (r->outNormal.is(ctx))
            return writeOut(out, inFrame(T, tx, ty, tz));
        if (r->outColor.is(ctx))
            return writeOut(out, Rgba(tx, ty, tz, 1));
        if (r->outColorInv.is(ctx))
            return writeOut(out, Rgba(1 - tx, 1 - ty, 1 - tz, 0));
        if (r->outAlpha.is(ctx))
            return writeOut(out, 1.0);
        if (r->outAlphaInv.is(ctx))
            return writeOut(out, 0.0);
        return writeTextureOutput(*r, ctx, Rgba(tx, ty, tz, 1), out);
    }
    if (r->outNormal.is(ctx))
        return writeOut(out, Vec3(T[2][0], T[2][1], T[2][2]));
    if (r->outColor.is(ctx))
        return writeOut(out, Rgba(0.5, 0.5, 1, 1));
    if (r->outColorInv.is(ctx))
        return writeOut(out, Rgba(0.5, 0.5, 0, 1));
    if (r->outAlpha.is(ctx))
        return writeOut(out, 0.0);
    if (r->outAlphaInv.is(ctx))
        return writeOut(out, 1.0);
    return writeTextureOutput(*r, ctx, Rgba(0, 0, 0, 1), out);
}
