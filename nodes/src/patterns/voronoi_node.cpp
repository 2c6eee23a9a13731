// Eval of the voronoi node: the pattern point in UV (2D) or pattern space
// (3D), one of the cell kernels, then the colour adjustment and the outputs.
// Init and Prep are in texture_family.cpp.

#include <algorithm>
#include <cmath>

#include "patterns/pattern_space.h"
#include "patterns/voronoi.h"
#include "textures/projected_uv.h"

namespace ox::nodes {
namespace {

// A NaN setting is taken as 0 so that it cannot poison every cell's weight.
inline float finiteOr0(double v)
{
    return std::isnan(v) ? 0.f : static_cast<float>(v);
}

VoronoiRgb grey(float d)
{
    return {d, d, d};
}

VoronoiRgb pattern3(const VoronoiRecord& r, float x, float y, float z, float j, float s, bool chromatic)
{
    // Edge mode shows the plain cell colours when chromatic. Smoothness plays no part there or in
    // the default mode.
    switch (r.modeKind) {
    case VoronoiEdge:
        return chromatic ? voronoiCellColor3D(x, y, z, j) : grey(voronoiEdge3D(x, y, z, j));
    case VoronoiVoronoise:
        return chromatic ? voronoiseColor3D(x, y, z, j, s) : grey(voronoise3D(x, y, z, j, s));
    case VoronoiWatercolor:
        return chromatic ? voronoiWatercolorColor(x, y, z, j, s) : grey(voronoiWatercolor3D(x, y, z, j, s));
    default:
        return chromatic ? voronoiCellColor3D(x, y, z, j) : grey(voronoiClosest3D(x, y, z, j));
    }
}

VoronoiRgb pattern2(const VoronoiRecord& r, float x, float y, float j, float s, bool chromatic)
{
    switch (r.modeKind) {
    case VoronoiEdge:
        return chromatic ? voronoiCellColor2D(x, y, j) : grey(voronoiEdge2D(x, y, j));
    case VoronoiVoronoise:
        return chromatic ? voronoiseColor2D(x, y, j, s) : grey(voronoise2D(x, y, j, s));
    case VoronoiWatercolor:
        return chromatic ? voronoiWatercolorColor(x, y, 0.f, j, s) : grey(voronoiWatercolor2D(x, y, j, s));
    default:
        return chromatic ? voronoiCellColor2D(x, y, j) : grey(voronoiClosest2D(x, y, j));
    }
}

} // namespace
} // namespace ox::nodes

using namespace ox::nodes;

TOVRA_NODE_API bool voronoiEval(EvalCtx* ctx, void* out)
{
    const VoronoiRecord* r = evalRecord<VoronoiRecord>(ctx);
    if (!r || !out)
        return false;
    const double scale = r->scale.value(ctx);
    const float jitter = finiteOr0(r->jitter.value(ctx));
    const float smoothness = finiteOr0(r->smoothness.value(ctx));
    const bool chromatic = r->chromatic.value(ctx);
    // Lattice cells per unit: scale 1 gives 10, scale 2 gives 5 larger ones. A zero scale takes a
    // huge finite factor instead of a division by zero.
    const double k = scale == 0 ? 1e20 : 10.0 / scale;

    VoronoiRgb c;
    if (r->dimensionKind == 1) {
        const Pos3 p = patternPosition(ctx, *r);
        c = pattern3(*r, static_cast<float>(k * p.x), static_cast<float>(k * p.y), static_cast<float>(k * p.z),
                     jitter, smoothness, chromatic);
    } else {
        const Vec2 uv = evalUvCoord(ctx, *r);
        c = pattern2(*r, static_cast<float>(k * uv.x), static_cast<float>(k * uv.y), jitter, smoothness, chromatic);
    }

    // Alpha is the mean of the pattern before the colour adjustment: it follows invert, but not
    // saturation, contrast, brightness or the min and max limits.
    float a = (c.r + c.g + c.b) * 0.33333334f;
    if (r->invert.value(ctx)) {
        c = VoronoiRgb(1.f - c.r, 1.f - c.g, 1.f - c.b);
        a = 1.f - a;
    }

    // Saturation 0 gives S = 1 and leaves the colour alone; -1 gives S = 0 and puts the luminance
    // in all three channels. The luminance weights add to 1, so greys keep their value at any
    // saturation.
    const double S = 1 + r->saturation.value(ctx);
    const double contrast = r->contrast.value(ctx);
    const double brightness = r->brightness.value(ctx);
    const double C = 1 + contrast * contrast * contrast;
    // The (1 - C) / 2 term holds mid grey in place: contrast 1 gives C = 2 and an offset of -0.5,
    // so 0.5 stays 0.5 while 0.75 becomes 1. Cubing keeps the sign and makes small settings
    // gentle.
    const double o = brightness * brightness * brightness + (1 - C) / 2;
    const double wr = 0.2125 * (1 - S), wg = 0.7154 * (1 - S), wb = 0.0721 * (1 - S);
    const double c0 = c.r, c1 = c.g, c2 = c.b;
    double R = C * ((wr + S) * c0 + wg * c1 + wb * c2) + o;
    double G = C * (wr * c0 + (wg + S) * c1 + wb * c2) + o;
    double B = C * (wr * c0 + wg * c1 + (wb + S) * c2) + o;
    const double lo = r->min.value(ctx);
    const double hi = r->max.value(ctx);
    // Below min (or NaN) becomes min, then above max becomes max: max wins
    // when the two cross.
    const auto limit = [&](double v) {
        if (!(v >= lo))
            v = lo;
        if (v > hi)
            v = hi;
        return v;
    };
    R = limit(R);
    G = limit(G);
    B = limit(B);

    // The value and vector outputs return before the clamp to [0, 1] below, so a wide min and max
    // lets them leave that range.
    if (r->outValue.is(ctx))
        return writeOut(out, (R + G + B) / 3);
    if (r->outVector.is(ctx))
        return writeOut(out, Vec3(R, G, B));
    if (r->outVectorInv.is(ctx))
        return writeOut(out, Vec3(1 - R, 1 - G, 1 - B));

    R = unitClamp(R);
    G = unitClamp(G);
    B = unitClamp(B);
    const double A = unitClamp(a);
    if (r->outNormal.is(ctx)) {
        const double D = r->deviation.value(ctx);
        // A chromatic pattern is read as an encoded normal. A grey one has a single value, sorted
        // into three bands: R = 0.2 gives (-0.6, -1, 0), 0.5 gives (-1, 0, 0) and 0.8 gives (-1,
        // -1, 0.8).
        Vec3 n;
        if (chromatic)
            n = Vec3(2 * R - 1, 2 * G - 1, B);
        else
            n = Vec3(2 * (R <= 0.33 ? R : 0) - 1, 2 * (R > 0.33 && R <= 0.66 ? R : 0) - 1, R > 0.66 ? R : 0);
        const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // A chromatic (0.5, 0.5, 0) decodes to a zero vector, which has no direction; the
        // unperturbed normal replaces it.
        const Vec3 m = len > 0 ? Vec3(n.x / len, n.y / len, n.z / len) : Vec3(0, 0, 1);
        const Mat3 frame = r->tangentFrame.value(ctx);
        // Deviation blends linearly from the unperturbed normal at 0 to the pattern's at 1, so
        // values in between generally give less than unit length.
        return writeOut(out, inFrame(frame, D * m.x, D * m.y, D * m.z + 1 - D));
    }
    return writeTextureOutput(*r, ctx, Rgba(R, G, B, A), out);
}
