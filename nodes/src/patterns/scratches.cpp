// The scratches node and its groove search.

#include "patterns/scratches.h"

#include <cmath>

#include "patterns/pattern_space.h"
#include "textures/projected_uv.h"

namespace ox::nodes {

namespace {
constexpr double kTwoPi = 6.283185307179586;
// The float just below 0.75 * 2^-32: half-lengths stay below 3 cells.
constexpr float kLengthScale = 1.7462297e-10f;
} // namespace

bool scratchesDegenerate(const ScratchSettings& s)
{
    return std::fabs(s.scale) < 1e-12 || std::fabs(s.width) < 1e-12 || std::fabs(s.depth) < 1e-12;
}

ScratchHit scratchAt(double u, double v, const ScratchSettings& s)
{
    ScratchHit hit;
    if (scratchesDegenerate(s))
        return hit;
    const double s2 = s.scale * s.scale;
    const double g = 50.0 / s2;
    // In cells, while g is in cells per UV unit: scale 0.5 and width 0.25 give 0.02 and 200. Both
    // divide by the squared scale, so scale changes how dense the grooves are but not their
    // greatest width in UV.
    const double halfWidthMax = s.width * 0.02 / s2;
    const double turn = s.rotation * kTwoPi;
    // Anisotropy 0 spreads the angles over a full turn, 0.5 over a quarter turn, and 1 lays every
    // groove parallel at the rotation.
    const double spread = (1 - s.anisotropy) * (1 - s.anisotropy) * kTwoPi;

    const VoronoiAxis ax = voronoiCellAxis(static_cast<float>(g * u));
    const VoronoiAxis ay = voronoiCellAxis(static_cast<float>(g * v));
    const float fx = ax.fraction, fy = ay.fraction;

    float best = 0.f;
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j) {
            // The stream is consumed in a fixed order: centre v, centre u, angle, half-width,
            // depth, length. Inserting or moving a draw alters the pattern.
            u32 r = voronoiStreamStart(voronoiSeed2D(ax.cell + u32(j), ay.cell + u32(i)));
            const float f1 = voronoiDraw(r);
            const float f2 = voronoiDraw(r);
            const float f3 = voronoiDraw(r);
            const float cxr = float(j) + f2;
            const float cyr = float(i) + f1;
            const float a = static_cast<float>(double(f3) * spread + turn);
            const float sn = std::sin(a), cs = std::cos(a);
            // (cs, sn) points across the groove, whose centre line runs along (-sn, cs); d is the
            // signed offset from that line.
            const float d = (fx - cxr) * cs + (fy - cyr) * sn;
            const double halfWidth = double(voronoiDraw(r)) * halfWidthMax;
            // The negated test also rejects NaN. A half-width of 0 fails it too, so scratchNormal
            // can divide by the half-width of any accepted groove.
            if (!(std::fabs(d) < halfWidth))
                continue;
            const float depthI = static_cast<float>(double(voronoiDraw(r)) * s.depth);
            // Equal depths pass, so the later cell wins a tie; best starts at 0, which turns
            // negative depths away.
            if (depthI < best || std::isnan(depthI))
                continue;
            r = voronoiXorshift(r);
            // len runs from 0.25 to just under 1, and the test below uses three times that:
            // half-lengths from 0.75 to under 3 cells. The loops' reach of three cells each way
            // depends on this bound.
            const float len = static_cast<float>(r) * kLengthScale + 0.25f;
            const float ex = fx - d * cs - cxr;
            const float ey = fy - d * sn - cyr;
            if (!(ex * ex + ey * ey < 9.f * (len * len)))
                continue;
            best = depthI;
            hit.depth = depthI;
            hit.d = d;
            hit.sn = sn;
            hit.cs = cs;
            hit.halfWidth = halfWidth;
        }
    // A groove accepted with a depth of exactly 0 counts as absent.
    hit.present = best != 0.f;
    return hit;
}

void scratchNormal(const ScratchHit& hit, bool mirrored, double& nx, double& ny, double& nz)
{
    double dx = hit.d <= 0.f ? hit.cs : -hit.cs;
    double dy = hit.d <= 0.f ? hit.sn : -hit.sn;
    if (mirrored)
        dy = -dy;
    // At depth 0.5, halfway to the edge, A is 0.75 and k is 0.25. The two parts add to 1, so the
    // vector is never zero but is generally not unit length.
    const float A = static_cast<float>(1.0 - double(hit.depth) * std::fabs(double(hit.d)) / hit.halfWidth);
    const double k = 1.0 - double(A);
    nx = k * dx;
    ny = k * dy;
    nz = A;
}

} // namespace ox::nodes

using namespace ox::nodes;

TOVRA_NODE_API bool scratchesEval(EvalCtx* ctx, void* out)
{
    const ScratchesRecord* r = evalRecord<ScratchesRecord>(ctx);
    if (!r || !out)
        return false;
    const bool own = r->outNormal.is(ctx) || r->outColor.is(ctx) || r->outColorInv.is(ctx) || r->outAlpha.is(ctx) ||
                     r->outAlphaInv.is(ctx);
    if (!own) {
        const Vec2 uv = evalUvCoord(ctx, *r);
        return writeTextureOutput(*r, ctx, Rgba(uv.x, uv.y, 0, 1), out);
    }
    ScratchesUvGroup g;
    const Vec2 uv = evalUvCoord(ctx, *r, g);
    const ScratchSettings s{g.scale, g.width, g.depth, g.anisotropy, g.rotation};
    const ScratchHit hit = scratchAt(uv.x, uv.y, s);

    if (r->outAlpha.is(ctx))
        return writeOut(out, hit.present ? 1.0 : 0.0);
    if (r->outAlphaInv.is(ctx))
        return writeOut(out, hit.present ? 0.0 : 1.0);
    if (!hit.present) {
        // The flat normal (0, 0, 1) encoded: x and y are remapped to [0, 1], z is stored as it is.
        // The inverse output takes every channel, alpha included, from 1.
        if (r->outColor.is(ctx))
            return writeOut(out, Rgba(0.5, 0.5, 1, 1));
        if (r->outColorInv.is(ctx))
            return writeOut(out, Rgba(0.5, 0.5, 0, 0));
        const Mat3 frame = r->tangentFrame.value(ctx);
        return writeOut(out, Vec3(frame[2][0], frame[2][1], frame[2][2]));
    }
    double nx, ny, nz;
    scratchNormal(hit, mirrors(ctx->pathTransform()), nx, ny, nz);
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (r->outColor.is(ctx))
        return writeOut(out, Rgba(0.5 * (nx / len + 1), 0.5 * (ny / len + 1), nz / len, 1));
    if (r->outColorInv.is(ctx))
        return writeOut(out, Rgba(0.5 - 0.5 * nx / len, 0.5 - 0.5 * ny / len, 1 - nz / len, 0));
    return writeOut(out, inFrame(r->tangentFrame.value(ctx), nx, ny, nz));
}
