// Eval of the checker and grid types. Their records, Init and Prep are the
// texture3d convention (texture_family.cpp); the colour inputs are read in
// the projection's UV scope so textures feeding them follow the projection.

#include "patterns/patterns.h"

#include <algorithm>
#include <cmath>

#include "textures/projected_uv.h"

namespace ox::nodes {

Rgba checkerColor(const Vec2& uv, double blur, bool invert, const Rgba& color1, const Rgba& color2)
{
    // A blur that is no number draws the hard board.
    if (std::isnan(blur) || std::fabs(blur) < 1e-12) {
        // Subtracting the floor keeps the tiles regular below zero: u = -0.25 gives fu = 0.75. At
        // (0.25, 0.25) both tests agree, p is false and colour1 is returned unless invert is set.
        const double fu = uv.x - std::floor(uv.x);
        const double fv = uv.y - std::floor(uv.y);
        const bool p = (fu < 0.5) != (fv < 0.5);
        return p == invert ? color1 : color2;
    }
    constexpr double pi = 3.141592653589793;
    const double su = (std::sin(uv.x * pi * 2) + 1) * 0.5;
    const double sv = (std::sin(uv.y * pi * 2) + 1) * 0.5;
    // A soft exclusive-or of the two waves: at (0.25, 0.25) both are 1 and x is 0, at (0.75, 0.25)
    // only sv is 1 and x is 1, so the extremes match the hard board.
    const double x = su + sv - 2 * su * sv;
    const double k = std::fabs(blur * blur * blur);
    const double lo = std::clamp(k - 0.5, 0.0, 0.5);
    const double hi = 1 - lo;
    // The ramp covers x from m to 1 - m: at blur 0.5, k is 0.125 and f climbs from 0 at x = 0.125
    // to 1 at x = 0.875. Once k passes 0.5, lo rises and squeezes f towards 0.5.
    const double m = 0.5 - 3 * k;
    double f = (x - m) * (hi - lo) / (1 - 2 * m) + lo;
    f = f > hi ? hi : std::max(f, lo);
    const Rgba& a = invert ? color2 : color1;
    const Rgba& b = invert ? color1 : color2;
    return Rgba((1 - f) * a.r + f * b.r, (1 - f) * a.g + f * b.g, (1 - f) * a.b + f * b.b, (1 - f) * a.a + f * b.a);
}

bool gridLine(const Vec2& uv, const Vec2& count, const Vec2& thickness)
{
    const double cu = 1 / count.x;
    const double cv = 1 / count.y;
    const double tu = thickness.x * cu;
    const double tv = thickness.y * cv;
    return std::fmod(std::fabs(uv.x) + tu * 0.5, cu) < tu || std::fmod(std::fabs(uv.y) + tv * 0.5, cv) < tv;
}

} // namespace ox::nodes

using namespace ox::nodes;

TOVRA_NODE_API bool checkerEval(EvalCtx* ctx, void* out)
{
    const CheckerRecord* r = evalRecord<CheckerRecord>(ctx);
    if (!r)
        return false;
    const double blur = r->blur.value(ctx);
    const bool invert = r->invert.value(ctx);
    CheckerUvGroup g;
    // Fills g, so the colours are read from it only afterwards.
    const Vec2 uv = evalUvCoord(ctx, *r, g);
    return writeTextureOutput(*r, ctx, checkerColor(uv, blur, invert, g.color1, g.color2), out);
}

TOVRA_NODE_API bool gridEval(EvalCtx* ctx, void* out)
{
    const GridRecord* r = evalRecord<GridRecord>(ctx);
    if (!r)
        return false;
    GridUvGroup g;
    const Vec2 uv = evalUvCoord(ctx, *r, g);
    const bool invert = r->invert.value(ctx);
    const bool line = gridLine(uv, g.count, g.thickness);
    return writeTextureOutput(*r, ctx, line != invert ? g.color : g.background, out);
}
